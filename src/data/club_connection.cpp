#include "data/club_connection.h"

#include "data/club_guard.h"
#include "data/sql_error.h"

#include "shared/log_categories.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace velm {

namespace velm_d::club {

int connectTimeoutSeconds()
{
    bool ok = false;
    const int seconds = qgetenv("PGCONNECT_TIMEOUT").trimmed().toInt(&ok, 10);
    return ok && seconds > 0 ? seconds : kConnectTimeoutSeconds;
}

QString ServerAddress::shown() const
{
    QString text;
    if (!user.isEmpty())
        text += user + QLatin1Char('@');
    text += host.isEmpty() ? QStringLiteral("localhost") : host;
    text += QLatin1Char(':') + QString::number(port);
    if (!database.isEmpty())
        text += QLatin1Char('/') + database;
    return text;
}

QString describeFailure(const ServerAddress &address, const QString &serverText)
{
    return QStringLiteral("\r\nDie Vereinsdatenbank %1 ist nicht erreichbar.\r\nMeldung des Servers: %2")
        .arg(address.shown(), serverText.isEmpty() ? QStringLiteral("(keine)") : serverText);
}

const QStringList &tlsModes()
{
    static const QStringList modes = {QStringLiteral("disable"), QStringLiteral("allow"),     QStringLiteral("prefer"),
                                      QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes;
}

namespace {

// A value in the client library's quoting; the driver turns ';' into the separating blank, so
// a path cannot carry one.
QString quotedOption(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool isCertificateFailure(const QString &serverText)
{
    const QString t = serverText.toLower();
    for (const char *sign :
         {"certificate verify failed", "root certificate file", "server certificate for", "does not match host name",
          "ssl error: certificate", "sslrootcert", "server does not support ssl"})
        if (t.contains(QLatin1String(sign)))
            return true;
    return false;
}

} // namespace

QString connectOptions(const ServerAddress &address)
{
    const QString tls = tlsModes().contains(address.tls) ? address.tls : kDefaultTls;
    // A server that vanishes mid-statement (cable pulled, machine off) must not hold the
    // station for the minutes TCP would wait: unanswered data ends the connection after a few
    // seconds, and an idle one is checked, so the store goes to the station's tables instead.
    QString options = QStringLiteral("connect_timeout=%1;application_name=VELM;tcp_user_timeout=%2;keepalives=1;"
                                     "keepalives_idle=30;keepalives_interval=5;keepalives_count=3;sslmode=%3")
                          .arg(connectTimeoutSeconds())
                          .arg(kConnectTimeoutSeconds * 2000)
                          .arg(tls);
    if (!address.caFile.isEmpty())
        options += QStringLiteral(";sslrootcert=") + quotedOption(address.caFile);
    return options;
}

QString openConnection(const QString &connectionName, const ServerAddress &address)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        qCInfo(velm::lcClub) << "no QPSQL driver";
        return QStringLiteral("\r\nDer PostgreSQL-Treiber für Qt fehlt (Paket libqt6sql6-psql).");
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!address.host.isEmpty())
        db.setHostName(address.host);
    db.setPort(address.port);
    if (!address.database.isEmpty())
        db.setDatabaseName(address.database);
    if (!address.user.isEmpty())
        db.setUserName(address.user);
    db.setConnectOptions(connectOptions(address));
    if (!db.open()) {
        const QString serverText = SqlErrorText(db.lastError());
        qCInfo(velm::lcClub).noquote() << "connection" << connectionName << "to" << address.shown() << "not opened (connect"
                                       << "time-out" << connectTimeoutSeconds() << "s):" << serverText;
        if (address.tls.startsWith(QLatin1String("verify")) && isCertificateFailure(serverText))
            return QStringLiteral("\r\nDas Zertifikat der Vereinsdatenbank %1 konnte nicht geprüft werden (TLS \"%2\"%3). "
                                  "Die Verbindung wurde nicht aufgebaut.\r\nMeldung des Servers: %4")
                .arg(address.shown(), address.tls,
                     address.caFile.isEmpty() ? QStringLiteral(", CA-Datei ~/.postgresql/root.crt")
                                              : QStringLiteral(", CA-Datei \"%1\"").arg(address.caFile),
                     serverText);
        return describeFailure(address, serverText);
    }
    StatementGuard guard(db);
    QSqlQuery q(db);
    // The tables' texts are Unicode whatever the server's default; messages stay readable.
    q.exec(QStringLiteral("SET client_encoding TO 'UTF8'"));
    // "already exists, skipping" and the like are no news for a station.
    q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
    // A lock held elsewhere or a statement that runs away ends on the server's side, and the
    // station keeps its series instead of waiting (see club_guard.h for a silent server).
    if (!q.exec(QStringLiteral("SET statement_timeout = %1").arg(kStatementTimeoutMs))
        || !q.exec(QStringLiteral("SET lock_timeout = %1").arg(kStatementTimeoutMs))) {
        qCInfo(velm::lcClub).noquote() << "connection" << connectionName << "to" << address.shown()
                                       << "refused its time-outs:" << SqlErrorText(q.lastError());
        return describeFailure(address, SqlErrorText(q.lastError()));
    }
    qCDebug(velm::lcClub).noquote() << "connection" << connectionName << "to" << address.shown() << "opened";
    return {};
}

bool isConnectionLost(const QSqlDatabase &db, const QString &serverText)
{
    if (!db.isOpen()) {
        qCDebug(velm::lcClub) << "connection lost: closed";
        return true;
    }
    const QString t = serverText.toLower();
    for (const char *sign :
         {"server closed the connection", "terminating connection", "connection to server", "no connection to the server",
          "could not connect", "could not send data", "could not receive data", "connection refused", "broken pipe",
          "the database system is", "ssl syscall error", "eof detected"})
        if (t.contains(QLatin1String(sign))) {
            qCDebug(velm::lcClub, "connection lost: the server's text says \"%s\"", sign);
            return true;
        }
    // A statement on a dead link fails without the server ever seeing it; one on a server that
    // answers nothing is cut after the connect time-out.
    StatementGuard guard(db, connectTimeoutSeconds() * 1000);
    QSqlQuery probe(db);
    const bool lost = !probe.exec(QStringLiteral("SELECT 1"));
    qCDebug(velm::lcClub).noquote() << "connection" << (lost ? "lost: the probe failed:" : "alive: the probe answered")
                                    << (lost ? SqlErrorText(probe.lastError()) : QString());
    return lost;
}

QString testConnection(const ServerAddress &address)
{
    const QString name = QStringLiteral("VereinsdatenbankTest_") + QUuid::createUuid().toString(QUuid::Id128);
    QString error = openConnection(name, address);
    if (error.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT 1")) || !q.next())
            error = describeFailure(address, SqlErrorText(q.lastError()));
    }
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

} // namespace velm_d::club

} // namespace velm
