/*
 * Tests the data module on both storages: initTestCase_data gives the global row onClub as false
 * or true, and every test function runs once for each row. STORAGE_FIXTURE fetches that value,
 * builds a DataFixture on the chosen storage, passes any setup problem to VELM_REQUIRE_PG_READY
 * and checks that the fixture is on the storage asked for. The tests write shooters and result
 * series through TData. They then read the results back through ResultQuery statements, the csv
 * and progress functions, ReadCourse, or raw SQL on the same connection. The helpers build courses
 * that differ by seed, so a course read back can be matched to the row it belongs to.
 */
#include "velm_d_fixture.h"

#include "data/courses.h"
#include "data/csv_export.h"
#include "data/progress.h"
#include "shared/errors.h"

#include <QBuffer>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>

using namespace velm;

// The data module as windows, exercises and velm-cli meet it, on both storages: a station's
// own table files and a club's PostgreSQL database. Every test runs once per storage.

using velm_d::AzgRow;
using velm_d::Course;
using velm_d::PtRow;
using velm_d::ResultKind;
using velm_d::ZfRow;
using velmtest::column;
using velmtest::DataFixture;
using velmtest::zfRow;
using velmtest::Storage;

namespace {

// A course that differs from step to step and from attempt to attempt.
Course rampCourse(int length, int seed)
{
    // Each step is (seed * 37 + i * 3) % 700, which stays between 0 and 699 and fits quint16; seed
    // 1 gives 37, 40, 43, and seed 8 starts at 296.
    Course c(length);
    for (int i = 0; i < length; ++i)
        c[i] = quint16((seed * 37 + i * 3) % 700);
    return c;
}

// Returns a copy of the row with a course of the given length, 400 steps by default.
template <typename Row>
Row withCourse(Row r, int seed, int length = 400)
{
    r.course = rampCourse(length, seed);
    return r;
}

// Returns the table's keys in ascending order; the table name is inserted into the SQL text, so
// only the fixed names used below are passed. If exec fails, the result is simply empty.
QVector<qint64> keys(velm_d::TData &data, const QString &table)
{
    QVector<qint64> result;
    QSqlQuery q(data.database());
    q.exec(QStringLiteral("SELECT Nr FROM %1 ORDER BY Nr").arg(table));
    while (q.next())
        result << q.value(0).toLongLong();
    return result;
}

} // namespace

// The fixture of the storage the test runs on; a club database needs the tests' server.
#define STORAGE_FIXTURE(f)                                    \
    QFETCH_GLOBAL(bool, onClub);                              \
    DataFixture f(onClub ? Storage::Club : Storage::Station); \
    VELM_REQUIRE_PG_READY(f.problem.isEmpty(), f.problem);    \
    QCOMPARE(f.data->onClubDatabase(), onClub)

class TestStorage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Global data: each test function runs once per row, and the row name tells the storages apart
    // in the output.
    void initTestCase_data()
    {
        QTest::addColumn<bool>("onClub");
        QTest::newRow("Tabellendateien") << false;
        QTest::newRow("Vereinsdatenbank") << true;
    }

    // Runs before each test function; the German locale gives the expected "1,0" and "10.02.2026".
    void init() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    // Quotes of either kind are part of the name: stored, matched and read back exactly,
    // and never taken for SQL.
    void quotedNamesAreStoredAndQueriedExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("vorname");
        QTest::newRow("apostrophe") << "O'Neill"
                                    << "Jean-Luc";
        QTest::newRow("double quotes") << "Meier \"Mo\""
                                       << "Anna";
        // Both names are made of quotes shaped like SQL, so they match correctly only if they are
        // stored and queried as values.
        QTest::newRow("both, as SQL") << "x\" OR \"1\"=\"1"
                                      << "'; DROP--";
        // Fifteen characters with umlauts, exactly at the name limit.
        QTest::newRow("umlauts, 15 chars") << "Müller-Lüdensch"
                                           << "Jürgen";
    }
    void quotedNamesAreStoredAndQueriedExactly()
    {
        QFETCH(QString, name);
        QFETCH(QString, vorname);
        STORAGE_FIXTURE(f);
        const velm_d::Shooter s = f.addShooter(name, vorname, 3);
        f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        // append leaves the newest row current, so other is Anna Meier.
        const velm_d::Shooter other = *f.data->PersTable().current();
        const QDate day(2026, 12, 7);
        // Two ZF rows for s and one for other: the evaluation must return only the two rows of s,
        // while the raw count sees all three.
        f.data->AppendZfRows(s, {zfRow(1.5, day, QTime(10, 0)), zfRow(2.5, day, QTime(10, 1))});
        f.data->AppendZfRows(other, {zfRow(3.5, day, QTime(10, 2))});
        f.data->AppendPtRows(s, {PtRow{1, 2, 3, 80, 500, day, QTime(11, 0)}});
        // The remark contains both quote characters and must be read back unchanged.
        f.data->AppendAzgRows(s, {AzgRow{4.5, 300, day, QTime(12, 0), QStringLiteral("\"gut\" 'so'"), true}});

        // setCurrent returns true when the key is found.
        QVERIFY(f.data->PersTable().setCurrent(s.nummer));
        QCOMPARE(f.data->PersTable().current()->name, name);
        QCOMPARE(f.data->PersTable().current()->vorname, vorname);

        velm_d::ResultQuery &zf = f.data->ZFQuery();
        zf.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, name, vorname));
        QCOMPARE(zf.rowCount(), 2);
        QCOMPARE(column(zf, QStringLiteral("NAME")), (QStringList{name, name}));
        QCOMPARE(column(zf, QStringLiteral("VORNAME")), (QStringList{vorname, vorname}));
        velm_d::ResultQuery &azg = f.data->AZGQuery();
        azg.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::AZG, name, vorname));
        QCOMPARE(column(azg, QStringLiteral("BEMERKUNG")), QStringList{QStringLiteral("\"gut\" 'so'")});
        velm_d::ResultQuery &pt = f.data->PTQuery();
        pt.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::PT, name, vorname));
        QCOMPARE(pt.rowCount(), 1);
        QCOMPARE(f.count(QStringLiteral("ZF")), 3);
        QCOMPARE(f.count(QStringLiteral("PersData")), 2);
    }

    // The first three rows are one character over the limits of 15, 15 and 35; the rest hold
    // control or writing-direction characters, with the full refusal text.
    void unfitTextsAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("vorname");
        QTest::addColumn<QString>("club");
        QTest::addColumn<QString>("message");
        QTest::newRow("name 16") << QString(16, QLatin1Char('N')) << "A"
                                 << ""
                                 << "\r\nDer Name darf höchstens 15 Zeichen lang sein.";
        QTest::newRow("first name 16") << "A" << QString(16, QLatin1Char('V')) << ""
                                       << "\r\nDer Vorname darf höchstens 15 Zeichen lang sein.";
        QTest::newRow("club 36") << "A"
                                 << "B" << QString(36, QLatin1Char('S'))
                                 << "\r\nDer Sportverein darf höchstens 35 Zeichen lang sein.";
        // No path past the dialog stores a control character or a writing-direction mark.
        const QString unfit = QStringLiteral("\r\nDas Feld \"%1\" enthält ein unzulässiges Zeichen (Steuerzeichen wie "
                                             "Tabulator oder Zeilenumbruch, oder ein Zeichen für die Schreibrichtung).");
        QTest::newRow("tab in the name") << "Mei\ter"
                                         << "A"
                                         << "" << unfit.arg(QStringLiteral("Name"));
        QTest::newRow("line break in the first name") << "A"
                                                      << "B\nC"
                                                      << "" << unfit.arg(QStringLiteral("Vorname"));
        QTest::newRow("escape in the club") << "A"
                                            << "B"
                                            << "SV\x1b" << unfit.arg(QStringLiteral("Sportverein"));
        QTest::newRow("right-to-left override") << QString::fromUtf8("A\u202EB") << "B"
                                                << "" << unfit.arg(QStringLiteral("Name"));
        QTest::newRow("left-to-right mark")
            << "A" << QString::fromUtf8("\u200EB") << "" << unfit.arg(QStringLiteral("Vorname"));
    }
    void unfitTextsAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, vorname);
        QFETCH(QString, club);
        QFETCH(QString, message);
        STORAGE_FIXTURE(f);
        // The kept row gives update a real key, so its refusal comes from the text and not from a
        // missing row.
        const velm_d::Shooter kept = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        velm_d::Shooter s;
        s.name = name;
        s.vorname = vorname;
        s.sportverein = club;
        // try and catch are used rather than QVERIFY_THROWS_EXCEPTION so the message text can be
        // compared as well.
        try {
            f.data->PersTable().append(s);
            QFAIL("append took an unfit text");
        } catch (const velm::Error &e) {
            QCOMPARE(e.text(), message);
        }
        s.nummer = kept.nummer;
        QVERIFY_THROWS_EXCEPTION(velm::Error, f.data->PersTable().update(s));
        // Neither append nor update stored anything; only the unchanged kept row remains.
        QCOMPARE(f.data->PersTable().rows().size(), 1);
        QCOMPARE(f.data->PersTable().rows().first().name, QStringLiteral("Meier"));
    }

    // GridNr numbers the rows in the query's own order; the evaluation is ordered by
    // date and time (stored as ISO text), the best list by deviation.
    void gridNrFollowsTheQueryOrder()
    {
        STORAGE_FIXTURE(f);
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        const velm_d::Shooter bert = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Bert"));
        // Anna's last row has deviation 0.5 and is blind, so it shows only in the ZFB query; the
        // 7.0 row is invalid; the Feb 10 row is appended second but sorts first.
        f.data->AppendZfRows(anna, {zfRow(4.0, QDate(2026, 12, 7), QTime(9, 5, 0)),
                                    zfRow(1.0, QDate(2026, 2, 10), QTime(14, 0, 0)),
                                    zfRow(7.0, QDate(2026, 12, 7), QTime(10, 0, 0), false),
                                    zfRow(0.5, QDate(2026, 12, 7), QTime(8, 0, 0), true, 100, true)});
        f.data->AppendZfRows(bert, {zfRow(2.0, QDate(2026, 11, 1), QTime(9, 0, 0)),
                                    zfRow(0.2, QDate(2026, 11, 1), QTime(9, 1, 0), true, 200)});

        velm_d::ResultQuery &zf = f.data->ZFQuery();
        zf.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, anna.name, anna.vorname));
        // Three sighted rows ordered by date and time: Feb 10, then Dec 7 at 09:05 and 10:00,
        // numbered 1 to 3 in that order.
        QCOMPARE(zf.rowCount(), 3);
        QCOMPARE(column(zf, QStringLiteral("GridNr")), (QStringList{"1", "2", "3"}));
        // Qt::UserRole gives the stored ISO text, while the display role gives German dates.
        QCOMPARE(column(zf, QStringLiteral("DATUM"), Qt::UserRole), (QStringList{"2026-02-10", "2026-12-07", "2026-12-07"}));
        QCOMPARE(column(zf, QStringLiteral("ZEIT"), Qt::UserRole), (QStringList{"14:00:00", "09:05:00", "10:00:00"}));
        QCOMPARE(column(zf, QStringLiteral("ERGEBNIS")), (QStringList{"gültig", "gültig", "ungültig"}));
        // Flags are 1 and 0 from either storage, for whoever reads the stored values.
        QCOMPARE(column(zf, QStringLiteral("ERGEBNIS"), Qt::UserRole), (QStringList{"1", "1", "0"}));
        // The display role shows deviations with one decimal and a comma.
        QCOMPARE(column(zf, QStringLiteral("ZFMIN")), (QStringList{"1,0", "4,0", "7,0"}));
        QCOMPARE(zf.data(zf.index(0, zf.fieldIndex(QStringLiteral("DATUM"))), Qt::EditRole).toDate(), QDate(2026, 2, 10));
        QCOMPARE(column(zf, QStringLiteral("DATUM")).first(), QStringLiteral("10.02.2026"));
        // The GridNr column has the header "Nr", and the target column ZF_AZG has "Vorgabe".
        QCOMPARE(zf.headerData(zf.gridNrColumn(), Qt::Horizontal).toString(), QStringLiteral("Nr"));
        QCOMPARE(zf.headerData(zf.fieldIndex(QStringLiteral("ZF_AZG")), Qt::Horizontal).toString(),
                 QStringLiteral("Vorgabe"));

        velm_d::ResultQuery &zfb = f.data->ZFBQuery();
        // Only the blind 0.5 row is in Anna's blind evaluation, numbered 1.
        zfb.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZFB, anna.name, anna.vorname));
        QCOMPARE(column(zfb, QStringLiteral("GRIDNR")), QStringList{"1"});
        QCOMPARE(column(zfb, QStringLiteral("ZFB"), Qt::UserRole), QStringList{"1"});

        // Best list: valid, sighted attempts at 100 g of every shooter, smallest deviation first.
        zf.open(f.data->database(), velm_d::BestListStatement(ResultKind::ZF, 100));
        QCOMPARE(column(zf, QStringLiteral("ZFMIN"), Qt::UserRole), (QStringList{"1", "2", "4"}));
        QCOMPARE(column(zf, QStringLiteral("VORNAME")), (QStringList{"Anna", "Bert", "Anna"}));
        QCOMPARE(column(zf, QStringLiteral("GridNr")), (QStringList{"1", "2", "3"}));
        // No attempt was made at a 50 g target, so this list is empty.
        zf.open(f.data->database(), velm_d::BestListStatement(ResultKind::ZF, 50));
        QCOMPARE(zf.rowCount(), 0);

        // Two plateau rows at 500 and one at 550; each phase's best list at 500 has two rows,
        // ordered by that phase's deviation.
        f.data->AppendPtRows(anna, {PtRow{3, 1, 9, 80, 500, QDate(2026, 1, 1), QTime(9, 0)},
                                    PtRow{1, 5, 2, 80, 500, QDate(2026, 1, 2), QTime(9, 0)},
                                    PtRow{2, 3, 1, 80, 550, QDate(2026, 1, 3), QTime(9, 0)}});
        velm_d::ResultQuery &pt = f.data->PTQuery();
        for (int phase = 1; phase <= 3; ++phase) {
            pt.open(f.data->database(), velm_d::BestListStatement(ResultKind::PT, 500, phase));
            const QStringList firsts = column(pt, QStringLiteral("PT%1MIN").arg(phase), Qt::UserRole);
            QStringList sorted = firsts;
            std::sort(sorted.begin(), sorted.end());
            QCOMPARE(firsts, sorted);
            QCOMPARE(firsts.size(), 2);
        }
        // pt is still ordered by phase 3 from the last pass (2 before 9), so PT1MIN reads the
        // first row's 1 and then the second's 3.
        QCOMPARE(column(pt, QStringLiteral("PT1MIN")), (QStringList{"1,0", "3,0"}));
    }

    // The delete of the update objects, fed from a row of the query.
    void deleteRowRemovesThatRowOnly()
    {
        STORAGE_FIXTURE(f);
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("O'Hara"), QStringLiteral("Anna"));
        const QDate day(2026, 12, 7);
        // Two sighted rows and one blind one: the evaluation shows 1.0 at 09:00 and then 2.0 at
        // 09:01.
        f.data->AppendZfRows(anna, {zfRow(1.0, day, QTime(9, 0)), zfRow(2.0, day, QTime(9, 1)),
                                    zfRow(1.0, day, QTime(9, 1), true, 100, true)});
        velm_d::ResultQuery &zf = f.data->ZFQuery();
        zf.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, anna.name, anna.vorname));
        // rowKey(1) is the key of the second row shown, the 2.0 one; deleteRow returns the number
        // of rows deleted.
        QCOMPARE(zf.deleteRow(zf.rowKey(1)), 1);
        zf.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, anna.name, anna.vorname));
        QCOMPARE(column(zf, QStringLiteral("ZFMIN"), Qt::UserRole), QStringList{"1"});
        QCOMPARE(column(zf, QStringLiteral("GridNr")), QStringList{"1"});
        // The sighted 1.0 and the blind row remain, and GridNr is numbered again from 1.
        QCOMPARE(f.count(QStringLiteral("ZF")), 2);
    }

    // Results are keyed by the name pair: a renamed shooter keeps them, unless another
    // shooter row still carries the old pair.
    void renamedShooterKeepsTheirResults()
    {
        STORAGE_FIXTURE(f);
        velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        const velm_d::Shooter bert = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Bert"));
        const QDate day(2026, 12, 7);
        f.data->AppendZfRows(anna, {zfRow(1.0, day, QTime(9, 0)), zfRow(2.0, day, QTime(9, 1))});
        f.data->AppendPtRows(anna, {PtRow{1, 2, 3, 80, 500, day, QTime(11, 0)}});
        f.data->AppendZfRows(bert, {zfRow(3.0, day, QTime(9, 2))});

        anna.name = QStringLiteral("Schulz");
        // Only the shooter row is updated; the next queries show that Anna's ZF and PT rows are
        // found under the new name pair.
        f.data->PersTable().update(anna);
        velm_d::ResultQuery &zf = f.data->ZFQuery();
        zf.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, anna.name, anna.vorname));
        QCOMPARE(zf.rowCount(), 2);
        velm_d::ResultQuery &pt = f.data->PTQuery();
        pt.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::PT, anna.name, anna.vorname));
        QCOMPARE(pt.rowCount(), 1);
        // Bert's row is untouched by Anna's rename.
        zf.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, bert.name, bert.vorname));
        QCOMPARE(zf.rowCount(), 1);

        // A club database refuses a second shooter with the pair, whoever adds it.
        if (f.data->onClubDatabase()) {
            try {
                f.addShooter(QStringLiteral("Schulz"), QStringLiteral("Anna"));
                QFAIL("a second shooter with the same names was stored");
            } catch (const velm::Error &e) {
                QCOMPARE(e.text(), QStringLiteral("\r\nEin Schütze mit diesem Namen und Vornamen ist bereits vorhanden."));
            }
            QCOMPARE(f.count(QStringLiteral("PersData")), 2);
            // The club storage ends the test here; only a station can still hold two shooters with
            // one pair.
            return;
        }
        // A station's shooter sharing the old pair (stored before duplicates were refused): leave the rows.
        velm_d::Shooter twin = f.addShooter(QStringLiteral("Schulz"), QStringLiteral("Anna"));
        twin.name = QStringLiteral("Klein");
        // Renaming the twin away from Schulz/Anna must leave the results alone, because Anna still
        // carries that pair; she still finds her two rows.
        f.data->PersTable().update(twin);
        zf.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, anna.name, anna.vorname));
        QCOMPARE(zf.rowCount(), 2);
        QCOMPARE(f.count(QStringLiteral("ZF")), 3);
    }

    // A series goes in whole or not at all, rows and courses alike; earlier series stay as
    // they were.
    void failedRowLeavesNoPartialSeries_data()
    {
        // The two ways a series can fail: a row rejected before anything is written, or the
        // database refusing the insert.
        QTest::addColumn<bool>("engineRefuses");
        QTest::newRow("row rejected before writing") << false;
        QTest::newRow("engine refuses the row") << true;
    }
    void failedRowLeavesNoPartialSeries()
    {
        QFETCH(bool, engineRefuses);
        STORAGE_FIXTURE(f);
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        const QDate day(2026, 12, 7);
        // The earlier series: two ZF rows, one with a course, and one AZG row with a course,
        // giving 2, 1 and 2 in ZF, AZG and Verlauf; these counts must not change.
        f.data->AppendZfRows(anna, {withCourse(zfRow(1.0, day, QTime(9, 0)), 1), zfRow(2.0, day, QTime(9, 1))});
        f.data->AppendAzgRows(anna, {withCourse(AzgRow{1, 100, day, QTime(9, 0), {}, true}, 2)});

        // The middle rows, with deviation 99, are the ones the triggers below refuse, after the
        // first row of each series has already gone in.
        QVector<ZfRow> series = {withCourse(zfRow(3.0, day, QTime(10, 0)), 3), withCourse(zfRow(99.0, day, QTime(10, 1)), 4),
                                 withCourse(zfRow(4.0, day, QTime(10, 2)), 5)};
        QVector<AzgRow> azgSeries = {withCourse(AzgRow{2, 100, day, QTime(10, 0), {}, true}, 6),
                                     withCourse(AzgRow{99, 100, day, QTime(10, 1), {}, false}, 7)};
        if (engineRefuses) {
            QSqlQuery q(f.data->database());
            if (f.data->onClubDatabase()) {
                // PostgreSQL needs one trigger function per table; the table name is inserted both
                // into the function name and into the column it tests for 99.
                for (const char *table : {"ZF", "AZG"})
                    QVERIFY(q.exec(QStringLiteral("CREATE FUNCTION refuse_%1() RETURNS trigger LANGUAGE plpgsql AS "
                                                  "$body$ BEGIN IF NEW.%1Min = 99 THEN RAISE EXCEPTION 'disk full'; "
                                                  "END IF; RETURN NEW; END $body$")
                                       .arg(QLatin1String(table))));
                QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse_zf BEFORE INSERT ON ZF FOR EACH ROW "
                                              "EXECUTE FUNCTION refuse_ZF()")));
                QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse_azg BEFORE INSERT ON AZG FOR EACH ROW "
                                              "EXECUTE FUNCTION refuse_AZG()")));
            } else {
                // On the station storage the tables are reached through the schema names zf_db and
                // azg_db, and TEMP triggers apply only to this connection.
                QVERIFY(q.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_zf BEFORE INSERT ON zf_db.ZF WHEN NEW.ZFMin = 99 "
                                              "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")));
                QVERIFY(
                    q.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_azg BEFORE INSERT ON azg_db.AZG WHEN NEW.AZGMin = 99 "
                                          "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")));
            }
        } else {
            // A missing date and a 256-character remark are the rows rejected before writing.
            series[1].datum = QDate();
            azgSeries[1].bemerkung = QString(256, QLatin1Char('x'));
        }
        try {
            f.data->AppendZfRows(anna, series);
            QFAIL("a failing series was reported as stored");
        } catch (const velm::Error &e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("\r\nFehler beim Schreiben der Daten !\r\n")), qPrintable(e.text()));
        }
        QVERIFY_THROWS_EXCEPTION(velm::Error, f.data->AppendAzgRows(anna, azgSeries));
        // No part of either failing series remains: the counts match the earlier series alone.
        QCOMPARE(f.count(QStringLiteral("ZF")), 2);
        QCOMPARE(f.count(QStringLiteral("AZG")), 1);
        QCOMPARE(f.count(QStringLiteral("Verlauf")), 2);

        // The connection is usable again afterwards.
        f.data->AppendZfRows(anna, {withCourse(zfRow(5.0, day, QTime(11, 0)), 8)});
        QCOMPARE(f.count(QStringLiteral("ZF")), 3);
        QCOMPARE(f.data->ReadCourse(ResultKind::ZF, keys(*f.data, QStringLiteral("ZF")).last()),
                 std::optional<Course>(rampCourse(400, 8)));
        QCOMPARE(f.count(QStringLiteral("Verlauf")), 3);
    }

    // Each row of a series gets its own course, read back byte for byte by the row's key; a
    // row without one has none, also where another course once sat under its key.
    void seriesStoresOneCoursePerRow()
    {
        STORAGE_FIXTURE(f);
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        const QDate day(2026, 12, 7);
        QVector<ZfRow> rows;
        for (int i = 1; i <= 5; ++i)
            rows << withCourse(zfRow(i, day, QTime(9, 0, i)), i);
        // The fourth row is stored without a course, so Verlauf ends up with four entries for five
        // rows.
        rows[3].course.clear();
        // Every byte value a gram count can put into the stored text.
        const Course edges = {0, 1, 255, 256, 0, 32768, 65535, 0};
        rows[4].course = edges;
        f.data->AppendZfRows(anna, rows);
        const QVector<qint64> zf = keys(*f.data, QStringLiteral("ZF"));
        QCOMPARE(zf.size(), 5);
        // The first four rows are checked by key: each has the course of its own seed, and row 3
        // has none.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(f.data->ReadCourse(ResultKind::ZF, zf[i]),
                     i == 3 ? std::optional<Course>() : std::optional<Course>(rampCourse(400, i + 1)));
        QCOMPARE(f.data->ReadCourse(ResultKind::ZF, zf[4]), std::optional<Course>(edges));
        QCOMPARE(f.count(QStringLiteral("Verlauf")), 4);

        // Plateau and trigger-weight rows keep theirs under their own table's keys.
        f.data->AppendPtRows(anna, {withCourse(PtRow{1.0, 2.0, 3.0, 60, 500, day, QTime(11, 0)}, 7, 2000)});
        f.data->AppendAzgRows(anna, {withCourse(AzgRow{4.5, 150, day, QTime(12, 0), QString(), true}, 8)});
        QCOMPARE(f.data->ReadCourse(ResultKind::PT, keys(*f.data, QStringLiteral("PT")).first()),
                 std::optional<Course>(rampCourse(2000, 7)));
        QCOMPARE(f.data->ReadCourse(ResultKind::AZG, keys(*f.data, QStringLiteral("AZG")).first()),
                 std::optional<Course>(rampCourse(400, 8)));
        // Asking for ZFB with a sighted ZF key finds the same course, so sighted and blind rows
        // share the ZF keys.
        QCOMPARE(f.data->ReadCourse(ResultKind::ZFB, zf[0]), std::optional<Course>(rampCourse(400, 1)));

        // Courses from another time may sit under the keys the next rows get.
        QSqlQuery q(f.data->database());
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO Verlauf (Tabelle, Nr, Takt, Werte) VALUES ('ZF', ?, 5, ?)")));
        for (const qint64 key : {zf.last() + 1, zf.last() + 2}) {
            q.addBindValue(key);
            q.addBindValue(QByteArray("\x01\x00", 2));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        f.data->AppendZfRows(anna, {zfRow(20, day, QTime(13, 0)), withCourse(zfRow(21, day, QTime(13, 0, 1)), 21)});
        QCOMPARE(keys(*f.data, QStringLiteral("ZF")).mid(5), (QVector<qint64>{zf.last() + 1, zf.last() + 2}));
        // The new row without a course must not pick up the stray entry, and the row with a course
        // must show its own.
        QVERIFY(!f.data->ReadCourse(ResultKind::ZF, zf.last() + 1));
        QCOMPARE(f.data->ReadCourse(ResultKind::ZF, zf.last() + 2), std::optional<Course>(rampCourse(400, 21)));
    }

    // Deleting a result row takes its course along and leaves every other course; a renamed
    // shooter's rows keep theirs. Deleting a shooter keeps the result rows (as always) and so
    // their courses: a row never loses its course while it is stored.
    void coursesLiveAndDieWithTheirRows()
    {
        STORAGE_FIXTURE(f);
        velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        const velm_d::Shooter bert = f.addShooter(QStringLiteral("Kurz"), QStringLiteral("Bert"));
        const QDate day(2026, 12, 7);
        // Five courses in all: two ZF for Anna, one ZF for Bert, one PT and one AZG.
        f.data->AppendZfRows(anna,
                             {withCourse(zfRow(1.0, day, QTime(9, 0)), 1), withCourse(zfRow(2.0, day, QTime(9, 1)), 2)});
        f.data->AppendZfRows(bert, {withCourse(zfRow(3.0, day, QTime(9, 2)), 3)});
        f.data->AppendPtRows(anna, {withCourse(PtRow{1.0, 2.0, 3.0, 60, 500, day, QTime(11, 0)}, 4, 2000)});
        f.data->AppendAzgRows(anna, {withCourse(AzgRow{4.5, 150, day, QTime(12, 0), QString(), true}, 5)});
        const QVector<qint64> zf = keys(*f.data, QStringLiteral("ZF"));

        // The evaluation's delete of one row.
        velm_d::ResultQuery &query = f.data->ZFQuery();
        query.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, anna.name, anna.vorname));
        // Deleting the first row through the evaluation also drops its course and leaves the
        // others.
        QCOMPARE(query.deleteRow(zf[0]), 1);
        QVERIFY(!f.data->ReadCourse(ResultKind::ZF, zf[0]));
        QVERIFY(f.data->ReadCourse(ResultKind::ZF, zf[1]));
        QVERIFY(f.data->ReadCourse(ResultKind::ZF, zf[2]));
        velm_d::ResultQuery &ptQuery = f.data->PTQuery();
        ptQuery.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::PT, anna.name, anna.vorname));
        QCOMPARE(ptQuery.deleteRow(keys(*f.data, QStringLiteral("PT")).first()), 1);
        // Five courses minus the deleted ZF and PT rows leaves three.
        QCOMPARE(f.count(QStringLiteral("Verlauf")), 3);
        // Any other statement that deletes result rows does the same.
        QVERIFY(QSqlQuery(f.data->database()).exec(QStringLiteral("DELETE FROM AZG")));
        QCOMPARE(f.count(QStringLiteral("Verlauf")), 2);

        // Renamed: same rows, same courses, found under the new name.
        anna.name = QStringLiteral("Schmidt");
        f.data->PersTable().update(anna);
        query.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, anna.name, anna.vorname));
        // Only zf[1] is left for Anna, found under the new name with its seed-2 course.
        QCOMPARE(query.rowCount(), 1);
        QCOMPARE(f.data->ReadCourse(ResultKind::ZF, query.rowKey(0)), std::optional<Course>(rampCourse(400, 2)));

        // Deleting the shooter leaves rows and courses together.
        f.data->PersTable().remove(anna.nummer);
        // Removing the shooter keeps both remaining ZF rows: Anna's zf[1] and Bert's zf[2].
        QCOMPARE(f.count(QStringLiteral("ZF")), 2);
        QCOMPARE(f.data->ReadCourse(ResultKind::ZF, zf[1]), std::optional<Course>(rampCourse(400, 2)));
        // ... until their rows go.
        QVERIFY(QSqlQuery(f.data->database())
                    .exec(QStringLiteral("DELETE FROM ZF WHERE Name = 'Schmidt' AND Vorname = 'Anna'")));
        QVERIFY(!f.data->ReadCourse(ResultKind::ZF, zf[1]));
        QCOMPARE(f.data->ReadCourse(ResultKind::ZF, zf[2]), std::optional<Course>(rampCourse(400, 3)));
        QCOMPARE(f.count(QStringLiteral("Verlauf")), 1);
    }

    // Progress per training day: attempts, deviation sum and valid attempts of each target
    // weight and day, the blind exercise apart from the sighted one, from a day on or all days.
    void progressSumsEachTargetAndDay_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("vorname");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QStringList>("sums"); // "day target: attempts, deviation sum, valid"
        QTest::addColumn<QDate>("lastDay");
        // How the sums arise: Monday's sighted rows at 100 g are 2.0 valid and 8.0 invalid, giving
        // 2 attempts, a sum of 10 and 1 valid; 4.0 at 50 g is counted separately.
        const QDate monday(2026, 12, 7), tuesday(2026, 12, 8);
        QTest::newRow("sighted, all days") << int(ResultKind::ZF) << "Anna" << QDate()
                                           << QStringList{"2026-01-05 100: 1, 9, 0", "2026-12-07 50: 1, 4, 1",
                                                          "2026-12-07 100: 2, 10, 1", "2026-12-08 100: 1, 1, 1"}
                                           << tuesday;
        QTest::newRow("sighted, from Monday")
            << int(ResultKind::ZF) << "Anna" << monday
            << QStringList{"2026-12-07 50: 1, 4, 1", "2026-12-07 100: 2, 10, 1", "2026-12-08 100: 1, 1, 1"} << tuesday;
        QTest::newRow("sighted, after the last day")
            << int(ResultKind::ZF) << "Anna" << tuesday.addDays(1) << QStringList() << tuesday;
        // On Tuesday the blind rows are 30.0 invalid and 10.0 valid, giving 2, 40, 1.
        QTest::newRow("blind") << int(ResultKind::ZFB) << "Anna" << QDate() << QStringList{"2026-12-08 100: 2, 40, 1"}
                               << tuesday;
        // Each plateau row counts the mean of its three phases: (3+6+9)/3 = 6 and (1+2+3)/3 = 2
        // sum to 8 on Monday.
        QTest::newRow("plateau: mean of the phases, none valid")
            << int(ResultKind::PT) << "Anna" << QDate() << QStringList{"2026-12-07 500: 2, 8, 0", "2026-12-08 550: 1, 1, 0"}
            << tuesday;
        QTest::newRow("trigger weight") << int(ResultKind::AZG) << "Anna" << QDate()
                                        << QStringList{"2026-12-07 150: 2, 10, 1"} << monday;
        // Carl has no results: no days and a null last day.
        QTest::newRow("no results") << int(ResultKind::ZF) << "Carl" << QDate() << QStringList() << QDate();
    }
    void progressSumsEachTargetAndDay()
    {
        QFETCH(int, kind);
        QFETCH(QString, vorname);
        QFETCH(QDate, from);
        QFETCH(QStringList, sums);
        QFETCH(QDate, lastDay);
        STORAGE_FIXTURE(f);
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        const velm_d::Shooter bert = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Bert"));
        f.addShooter(QStringLiteral("Meier"), QStringLiteral("Carl"));
        const QDate early(2026, 1, 5), monday(2026, 12, 7), tuesday(2026, 12, 8);
        f.data->AppendZfRows(anna, {zfRow(9.0, early, QTime(9, 0), false), zfRow(2.0, monday, QTime(9, 0)),
                                    zfRow(8.0, monday, QTime(9, 1), false), zfRow(4.0, monday, QTime(9, 2), true, 50),
                                    zfRow(1.0, tuesday, QTime(9, 0)), zfRow(30.0, tuesday, QTime(10, 0), false, 100, true),
                                    zfRow(10.0, tuesday, QTime(10, 1), true, 100, true)});
        f.data->AppendPtRows(anna,
                             {PtRow{3, 6, 9, 60, 500, monday, QTime(11, 0)}, PtRow{1, 2, 3, 60, 500, monday, QTime(11, 1)},
                              PtRow{1, 1, 1, 60, 550, tuesday, QTime(11, 0)}});
        f.data->AppendAzgRows(anna, {AzgRow{4.5, 150, monday, QTime(12, 0), {}, true},
                                     AzgRow{5.5, 150, monday, QTime(12, 1), {}, false}});
        // Bert's rows, one of them on Wednesday, must not show up in Anna's sums or in her last
        // day.
        f.data->AppendZfRows(bert, {zfRow(50.0, tuesday.addDays(1), QTime(9, 0)),
                                    zfRow(50.0, monday, QTime(9, 0), true, 100, true)});
        f.data->AppendPtRows(bert, {PtRow{7, 7, 7, 60, 500, monday, QTime(11, 0)}});
        f.data->AppendAzgRows(bert, {AzgRow{7, 150, tuesday, QTime(12, 0), {}, true}});

        QStringList read;
        // A null from date reads all days; otherwise only days from that date on are read.
        for (const velm_d::TargetDay &d :
             velm_d::ReadTargetDays(f.data->database(), ResultKind(kind), QStringLiteral("Meier"), vorname, from))
            read << QStringLiteral("%1 %2: %3, %4, %5")
                        .arg(d.day.toString(Qt::ISODate))
                        .arg(d.target)
                        .arg(d.attempts)
                        .arg(d.deviationSum)
                        .arg(d.valid);
        QCOMPARE(read, sums);
        // The last day ignores from, so the "after the last day" row still expects Tuesday.
        QCOMPARE(velm_d::LastTrainingDay(f.data->database(), ResultKind(kind), QStringLiteral("Meier"), vorname), lastDay);
    }

    // A CSV export writes the same text from either storage: the shooter's rows in the
    // evaluation's order, flags as "gültig"/"ungültig", German dates and numbers, quotes kept,
    // and with courses one column per step (empty for a row without one).
    void exportWritesTheStoredRows_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("withCourses");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("hasCourses");
        QString courseHeader;
        QString courseCells;
        // Step columns are headed by time, 5 ms apart, from "5 ms" to "2000 ms"; the cells are the
        // seed-3 course of the 200 g row.
        for (int i = 0; i < 400; ++i) {
            courseHeader += QStringLiteral(";%1 ms").arg((i + 1) * 5);
            courseCells += QStringLiteral(";%1").arg(rampCourse(400, 3)[i]);
        }
        const QString zfHeader = QStringLiteral("Nr;Datum;Zeit;Vorgabe in g;Mittelwert in g;Abweichung in %;Ergebnis");
        // Rows come in date order, so the Monday 200 g row is Nr 1; the Tuesday row has no course
        // and gets 400 empty cells.
        QTest::newRow("sighted, with courses")
            << int(ResultKind::ZF) << true
            << QStringList{zfHeader + courseHeader, "1;07.12.2026;09:00:00;200;175,4;12,3;ungültig" + courseCells,
                           "2;08.12.2026;08:00:00;50;50,25;0,5;gültig" + QString(400, QLatin1Char(';'))}
            << true;
        QTest::newRow("sighted, without courses") << int(ResultKind::ZF) << false
                                                  << QStringList{zfHeader, "1;07.12.2026;09:00:00;200;175,4;12,3;ungültig",
                                                                 "2;08.12.2026;08:00:00;50;50,25;0,5;gültig"}
                                                  << true;
        // No blind row of Anna has a course, so no step columns are written even though courses
        // were asked for.
        QTest::newRow("blind, courses asked, none stored")
            << int(ResultKind::ZFB) << true << QStringList{zfHeader, "1;07.12.2026;09:30:00;100;101,5;1,5;gültig"} << false;
        // These numbers have no forced decimals: 1.25 is written as "1,25" and 2 as "2".
        QTest::newRow("plateau")
            << int(ResultKind::PT) << false
            << QStringList{"Nr;Datum;Zeit;Abw. Phase 1 in %;Abw. Phase 2 in %;Abw. Phase 3 in %;Höhe in %;AZG in g",
                           "1;07.12.2026;11:00:00;1,25;2;3;60;500"}
            << false;
        // The remark contains the separator and quotes, so it is written in quotes with each inner
        // quote doubled.
        QTest::newRow("trigger weight, quoted remark")
            << int(ResultKind::AZG) << false
            << QStringList{"Nr;Datum;Zeit;Vorgabe in g;Abweichung in %;Ergebnis;Bemerkung",
                           "1;07.12.2026;12:00:00;150;4,5;gültig;\"Minimum; \"\"gut\"\"\""}
            << true;
    }
    void exportWritesTheStoredRows()
    {
        QFETCH(int, kind);
        QFETCH(bool, withCourses);
        QFETCH(QStringList, lines);
        QFETCH(bool, hasCourses);
        STORAGE_FIXTURE(f);
        // Quotes in both names, so the export's filter must match them exactly.
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("O'Hara"), QStringLiteral("Anna \"A\""));
        const velm_d::Shooter bert = f.addShooter(QStringLiteral("O'Hara"), QStringLiteral("Bert"));
        const QDate monday(2026, 12, 7), tuesday(2026, 12, 8);
        ZfRow plain = zfRow(0.5, tuesday, QTime(8, 0), true, 50);
        plain.mittelwert = 50.25;
        ZfRow odd = withCourse(zfRow(12.3, monday, QTime(9, 0), false, 200), 3);
        odd.mittelwert = 175.4;
        ZfRow blind = zfRow(1.5, monday, QTime(9, 30), true, 100, true);
        blind.mittelwert = 101.5;
        f.data->AppendZfRows(anna, {plain, odd, blind});
        f.data->AppendPtRows(anna, {PtRow{1.25, 2, 3, 60, 500, monday, QTime(11, 0)}});
        f.data->AppendAzgRows(
            anna, {withCourse(AzgRow{4.5, 150, monday, QTime(12, 0), QStringLiteral("Minimum; \"gut\""), true}, 4)});
        // Bert's blind row has a course, but it must not count for Anna; her blind case expects
        // HasCourses to be false.
        f.data->AppendZfRows(bert, {withCourse(zfRow(3.0, monday, QTime(8, 0), true, 100, true), 5)});

        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // The return value is the number of data rows, one less than the expected lines.
        QCOMPARE(velm_d::csv::WriteResults(buffer, f.data->database(), ResultKind(kind), anna.name, anna.vorname,
                                           withCourses),
                 lines.size() - 1);
        // The output starts with the UTF-8 byte-order mark and ends every line, the last one
        // included, with CRLF.
        QCOMPARE(buffer.data(), QByteArray("\xEF\xBB\xBF") + (lines.join(QStringLiteral("\r\n")) + "\r\n").toUtf8());
        // HasCourses does not depend on withCourses: Anna's AZG row has a course, although the
        // export omitted it.
        QCOMPARE(velm_d::csv::HasCourses(f.data->database(), ResultKind(kind), anna.name, anna.vorname), hasCourses);
    }

    // Pages are read by key: rows that agree in the order (twins included) are read once
    // each, in stored order, and a page dropped from memory comes back the same.
    void pagesReadEveryRowOnceInOrder()
    {
        STORAGE_FIXTURE(f);
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        const velm_d::Shooter bert = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Bert"));
        const QDate day(2026, 12, 7);
        // Four of Anna's rows share deviation 2.0, date and time, so only their keys set them
        // apart.
        f.data->AppendZfRows(anna, {zfRow(2.0, day, QTime(9, 1)), zfRow(1.0, day, QTime(9, 0)), zfRow(2.0, day, QTime(9, 1)),
                                    zfRow(2.0, day, QTime(9, 1)), zfRow(4.0, day, QTime(9, 3)), zfRow(2.0, day, QTime(9, 1)),
                                    zfRow(5.0, day, QTime(9, 4))});
        f.data->AppendZfRows(bert, {zfRow(2.0, day, QTime(9, 1)), zfRow(2.0, day, QTime(9, 2))});
        velm_d::ResultQuery &q = f.data->ZFQuery();
        // Small paging values, so seven rows span several pages.
        q.setPaging(2, 2);

        q.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, anna.name, anna.vorname));
        // Opening loads only the first page of two rows; fetchMore loads the rest.
        QCOMPARE(q.rowCount(), 2);
        while (q.canFetchMore())
            q.fetchMore();
        QCOMPARE(q.rowCount(), 7);
        QStringList times;
        QVector<qint64> keys;
        for (int row = 0; row < q.rowCount(); ++row) {
            times << q.storedValue(row, QStringLiteral("ZEIT")).toString();
            keys << q.rowKey(row);
            QCOMPARE(q.storedValue(row, QStringLiteral("GridNr")).toInt(), row + 1);
        }
        QCOMPARE(times, (QStringList{"09:00:00", "09:01:00", "09:01:00", "09:01:00", "09:01:00", "09:03:00", "09:04:00"}));
        // The four tied 09:01 rows at positions 1 to 4 come in ascending key order, and all seven
        // keys are distinct.
        QVERIFY(std::is_sorted(keys.begin() + 1, keys.begin() + 5));
        QCOMPARE(QSet<qint64>(keys.begin(), keys.end()).size(), 7);
        QCOMPARE(q.rowKey(0), keys[0]); // its page was dropped and is read again

        // Equal deviations across page ends: every shooter's row once, in stored order.
        q.open(f.data->database(), velm_d::BestListStatement(ResultKind::ZF, 100));
        while (q.canFetchMore())
            q.fetchMore();
        QStringList deviations;
        QVector<qint64> twins;
        for (int row = 0; row < q.rowCount(); ++row) {
            deviations << q.data(q.index(row, q.fieldIndex(QStringLiteral("ZFMIN")))).toString();
            // storedValue gives the raw number, used here to collect the keys of the tied rows.
            if (q.storedValue(row, QStringLiteral("ZFMIN")).toDouble() == 2.0)
                twins << q.rowKey(row);
        }
        QCOMPARE(deviations, (QStringList{"1,0", "2,0", "2,0", "2,0", "2,0", "2,0", "2,0", "4,0", "5,0"}));
        QVERIFY(std::is_sorted(twins.begin(), twins.end()));
        QCOMPARE(QSet<qint64>(twins.begin(), twins.end()).size(), 6);
    }
};

// QTEST_MAIN runs every private slot once per global data row; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestStorage)
#include "tst_storage.moc"
