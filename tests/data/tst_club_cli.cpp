// velm-cli on a station that keeps its tables in a club database: moving the series the station
// kept while the server was away (db push), and the nightly backup of the club database
// (backup), run as a program against the tests' PostgreSQL server with the station's settings.

#include "data/backup_generations.h"
#include "data/club_push.h"
#include "data/ui/club_questions.h"
#include "data/velm_d.h"
#include "shared/registry.h"
#include "support/pg_test_database.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <optional>

using namespace velm;

namespace backup = velm_d::backup;
using velmtest::PgTestDatabase;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

velm_d::club::ServerAddress nowhere()
{
    return {QStringLiteral("127.0.0.1"), PgTestDatabase::closedPort(), QStringLiteral("verein"), QStringLiteral("velm")};
}

// A field as a statement names it ("Obere Schranke" in quotes).
QString fieldName(const QString &definition)
{
    if (definition.startsWith(QLatin1Char('"')))
        return QLatin1Char('"') + definition.section(QLatin1Char('"'), 1, 1) + QLatin1Char('"');
    return definition.section(QLatin1Char(' '), 0, 0);
}

// The rows a statement reads; flags and whole numbers as one integer type, so that the
// server's rows and a station file's compare value for value.
QList<QVariantList> rowsOf(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    QList<QVariantList> rows;
    if (!q.exec(sql))
        return {{QVariant(QStringLiteral("failed: ") + q.lastError().text())}};
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i) {
            QVariant v = q.value(i);
            if (v.isNull())
                v = QVariant();
            else if (v.typeId() == QMetaType::Bool)
                v = QVariant(qlonglong(v.toBool()));
            else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                v = QVariant(v.toLongLong());
            row << v;
        }
        rows << row;
    }
    return rows;
}

// Every row of a table, every field, in key order.
QList<QVariantList> rowsOf(const QSqlDatabase &db, const velm_d::sqlite::TableFile &t)
{
    QStringList fields;
    for (const QString &c : t.columns)
        fields << fieldName(c);
    const QString order = t.table == QLatin1String("Verlauf")    ? QStringLiteral("Tabelle, Nr")
                          : t.table == QLatin1String("PersData") ? QStringLiteral("Nummer")
                                                                 : QStringLiteral("Nr");
    return rowsOf(db,
                  QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(fields.join(QStringLiteral(", ")), t.table, order));
}

// A connection that goes with the scope.
struct Connection {
    QString name;
    explicit Connection(const QString &n) : name(n) {}
    ~Connection()
    {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
};

// A station in a sandbox: its program folder with velm-cli in it, its settings, its tables in
// "Daten" beside the program folder, and the club database of the test.
struct Station {
    velmtest::TestEnvironment env;
    QTemporaryDir userData;

    Station()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(userData.path()));
        QFile::copy(QStringLiteral(VELM_CLI_PATH), QDir(env.programDirectory()).filePath(QStringLiteral("velm-cli")));
    }
    ~Station() { qunsetenv("XDG_DATA_HOME"); }

    QString backupDirectory() const { return QDir(env.programDirectory()).filePath(QStringLiteral("Backup")); }
    QString dataDirectory() const { return QDir::cleanPath(env.programDirectory() + QStringLiteral("/../Daten")); }

    // The settings dialog's group "Vereinsdatenbank", switched on for that server.
    void useClub(const velm_d::club::ServerAddress &address)
    {
        const QString group = QStringLiteral("Vereinsdatenbank");
        registry::writeString(registry::Key::Program, group, QStringLiteral("Aktiv"), QStringLiteral("1"));
        registry::writeString(registry::Key::Program, group, QStringLiteral("Server"), address.host);
        registry::writeInt(registry::Key::Program, group, QStringLiteral("Port"), address.port);
        registry::writeString(registry::Key::Program, group, QStringLiteral("Datenbank"), address.database);
        registry::writeString(registry::Key::Program, group, QStringLiteral("Benutzer"), address.user);
    }

    // A session of the program that found the server away and stored on the station's tables:
    // a ZF series and a plateau series with their courses, marked for the club database.
    void keepSeriesOnTheStation()
    {
        velm_d::TData data;
        data.setClubServer(nowhere());
        velm_d::club::openTablesAsking(data); // "work on this station's tables?" Yes
        velm_d::Shooter s;
        s.name = QStringLiteral("O'Hara");
        s.vorname = QStringLiteral("Anna");
        s.nummer = data.PersTable().append(s);
        velm_d::ZfRow zf{true, 101.5, 100, 1.5, false, QDate(2026, 3, 2), QTime(8, 0)};
        zf.course = velm_d::Course{1, 2, 3};
        data.AppendZfRows(s, {zf, velm_d::ZfRow{false, 93.0, 100, 7.0, true, QDate(2026, 3, 2), QTime(8, 1)}});
        velm_d::PtRow pt{1.5, 2.25, 3.0, 60, 500, QDate(2026, 3, 2), QTime(8, 5)};
        pt.course = velm_d::Course{7, 8};
        data.AppendPtRows(s, {pt});
        data.CloseSession();
    }

    using Result = velmtest::ProgramRun;
    Result cli(const QStringList &arguments)
    {
        return velmtest::RunStationProgram(env, QStringLiteral("velm-cli"), userData.path(), arguments);
    }
};

qint64 countOn(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT count(*) FROM ") + table) && q.next() ? q.value(0).toLongLong() : -1;
}

// A club database as stations leave it: a shooter deleted (a gap in the keys), a name with
// quotes, flags both ways, courses with every byte value.
void fillClub(const velm_d::club::ServerAddress &address)
{
    velm_d::TData data;
    data.setClubServer(address);
    velm_d::club::openTablesAsking(data);
    velm_d::Shooter first;
    first.name = QStringLiteral("Meier");
    first.vorname = QStringLiteral("Bert");
    first.nummer = data.PersTable().append(first);
    data.PersTable().remove(first.nummer); // the keys have a gap
    velm_d::Shooter s;
    s.name = QStringLiteral("O'Hara");
    s.vorname = QStringLiteral("Anna \"Nan\"");
    s.sportverein = QStringLiteral("SV Adler");
    s.geburtsdatum = QDate(1990, 5, 17);
    s.obereSchranke = 105.25;
    s.untereSchranke = 94.75;
    s.trainingsrunden = 3;
    s.nummer = data.PersTable().append(s);
    velm_d::ZfRow zf{true, 101.5, 100, 1.5, false, QDate(2026, 3, 2), QTime(8, 0)};
    zf.course = velm_d::Course{0, 1, 255, 256, 65535};
    data.AppendZfRows(s, {zf, velm_d::ZfRow{false, 93.125, 100, 6.875, true, QDate(2026, 3, 2), QTime(8, 1)}});
    data.AppendPtRows(s, {velm_d::PtRow{1.5, 2.25, 3.0, 60, 500, QDate(2026, 3, 2), QTime(8, 5)}});
    velm_d::AzgRow azg{0.5, 1200, QDate(2026, 3, 3), QTime(9, 0), QStringLiteral("weich; 'zu' \"früh\""), true};
    azg.course = velm_d::Course(300, 1199);
    data.AppendAzgRows(s, {azg});
    data.CloseSession();
}


} // namespace

class ClubCliTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The series kept on the station reach the club database once: a second push finds them
    // there and copies nothing.
    void pushMovesTheKeptSeriesOnce()
    {
        PgTestDatabase pg;
        VELM_REQUIRE_PG(pg);
        Station st;
        st.keepSeriesOnTheStation();
        QVERIFY(velm_d::club::hasPendingRows(st.dataDirectory()));
        st.useClub(pg.address());

        Station::Result r = st.cli({QStringLiteral("db"), QStringLiteral("push")});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(),
                 QStringLiteral("3 Meßergebnisse übertragen, 0 bereits vorhanden, 1 Schütze neu angelegt."));
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QVERIFY(!velm_d::club::hasPendingRows(st.dataDirectory()));

        r = st.cli({QStringLiteral("db"), QStringLiteral("push")});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("0 Meßergebnisse übertragen, 3 bereits vorhanden."));

        Connection club(QStringLiteral("check_push"));
        QCOMPARE(velm_d::club::openConnection(club.name, pg.address()), QString());
        QCOMPARE(countOn(club.db(), QStringLiteral("PersData")), 1);
        QCOMPARE(countOn(club.db(), QStringLiteral("ZF")), 2);
        QCOMPARE(countOn(club.db(), QStringLiteral("PT")), 1);
        QCOMPARE(countOn(club.db(), QStringLiteral("Verlauf")), 2);
    }

    // Without a club database to reach, neither command changes anything: the kept series
    // stays marked on the station, and no backup is written.
    void withoutAServerNothingChanges_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("message");
        QTest::newRow("db push, keine Vereinsdatenbank")
            << QStringList{"db", "push"} << false << "Für diese Station ist keine Vereinsdatenbank eingestellt";
        QTest::newRow("db push, Server nicht erreichbar") << QStringList{"db", "push"} << true << "ist nicht erreichbar";
        QTest::newRow("backup, keine Vereinsdatenbank")
            << QStringList{"backup"} << false << "sichert das Programm selbst beim Beenden";
        QTest::newRow("backup, Server nicht erreichbar") << QStringList{"backup"} << true << "ist nicht erreichbar";
        QTest::newRow("db ohne push") << QStringList{"db", "pull"} << true << "db erwartet push oder init";
        QTest::newRow("export, Server nicht erreichbar")
            << QStringList{"export", "zf", "--shooter", "O'Hara,Anna", "--csv", QDir::temp().filePath("velm-nie.csv")}
            << true << "ist nicht erreichbar";
    }
    void withoutAServerNothingChanges()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, configured);
        QFETCH(QString, message);
        Station st;
        st.keepSeriesOnTheStation();
        if (configured)
            st.useClub(nowhere());
        const QString zf = QDir(st.dataDirectory()).filePath(QStringLiteral("ZF.db"));
        const QByteArray before = bytesOf(zf);
        const QByteArray mark = bytesOf(velm_d::club::pendingMarkPath(st.dataDirectory()));

        const Station::Result r = st.cli(arguments);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
        QCOMPARE(bytesOf(zf), before);
        QCOMPARE(bytesOf(velm_d::club::pendingMarkPath(st.dataDirectory())), mark);
        QVERIFY(backup::listGenerations(st.backupDirectory(), false).isEmpty());
    }

    // A station that never stored anything has nothing to push, but a script still learns when
    // the club cannot be reached; the push leaves no data folder behind either way.
    void pushOnAStationWithoutTables_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("Server erreichbar") << true << 0 << "nichts zu übertragen";
        QTest::newRow("Server nicht erreichbar") << false << 1 << "ist nicht erreichbar";
    }
    void pushOnAStationWithoutTables()
    {
        QFETCH(bool, reachable);
        QFETCH(int, status);
        QFETCH(QString, message);
        PgTestDatabase pg;
        VELM_REQUIRE_PG(pg);
        Station st;
        st.useClub(reachable ? pg.address() : nowhere());
        QVERIFY(!QFileInfo::exists(st.dataDirectory()));
        const Station::Result r = st.cli({QStringLiteral("db"), QStringLiteral("push")});
        QVERIFY2(r.status == status, qPrintable(r.out + r.err));
        QVERIFY2((r.out + r.err).contains(message), qPrintable(r.out + r.err));
        QVERIFY(!QFileInfo::exists(st.dataDirectory()));
        QVERIFY(!QFileInfo::exists(QDir(st.userData.path()).filePath(QStringLiteral("Brelt/Daten"))));
    }

    // The station's TLS setting is the one the connection uses: "verify-full" with a CA file
    // the server's certificate cannot pass (the test server offers no TLS) is refused, in German.
    void tlsSettingOfTheStationIsUsed()
    {
        PgTestDatabase pg;
        VELM_REQUIRE_PG(pg);
        Station st;
        st.useClub(pg.address());
        registry::writeString(registry::Key::Program, QStringLiteral("Vereinsdatenbank"), QStringLiteral("TLS"),
                              QStringLiteral("verify-full"));
        registry::writeString(registry::Key::Program, QStringLiteral("Vereinsdatenbank"), QStringLiteral("CA-Datei"),
                              QStringLiteral("/nirgends/verein-ca.crt"));
        const Station::Result r = st.cli({QStringLiteral("db"), QStringLiteral("push")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Das Zertifikat der Vereinsdatenbank")), qPrintable(r.err));
    }

    // db init, run with the owner's role, gives the stations' group role rows and nothing more:
    // a station in it stores series and counts rounds, but cannot drop, empty or alter a table.
    // A station that finds no tables and may not create them is told to run db init.
    void initLeavesStationsTheRowsOnly()
    {
        const QString suffix = QString::number(QRandomGenerator::global()->generate(), 16);
        const QString group = QStringLiteral("velm_gruppe_") + suffix;
        const QString login = QStringLiteral("velm_station_") + suffix;
        {
            PgTestDatabase pg;
            VELM_REQUIRE_PG(pg);
            Station admin;
            admin.useClub(pg.address());
            const Station::Result r = admin.cli({QStringLiteral("db"), QStringLiteral("init"),
                                                 QStringLiteral("--stationsrolle"), group});
            QVERIFY2(r.status == 0, qPrintable(r.err));
            QVERIFY2(r.out.contains(QStringLiteral("eingerichtet")), qPrintable(r.out));
            {
                Connection owner(QStringLiteral("owner"));
                QCOMPARE(velm_d::club::openConnection(owner.name, pg.address()), QString());
                QSqlQuery q(owner.db());
                QVERIFY2(
                    q.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'stationsgeheim' IN ROLE %2").arg(login, group)),
                    qPrintable(q.lastError().text()));
            }
            QTemporaryFile passwords;
            QVERIFY(passwords.open());
            passwords.write(bytesOf(QString::fromLocal8Bit(qgetenv("PGPASSFILE"))));
            passwords.write(
                QStringLiteral("\n%1:%2:*:%3:stationsgeheim\n").arg(pg.host()).arg(pg.port()).arg(login).toUtf8());
            passwords.flush();
            const QByteArray oldPasswords = qgetenv("PGPASSFILE");
            qputenv("PGPASSFILE", passwords.fileName().toLocal8Bit());
            const velm_d::club::ServerAddress station{pg.host(), pg.port(), pg.databaseName(), login};
            {
                velm_d::TData data;
                data.setClubServer(station);
                velm_d::club::openTablesAsking(data);
                QVERIFY(data.onClubDatabase());
                velm_d::Shooter s;
                s.name = QStringLiteral("Recht");
                s.vorname = QStringLiteral("Rita");
                s.nummer = data.PersTable().append(s);
                data.AppendZfRows(s, {velm_d::ZfRow{true, 101.5, 100, 1.5, false, QDate(2026, 3, 2), QTime(8, 0)}});
                QCOMPARE(data.CountTrainingRound(s.nummer, s.name, s.vorname), std::optional<int>(1));
                QVERIFY(data.seriesGoToClub());
                data.CloseSession();
            }
            {
                Connection as(QStringLiteral("as_station"));
                QCOMPARE(velm_d::club::openConnection(as.name, station), QString());
                QSqlQuery q(as.db());
                for (const char *refused : {"DROP TABLE ZF", "TRUNCATE ZF", "ALTER TABLE ZF ADD COLUMN x INTEGER",
                                            "DROP TABLE PersData", "CREATE TABLE Fremd (a INTEGER)"}) {
                    QVERIFY2(!q.exec(QString::fromLatin1(refused)), refused);
                    QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("42501"));
                }
                QVERIFY2(q.exec(QStringLiteral("DELETE FROM ZF")), qPrintable(q.lastError().text()));
                QCOMPARE(countOn(as.db(), QStringLiteral("Verlauf")), 0);
            }
            {
                // A database nobody set up: the station may not create the tables.
                PgTestDatabase empty;
                VELM_REQUIRE_PG(empty);
                velm_d::TData data;
                data.setClubServer(velm_d::club::ServerAddress{empty.host(), empty.port(), empty.databaseName(), login});
                const int before = admin.env.messages.size();
                velm_d::club::openTablesAsking(data); // "work on this station's tables?" Yes
                QVERIFY(!data.onClubDatabase());
                QCOMPARE(admin.env.messages.size(), before + 1);
                QVERIFY2(admin.env.messages.last().text.contains(QStringLiteral("\"velm-cli db init\"")),
                         qPrintable(admin.env.messages.last().text));
                data.CloseSession();
            }
            qputenv("PGPASSFILE", oldPasswords);
        }
        PgTestDatabase cleanup;
        if (cleanup.isReady()) {
            Connection c(QStringLiteral("roles"));
            if (velm_d::club::openConnection(c.name, cleanup.address()).isEmpty())
                QSqlQuery(c.db()).exec(QStringLiteral("DROP ROLE IF EXISTS %1, %2").arg(login, group));
        }
    }

    // The backup is a generation of station table files: every row and field of the server's
    // tables with their keys, flags as 1 and 0, courses byte for byte; listed by backups, and
    // written where --ziel says.
    void backupWritesTheClubTablesAsAGeneration()
    {
        PgTestDatabase pg;
        VELM_REQUIRE_PG(pg);
        Station st;
        fillClub(pg.address());
        st.useClub(pg.address());

        Station::Result r = st.cli({QStringLiteral("backup")});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        const QVector<backup::Generation> generations = backup::listGenerations(st.backupDirectory(), true);
        QCOMPARE(generations.size(), 2); // the newest good copies and the generation
        const backup::Generation &g = generations[1];
        QVERIFY2(r.out.contains(QDir::toNativeSeparators(QDir(st.backupDirectory()).filePath(g.name))), qPrintable(r.out));

        Connection club(QStringLiteral("check_backup"));
        QCOMPARE(velm_d::club::openConnection(club.name, pg.address()), QString());
        QStringList counts;
        for (const velm_d::sqlite::TableFile &t : velm_d::sqlite::tableFiles()) {
            const backup::Copy copy = g.copies.value(t.file);
            QVERIFY2(copy.check.usable, qPrintable(t.file + QStringLiteral(": ") + copy.check.problem));
            QVERIFY(!copy.carried);
            // The newest good copy is this one.
            QCOMPARE(bytesOf(QDir(st.backupDirectory()).filePath(t.file)), bytesOf(copy.path));
            Connection file(QStringLiteral("check_") + t.table);
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), file.name);
            db.setDatabaseName(copy.path);
            QVERIFY(db.open());
            const QList<QVariantList> serverRows = rowsOf(club.db(), t);
            QVERIFY(!serverRows.isEmpty());
            QCOMPARE(rowsOf(db, t), serverRows);
            counts << QString::number(serverRows.size());

            QSqlQuery q(db);
            if (t.table == QLatin1String("PersData")) {
                QVERIFY(q.exec(QStringLiteral("SELECT Name, Vorname, \"Obere Schranke\", Nummer FROM PersData"))
                        && q.next());
                QCOMPARE(q.value(0).toString(), QStringLiteral("O'Hara"));
                QCOMPARE(q.value(1).toString(), QStringLiteral("Anna \"Nan\""));
                QCOMPARE(q.value(2).toDouble(), 105.25);
                QCOMPARE(q.value(3).toLongLong(), 2);
            } else if (t.table == QLatin1String("ZF")) {
                QVERIFY(q.exec(QStringLiteral("SELECT Ergebnis, typeof(Ergebnis), ZFB FROM ZF ORDER BY Nr")) && q.next());
                QCOMPARE(q.value(0).toLongLong(), 1);
                QCOMPARE(q.value(1).toString(), QStringLiteral("integer"));
                QCOMPARE(q.value(2).toLongLong(), 0);
            } else if (t.table == QLatin1String("Verlauf")) {
                QVERIFY(q.exec(QStringLiteral("SELECT Werte FROM Verlauf WHERE Tabelle = 'ZF'")) && q.next());
                QCOMPARE(q.value(0).toByteArray(), QByteArray::fromHex("00000100ff000001ffff"));
            }
        }
        QCOMPARE(counts, (QStringList{"1", "2", "1", "1", "2"}));

        r = st.cli({QStringLiteral("backups")});
        QCOMPARE(r.status, 0);
        const QString date = g.when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        QVERIFY2(r.out.simplified().contains(QStringLiteral("%1 %2 %3").arg(g.name, date, counts.join(QLatin1Char(' ')))),
                 qPrintable(r.out));

        // A folder of the club's choice; the listing finds it there.
        QTemporaryDir elsewhere;
        const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("Nacht"));
        r = st.cli({QStringLiteral("backup"), QStringLiteral("--ziel"), target});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(backup::listGenerations(target, false).size(), 2);
        QCOMPARE(backup::listGenerations(st.backupDirectory(), false).size(), 2);
        r = st.cli({QStringLiteral("backups"), QStringLiteral("--ziel"), target});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.simplified().contains(QStringLiteral("Backup ")) && r.out.contains(QStringLiteral("--ziel")),
                 qPrintable(r.out));
        // Nothing staged is left behind.
        QCOMPARE(QDir(target).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    }

    // What the commands on results read on a club station is the club database.
    void exportReadsTheClubDatabase()
    {
        PgTestDatabase pg;
        VELM_REQUIRE_PG(pg);
        Station st;
        fillClub(pg.address());
        st.useClub(pg.address());
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("zf.csv"));
        const Station::Result r = st.cli({QStringLiteral("export"), QStringLiteral("zf"), QStringLiteral("--shooter"),
                                          QStringLiteral("O'Hara,Anna \"Nan\""), QStringLiteral("--csv"), csv});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const QStringList lines = QString::fromUtf8(bytesOf(csv)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2); // the header and the one row with display
        QVERIFY2(lines[1].contains(QStringLiteral("08:00:00")), qPrintable(lines[1]));
    }

    // A club's nightly backup loads into a new, empty server: restored into a station's data
    // folder from the folder it was written to, then pushed from there.
    void aBackupLoadsIntoANewClubDatabase()
    {
        PgTestDatabase old;
        VELM_REQUIRE_PG(old);
        PgTestDatabase fresh;
        VELM_REQUIRE_PG(fresh);
        Station st;
        fillClub(old.address());
        st.useClub(old.address());
        QTemporaryDir nightly;
        Station::Result r = st.cli({QStringLiteral("backup"), QStringLiteral("--ziel"), nightly.path()});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const QString name = backup::listGenerations(nightly.path(), false).value(1).name;
        r = st.cli({QStringLiteral("restore"), name, QStringLiteral("--ziel"), nightly.path()});
        QVERIFY2(r.status == 0, qPrintable(r.err));

        st.useClub(fresh.address());
        r = st.cli({QStringLiteral("db"), QStringLiteral("push")});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(),
                 QStringLiteral("4 Meßergebnisse übertragen, 0 bereits vorhanden, 1 Schütze neu angelegt."));

        Connection before(QStringLiteral("check_old")), after(QStringLiteral("check_fresh"));
        QCOMPARE(velm_d::club::openConnection(before.name, old.address()), QString());
        QCOMPARE(velm_d::club::openConnection(after.name, fresh.address()), QString());
        // The same rows under new keys.
        const QStringList statements = {
            QStringLiteral(
                "SELECT Name, Vorname, Geburtsdatum, Sportverein, \"Obere Schranke\", Trainingsrunden FROM PersData"),
            QStringLiteral("SELECT Name, Ergebnis, Mittelwert, ZF_AZG, ZFMin, ZFB, Datum, Zeit FROM ZF ORDER BY Zeit"),
            QStringLiteral("SELECT PT1Min, PT2Min, PT3Min, PTHoehe, PT_AZG, Datum, Zeit FROM PT"),
            QStringLiteral("SELECT AZGMin, AZG, Bemerkung, Ergebnis FROM AZG"),
            QStringLiteral("SELECT Tabelle, Takt, Werte FROM Verlauf ORDER BY Tabelle"),
        };
        for (const QString &sql : statements) {
            const QList<QVariantList> rows = rowsOf(before.db(), sql);
            QVERIFY(!rows.isEmpty());
            QCOMPARE(rowsOf(after.db(), sql), rows);
        }
    }
};

QTEST_MAIN(ClubCliTest)
#include "tst_club_cli.moc"
