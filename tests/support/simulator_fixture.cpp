/*
 * Resets the device I/O before installing the simulated controller and again after uninstalling
 * it, so no port state carries over between cases.
 */
#include "support/simulator_fixture.h"

#include "device/velm_io.h"
#include "shared/settings.h"
#include "simulator/simulated_controller.h"

using namespace velm;

namespace velmtest {

SimulatorFixture::SimulatorFixture()
{
    Velm_IO::ResetForTests();
    sim = velm::sim::SimulatedController::install();
}

SimulatorFixture::~SimulatorFixture()
{
    velm::sim::SimulatedController::uninstall();
    Velm_IO::ResetForTests();
    sim.reset();
}

void SimulatorFixture::useZodudaOnCom1()
{
    // Index 0 and 1 select COM1 and the Zoduda99.
    velm::settings().controller().setPortIndex(0);
    velm::settings().controller().setModelIndex(1);
    velm::settings().general().setLogEnabled(true);
}

} // namespace velmtest
