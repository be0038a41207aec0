#include "data/club_guard.h"

#include "shared/log_categories.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <sys/socket.h>

namespace velm {

namespace velm_d::club {

namespace {

using Clock = std::chrono::steady_clock;

// Read by the signal handler: it must be a lock-free atomic to be touched there at all.
std::atomic<int> g_inFlightSocket{-1};
static_assert(std::atomic<int>::is_always_lock_free);
volatile std::sig_atomic_t g_terminationRequested = 0;
std::atomic<bool> g_signalCut{false};

class Watchdog {
public:
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // The guard's token, 0 when another guard is armed already.
    quint64 arm(int socket, int timeoutMs)
    {
        std::lock_guard lock(m_mutex);
        if (m_socket >= 0)
            return 0;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_socket = socket;
        m_deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        m_timeoutMs = timeoutMs;
        m_fired = false;
        g_inFlightSocket.store(socket);
        m_wake.notify_all();
        return ++m_token;
    }

    void extend(int timeoutMs)
    {
        std::lock_guard lock(m_mutex);
        if (m_socket >= 0)
            m_deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : m_timeoutMs);
    }

    // Under the lock, so that a socket is never cut once its guard has let go of it; a guard
    // armed since (after its connection was released) is left alone.
    void disarm(quint64 token)
    {
        std::lock_guard lock(m_mutex);
        if (token != m_token)
            return;
        m_socket = -1;
        g_inFlightSocket.store(-1);
    }

    // A connection about to close: its fd may soon belong to another file.
    void release(int socket)
    {
        std::lock_guard lock(m_mutex);
        if (socket < 0 || socket != m_socket)
            return;
        m_socket = -1;
        ++m_token;
        g_inFlightSocket.store(-1);
    }

    bool fired()
    {
        std::lock_guard lock(m_mutex);
        return m_fired || g_signalCut.load();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (m_socket < 0) {
                m_wake.wait(lock);
                continue;
            }
            if (Clock::now() < m_deadline) {
                m_wake.wait_until(lock, m_deadline);
                continue;
            }
            // The fd stays open (libpq still owns it), so it cannot be reused for another file.
            ::shutdown(m_socket, SHUT_RDWR);
            const int cut = m_socket;
            const int timeoutMs = m_timeoutMs;
            m_fired = true;
            m_socket = -1;
            g_inFlightSocket.store(-1);
            // Said outside the lock: a message handler must not hold up the guards.
            if (velm::lcClub().isInfoEnabled()) {
                lock.unlock();
                qCInfo(velm::lcClub, "watchdog: no answer within %d ms, socket %d cut", timeoutMs, cut);
                lock.lock();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    int m_socket = -1;
    Clock::time_point m_deadline;
    int m_timeoutMs = 0;
    quint64 m_token = 0;
    bool m_fired = false;
    bool m_stop = false;
};

Watchdog &watchdog()
{
    static Watchdog instance;
    return instance;
}

} // namespace

int connectionSocket(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen() || !db.driver())
        return -1;
    const QVariant handle = db.driver()->handle();
    // The driver registers the pointer under the struct's own name ("pg_conn*").
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return -1;
    PGconn *connection = *static_cast<PGconn *const *>(handle.constData());
    return connection ? PQsocket(connection) : -1;
}

StatementGuard::StatementGuard(const QSqlDatabase &db, int timeoutMs)
    // The program is being ended (a series stored on the way out): a server that answers at
    // once still takes it, one that waits for a lock does not hold the end.
    : m_timeoutMs(g_terminationRequested ? std::min(timeoutMs, kTerminationGuardMs) : timeoutMs)
{
    const int socket = connectionSocket(db);
    if (socket >= 0)
        m_token = watchdog().arm(socket, m_timeoutMs);
    m_armed = m_token != 0;
    // Not the signal handler: this runs on the thread that asks the server.
    if (m_armed && m_timeoutMs < timeoutMs)
        qCDebug(velm::lcClub, "statement guarded for %d ms only: the program is being ended", m_timeoutMs);
}

StatementGuard::~StatementGuard()
{
    if (m_armed)
        watchdog().disarm(m_token);
}

bool StatementGuard::fired() const
{
    return m_armed && watchdog().fired();
}

void StatementGuard::extend()
{
    if (m_armed)
        watchdog().extend(m_timeoutMs);
}

void releaseConnection(const QSqlDatabase &db)
{
    watchdog().release(connectionSocket(db));
}

void extendArmedGuard()
{
    watchdog().extend(0);
}

void abortInFlightStatement() noexcept
{
    g_terminationRequested = 1;
    const int socket = g_inFlightSocket.load();
    if (socket >= 0) {
        g_signalCut.store(true);
        ::shutdown(socket, SHUT_RDWR);
    }
}

bool terminationRequested()
{
    return g_terminationRequested != 0;
}

bool isTimeout(const QString &sqlState)
{
    return sqlState == QLatin1String("57014") || sqlState == QLatin1String("55P03");
}

} // namespace velm_d::club

} // namespace velm
