#include "exercises/plateau_chart.h"
#include "exercises/pt_params.h"
#include "exercises/ptsetup_form.h"
#include "support/test_environment.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace velm;

using namespace plateau;

namespace {

const ChartGeometry kDesigned = ChartGeometry::forPaintBox(475, 220);

// A course given in pixel rows per column, constant within each column.
QVector<int> shifted(const QVector<int> &curve, int pixels)
{
    QVector<int> out = curve;
    for (int &row : out)
        row += pixels;
    return out;
}

} // namespace

class PlateauChartTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void geometryAndPhases_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QVector<int>>("axes");   // y0, xStep, yStep, columns
        QTest::addColumn<QVector<int>>("phases"); // first, last, divisor of each phase
        QTest::newRow("designed paint box")
            << 475 << 220 << QVector<int>{200, 43, 18, 430} << QVector<int>{0, 86, 86, 87, 344, 257, 345, 428, 83};
        QTest::newRow("larger box") << 561 << 262 << QVector<int>{242, 51, 22, 510}
                                    << QVector<int>{0, 102, 102, 103, 408, 305, 409, 508, 99};
    }
    void geometryAndPhases()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QVector<int>, axes);
        QFETCH(QVector<int>, phases);
        const ChartGeometry g = ChartGeometry::forPaintBox(width, height);
        QCOMPARE(g.x0, 25);
        QCOMPARE((QVector<int>{g.y0, g.xStep, g.yStep, g.columns()}), axes);
        QVector<int> got;
        for (const PhaseSpan &p : PhaseSpans(g))
            got << p.first << p.last << p.divisor;
        QCOMPARE(got, phases);
    }

    // The reference per column follows the polyline's upper edge: flat zero for the first
    // second, the plateau row from 2 s to 8 s, the 100 % line at 10 s, never falling.
    void referenceCurve_data()
    {
        QTest::addColumn<int>("plateau");
        QTest::addColumn<int>("plateauRow");
        QTest::newRow("65 %") << 65 << 83;
        QTest::newRow("5 %") << 5 << 191;
        QTest::newRow("95 %") << 95 << 29;
    }
    void referenceCurve()
    {
        QFETCH(int, plateau);
        QFETCH(int, plateauRow);
        const ChartGeometry &g = kDesigned;
        const auto line = ReferencePolyline(g, plateau);
        QCOMPARE(line[0], QPoint(25, 200));
        QCOMPARE(line[1], QPoint(25 + 43, 200));
        QCOMPARE(line[2], QPoint(25 + 86, plateauRow));
        QCOMPARE(line[3], QPoint(25 + 344, plateauRow));
        QCOMPARE(line[4], QPoint(25 + 430, 20));

        const QVector<int> ref = ReferenceCurve(g, plateau);
        QCOMPARE(ref.size(), 431);
        for (int c = 0; c < 43; ++c)
            QCOMPARE(ref[c], 200);
        QVERIFY(ref[47] < 200); // rising soon after 1 s
        for (int c = 85; c < 344; ++c)
            QCOMPARE(ref[c], plateauRow);
        QVERIFY(ref[360] < plateauRow); // and soon after 8 s
        QCOMPARE(ref[429], 20);
        QCOMPARE(ref[430], 20);
        for (int c = 1; c < ref.size(); ++c)
            QVERIFY2(ref[c] <= ref[c - 1], qPrintable(QString::number(c)));
        // Halfway up the first rise (x = 64.5 px) the line stands at half the plateau.
        QCOMPARE(ref[63], 200 - int((200 - plateauRow) * 21.0 / 43.0));
    }

    // Samples land on the chart's time axis: each second starts at its grid column and the
    // ten seconds fill the ten steps, with nothing beyond the 10 s line.
    void columnOfSample_data()
    {
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("column");
        QTest::newRow("first sample") << 1 << 0;
        QTest::newRow("1 s") << 201 << 43;
        QTest::newRow("2 s") << 401 << 86;
        QTest::newRow("8 s") << 1601 << 344;
        QTest::newRow("last sample") << 2000 << 429;
        QTest::newRow("before the attempt") << 0 << -1;
        QTest::newRow("after the attempt") << 2001 << -1;
    }
    void columnOfSample()
    {
        QFETCH(int, sample);
        QFETCH(int, column);
        QCOMPARE(ColumnOfSample(kDesigned, sample), column);
    }

    void everyColumnGetsSamples()
    {
        QVector<int> perColumn(kDesigned.columns(), 0);
        for (int s = 1; s <= kSamplesPerAttempt; ++s)
            ++perColumn[ColumnOfSample(kDesigned, s)];
        for (int n : perColumn)
            QVERIFY(n == 4 || n == 5);
    }

    // The trigger weight lies on the 100 % line, the plateau force on the plateau row.
    void rowOfLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("triggerWeight");
        QTest::addColumn<int>("row");
        QTest::newRow("no force") << 0 << 6.0 << 100 << 200;
        QTest::newRow("trigger weight on the 100 % line") << 600 << 6.0 << 100 << 20;
        QTest::newRow("65 % on the plateau row") << 390 << 6.0 << 100 << 83;
        QTest::newRow("250 g of 500 g") << 1250 << 5.0 << 500 << 110;
        QTest::newRow("far above the box is clipped") << 4095 << 6.0 << 10 << 0;
        QTest::newRow("unusable factor: baseline") << 600 << 0.0 << 100 << 200;
    }
    void rowOfLevel()
    {
        QFETCH(int, level);
        QFETCH(double, factor);
        QFETCH(int, triggerWeight);
        QFETCH(int, row);
        QCOMPARE(RowOfLevel(kDesigned, level, factor, triggerWeight), row);
    }

    // Pixel distances per phase with the stated divisors, in percent of the 100 % height.
    void evaluation_data()
    {
        QTest::addColumn<int>("shift");
        QTest::addColumn<bool>("flatZero");
        QTest::addColumn<QVector<double>>("expected"); // phases 1 to 3, mean
        QTest::newRow("on the reference") << 0 << false << QVector<double>{0.0, 0.0, 0.0, 0.0};
        // 18 px = 10 %: 18 x 87 / 86, 18 x 258 / 257, 18 x 84 / 83 pixels.
        QTest::newRow("10 % below throughout") << 18 << false << QVector<double>{10.1, 10.0, 10.1, 10.1};
        QTest::newRow("10 % above throughout") << -18 << false << QVector<double>{10.1, 10.0, 10.1, 10.1};
        // Phase 2: 117 px on 258 columns over 257 = 65.25 %.
        QTest::newRow("flat at zero force") << 0 << true << QVector<double>{17.2, 65.3, 83.4, 55.3};
    }
    void evaluation()
    {
        QFETCH(int, shift);
        QFETCH(bool, flatZero);
        QFETCH(QVector<double>, expected);
        const QVector<int> ref = ReferenceCurve(kDesigned, 65);
        const QVector<int> course = flatZero ? QVector<int>(ref.size(), kDesigned.y0) : shifted(ref, shift);
        const Attempt a = EvaluateCourse(kDesigned, course, ref, 3, 65, 100);
        QCOMPARE(a.rowNumber, 3);
        QCOMPARE((QVector<double>{a.phase[0], a.phase[1], a.phase[2], a.mean}), expected);
        QCOMPARE(a.plateauPercent, 65);
        QCOMPARE(a.triggerWeight, 100);
    }

    void phaseMeans()
    {
        Attempt a, b;
        a.phase = {1.0, 2.0, 3.0};
        b.phase = {2.0, 2.5, 4.4};
        const auto m = PhaseMeans({a, b});
        QCOMPARE((QVector<double>{m[0], m[1], m[2]}), (QVector<double>{1.5, 2.3, 3.7}));
        const auto none = PhaseMeans({});
        QCOMPARE(none[1], 0.0);
    }

    // After one attempt the band is that attempt's course; after several it bounds them all.
    void envelope()
    {
        const ChartGeometry &g = kDesigned;
        const QVector<int> ref = ReferenceCurve(g, 65);
        Envelope band;
        band.reset(g);
        Course course;
        auto run = [&](int shift) {
            course.reset(g);
            for (int s = 1; s <= kSamplesPerAttempt; ++s) {
                const int c = ColumnOfSample(g, s);
                course.add(c, qBound(0, ref[c] + shift, g.y0));
            }
            band.merge(course.span());
        };
        run(0);
        for (int c = 0; c < g.columns(); ++c) {
            QCOMPARE(band.upper()[c], course.curve()[c]);
            QCOMPARE(band.lower()[c], course.curve()[c]);
        }
        // The drawn course starts at the origin and reaches the last column.
        QCOMPARE(course.points().first(), QPoint(25, 200));
        QCOMPARE(course.points().last(), QPoint(25 + 429, 20));

        run(-10);
        run(7);
        for (int c = 0; c < g.columns(); ++c) {
            QCOMPARE(band.upper()[c], qMax(0, ref[c] - 10));
            QCOMPARE(band.lower()[c], qMin(g.y0, ref[c] + 7));
        }
        // Nothing lands beyond the 10 s line: the last entry keeps its starting values.
        QCOMPARE(band.upper()[g.columns()], g.y0);
        QCOMPARE(band.lower()[g.columns()], 0);
        QVERIFY(!course.add(g.columns(), 5));

        // Within a column the band spans every sample, not only the last one.
        course.reset(g);
        course.add(5, 150);
        course.add(5, 160);
        QCOMPARE(course.curve()[5], 160);
        QCOMPARE(course.span().upper()[5], 150);
        QCOMPARE(course.span().lower()[5], 160);
    }

    void setupDefaultsAndChoices_data()
    {
        QTest::addColumn<int>("weightSteps");
        QTest::addColumn<int>("heightSteps");
        QTest::addColumn<int>("count");
        QTest::addColumn<QVector<int>>("expected"); // trigger weight, plateau, attempts
        QTest::newRow("defaults") << 0 << 0 << -1 << QVector<int>{100, 65, 10};
        QTest::newRow("steps of 10 g and 5 %") << 3 << -2 << 1 << QVector<int>{130, 55, 5};
        QTest::newRow("stops at 1000 g and 95 %") << 500 << 500 << 3 << QVector<int>{1000, 95, 20};
        QTest::newRow("stops at 10 g and 5 %") << -500 << -500 << 0 << QVector<int>{10, 5, 1};
    }
    void setupDefaultsAndChoices()
    {
        QFETCH(int, weightSteps);
        QFETCH(int, heightSteps);
        QFETCH(int, count);
        QFETCH(QVector<int>, expected);
        velmtest::TestEnvironment env;
        TPTSetup_Form setup;
        setup.show();
        QCOMPARE(setup.windowTitle(), QStringLiteral("Vorgaben"));
        QVERIFY(setup.PA_Edit->isReadOnly());
        QVERIFY(setup.PH_Edit->isReadOnly());
        // One click of an arrow is one step; holding it never wraps round.
        setup.PA_UpDown->stepBy(weightSteps);
        for (int i = 0; i < std::abs(heightSteps); ++i)
            setup.PH_UpDown->stepBy(heightSteps > 0 ? 1 : -1);
        if (count >= 0)
            setup.Anz_Buttons->button(count)->click();
        setup.OK_Button->click();
        QCOMPARE(setup.result(), int(QDialog::Accepted));
        QCOMPARE((QVector<int>{ptparams::PTTriggerWeight, ptparams::PTPlateauHeight, ptparams::PTSeriesLength}), expected);
    }

    void setupCancelAndInformation()
    {
        velmtest::TestEnvironment env;
        ptparams::PTTriggerWeight = 300;
        TPTSetup_Form setup;
        setup.show();
        setup.PA_UpDown->stepBy(1);
        setup.Cancel_Button->click();
        QCOMPARE(setup.result(), int(QDialog::Rejected));
        QCOMPARE(ptparams::PTTriggerWeight, 300);

        setup.Info_Button->click();
        QCOMPARE(env.messages.size(), 1);
        QCOMPARE(env.messages[0].kind, globalf::MessageKind::Information);
        QVERIFY(env.messages[0].text.startsWith(
            QStringLiteral("Durchführung der Messung\r\n\r\nDie Meßwerterfassung wird mit klicken auf die Schaltfläche  "
                           "\r\n\"Start\" begonnen.")));
        QVERIFY(env.messages[0].text.endsWith(QStringLiteral("Kurvenschlauch \r\ndargestellt.")));
    }
};

QTEST_MAIN(PlateauChartTest)
#include "tst_plateau_chart.moc"
