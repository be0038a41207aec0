/*
 * Drives the ZfCycle state machine tick by tick through a Recorder that stands in for its window,
 * and checks the helpers that judge the last samples of an attempt, summarise rows and size the
 * live bar. The cycle tests reset it with target, series length, pause seconds, sensor zero and
 * units per gram, then call tick with the recorder. The recorder answers readRawLevel from a
 * scripted level and stamps starts, stops, judgements, yellow lamps and silence with the current
 * tick. runUntilIdle stops at the next seriesEnded, so a complete series needs prepareSeries
 * before each further target.
 */
#include "calibration/grams.h"
#include "exercises/zf_cycle.h"

#include <QtTest>
#include <functional>

using namespace zf;

namespace {

// Records what the cycle asks of its window, stamped with the tick it happened in.
class Recorder : public CycleHooks {
public:
    // With the tests' zero of -1 and 6 units per gram, 599 reads as 600 units, which is 100 g; the
    // argument is the 1-based sample number within the current attempt.
    std::function<std::uint16_t(int sample)> level = [](int) { return std::uint16_t(599); }; // 100 g
    // Raised before each cycle.tick by runUntilIdle or the test itself, so the first tick is
    // numbered 1.
    int tick = 0;
    // Reset by startSampling and raised before each read, so level sees 1 for the first sample of
    // every attempt and stopSampling records the attempt's read count.
    int samplesInAttempt = 0;
    QVector<int> starts, stops, judged, yellow;
    QVector<int> readsPerAttempt;
    // The target passed to seriesEnded; 0 means no further target follows.
    QVector<int> ended; // next targets
    QVector<Attempt> attempts;
    // The previous and current bar level in sensor units, as barMoved reports them.
    QVector<QPair<int, int>> bar;

    void startSampling() override
    {
        starts << tick;
        samplesInAttempt = 0;
    }
    void stopSampling() override
    {
        stops << tick;
        readsPerAttempt << samplesInAttempt;
    }
    std::uint16_t readRawLevel() override { return level(++samplesInAttempt); }
    void setLamp(Lamp lamp) override
    {
        if (lamp == Yellow)
            yellow << tick;
    }
    void barMoved(int last, int now) override { bar << qMakePair(last, now); }
    void attemptJudged(const Attempt &a) override
    {
        judged << tick;
        attempts << a;
    }
    void seriesEnded(int next) override { ended << next; }
    // Lets a test play a silent controller by switching samplesArrive off, while readRawLevel
    // keeps answering; the cycle has to rely on this answer.
    bool attemptHadSamples() override { return samplesArrive; }
    void deviceSilent() override { silentAt << tick; }
    bool samplesArrive = true;
    QVector<int> silentAt;
};

// Returns the tick at which seriesEnded was next called, or -1 after maxTicks; a series that stops
// through deviceSilent never calls it and would run out to -1.
int runUntilIdle(ZfCycle &cycle, Recorder &rec, int maxTicks = 100000)
{
    int before = rec.ended.size();
    for (int i = 0; i < maxTicks; ++i) {
        ++rec.tick;
        cycle.tick(rec);
        if (rec.ended.size() > before)
            return rec.tick;
    }
    return -1;
}

std::array<int, kTailCount> tailOf(int sum)
{
    // Ten grams values adding up to sum.
    std::array<int, kTailCount> t{};
    // Splits sum evenly and gives the first sum % kTailCount values one more; with ten values, 949
    // becomes nine 95s and one 94.
    for (int i = 0; i < kTailCount; ++i)
        t[i] = sum / kTailCount + (i < sum % kTailCount ? 1 : 0);
    return t;
}

} // namespace

class ZfCycleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Valid means a mean within 95 to 105 % of the target; the deviation is |mean - target| /
    // target in percent, rounded to one decimal, while the verdict follows the unrounded value, as
    // the free-350 rows show.
    void verdictBounds_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("tailSum");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("deviation");
        QTest::newRow("95 % of 100") << 100 << 950 << true << 95.0 << 5.0;
        QTest::newRow("105 % of 100") << 100 << 1050 << true << 105.0 << 5.0;
        QTest::newRow("94.9 % of 100") << 100 << 949 << false << 94.9 << 5.1;
        QTest::newRow("105.1 % of 100") << 100 << 1051 << false << 105.1 << 5.1;
        QTest::newRow("exact 100") << 100 << 1000 << true << 100.0 << 0.0;
        QTest::newRow("95 % of 50") << 50 << 475 << true << 47.5 << 5.0;
        QTest::newRow("just under 95 % of 50") << 50 << 474 << false << 47.4 << 5.2;
        QTest::newRow("105 % of 200") << 200 << 2100 << true << 210.0 << 5.0;
        QTest::newRow("95 % of free 350") << 350 << 3325 << true << 332.5 << 5.0;
        QTest::newRow("under 95 % of free 350") << 350 << 3324 << false << 332.4 << 5.0; // 5.03 shown as 5.0
        QTest::newRow("nothing pulled") << 100 << 0 << false << 0.0 << 100.0;
        QTest::newRow("double the target") << 50 << 1000 << false << 100.0 << 100.0;
    }
    void verdictBounds()
    {
        QFETCH(int, target);
        QFETCH(int, tailSum);
        QFETCH(bool, valid);
        QFETCH(double, mean);
        QFETCH(double, deviation);
        const Attempt a = EvaluateTail(tailOf(tailSum), target, 7);
        QCOMPARE(a.valid, valid);
        QCOMPARE(a.mean, mean);
        QCOMPARE(a.deviation, deviation);
        QCOMPARE(a.target, target);
        QCOMPARE(a.rowNumber, 7);
    }

    void summaryAveragesShownDeviations()
    {
        QVector<Attempt> rows = {EvaluateTail(tailOf(1000), 100, 1), EvaluateTail(tailOf(949), 100, 2),
                                 EvaluateTail(tailOf(1100), 100, 3)};
        // meanDeviation averages the one-decimal deviations and is rounded again; an empty list
        // gives 0.
        const Summary s = Summarise(rows);
        QCOMPARE(s.rows, 3);
        QCOMPARE(s.valid, 1);
        QCOMPARE(s.invalid, 2);
        QCOMPARE(s.meanDeviation, 5.0); // (0 + 5.1 + 10) / 3 = 5.03
        QCOMPARE(Summarise({}).meanDeviation, 0.0);
    }

    void barGeometry()
    {
        // BarTop subtracts the truncated bar length, units x scale, from the height: 300 units
        // give 250 - 125 = 125.
        const double scale = BarScaleFor(250, 6.0, 100); // 600 units fill 250 pixels
        QCOMPARE(BarTop(250, scale, 600), 0);
        QCOMPARE(BarTop(250, scale, 0), 250);
        QCOMPARE(BarTop(250, scale, 300), 125);
        QCOMPARE(BarTop(250, scale, 5), 248); // trunc(2.08) = 2
        QVERIFY(BarTop(250, scale, 900) < 0); // above the target: past the top
        QCOMPARE(BarScaleFor(250, 0.0, 100), 0.0);
    }

    // Attempt of 400 samples, evaluation and red lamp on the tick after the 400th sample,
    // yellow at half the pause, next attempt on the tick after PauseSeconds x 200 pause ticks.
    void tickTiming_data()
    {
        QTest::addColumn<int>("pauseSeconds");
        QTest::newRow("pause 2 s") << 2;
        QTest::newRow("pause 1 s") << 1;
        QTest::newRow("pause 10 s") << 10;
    }
    void tickTiming()
    {
        QFETCH(int, pauseSeconds);
        ZfCycle cycle;
        Recorder rec;
        // With a 2 s pause the period is 400 + 400 = 800 ticks: starts at 1, 801 and 1601, the end
        // at 2001.
        cycle.reset(100, 3, pauseSeconds, -1, 6.0);
        const int endTick = runUntilIdle(cycle, rec);
        const int pause = pauseSeconds * 200;
        const int period = 400 + pause;
        QCOMPARE(rec.starts, (QVector<int>{1, 1 + period, 1 + 2 * period}));
        QCOMPARE(rec.stops, (QVector<int>{401, 401 + period, 401 + 2 * period}));
        QCOMPARE(rec.judged, rec.stops);
        QCOMPARE(rec.readsPerAttempt, (QVector<int>{400, 400, 400}));
        // No pause after the last attempt: yellow only inside the two pauses.
        QCOMPARE(rec.yellow, (QVector<int>{400 + pause / 2, 400 + pause / 2 + period}));
        QCOMPARE(endTick, 401 + 2 * period);
        QCOMPARE(rec.ended, QVector<int>{0});
        QVERIFY(cycle.finished());
        // Nothing happens after the end.
        cycle.tick(rec);
        QCOMPARE(rec.starts.size(), 3);
    }

    // Only samples 390 to 399 count; a level below the zero point is 0 g.
    void evaluationWindow_data()
    {
        QTest::addColumn<int>("sensorZero");
        QTest::addColumn<int>("inside");
        QTest::addColumn<int>("outside");
        QTest::addColumn<double>("mean");
        QTest::newRow("100 g inside, spikes outside") << -1 << 599 << 4095 << 100.0;
        QTest::newRow("zero inside, 100 g outside") << -1 << 0 << 599 << 0.0;   // raw 0 + 1 = 1 unit -> 0 g
        // Zero 1000 puts raw 500 below the zero point, so it counts as 0 g; the 1600 outside the
        // window would be 100 g but is not used.
        QTest::newRow("below the zero point") << 1000 << 500 << 1600 << 0.0;
    }
    void evaluationWindow()
    {
        QFETCH(int, sensorZero);
        QFETCH(int, inside);
        QFETCH(int, outside);
        QFETCH(double, mean);
        ZfCycle cycle;
        Recorder rec;
        rec.level = [&](int sample) {
            return std::uint16_t(sample >= 390 && sample <= 399 ? inside : outside);
        };
        cycle.reset(100, 1, 2, sensorZero, 6.0);
        runUntilIdle(cycle, rec);
        QCOMPARE(rec.attempts.size(), 1);
        QCOMPARE(rec.attempts[0].mean, mean);
    }

    // The bar starts from the bottom on the first sample, then follows the level.
    void barStartsFromBottom()
    {
        ZfCycle cycle;
        Recorder rec;
        // The first pair is (0, 0) although sample 1 reads 3000, so the bar begins at the bottom;
        // later samples give 299 + 1 = 300 units, which is 50 g.
        rec.level = [](int sample) { return std::uint16_t(sample == 1 ? 3000 : 299); }; // 300 units
        cycle.reset(100, 1, 1, -1, 6.0);
        for (int i = 0; i < 3; ++i)
            cycle.tick(rec);
        QCOMPARE(rec.bar.size(), 3);
        QCOMPARE(rec.bar[0], qMakePair(0, 0));
        QCOMPARE(rec.bar[1], qMakePair(0, 300));
        QCOMPARE(rec.bar[2], qMakePair(300, 300));
        QCOMPARE(cycle.currentGrams(), 50);
    }

    // 50, 100, 200 g in turn, rows numbered on; the window prepares each next target.
    void completeSeriesSteps()
    {
        ZfCycle cycle;
        Recorder rec;
        // Target 0 chooses the complete series of 50, 100 and 200 g with five attempts each; as
        // level stays at 100 g, only the middle five rows are valid.
        cycle.reset(0, 5, 1, -1, 6.0);
        QCOMPARE(cycle.currentTarget(), 50);
        for (int expectedNext : {100, 200, 0}) {
            runUntilIdle(cycle, rec);
            QCOMPARE(rec.ended.last(), expectedNext);
            if (expectedNext) {
                QVERIFY(cycle.holding());
                const int startsBefore = rec.starts.size();
                cycle.tick(rec); // nothing runs before the next target is prepared
                QCOMPARE(rec.starts.size(), startsBefore);
                QCOMPARE(cycle.currentTarget(), expectedNext);
                cycle.prepareSeries();
            }
        }
        QVERIFY(cycle.finished());
        // After a complete series the choice turns to -1, while a single target keeps its value,
        // as in singleTargetEndsAfterOneSeries.
        QCOMPARE(cycle.targetChoice(), -1);
        QCOMPARE(rec.attempts.size(), 15);
        for (int i = 0; i < 15; ++i) {
            QCOMPARE(rec.attempts[i].rowNumber, i + 1);
            QCOMPARE(rec.attempts[i].target, i < 5 ? 50 : i < 10 ? 100 : 200);
            QCOMPARE(rec.attempts[i].valid, i >= 5 && i < 10);
        }
        QCOMPARE(cycle.attempts().size(), 15);
    }

    // An attempt during which the controller sent nothing is not judged; the series stops.
    void silentAttemptStopsSeries()
    {
        ZfCycle cycle;
        Recorder rec;
        // A 1 s pause is 200 ticks.
        cycle.reset(100, 5, 1, -1, 6.0);
        for (int i = 0; i < 401; ++i) {
            ++rec.tick;
            cycle.tick(rec);
        }
        QCOMPARE(rec.attempts.size(), 1);
        rec.samplesArrive = false;
        for (int i = 0; i < 1000; ++i) {
            ++rec.tick;
            cycle.tick(rec);
        }
        // First attempt judged at tick 401, then 200 pause ticks and 400 samples of the second;
        // its judging tick calls deviceSilent instead of attemptJudged.
        QCOMPARE(rec.silentAt, QVector<int>{401 + 200 + 400});
        QCOMPARE(rec.attempts.size(), 1);
        QCOMPARE(cycle.attemptsDone(), 1);
        QVERIFY(cycle.finished());
        // After silence no seriesEnded comes, so the window is never asked to prepare a next
        // target.
        QVERIFY(rec.ended.isEmpty());
        QCOMPARE(rec.starts.size(), 2);
    }

    void singleTargetEndsAfterOneSeries()
    {
        ZfCycle cycle;
        Recorder rec;
        cycle.reset(200, 1, 2, -1, 6.0);
        runUntilIdle(cycle, rec);
        QCOMPARE(rec.ended, QVector<int>{0});
        QVERIFY(cycle.finished());
        // A single target keeps its choice after the series; only the complete series resets it to
        // -1.
        QCOMPARE(cycle.targetChoice(), 200);
    }
};

QTEST_GUILESS_MAIN(ZfCycleTest)
#include "tst_zf_cycle.moc"
