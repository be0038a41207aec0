// velm-cli backups and restore, as a coach runs them: the tool copied beside the program's
// Backup folder, the tables written by the data module of this process.

#include "data/backup_generations.h"
#include "data/velm_d.h"
#include "support/test_environment.h"
#include "velm_d_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace velm;

namespace backup = velm_d::backup;

namespace {

// An unreadable or missing file gives an empty array, which the tests compare as file contents
// before and after a call.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One station in a sandbox: the test environment gives the program folder and settings, userData
// is set as XDG_DATA_HOME for the per-user folder, and the constructor copies the built velm-cli
// into the program folder so it runs beside Backup as a coach would start it.
struct Station {
    velmtest::TestEnvironment env;
    QTemporaryDir userData;

    Station()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(userData.path()));
        const QString cli = QDir(env.programDirectory()).filePath(QStringLiteral("velm-cli"));
        QFile::copy(QStringLiteral(VELM_CLI_PATH), cli);
    }
    // Unset again so the next test's station does not inherit a deleted folder.
    ~Station() { qunsetenv("XDG_DATA_HOME"); }

    QString backupDirectory() const { return QDir(env.programDirectory()).filePath(QStringLiteral("Backup")); }
    QString dataFile(const QString &file) const
    {
        // The tables lie in Daten beside the program folder; cleanPath resolves the ".." so the
        // paths compare and print plainly.
        return QDir::cleanPath(env.programDirectory() + QStringLiteral("/../Daten/") + file);
    }

    // One program run that stores `shooters` more shooters and backs the tables up.
    QString run(int shooters)
    {
        // Made before BackupTables writes into it.
        QDir().mkpath(backupDirectory());
        velm_d::TData data;
        data.PrepareAlias();
        data.OpenTables();
        for (int i = 0; i < shooters; ++i) {
            velm_d::Shooter s;
            // Names count on from the rows already stored, so runs stay distinct: run(2) then
            // run(1) gives S0, S1 and S2.
            s.name = QStringLiteral("S%1").arg(data.PersTable().rows().size());
            s.vorname = QStringLiteral("Anna");
            s.nummer = data.PersTable().append(s);
            // One ZF row per shooter keeps PersData and ZF at the same count, the "3 3" and "2 2"
            // the listings expect.
            data.AppendZfRows(s, {velm_d::ZfRow{true, 100.0, 100, 1.0, false, QDate(2026, 1, 5), QTime(9, 0)}});
        }
        data.CloseSession();
        data.BackupTables(backupDirectory());
        const QVector<backup::Generation> g = backup::listGenerations(backupDirectory(), false);
        // The list starts with the newest copies ("Backup") and then the generations newest first,
        // so index 1 is the newest generation; empty when there is none.
        return g.size() > 1 ? g[1].name : QString();
    }

    using Result = velmtest::ProgramRun;
    Result cli(const QStringList &arguments)
    {
        // Runs the copied tool with the station's environment and user folder; the result carries
        // exit status, stdout and stderr.
        return velmtest::RunStationProgram(env, QStringLiteral("velm-cli"), userData.path(), arguments);
    }
};

} // namespace

class BackupCliTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listShowsEveryGenerationWithItsRows()
    {
        Station st;
        // Before any run the tool reports an empty folder and still exits 0.
        Station::Result r = st.cli({QStringLiteral("backups")});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.startsWith(QStringLiteral("Keine Sicherungen in ")), qPrintable(r.out));
        const QString first = st.run(2);
        const QString second = st.run(1);
        r = st.cli({QStringLiteral("backups")});
        QCOMPARE(r.status, 0);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Six lines: a first line, the column names, the newest copies, the two generations newest
        // first, and the restore hint.
        QCOMPARE(lines.size(), 6);
        QVERIFY(lines[1].contains(QStringLiteral("PersData.DB")) && lines[1].contains(QStringLiteral("AZG.db")));
        // "Backup" is dated by its copies, the second run's; they were written a moment after that
        // run named its generation, and a second may turn in between.
        QDateTime copied;
        for (const QFileInfo &copy : QDir(QDir(st.backupDirectory()).filePath(second)).entryInfoList(QDir::Files))
            if (!copied.isValid() || copy.lastModified() > copied)
                copied = copy.lastModified();
        const auto shown = [](const QDateTime &t) { return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")); };
        // After both runs PersData and ZF hold 3 rows and the other three columns 0.
        QCOMPARE(lines[2].simplified(), QStringLiteral("Backup %1 3 3 0 0 0").arg(shown(copied)));
        QCOMPARE(lines[3].simplified(),
                 QStringLiteral("%1 %2 3 3 0 0 0").arg(second, shown(backup::generationTime(second))));
        // The first generation's time is not compared, only its name and its counts of 2.
        QVERIFY2(lines[4].simplified().startsWith(first) && lines[4].simplified().endsWith(QStringLiteral(" 2 2 0 0 0")),
                 qPrintable(lines[4]));
        QVERIFY(lines[5].contains(QStringLiteral("velm-cli restore")));
    }

    // The generation comes back, the files it replaces are kept as a generation first, and a
    // journal of the replaced file is not played into the restored one.
    void restorePutsAGenerationBackAndKeepsTheCurrentFiles()
    {
        Station st;
        const QString first = st.run(2);
        st.run(3);
        const QString zf = st.dataFile(QStringLiteral("ZF.db"));
        {
            QFile emptied(zf);
            // ZF.db is emptied and given a journal, standing for a damaged current file.
            QVERIFY(emptied.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QFile journal(zf + QStringLiteral("-journal"));
            QVERIFY(journal.open(QIODevice::WriteOnly));
            journal.write("a journal of the emptied file");
        }
        const Station::Result r = st.cli({QStringLiteral("restore"), first});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(QStringLiteral("Sicherung %1 zurückgespielt").arg(first)), qPrintable(r.out));
        // The first generation's two shooters and their two ZF rows are back.
        QCOMPARE(velmtest::rowsInFile(zf, QStringLiteral("ZF")), 2);
        QCOMPARE(velmtest::rowsInFile(st.dataFile(QStringLiteral("PersData.DB")), QStringLiteral("PersData")), 2);
        QVERIFY(!QFileInfo::exists(zf + QStringLiteral("-journal")));
        // The newest good copy is the restored one now.
        QCOMPARE(velmtest::rowsInFile(QDir(st.backupDirectory()).filePath(QStringLiteral("PersData.DB")),
                                      QStringLiteral("PersData")),
                 2);

        const QVector<backup::Generation> g = backup::listGenerations(st.backupDirectory(), true);
        // Backup, the two runs' generations and the one that keeps the replaced files, which is
        // newest and so at index 1.
        QCOMPARE(g.size(), 4);
        const backup::Generation &before = g[1];
        QVERIFY2(r.out.contains(QDir::toNativeSeparators(QDir(st.backupDirectory()).filePath(before.name))),
                 qPrintable(r.out));
        // It holds the five shooters of both runs and the emptied ZF.db, unusable, with its
        // journal kept beside it rather than deleted.
        QCOMPARE(before.copies.value(QStringLiteral("PersData.DB")).check.rows, 5);
        QVERIFY(!before.copies.value(QStringLiteral("ZF.db")).check.usable);
        const QString keptZf = before.copies.value(QStringLiteral("ZF.db")).path;
        QCOMPARE(QFileInfo(keptZf).size(), 0);
        QCOMPARE(bytesOf(keptZf + QStringLiteral("-journal")), QByteArray("a journal of the emptied file"));

        // The newest good copies are what the word "Backup" restores.
        QCOMPARE(st.cli({QStringLiteral("restore"), QStringLiteral("Backup")}).status, 0);
        QCOMPARE(velmtest::rowsInFile(st.dataFile(QStringLiteral("PersData.DB")), QStringLiteral("PersData")), 2);
    }

    void restoreIsRefusedWhileTheProgramRuns()
    {
        Station st;
        const QString first = st.run(2);
        st.run(1);
        // A second open session in this process holds the tables the way a running program would.
        velm_d::TData running;
        running.PrepareAlias();
        running.OpenTables();
        const QByteArray before = bytesOf(st.dataFile(QStringLiteral("PersData.DB")));
        const Station::Result r = st.cli({QStringLiteral("restore"), first});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("VELM läuft noch")), qPrintable(r.err));
        // Refused: the tables are unchanged and no generation was added for the replaced files
        // (still Backup plus two).
        QCOMPARE(bytesOf(st.dataFile(QStringLiteral("PersData.DB"))), before);
        QCOMPARE(backup::listGenerations(st.backupDirectory(), false).size(), 3);
        running.CloseSession();
    }

    void badGenerationsChangeNothing_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("message");
        // Three refusals: a name no generation has, a generation with a damaged copy, and restore
        // without a name.
        QTest::newRow("unknown") << "2020-01-01_000000"
                                 << "gibt es in";
        QTest::newRow("damaged copy") << "damaged"
                                      << "ist nicht verwendbar";
        QTest::newRow("wrong call") << ""
                                    << "restore erwartet den Namen einer Sicherung";
    }
    void badGenerationsChangeNothing()
    {
        QFETCH(QString, which);
        QFETCH(QString, message);
        Station st;
        QString name = st.run(2);
        st.run(1);
        // "damaged" keeps the first generation's name and overwrites its PT.db; the other rows use
        // their own value, where empty means no name at all.
        if (which == QLatin1String("damaged")) {
            QFile copy(QDir(st.backupDirectory()).filePath(name + QStringLiteral("/PT.db")));
            QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
            copy.write("kaputt");
        } else {
            name = which;
        }
        const QByteArray before = bytesOf(st.dataFile(QStringLiteral("ZF.db")));
        const Station::Result r = st.cli(name.isEmpty() ? QStringList{QStringLiteral("restore")}
                                                        : QStringList{QStringLiteral("restore"), name});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(bytesOf(st.dataFile(QStringLiteral("ZF.db"))), before);
        // As with a refusal while running: ZF.db untouched and no generation kept.
        QCOMPARE(backup::listGenerations(st.backupDirectory(), false).size(), 3);
    }

    // A backup folder named with --ziel that is not there (or no folder) is a wrong call, not an
    // empty list.
    void missingBackupFolderIsAnError_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("backups, no such folder")
            << QStringList{"backups", "--ziel", "/nonexistent/velm"} << "nicht vorhanden";
        // FILE is replaced in the test by a regular file made in the program folder.
        QTest::newRow("backups, a file") << QStringList{"backups", "--ziel", "FILE"} << "ist kein Ordner";
        QTest::newRow("restore, no such folder")
            << QStringList{"restore", "Backup", "--ziel", "/nonexistent/velm"} << "nicht vorhanden";
        QTest::newRow("backups, empty --ziel") << QStringList{"backups", "--ziel", ""} << "--ziel erwartet einen Ordner";
    }
    void missingBackupFolderIsAnError()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        Station st;
        st.run(1);
        const QString file = QDir(st.env.programDirectory()).filePath(QStringLiteral("eine-datei"));
        QFile(file).open(QIODevice::WriteOnly);
        arguments.replaceInStrings(QStringLiteral("FILE"), file);
        const QByteArray before = bytesOf(st.dataFile(QStringLiteral("ZF.db")));
        const Station::Result r = st.cli(arguments);
        // Only a failing status is required here, not a particular exit code.
        QVERIFY2(r.status != 0, qPrintable(r.out));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(bytesOf(st.dataFile(QStringLiteral("ZF.db"))), before);
    }

    // Generations from before manifests are still listed and restored.
    void generationsWithoutManifestStillWork()
    {
        Station st;
        const QString first = st.run(2);
        st.run(1);
        // With the manifest removed, both the listing and the restore must still show and bring
        // back two rows of PersData and ZF.
        QVERIFY(QFile::remove(QDir(st.backupDirectory()).filePath(first + QLatin1Char('/') + backup::kManifestName)));
        Station::Result r = st.cli({QStringLiteral("backups")});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(QRegularExpression(first + QStringLiteral(".* 2 +2 +0 +0 +0"))), qPrintable(r.out));
        r = st.cli({QStringLiteral("restore"), first});
        QCOMPARE(r.status, 0);
        QCOMPARE(velmtest::rowsInFile(st.dataFile(QStringLiteral("PersData.DB")), QStringLiteral("PersData")), 2);
        QCOMPARE(velmtest::rowsInFile(st.dataFile(QStringLiteral("ZF.db")), QStringLiteral("ZF")), 2);
    }
};

// QTEST_MAIN gives the test its main(); the .moc include is needed because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_MAIN(BackupCliTest)
#include "tst_backup_cli.moc"
