#include "support/pg_test_database.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace velm;

namespace velmtest {

namespace {

QString sqlError(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

QString quoted(const QString &identifier)
{
    QString inner = identifier;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

} // namespace

bool PgTestDatabase::serverConfigured()
{
    return !qEnvironmentVariableIsEmpty("VELM_TEST_PGHOST");
}

bool PgTestDatabase::serverRequired()
{
    return qEnvironmentVariable("VELM_TEST_REQUIRE_PG") == QLatin1String("1");
}

PgTestDatabase::PgTestDatabase()
{
    if (!serverConfigured()) {
        m_error = QStringLiteral("no PostgreSQL test server: VELM_TEST_PGHOST is not set (scripts/test.sh starts one; "
                                 "by hand: scripts/pg-cluster.sh start DIR, then source DIR/env)");
        return;
    }
    m_host = qEnvironmentVariable("VELM_TEST_PGHOST");
    m_port = qEnvironmentVariableIntValue("VELM_TEST_PGPORT");
    if (m_port <= 0)
        m_port = 5432;
    m_user = qEnvironmentVariable("VELM_TEST_PGUSER", QStringLiteral("velm_test"));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        m_error = QStringLiteral("Qt's PostgreSQL driver QPSQL is missing (package libqt6sql6-psql)");
        return;
    }

    m_maintenance = QStringLiteral("velmtest_pg_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_maintenance);
        db.setHostName(m_host);
        db.setPort(m_port);
        db.setUserName(m_user);
        db.setDatabaseName(QStringLiteral("postgres"));
        // No deadline of its own: like the program's logins in the tests, it waits as long as
        // PGCONNECT_TIMEOUT (pg-cluster.sh) allows, so a loaded machine delays it, not fails it.
        db.setConnectOptions(QStringLiteral("application_name=velm-test-maintenance"));
        if (!db.open()) {
            m_error = maintenanceError(QStringLiteral("connect"));
            return;
        }
    }

    // Lower case and short: PostgreSQL folds unquoted names and cuts them at 63 bytes.
    const QString name = QStringLiteral("velm_t_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    QSqlQuery q(QSqlDatabase::database(m_maintenance, false));
    if (!q.exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(quoted(name)))) {
        m_error = QStringLiteral("could not create the test database %1: %2").arg(name, sqlError(q.lastError()));
        return;
    }
    m_database = name;
}

PgTestDatabase::~PgTestDatabase()
{
    if (m_maintenance.isEmpty())
        return;
    if (!m_database.isEmpty()) {
        // Sessions a test left open would block the drop; FORCE ends them too, but ending them
        // first keeps the drop from racing a session that is just logging in.
        terminateConnections();
        QSqlQuery q(QSqlDatabase::database(m_maintenance, false));
        if (!q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quoted(m_database))))
            qWarning("could not drop the test database %s: %s", qPrintable(m_database), qPrintable(sqlError(q.lastError())));
    }
    QSqlDatabase::database(m_maintenance, false).close();
    QSqlDatabase::removeDatabase(m_maintenance);
}

int PgTestDatabase::terminateConnections()
{
    if (m_database.isEmpty())
        return -1;
    QSqlQuery q(QSqlDatabase::database(m_maintenance, false));
    // With a time-out the call waits until the session is really gone, so the next statement of
    // the ended session fails for sure.
    q.prepare(QStringLiteral("SELECT count(*) FILTER (WHERE pg_terminate_backend(pid, 5000)) FROM pg_stat_activity "
                             "WHERE datname = ? AND pid <> pg_backend_pid()"));
    q.addBindValue(m_database);
    if (!q.exec() || !q.next()) {
        qWarning("could not end the sessions on %s: %s", qPrintable(m_database), qPrintable(sqlError(q.lastError())));
        return -1;
    }
    return q.value(0).toInt();
}

int PgTestDatabase::closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 1; // nobody's service; the fallback when the system hands out no port
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

QString PgTestDatabase::maintenanceError(const QString &what) const
{
    return QStringLiteral("PostgreSQL test server %1@%2:%3 (from VELM_TEST_PG*): could not %4: %5")
        .arg(m_user, m_host, QString::number(m_port), what,
             sqlError(QSqlDatabase::database(m_maintenance, false).lastError()));
}

} // namespace velmtest
