#include "velm_d_fixture.h"

#include "data/club_push.h"
#include "shared/errors.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSemaphore>
#include <QThread>
#include <QUuid>
#include <QtTest>

// What only a club database shared by several stations must get right: a server that goes
// away while a coach stores, the rows that wait on the station for it, and a rename on one
// station while another stores for the same shooter.

using velm_d::ZfRow;
using velmtest::DataFixture;
using velmtest::PgTestDatabase;
using velmtest::Storage;
using velmtest::TestEnvironment;

namespace {

QVector<ZfRow> series(const QTime &start, int rows, double deviation)
{
    QVector<ZfRow> result;
    for (int i = 0; i < rows; ++i) {
        ZfRow r;
        r.ergebnis = i % 3 != 0;
        r.mittelwert = 100 + deviation + i;
        r.zfAzg = 100;
        r.zfMin = deviation + i / 10.0;
        r.datum = QDate(2026, 12, 13);
        r.zeit = start.addSecs(i * 4);
        r.course = velm_d::Course(400, quint16(90 + i));
        result << r;
    }
    return result;
}

qint64 countOn(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

// A server of the test's own that it can stop and start again like a real one going down.
class PrivateServer {
public:
    PrivateServer()
        : m_dir(QDir::temp().filePath(QStringLiteral("velm-club-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12))))
    {
        QString out;
        if (!script(QStringLiteral("start"), &out))
            return;
        for (const QString &line : out.split(QLatin1Char('\n'))) {
            const QString assignment = line.section(QLatin1Char(' '), 1);
            const QString key = assignment.section(QLatin1Char('='), 0, 0);
            const QString value = assignment.section(QLatin1Char('='), 1);
            if (key == QLatin1String("VELM_TEST_PGPORT"))
                m_port = value.toInt();
            else if (key == QLatin1String("PGPASSFILE"))
                m_passFile = value;
        }
        if (m_port > 0) {
            m_oldPassFile = qgetenv("PGPASSFILE");
            qputenv("PGPASSFILE", m_passFile.toLocal8Bit());
            m_ready = createDatabase();
        }
    }
    ~PrivateServer()
    {
        script(QStringLiteral("stop"));
        if (m_port > 0)
            qputenv("PGPASSFILE", m_oldPassFile);
    }
    bool ready() const { return m_ready; }
    QString problem() const { return m_problem; }
    velm_d::club::ServerAddress address() const
    {
        return {QStringLiteral("127.0.0.1"), m_port, QStringLiteral("verein"), QStringLiteral("velm_test")};
    }
    bool halt() { return script(QStringLiteral("halt")); }
    bool resume() { return script(QStringLiteral("resume")); }

private:
    bool script(const QString &command, QString *out = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral("bash"), {QStringLiteral(VELM_SCRIPTS_DIR "/pg-cluster.sh"), command, m_dir});
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            m_problem = QStringLiteral("pg-cluster.sh %1: %2").arg(command, QString::fromLocal8Bit(p.readAllStandardError()));
            return false;
        }
        if (out)
            *out = QString::fromLocal8Bit(p.readAllStandardOutput());
        return true;
    }
    bool createDatabase()
    {
        const QString name = QStringLiteral("private_maintenance");
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(m_port);
            db.setDatabaseName(QStringLiteral("postgres"));
            db.setUserName(QStringLiteral("velm_test"));
            ok = db.open() && QSqlQuery(db).exec(QStringLiteral("CREATE DATABASE verein"));
            if (!ok)
                m_problem = db.lastError().text();
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }

    QString m_dir;
    int m_port = 0;
    QString m_passFile;
    QByteArray m_oldPassFile;
    bool m_ready = false;
    QString m_problem;
};

// Skips without a test server, fails when one is required.
#define REQUIRE_SERVER(ready, problem)                                                                  \
    do {                                                                                                \
        if (!(ready)) {                                                                                 \
            if (PgTestDatabase::serverConfigured() || PgTestDatabase::serverRequired())                 \
                QFAIL(qPrintable(problem));                                                             \
            QSKIP(qPrintable(problem));                                                                 \
        }                                                                                               \
    } while (false)

} // namespace

class TestClub : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The server stops between two series: the second is kept on the station and said so;
    // once the server is back, the next start offers to move it, and moving again adds nothing.
    void seriesOfAStoppedServerWaitsOnTheStation()
    {
        PrivateServer server;
        REQUIRE_SERVER(server.ready(), server.problem());
        TestEnvironment env;
        env.expectError(QStringLiteral("ist nicht erreichbar"));
        {
            velm_d::TData data;
            data.setClubServer(server.address());
            data.OpenTables();
            QVERIFY(data.onClubDatabase());
            velm_d::Shooter anna;
            anna.name = QStringLiteral("O'Hara");
            anna.vorname = QStringLiteral("Anna");
            anna.nummer = data.PersTable().append(anna);
            data.AppendZfRows(anna, series(QTime(9, 0), 5, 1.0));

            QVERIFY(server.halt());
            data.AppendZfRows(anna, series(QTime(10, 0), 10, 2.0));
            QCOMPARE(env.messages.size(), 1);
            QVERIFY2(env.messages[0].text.contains(QStringLiteral("Die Meßreihe wurde auf dieser Station gespeichert")),
                     qPrintable(env.messages[0].text));
            QVERIFY(velm_d::club::hasPendingRows(data.dataDirectory()));
            QSqlDatabase local = data.localDatabase();
            QCOMPARE(countOn(local, QStringLiteral("SELECT count(*) FROM ZF WHERE Name = 'O''Hara'")), 10);
            QCOMPARE(countOn(local, QStringLiteral("SELECT count(*) FROM Verlauf")), 10);
            local = QSqlDatabase();
        }
        QVERIFY(server.resume());
        {
            // The next start asks, and is answered Yes.
            velm_d::TData data;
            data.setClubServer(server.address());
            data.OpenTables();
            QCOMPARE(env.messages.size(), 3);
            QVERIFY(env.messages[1].text.contains(QStringLiteral("Jetzt in die Vereinsdatenbank übertragen?")));
            QCOMPARE(env.messages[2].text, QStringLiteral("\r\n10 Meßergebnisse übertragen, 0 bereits vorhanden."));
            QVERIFY(!velm_d::club::hasPendingRows(data.dataDirectory()));
            QCOMPARE(countOn(data.database(), QStringLiteral("SELECT count(*) FROM ZF")), 15);
            QCOMPARE(countOn(data.database(), QStringLiteral("SELECT count(*) FROM Verlauf")), 15);
            QCOMPARE(countOn(data.database(), QStringLiteral("SELECT count(*) FROM PersData")), 1);

            const velm_d::club::PushReport again = data.PushPendingRows();
            QCOMPARE(again.rowsCopied, 0);
            QCOMPARE(again.rowsSkipped, 10);
            QCOMPARE(countOn(data.database(), QStringLiteral("SELECT count(*) FROM ZF")), 15);
            // The station keeps its own copy.
            QCOMPARE(countOn(data.localDatabase(), QStringLiteral("SELECT count(*) FROM ZF")), 10);
        }
    }

    // The server comes back within the session: the next series goes to it, and the one that
    // waits on the station is offered at once.
    void serverBackWithinTheSessionTakesTheWaitingSeries()
    {
        PrivateServer server;
        REQUIRE_SERVER(server.ready(), server.problem());
        TestEnvironment env;
        env.expectError(QStringLiteral("ist nicht erreichbar"));
        velm_d::TData data;
        data.setClubServer(server.address());
        data.OpenTables();
        velm_d::Shooter bert;
        bert.name = QStringLiteral("Meier");
        bert.vorname = QStringLiteral("Bert");
        bert.nummer = data.PersTable().append(bert);
        QVERIFY(server.halt());
        // A series stores every attempt with its time of storing; equal attempts are equal rows.
        QVector<ZfRow> equal = series(QTime(10, 0), 1, 2.0);
        equal << equal[0] << equal[0];
        data.AppendZfRows(bert, equal);
        QVERIFY(server.resume());
        data.AppendZfRows(bert, series(QTime(11, 0), 2, 1.0));
        QCOMPARE(env.messages.size(), 3);
        QVERIFY(env.messages[1].text.contains(QStringLiteral("Jetzt in die Vereinsdatenbank übertragen?")));
        QCOMPARE(env.messages[2].text, QStringLiteral("\r\n3 Meßergebnisse übertragen, 0 bereits vorhanden."));
        QCOMPARE(countOn(data.database(), QStringLiteral("SELECT count(*) FROM ZF WHERE Vorname = 'Bert'")), 5);
        QVERIFY(!velm_d::club::hasPendingRows(data.dataDirectory()));
        const velm_d::club::PushReport again = data.PushPendingRows();
        QCOMPARE(again.rowsCopied, 0);
        QCOMPARE(again.rowsSkipped, 3);
        QCOMPARE(countOn(data.database(), QStringLiteral("SELECT count(*) FROM ZF WHERE Vorname = 'Bert'")), 5);
    }

    // A server that is not there at start: the program says so and offers the station's tables.
    void unreachableServerAtStartOffersTheStationsTables_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("Ja: Tabellen dieser Station") << true;
        QTest::newRow("Nein: kein Start") << false;
    }
    void unreachableServerAtStartOffersTheStationsTables()
    {
        QFETCH(bool, accept);
        TestEnvironment env;
        env.scriptedAnswers = {accept ? globalf::MessageAnswer::Yes : globalf::MessageAnswer::No};
        velm_d::TData data;
        data.setClubServer(velm_d::club::ServerAddress{QStringLiteral("127.0.0.1"), PgTestDatabase::closedPort(),
                                                       QStringLiteral("verein"), QStringLiteral("velm")});
        if (accept) {
            data.OpenTables();
            QVERIFY(data.isOpen());
            QVERIFY(!data.onClubDatabase());
            velm_d::Shooter s;
            s.name = QStringLiteral("Meier");
            s.vorname = QStringLiteral("Anna");
            s.nummer = data.PersTable().append(s);
            data.AppendZfRows(s, series(QTime(9, 0), 2, 1.0));
            // Stored here while the station belongs to a club: marked for the club database.
            QVERIFY(velm_d::club::hasPendingRows(data.dataDirectory()));
        } else {
            QVERIFY_THROWS_EXCEPTION(velm::Error, data.OpenTables());
            QVERIFY(!data.isOpen());
        }
        QCOMPARE(env.messages.size(), 1);
        const QString text = env.messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("\r\nDie Vereinsdatenbank velm@127.0.0.1:")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Meldung des Servers: ")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Für diese Sitzung mit den Tabellen dieser Station arbeiten?")));
    }

    // A rename on another station holds the shooter row while it moves the results; a series
    // stored for that shooter meanwhile waits and then goes under the new name, so no row is
    // left behind under the old one.
    void renameOnAnotherStationTakesTheSeriesAlong()
    {
        DataFixture f(Storage::Club);
        REQUIRE_SERVER(f.problem.isEmpty(), f.problem);
        velm_d::Shooter anna;
        anna.name = QStringLiteral("Meier");
        anna.vorname = QStringLiteral("Anna");
        anna.nummer = f.data->PersTable().append(anna);
        f.data->AppendZfRows(anna, series(QTime(8, 0), 3, 1.0));

        // The other station, on its own connection in its own thread.
        QSemaphore locked;
        const velm_d::club::ServerAddress address = f.pg->address();
        const qint64 nummer = anna.nummer;
        std::unique_ptr<QThread> other(QThread::create([&] {
            const QString name = QStringLiteral("other_station");
            {
                QSqlDatabase db;
                if (velm_d::club::openConnection(name, address).isEmpty()) {
                    db = QSqlDatabase::database(name, false);
                    QSqlQuery q(db);
                    db.transaction();
                    q.exec(QStringLiteral("UPDATE PersData SET Name = 'Schulz' WHERE Nummer = %1").arg(nummer));
                    locked.release();
                    QThread::msleep(300);
                    q.exec(QStringLiteral("UPDATE ZF SET Name = 'Schulz' WHERE Name = 'Meier' AND Vorname = 'Anna'"));
                    db.commit();
                } else {
                    locked.release();
                }
            }
            QSqlDatabase::removeDatabase(name);
        }));
        other->start();
        QVERIFY(locked.tryAcquire(1, 30000));
        f.data->AppendZfRows(anna, series(QTime(9, 0), 4, 2.0)); // waits for the rename
        QVERIFY(other->wait(30000));
        QCOMPARE(countOn(f.data->database(), QStringLiteral("SELECT count(*) FROM ZF WHERE Name = 'Schulz'")), 7);
        QCOMPARE(countOn(f.data->database(), QStringLiteral("SELECT count(*) FROM ZF WHERE Name = 'Meier'")), 0);
    }
};

QTEST_MAIN(TestClub)
#include "tst_club.moc"
