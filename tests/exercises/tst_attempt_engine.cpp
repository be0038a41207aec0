// The attempt engine driven tick by tick with scripted controllers, running the ZF exercise's
// rules: timing of a series, the complete series, the evaluation window, a controller that
// falls silent (never a verdict from samples that did not arrive), and a stalled clock.

#include "exercises/attempt_engine.h"
#include "exercises/zf_exercise.h"
#include "scripted_source_fixture.h"
#include "shared/fast_timer.h"

#include <QtTest>
#include <deque>
#include <functional>

using namespace velm;

using exercises::AttemptEngine;
using exercises::Phase;
using velmtest::ScriptedSource;
using namespace zf;

namespace {

// The engine with the ZF rules and a record of what it reported, stamped with the tick.
struct Bench {
    ZfExercise zf;
    AttemptEngine engine{zf};
    ScriptedSource source;
    int tick = 0;
    QVector<QPair<int, Phase>> phases;
    QVector<int> yellow, green, judged;
    QVector<QPair<int, bool>> seriesEnds;
    QStringList statuses;

    Bench(int target, int length, int pauseSeconds = 2)
    {
        engine.setSource(&source);
        QObject::connect(&engine, &AttemptEngine::phaseChanged, [this](Phase p) { phases << qMakePair(tick, p); });
        QObject::connect(&engine, &AttemptEngine::lampChanged, [this](int lamp) {
            if (lamp == exercises::Yellow)
                yellow << tick;
            if (lamp == exercises::Green)
                green << tick;
        });
        QObject::connect(&engine, &AttemptEngine::attemptJudged, [this](int) { judged << tick; });
        QObject::connect(&engine, &AttemptEngine::seriesEnded, [this](bool more) { seriesEnds << qMakePair(tick, more); });
        QObject::connect(&engine, &AttemptEngine::statusChanged, [this](const QString &s) { statuses << s; });
        zf.reset(target, length);
        engine.reset(pauseSeconds, -1, 6.0);
    }
    void step()
    {
        ++tick;
        engine.tick();
    }
    // Ticks while the run needs them; returns the tick it ended on.
    int runOut(int maxTicks = 200000)
    {
        for (int i = 0; i < maxTicks && engine.running(); ++i)
            step();
        return tick;
    }
    QVector<Phase> phaseSequence() const
    {
        QVector<Phase> seq;
        for (const auto &p : phases)
            seq << p.second;
        return seq;
    }
};

std::array<int, kTailCount> tailOf(int sum)
{
    std::array<int, kTailCount> t{};
    for (int i = 0; i < kTailCount; ++i)
        t[i] = sum / kTailCount + (i < sum % kTailCount ? 1 : 0);
    return t;
}

} // namespace

class AttemptEngineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        const Summary s = Summarise(rows);
        QCOMPARE(s.rows, 3);
        QCOMPARE(s.valid, 1);
        QCOMPARE(s.invalid, 2);
        QCOMPARE(s.meanDeviation, 5.0); // (0 + 5.1 + 10) / 3 = 5.03
        QCOMPARE(Summarise({}).meanDeviation, 0.0);
    }

    void barGeometry()
    {
        const double scale = BarScaleFor(250, 6.0, 100); // 600 units fill 250 pixels
        QCOMPARE(BarTop(250, scale, 600), 0);
        QCOMPARE(BarTop(250, scale, 0), 250);
        QCOMPARE(BarTop(250, scale, 300), 125);
        QCOMPARE(BarTop(250, scale, 5), 248); // trunc(2.08) = 2
        QVERIFY(BarTop(250, scale, 900) < 0); // above the target: past the top
        QCOMPARE(BarScaleFor(250, 0.0, 100), 0.0);
    }

    // Countdown of PauseSeconds x 200 ticks (yellow from half of it), attempts of 400 samples
    // judged on the tick after the 400th, pauses of PauseSeconds x 200 ticks with yellow from
    // half of them, no pause after the last attempt.
    void seriesTiming_data()
    {
        QTest::addColumn<int>("pauseSeconds");
        QTest::newRow("pause 2 s") << 2;
        QTest::newRow("pause 1 s") << 1;
        QTest::newRow("pause 10 s") << 10;
    }
    void seriesTiming()
    {
        QFETCH(int, pauseSeconds);
        Bench b(100, 3, pauseSeconds);
        QCOMPARE(b.engine.phase(), Phase::Ready);
        QVERIFY(!b.engine.running());
        b.step(); // nothing runs before Start
        QCOMPARE(b.source.starts, 0);
        b.tick = 0;
        QVERIFY(b.engine.start());
        QVERIFY(!b.engine.start()); // a second Start does not start a second run
        QCOMPARE(b.statuses.last(), QStringLiteral("Meßbeginn..."));
        const int endTick = b.runOut();

        const int countdown = pauseSeconds * 200;
        const int pause = pauseSeconds * 200;
        const int period = 400 + pause;
        const int first = countdown + 1; // the attempt starts with its first sample
        QCOMPARE(b.green, (QVector<int>{first, first + period, first + 2 * period}));
        QCOMPARE(b.judged, (QVector<int>{first + 400, first + 400 + period, first + 400 + 2 * period}));
        QCOMPARE(b.yellow, (QVector<int>{countdown / 2, first + 399 + pause / 2, first + 399 + pause / 2 + period}));
        QCOMPARE(endTick, b.judged.last());
        QCOMPARE(b.source.starts, 3);
        QCOMPARE(b.source.stops, 3);
        // The window's 400 and the one that shows what came after it; none after the stream
        // was stopped.
        QCOMPARE(b.source.reads, 401);
        QCOMPARE(b.phaseSequence(),
                 (QVector<Phase>{Phase::StartDelay, Phase::Attempt, Phase::Pause, Phase::Attempt, Phase::Pause,
                                 Phase::Attempt, Phase::Pause, Phase::SeriesEnd, Phase::Done}));
        QCOMPARE(b.seriesEnds, (QVector<QPair<int, bool>>{qMakePair(endTick, false)}));
        QCOMPARE(b.statuses.mid(2, 2), (QStringList{QStringLiteral("Versuch (1/3) läuft..."), QStringLiteral("Pause...")}));
        QCOMPARE(b.engine.lamp(), int(exercises::Red));
        QCOMPARE(b.engine.status(), QString());
        // Done: the timer may stop, nothing runs any more.
        b.step();
        QCOMPARE(b.source.starts, 3);
        QCOMPARE(b.zf.attempts().size(), 3);
    }

    // Only samples 390 to 399 count; a level below the zero point is 0 g.
    void evaluationWindow_data()
    {
        QTest::addColumn<int>("sensorZero");
        QTest::addColumn<int>("inside");
        QTest::addColumn<int>("outside");
        QTest::addColumn<double>("mean");
        QTest::newRow("100 g inside, spikes outside") << -1 << 599 << 4095 << 100.0;
        QTest::newRow("zero inside, 100 g outside") << -1 << 0 << 599 << 0.0; // raw 0 + 1 = 1 unit -> 0 g
        QTest::newRow("below the zero point") << 1000 << 500 << 1600 << 0.0;
    }
    void evaluationWindow()
    {
        QFETCH(int, sensorZero);
        QFETCH(int, inside);
        QFETCH(int, outside);
        QFETCH(double, mean);
        Bench b(100, 1);
        b.engine.reset(2, sensorZero, 6.0);
        b.source.script = [&](int read) {
            return ScriptedSource::Answer{std::uint16_t(read >= 390 && read <= 399 ? inside : outside)};
        };
        b.engine.start();
        b.runOut();
        QCOMPARE(b.zf.attempts().size(), 1);
        QCOMPARE(b.zf.attempts()[0].mean, mean);
    }

    // 50, 100 and 200 g in turn, each after its own countdown, rows numbered on, and "Fertig"
    // (phase Done) only after the last.
    void completeSeries()
    {
        Bench b(0, 5, 1);
        b.engine.start();
        b.runOut();
        QCOMPARE(b.zf.attempts().size(), 15);
        for (int i = 0; i < 15; ++i) {
            QCOMPARE(b.zf.attempts()[i].rowNumber, i + 1);
            QCOMPARE(b.zf.attempts()[i].target, i < 5 ? 50 : i < 10 ? 100 : 200);
            QCOMPARE(b.zf.attempts()[i].valid, i >= 5 && i < 10);
        }
        QCOMPARE(b.zf.targetChoice(), -1);
        QCOMPARE(b.seriesEnds.size(), 3);
        QCOMPARE(b.seriesEnds[0].second, true);
        QCOMPARE(b.seriesEnds[2].second, false);
        int doneAt = -1, delays = 0;
        for (const auto &p : b.phases) {
            if (p.second == Phase::Done)
                doneAt = p.first;
            delays += p.second == Phase::StartDelay;
        }
        QCOMPARE(delays, 3);
        QCOMPARE(doneAt, b.seriesEnds[2].first);
        // Between targets: a countdown of 200 ticks before the next target's first sample.
        QCOMPARE(b.green[5] - b.seriesEnds[0].first, 201);
    }

    // A controller that stops delivering: the attempt under way is never judged, the stream is
    // stopped, the phase says so, and what was judged before stays.
    void controllerFallsSilent_data()
    {
        QTest::addColumn<int>("silentFrom");  // first read without a fresh sample (second attempt)
        QTest::addColumn<int>("silentUntil"); // first fresh read again; 0: never
        QTest::addColumn<int>("lostAtRead");  // 0: the controller reports lost at this read
        QTest::addColumn<bool>("judged");     // the second attempt is judged
        QTest::addColumn<int>("lostAtSample");
        QTest::newRow("mid attempt") << 100 << 0 << 0 << false << 149;
        QTest::newRow("from the first sample") << 1 << 0 << 0 << false << 50;
        QTest::newRow("in the tail window") << 395 << 0 << 0 << false << 400;
        QTest::newRow("only after the last tail sample") << 400 << 0 << 0 << true << 0;
        QTest::newRow("port fails mid attempt") << 0 << 0 << 200 << false << 200;
        QTest::newRow("port fails in the tail wait") << 396 << 0 << 402 << false << 400;
        QTest::newRow("tail gap, then it delivers again") << 395 << 420 << 0 << true << 0;
        QTest::newRow("gap below the limit mid attempt") << 100 << 149 << 0 << true << 0;
    }
    void controllerFallsSilent()
    {
        QFETCH(int, silentFrom);
        QFETCH(int, silentUntil);
        QFETCH(int, lostAtRead);
        QFETCH(bool, judged);
        QFETCH(int, lostAtSample);
        Bench b(100, 5, 1);
        b.engine.start();
        // The first attempt is whole.
        while (b.judged.isEmpty())
            b.step();
        QCOMPARE(b.zf.attempts().size(), 1);
        // The second: 50 g until the controller falls silent, a stale 100 g pretending after.
        b.source.script = [&](int read) {
            ScriptedSource::Answer a;
            a.raw = 299;
            const bool silent = silentFrom > 0 && read >= silentFrom && (silentUntil == 0 || read < silentUntil);
            a.fresh = !silent;
            a.lost = lostAtRead > 0 && read >= lostAtRead;
            return a;
        };
        while (b.engine.phase() != Phase::Attempt)
            b.step();
        const int startsBefore = b.source.starts;
        while (b.engine.running() && b.zf.attempts().size() < 2)
            b.step();
        QCOMPARE(b.source.starts, startsBefore);
        if (judged) {
            QCOMPARE(b.zf.attempts().size(), 2);
            QCOMPARE(b.zf.attempts()[1].mean, 50.0); // the repeats of the last real sample
            QVERIFY(b.engine.running());
            QVERIFY(!b.source.streaming);
            return;
        }
        QCOMPARE(b.engine.phase(), Phase::DeviceLost);
        QVERIFY(!b.engine.running());
        QCOMPARE(b.zf.attempts().size(), 1);
        QCOMPARE(b.engine.judgedAttempts(), 1);
        QVERIFY(!b.source.streaming);
        QCOMPARE(b.engine.lamp(), int(exercises::Red));
        QCOMPARE(b.engine.sampleIndex(), lostAtSample);
        // Silence is judged on the engine's clock: at most the silence limit after the last
        // fresh sample, never later.
        if (lostAtRead == 0)
            QCOMPARE(b.source.reads, silentFrom - 1 + AttemptEngine::kSilenceTicks);
        // Nothing more happens.
        const int reads = b.source.reads;
        for (int i = 0; i < 1000; ++i)
            b.step();
        QCOMPARE(b.source.reads, reads);
        QCOMPARE(b.zf.attempts().size(), 1);
    }

    void controllerCannotStart()
    {
        Bench b(100, 5, 1);
        b.source.startSucceeds = false;
        b.engine.start();
        b.runOut();
        QCOMPARE(b.engine.phase(), Phase::DeviceLost);
        QCOMPARE(b.source.reads, 0);
        QVERIFY(b.zf.attempts().isEmpty());
        AttemptEngine withoutSource(b.zf);
        withoutSource.reset(1, -1, 6.0);
        withoutSource.start();
        for (int i = 0; i < 300 && withoutSource.running(); ++i)
            withoutSource.tick();
        QCOMPARE(withoutSource.phase(), Phase::DeviceLost);
    }

    // Stopping (the window closes) ends the stream at once; judged results stay with the
    // exercise, a new showing starts from Ready.
    void stopAndReset()
    {
        Bench b(100, 5, 1);
        b.engine.start();
        while (b.zf.attempts().size() < 1 || b.engine.phase() != Phase::Attempt)
            b.step();
        QVERIFY(b.source.streaming);
        b.engine.stop();
        QVERIFY(!b.source.streaming);
        QCOMPARE(b.engine.phase(), Phase::Ready);
        const int reads = b.source.reads;
        b.step();
        QCOMPARE(b.source.reads, reads);
        QCOMPARE(b.zf.attempts().size(), 1);
        b.zf.reset(100, 1);
        b.engine.reset(1, -1, 6.0);
        QCOMPARE(b.engine.judgedAttempts(), 0);
        b.engine.start();
        b.runOut();
        QCOMPARE(b.zf.attempts().size(), 1);
        QCOMPARE(b.zf.attempts()[0].rowNumber, 1);
    }

    // An attempt is judged once the line has shown its samples were paired right: at once when
    // clean, after a wait for a suspicion to be shown or ruled out or for the proof a line with
    // quiet moments gives; a slip in the window, or no answer by half the pause, drops it, and
    // it is run again after the pause.
    void judgedOnlyOnProvenPairing_data()
    {
        QTest::addColumn<int>("framing");   // shown from the end of the window on
        QTest::addColumn<int>("untilRead"); // ... up to this read of the first stream, then clean
        QTest::addColumn<int>("dropped");
        QTest::addColumn<int>("delay"); // ticks after the judgement of a clean line
        using F = device::Framing;
        QTest::newRow("clean") << int(F::Clean) << 0 << 0 << 0;
        QTest::newRow("suspected, then ruled out") << int(F::Suspected) << 403 << 0 << 3;
        QTest::newRow("suspected to half the pause") << int(F::Suspected) << 100000 << 1 << 1000;
        QTest::newRow("unproven, then proven") << int(F::Unproven) << 402 << 0 << 2;
        QTest::newRow("unproven to half the pause") << int(F::Unproven) << 100000 << 1 << 1000;
        QTest::newRow("faulty") << int(F::Faulty) << 100000 << 1 << 801;
    }
    void judgedOnlyOnProvenPairing()
    {
        QFETCH(int, framing);
        QFETCH(int, untilRead);
        QFETCH(int, dropped);
        QFETCH(int, delay);
        Bench clean(100, 1);
        QVERIFY(clean.engine.start());
        clean.runOut();
        QCOMPARE(clean.judged.size(), 1);

        Bench b(100, 1);
        b.source.framingScript = [&](int start, int read) {
            return start == 1 && read >= 400 && read <= untilRead ? device::Framing(framing) : device::Framing::Clean;
        };
        QStringList drops;
        QObject::connect(&b.engine, &AttemptEngine::attemptDropped, [&](int number, const QString &text) {
            QCOMPARE(number, 1);
            drops << text;
        });
        QVERIFY(b.engine.start());
        b.runOut();
        QCOMPARE(b.engine.phase(), Phase::Done);
        QCOMPARE(b.engine.droppedAttempts(), dropped);
        QCOMPARE(drops.size(), dropped);
        if (dropped)
            QCOMPARE(drops.first(),
                     QStringLiteral("Versuch 1 verworfen (Meßwerte gestört übertragen), er wird wiederholt."));
        QCOMPARE(b.judged.size(), 1);
        QCOMPARE(b.judged.first() - clean.judged.first(), delay);
        QCOMPARE(b.zf.attempts().size(), 1);
        QVERIFY(b.zf.attempts()[0].valid);
    }

    // A clock that stalls: the timer runs the steps that fell due (as many reads, each taking
    // the sample current at its time), so the attempt keeps its 2 s and nothing is taken for a
    // silence. A stall beyond the engine's bound inside an attempt drops it, and it is run again
    // after a pause. A stall across the start of an attempt does not shorten it: its steps count
    // from the start of the stream, as there are no samples from before.
    void stalledClockCatchesUp_data()
    {
        QTest::addColumn<int>("stallAtMs");
        QTest::addColumn<int>("stallMs");
        QTest::addColumn<int>("dropped");
        QTest::addColumn<qint64>("judgedAtMs");
        QTest::newRow("no stall") << 1500 << 0 << 0 << qint64(1000 + 2005);
        QTest::newRow("60 ms stall") << 1500 << 60 << 0 << qint64(1000 + 2005);
        QTest::newRow("200 ms stall") << 1500 << 200 << 0 << qint64(1000 + 2005);
        // Dropped in the first late step (due at 1500 ms); the pause of 200 steps follows, and
        // the attempt starts again at the step due at 2500 ms.
        QTest::newRow("300 ms stall") << 1500 << 300 << 1 << qint64(2500 + 2005);
        // The catch-up runs 80 of the pause's steps at once and gives up the rest of the
        // backlog: the pause goes on from 2900 ms with its other 120 steps.
        QTest::newRow("1400 ms stall") << 1500 << 1400 << 1 << qint64(2905 + 600 + 2005);
        // The stream starts at 1200 ms, in the step that catches up the one due at 1005 ms.
        QTest::newRow("300 ms stall as the attempt starts") << 900 << 300 << 0 << qint64(1200 + 2000);
    }
    void stalledClockCatchesUp()
    {
        QFETCH(int, stallAtMs);
        QFETCH(int, stallMs);
        QFETCH(int, dropped);
        QFETCH(qint64, judgedAtMs);
        ZfExercise zfRules;
        AttemptEngine engine(zfRules);

        // The controller sends one sample every 5 ms of the same clock; reads take them in order.
        qint64 nowNs = 0;
        struct ClockSource : device::SampleSource {
            qint64 *now = nullptr;
            qint64 startedNs = 0;
            qint64 sent = 0, taken = 0;
            bool on = false;
            bool startSampling() override
            {
                on = true, startedNs = *now, sent = taken = 0;
                return true;
            }
            void stopSampling() override { on = false; }
            device::Reading readSample(double) override
            {
                sent = (*now - startedNs) / 5'000'000;
                const bool fresh = on && taken < sent;
                taken += fresh;
                return {599, fresh, false};
            }
        } source;
        source.now = &nowNs;
        engine.setSource(&source);
        zfRules.reset(100, 1);
        engine.reset(1, -1, 6.0);

        TFastTimer timer;
        timer.setInterval(5);
        timer.setCatchUp(true);
        timer.setClock([&] { return nowNs; });
        timer.setOnTimer([&](TFastTimer *t) { engine.tick(double(t->stepLateNs()) / 1e6); });
        QObject::connect(&engine, &AttemptEngine::streamStarted, &timer, &TFastTimer::restartSchedule);
        qint64 judgedNs = -1;
        QObject::connect(&engine, &AttemptEngine::attemptJudged, [&] { judgedNs = nowNs; });
        engine.start();
        timer.setEnabled(true);
        const qint64 stallAt = qint64(stallAtMs) * 1'000'000;
        bool stalled = false;
        while (engine.running() && nowNs < 10'000'000'000) {
            nowNs += 5'000'000;
            if (!stalled && nowNs >= stallAt && stallMs > 0) {
                nowNs += qint64(stallMs) * 1'000'000;
                stalled = true;
            }
            timer.processTimeout();
        }
        QCOMPARE(engine.phase(), Phase::Done);
        QCOMPARE(zfRules.attempts().size(), 1);
        QVERIFY(zfRules.attempts()[0].valid);
        QCOMPARE(engine.droppedAttempts(), dropped);
        QCOMPARE(judgedNs / 1'000'000, judgedAtMs);
    }
};

QTEST_GUILESS_MAIN(AttemptEngineTest)
#include "tst_attempt_engine.moc"
