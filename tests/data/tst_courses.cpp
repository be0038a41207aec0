/*
 * Tests how courses are encoded and decoded, the plateau reference curve, and whether ZF rows and
 * their courses survive a process kill together. The crash test seeds a data folder with one
 * stored row, then for each step copies it to a fresh folder and starts this same binary as a
 * child that runs only storeUntilKilled, with the folder and kill step passed in environment
 * variables. The parent then reopens that folder and uses lookAt to check the counts and courses.
 * The loop ends at the first child that exits normally. The registry setting for the data folder
 * has to be written before TData opens its tables.
 */
#include "kill_vfs_fixture.h"
#include "velm_d_fixture.h"

#include "data/courses.h"
#include "data/velm_d.h"
#include "shared/registry.h"

#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace velm;

using velm_d::Course;
using velm_d::ResultKind;
using velm_d::ZfRow;

namespace {

const QDate kDay(2026, 12, 7);

// A course that differs from step to step and from attempt to attempt.
Course rampCourse(int length, int seed)
{
    Course c(length);
    for (int i = 0; i < length; ++i)
        c[i] = quint16((seed * 37 + i * 3) % 700);
    return c;
}

ZfRow zfRow(int seed, const QTime &time)
{
    ZfRow r;
    r.ergebnis = true;
    r.mittelwert = 100.0;
    r.zfAzg = 100;
    // The seed is kept in ZFMin so lookAt can recover it: seed 12 is stored as 1.2 and read back
    // as qRound(12.0) = 12.
    r.zfMin = seed / 10.0;
    r.datum = kDay;
    r.zeit = time;
    r.course = rampCourse(400, seed);
    return r;
}

// The two counts a crash test compares, and whether every row has exactly its course.
struct Stored {
    // A failed count query leaves -1, which can never pass the test's check for 1 or 4.
    int rows = -1;
    int courses = -1;
    bool matching = false;
};

Stored lookAt(velm_d::TData &data)
{
    Stored s;
    QSqlQuery q(data.database());
    if (q.exec(QStringLiteral("SELECT count(*) FROM ZF")) && q.next())
        s.rows = q.value(0).toInt();
    if (q.exec(QStringLiteral("SELECT count(*) FROM Verlauf")) && q.next())
        s.courses = q.value(0).toInt();
    // Starts true and is cleared by any row whose course is missing or differs from the ramp
    // rebuilt from its seed.
    s.matching = true;
    QSqlQuery rows(data.database());
    rows.exec(QStringLiteral("SELECT Nr, ZFMin FROM ZF ORDER BY Nr"));
    while (rows.next()) {
        const std::optional<Course> c = data.ReadCourse(ResultKind::ZF, rows.value(0).toLongLong());
        if (!c || *c != rampCourse(400, qRound(rows.value(1).toDouble() * 10)))
            s.matching = false;
    }
    return s;
}

// The series the crash test stores: three attempts with their courses.
QVector<ZfRow> crashSeries()
{
    // Three rows plus the one stored beforehand make 4 after a complete store.
    return {zfRow(11, QTime(10, 0, 1)), zfRow(12, QTime(10, 0, 2)), zfRow(13, QTime(10, 0, 3))};
}

void useDataDirectory(const QString &directory)
{
    // TData takes its data folder from this key, so it must be written before OpenTables.
    registry::writeString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DBInstallDir"), directory);
}

} // namespace

class TestCourses : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodingKeepsEveryValue()
    {
        const Course values = {0, 1, 255, 256, 4095, 32768, 65535};
        const QByteArray blob = velm_d::EncodeCourse(values);
        // Seven values at two bytes each make 14 bytes.
        QCOMPARE(blob.size(), 14);
        // Least significant byte first, on every machine.
        QCOMPARE(blob.mid(4, 4), QByteArray("\xff\x00\x00\x01", 4));
        QCOMPARE(velm_d::DecodeCourse(blob), std::optional<Course>(values));
        QCOMPARE(velm_d::DecodeCourse(QByteArray()), std::optional<Course>(Course()));
        // An odd byte count cannot hold whole values, so decoding fails.
        QVERIFY(!velm_d::DecodeCourse(QByteArray("abc")));
        // Out-of-range grams are clamped to 0 and 65535.
        QCOMPARE(velm_d::CourseGrams(-3), quint16(0));
        QCOMPARE(velm_d::CourseGrams(70000), quint16(65535));
        QCOMPARE(velm_d::CourseGrams(812), quint16(812));
    }

    void plateauReferenceFollowsTheDrawnCourse_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("grams");
        // Plateau at 60 % of 500 g.
        QTest::newRow("still") << 0.5 << 0.0;
        QTest::newRow("one second") << 1.0 << 0.0;
        QTest::newRow("half way up") << 1.5 << 150.0;
        QTest::newRow("plateau reached") << 2.0 << 300.0;
        QTest::newRow("plateau") << 5.0 << 300.0;
        QTest::newRow("plateau ends") << 8.0 << 300.0;
        QTest::newRow("rising to the shot") << 9.0 << 400.0;
        QTest::newRow("shot") << 10.0 << 500.0;
    }
    void plateauReferenceFollowsTheDrawnCourse()
    {
        QFETCH(double, seconds);
        QFETCH(double, grams);
        QCOMPARE(velm_d::PlateauReferenceGrams(seconds, 60, 500), grams);
    }

    // The child of the crash test: stores the crash series and is killed at the step it is
    // told. Skipped when run on its own.
    void storeUntilKilled()
    {
        const QString directory = qEnvironmentVariable("VELM_KILL_DIRECTORY");
        if (directory.isEmpty())
            QSKIP("runs only as the child of killedStoreLeavesRowsAndCoursesTogether");
        velmtest::TestEnvironment env;
        useDataDirectory(directory);
        velmtest::killvfs::install();
        velm_d::TData data;
        data.OpenTables();
        velm_d::Shooter anna;
        anna.name = QStringLiteral("Meier");
        anna.vorname = QStringLiteral("Anna");
        // A child killed at this step ends abnormally. Otherwise it runs the store through and
        // prints how many steps it took.
        velmtest::killvfs::arm(qEnvironmentVariableIntValue("VELM_KILL_AT_STEP"));
        data.AppendZfRows(anna, crashSeries());
        velmtest::killvfs::disarm();
        std::printf("steps %d\n", velmtest::killvfs::steps());
        std::fflush(stdout);
    }

    // A kill at any moment of a store leaves the series whole or not at all, rows and
    // courses alike: the tables are written in one transaction across their files.
    void killedStoreLeavesRowsAndCoursesTogether()
    {
        velmtest::TestEnvironment env;
        QTemporaryDir work;
        const QString start = work.filePath(QStringLiteral("start"));
        QVERIFY(QDir().mkpath(start)); // a folder named in the settings that is missing is told
        {
            useDataDirectory(start);
            velm_d::TData data;
            data.OpenTables();
            velm_d::Shooter anna;
            anna.name = QStringLiteral("Meier");
            anna.vorname = QStringLiteral("Anna");
            data.PersTable().append(anna);
            data.AppendZfRows(anna, {zfRow(10, QTime(9, 0))}); // stored before
        }
        int killed = 0;
        for (int step = 1;; ++step) {
            QVERIFY2(step < 1000, "the store never ran to its end");
            const QString run = work.filePath(QStringLiteral("run%1").arg(step));
            QDir().mkpath(run);
            // Each step starts from its own copy, so half-written files from an earlier kill never
            // carry over.
            for (const QString &file : QDir(start).entryList(QDir::Files))
                QVERIFY(QFile::copy(QDir(start).filePath(file), QDir(run).filePath(file)));

            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("VELM_KILL_DIRECTORY"), run);
            environment.insert(QStringLiteral("VELM_KILL_AT_STEP"), QString::number(step));
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("storeUntilKilled")});
            QVERIFY(child.waitForFinished(60000));
            const bool completed = child.exitStatus() == QProcess::NormalExit;
            if (completed)
                QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
            else
                ++killed;

            // The parent reopens the child's folder and looks at what the kill left behind.
            useDataDirectory(run);
            velm_d::TData data;
            data.OpenTables();
            const Stored s = lookAt(data);
            const QByteArray where = QByteArray("killed at step ") + QByteArray::number(step);
            // Any mix of counts, such as 4 rows with 1 course, means the store was cut between
            // tables.
            QVERIFY2((s.rows == 1 && s.courses == 1) || (s.rows == 4 && s.courses == 4),
                     where + ": " + QByteArray::number(s.rows) + " rows, " + QByteArray::number(s.courses) + " courses");
            QVERIFY2(s.matching, where.constData());
            if (completed) {
                QCOMPARE(s.rows, 4);
                break;
            }
        }
        // More than five kills are required, so a store that finishes almost at once does not pass
        // trivially.
        QVERIFY(killed > 5);
    }
};

QTEST_MAIN(TestCourses)
#include "tst_courses.moc"
