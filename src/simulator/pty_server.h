#pragma once

#include "simulator/controller_engine.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace velm {

namespace sim {

// A controller on a pseudo-terminal: the program opens devicePath() like a serial port and
// talks to the engine through the real serial code. The serving thread asks the engine every
// millisecond for what fell due: samples by the clock at the engine's sample rate (in bursts
// when it has them), replies once their delay is over, each written to the terminal in one
// piece. Running on a thread of its own, the server lets a client in the same process block
// in its reads.
//
//     sim::PtyServer server;
//     server.withEngine([](sim::ControllerEngine &c) { c.setModel(sim::Model::Zoduda99); });
//     QString error;
//     if (!server.start(&error)) ...
//     qputenv("VELM_COM1", server.devicePath().toLocal8Bit());
//
// The server keeps the terminal's device side open itself, so a client may close and
// reopen the port as often as it likes.
class PtyServer {
public:
    PtyServer();
    ~PtyServer();
    PtyServer(const PtyServer &) = delete;
    PtyServer &operator=(const PtyServer &) = delete;

    // Opens the pseudo-terminal and starts serving; false with a reason when it cannot.
    bool start(QString *error = nullptr);
    void stop();
    QString devicePath() const { return m_devicePath; }
    // The adapter is pulled: the terminal goes away and the client's reads and writes fail.
    void vanish();
    bool vanished() const { return m_vanished; }

    // The engine, locked against the serving thread for the duration of the call.
    void withEngine(const std::function<void(ControllerEngine &)> &action);

private:
    void serve();
    void closeTerminal();

    ControllerEngine m_engine;
    std::mutex m_mutex;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_vanished{false};
    int m_master = -1;
    int m_slave = -1;
    QString m_devicePath;
};

} // namespace sim

} // namespace velm
