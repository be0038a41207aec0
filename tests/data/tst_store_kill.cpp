// A station killed while it stores: a child process opens the tables and stores series of
// attempts without pause until it is killed with SIGKILL at a random moment (during start-up,
// inside a transaction, between two). After every kill each series is in its table whole or
// not at all, and every table file passes SQLite's integrity check.

#include "velm_d_fixture.h"

#include "data/velm_d.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

using namespace velm;

namespace {

constexpr int kKills = 100;

// Series carry their number in a field of every row and their length in another, so a part
// of a series shows up as a number with too few rows.
int storeUntilKilled(const QString &programDirectory, const QString &configDirectory, quint32 seed)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configDirectory);
    globalf::SetProgramDirectory(programDirectory);
    globalf::SetMessageAnswerer([](const globalf::MessageRequest &request) {
        qWarning("%s", qPrintable(request.text.trimmed()));
        return globalf::MessageAnswer::Ok;
    });
    QRandomGenerator random(seed);
    // One kill in four lands anywhere from the start on (start-up, tables being created or
    // checked); the others while series are being stored.
    static std::atomic<bool> open{false};
    const bool duringStartUp = random.bounded(4) == 0;
    const int delayUs = random.bounded(duringStartUp ? 150'000 : 120'000);
    std::thread([duringStartUp, delayUs] {
        while (!duringStartUp && !open)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        ::kill(::getpid(), SIGKILL);
    }).detach();

    velm_d::TData data;
    data.PrepareAlias();
    data.OpenTables();
    open = true;
    if (data.PersTable().isEmpty()) {
        velm_d::Shooter s;
        s.name = QStringLiteral("Kill");
        s.vorname = QStringLiteral("Test");
        data.PersTable().append(s);
    }
    const velm_d::Shooter shooter = data.PersTable().rows().first();
    for (int n = 0;; ++n) {
        const int series = int(seed % 100000) * 10000 + n;
        velmtest::appendNumberedSeries(data, shooter, n, series, 1 + random.bounded(40));
    }
}

QString checkTables(const QString &dataDirectory, int *series)
{
    const QString name = QStringLiteral("kill_check");
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.open();
        QSqlQuery q(db);
        const QStringList files = {QStringLiteral("PersData.DB"), QStringLiteral("ZF.db"), QStringLiteral("PT.db"),
                                   QStringLiteral("AZG.db")};
        const QStringList schemas = {QStringLiteral("pers"), QStringLiteral("zf"), QStringLiteral("pt"),
                                     QStringLiteral("azg")};
        for (int i = 0; i < files.size(); ++i) {
            const QString path = QDir(dataDirectory).filePath(files[i]);
            if (!QFileInfo::exists(path))
                continue; // killed before it was created
            // Attached read-write, as the program opens it: a journal left by the kill is rolled back.
            q.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + schemas[i]);
            q.addBindValue(path);
            if (!q.exec())
                return QStringLiteral("%1 cannot be attached").arg(files[i]);
            if (!q.exec(QStringLiteral("PRAGMA %1.integrity_check").arg(schemas[i])) || !q.next()
                || q.value(0).toString() != QLatin1String("ok"))
                return QStringLiteral("%1: integrity_check says %2").arg(files[i], q.value(0).toString());
            q.finish();
        }
        // Series number, its length, and how many rows of it are stored.
        const QStringList checks = {
            QStringLiteral("SELECT Mittelwert, ZF_AZG, count(*) FROM zf.ZF GROUP BY Mittelwert"),
            QStringLiteral("SELECT PT1Min, PTHoehe, count(*) FROM pt.PT GROUP BY PT1Min"),
            QStringLiteral("SELECT AZGMin, AZG, count(*) FROM azg.AZG GROUP BY AZGMin"),
        };
        for (const QString &sql : checks) {
            if (!q.exec(sql))
                continue; // that table was not created yet
            while (q.next()) {
                ++*series;
                if (q.value(1).toInt() != q.value(2).toInt())
                    problem = QStringLiteral("series %1 has %2 of %3 rows (%4)")
                                  .arg(q.value(0).toString(), q.value(2).toString(), q.value(1).toString(), sql);
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return problem;
}

} // namespace

class StoreKillTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everySeriesIsWholeOrAbsentAfterEachKill()
    {
        velmtest::TestEnvironment env;
        const QString dataDirectory = QDir::cleanPath(env.programDirectory() + QStringLiteral("/../Daten"));
        int kills = 0;
        int series = 0;
        for (int run = 0; run < kKills; ++run) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--store-until-killed"), env.programDirectory(), env.configDirectory(),
                         QString::number(run + 1)});
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            ++kills;
            series = 0;
            const QString problem = checkTables(dataDirectory, &series);
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("after kill %1: %2").arg(kills).arg(problem)));
        }
        QCOMPARE(kills, kKills);
        qInfo("%d kills, %d whole series stored", kills, series);
        QVERIFY(series > 0); // the kills did not all land before the first store
    }
};

int main(int argc, char *argv[])
{
    if (argc == 5 && qstrcmp(argv[1], "--store-until-killed") == 0) {
        QCoreApplication app(argc, argv);
        return storeUntilKilled(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                QString::fromLatin1(argv[4]).toUInt());
    }
    QCoreApplication app(argc, argv);
    StoreKillTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_store_kill.moc"
