#pragma once

#include "data/club_connection.h"

#include <QString>

namespace velmtest {

// A fresh, uniquely named database on the throwaway PostgreSQL server that scripts/test.sh
// starts (scripts/pg-cluster.sh), dropped again when the object goes. The server is named by
// VELM_TEST_PGHOST, VELM_TEST_PGPORT and VELM_TEST_PGUSER; the password comes from the file
// PGPASSFILE names, as it does for the program. Without VELM_TEST_PGHOST there is no server:
// tests skip, unless VELM_TEST_REQUIRE_PG=1 says a server must be there (then they fail).
//
//     velmtest::PgTestDatabase pg;
//     VELM_REQUIRE_PG(pg);
//     QCOMPARE(velm::velm_d::club::testConnection(pg.address()), QString());
class PgTestDatabase {
public:
    PgTestDatabase();
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase &) = delete;
    PgTestDatabase &operator=(const PgTestDatabase &) = delete;

    // True when the database was created and is empty and ready.
    bool isReady() const { return m_error.isEmpty(); }
    // Why it is not ready: no server configured, or what the server said.
    QString error() const { return m_error; }
    // True when VELM_TEST_PGHOST names a server at all.
    static bool serverConfigured();
    // True when VELM_TEST_REQUIRE_PG=1: a missing server fails the test instead of skipping it.
    static bool serverRequired();

    QString host() const { return m_host; }
    int port() const { return m_port; }
    QString user() const { return m_user; }
    QString databaseName() const { return m_database; }
    // The same as the program's connection settings take them.
    velm::velm_d::club::ServerAddress address() const { return {m_host, m_port, m_database, m_user}; }

    // Ends every other session on the test database from the server's side (as an administrator
    // or a restarting server would); returns how many were ended, -1 when that failed.
    int terminateConnections();

    // A local TCP port on which nothing listens at the moment.
    static int closedPort();

private:
    QString maintenanceError(const QString &what) const;

    QString m_host;
    int m_port = 0;
    QString m_user;
    QString m_database;
    QString m_maintenance; // connection name: database "postgres", for CREATE / DROP
    QString m_error;
};

} // namespace velmtest

// Skips the test when no server is configured, fails it when one is required or configured
// but what the test needs of it (`ready`) is not there. Use at the top of a test function.
#define VELM_REQUIRE_PG_READY(ready, problem)                                                               \
    do {                                                                                                    \
        if (!(ready)) {                                                                                     \
            if (velmtest::PgTestDatabase::serverConfigured() || velmtest::PgTestDatabase::serverRequired()) \
                QFAIL(qPrintable(problem));                                                                 \
            QSKIP(qPrintable(problem));                                                                     \
        }                                                                                                   \
    } while (false)

// The same for a fresh test database.
#define VELM_REQUIRE_PG(pgTestDatabase) VELM_REQUIRE_PG_READY((pgTestDatabase).isReady(), (pgTestDatabase).error())
