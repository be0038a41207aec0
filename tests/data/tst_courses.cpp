#include "kill_vfs_fixture.h"
#include "velm_d_fixture.h"

#include "data/courses.h"
#include "data/velm_d.h"
#include "shared/errors.h"
#include "shared/registry.h"

#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using velm_d::AzgRow;
using velm_d::Course;
using velm_d::PtRow;
using velm_d::ResultKind;
using velm_d::ZfRow;
using velmtest::DataFixture;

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

ZfRow zfRow(int seed, const QTime &time, bool withCourse = true)
{
    ZfRow r;
    r.ergebnis = true;
    r.mittelwert = 100.0;
    r.zfAzg = 100;
    r.zfMin = seed / 10.0;
    r.datum = kDay;
    r.zeit = time;
    if (withCourse)
        r.course = rampCourse(400, seed);
    return r;
}

QVector<qint64> keys(velm_d::TData &data, const QString &table)
{
    QVector<qint64> result;
    QSqlQuery q(data.database());
    q.exec(QStringLiteral("SELECT Nr FROM %1 ORDER BY Nr").arg(table));
    while (q.next())
        result << q.value(0).toLongLong();
    return result;
}

// The two counts a crash test compares, and whether every row has exactly its course.
struct Stored {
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
    return {zfRow(11, QTime(10, 0, 1)), zfRow(12, QTime(10, 0, 2)), zfRow(13, QTime(10, 0, 3))};
}

void useDataDirectory(const QString &directory)
{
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
        QCOMPARE(blob.size(), 14);
        // Least significant byte first, on every machine.
        QCOMPARE(blob.mid(4, 4), QByteArray("\xff\x00\x00\x01", 4));
        QCOMPARE(velm_d::DecodeCourse(blob), std::optional<Course>(values));
        QCOMPARE(velm_d::DecodeCourse(QByteArray()), std::optional<Course>(Course()));
        QVERIFY(!velm_d::DecodeCourse(QByteArray("abc")));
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

    // Each row of a series gets its own course, read back by the row's key; a row without
    // one has none, also where another course once sat under its key.
    void seriesStoresOneCoursePerRow()
    {
        DataFixture f;
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        QVector<ZfRow> rows;
        for (int i = 1; i <= 5; ++i)
            rows << zfRow(i, QTime(9, 0, i));
        rows[3].course.clear();
        f.data->AppendZfRows(anna, rows);
        const QVector<qint64> zf = keys(*f.data, QStringLiteral("ZF"));
        QCOMPARE(zf.size(), 5);
        for (int i = 0; i < 5; ++i) {
            const std::optional<Course> c = f.data->ReadCourse(ResultKind::ZF, zf[i]);
            if (i == 3) {
                QVERIFY(!c);
                continue;
            }
            QVERIFY(c);
            QCOMPARE(c->size(), 400);
            QCOMPARE(*c, rampCourse(400, i + 1));
        }
        QCOMPARE(f.count(QStringLiteral("Verlauf")), 4);

        // Plateau and trigger-weight rows keep theirs under their own table's keys.
        PtRow pt{1.0, 2.0, 3.0, 60, 500, kDay, QTime(11, 0)};
        pt.course = rampCourse(2000, 7);
        f.data->AppendPtRows(anna, {pt});
        AzgRow azg{4.5, 150, kDay, QTime(12, 0), QString(), true};
        azg.course = rampCourse(400, 8);
        f.data->AppendAzgRows(anna, {azg});
        QCOMPARE(f.data->ReadCourse(ResultKind::PT, keys(*f.data, QStringLiteral("PT")).first()),
                 std::optional<Course>(rampCourse(2000, 7)));
        QCOMPARE(f.data->ReadCourse(ResultKind::AZG, keys(*f.data, QStringLiteral("AZG")).first()),
                 std::optional<Course>(rampCourse(400, 8)));
        QCOMPARE(f.data->ReadCourse(ResultKind::ZFB, zf[0]), std::optional<Course>(rampCourse(400, 1)));

        // A course file from another time may hold a course under a key a new row gets.
        QSqlQuery q(f.data->database());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO Verlauf (Tabelle, Nr, Takt, Werte) VALUES ('ZF', %1, 5, x'0100')")
                           .arg(zf.last() + 1)));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO Verlauf (Tabelle, Nr, Takt, Werte) VALUES ('ZF', %1, 5, x'0100')")
                           .arg(zf.last() + 2)));
        f.data->AppendZfRows(anna, {zfRow(20, QTime(13, 0), false), zfRow(21, QTime(13, 0, 1))});
        QVERIFY(!f.data->ReadCourse(ResultKind::ZF, zf.last() + 1));
        QCOMPARE(f.data->ReadCourse(ResultKind::ZF, zf.last() + 2), std::optional<Course>(rampCourse(400, 21)));
    }

    // A series that fails in its last row leaves neither rows nor courses.
    void failedSeriesLeavesNoCourse()
    {
        DataFixture f;
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        QVector<ZfRow> rows = {zfRow(1, QTime(9, 0)), zfRow(2, QTime(9, 1)), zfRow(3, QTime(9, 2))};
        rows[2].zfMin = std::numeric_limits<double>::quiet_NaN();
        QVERIFY_THROWS_EXCEPTION(velm::Error, f.data->AppendZfRows(anna, rows));
        QCOMPARE(f.count(QStringLiteral("ZF")), 0);
        QCOMPARE(f.count(QStringLiteral("Verlauf")), 0);
    }

    // Deleting a result row takes its course along and leaves every other course; a renamed
    // shooter's rows keep theirs. Deleting a shooter keeps the result rows (as always) and so
    // their courses: a row never loses its course while it is stored.
    void coursesLiveAndDieWithTheirRows()
    {
        DataFixture f;
        velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        const velm_d::Shooter bert = f.addShooter(QStringLiteral("Kurz"), QStringLiteral("Bert"));
        f.data->AppendZfRows(anna, {zfRow(1, QTime(9, 0)), zfRow(2, QTime(9, 1))});
        f.data->AppendZfRows(bert, {zfRow(3, QTime(9, 2))});
        PtRow pt{1.0, 2.0, 3.0, 60, 500, kDay, QTime(11, 0)};
        pt.course = rampCourse(2000, 4);
        f.data->AppendPtRows(anna, {pt});
        AzgRow azg{4.5, 150, kDay, QTime(12, 0), QString(), true};
        azg.course = rampCourse(400, 5);
        f.data->AppendAzgRows(anna, {azg});
        const QVector<qint64> zf = keys(*f.data, QStringLiteral("ZF"));

        // The evaluation's delete of one row.
        velm_d::ResultQuery &query = f.data->ZFQuery();
        query.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, anna.name, anna.vorname));
        QCOMPARE(query.deleteRow(zf[0]), 1);
        QVERIFY(!f.data->ReadCourse(ResultKind::ZF, zf[0]));
        QVERIFY(f.data->ReadCourse(ResultKind::ZF, zf[1]));
        QVERIFY(f.data->ReadCourse(ResultKind::ZF, zf[2]));
        velm_d::ResultQuery &ptQuery = f.data->PTQuery();
        ptQuery.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::PT, anna.name, anna.vorname));
        QCOMPARE(ptQuery.deleteRow(keys(*f.data, QStringLiteral("PT")).first()), 1);
        QCOMPARE(f.count(QStringLiteral("Verlauf")), 3);
        // Any other statement that deletes result rows does the same.
        QVERIFY(QSqlQuery(f.data->database()).exec(QStringLiteral("DELETE FROM AZG")));
        QCOMPARE(f.count(QStringLiteral("Verlauf")), 2);

        // Renamed: same rows, same courses, found under the new name.
        anna.name = QStringLiteral("Schmidt");
        f.data->PersTable().update(anna);
        query.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, anna.name, anna.vorname));
        QCOMPARE(query.rowCount(), 1);
        QCOMPARE(f.data->ReadCourse(ResultKind::ZF, query.rowKey(0)), std::optional<Course>(rampCourse(400, 2)));

        // Deleting the shooter leaves rows and courses together.
        f.data->PersTable().remove(anna.nummer);
        QCOMPARE(f.count(QStringLiteral("ZF")), 2);
        QCOMPARE(f.data->ReadCourse(ResultKind::ZF, zf[1]), std::optional<Course>(rampCourse(400, 2)));
        // ... until their rows go.
        QVERIFY(QSqlQuery(f.data->database())
                    .exec(QStringLiteral("DELETE FROM ZF WHERE Name = 'Schmidt' AND Vorname = 'Anna'")));
        QVERIFY(!f.data->ReadCourse(ResultKind::ZF, zf[1]));
        QCOMPARE(f.data->ReadCourse(ResultKind::ZF, zf[2]), std::optional<Course>(rampCourse(400, 3)));
        QCOMPARE(f.count(QStringLiteral("Verlauf")), 1);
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

            useDataDirectory(run);
            velm_d::TData data;
            data.OpenTables();
            const Stored s = lookAt(data);
            const QByteArray where = QByteArray("killed at step ") + QByteArray::number(step);
            QVERIFY2((s.rows == 1 && s.courses == 1) || (s.rows == 4 && s.courses == 4),
                     where + ": " + QByteArray::number(s.rows) + " rows, " + QByteArray::number(s.courses) + " courses");
            QVERIFY2(s.matching, where.constData());
            if (completed) {
                QCOMPARE(s.rows, 4);
                break;
            }
        }
        QVERIFY(killed > 5);
    }
};

QTEST_MAIN(TestCourses)
#include "tst_courses.moc"
