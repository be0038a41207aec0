#pragma once

#include <QSqlDatabase>
#include <QString>

namespace velm {

// The connection to a club's PostgreSQL server, shared by several stations. Passwords are
// never part of it: the server's client library finds them in the user's password file
// (~/.pgpass, or the file PGPASSFILE names) or in a service file (PGSERVICEFILE).
namespace velm_d::club {

// Where the club database is. Empty fields leave the choice to the client library's own
// defaults and environment (PGHOST, PGPORT, PGDATABASE, PGUSER, PGSERVICE).
struct ServerAddress {
    ServerAddress() = default;
    ServerAddress(QString host_, int port_, QString database_, QString user_, QString tls_ = QStringLiteral("prefer"),
                  QString caFile_ = QString())
        : host(std::move(host_))
        , port(port_)
        , database(std::move(database_))
        , user(std::move(user_))
        , tls(std::move(tls_))
        , caFile(std::move(caFile_))
    {
    }

    QString host;
    int port = 5432;
    QString database;
    QString user;
    // libpq's sslmode: disable, allow, prefer, require, verify-ca or verify-full.
    QString tls = QStringLiteral("prefer");
    // The club's CA certificate for verify-ca and verify-full (libpq's sslrootcert); empty:
    // libpq's own default, ~/.postgresql/root.crt.
    QString caFile;

    // "velm@vereinsserver:5432/velm", for messages and the log.
    QString shown() const;
};

// Seconds a connection attempt may take before the server counts as unreachable, unless
// PGCONNECT_TIMEOUT (the client library's own variable) names a positive number of seconds: a
// club reached over a slow link may need more. Zero, libpq's "wait forever", is not taken: a
// station must not hang at start on a server that never answers.
inline constexpr int kConnectTimeoutSeconds = 5;
int connectTimeoutSeconds();

// The TLS modes the setting "TLS" may name, libpq's own words.
const QStringList &tlsModes();
inline const QString kDefaultTls = QStringLiteral("prefer");

// The client library's options for a connection to that address (time-outs, TLS), in the form
// QSqlDatabase::setConnectOptions takes.
QString connectOptions(const ServerAddress &address);

// Opens a connection under that name. Returns the German error text (with the server's own
// words), empty when it is open. A failed connection is left registered; the caller removes it.
QString openConnection(const QString &connectionName, const ServerAddress &address);

// A German sentence for a failed connection or statement, carrying the server's own text.
QString describeFailure(const ServerAddress &address, const QString &serverText);

// True when the text of a failed statement says the connection itself is gone (server
// stopped, network down), as opposed to a statement the server refused.
bool isConnectionLost(const QSqlDatabase &db, const QString &serverText);

// Connects once and closes again: empty when the server took the connection, else the
// German text with the server's own error.
QString testConnection(const ServerAddress &address);

} // namespace velm_d::club

} // namespace velm
