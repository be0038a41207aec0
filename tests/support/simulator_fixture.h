#pragma once

#include "support/test_environment.h"

#include <memory>

namespace velm::sim {
class SimulatedController;
}

namespace velmtest {

// A test case's sandbox with the in-process controller as the transport of every port, so that
// a case never reaches a real serial device and never sees the port state of the case before.
//
// Declared after anything that holds the port (a ControllerLink, a window), it outlives them:
// the port is closed and the controller unplugged only once they are gone.
class SimulatorFixture {
public:
    SimulatorFixture();
    ~SimulatorFixture();
    SimulatorFixture(const SimulatorFixture &) = delete;
    SimulatorFixture &operator=(const SimulatorFixture &) = delete;

    // Settings of a station whose Zoduda99 is on COM1, with the action log on.
    static void useZodudaOnCom1();

    TestEnvironment env;
    std::shared_ptr<velm::sim::SimulatedController> sim;
};

} // namespace velmtest
