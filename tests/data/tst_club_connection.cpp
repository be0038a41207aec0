// The connection to a club's PostgreSQL server, against a real throwaway server: the password
// comes only from the password file, failures name the address and carry the server's own
// words, and a session the server ended counts as a lost connection, a refused statement not.

#include "data/club_connection.h"
#include "data/club_settings.h"
#include "support/pg_test_database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace velm;

using velm_d::club::ServerAddress;

namespace {

QString failureHead(const ServerAddress &address)
{
    return QStringLiteral("\r\nDie Vereinsdatenbank %1 ist nicht erreichbar.\r\nMeldung des Servers: ").arg(address.shown());
}

// Points PGPASSFILE elsewhere for one scope.
class PasswordFileOverride {
public:
    explicit PasswordFileOverride(const QString &path)
        : m_had(qEnvironmentVariableIsSet("PGPASSFILE")), m_old(qgetenv("PGPASSFILE"))
    {
        qputenv("PGPASSFILE", path.toLocal8Bit());
    }
    ~PasswordFileOverride()
    {
        if (m_had)
            qputenv("PGPASSFILE", m_old);
        else
            qunsetenv("PGPASSFILE");
    }

private:
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TestClubConnection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_pg = std::make_unique<velmtest::PgTestDatabase>();
        VELM_REQUIRE_PG(*m_pg);
    }
    void cleanupTestCase() { m_pg.reset(); }

    void passwordComesFromThePasswordFile()
    {
        QCOMPARE(velm_d::club::testConnection(m_pg->address()), QString());

        // The same address without the file: the server asks for a password nobody gives.
        QTemporaryDir dir;
        QFile empty(dir.filePath(QStringLiteral("pgpass")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        empty.close();
        PasswordFileOverride noPassword(empty.fileName());
        const QString error = velm_d::club::testConnection(m_pg->address());
        QVERIFY2(error.startsWith(failureHead(m_pg->address())), qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("fe_sendauth")), qPrintable(error));
    }

    void failuresCarryTheServersWords_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<QString>("serverWords"); // %1: the port
        QTest::newRow("unknown database") << QStringLiteral("keine_solche_db") << false
                                          << QStringLiteral("\"keine_solche_db\"");
        QTest::newRow("nobody on the port") << QString() << true << QStringLiteral("port %1");
    }
    void failuresCarryTheServersWords()
    {
        QFETCH(QString, database);
        QFETCH(bool, closedPort);
        QFETCH(QString, serverWords);
        ServerAddress address = m_pg->address();
        if (!database.isEmpty())
            address.database = database;
        if (closedPort)
            address.port = velmtest::PgTestDatabase::closedPort();

        const QString error = velm_d::club::testConnection(address);
        QVERIFY2(error.startsWith(failureHead(address)), qPrintable(error));
        const QString words = error.mid(failureHead(address).size());
        QVERIFY2(words.contains(serverWords.replace(QLatin1String("%1"), QString::number(address.port))), qPrintable(error));

        // openConnection says the same and leaves the failed connection to its caller.
        const QString name = QStringLiteral("failed_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        QCOMPARE(velm_d::club::openConnection(name, address), error);
        QVERIFY(QSqlDatabase::contains(name));
        QSqlDatabase::removeDatabase(name);
    }

    // The TLS setting reaches the client library's options as libpq spells it: a known mode as
    // it is, anything else as "prefer"; a CA file quoted, so blanks and quotes in its path hold.
    void tlsSettingReachesTheConnection_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<QString>("options"); // the TLS part of them
        QTest::newRow("nichts eingestellt") << QString() << QString() << "sslmode=prefer";
        QTest::newRow("verify-full mit CA-Datei") << "verify-full"
                                                  << "/etc/velm/verein ca's.crt"
                                                  << "sslmode=verify-full;sslrootcert='/etc/velm/verein ca\\'s.crt'";
        QTest::newRow("Großschreibung, Leerzeichen") << " Require " << QString() << "sslmode=require";
        QTest::newRow("disable") << "disable" << QString() << "sslmode=disable";
        QTest::newRow("unbekannt") << "immer" << QString() << "sslmode=prefer";
    }
    void tlsSettingReachesTheConnection()
    {
        QFETCH(QString, stored);
        QFETCH(QString, caFile);
        QFETCH(QString, options);
        ServerAddress address = m_pg->address();
        address.tls = velm_d::club::tlsModeFromSetting(stored);
        address.caFile = caFile;
        const QString all = velm_d::club::connectOptions(address);
        QVERIFY2(all.endsWith(QLatin1Char(';') + options), qPrintable(all));
        QCOMPARE(all.count(QStringLiteral("sslmode=")), 1);
    }

    // A server that cannot show a certificate the station can check is not connected to, and
    // the message says why in German; the test server offers no TLS at all.
    void failedCertificateCheckIsSaid()
    {
        ServerAddress address = m_pg->address();
        address.tls = QStringLiteral("verify-full");
        address.caFile = QStringLiteral("/nirgends/verein-ca.crt");
        const QString error = velm_d::club::testConnection(address);
        QVERIFY2(error.startsWith(QStringLiteral("\r\nDas Zertifikat der Vereinsdatenbank %1 konnte nicht geprüft werden "
                                                 "(TLS \"verify-full\", CA-Datei \"/nirgends/verein-ca.crt\")")
                                      .arg(address.shown())),
                 qPrintable(error));
        address.tls = QStringLiteral("prefer");
        QCOMPARE(velm_d::club::testConnection(address), QString());
    }

    void sessionEndedByTheServerCountsAsLost()
    {
        const QString name = QStringLiteral("ended");
        QCOMPARE(velm_d::club::openConnection(name, m_pg->address()), QString());
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            QSqlQuery q(db);
            QVERIFY2(q.exec(QStringLiteral("SELECT current_user, current_database()")) && q.next(),
                     qPrintable(q.lastError().text()));
            QCOMPARE(q.value(0).toString(), m_pg->user());
            QCOMPARE(q.value(1).toString(), m_pg->databaseName());

            // A statement the server refuses leaves the connection standing.
            QVERIFY(!q.exec(QStringLiteral("SELECT * FROM keine_tabelle")));
            QVERIFY(!velm_d::club::isConnectionLost(db, q.lastError().databaseText()));

            QVERIFY(m_pg->terminateConnections() >= 1);
            QVERIFY(!q.exec(QStringLiteral("SELECT 1")));
            const QString text = q.lastError().databaseText();
            QVERIFY2(velm_d::club::isConnectionLost(db, text), qPrintable(text));
            // Even without the failed statement's text the dead link shows.
            QVERIFY(velm_d::club::isConnectionLost(db, QString()));
        }
        QSqlDatabase::removeDatabase(name);
    }

private:
    std::unique_ptr<velmtest::PgTestDatabase> m_pg;
};

QTEST_GUILESS_MAIN(TestClubConnection)
#include "tst_club_connection.moc"
