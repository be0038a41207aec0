#pragma once

#include "device/velm_io.h"
#include "simulator/controller_engine.h"

#include <memory>

namespace velm {

namespace sim {

// A controller in the same process, behind the program's transport: once installed, the
// controller link opens it whatever the port, and every byte the program writes reaches it
// at once.
//
//     auto controller = sim::SimulatedController::install();
//     controller->setModel(sim::Model::Zoduda99);
//     controller->setForceLevel(1200);
//     link.connectController(0, 1);              // opens the simulated controller
//     ...
//     sim::SimulatedController::uninstall(); // back to the real serial port
//
// Time: while streaming, a read of two or more bytes that finds fewer bytes waiting gets
// fresh samples appended first, and a read of what has arrived (the sample stream's drain)
// gets one new sample, so every poll of the stream brings exactly one new sample and no test
// waits on the clock. One-byte reads (the flush, the manufacturer text) only take what is
// waiting, so they end. setWallClockStreaming(true) streams at sampleRate() by the clock
// instead, like the real controller.
//
// Everything of ControllerEngine is here as well: model, serial bytes, texts,
// manufacturer, battery level, force (constant, script, function) and misbehaviour
// (silent, stray byte, 0xFF 0xFF, dropped byte), plus the faults of the link below.
class SimulatedController : public ControllerEngine, public std::enable_shared_from_this<SimulatedController> {
public:
    // Makes a controller and installs it as the transport factory.
    static std::shared_ptr<SimulatedController> install();
    // Installs this controller (each open gets a fresh link to it).
    void installAsTransport();
    // Restores the real serial port.
    static void uninstall();

    void setWallClockStreaming(bool on) { m_wallClock = on; }

    // ---- The link below --------------------------------------------------------------------
    // The adapter is pulled: reads bring nothing, writes fail, and opening again fails with
    // "COM Port bereits belegt !" until reappear().
    void vanish() { m_vanished = true; }
    void reappear() { m_vanished = false; }
    bool vanished() const { return m_vanished; }
    enum class OpenFailure { None, Busy, LineSettings, Timeouts };
    void setOpenFailure(OpenFailure failure) { m_openFailure = failure; }

    int openCount() const { return m_openCount; }
    QString lastDevicePath() const { return m_lastDevicePath; }
    bool linkOpen() const { return m_linkOpen; }

    // Used by the link.
    void linkOpened(const QString &devicePath);
    void linkClosed() { m_linkOpen = false; }
    OpenFailure openFailure() const { return m_openFailure; }
    int deliver(std::uint8_t *buffer, int count);
    int deliverAvailable(std::uint8_t *buffer, int maxCount);

private:
    bool m_wallClock = false;
    bool m_vanished = false;
    OpenFailure m_openFailure = OpenFailure::None;
    int m_openCount = 0;
    QString m_lastDevicePath;
    bool m_linkOpen = false;
};

} // namespace sim

} // namespace velm
