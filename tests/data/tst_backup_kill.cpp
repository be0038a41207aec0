// One station killed again and again (SIGKILL, as a power cut of the program would): while it
// stores series, during its exit backup, and in the middle of a restore. The kills land at
// chosen steps (a file step of SQLite, or a step of writing a generation or of a restore), so a
// run is the same every time. After every kill, and after what the next start does about a
// restore cut short, nothing is lost or mixed:
//   - every series the station reported as stored is in its table, whole;
//   - every table file passes SQLite's integrity check;
//   - every generation that is listed loads, and the newest good copies do;
//   - after a restore the tables are all from the restored generation, or all as before.
//
// In the suite a short run; by hand any number of kills (scripts/kill-loop.sh):
//   tests/bin/data_tst_backup_kill --kills 300

#include "data/backup_generations.h"
#include "data/sqlite_store.h"
#include "data/velm_d.h"
#include "kill_vfs_fixture.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"
#include "support/test_environment.h"
#include "velm_d_fixture.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using namespace velm;

namespace backup = velm_d::backup;

namespace {

int g_kills = 30; // by phase in turn: store, exit backup, restore

// ---- The station as a child process ---------------------------------------------------------

int g_killAtStep = 0;
int g_steps = 0;
QByteArray g_killStepName; // count only the steps of this name when set

void countStep(const char *name)
{
    if (!g_killStepName.isEmpty() && g_killStepName != name)
        return;
    if (++g_steps == g_killAtStep)
        ::kill(::getpid(), SIGKILL);
}

// "7" kills at the 7th step, "table swapped:2" at the second step of that name.
void armSteps(const QString &at)
{
    const int colon = at.lastIndexOf(QLatin1Char(':'));
    g_killStepName = colon < 0 ? QByteArray() : at.left(colon).toUtf8();
    g_killAtStep = at.mid(colon + 1).toInt();
    backup::setStepHook(countStep);
}

void childSetUp(const QString &programDirectory, const QString &configDirectory)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configDirectory);
    globalf::SetProgramDirectory(programDirectory);
    globalf::SetMessageAnswerer([](const globalf::MessageRequest &request) {
        qWarning("%s", qPrintable(request.text.trimmed()));
        return globalf::MessageAnswer::Ok;
    });
    globalf::SetWaitFunction([](int) {});
}

// Series carry their number in a field of every row and their length in another. A series is
// reported (in `committed`) only once the program said it was stored.
void storeSeries(velm_d::TData &data, int series, int size, QFile &committed)
{
    const QString kind = velmtest::appendNumberedSeries(data, data.PersTable().rows().first(), series, series, size);
    committed.write(QStringLiteral("%1 %2 %3\n").arg(kind).arg(series).arg(size).toLatin1());
    committed.flush();
    ::fsync(committed.handle());
}

void openStation(velm_d::TData &data)
{
    data.PrepareAlias();
    data.OpenTables();
    if (data.PersTable().isEmpty()) {
        velm_d::Shooter s;
        s.name = QStringLiteral("Kill");
        s.vorname = QStringLiteral("Test");
        data.PersTable().append(s);
    }
}

// mode: store (killed at a SQLite file step), backup-vfs / backup-step (the exit backup killed at
// a SQLite file step or at a step of writing the generation), restore (killed at a restore step).
int child(const QStringList &args)
{
    const QString mode = args[0];
    childSetUp(args[1], args[2]);
    const QString committedPath = args[3];
    const int killAt = args[4].toInt();
    const QString stepAt = args[4];
    const int firstSeries = args[5].toInt();
    velmtest::killvfs::install();
    QFile committed(committedPath);
    if (!committed.open(QIODevice::Append))
        return 3;
    if (mode == QLatin1String("restore")) {
        const QString dataDirectory = velm_d::CurrentDataDirectory().directory;
        backup::DataDirectoryLock lock;
        if (lock.acquire(dataDirectory, backup::DataDirectoryLock::Mode::Exclusive)
            != backup::DataDirectoryLock::Result::Acquired)
            return 4;
        armSteps(stepAt);
        const backup::RestoreOutcome outcome = backup::restoreGeneration(dataDirectory, backup::BackupDirectory(), args[6],
                                                                         QDateTime::currentDateTime());
        if (!outcome.error.isEmpty())
            qWarning("%s", qPrintable(outcome.error));
        return outcome.error.isEmpty() ? 0 : 1;
    }
    velm_d::TData data;
    openStation(data);
    if (mode == QLatin1String("store")) {
        velmtest::killvfs::arm(killAt);
        for (int n = 0; n < 60; ++n)
            storeSeries(data, firstSeries + n, 1 + (firstSeries + n) % 23, committed);
        return 0;
    }
    for (int n = 0; n < 2; ++n)
        storeSeries(data, firstSeries + n, 1 + (firstSeries + n) % 23, committed);
    data.CloseSession();
    if (mode == QLatin1String("backup-vfs")) {
        velmtest::killvfs::arm(killAt);
    } else {
        armSteps(stepAt);
    }
    data.BackupTables(backup::BackupDirectory());
    return 0;
}

// ---- Checks --------------------------------------------------------------------------------

struct TableState {
    QString problem;   // empty when the file passes its integrity check
    QByteArray digest; // of every row, in order
};

// Opened read-write, as the program opens it: a journal left by a kill is rolled back first.
TableState stateOf(const QString &path, const velm_d::sqlite::TableFile &t)
{
    static int n = 0;
    const QString name = QStringLiteral("kill_state_%1").arg(++n);
    TableState state;
    if (!QFileInfo::exists(path)) {
        state.problem = QStringLiteral("missing");
        return state;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QSqlQuery q(db);
        if (!db.open()) {
            state.problem = QStringLiteral("cannot be opened");
        } else if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next()
                   || q.value(0).toString() != QLatin1String("ok")) {
            state.problem = QStringLiteral("integrity_check: ") + q.value(0).toString();
        } else {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (q.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t.table))) {
                while (q.next())
                    for (int i = 0; i < q.record().count(); ++i)
                        hash.addData(q.value(i).toString().toUtf8() + '\x1f');
            }
            state.digest = hash.result();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return state;
}

using Digests = QMap<QString, QByteArray>;

struct Figures {
    int kills[3] = {0, 0, 0};
    int completed = 0;
    int lostSeries = 0;
    int damagedTables = 0;
    int brokenGenerations = 0;
    int mixedRestores = 0;
    int finished = 0;
    int rolledBack = 0;
    int untold = 0;
    QStringList details;
};

class Station {
public:
    velmtest::TestEnvironment env;
    QString dataDirectory() const { return QDir::cleanPath(env.programDirectory() + QStringLiteral("/../Daten")); }
    QString backupDirectory() const { return QDir(env.programDirectory()).filePath(QStringLiteral("Backup")); }
    QString committedPath() const { return QDir(env.programDirectory()).filePath(QStringLiteral("committed.txt")); }

    // Exit status, or -1 for a kill.
    int run(const QStringList &args)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        child.setReadChannel(QProcess::StandardError);
        child.start(QCoreApplication::applicationFilePath(),
                    QStringList{QStringLiteral("--child"), args[0], env.programDirectory(), env.configDirectory(),
                                committedPath()}
                        + args.mid(1));
        if (!child.waitForFinished(120000))
            return -2;
        lastErrors = QString::fromLocal8Bit(child.readAllStandardError());
        return child.exitStatus() == QProcess::CrashExit ? -1 : child.exitCode();
    }
    QString lastErrors;

    Digests tables(Figures &f, const QString &when)
    {
        Digests digests;
        for (const velm_d::sqlite::TableFile &t : velm_d::sqlite::tableFiles()) {
            const TableState s = stateOf(QDir(dataDirectory()).filePath(t.file), t);
            if (!s.problem.isEmpty() && s.problem != QLatin1String("missing")) {
                ++f.damagedTables;
                f.details << QStringLiteral("%1: %2 %3").arg(when, t.file, s.problem);
            }
            digests.insert(t.file, s.digest);
        }
        return digests;
    }

    // Every series reported as stored is there, whole.
    void checkCommitted(Figures &f, const QString &when)
    {
        QFile file(committedPath());
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QMap<QString, QString> sql = {
            {QStringLiteral("zf"), QStringLiteral("SELECT count(*) FROM ZF WHERE Mittelwert = ? AND ZF_AZG = ?")},
            {QStringLiteral("pt"), QStringLiteral("SELECT count(*) FROM PT WHERE PT1Min = ? AND PTHoehe = ?")},
            {QStringLiteral("azg"), QStringLiteral("SELECT count(*) FROM AZG WHERE AZGMin = ? AND AZG = ?")}};
        const QMap<QString, QString> files = {{QStringLiteral("zf"), QStringLiteral("ZF.db")},
                                              {QStringLiteral("pt"), QStringLiteral("PT.db")},
                                              {QStringLiteral("azg"), QStringLiteral("AZG.db")}};
        const QString name = QStringLiteral("kill_committed");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QStringLiteral(":memory:"));
            db.open();
            QSqlQuery q(db);
            for (auto it = files.cbegin(); it != files.cend(); ++it)
                q.exec(
                    QStringLiteral("ATTACH DATABASE '%1' AS %2").arg(QDir(dataDirectory()).filePath(it.value()), it.key()));
            for (const QByteArray &line : file.readAll().split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() != 3)
                    continue;
                const QString kind = QString::fromLatin1(parts[0]);
                q.prepare(QString(sql.value(kind)).replace(QStringLiteral("FROM "), QStringLiteral("FROM %1.").arg(kind)));
                q.addBindValue(parts[1].toDouble());
                q.addBindValue(parts[2].toInt());
                if (!q.exec() || !q.next() || q.value(0).toInt() != parts[2].toInt()) {
                    ++f.lostSeries;
                    f.details << QStringLiteral("%1: series %2 %3 has %4 of %5 rows")
                                     .arg(when, kind, QString::fromLatin1(parts[1]), q.value(0).toString(),
                                          QString::fromLatin1(parts[2]));
                }
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

    // After a restore the station holds what the tables hold: rows reported before that the
    // restored generation lacks are gone on purpose.
    void rebaseCommitted() { QFile::remove(committedPath()); }

    // Every generation listed loads, and so does every newest good copy.
    void checkGenerations(Figures &f, const QString &when)
    {
        for (const backup::Generation &g : backup::listGenerations(backupDirectory(), false)) {
            for (auto c = g.copies.cbegin(); c != g.copies.cend(); ++c) {
                if (c->carried)
                    continue;
                const TableState s = stateOf(c->path, *velm_d::sqlite::tableFileByName(c.key()));
                const bool listedGood = g.name == backup::kNewestName || !g.manifest || c->check.usable;
                if (listedGood && !s.problem.isEmpty()) {
                    ++f.brokenGenerations;
                    f.details << QStringLiteral("%1: generation %2 %3 %4").arg(when, g.name, c.key(), s.problem);
                }
            }
        }
    }

    // The digests of a generation as listed (tables it carries included).
    Digests generationDigests(const QString &name)
    {
        Digests digests;
        for (const backup::Generation &g : backup::listGenerations(backupDirectory(), false))
            if (g.name == name)
                for (auto c = g.copies.cbegin(); c != g.copies.cend(); ++c)
                    digests.insert(c.key(), stateOf(c->path, *velm_d::sqlite::tableFileByName(c.key())).digest);
        return digests;
    }
};

} // namespace

class BackupKillTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingIsLostOrMixedAfterAnyKill()
    {
        Station st;
        st.env.expectError(QStringLiteral("Wiederherstellung"));
        Figures f;
        int series = 1;
        // A first life: tables with rows and two generations.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(st.run({QStringLiteral("backup-step"), QStringLiteral("0"), QString::number(series)}), 0);
            series += 2;
        }
        for (int k = 0; k < g_kills; ++k) {
            const int phase = k % 3;
            const int round = k / 3;
            const QString when = QStringLiteral("kill %1").arg(k + 1);
            int status = 0;
            if (phase == 0) {
                status = st.run({QStringLiteral("store"), QString::number(1 + (round * 37) % 400), QString::number(series)});
                series += 60;
            } else if (phase == 1) {
                const bool vfs = round % 2 == 1;
                status = st.run({vfs ? QStringLiteral("backup-vfs") : QStringLiteral("backup-step"),
                                 QString::number(vfs ? 1 + (round * 11) % 120 : 1 + (round / 2) % 16),
                                 QString::number(series)});
                series += 2;
            } else {
                const QVector<backup::Generation> listed = backup::listGenerations(st.backupDirectory(), false);
                const QString target = listed.value(1 + round % qMax(1, int(listed.size()) - 1)).name;
                const Digests before = st.tables(f, when);
                const Digests wanted = st.generationDigests(target);
                status = st.run({QStringLiteral("restore"), QString::number(1 + (round * 3) % 40), QString::number(series),
                                 target});
                // What the next start does: finish or roll back, and say which.
                const backup::RecoveryOutcome recovered = backup::recoverInterruptedRestore(st.dataDirectory());
                if (status == -1) {
                    if (recovered.kind == backup::RecoveryOutcome::Kind::Finished)
                        ++f.finished;
                    else if (recovered.kind == backup::RecoveryOutcome::Kind::RolledBack)
                        ++f.rolledBack;
                    else if (recovered.kind == backup::RecoveryOutcome::Kind::Nothing)
                        ; // killed before anything was staged, or after the journal went
                    else
                        f.details << when + QStringLiteral(": ") + recovered.message;
                    if (recovered.kind != backup::RecoveryOutcome::Kind::Nothing && recovered.message.isEmpty())
                        ++f.untold;
                }
                const Digests after = st.tables(f, when);
                bool all = true;
                for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
                    all = all && after.value(it.key()) == it.value();
                if (all)
                    st.rebaseCommitted();
                else if (after != before) {
                    ++f.mixedRestores;
                    f.details << QStringLiteral("%1: restore of %2 left tables of neither").arg(when, target);
                }
                QVERIFY(!backup::restoreWasInterrupted(st.dataDirectory()));
            }
            if (status == -1)
                ++f.kills[phase];
            else if (status == 0)
                ++f.completed;
            else
                QFAIL(qPrintable(QStringLiteral("%1: child ended with %2: %3").arg(when).arg(status).arg(st.lastErrors)));
            st.tables(f, when);
            st.checkCommitted(f, when);
            st.checkGenerations(f, when);
        }
        // A last normal life of the station after all that.
        QCOMPARE(st.run({QStringLiteral("backup-step"), QStringLiteral("0"), QString::number(series)}), 0);
        st.checkCommitted(f, QStringLiteral("last run"));
        st.checkGenerations(f, QStringLiteral("last run"));

        const int kills = f.kills[0] + f.kills[1] + f.kills[2];
        qInfo("kills: %d (storing %d, exit backup %d, restore %d), runs not killed %d; restores cut short: "
              "finished %d, rolled back %d, untold %d",
              kills, f.kills[0], f.kills[1], f.kills[2], f.completed, f.finished, f.rolledBack, f.untold);
        qInfo("lost committed series %d, damaged tables %d, generations that do not load %d, mixed restores %d",
              f.lostSeries, f.damagedTables, f.brokenGenerations, f.mixedRestores);
        for (const QString &d : std::as_const(f.details))
            qWarning("%s", qPrintable(d));
        QVERIFY(f.details.isEmpty());
        QCOMPARE(f.untold, 0);
        // The chosen steps must really land in each phase, or the run proves little.
        QVERIFY(f.kills[0] > 0 && f.kills[1] > 0 && f.kills[2] > 0);
        QVERIFY(f.finished > 0 && f.rolledBack > 0);
    }

    // A restore cut short at chosen moments: the next start of the program, or velm-cli, finishes
    // it or rolls it back, and says which; the tables are then all of one generation.
    void nextStartOrToolFinishesOrRollsBackAndSaysSo_data()
    {
        QTest::addColumn<QString>("killAt");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("finished");
        QTest::newRow("staging, start") << "table staged:2"
                                        << "start" << false;
        QTest::newRow("plan written, start") << "journal written:2"
                                             << "start" << true;
        QTest::newRow("mid-swap, start") << "table set aside:3"
                                         << "start" << true;
        QTest::newRow("staging, backups") << "table staged:1"
                                          << "backups" << false;
        QTest::newRow("mid-swap, restore") << "table swapped:1"
                                           << "restore" << true;
    }
    void nextStartOrToolFinishesOrRollsBackAndSaysSo()
    {
        QFETCH(QString, killAt);
        QFETCH(QString, next);
        QFETCH(bool, finished);
        Station st;
        QDir().mkpath(st.backupDirectory());
        QCOMPARE(st.run({QStringLiteral("backup-step"), QStringLiteral("0"), QStringLiteral("1")}), 0);
        const QString target = backup::listGenerations(st.backupDirectory(), false).value(1).name;
        QCOMPARE(st.run({QStringLiteral("backup-step"), QStringLiteral("0"), QStringLiteral("3")}), 0);
        Figures f;
        const Digests before = st.tables(f, next);
        const Digests wanted = st.generationDigests(target);
        QVERIFY(before != wanted);
        QCOMPARE(st.run({QStringLiteral("restore"), killAt, QStringLiteral("5"), target}), -1);
        QVERIFY(backup::restoreWasInterrupted(st.dataDirectory()));

        const QString word = finished ? QStringLiteral("zu Ende geführt") : QStringLiteral("rückgängig gemacht");
        if (next == QLatin1String("start")) {
            st.env.expectError(word);
            qputenv("XDG_DATA_HOME", QFile::encodeName(st.env.programDirectory() + QStringLiteral("/user")));
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, st.env.configDirectory());
            {
                velm_d::TData data;
                data.PrepareAlias();
                data.OpenTables();
            }
            qunsetenv("XDG_DATA_HOME");
            QVERIFY2(st.env.messageTexts().join(QLatin1Char('|')).contains(word),
                     qPrintable(st.env.messageTexts().join(QLatin1Char('|'))));
        } else {
            const QString cli = QDir(st.env.programDirectory()).filePath(QStringLiteral("velm-cli"));
            QFile::copy(QStringLiteral(VELM_CLI_PATH), cli);
            QTemporaryDir user;
            const velmtest::ProgramRun r = velmtest::RunStationProgram(st.env, QStringLiteral("velm-cli"), user.path(),
                                                                       next == QLatin1String("restore")
                                                                           ? QStringList{QStringLiteral("restore"), target}
                                                                           : QStringList{next});
            QCOMPARE(r.status, 0);
            QVERIFY2(r.out.contains(word), qPrintable(r.out + r.err));
        }
        QVERIFY(!backup::restoreWasInterrupted(st.dataDirectory()));
        const Digests after = st.tables(f, next);
        QCOMPARE(after, finished || next == QLatin1String("restore") ? wanted : before);
        QVERIFY(f.details.isEmpty());
        // Nothing of the restore stays beside the tables.
        const QStringList left = QDir(st.dataDirectory())
                                     .entryList({QStringLiteral("*.restore*"), QStringLiteral("*.vorher*"),
                                                 QStringLiteral("velm-wiederherstellung*")});
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }
};

int main(int argc, char *argv[])
{
    if (argc >= 2 && qstrcmp(argv[1], "--child") == 0) {
        QApplication app(argc, argv); // the exit backup shows its wait window
        QStringList args = app.arguments().mid(2);
        return child(args);
    }
    QStringList rest;
    for (int i = 0; i < argc; ++i) {
        if (qstrcmp(argv[i], "--kills") == 0 && i + 1 < argc) {
            g_kills = QByteArray(argv[++i]).toInt();
            continue;
        }
        rest << QString::fromLocal8Bit(argv[i]);
    }
    QCoreApplication app(argc, argv);
    BackupKillTest test;
    return QTest::qExec(&test, rest);
}

#include "tst_backup_kill.moc"
