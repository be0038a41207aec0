#include "velm_d_fixture.h"

#include "data/csv_export.h"
#include "data/progress.h"
#include "shared/errors.h"

#include <QSqlQuery>
#include <QtTest>

#include <algorithm>

// The data module as windows, exercises and velm-cli meet it, on both storages: a station's
// own table files and a club's PostgreSQL database. Every test runs once per storage.

using velm_d::AzgRow;
using velm_d::PtRow;
using velm_d::ResultKind;
using velm_d::ZfRow;
using velmtest::DataFixture;
using velmtest::PgTestDatabase;
using velmtest::Storage;

namespace {

ZfRow zfRow(double dev, const QDate &date, const QTime &time, bool valid = true, int target = 100, bool blind = false)
{
    ZfRow r;
    r.ergebnis = valid;
    r.mittelwert = target * (1 + dev / 100);
    r.zfAzg = target;
    r.zfMin = dev;
    r.zfb = blind;
    r.datum = date;
    r.zeit = time;
    return r;
}

QStringList column(const velm_d::ResultQuery &q, const QString &field, int role = Qt::DisplayRole)
{
    QStringList values;
    const int c = q.fieldIndex(field);
    for (int row = 0; row < q.rowCount(); ++row)
        values << q.data(q.index(row, c), role).toString();
    return values;
}

} // namespace

// The fixture of the storage the test runs on; a club database needs the tests' server.
#define STORAGE_FIXTURE(f)                                                                              \
    QFETCH_GLOBAL(bool, onClub);                                                                          \
    DataFixture f(onClub ? Storage::Club : Storage::Station);                                             \
    if (!f.problem.isEmpty()) {                                                                         \
        if (PgTestDatabase::serverConfigured() || PgTestDatabase::serverRequired())                     \
            QFAIL(qPrintable(f.problem));                                                               \
        QSKIP(qPrintable(f.problem));                                                                   \
    }                                                                                                   \
    QCOMPARE(f.data->onClubDatabase(), onClub)

class TestStorage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data()
    {
        QTest::addColumn<bool>("onClub");
        QTest::newRow("Tabellendateien") << false;
        QTest::newRow("Vereinsdatenbank") << true;
    }

    void init()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    // Quotes of either kind are part of the name: stored, matched and read back exactly,
    // and never taken for SQL.
    void quotedNamesAreStoredAndQueriedExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("vorname");
        QTest::newRow("apostrophe") << "O'Neill" << "Jean-Luc";
        QTest::newRow("double quotes") << "Meier \"Mo\"" << "Anna";
        QTest::newRow("both, as SQL") << "x\" OR \"1\"=\"1" << "'; DROP--";
        QTest::newRow("umlauts, 15 chars") << "Müller-Lüdensch" << "Jürgen";
    }
    void quotedNamesAreStoredAndQueriedExactly()
    {
        QFETCH(QString, name);
        QFETCH(QString, vorname);
        STORAGE_FIXTURE(f);
        const velm_d::Shooter s = f.addShooter(name, vorname, 3);
        f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        const velm_d::Shooter other = *f.data->PersTable().current();
        const QDate day(2026, 12, 7);
        f.data->AppendZfRows(s, {zfRow(1.5, day, QTime(10, 0)), zfRow(2.5, day, QTime(10, 1))});
        f.data->AppendZfRows(other, {zfRow(3.5, day, QTime(10, 2))});
        f.data->AppendPtRows(s, {PtRow{1, 2, 3, 80, 500, day, QTime(11, 0)}});
        f.data->AppendAzgRows(s, {AzgRow{4.5, 300, day, QTime(12, 0), QStringLiteral("\"gut\" 'so'"), true}});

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

    void overlongTextsAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("vorname");
        QTest::addColumn<QString>("club");
        QTest::addColumn<QString>("message");
        QTest::newRow("name 16") << QString(16, QLatin1Char('N')) << "A" << ""
                                 << "\r\nDer Name darf höchstens 15 Zeichen lang sein.";
        QTest::newRow("first name 16") << "A" << QString(16, QLatin1Char('V')) << ""
                                       << "\r\nDer Vorname darf höchstens 15 Zeichen lang sein.";
        QTest::newRow("club 36") << "A" << "B" << QString(36, QLatin1Char('S'))
                                 << "\r\nDer Sportverein darf höchstens 35 Zeichen lang sein.";
    }
    void overlongTextsAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, vorname);
        QFETCH(QString, club);
        QFETCH(QString, message);
        STORAGE_FIXTURE(f);
        const velm_d::Shooter kept = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        velm_d::Shooter s;
        s.name = name;
        s.vorname = vorname;
        s.sportverein = club;
        try {
            f.data->PersTable().append(s);
            QFAIL("append took an over-long text");
        } catch (const velm::Error &e) {
            QCOMPARE(e.text(), message);
        }
        s.nummer = kept.nummer;
        QVERIFY_THROWS_EXCEPTION(velm::Error, f.data->PersTable().update(s));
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
        f.data->AppendZfRows(anna, {zfRow(4.0, QDate(2026, 12, 7), QTime(9, 5, 0)),
                                    zfRow(1.0, QDate(2026, 2, 10), QTime(14, 0, 0)),
                                    zfRow(7.0, QDate(2026, 12, 7), QTime(10, 0, 0), false),
                                    zfRow(0.5, QDate(2026, 12, 7), QTime(8, 0, 0), true, 100, true)});
        f.data->AppendZfRows(bert, {zfRow(2.0, QDate(2026, 11, 1), QTime(9, 0, 0)),
                                    zfRow(0.2, QDate(2026, 11, 1), QTime(9, 1, 0), true, 200)});

        velm_d::ResultQuery &zf = f.data->ZFQuery();
        zf.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, anna.name, anna.vorname));
        QCOMPARE(zf.rowCount(), 3);
        QCOMPARE(column(zf, QStringLiteral("GridNr")), (QStringList{"1", "2", "3"}));
        QCOMPARE(column(zf, QStringLiteral("DATUM"), Qt::UserRole),
                 (QStringList{"2026-02-10", "2026-12-07", "2026-12-07"}));
        QCOMPARE(column(zf, QStringLiteral("ZEIT"), Qt::UserRole), (QStringList{"14:00:00", "09:05:00", "10:00:00"}));
        QCOMPARE(column(zf, QStringLiteral("ERGEBNIS")), (QStringList{"gültig", "gültig", "ungültig"}));
        QCOMPARE(column(zf, QStringLiteral("ZFMIN")), (QStringList{"1,0", "4,0", "7,0"}));
        QCOMPARE(zf.data(zf.index(0, zf.fieldIndex(QStringLiteral("DATUM"))), Qt::EditRole).toDate(), QDate(2026, 2, 10));
        QCOMPARE(column(zf, QStringLiteral("DATUM")).first(), QStringLiteral("10.02.2026"));
        QCOMPARE(zf.headerData(zf.gridNrColumn(), Qt::Horizontal).toString(), QStringLiteral("Nr"));
        QCOMPARE(zf.headerData(zf.fieldIndex(QStringLiteral("ZF_AZG")), Qt::Horizontal).toString(),
                 QStringLiteral("Vorgabe"));

        velm_d::ResultQuery &zfb = f.data->ZFBQuery();
        zfb.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZFB, anna.name, anna.vorname));
        QCOMPARE(column(zfb, QStringLiteral("GRIDNR")), QStringList{"1"});

        // Best list: valid, sighted attempts at 100 g of every shooter, smallest deviation first.
        zf.open(f.data->database(), velm_d::BestListStatement(ResultKind::ZF, 100));
        QCOMPARE(column(zf, QStringLiteral("ZFMIN"), Qt::UserRole), (QStringList{"1", "2", "4"}));
        QCOMPARE(column(zf, QStringLiteral("VORNAME")), (QStringList{"Anna", "Bert", "Anna"}));
        QCOMPARE(column(zf, QStringLiteral("GridNr")), (QStringList{"1", "2", "3"}));
        zf.open(f.data->database(), velm_d::BestListStatement(ResultKind::ZF, 50));
        QCOMPARE(zf.rowCount(), 0);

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
        QCOMPARE(column(pt, QStringLiteral("PT1MIN")), (QStringList{"1,0", "3,0"}));
    }

    // The delete of the update objects, fed from a row of the query.
    void deleteRowRemovesThatRowOnly()
    {
        STORAGE_FIXTURE(f);
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("O'Hara"), QStringLiteral("Anna"));
        const QDate day(2026, 12, 7);
        f.data->AppendZfRows(anna, {zfRow(1.0, day, QTime(9, 0)), zfRow(2.0, day, QTime(9, 1)),
                                    zfRow(1.0, day, QTime(9, 1), true, 100, true)});
        velm_d::ResultQuery &zf = f.data->ZFQuery();
        zf.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, anna.name, anna.vorname));
        QCOMPARE(zf.deleteRow(zf.rowKey(1)), 1);
        zf.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, anna.name, anna.vorname));
        QCOMPARE(column(zf, QStringLiteral("ZFMIN"), Qt::UserRole), QStringList{"1"});
        QCOMPARE(column(zf, QStringLiteral("GridNr")), QStringList{"1"});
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
        f.data->PersTable().update(anna);
        velm_d::ResultQuery &zf = f.data->ZFQuery();
        zf.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, anna.name, anna.vorname));
        QCOMPARE(zf.rowCount(), 2);
        velm_d::ResultQuery &pt = f.data->PTQuery();
        pt.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::PT, anna.name, anna.vorname));
        QCOMPARE(pt.rowCount(), 1);
        zf.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, bert.name, bert.vorname));
        QCOMPARE(zf.rowCount(), 1);

        // A shooter sharing the old pair (stored before duplicates were refused): leave the rows.
        velm_d::Shooter twin = f.addShooter(QStringLiteral("Schulz"), QStringLiteral("Anna"));
        twin.name = QStringLiteral("Klein");
        f.data->PersTable().update(twin);
        zf.open(f.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, anna.name, anna.vorname));
        QCOMPARE(zf.rowCount(), 2);
        QCOMPARE(f.count(QStringLiteral("ZF")), 3);
    }

    // A series goes in whole or not at all; earlier series stay as they were.
    void failedRowLeavesNoPartialSeries_data()
    {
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
        f.data->AppendZfRows(anna, {zfRow(1.0, day, QTime(9, 0)), zfRow(2.0, day, QTime(9, 1))});
        f.data->AppendAzgRows(anna, {AzgRow{1, 100, day, QTime(9, 0), {}, true}});

        QVector<ZfRow> series = {zfRow(3.0, day, QTime(10, 0)), zfRow(99.0, day, QTime(10, 1)),
                                 zfRow(4.0, day, QTime(10, 2))};
        QVector<AzgRow> azgSeries = {AzgRow{2, 100, day, QTime(10, 0), {}, true},
                                     AzgRow{99, 100, day, QTime(10, 1), {}, false}};
        if (engineRefuses) {
            QSqlQuery q(f.data->database());
            if (f.data->onClubDatabase()) {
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
                QVERIFY(q.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_zf BEFORE INSERT ON zf_db.ZF WHEN NEW.ZFMin = 99 "
                                              "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")));
                QVERIFY(q.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_azg BEFORE INSERT ON azg_db.AZG WHEN NEW.AZGMin = 99 "
                                              "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")));
            }
        } else {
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
        QCOMPARE(f.count(QStringLiteral("ZF")), 2);
        QCOMPARE(f.count(QStringLiteral("AZG")), 1);

        // The connection is usable again afterwards.
        f.data->AppendZfRows(anna, {zfRow(5.0, day, QTime(11, 0))});
        QCOMPARE(f.count(QStringLiteral("ZF")), 3);
    }

};

QTEST_MAIN(TestStorage)
#include "tst_storage.moc"
