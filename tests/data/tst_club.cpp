#include "velm_d_fixture.h"

#include "data/club_push.h"
#include "data/progress.h"
#include "data/ui/club_questions.h"
#include "shared/errors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QThread>
#include <QUuid>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace velm;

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
        : m_dir(
            QDir::temp().filePath(QStringLiteral("velm-club-%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12))))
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
            m_problem = QStringLiteral("pg-cluster.sh %1: %2")
                            .arg(command, QString::fromLocal8Bit(p.readAllStandardError()));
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


// Two stations as two processes of their own (club_station_driver), started together: each
// opens its tables when it reads "go", which both are sent at the same moment.
class TwoStations {
public:
    // With secondFirst, the first station is sent "go" only once the second has its tables open.
    TwoStations(const velm_d::club::ServerAddress &address, const QStringList &first, const QStringList &second,
                bool secondFirst = false)
    {
        const QStringList server = {address.host, QString::number(address.port), address.database, address.user};
        m_processes[0].start(QStringLiteral(CLUB_STATION_DRIVER), server + first);
        m_processes[1].start(QStringLiteral(CLUB_STATION_DRIVER), server + second);
        for (QProcess &p : m_processes)
            m_started = p.waitForStarted(30000) && m_started;
        if (secondFirst) {
            m_processes[1].write("go\n");
            while (m_started && !m_processes[1].canReadLine())
                m_started = m_processes[1].waitForReadyRead(60000);
        }
        m_processes[0].write("go\n");
        if (!secondFirst)
            m_processes[1].write("go\n");
    }
    ~TwoStations()
    {
        for (QProcess &p : m_processes) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    // Both ended on their own with exit code 0 within the time-out.
    bool finish(int milliseconds)
    {
        bool ok = m_started;
        for (QProcess &p : m_processes) {
            const bool ended = p.waitForFinished(milliseconds);
            m_output << QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
            ok = ok && ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        }
        return ok;
    }
    QString output(int station) const { return m_output.value(station); }
    // Both stations' words, for a failure message.
    QString report() const { return QStringLiteral("station 1:\n%1\nstation 2:\n%2").arg(output(0), output(1)); }

private:
    QProcess m_processes[2];
    bool m_started = true;
    QStringList m_output;
};

// Every result row with its course, and each course the one its row was stored with (the
// drivers fill a course with the series' marker, which is also the row's Mittelwert).
QString coursesMismatch(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT ZF.Nr, ZF.Mittelwert, Verlauf.Werte FROM ZF FULL JOIN Verlauf "
                               "ON Verlauf.Tabelle = 'ZF' AND Verlauf.Nr = ZF.Nr")))
        return q.lastError().text();
    while (q.next()) {
        if (q.value(0).isNull() || q.value(2).isNull())
            return QStringLiteral("row %1 without course, or course without row").arg(q.value(0).toLongLong());
        const std::optional<velm_d::Course> course = velm_d::DecodeCourse(q.value(2).toByteArray());
        if (!course || *course != velm_d::Course(400, quint16(q.value(1).toInt())))
            return QStringLiteral("row %1 carries another course").arg(q.value(0).toLongLong());
    }
    return {};
}

// Rows per series marker; a series is whole when it has all its rows under one shooter.
QString brokenSeries(const QSqlDatabase &db, int rows, const QString &except = QString())
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT Mittelwert, count(*), count(DISTINCT Name || '/' || Vorname), min(Name) "
                               "FROM ZF GROUP BY Mittelwert ORDER BY Mittelwert")))
        return q.lastError().text();
    QStringList broken;
    while (q.next()) {
        if (q.value(2).toInt() != 1 || (q.value(1).toInt() != rows && q.value(3).toString() != except))
            broken << QStringLiteral("%1: %2 rows, %3 shooters")
                          .arg(q.value(0).toInt())
                          .arg(q.value(1).toInt())
                          .arg(q.value(2).toInt());
    }
    return broken.join(QStringLiteral("; "));
}

QMap<QString, int> rowsPerShooter(const QSqlDatabase &db)
{
    QMap<QString, int> result;
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT Name || '/' || Vorname, count(*) FROM ZF GROUP BY Name, Vorname"));
    while (q.next())
        result.insert(q.value(0).toString(), q.value(1).toInt());
    return result;
}

// A second connection to the test database that holds a lock of its own, as another station or
// an administrator's session would, until it goes.
class LockHolder {
public:
    LockHolder(const PgTestDatabase &pg, const QString &statement)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(pg.host());
        db.setPort(pg.port());
        db.setDatabaseName(pg.databaseName());
        db.setUserName(pg.user());
        m_held = db.open() && db.transaction() && QSqlQuery(db).exec(statement);
    }
    ~LockHolder()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.rollback();
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool held() const { return m_held; }

private:
    QString m_name = QStringLiteral("lock_holder_") + QUuid::createUuid().toString(QUuid::Id128);
    bool m_held = false;
};

// A server that stops answering without closing anything, as a stopped server process or a dead
// link on localhost does: a relay between the program and the test server that, once silenced,
// keeps every connection open and passes nothing on. Nothing of the real server is stopped, so
// a test that fails half-way leaves no server behind that holds other tests.
class SilentRelay {
public:
    explicit SilentRelay(int serverPort) : m_serverPort(serverPort)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The password file names the server's port; the relay's is another.
        QFile passwords(QString::fromLocal8Bit(qgetenv("PGPASSFILE")));
        if (passwords.open(QIODevice::ReadOnly) && m_passFile.open()) {
            for (QByteArray line : passwords.readAll().split('\n'))
                m_passFile.write(line.replace(":" + QByteArray::number(serverPort) + ":", ":*:") + '\n');
            m_passFile.flush();
            m_oldPassFile = qgetenv("PGPASSFILE");
            qputenv("PGPASSFILE", m_passFile.fileName().toLocal8Bit());
        }
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~SilentRelay()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : m_open)
            ::close(fd);
        if (m_listener >= 0)
            ::close(m_listener);
        if (!m_oldPassFile.isEmpty())
            qputenv("PGPASSFILE", m_oldPassFile);
    }
    int port() const { return m_port; }
    void silence() { m_silent = true; }

private:
    void run()
    {
        std::vector<std::pair<int, int>> pairs;
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
            if (!m_silent)
                for (const auto &[a, b] : pairs)
                    fds.push_back({a, POLLIN, 0}), fds.push_back({b, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(m_listener, nullptr, nullptr);
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                address.sin_port = htons(quint16(m_serverPort));
                if (client >= 0 && server >= 0
                    && ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
                    pairs.emplace_back(client, server);
                m_open.push_back(client);
                m_open.push_back(server);
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                const auto &pair = pairs[(i - 1) / 2];
                const int from = fds[i].fd;
                const int to = from == pair.first ? pair.second : pair.first;
                char buffer[8192];
                const ssize_t got = ::read(from, buffer, sizeof buffer);
                if (got > 0) [[maybe_unused]]
                    const ssize_t sent = ::write(to, buffer, size_t(got));
                else
                    ::shutdown(to, SHUT_WR);
            }
        }
    }

    int m_serverPort;
    QTemporaryFile m_passFile;
    QByteArray m_oldPassFile;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_silent{false};
    std::vector<int> m_open;
    std::thread m_thread;
};

int clubRounds(const QSqlDatabase &db, const QString &name)
{
    return int(countOn(db, QStringLiteral("SELECT Trainingsrunden FROM PersData WHERE Name = '%1'").arg(name)));
}

} // namespace

class TestClub : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The server stops between two series: the second is kept on the station and said so;
    // once the server is back, the next start offers to move it, and moving again adds nothing.
    void seriesOfAStoppedServerWaitsOnTheStation()
    {
        PrivateServer server;
        VELM_REQUIRE_PG_READY(server.ready(), server.problem());
        TestEnvironment env;
        env.expectError(QStringLiteral("ist nicht erreichbar"));
        {
            velm_d::TData data;
            data.setClubServer(server.address());
            velm_d::club::openTablesAsking(data);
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
            velm_d::club::openTablesAsking(data);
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
            QCOMPARE(again.summary(), QStringLiteral("0 Meßergebnisse übertragen, 10 bereits vorhanden."));
            QCOMPARE((velm_d::club::PushReport{2, 1, 0, 1}.summary()),
                     QStringLiteral("1 Meßergebnis übertragen, 0 bereits vorhanden, 2 Schützen neu angelegt."));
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
        VELM_REQUIRE_PG_READY(server.ready(), server.problem());
        TestEnvironment env;
        env.expectError(QStringLiteral("ist nicht erreichbar"));
        velm_d::TData data;
        data.setClubServer(server.address());
        velm_d::club::openTablesAsking(data);
        velm_d::Shooter bert;
        bert.name = QStringLiteral("Meier");
        bert.vorname = QStringLiteral("Bert");
        bert.nummer = data.PersTable().append(bert);
        QVERIFY(server.halt());
        // A series stores every attempt with its time of storing; equal attempts are equal rows.
        QVector<ZfRow> equal = series(QTime(10, 0), 1, 2.0);
        equal << equal[0] << equal[0];
        data.AppendZfRows(bert, equal);
        QCOMPARE(env.messages.size(), 1);
        // The shooter list cannot come from the club now: said once, not left silently empty.
        QVERIFY(data.PersTable().rows().isEmpty());
        QVERIFY(data.PersTable().rows().isEmpty());
        QCOMPARE(env.messages.size(), 2);
        QVERIFY(env.messages[1].text.contains(QStringLiteral("Die Schützen der Vereinsdatenbank können erst wieder")));
        QVERIFY(server.resume());
        QCOMPARE(data.PersTable().rows().size(), 1); // back without a restart
        data.AppendZfRows(bert, series(QTime(11, 0), 2, 1.0));
        QCOMPARE(env.messages.size(), 4);
        QVERIFY(env.messages[2].text.contains(QStringLiteral("Jetzt in die Vereinsdatenbank übertragen?")));
        QCOMPARE(env.messages[3].text, QStringLiteral("\r\n3 Meßergebnisse übertragen, 0 bereits vorhanden."));
        QCOMPARE(countOn(data.database(), QStringLiteral("SELECT count(*) FROM ZF WHERE Vorname = 'Bert'")), 5);
        QVERIFY(!velm_d::club::hasPendingRows(data.dataDirectory()));
        const velm_d::club::PushReport again = data.PushPendingRows();
        QCOMPARE(again.rowsCopied, 0);
        QCOMPARE(again.rowsSkipped, 3);
        QCOMPARE(countOn(data.database(), QStringLiteral("SELECT count(*) FROM ZF WHERE Vorname = 'Bert'")), 5);
    }

    // A club database holding rows an index cannot take (twins stored before names were unique)
    // still opens for every station; the index waits, and the log says why.
    void databaseWithTwinsStillOpens()
    {
        DataFixture f(Storage::Club);
        VELM_REQUIRE_PG_READY(f.problem.isEmpty(), f.problem);
        QSqlQuery q(f.data->database());
        QVERIFY(q.exec(QStringLiteral("DROP INDEX PersName")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO PersData (Name, Vorname) VALUES ('Meier', 'Anna'), ('Meier', 'Anna')")));
        q.finish();
        f.data->CloseSession();
        velm_d::club::openTablesAsking(*f.data);
        QVERIFY(f.data->onClubDatabase());
        QCOMPARE(f.data->PersTable().rows().size(), 2);
    }

    // A club table that lacks a field is reported by name and never altered; the station may
    // work on its own tables meanwhile.
    void tableMissingAFieldIsReportedAndKept()
    {
        DataFixture f(Storage::Club);
        VELM_REQUIRE_PG_READY(f.problem.isEmpty(), f.problem);
        QSqlQuery q(f.data->database());
        QVERIFY(q.exec(QStringLiteral("ALTER TABLE ZF DROP COLUMN ZFMin")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO ZF (Name, Vorname) VALUES ('Meier', 'Anna')")));
        q.finish();
        f.data->CloseSession();
        f.env.scriptedAnswers = {globalf::MessageAnswer::No};
        QVERIFY_THROWS_EXCEPTION(velm::Error, velm_d::club::openTablesAsking(*f.data));
        QCOMPARE(f.env.messages.size(), 1);
        QVERIFY2(f.env.messages[0].text.contains(QStringLiteral("In der Tabelle ZF der Vereinsdatenbank fehlen die "
                                                                "Felder zfmin. Die Tabelle wurde nicht verändert.")),
                 qPrintable(f.env.messages[0].text));
        const QString name = QStringLiteral("look_at_club");
        QVERIFY(velm_d::club::openConnection(name, f.pg->address()).isEmpty());
        QCOMPARE(countOn(QSqlDatabase::database(name, false), QStringLiteral("SELECT count(*) FROM ZF")), 1);
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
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
            velm_d::club::openTablesAsking(data);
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
            QVERIFY_THROWS_EXCEPTION(velm::Error, velm_d::club::openTablesAsking(data));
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
        VELM_REQUIRE_PG_READY(f.problem.isEmpty(), f.problem);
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

    // Two stations start on an empty club database at the same moment, both creating the
    // tables, and store 100 series each at the same time: every row arrives, every series
    // whole and under its shooter, every row with its own course.
    void twoStationsStoreAtTheSameMoment()
    {
        PgTestDatabase pg;
        VELM_REQUIRE_PG(pg);
        TwoStations stations(pg.address(),
                             {QStringLiteral("store"), QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("10"),
                              QStringLiteral("Nord/Anna"), QStringLiteral("Nord/Bernd"), QStringLiteral("Nord/Clara")},
                             {QStringLiteral("store"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("10"),
                              QStringLiteral("Sued/Anna"), QStringLiteral("Sued/Bernd"), QStringLiteral("Sued/Clara")});
        QVERIFY2(stations.finish(120000), qPrintable(stations.report()));
        QVERIFY2(stations.output(0).contains(QStringLiteral("stored 1000")), qPrintable(stations.report()));
        QVERIFY2(stations.output(1).contains(QStringLiteral("stored 1000")), qPrintable(stations.report()));

        const QString name = QStringLiteral("club_check");
        {
            QCOMPARE(velm_d::club::openConnection(name, pg.address()), QString());
            const QSqlDatabase db = QSqlDatabase::database(name, false);
            QCOMPARE(countOn(db, QStringLiteral("SELECT count(*) FROM ZF")), 2000);
            QCOMPARE(countOn(db, QStringLiteral("SELECT count(*) FROM Verlauf")), 2000);
            QCOMPARE(countOn(db, QStringLiteral("SELECT count(*) FROM PersData")), 6);
            QCOMPARE(countOn(db, QStringLiteral("SELECT count(DISTINCT Mittelwert) FROM ZF")), 200);
            QCOMPARE(brokenSeries(db, 10), QString());
            QCOMPARE(coursesMismatch(db), QString());
            const QMap<QString, int> perShooter = rowsPerShooter(db);
            // Series s goes to shooter s % 3: 34, 33 and 33 series.
            QCOMPARE(perShooter.value(QStringLiteral("Nord/Anna")), 340);
            QCOMPARE(perShooter.value(QStringLiteral("Sued/Clara")), 330);
        }
        QSqlDatabase::removeDatabase(name);
    }

    // While one station stores, another renames a shooter of that station again and again,
    // deletes another shooter's row and five result rows of a third: the renamed shooter's
    // rows are all under the last name, the deleted shooter's results stay, and nothing
    // else goes.
    void renameAndDeleteWhileAnotherStationStores()
    {
        DataFixture f(Storage::Club);
        VELM_REQUIRE_PG_READY(f.problem.isEmpty(), f.problem);
        for (const char *pair : {"Meier/Anna", "Huber/Bernd", "Keller/Clara", "Vogel/Dora"})
            f.addShooter(QString::fromLatin1(pair).section(QLatin1Char('/'), 0, 0),
                         QString::fromLatin1(pair).section(QLatin1Char('/'), 1));
        const QStringList shooters = {QStringLiteral("Meier/Anna"), QStringLiteral("Huber/Bernd"),
                                      QStringLiteral("Keller/Clara"), QStringLiteral("Vogel/Dora")};
        TwoStations stations(
            f.pg->address(),
            QStringList{QStringLiteral("store"), QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("10")}
                + shooters,
            QStringList{QStringLiteral("edit"), QStringLiteral("10"), QStringLiteral("1000")} + shooters.mid(0, 3), true);
        QVERIFY2(stations.finish(120000), qPrintable(stations.report()));
        const QString editor = stations.output(1);
        QVERIFY2(stations.output(0).contains(QStringLiteral("stored 1000")), qPrintable(stations.report()));
        QVERIFY2(editor.contains(QStringLiteral("renamed Schulz10")), qPrintable(stations.report()));
        QVERIFY2(editor.contains(QStringLiteral("deleted-shooter")), qPrintable(stations.report()));
        QVERIFY2(editor.contains(QStringLiteral("deleted-rows 5")), qPrintable(stations.report()));
        // At least the first rename met the series being stored; else the case proved nothing.
        QVERIFY2(!editor.contains(QStringLiteral("overlap 0")), qPrintable(stations.report()));
        qInfo("%s",
              qPrintable(
                  editor.section(QStringLiteral("overlap"), 1).trimmed().prepend(QStringLiteral("steps while storing: "))));

        const QSqlDatabase db = f.data->database();
        QCOMPARE(countOn(db, QStringLiteral("SELECT count(*) FROM ZF")), 995);
        QCOMPARE(countOn(db, QStringLiteral("SELECT count(*) FROM Verlauf")), 995);
        QCOMPARE(coursesMismatch(db), QString());
        QCOMPARE(brokenSeries(db, 10, QStringLiteral("Keller")), QString());
        const QMap<QString, int> expected = {{QStringLiteral("Schulz10/Anna"), 250},
                                             {QStringLiteral("Huber/Bernd"), 250},
                                             {QStringLiteral("Keller/Clara"), 245},
                                             {QStringLiteral("Vogel/Dora"), 250}};
        QCOMPARE(rowsPerShooter(db), expected);
        QCOMPARE(countOn(db, QStringLiteral("SELECT count(*) FROM PersData")), 3);
        QCOMPARE(countOn(db, QStringLiteral("SELECT count(*) FROM PersData WHERE Name = 'Schulz10'")), 1);
    }

    // A table another session holds locked: the store ends on the server's lock time-out and
    // the series waits on the station, marked, with its training round; nothing is asked
    // again. Once the lock is gone the next series goes to the club, and the push moves the
    // kept series and adds the round once.
    void lockedTableKeepsTheSeriesAndItsRoundOnTheStation()
    {
        DataFixture f(Storage::Club);
        VELM_REQUIRE_PG_READY(f.problem.isEmpty(), f.problem);
        f.env.expectError(QStringLiteral("nicht innerhalb von 10 Sekunden geantwortet"));
        velm_d::TData &data = *f.data;
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Lang"), QStringLiteral("Anna"), 3);
        QVERIFY(data.seriesGoToClub());
        QSignalSpy target(&data, &velm_d::TData::dataTargetChanged);
        {
            LockHolder lock(*f.pg, QStringLiteral("LOCK TABLE ZF IN ACCESS EXCLUSIVE MODE"));
            QVERIFY(lock.held());
            data.AppendZfRows(anna, series(QTime(9, 0), 4, 1.0));
            QVERIFY(!data.seriesGoToClub());
            QCOMPARE(data.CountTrainingRound(anna.nummer, anna.name, anna.vorname), std::nullopt);
        }
        QCOMPARE(target.size(), 1);
        QCOMPARE(f.env.messages.size(), 1);
        QVERIFY2(f.env.messages[0].text.contains(QStringLiteral("Die Meßreihe wurde auf dieser Station gespeichert")),
                 qPrintable(f.env.messages[0].text));
        QCOMPARE(countOn(data.localDatabase(), QStringLiteral("SELECT count(*) FROM ZF")), 4);
        QCOMPARE(countOn(data.database(), QStringLiteral("SELECT count(*) FROM ZF")), 0);
        QCOMPARE(clubRounds(data.database(), anna.name), 3);
        const QByteArray mark = velm_d::club::pendingMark(data.dataDirectory());
        QVERIFY2(mark.contains("ZF Meßreihe mit 4 Zeilen") && mark.contains("Trainingsrunde\tLang\tAnna"), mark.constData());

        data.AppendZfRows(anna, series(QTime(10, 0), 2, 2.0));
        QVERIFY(data.seriesGoToClub());
        QCOMPARE(target.size(), 2);
        QCOMPARE(f.env.messages.size(), 3);
        QVERIFY(f.env.messages[1].text.contains(QStringLiteral("Jetzt in die Vereinsdatenbank übertragen?")));
        QCOMPARE(f.env.messages[2].text,
                 QStringLiteral("\r\n4 Meßergebnisse übertragen, 0 bereits vorhanden, 1 Trainingsrunde gezählt."));
        QCOMPARE(countOn(data.database(), QStringLiteral("SELECT count(*) FROM ZF")), 6);
        QCOMPARE(clubRounds(data.database(), anna.name), 4);
        QVERIFY(!velm_d::club::hasPendingRows(data.dataDirectory()));

        const velm_d::club::PushReport again = data.PushPendingRows();
        QCOMPARE(again.rowsCopied, 0);
        QCOMPARE(again.roundsAdded, 0);
        QCOMPARE(clubRounds(data.database(), anna.name), 4);
        // The connection stayed usable: the server ended only the statement.
        QCOMPARE(data.CountTrainingRound(anna.nummer, anna.name, anna.vorname), std::optional<int>(5));
    }

    // A server that answers nothing (a stopped process; on localhost no TCP time-out notices):
    // the client's own guard cuts the connection and the series goes to the station, marked.
    void silentServerIsCutByTheClientGuard()
    {
        PgTestDatabase pg;
        VELM_REQUIRE_PG(pg);
        SilentRelay relay(pg.port());
        QVERIFY(relay.port() > 0);
        TestEnvironment env;
        env.expectError(QStringLiteral("nicht innerhalb von 10 Sekunden geantwortet"));
        velm_d::TData data;
        data.setClubServer(velm_d::club::ServerAddress{QStringLiteral("127.0.0.1"), relay.port(), pg.databaseName(),
                                                       pg.user()});
        velm_d::club::openTablesAsking(data);
        QVERIFY(data.onClubDatabase());
        velm_d::Shooter bert;
        bert.name = QStringLiteral("Stumm");
        bert.vorname = QStringLiteral("Bert");
        bert.nummer = data.PersTable().append(bert);
        relay.silence();
        data.AppendZfRows(bert, series(QTime(9, 0), 3, 1.0));
        QVERIFY(!data.seriesGoToClub());
        QCOMPARE(env.messages.size(), 1);
        QVERIFY2(env.messages[0].text.contains(QStringLiteral("Die Meßreihe wurde auf dieser Station gespeichert")),
                 qPrintable(env.messages[0].text));
        QCOMPARE(countOn(data.localDatabase(), QStringLiteral("SELECT count(*) FROM ZF")), 3);
        QVERIFY(velm_d::club::pendingMark(data.dataDirectory()).contains("ZF Meßreihe mit 3 Zeilen"));
        // Its round waits on the station too, without a second wait for the server.
        QCOMPARE(data.CountTrainingRound(bert.nummer, bert.name, bert.vorname), std::nullopt);
        QVERIFY(velm_d::club::pendingMark(data.dataDirectory()).contains("Trainingsrunde\tStumm\tBert"));
    }

    // The evaluation's reads are held to the same limit: a silent server ends them with an error
    // instead of freezing the window.
    void silentServerDoesNotHoldAReadEither()
    {
        PgTestDatabase pg;
        VELM_REQUIRE_PG(pg);
        SilentRelay relay(pg.port());
        QVERIFY(relay.port() > 0);
        TestEnvironment env;
        velm_d::TData data;
        data.setClubServer(velm_d::club::ServerAddress{QStringLiteral("127.0.0.1"), relay.port(), pg.databaseName(),
                                                       pg.user()});
        velm_d::club::openTablesAsking(data);
        QVERIFY(data.onClubDatabase());
        relay.silence();
        bool failed = false;
        try {
            velm_d::LastTrainingDay(data.database(), velm_d::ResultKind::ZF, QStringLiteral("Stumm"),
                                    QStringLiteral("Bert"));
        } catch (const velm::Error &) {
            failed = true;
        }
        QVERIFY(failed);
    }

    // SIGTERM while a store waits on a locked table: the program ends at once (well within the
    // lock time-out), without a box, the series on the station's table and marked.
    void terminationDuringALockedStoreKeepsTheSeries()
    {
        PgTestDatabase pg;
        VELM_REQUIRE_PG(pg);
        const velm_d::club::ServerAddress address = pg.address();
        QProcess station;
        station.start(QStringLiteral(CLUB_STATION_DRIVER),
                      {address.host, QString::number(address.port), address.database, address.user,
                       QStringLiteral("signal-store"), QStringLiteral("Halt/Hanna")});
        QVERIFY(station.waitForStarted(30000));
        station.write("go\n");
        while (!station.canReadLine())
            QVERIFY2(station.waitForReadyRead(60000), station.readAllStandardError().constData());
        QCOMPARE(station.readLine().trimmed(), QByteArray("ready"));
        {
            LockHolder lock(pg, QStringLiteral("LOCK TABLE ZF IN ACCESS EXCLUSIVE MODE"));
            QVERIFY(lock.held());
            station.write("store\n");
            QVERIFY(station.waitForBytesWritten(30000));
            // Waits until the station's statement waits for the lock, as the server sees it.
            const QString name = QStringLiteral("watch_") + QUuid::createUuid().toString(QUuid::Id128);
            bool waiting = false;
            {
                QCOMPARE(velm_d::club::openConnection(name, address), QString());
                QSqlQuery activity(QSqlDatabase::database(name, false));
                for (int i = 0; i < 3000 && !waiting; ++i) {
                    waiting = activity.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                                           "application_name = 'VELM' AND wait_event_type = 'Lock'"))
                              && activity.next() && activity.value(0).toInt() > 0;
                    activity.finish();
                    if (!waiting)
                        QThread::msleep(5);
                }
            }
            QSqlDatabase::removeDatabase(name);
            QVERIFY(waiting);
            QVERIFY(::kill(pid_t(station.processId()), SIGTERM) == 0);
            const bool ended = station.waitForFinished(5000);
            const QString output = QString::fromLocal8Bit(station.readAllStandardOutput() + station.readAllStandardError());
            QVERIFY2(ended, qPrintable(output));
            // Still under the lock: the series cannot have waited for it to go.
            QVERIFY(lock.held());
            QCOMPARE(station.exitStatus(), QProcess::NormalExit);
            QVERIFY2(station.exitCode() == 0, qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("kept 5")), qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("marked 1")), qPrintable(output));
            QVERIFY2(!output.contains(QStringLiteral("box:")), qPrintable(output));
        }
    }

    // Two stations count rounds of one shooter at the same time: every round counts, as each
    // is added on the stored count and never written from a station's copy.
    void roundsOfTwoStationsAtTheSameTimeAllCount()
    {
        DataFixture f(Storage::Club);
        VELM_REQUIRE_PG_READY(f.problem.isEmpty(), f.problem);
        f.addShooter(QStringLiteral("Zwei"), QStringLiteral("Zora"), 7);
        TwoStations stations(f.pg->address(), {QStringLiteral("rounds"), QStringLiteral("150"), QStringLiteral("Zwei/Zora")},
                             {QStringLiteral("rounds"), QStringLiteral("150"), QStringLiteral("Zwei/Zora")});
        QVERIFY2(stations.finish(120000), qPrintable(stations.report()));
        QCOMPARE(clubRounds(f.data->database(), QStringLiteral("Zwei")), 307);
    }
};

QTEST_MAIN(TestClub)
#include "tst_club.moc"
