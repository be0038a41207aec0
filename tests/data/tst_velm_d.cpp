/*
 * Tests of the velm_d data module, run against scratch program and config folders set up by
 * TestEnvironment or DataFixture. They cover how the data folder is chosen and written back, the
 * alias rebuilt at each start, table files created with their fields and indexes, damaged or
 * locked files reported and left as they were, the pack, the backup, the query plans and the
 * choice of the active shooter. Tests observe effects from outside: log lines read back from the
 * log file, splash and info texts caught through handlers or signals, and table files opened
 * through a separate read-only connection. Each separate connection is closed and removed under
 * its own name before the test ends, so no connection stays open on a file.
 */
#include "velm_d_fixture.h"

#include "data/progress.h"

#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/registry.h"
#include "shared/seams.h"
#include "shared/settings.h"
#include "shared/ui/info_form.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace velm;

using velm_d::AzgRow;
using velm_d::PtRow;
using velm_d::ResultKind;
using velm_d::ZfRow;
using velmtest::column;
using velmtest::DataFixture;
using velmtest::zfRow;
using velmtest::TestEnvironment;

namespace {

// Returns the log as lines with everything up to and including the first " --- " cut off. For
// example, "t --- Ausführen : X" gives "Ausführen : X". A missing log gives an empty list, and a
// final newline leaves an empty last entry.
QStringList logLines()
{
    QFile f(globalf::LogFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        QString line = QString::fromLocal8Bit(raw);
        // Drops the carriage return that CRLF line ends leave after splitting on '\n'.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int cut = line.indexOf(QLatin1String(" --- "));
        // Adding 5 skips the separator's five characters, so only the message text remains.
        lines << (cut >= 0 ? line.mid(cut + 5) : line);
    }
    return lines;
}

// SQLite counts every change written to a file in its header: equal counts, the file was not
// rewritten.
QByteArray fileChangeCounter(const QString &path)
{
    QFile f(path);
    // In the SQLite file format, bytes 24 to 27 of the header hold the file change counter. A file
    // that cannot be opened or read gives an empty array.
    return f.open(QIODevice::ReadOnly) && f.seek(24) ? f.read(4) : QByteArray();
}

// A second, independent look at a table file, as a backup reader or another tool sees it.
struct FileLook {
    // Set only when the row count could be read, so a file that will not open, or lacks the table,
    // reads as not valid.
    bool valid = false;
    QStringList columns;
    // Named indexes of the table sorted by name, without SQLite's automatic ones.
    QStringList indexes;
    // Stays -1 unless the count query succeeds.
    int rows = -1;
};

// Opens the file read-only under a fresh connection name and records columns, indexes and row
// count. Each step is tried on its own, so a missing table leaves the lists empty and valid false.
FileLook lookInto(const QString &path, const QString &table)
{
    // The counter gives each call its own connection name, so no call reuses a name still known to
    // QSqlDatabase.
    static int n = 0;
    const QString name = QStringLiteral("look_%1").arg(++n);
    FileLook look;
    {
        // db and q live in this inner block so they are gone before removeDatabase. Qt warns when
        // a connection is removed while handles to it still exist.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            // Column 1 of table_info's result is the column name.
            if (q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
                while (q.next())
                    look.columns << q.value(1).toString();
            if (q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='%1' "
                                      "AND name NOT LIKE 'sqlite_%%' ORDER BY name")
                           .arg(table)))
                while (q.next())
                    look.indexes << q.value(0).toString();
            // Reaching the count means the table is readable; this is what marks the look as
            // valid.
            if (q.exec(QStringLiteral("SELECT count(*) FROM ") + table) && q.next()) {
                look.rows = q.value(0).toInt();
                look.valid = true;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return look;
}

class RecordingMainWindow : public globalf::MainWindowPort {
public:
    void goOnline() override {}
    void showHelpPage(const QString &) override {}
    void showActiveShooter() override
    {
        // Reads the global active-shooter names at the moment of the call, so each entry shows
        // what was active then, as "First Last".
        shown << globalv::ActiveShooterFirstName + QLatin1Char(' ') + globalv::ActiveShooterName;
    }
    QStringList shown;
};

} // namespace

class TestVelmD : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before every test function, so each test starts with the German default
    // locale whatever the previous test set.
    void init() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    // The data folder is "Daten" in the parent of the program folder, written with forward
    // slashes. For example, "C:\Programme\VELM\" gives parent "C:/Programme" and so
    // "C:/Programme/Daten". A root or an empty path has no parent and gives an empty text.
    void defaultDataDirectory_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expected");
        QTest::newRow("windows folder") << "C:\\Programme\\VELM\\"
                                        << "C:/Programme/Daten";
        QTest::newRow("windows drive folder") << "D:\\Velm\\"
                                              << "D:/Daten";
        QTest::newRow("posix folder") << "/opt/velm/bin/"
                                      << "/opt/velm/Daten";
        QTest::newRow("posix top folder") << "/velm"
                                          << "/Daten";
        QTest::newRow("root has no folder beside it") << "/"
                                                      << "";
        QTest::newRow("drive root has none either") << "C:\\"
                                                    << "";
        QTest::newRow("nothing") << ""
                                 << "";
    }
    void defaultDataDirectory()
    {
        QFETCH(QString, program);
        QFETCH(QString, expected);
        QCOMPARE(velm_d::DefaultDataDirectory(program), expected);
    }

    // "<beside>" and "<user>" stand for paths built inside the test's temporary folder. The
    // installDir text "empty" is expected to count as unset, and the result must never be that
    // text itself.
    void decideDataDirectory_data()
    {
        QTest::addColumn<QString>("installDir");
        QTest::addColumn<bool>("blockBeside"); // a plain file named "Daten" beside the program
        QTest::addColumn<bool>("programInRoot");
        QTest::addColumn<QString>("expected"); // "<beside>", "<user>" or a literal text
        QTest::addColumn<bool>("fellBack");
        QTest::newRow("unset: folder beside the program") << "empty" << false << false << "<beside>" << false;
        QTest::newRow("set: taken unchanged, not checked")
            << "X:\\Nirgends\\Daten" << false << false << "X:\\Nirgends\\Daten" << false;
        QTest::newRow("blank counts as unset") << "  " << false << false << "<beside>" << false;
        QTest::newRow("unusable beside: per-user folder") << "empty" << true << false << "<user>" << true;
        QTest::newRow("program in root: per-user folder") << "empty" << false << true << "<user>" << true;
        QTest::newRow("set wins over unusable beside") << "/srv/velm" << true << false << "/srv/velm" << false;
    }
    void decideDataDirectory()
    {
        QFETCH(QString, installDir);
        QFETCH(bool, blockBeside);
        QFETCH(bool, programInRoot);
        QFETCH(QString, expected);
        QFETCH(bool, fellBack);
        // program is a real folder tmp/velm, so "beside" is tmp/Daten and the per-user fallback is
        // a path under tmp.
        QTemporaryDir tmp;
        const QString program = tmp.filePath(QStringLiteral("velm"));
        QDir().mkpath(program);
        const QString beside = tmp.filePath(QStringLiteral("Daten"));
        // A plain file named Daten makes the folder beside the program impossible to create, which
        // forces the fallback.
        if (blockBeside) {
            QFile block(beside);
            QVERIFY(block.open(QIODevice::WriteOnly));
        }
        const QString user = tmp.filePath(QStringLiteral("user/Brelt/Daten"));
        // "/" as program folder has no folder beside it, as the defaultDataDirectory rows show, so
        // the user folder must be chosen.
        const velm_d::DataDirectoryDecision d = velm_d::DecideDataDirectory(programInRoot ? QStringLiteral("/") : program,
                                                                            installDir, user);
        // The beside folder is expected to exist after the decision, not just to be named.
        if (expected == QLatin1String("<beside>")) {
            expected = beside;
            QVERIFY2(QFileInfo(beside).isDir(), "the folder beside the program is created");
        } else if (expected == QLatin1String("<user>")) {
            expected = user;
        }
        QCOMPARE(d.directory, expected);
        QCOMPARE(d.fellBack, fellBack);
        QVERIFY(!d.directory.isEmpty());
        QVERIFY(d.directory != QLatin1String("empty"));
    }

    // The module's own start: the decision is written back as "Datadir"; a fallback is
    // logged once the log settings are known.
    void startupWritesDatadirAndLogsFallback()
    {
        // The per-user fallback is placed under XDG_DATA_HOME, so it lands in a temporary folder
        // instead of the real home. The third block below expects a folder under this path.
        QTemporaryDir xdg;
        qputenv("XDG_DATA_HOME", QFile::encodeName(xdg.path()));
        {
            TestEnvironment env;
            // A stale "DataDir" value must be deleted when TData is constructed, while the
            // decision is written under "Datadir" in native separators.
            registry::writeString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DataDir"),
                                  QStringLiteral("/stale"));
            velm_d::TData data;
            QVERIFY(!registry::hasValue(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DataDir")));
            const QString beside = QDir::cleanPath(env.programDirectory() + QStringLiteral("/../Daten"));
            QCOMPARE(data.dataDirectory(), beside);
            QCOMPARE(registry::readString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("Datadir"), {}),
                     QDir::toNativeSeparators(beside));
        }
        {
            TestEnvironment env;
            const QString beside = QDir::cleanPath(env.programDirectory() + QStringLiteral("/../Daten"));
            // Creates an empty plain file where the data folder would go, so TData has to fall
            // back to the per-user folder.
            QFile block(beside);
            QVERIFY(block.open(QIODevice::WriteOnly));
            block.close();
            velm_d::TData data;
            const QString user = QDir::cleanPath(xdg.path() + QStringLiteral("/Brelt/Daten"));
            QCOMPARE(data.dataDirectory(), user);
            QCOMPARE(registry::readString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("Datadir"), {}),
                     QDir::toNativeSeparators(user));
            velm::settings().general().setLogEnabled(true); // as LoadSettings sets it before the alias step
            // The fallback shows up in the log only at PrepareAlias: the first line names both the
            // blocked and the chosen folder, and the alias line follows it.
            data.PrepareAlias();
            const QStringList lines = logLines();
            QVERIFY2(!lines.isEmpty() && lines.first().contains(QDir::toNativeSeparators(beside))
                         && lines.first().contains(QDir::toNativeSeparators(user)),
                     qPrintable(lines.join(QLatin1Char('|'))));
            QCOMPARE(lines.value(1), QStringLiteral("Ausführen : Datenbank-Alias neu anlegen"));
        }
        {
            TestEnvironment env;
            // A DBInstallDir value is taken as it stands, even a drive path on a system without
            // drives, and written back unchanged as Datadir.
            registry::writeString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DBInstallDir"),
                                  QStringLiteral("D:\\Apps\\Daten"));
            velm_d::TData data;
            QCOMPARE(data.dataDirectory(), QStringLiteral("D:\\Apps\\Daten"));
            QCOMPARE(registry::readString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("Datadir"), {}),
                     QStringLiteral("D:\\Apps\\Daten"));
        }
        qunsetenv("XDG_DATA_HOME");
    }

    void aliasIsRebuiltAtEveryStart()
    {
        TestEnvironment env;
        velm::settings().general().setLogEnabled(true);
        QStringList splash;
        globalf::SetSplashStatusHandler([&](const QString &t) { splash << t; });
        // An unrelated alias entry, which the rebuild must leave alone.
        registry::writeString(registry::Key::Maker, QStringLiteral("Aliases"), QStringLiteral("OTHER/PATH"),
                              QStringLiteral("/elsewhere"));
        {
            velm_d::TData data;
            data.PrepareAlias();
        }
        // The VELM alias points at the data folder in native separators.
        const QString path = registry::readString(registry::Key::Maker, QStringLiteral("Aliases"),
                                                  QStringLiteral("VELM/PATH"), {});
        QCOMPARE(path, QDir::toNativeSeparators(QDir::cleanPath(env.programDirectory() + QStringLiteral("/../Daten"))));
        // Points the alias somewhere else, so the second start must restore the data folder path.
        registry::writeString(registry::Key::Maker, QStringLiteral("Aliases"), QStringLiteral("VELM/PATH"),
                              QStringLiteral("/somewhere/else"));
        {
            velm_d::TData data;
            data.PrepareAlias();
        }
        globalf::SetSplashStatusHandler({});
        QCOMPARE(registry::readString(registry::Key::Maker, QStringLiteral("Aliases"), QStringLiteral("VELM/PATH"), {}),
                 path);
        QVERIFY(!registry::readString(registry::Key::Maker, QStringLiteral("Aliases"), QStringLiteral("VELM/DEFAULT DRIVER"),
                                      {})
                     .isEmpty());
        QCOMPARE(registry::readString(registry::Key::Maker, QStringLiteral("Aliases"), QStringLiteral("OTHER/PATH"), {}),
                 QStringLiteral("/elsewhere"));
        // Across both starts together, the splash receives exactly these two texts in this order.
        QCOMPARE(splash, (QStringList{QStringLiteral("Datenbank-Alias neu anlegen..."),
                                      QStringLiteral("Datenbank-Alias überprüfen...")}));
        QCOMPARE(logLines().mid(0, 2), (QStringList{QStringLiteral("Ausführen : Datenbank-Alias neu anlegen"),
                                                    QStringLiteral("Ausführen : Datenbank-Alias überprüfen")}));
    }

    void freshTablesAreCreatedWithFieldsAndIndexes()
    {
        TestEnvironment env;
        velm::settings().general().setLogEnabled(true);
        QStringList splash;
        globalf::SetSplashStatusHandler([&](const QString &t) { splash << t; });
        velm_d::TData data;
        // The splash handler is set only around OpenTables, so any text caught belongs to it. The
        // log then shows one [Open] line per table in a fixed order.
        data.OpenTables();
        globalf::SetSplashStatusHandler({});
        QVERIFY(data.isOpen());
        QCOMPARE(splash, QStringList{QStringLiteral("Datenbanken öffnen...")});
        QCOMPARE(logLines().mid(0, 6),
                 (QStringList{QStringLiteral("Ausführen : Datenbanken öffnen"),
                              QStringLiteral("Ausführen : [Open] PersTable"), QStringLiteral("Ausführen : [Open] ZF_Table"),
                              QStringLiteral("Ausführen : [Open] PT_Table"), QStringLiteral("Ausführen : [Open] AZG_Table"),
                              QStringLiteral("Ausführen : [Open] Verlauf_Table")}));
        // Closed before the files are inspected through separate connections.
        data.CloseSession();

        struct Expect {
            QString file, table;
            QStringList columns;
            QString index;
        };
        // Columns are compared as whole lists, so their order in each file matters too; the named
        // index only has to be among the table's indexes.
        const QVector<Expect> expected = {
            {"PersData.DB",
             "PersData",
             {"Name", "Vorname", "Geburtsdatum", "Sportverein", "Anzeigewert", "Obere Schranke", "Untere Schranke",
              "Trainingsrunden", "Nummer"},
             "PersIndex"},
            {"ZF.db",
             "ZF",
             {"Nr", "Name", "Vorname", "Ergebnis", "Mittelwert", "ZF_AZG", "ZFMin", "ZFB", "Datum", "Zeit"},
             "ZF_Index"},
            {"PT.db",
             "PT",
             {"Nr", "Name", "Vorname", "PT1Min", "PT2Min", "PT3Min", "PTHoehe", "PT_AZG", "Datum", "Zeit"},
             "PT_Index"},
            {"AZG.db",
             "AZG",
             {"Nr", "Name", "Vorname", "AZGMin", "AZG", "Datum", "Zeit", "Bemerkung", "Ergebnis"},
             "AZG_Index"},
            {"Verlauf.db", "Verlauf", {"Tabelle", "Nr", "Takt", "Werte"}, "Verlauf_Index"},
        };
        for (const Expect &e : expected) {
            const FileLook look = lookInto(data.tableFilePath(e.file), e.table);
            QVERIFY2(look.valid, qPrintable(e.file));
            QCOMPARE(look.columns, e.columns);
            QVERIFY2(look.indexes.contains(e.index), qPrintable(look.indexes.join(QLatin1Char(','))));
        }
        // The key index leads with the shooter key, as the master link needs.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ix"));
        // Opened read-write without the read-only option: this check uses its own connection name.
        db.setDatabaseName(data.tableFilePath(QStringLiteral("ZF.db")));
        QVERIFY(db.open());
        {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA index_info(ZF_Index)")));
            QStringList fields;
            while (q.next())
                fields << q.value(2).toString();
            QCOMPARE(fields.mid(0, 2), (QStringList{QStringLiteral("Name"), QStringLiteral("Vorname")}));
            // WAL mode is recorded in the database file, other journal modes are not, so a fresh
            // connection reading "delete" shows the file was not left in WAL mode.
            QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("delete"));
        }
        // Close, then drop the last handle, then remove the connection by name; in any other order
        // Qt reports the connection as still in use.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("ix"));

        // A second start finds the tables and keeps their rows.
        velm_d::TData again;
        again.OpenTables();
        velm_d::Shooter s;
        s.name = QStringLiteral("Meier");
        s.vorname = QStringLiteral("Anna");
        again.PersTable().append(s);
        again.CloseSession();
        velm_d::TData third;
        third.OpenTables();
        QCOMPARE(third.PersTable().rows().size(), 1);
    }

    // A table file that is not a database, or lacks fields, is reported by name and left
    // byte for byte as it was.
    void damagedTableFileIsReportedAndKept_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expect");
        // The length 28 is given explicitly, so the NUL and the bytes after it stay in the
        // content.
        QTest::newRow("garbage") << "ZF.db" << QByteArray("Paradox table, not SQLite\x00\x01\x02", 28)
                                 << "ist beschädigt oder gesperrt";
        // SQLite's 16-byte magic text including its NUL, followed by 80 bytes of 0xff: 96 bytes in
        // all, shorter than SQLite's 100-byte header.
        QByteArray header("SQLite format 3\0", 16);
        QTest::newRow("truncated header") << "PT.db" << header + QByteArray(80, '\xff') << "ist beschädigt oder gesperrt";
        // An empty content selects the branch that builds a real SQLite file with an AZG table
        // lacking fields.
        QTest::newRow("missing fields") << "AZG.db" << QByteArray() << "fehlen die Felder";
    }
    void damagedTableFileIsReportedAndKept()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, expect);
        TestEnvironment env;
        velm_d::TData data;
        QDir().mkpath(data.dataDirectory());
        const QString path = data.tableFilePath(file);
        // The old table file is written with one row and then read back, so the byte-for-byte
        // comparison after the failed open has a reference.
        if (content.isEmpty()) {
            // An older table with too few fields.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery(db).exec(QStringLiteral("CREATE TABLE AZG (Nr INTEGER PRIMARY KEY, Name TEXT, Vorname TEXT)"));
            QSqlQuery(db).exec(QStringLiteral("INSERT INTO AZG (Name, Vorname) VALUES ('Meier', 'Anna')"));
            db.close();
            db = QSqlDatabase();
            // Removes the connection so it no longer holds the file when TData tries to open it.
            QSqlDatabase::removeDatabase(QStringLiteral("old"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            content = f.readAll();
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // OpenTables must throw velm::Error; QFAIL is reached only if it returns normally.
        try {
            data.OpenTables();
            QFAIL("a damaged table file was opened");
        } catch (const velm::Error &e) {
            // The message must name the file in native separators as well as the kind of damage.
            QVERIFY2(e.text().contains(QDir::toNativeSeparators(path)), qPrintable(e.text()));
            QVERIFY2(e.text().contains(expect), qPrintable(e.text()));
        }
        QVERIFY(!data.isOpen());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
        // No rollback journal may be left beside the file, which would show a write was attempted.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
    }

    void packKeepsRowsAndShrinksFiles()
    {
        DataFixture f;
        velm::settings().general().setLogEnabled(true);
        QStringList splash;
        globalf::SetSplashStatusHandler([&](const QString &t) { splash << t; });
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        QVector<AzgRow> rows;
        // 400 AZG rows with a 200-character remark each, so deleting most of them leaves many free
        // pages in AZG.db.
        for (int i = 0; i < 400; ++i)
            rows << AzgRow{double(i), 100, QDate(2026, 1, 1), QTime(9, 0), QString(200, QLatin1Char('r')), true};
        f.data->AppendAzgRows(anna, rows);
        // Deletes the rows with AZGMin of 10 or more. The count after the pack expects 10 of the
        // 400 to remain.
        QVERIFY(QSqlQuery(f.data->database()).exec(QStringLiteral("DELETE FROM AZG WHERE AZGMin >= 10")));
        const qint64 before = QFileInfo(f.data->tableFilePath(QStringLiteral("AZG.db"))).size();
        // Little free space (a few deleted rows in a large table) is not worth rewriting a file.
        QVector<PtRow> ptRows;
        // PT gets many rows and loses only a few, so its free pages stay a small share of its
        // pages.
        for (int i = 0; i < 2000; ++i)
            ptRows << PtRow{double(i), 1.0, 1.0, 80, 100, QDate(2026, 1, 1), QTime(9, 0)};
        f.data->AppendPtRows(anna, ptRows);
        QVERIFY(QSqlQuery(f.data->database()).exec(QStringLiteral("DELETE FROM PT WHERE PT1Min >= 1850")));
        const auto pragma = [&](const QString &name) {
            QSqlQuery q(f.data->database());
            return q.exec(QStringLiteral("PRAGMA pt_db.") + name) && q.next() ? q.value(0).toLongLong() : -1;
        };
        const qint64 ptFree = pragma(QStringLiteral("freelist_count"));
        // The PT case counts only if some pages are free but no more than a tenth of all pages.
        QVERIFY2(ptFree > 0 && ptFree * 10 <= pragma(QStringLiteral("page_count")), qPrintable(QString::number(ptFree)));
        const QByteArray ptChanges = fileChangeCounter(f.data->tableFilePath(QStringLiteral("PT.db")));
        // An open query must not stand in the way of the pack.
        f.data->AZGQuery().open(f.data->database(), velm_d::EvaluationStatement(ResultKind::AZG, anna.name, anna.vorname));
        // The pack runs while AZGQuery is still open on the same connection.
        f.data->ReorganiseTables();
        globalf::SetSplashStatusHandler({});
        // AZG shrinks, while PT keeps its change counter and free pages, so PT.db was not
        // rewritten.
        QVERIFY(QFileInfo(f.data->tableFilePath(QStringLiteral("AZG.db"))).size() < before);
        QCOMPARE(f.count(QStringLiteral("AZG")), 10);
        QCOMPARE(fileChangeCounter(f.data->tableFilePath(QStringLiteral("PT.db"))), ptChanges);
        QCOMPARE(pragma(QStringLiteral("freelist_count")), ptFree);
        QCOMPARE(f.data->PersTable().rows().size(), 1);
        // The splash handler is cleared only after the pack, so this single text is all the pack
        // sent.
        QCOMPARE(splash, QStringList{QStringLiteral("Datenbanken reorganisieren...")});
        QCOMPARE(logLines().mid(0, 6), (QStringList{QStringLiteral("Ausführen : Datenbanken reorganisieren"),
                                                    QStringLiteral("Ausführen : [Run] Reorg PersTable"),
                                                    QStringLiteral("Ausführen : [Run] Reorg ZF_Table"),
                                                    QStringLiteral("Ausführen : [Run] Reorg PT_Table"),
                                                    QStringLiteral("Ausführen : [Run] Reorg AZG_Table"),
                                                    QStringLiteral("Ausführen : [Run] Reorg Verlauf_Table")}));
    }

    void backupReplacesOlderCopies()
    {
        DataFixture f;
        velm::settings().general().setLogEnabled(true);
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        f.data->AppendZfRows(anna, {zfRow(1.0, QDate(2026, 1, 1), QTime(9, 0))});
        const QString backup = QDir(f.env.programDirectory()).filePath(QStringLiteral("Backup"));
        QDir().mkpath(backup);
        {
            // A junk file in place of the ZF copy, which the backup must replace with a readable
            // copy.
            QFile old(QDir(backup).filePath(QStringLiteral("ZF.db")));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older copy");
        }
        QStringList shown;
        // Collects each text the info window shows; disconnected after the backup so later tests
        // add nothing.
        const auto watch = connect(&TInfo_Form::instance(), &TInfo_Form::textShown, [&](const QString &t) { shown << t; });
        f.data->CloseSession();
        f.data->BackupTables(backup);
        disconnect(watch);
        // One text per table, in the same order as the tables are opened, and the window is hidden
        // afterwards.
        QCOMPARE(shown, (QStringList{QStringLiteral("Bitte warten...Sichere Schützendaten."),
                                     QStringLiteral("Bitte warten...Sichere Messdaten (ZF Messung)."),
                                     QStringLiteral("Bitte warten...Sichere Messdaten (Plateautest)."),
                                     QStringLiteral("Bitte warten...Sichere Messdaten (Abzugsgewicht)."),
                                     QStringLiteral("Bitte warten...Sichere Kraftverläufe.")}));
        QVERIFY(!TInfo_Form::instance().isVisible());
        QCOMPARE(logLines().value(0), QStringLiteral("Ausführen : Sicherung Datenbanken"));
        QCOMPARE(lookInto(QDir(backup).filePath(QStringLiteral("PersData.DB")), QStringLiteral("PersData")).rows, 1);
        QCOMPARE(lookInto(QDir(backup).filePath(QStringLiteral("ZF.db")), QStringLiteral("ZF")).rows, 1);
        QVERIFY(lookInto(QDir(backup).filePath(QStringLiteral("PT.db")), QStringLiteral("PT")).valid);
        QVERIFY(lookInto(QDir(backup).filePath(QStringLiteral("AZG.db")), QStringLiteral("AZG")).valid);
        QVERIFY(lookInto(QDir(backup).filePath(QStringLiteral("Verlauf.db")), QStringLiteral("Verlauf")).valid);
        // Exactly five files: one per table, with no temporary or older file left over.
        QCOMPARE(QDir(backup).entryList(QDir::Files).size(), 5);
    }

    // A table unchanged since its last copy keeps that copy, as long as the copy is untouched
    // and passes its check; a changed table, or a copy damaged since, is copied afresh.
    void backupCopiesOnlyWhatChanged()
    {
        DataFixture f;
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        f.data->AppendZfRows(anna, {zfRow(1.0, QDate(2026, 1, 1), QTime(9, 0))});
        const QString backup = QDir(f.env.programDirectory()).filePath(QStringLiteral("Backup"));
        QDir().mkpath(backup);
        const auto copyOf = [&](const char *file) { return QDir(backup).filePath(QLatin1String(file)); };
        // A new copy is a new file put in place of the old one.
        const auto fileId = [](const QString &path) {
            // The inode number identifies the file itself, so an unchanged number means the copy
            // was left in place. A failed stat gives -1.
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_ino) : qint64(-1);
        };
        f.data->CloseSession();
        f.data->BackupTables(backup);
        const qint64 persCopy = fileId(copyOf("PersData.DB"));
        const qint64 zfCopy = fileId(copyOf("ZF.db"));

        // Only ZF changes between the two backups, so only its copy may get a new inode.
        f.data->OpenTables();
        f.data->AppendZfRows(anna, {zfRow(2.0, QDate(2026, 1, 2), QTime(9, 0))});
        f.data->CloseSession();
        f.data->BackupTables(backup);
        QCOMPARE(fileId(copyOf("PersData.DB")), persCopy);
        QVERIFY(fileId(copyOf("ZF.db")) != zfCopy);
        QCOMPARE(lookInto(copyOf("ZF.db"), QStringLiteral("ZF")).rows, 2);

        // Damaged on the disk, with its size and time of last write as they were.
        const QString zf = copyOf("ZF.db");
        const QDateTime written = QFileInfo(zf).lastModified();
        {
            QFile damaged(zf);
            QVERIFY(damaged.open(QIODevice::ReadWrite));
            // Everything after the file header (which carries the change counter) is garbage.
            QVERIFY(damaged.seek(100));
            // Overwrites all bytes after the 100-byte header with the same number of bytes, so the
            // size stays the same and the change counter in the header is kept.
            damaged.write(QByteArray(int(damaged.size()) - 100, '\x5a'));
            // With size, write time and change counter unchanged, only a check of the copy's
            // content can find the damage.
            QVERIFY(damaged.setFileTime(written, QFileDevice::FileModificationTime));
        }
        // Confirms the copy is unreadable before the backup runs again.
        QVERIFY(!lookInto(zf, QStringLiteral("ZF")).valid);
        const qint64 damagedCopy = fileId(zf);
        f.data->BackupTables(backup);
        // The damaged copy is replaced by a new file that has both rows, while the PersData copy
        // keeps its inode.
        QVERIFY(fileId(zf) != damagedCopy);
        QCOMPARE(lookInto(zf, QStringLiteral("ZF")).rows, 2);
        QCOMPARE(fileId(copyOf("PersData.DB")), persCopy);
    }

    // A copy that fails keeps the older good copy, ends the backup and hides the info window.
    void failedBackupKeepsOlderCopy()
    {
        DataFixture f;
        const QString backup = QDir(f.env.programDirectory()).filePath(QStringLiteral("Backup"));
        QDir().mkpath(backup);
        f.data->CloseSession();
        // A first backup that succeeds, so a good ZF copy exists before the live file is broken.
        f.data->BackupTables(backup);
        {
            QFile broken(f.data->tableFilePath(QStringLiteral("ZF.db")));
            // Replaces the live ZF.db with 4096 bytes that are not a database.
            QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
            broken.write(QByteArray(4096, 'x'));
        }
        QStringList shown;
        const auto watch = connect(&TInfo_Form::instance(), &TInfo_Form::textShown, [&](const QString &t) { shown << t; });
        try {
            f.data->BackupTables(backup);
            QFAIL("a damaged table file was backed up");
        } catch (const velm::Error &e) {
            QVERIFY2(e.text().contains(QStringLiteral("ZF.db")), qPrintable(e.text()));
        }
        disconnect(watch);
        // Two texts: the PersData one and the ZF one. No text for a later table is shown after the
        // ZF copy fails.
        QCOMPARE(shown.size(), 2);
        QVERIFY(!TInfo_Form::instance().isVisible());
        QVERIFY(lookInto(QDir(backup).filePath(QStringLiteral("ZF.db")), QStringLiteral("ZF")).valid);
        // No "ZF.db.part" file may be left beside the copies after the failure.
        QVERIFY(!QFileInfo::exists(QDir(backup).filePath(QStringLiteral("ZF.db.part"))));
    }

    // Every statement of the evaluation, the best list and the deletes is answered from an
    // index, without sorting the table: they stay fast however many results are stored.
    void queriesAreServedByIndexes_data()
    {
        QTest::addColumn<QString>("sql");
        // The number of placeholders in each statement, so every one can be bound in the plan
        // test.
        QTest::addColumn<int>("params");
        for (ResultKind k : {ResultKind::ZF, ResultKind::ZFB, ResultKind::PT, ResultKind::AZG}) {
            const velm_d::Statement e = velm_d::EvaluationStatement(k, QStringLiteral("A"), QStringLiteral("B"));
            QTest::addRow("evaluation %s", qPrintable(velm_d::queryName(k))) << e.sql << int(e.values.size());
            QTest::addRow("evaluation page %s", qPrintable(velm_d::queryName(k)))
                << velm_d::PageSql(e, true) << int(e.values.size() + e.order.size() + 1);
            QTest::addRow("delete %s", qPrintable(velm_d::queryName(k))) << velm_d::DeleteStatement(k) << 1;
        }
        for (ResultKind k : {ResultKind::ZF, ResultKind::ZFB})
            QTest::addRow("best list %s", qPrintable(velm_d::queryName(k))) << velm_d::BestListStatement(k, 100).sql << 1;
        for (ResultKind k : {ResultKind::ZF, ResultKind::ZFB})
            QTest::addRow("best list page %s", qPrintable(velm_d::queryName(k)))
                << velm_d::PageSql(velm_d::BestListStatement(k, 100), true) << 4;
        for (ResultKind k : {ResultKind::ZF, ResultKind::ZFB, ResultKind::PT, ResultKind::AZG}) {
            QTest::addRow("progress %s", qPrintable(velm_d::queryName(k))) << velm_d::ProgressStatement(k) << 3;
            QTest::addRow("last day %s", qPrintable(velm_d::queryName(k))) << velm_d::LastDayStatement(k) << 2;
        }
        QTest::addRow("course") << QStringLiteral("SELECT Werte FROM Verlauf WHERE Tabelle = ? AND Nr = ?") << 2;
        // The PT best list has three phases, each with its own statement and page statement.
        for (int phase = 1; phase <= 3; ++phase) {
            QTest::addRow("best list PTQuery phase %d", phase)
                << velm_d::BestListStatement(ResultKind::PT, 100, phase).sql << 1;
            QTest::addRow("best list page PTQuery phase %d", phase)
                << velm_d::PageSql(velm_d::BestListStatement(ResultKind::PT, 100, phase), true) << 4;
        }
    }
    void queriesAreServedByIndexes()
    {
        QFETCH(QString, sql);
        QFETCH(int, params);
        DataFixture f;
        QSqlQuery q(f.data->database());
        // EXPLAIN QUERY PLAN only plans the statement, so binding "x" to every placeholder is
        // enough and no data is needed.
        QVERIFY(q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql));
        for (int i = 0; i < params; ++i)
            q.bindValue(i, QStringLiteral("x"));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QStringList plan;
        while (q.next())
            plan << q.value(3).toString();
        const QString text = plan.join(QLatin1Char('|'));
        // At least one step must search or scan through an index or the rowid.
        QVERIFY2(text.contains(QLatin1String("USING INDEX")) || text.contains(QLatin1String("USING COVERING INDEX"))
                     || text.contains(QLatin1String("USING INTEGER PRIMARY KEY")),
                 qPrintable(text));
        // A "TEMP B-TREE" step means SQLite sorts or groups in a temporary tree, which is what the
        // index order must make unneeded.
        QVERIFY2(!text.contains(QLatin1String("TEMP B-TREE")), qPrintable(text));
    }

    // Double quotes name fields only: a quoted text is never taken for a string literal.
    void doubleQuotedTextIsNoLiteral()
    {
        DataFixture f;
        f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        QSqlQuery q(f.data->database());
        // SQLite can fall back to reading an unknown double-quoted name as a text, but here
        // "Meier" has to be rejected as an unknown column.
        QVERIFY(!q.exec(QStringLiteral("SELECT count(*) FROM PersData WHERE Name = \"Meier\"")));
        // Double quotes still name fields, including ones whose names contain a space.
        QVERIFY(q.exec(QStringLiteral("SELECT \"Obere Schranke\" FROM PersData")));
    }

    // A table file held by another program is reported by name after a short wait; the
    // other program's data stay as they are.
    void lockedTableFileIsReported()
    {
        TestEnvironment env;
        {
            // The first TData creates the table files and is destroyed before the lock is taken.
            velm_d::TData first;
            first.OpenTables();
        }
        velm_d::TData data;
        const QString path = data.tableFilePath(QStringLiteral("PT.db"));
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(path);
            QVERIFY(other.open());
            QSqlQuery q(other);
            // The exclusive transaction holds the lock on PT.db, and the insert stays uncommitted
            // while OpenTables is tried.
            QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO PT (Name, Vorname) VALUES ('Meier', 'Anna')")));
            try {
                data.OpenTables();
                QFAIL("a locked table file was opened");
            } catch (const velm::Error &e) {
                QVERIFY2(e.text().contains(QDir::toNativeSeparators(path)), qPrintable(e.text()));
            }
            QVERIFY(!data.isOpen());
            // Committing makes the other connection's row permanent, and the count of 1 after a
            // successful open shows it survived the failed attempt.
            QVERIFY(q.exec(QStringLiteral("COMMIT")));
            // The query is finished and the connection closed before removeDatabase, so PT.db is
            // free for the reopen.
            q.finish();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        data.OpenTables();
        QCOMPARE(QSqlQuery(data.database()).exec(QStringLiteral("SELECT 1")), true);
        QSqlQuery q(data.database());
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM PT")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    void activateSelectedShooter()
    {
        DataFixture f;
        velm::settings().general().setLogEnabled(true);
        RecordingMainWindow main;
        globalf::RegisterMainWindow(&main);
        // The third argument gives the training rounds, as the check of ActiveShooterRounds after
        // activation shows.
        f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"), 7);
        const velm_d::Shooter bert = f.addShooter(QStringLiteral("Zander"), QStringLiteral("Bert"), 2);
        // Selects the first row of the table, which the checks below expect to be Meier.
        f.data->PersTable().first();
        velm_d::ActivateSelectedShooter();
        QCOMPARE(globalv::ActiveShooterName, QStringLiteral("Meier"));
        QCOMPARE(globalv::ActiveShooterFirstName, QStringLiteral("Anna"));
        QCOMPARE(globalv::ActiveShooterRounds, 7);
        // The main window is asked to show the shooter exactly once per activation.
        QCOMPARE(main.shown, QStringList{QStringLiteral("Anna Meier")});
        QCOMPARE(logLines().value(0), QStringLiteral("Ausführen : [Start] aktiven Schützen wählen"));
        // Choosing the active shooter does not set ShooterActive.
        QVERIFY(!globalv::ShooterActive);

        // A result row appended under the selected shooter carries exactly its key.
        f.data->PersTable().setCurrent(bert.nummer);
        velm_d::ActivateSelectedShooter();
        QCOMPARE(globalv::ActiveShooterNumber, bert.nummer);
        // The row is appended under the current table row, which setCurrent has moved to Bert, so
        // PT must hold Bert's name and first name.
        f.data->AppendPtRows(*f.data->PersTable().current(), {PtRow{1, 1, 1, 80, 500, QDate(2026, 1, 1), QTime(9, 0)}});
        QSqlQuery q(f.data->database());
        QVERIFY(q.exec(QStringLiteral("SELECT Name, Vorname FROM PT")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Zander"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("Bert"));

        // Deleting the shooter leaves the results.
        f.data->PersTable().remove(bert.nummer);
        QCOMPARE(f.count(QStringLiteral("PT")), 1);
        QCOMPARE(f.data->PersTable().current()->name, QStringLiteral("Meier"));
    }
};

// Generates main, which runs each private slot of TestVelmD as a test, with init before each.
QTEST_MAIN(TestVelmD)
#include "tst_velm_d.moc"
