/*
 * Runs a ControllerEngine behind a Unix pseudo-terminal. start opens the pair, makes the device
 * side raw at 9600 baud and the master nonblocking, then runs serve on its own thread. Every
 * millisecond, serve feeds the bytes the client wrote into the engine, lets the engine produce
 * what fell due and writes it to the master. The engine is touched only under m_mutex, shared by
 * serve and withEngine. stop and vanish each end the thread through a flag, join it and close both
 * ends; on other systems start fails with a message and the rest does nothing.
 */
#include "simulator/pty_server.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
namespace velm {

#endif

namespace sim {

PtyServer::PtyServer() = default;

PtyServer::~PtyServer()
{
    stop();
}

void PtyServer::withEngine(const std::function<void(ControllerEngine &)> &action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    action(m_engine);
}

#ifndef Q_OS_UNIX
// Pseudo-terminals exist only on Unix; elsewhere the in-process simulator is the way.
bool PtyServer::start(QString *error)
{
    if (error)
        *error = QStringLiteral("Pseudo-Terminals gibt es auf diesem System nicht.");
    return false;
}
void PtyServer::stop() {}
void PtyServer::vanish() {}
void PtyServer::closeTerminal() {}
void PtyServer::serve() {}
#else
bool PtyServer::start(QString *error)
{
    // A running server answers true without opening a second terminal.
    if (m_thread.joinable())
        return true;
    char name[256] = {};
    // openpty writes the device side's path into name, which becomes devicePath.
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Raw from the start: bytes written before the client configures the port must not be
    // echoed or translated by the terminal's line discipline.
    termios raw{};
    if (::tcgetattr(m_slave, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::cfsetispeed(&raw, B9600);
        ::cfsetospeed(&raw, B9600);
        ::tcsetattr(m_slave, TCSANOW, &raw);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_devicePath = QString::fromLocal8Bit(name);
    // Both flags are cleared, so a server that was stopped or has vanished serves again after a
    // new start.
    m_stop = false;
    m_vanished = false;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void PtyServer::stop()
{
    // The thread is joined before closing, so serve never uses a closed descriptor.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    closeTerminal();
}

void PtyServer::vanish()
{
    m_vanished = true;
    if (m_thread.joinable())
        m_thread.join();
    closeTerminal();
}

void PtyServer::closeTerminal()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = -1;
    m_slave = -1;
}


void PtyServer::serve()
{
    QByteArray unsent;
    while (!m_stop && !m_vanished) {
        pollfd pfd{m_master, POLLIN, 0};
        // The 1 ms timeout gives the loop its tick even when no bytes come in; an interrupted poll
        // just runs the pass again.
        const int ready = ::poll(&pfd, 1, 1);
        if (ready < 0 && errno != EINTR)
            break;
        std::uint8_t in[256];
        ssize_t n = 0;
        // With nothing to read n stays 0. A failed read, for example on the nonblocking master,
        // returns -1, and the feeding loop below then runs no times.
        if (ready > 0 && (pfd.revents & POLLIN))
            n = ::read(m_master, in, sizeof in);
        {
            // The lock covers only the engine's work, not the write, so withEngine waits at most
            // for one pass's engine work.
            std::lock_guard<std::mutex> lock(m_mutex);
            for (ssize_t i = 0; i < n; ++i)
                m_engine.receive(in[i]);
            m_engine.produceDue();
            unsent += m_engine.takeOutput(m_engine.outputSize());
        }
        if (!unsent.isEmpty()) {
            // A partial write leaves the rest for the next pass; a failed write leaves all of it.
            const ssize_t written = ::write(m_master, unsent.constData(), static_cast<size_t>(unsent.size()));
            if (written > 0)
                unsent.remove(0, written);
            // Nobody reading and the terminal full: a real controller's bytes would be lost too.
            if (unsent.size() > 4096)
                unsent.clear();
        }
    }
}
#endif

} // namespace sim

} // namespace velm
