/*
 * Checks the trigger weight exercise's functions against values written out in the tests.
 * Candidate building and the drawn order are compared with DefinedDrawing across several runs and
 * resets of the generator. The verdict is checked at the 95 % and 105 % bounds, MinimumRows at the
 * rows it marks, and TargetText at its padding.
 */
#include "ag_fixture.h"
#include "exercises/ag_exercise.h"

#include <QtTest>
#include <algorithm>

using namespace velm;

namespace {

QVector<int> drawRun(int start, int end, int step)
{
    // PickNextTarget takes from the candidates list it is given and returns -1 once nothing is
    // left. The loop keeps the weights in the order they were drawn.
    QVector<int> candidates = ag::BuildCandidates(start, end, step);
    QVector<int> drawn;
    for (int w; (w = ag::PickNextTarget(candidates)) != -1;)
        drawn << w;
    return drawn;
}

} // namespace

class AgExerciseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void targetOrder_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("step");
        QTest::addColumn<QVector<int>>("weights");
        QTest::newRow("50 to 100 by 10") << 50 << 100 << 10 << QVector<int>{50, 60, 70, 80, 90, 100};
        // 95 is not on the 20 g grid from 50, so the last weight is 90 rather than the end value.
        QTest::newRow("95 is never a target") << 50 << 95 << 20 << QVector<int>{50, 70, 90};
        QTest::newRow("one step") << 100 << 150 << 50 << QVector<int>{100, 150};
        // A step larger than the range leaves only the start weight.
        QTest::newRow("step beyond the range") << 10 << 20 << 200 << QVector<int>{10};
        QTest::newRow("whole range") << 10 << 1000 << 10 << [] {
            QVector<int> all;
            for (int w = 10; w <= 1000; w += 10)
                all << w;
            return all;
        }();
    }
    // Every weight once, in the generator's order, and the same order after every start.
    void targetOrder()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, step);
        QFETCH(QVector<int>, weights);
        QCOMPARE(ag::BuildCandidates(start, end, step), weights);

        // DefinedDrawing starts at state 0, so matching the first order also ties the reset
        // generator to that start.
        ag::ResetProgramRandom();
        const QVector<int> first = drawRun(start, end, step);
        QVector<int> sorted = first;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, weights);
        velmtest::DefinedDrawing defined;
        QCOMPARE(first, defined.order(start, end, step));

        // The second run of a program run goes on with the generator: another order.
        const QVector<int> second = drawRun(start, end, step);
        QCOMPARE(second, defined.order(start, end, step));
        // The states match even after the extra draw each run makes once no weight is left.
        QCOMPARE(ag::ProgramRandom().state(), defined.state);

        ag::ResetProgramRandom(); // the next program start
        // A reset brings back the first run's order exactly.
        QCOMPARE(drawRun(start, end, step), first);
    }

    void verdictBounds_data()
    {
        QTest::addColumn<int>("target");
        // With a sum of 949 on 100 g the mean is 94,9, just outside the bound.
        QTest::addColumn<int>("tailSum"); // ten grams values; mean = sum / 10
        QTest::addColumn<bool>("valid");
        QTest::newRow("95 %") << 100 << 950 << true;
        QTest::newRow("105 %") << 100 << 1050 << true;
        QTest::newRow("94.9 %") << 100 << 949 << false;
        QTest::newRow("105.1 %") << 100 << 1051 << false;
        // 665 / 10 = 66,5 g, exactly 95 % of 70 g. The bound itself counts as gültig.
        QTest::newRow("95 % of 70 g (66.5 g)") << 70 << 665 << true;
        QTest::newRow("105 % of 70 g (73.5 g)") << 70 << 735 << true;
        QTest::newRow("just below 95 % of 70 g") << 70 << 664 << false;
    }
    void verdictBounds()
    {
        QFETCH(int, target);
        QFETCH(int, tailSum);
        QFETCH(bool, valid);
        QCOMPARE(velmtest::attemptAt(1, target, tailSum).valid, valid);
    }

    void minimum_data()
    {
        using velmtest::attemptAt;
        QTest::addColumn<QVector<zf::Attempt>>("rows");
        QTest::addColumn<QVector<int>>("marked");
        // 1530 and 1470 are both 2 % off, so the earlier row is marked. 1560 is 4 % off.
        QTest::newRow("earliest of two equal best rows")
            << QVector<zf::Attempt>{attemptAt(1, 150, 1530), attemptAt(2, 150, 1470), attemptAt(3, 150, 1560)}
            << QVector<int>{0};
        QTest::newRow("a smaller deviation later wins")
            << QVector<zf::Attempt>{attemptAt(1, 100, 1030), attemptAt(2, 100, 990)} << QVector<int>{1};
        // 1060 is 106 % and ungültig, so the 960 row (4 % off) is marked despite its larger
        // deviation.
        QTest::newRow("never an ungültig row")
            << QVector<zf::Attempt>{attemptAt(1, 100, 1060), attemptAt(2, 100, 960)} << QVector<int>{1};
        // 1500 on 200 g is 75 %, so there is no gültig row and nothing is marked.
        QTest::newRow("only ungültig rows") << QVector<zf::Attempt>{attemptAt(1, 200, 1500)} << QVector<int>{};
        QTest::newRow("not a multiple of 50, or below 100")
            << QVector<zf::Attempt>{attemptAt(1, 50, 500), attemptAt(2, 60, 600), attemptAt(3, 90, 900),
                                    attemptAt(4, 110, 1100)}
            << QVector<int>{};
        // This row expects one mark per weight among 100..1000. For 100 g, row 3 (0 %) beats row 1
        // (1 %). 1050 g is above 1000, so its row gets no mark.
        QTest::newRow("one per weight, 100 to 1000")
            << QVector<zf::Attempt>{attemptAt(1, 1000, 10000), attemptAt(2, 100, 1010), attemptAt(3, 250, 2500),
                                    attemptAt(4, 100, 1000), attemptAt(5, 1050, 10500)}
            << QVector<int>{0, 2, 3};
    }
    void minimum()
    {
        QFETCH(QVector<zf::Attempt>, rows);
        QFETCH(QVector<int>, marked);
        QCOMPARE(ag::MinimumRows(rows), marked);
    }

    void targetText()
    {
        // Weights below 100 are padded to three characters with a leading space. 1000 keeps all
        // four digits.
        QCOMPARE(ag::TargetText(50), QStringLiteral(" 50"));
        QCOMPARE(ag::TargetText(100), QStringLiteral("100"));
        QCOMPARE(ag::TargetText(1000), QStringLiteral("1000"));
    }
};

QTEST_GUILESS_MAIN(AgExerciseTest)
#include "tst_ag_exercise.moc"
