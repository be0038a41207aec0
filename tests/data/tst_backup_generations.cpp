// The exit backup as generations: damaged table files and data folders never cost the club its
// newest good backup, and whatever went wrong is told in a box, not only in the log.

#include "data/backup_generations.h"
#include "data/velm_d.h"
#include "shared/errors.h"
#include "shared/globalv.h"
#include "shared/registry.h"
#include "support/test_environment.h"
#include "velm_d_fixture.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velm;

using velmtest::TestEnvironment;
namespace backup = velm_d::backup;

namespace {

const QStringList kFiles = {QStringLiteral("PersData.DB"), QStringLiteral("ZF.db"), QStringLiteral("PT.db"),
                            QStringLiteral("AZG.db")};
const QStringList kTables = {QStringLiteral("PersData"), QStringLiteral("ZF"), QStringLiteral("PT"), QStringLiteral("AZG")};

bool execOn(const QString &path, const QStringList &statements)
{
    static int n = 0;
    const QString name = QStringLiteral("exec_%1").arg(++n);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open();
        for (const QString &s : statements)
            ok = ok && QSqlQuery(db).exec(s);
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The station: program folder and settings of a test environment, tables in "Daten" beside it.
struct Station {
    TestEnvironment env;
    QTemporaryDir userData; // the per-user fallback folder
    std::unique_ptr<velm_d::TData> data;
    QString startError;
    std::function<void()> aroundOpening; // runs the opening of the tables when set

    Station()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(userData.path()));
        QDir().mkpath(backupDirectory());
    }
    ~Station()
    {
        data.reset();
        qunsetenv("XDG_DATA_HOME");
    }

    QString backupDirectory() const { return QDir(env.programDirectory()).filePath(QStringLiteral("Backup")); }
    QString dataDirectory() const { return QDir::cleanPath(env.programDirectory() + QStringLiteral("/../Daten")); }
    QString dataFile(const QString &file) const { return QDir(dataDirectory()).filePath(file); }
    QString newest(const QString &file) const { return QDir(backupDirectory()).filePath(file); }

    // The main window's creation steps.
    void start()
    {
        startError.clear();
        data = std::make_unique<velm_d::TData>();
        data->PrepareAlias();
        try {
            if (aroundOpening)
                aroundOpening();
            else
                data->OpenTables();
        } catch (const velm::Error &e) {
            startError = e.text();
        }
    }
    // The main window's closing steps.
    void end()
    {
        data->CloseSession();
        data->BackupTables(backupDirectory());
        data.reset();
    }

    // Four rows in every table, saved by a first normal run.
    void fillAndBackUp(int rows = 4)
    {
        start();
        QVERIFY2(startError.isEmpty(), qPrintable(startError));
        for (int i = 0; i < rows; ++i) {
            velm_d::Shooter s;
            s.name = QStringLiteral("Schütze%1").arg(i);
            s.vorname = QStringLiteral("Anna");
            s.nummer = data->PersTable().append(s);
            velm_d::ZfRow zf{true, 100.0, 100, 1.0, false, QDate(2026, 1, 5), QTime(9, 0, i)};
            data->AppendZfRows(s, {zf});
            data->AppendPtRows(s, {velm_d::PtRow{1.0, 2.0, 3.0, 80, 100, QDate(2026, 1, 5), QTime(9, 0, i)}});
            data->AppendAzgRows(s, {velm_d::AzgRow{1.0, 100, QDate(2026, 1, 5), QTime(9, 0, i), QString(), true}});
        }
        end();
        for (int i = 0; i < kFiles.size(); ++i)
            QCOMPARE(velmtest::rowsInFile(newest(kFiles[i]), kTables[i]), rows);
    }

    QStringList warnings() const
    {
        QStringList texts;
        for (const auto &m : env.messages)
            if (m.kind == globalf::MessageKind::Warning)
                texts << m.text;
        return texts;
    }

    // Oldest first.
    QStringList generationFolders() const
    {
        QStringList names;
        for (const backup::Generation &g : backup::listGenerations(backupDirectory(), false))
            if (g.name != backup::kNewestName)
                names.prepend(g.name);
        return names;
    }
};

// Makes every write that would grow a file beyond `bytes` fail, as on a full disk.
struct FullDisk {
    rlimit before{};
    explicit FullDisk(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit limit = before;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk() { setrlimit(RLIMIT_FSIZE, &before); }
};

// One backup of ZF.db alone, as of `when`, after one more row went in.
void backUpZfAt(Station &st, const QDateTime &when)
{
    const velm_d::sqlite::TableFile &zf = *velm_d::sqlite::tableFileByName(QStringLiteral("ZF.db"));
    QVERIFY(execOn(st.dataFile(zf.file), {QStringLiteral("INSERT INTO ZF (Name) VALUES ('Lauf')")}));
    backup::GenerationWriter writer(st.backupDirectory(), when);
    writer.save(zf, st.dataFile(zf.file));
    writer.prune();
}

// The generation folders holding a good copy of ZF.db of their own, oldest first.
QStringList goodZfCopies(const Station &st)
{
    QStringList names;
    for (const backup::Generation &g : backup::listGenerations(st.backupDirectory(), true)) {
        const backup::Copy c = g.copies.value(QStringLiteral("ZF.db"));
        if (g.name != backup::kNewestName && !c.carried && c.check.usable)
            names.prepend(g.name);
    }
    return names;
}

quint64 linksOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_nlink : 0;
}

} // namespace

class BackupGenerationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every kind of damage the station met: the newest good backups keep their four rows, a
    // rejected file is never copied, and the user reads what happened at start and at the end.
    void damagedFilesAndFoldersKeepTheNewestBackup_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QStringList>("startBox");  // fragments of the one box at start
        QTest::addColumn<QString>("startError");    // fragment of the start-up error, empty for none
        QTest::addColumn<QStringList>("exitBox");   // fragments of the box at the end
        QTest::addColumn<QStringList>("notCopied"); // tables that must not be in the new generation

        const QStringList zfAnew = {QStringLiteral("Die Tabelle \"ZF.db\" fehlte"), QStringLiteral("oder war leer"),
                                    QStringLiteral("Die Tabelle \"ZF.db\" enthält 0 Zeilen"), QStringLiteral("aber 4"),
                                    QStringLiteral("velm-cli restore")};
        const QStringList zfKept = {QStringLiteral("Die Tabelle \"ZF.db\" enthält nur 0 Zeilen"),
                                    QStringLiteral("mit 4 Zeilen bleibt erhalten")};
        QStringList allAnew, allKept;
        for (const QString &f : kFiles) {
            allAnew << QStringLiteral("Die Tabelle \"%1\" fehlte").arg(f);
            allKept << QStringLiteral("Die Tabelle \"%1\" enthält nur 0 Zeilen").arg(f);
        }
        QTest::newRow("ZF.db emptied") << "empty" << zfAnew << "" << zfKept << QStringList();
        QTest::newRow("ZF.db deleted") << "delete" << zfAnew << "" << zfKept << QStringList();
        QTest::newRow("ZF.db rows deleted by another tool")
            << "rows" << QStringList{QStringLiteral("Die Tabelle \"ZF.db\" enthält 1 Zeilen")} << ""
            << QStringList{QStringLiteral("enthält nur 1 Zeilen")} << QStringList();
        QTest::newRow("ZF.db garbage") << "garbage" << QStringList() << "ist beschädigt oder gesperrt" << QStringList()
                                       << QStringList{QStringLiteral("ZF.db")};
        QTest::newRow("ZF.db cut short") << "cut" << QStringList() << "beschädigt" << QStringList()
                                         << QStringList{QStringLiteral("ZF.db")};
        QTest::newRow("ZF.db with wrong fields")
            << "schema" << QStringList() << "fehlen die Felder" << QStringList() << QStringList{QStringLiteral("ZF.db")};
        QTest::newRow("ZF.db a foreign database")
            << "foreign" << QStringList() << "fremde Datenbank" << QStringList() << QStringList{QStringLiteral("ZF.db")};
        QTest::newRow("data folder unusable: fallback")
            << "fallback" << (QStringList{QStringLiteral("Ersatzverzeichnis")} + allAnew) << "" << allKept << QStringList();
        QTest::newRow("DBInstallDir names an absent folder")
            << "absent" << (QStringList{QStringLiteral("(DBInstallDir) war nicht vorhanden")} + allAnew) << "" << allKept
            << QStringList();
        QTest::newRow("DBInstallDir relative")
            << "relative" << (QStringList{QStringLiteral("(DBInstallDir) war nicht vorhanden")} + allAnew) << "" << allKept
            << QStringList();
        QTest::newRow("disk full while ZF.db is created")
            << "full" << QStringList() << "kann in" << QStringList() << QStringList{QStringLiteral("ZF.db")};
    }
    void damagedFilesAndFoldersKeepTheNewestBackup()
    {
        QFETCH(QString, damage);
        QFETCH(QStringList, startBox);
        QFETCH(QString, startError);
        QFETCH(QStringList, exitBox);
        QFETCH(QStringList, notCopied);

        Station st;
        st.env.expectError(QStringLiteral("Die Tabelle"));
        st.env.expectError(QStringLiteral("Die Datei"));
        st.env.expectError(QStringLiteral("Das Datenverzeichnis"));
        st.fillAndBackUp();
        QVector<QByteArray> newestBefore;
        for (const QString &f : kFiles)
            newestBefore << bytesOf(st.newest(f));
        const QStringList foldersBefore = st.generationFolders();
        const QString zf = st.dataFile(QStringLiteral("ZF.db"));
        QTemporaryDir cwd;
        const QString previousCwd = QDir::currentPath();

        if (damage == QLatin1String("empty")) {
            writeBytes(zf, QByteArray());
        } else if (damage == QLatin1String("delete")) {
            QVERIFY(QFile::remove(zf));
        } else if (damage == QLatin1String("rows")) {
            QVERIFY(execOn(zf, {QStringLiteral("DELETE FROM ZF WHERE Nr > 1")}));
        } else if (damage == QLatin1String("garbage")) {
            writeBytes(zf, QByteArray("not a table at all\0\1\2", 22));
        } else if (damage == QLatin1String("cut")) {
            QVERIFY(execOn(zf,
                           {QStringLiteral("CREATE TABLE filler (x)"),
                            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                           "INSERT INTO filler SELECT randomblob(100) FROM n")}));
            const QByteArray whole = bytesOf(zf);
            writeBytes(zf, whole.left(whole.size() / 2));
        } else if (damage == QLatin1String("schema")) {
            QFile::remove(zf);
            QVERIFY(execOn(zf, {QStringLiteral("CREATE TABLE ZF (Nr INTEGER PRIMARY KEY, Name TEXT)")}));
        } else if (damage == QLatin1String("foreign")) {
            QFile::remove(zf);
            QVERIFY(execOn(zf, {QStringLiteral("CREATE TABLE invoices (id INTEGER PRIMARY KEY, amount REAL)"),
                                QStringLiteral("INSERT INTO invoices (amount) VALUES (9.5)")}));
        } else if (damage == QLatin1String("fallback")) {
            // Where the folder should be, something else stands (read-only media behave alike).
            QVERIFY(QDir().rename(st.dataDirectory(), st.dataDirectory() + QStringLiteral(".weg")));
            writeBytes(st.dataDirectory(), "kein Ordner");
        } else if (damage == QLatin1String("absent")) {
            registry::writeString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DBInstallDir"),
                                  QDir(cwd.path()).filePath(QStringLiteral("usb/Daten")));
        } else if (damage == QLatin1String("relative")) {
            QDir::setCurrent(cwd.path());
            registry::writeString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DBInstallDir"),
                                  QStringLiteral("Daten"));
        } else if (damage == QLatin1String("full")) {
            QFile::remove(zf);
            st.aroundOpening = [&] {
                FullDisk full(0);
                st.data->OpenTables();
            };
        }
        const QByteArray damagedBytes = bytesOf(zf);

        st.start();
        st.aroundOpening = {};
        if (startError.isEmpty())
            QVERIFY2(st.startError.isEmpty(), qPrintable(st.startError));
        else
            QVERIFY2(st.startError.contains(startError), qPrintable(st.startError));
        QStringList boxes = st.warnings();
        if (startBox.isEmpty()) {
            QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('|'))));
        } else {
            QCOMPARE(boxes.size(), 1);
            for (const QString &fragment : startBox)
                QVERIFY2(boxes.first().contains(fragment), qPrintable(fragment + QStringLiteral(" / ") + boxes.first()));
        }
        // Opening again in the same run tells nothing twice.
        if (st.startError.isEmpty()) {
            st.data->OpenTables();
            QCOMPARE(st.warnings().size(), boxes.size());
        }

        st.env.messages.clear();
        st.end();
        QDir::setCurrent(previousCwd);
        boxes = st.warnings();
        if (exitBox.isEmpty()) {
            QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('|'))));
        } else {
            QCOMPARE(boxes.size(), 1);
            for (const QString &fragment : exitBox)
                QVERIFY2(boxes.first().contains(fragment), qPrintable(fragment + QStringLiteral(" / ") + boxes.first()));
        }

        // The newest good copies still hold their four rows; a rejected file went nowhere and
        // stayed as it was.
        for (int i = 0; i < kFiles.size(); ++i)
            QCOMPARE(velmtest::rowsInFile(st.newest(kFiles[i]), kTables[i]), 4);
        QCOMPARE(bytesOf(st.newest(QStringLiteral("ZF.db"))), newestBefore[1]);
        // A new generation holds what changed; where only the rejected table would have, the
        // run adds none.
        const QStringList folders = st.generationFolders();
        QCOMPARE(folders.size(), notCopied.isEmpty() ? 2 : 1);
        QCOMPARE(folders.first(), foldersBefore.first());
        for (const QString &file : notCopied) {
            for (const QString &folder : folders.mid(1))
                QVERIFY(!QFileInfo::exists(QDir(st.backupDirectory()).filePath(folder + QLatin1Char('/') + file)));
            if (QFileInfo::exists(zf))
                QCOMPARE(bytesOf(zf), damagedBytes);
        }
    }

    // Ten generations per table; the oldest goes only once the eleventh is there, and the
    // newest good copy is always the latest. Tables unchanged since the first run keep their
    // one copy in the first generation, and every generation lists them as of its time.
    void tenGenerationsPerTable()
    {
        Station st;
        QStringList made;
        for (int run = 1; run <= 12; ++run) {
            st.start();
            velm_d::Shooter s;
            s.name = QStringLiteral("Lauf%1").arg(run);
            s.vorname = QStringLiteral("Bernd");
            st.data->PersTable().append(s);
            st.end();
            made << st.generationFolders().last();
            QCOMPARE(velmtest::rowsInFile(st.newest(QStringLiteral("PersData.DB")), QStringLiteral("PersData")), run);
            int persCopies = 0;
            for (const QString &folder : st.generationFolders())
                persCopies += QFileInfo::exists(
                    QDir(st.backupDirectory()).filePath(folder + QStringLiteral("/PersData.DB")));
            QCOMPARE(persCopies, qMin(run, backup::kGenerationsKept));
        }
        QCOMPARE(st.generationFolders(), QStringList{made.first()} + made.mid(2));
        QVERIFY(!QFileInfo::exists(QDir(st.backupDirectory()).filePath(made.first() + QStringLiteral("/PersData.DB"))));
        const QVector<backup::Generation> listed = backup::listGenerations(st.backupDirectory(), true);
        QCOMPARE(listed.size(), 12);
        QCOMPARE(listed.first().name, backup::kNewestName);
        QCOMPARE(listed[1].name, made.last());
        QCOMPARE(listed[10].name, made[2]);
        QCOMPARE(listed[10].copies.value(QStringLiteral("PersData.DB")).check.rows, 3);
        // The oldest generation lost its PersData.DB to pruning and has nothing older to stand for it.
        for (const backup::Generation &g : listed) {
            QCOMPARE(g.copies.size(), g.name == made.first() ? 4 : 5); // five table files, courses included
            QCOMPARE(g.copies.value(QStringLiteral("ZF.db")).check.rows, 0);
        }
        QCOMPARE(listed.last().name, made.first());
        QCOMPARE(listed[1].copies.value(QStringLiteral("ZF.db")).path,
                 QDir(st.backupDirectory()).filePath(made.first() + QStringLiteral("/ZF.db")));
        QVERIFY(listed[1].copies.value(QStringLiteral("ZF.db")).carried);
    }

    // A close that changed nothing copies nothing and adds no generation; the newest good copy,
    // checked again, stands (a copy damaged since is copied afresh: tst_velm_d).
    void unchangedTablesAreNotCopiedAgain()
    {
        Station st;
        st.fillAndBackUp(2);
        const QStringList first = st.generationFolders();
        QCOMPARE(first.size(), 1);
        st.start();
        st.end();
        QCOMPARE(st.generationFolders(), first);
        QVERIFY(st.warnings().isEmpty());

        // Only the table that changed gets a copy of its own; the others stand as they were.
        st.start();
        st.data->AppendZfRows(st.data->PersTable().rows().first(),
                              {velm_d::ZfRow{true, 100.0, 100, 1.0, false, QDate(2026, 1, 6), QTime(9, 0)}});
        st.end();
        const QStringList now = st.generationFolders();
        QCOMPARE(now.size(), 2);
        QCOMPARE(velmtest::rowsInFile(st.newest(QStringLiteral("ZF.db")), QStringLiteral("ZF")), 3);
        const QString fresh = QDir(st.backupDirectory()).filePath(now.last());
        QCOMPARE(QDir(fresh).entryList(QDir::Files), (QStringList{backup::kManifestName, QStringLiteral("ZF.db")}));
    }

    // Many backups within one second (a restore right after an exit): each new generation still
    // sorts after the ones before it, also once pruning freed a name.
    void generationsOfOneSecondStayInOrder()
    {
        Station st;
        st.fillAndBackUp(1);
        const velm_d::sqlite::TableFile &pers = velm_d::sqlite::tableFiles().first();
        const QStringList before = st.generationFolders();
        // After the first backup, which keeps its other tables' copies.
        const QDateTime second(QDate::currentDate().addYears(1), QTime(8, 0, 0));
        const QString name = backup::generationName(second);
        QStringList made;
        for (int run = 0; run < 13; ++run) {
            QVERIFY(execOn(st.dataFile(pers.file),
                           {QStringLiteral("INSERT INTO PersData (Name, Vorname) VALUES ('Lauf', '%1')").arg(run)}));
            backup::GenerationWriter writer(st.backupDirectory(), second);
            writer.save(pers, st.dataFile(pers.file));
            writer.prune();
            made << QFileInfo(writer.folder()).fileName();
        }
        QCOMPARE(made.first(), name);
        QCOMPARE(made.last(), name + QStringLiteral("_13"));
        QCOMPARE(st.generationFolders(), before + made.mid(3));
    }

    // Rows the user deleted in the program are no sign of a lost file: that backup replaces the
    // newest good copy without a word.
    void deletionsInTheProgramReplaceTheNewestCopy()
    {
        Station st;
        st.fillAndBackUp();
        st.start();
        const QVector<velm_d::Shooter> all = st.data->PersTable().rows();
        for (int i = 0; i < 3; ++i)
            st.data->PersTable().remove(all[i].nummer);
        QVERIFY(QSqlQuery(st.data->database()).exec(QStringLiteral("DELETE FROM ZF")));
        st.end();
        QVERIFY(st.warnings().isEmpty());
        QCOMPARE(velmtest::rowsInFile(st.newest(QStringLiteral("PersData.DB")), QStringLiteral("PersData")), 1);
        QCOMPARE(velmtest::rowsInFile(st.newest(QStringLiteral("ZF.db")), QStringLiteral("ZF")), 0);
    }

    // A backup from before generations (one copy, no folders) is kept in a folder of its own
    // time before a new copy takes its place.
    void olderBackupWithoutGenerationIsKept()
    {
        Station st;
        st.fillAndBackUp(2);
        for (const QString &name : st.generationFolders())
            QVERIFY(QDir(QDir(st.backupDirectory()).filePath(name)).removeRecursively());
        QFile old(st.newest(QStringLiteral("ZF.db")));
        const QDateTime then(QDate(2024, 3, 1), QTime(18, 30, 0));
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(then, QFileDevice::FileModificationTime));
        old.close();
        st.start();
        const velm_d::Shooter s = st.data->PersTable().rows().first();
        st.data->AppendZfRows(s, {velm_d::ZfRow{true, 100.0, 100, 1.0, false, QDate(2026, 1, 6), QTime(9, 0)}});
        st.end();
        const QString kept = QDir(st.backupDirectory()).filePath(backup::generationName(then) + QStringLiteral("/ZF.db"));
        QCOMPARE(velmtest::rowsInFile(kept, QStringLiteral("ZF")), 2);
        QCOMPARE(velmtest::rowsInFile(st.newest(QStringLiteral("ZF.db")), QStringLiteral("ZF")), 3);
        QCOMPARE(st.generationFolders().size(), 2);
    }

    // Links and folders the program did not write are neither generations nor pruned: a link
    // into the data folder or a foreign one, a foreign folder, a folder holding only a link.
    void pruningLeavesLinksAndForeignFoldersAlone()
    {
        Station st;
        st.fillAndBackUp(1);
        QTemporaryDir foreign;
        writeBytes(QDir(foreign.path()).filePath(QStringLiteral("ZF.db")), "fremd");
        const QDir b(st.backupDirectory());
        QCOMPARE(::symlink("../../Daten", QFile::encodeName(b.filePath(QStringLiteral("2000-01-01_000000"))).constData()),
                 0);
        QVERIFY(QFileInfo(b.filePath(QStringLiteral("2000-01-01_000000/ZF.db"))).isFile()); // the link leads there
        QVERIFY(QFile::link(foreign.path(), b.filePath(QStringLiteral("2000-01-01_000001"))));
        QVERIFY(b.mkpath(QStringLiteral("2000-01-01_000002")));
        QVERIFY(QFile::copy(st.dataFile(QStringLiteral("ZF.db")), b.filePath(QStringLiteral("2000-01-01_000002/ZF.db"))));
        writeBytes(b.filePath(QStringLiteral("2000-01-01_000002/Notizen.txt")), "meins");
        QVERIFY(b.mkpath(QStringLiteral("2000-01-01_000003")));
        QVERIFY(QFile::link(st.dataFile(QStringLiteral("PT.db")), b.filePath(QStringLiteral("2000-01-01_000003/ZF.db"))));
        for (int run = 1; run <= backup::kGenerationsKept + 2; ++run)
            backUpZfAt(st, QDateTime(QDate(2030, 1, 1), QTime(run, 0)));

        QCOMPARE(velmtest::rowsInFile(st.dataFile(QStringLiteral("ZF.db")), QStringLiteral("ZF")),
                 1 + backup::kGenerationsKept + 2);
        QCOMPARE(bytesOf(QDir(foreign.path()).filePath(QStringLiteral("ZF.db"))), QByteArray("fremd"));
        for (const QString &name : {QStringLiteral("2000-01-01_000000"), QStringLiteral("2000-01-01_000001")})
            QVERIFY(QFileInfo(b.filePath(name)).isSymLink());
        QVERIFY(QFileInfo::exists(b.filePath(QStringLiteral("2000-01-01_000002/ZF.db"))));
        QVERIFY(QFileInfo::exists(b.filePath(QStringLiteral("2000-01-01_000002/Notizen.txt"))));
        QVERIFY(QFileInfo(b.filePath(QStringLiteral("2000-01-01_000003/ZF.db"))).isSymLink());
        QVERIFY(QFileInfo::exists(st.dataFile(QStringLiteral("PT.db"))));
        QCOMPARE(goodZfCopies(st).size(), backup::kGenerationsKept);
        for (const QString &name : st.generationFolders())
            QVERIFY2(!name.startsWith(QLatin1String("2000")), qPrintable(name));
    }

    // The newest good copy is a copy of its own: editing it leaves the dated one as it was, and
    // a second name from before (a hard link) is made a copy of its own at the next backup.
    // Copies and manifests are the owner's alone.
    void copiesAreIndependentAndPrivate()
    {
        Station st;
        st.fillAndBackUp(2);
        const QString generation = QDir(st.backupDirectory()).filePath(st.generationFolders().last());
        const QString dated = QDir(generation).filePath(QStringLiteral("ZF.db"));
        const QByteArray before = bytesOf(dated);
        QCOMPARE(linksOf(st.newest(QStringLiteral("ZF.db"))), quint64(1));
        QVERIFY(execOn(st.newest(QStringLiteral("ZF.db")), {QStringLiteral("DELETE FROM ZF")}));
        QCOMPARE(bytesOf(dated), before);
        QCOMPARE(velmtest::rowsInFile(dated, QStringLiteral("ZF")), 2);

        const QString pt = st.newest(QStringLiteral("PT.db"));
        QVERIFY(QFile::remove(pt));
        QCOMPARE(::link(QFile::encodeName(QDir(generation).filePath(QStringLiteral("PT.db"))).constData(),
                        QFile::encodeName(pt).constData()),
                 0);
        backUpZfAt(st, QDateTime(QDate(2030, 1, 1), QTime(1, 0)));
        QCOMPARE(linksOf(pt), quint64(1));
        QCOMPARE(bytesOf(pt), bytesOf(QDir(generation).filePath(QStringLiteral("PT.db"))));

        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther;
        QStringList files = {st.newest(QStringLiteral("ZF.db")), st.newest(QStringLiteral("PT.db"))};
        for (const QString &name : st.generationFolders())
            for (const QString &file : QDir(QDir(st.backupDirectory()).filePath(name)).entryList(QDir::Files))
                files << QDir(st.backupDirectory()).filePath(name + QLatin1Char('/') + file);
        for (const QString &file : std::as_const(files))
            QVERIFY2(!(QFileInfo(file).permissions() & others), qPrintable(file));

        // A backup folder shared through its group (setgid): the group may read and write, others not.
        QCOMPARE(::chmod(QFile::encodeName(st.backupDirectory()).constData(), 02770), 0);
        backUpZfAt(st, QDateTime(QDate(2030, 1, 1), QTime(2, 0)));
        const QString shared = QDir(st.backupDirectory()).filePath(QStringLiteral("2030-01-01_020000"));
        for (const QString &file : {QDir(shared).filePath(QStringLiteral("ZF.db")),
                                    QDir(shared).filePath(backup::kManifestName), st.newest(QStringLiteral("ZF.db"))}) {
            const QFileDevice::Permissions p = QFileInfo(file).permissions();
            QVERIFY2((p & QFileDevice::ReadGroup) && (p & QFileDevice::WriteGroup), qPrintable(file));
            QVERIFY2(!(p & (QFileDevice::ReadOther | QFileDevice::WriteOther)), qPrintable(file));
        }
    }

    // Damaged copies left by kills of older programs never count among the ten kept: the ten
    // newest good copies stay, damaged ones older than them go, and so do the hidden leftovers of
    // a generation never finished.
    void damagedLeftoversDoNotCountAmongTheTen()
    {
        Station st;
        st.fillAndBackUp(1);
        const QDir b(st.backupDirectory());
        const QByteArray sound = bytesOf(st.dataFile(QStringLiteral("ZF.db")));
        QStringList damaged;
        for (int hour = 0; hour < 6; ++hour) {
            const QString name = backup::generationName(QDateTime(QDate(2030, 1, 1), QTime(hour, 30)));
            QVERIFY(b.mkpath(name));
            damaged << name;
            if (hour % 2 == 0) {
                writeBytes(b.filePath(name + QStringLiteral("/ZF.db")), QByteArray());
            } else {
                writeBytes(b.filePath(name + QStringLiteral("/ZF.db")), sound.left(sound.size() / 2));
                writeBytes(b.filePath(name + QStringLiteral("/ZF.db-journal")), QByteArray(512, 'x'));
            }
        }
        const QString staging = b.filePath(backup::kStagingPrefix + QStringLiteral("2030-01-01_003000"));
        QVERIFY(b.mkpath(staging));
        writeBytes(QDir(staging).filePath(QStringLiteral("ZF.db")), sound.left(100));

        QStringList good;
        for (int hour = 1; hour <= backup::kGenerationsKept + 2; ++hour) {
            const QDateTime when(QDate(2030, 1, 1), QTime(hour, 0));
            backUpZfAt(st, when);
            good << backup::generationName(when);
        }
        QCOMPARE(goodZfCopies(st), good.mid(2));
        for (int hour = 0; hour < 6; ++hour) // those older than the tenth good copy went
            QCOMPARE(QFileInfo::exists(b.filePath(damaged[hour])), hour >= 3);
        QVERIFY(!QFileInfo::exists(staging));
        QCOMPARE(velmtest::rowsInFile(st.newest(QStringLiteral("ZF.db")), QStringLiteral("ZF")), 1 + 12);
    }

    // A generation is written under a hidden name and named only with its manifest in place.
    void aGenerationIsNamedOnlyWhenComplete()
    {
        Station st;
        st.fillAndBackUp(1);
        const velm_d::sqlite::TableFile &zf = *velm_d::sqlite::tableFileByName(QStringLiteral("ZF.db"));
        QVERIFY(execOn(st.dataFile(zf.file), {QStringLiteral("INSERT INTO ZF (Name) VALUES ('x')")}));
        const QStringList before = st.generationFolders();
        {
            backup::GenerationWriter writer(st.backupDirectory(), QDateTime(QDate(2030, 1, 1), QTime(1, 0)));
            writer.save(zf, st.dataFile(zf.file));
            QCOMPARE(st.generationFolders(), before);
            QCOMPARE(QDir(st.backupDirectory())
                         .entryList({backup::kStagingPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden)
                         .size(),
                     1);
            // Dropped without commit (a failure before the end): nothing stays.
        }
        QCOMPARE(QDir(st.backupDirectory())
                     .entryList({backup::kStagingPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden)
                     .size(),
                 0);
        backUpZfAt(st, QDateTime(QDate(2030, 1, 1), QTime(2, 0)));
        const QString made = st.generationFolders().last();
        QCOMPARE(made, QStringLiteral("2030-01-01_020000"));
        QVERIFY(QFileInfo(QDir(st.backupDirectory()).filePath(made + QLatin1Char('/') + backup::kManifestName)).isFile());
    }

    // The backup folder itself may be a link to a second drive: its generations still count.
    void aBackupFolderThatIsALinkStillWorks()
    {
        Station st;
        st.fillAndBackUp(1);
        QTemporaryDir drive;
        const QString moved = QDir(drive.path()).filePath(QStringLiteral("Backup"));
        QVERIFY(QDir().rename(st.backupDirectory(), moved));
        QVERIFY(QFile::link(moved, st.backupDirectory()));
        for (int run = 1; run <= backup::kGenerationsKept + 1; ++run)
            backUpZfAt(st, QDateTime(QDate(2030, 1, 1), QTime(run, 0)));
        QCOMPARE(goodZfCopies(st).size(), backup::kGenerationsKept);
        QCOMPARE(goodZfCopies(st).last(), QStringLiteral("2030-01-01_110000"));
        QCOMPARE(velmtest::rowsInFile(st.newest(QStringLiteral("ZF.db")), QStringLiteral("ZF")), 1 + 11);
    }

    // A restore plan that cannot be read is neither finished nor guessed at: the program does
    // not open the tables and says what to do.
    void anUnreadableRestorePlanStopsTheStart()
    {
        Station st;
        st.fillAndBackUp(1);
        const QByteArray zf = bytesOf(st.dataFile(QStringLiteral("ZF.db")));
        writeBytes(backup::restoreJournalPath(st.dataDirectory()), "{kaputt");
        st.env.expectError(QStringLiteral("nicht lesbar"));
        st.start();
        QVERIFY2(st.startError.contains(QStringLiteral("nicht lesbar")), qPrintable(st.startError));
        QCOMPARE(bytesOf(st.dataFile(QStringLiteral("ZF.db"))), zf);
        QVERIFY(QFileInfo::exists(backup::restoreJournalPath(st.dataDirectory())));
    }

    void generationNames()
    {
        const QDateTime when(QDate(2026, 1, 5), QTime(20, 15, 3));
        QCOMPARE(backup::generationName(when), QStringLiteral("2026-01-05_201503"));
        QCOMPARE(backup::generationTime(QStringLiteral("2026-01-05_201503")), when);
        QCOMPARE(backup::generationTime(QStringLiteral("2026-01-05_201503_2")), when);
        QVERIFY(!backup::generationTime(QStringLiteral("Urlaubsfotos")).isValid());
        QVERIFY(!backup::generationTime(QStringLiteral("2026-13-05_201503")).isValid());
        QVERIFY(backup::farFewerRows(0, 1));
        QVERIFY(backup::farFewerRows(1, 4));
        QVERIFY(!backup::farFewerRows(2, 4));
        QVERIFY(!backup::farFewerRows(0, 0));
    }
};

QTEST_MAIN(BackupGenerationsTest)
#include "tst_backup_generations.moc"
