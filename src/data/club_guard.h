#pragma once

#include <QSqlDatabase>
#include <QString>

namespace velm {

// A club server that does not answer must never hold the station. The server itself ends a
// statement that waits for a lock or runs too long (statement_timeout, lock_timeout, set on
// every connection); a server that answers nothing at all (a stopped process, a dead link on
// localhost, where tcp_user_timeout does not apply) cannot end anything, so a watchdog thread
// shuts the connection's socket down when a guarded statement runs past its deadline: libpq's
// blocked wait then returns with the connection gone, and the store goes to the station.
namespace velm_d::club {

// What the server allows one statement and one lock wait, in milliseconds.
inline constexpr int kStatementTimeoutMs = 10000;
// The client's own limit lies a little beyond, so that a server that still answers reports
// its own time-out (the connection stays usable) before the watchdog cuts it.
inline constexpr int kGuardTimeoutMs = kStatementTimeoutMs + 1500;
// What a statement begun after a termination signal may take: the program ends within 5 s.
inline constexpr int kTerminationGuardMs = 2000;

// Arms the watchdog for the statements run on `db` while the object lives. Only one guard is
// armed at a time: a guard made while another is armed (a statement inside a guarded store)
// leaves the outer one in charge.
class StatementGuard {
public:
    explicit StatementGuard(const QSqlDatabase &db, int timeoutMs = kGuardTimeoutMs);
    ~StatementGuard();
    StatementGuard(const StatementGuard &) = delete;
    StatementGuard &operator=(const StatementGuard &) = delete;

    // The watchdog cut the connection, or a termination signal did.
    bool fired() const;
    // Gives the statements that follow a fresh deadline (a long push, row by row).
    void extend();

private:
    bool m_armed = false;
    quint64 m_token = 0;
    int m_timeoutMs = 0;
};

// Gives the armed guard's statements a fresh deadline, wherever a long run of statements each
// finished in time (a push, row by row); nothing when no guard is armed.
void extendArmedGuard();

// To be called before a club connection is closed: a guard armed on it lets go, as its socket's
// number may soon belong to another file.
void releaseConnection(const QSqlDatabase &db);

// The socket of the connection's client library, -1 when there is none (not open, not QPSQL).
int connectionSocket(const QSqlDatabase &db);

// For a termination signal's handler: async-signal-safe (an atomic load, ::shutdown()). Cuts
// the connection of the club statement in flight, if any, and notes that the program ends, so
// that nothing tries the server again (a reconnect could take the whole connect time-out).
void abortInFlightStatement() noexcept;
// A termination signal asked for the end of the program.
bool terminationRequested();

// True for a failure that says the server did not finish in time: its own time-outs
// (SQLSTATE 57014 query_canceled, 55P03 lock_not_available) or the watchdog's cut.
bool isTimeout(const QString &sqlState);

} // namespace velm_d::club

} // namespace velm
