#include "shared/errors.h"
#include "shared/fast_timer.h"
#include "support/test_environment.h"

#include <QtTest>

using namespace velm;

class FastTimerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultsAndResolutionClamp_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("stored");
        QTest::newRow("in range") << 1 << 1;
        QTest::newRow("zero") << 0 << TFastTimer::MinResolution;
        QTest::newRow("negative") << -5 << TFastTimer::MinResolution;
        QTest::newRow("too coarse") << 5000 << TFastTimer::MaxResolution;
    }
    void defaultsAndResolutionClamp()
    {
        QFETCH(int, requested);
        QFETCH(int, stored);
        TFastTimer timer;
        QCOMPARE(timer.Enabled(), false);
        QCOMPARE(timer.Interval(), 1000);
        QCOMPARE(timer.Resolution(), 10);
        timer.setResolution(requested);
        QCOMPARE(timer.Resolution(), stored);
    }

    // The timer runs only with all three start conditions; Enabled is kept either way so that
    // assigning the missing piece later starts it.
    void runsOnlyWhenEnabledWithHandlerAndInterval()
    {
        TFastTimer timer;
        int calls = 0;
        timer.setInterval(5);
        timer.setEnabled(true);
        QVERIFY(timer.Enabled());
        QVERIFY(!timer.isRunning()); // no handler yet
        timer.tick();
        timer.setOnTimer([&](TFastTimer *sender) {
            QCOMPARE(sender, &timer);
            ++calls;
        });
        QVERIFY(timer.isRunning());
        timer.tick();
        QCOMPARE(calls, 1);

        timer.setInterval(0);
        QVERIFY(timer.Enabled());
        QVERIFY(!timer.isRunning());
        timer.tick();
        QCOMPARE(calls, 1);

        timer.setInterval(5);
        QVERIFY(timer.isRunning());
        timer.setEnabled(false);
        timer.setEnabled(false); // disabling twice is harmless
        timer.tick();
        QCOMPARE(calls, 1);
    }

    void changingIntervalOfEnabledTimerRestartsIt()
    {
        TFastTimer timer;
        qint64 clockNs = 0;
        timer.setClock([&] { return clockNs; });
        timer.setCatchUp(true);
        int calls = 0;
        timer.setOnTimer([&](TFastTimer *) { ++calls; });
        timer.setInterval(5);
        timer.setEnabled(true);
        clockNs = 4'000'000;
        timer.setInterval(10);   // restarts at 4 ms: the first step is due at 14 ms
        clockNs = 9'000'000 - 1; // 5 ms after the restart: less than half the new interval ahead
        timer.processTimeout();
        QCOMPARE(calls, 0);
        clockNs = 14'000'000;
        timer.processTimeout();
        QCOMPARE(calls, 1);
        QCOMPARE(timer.Interval(), 10);
        QVERIFY(timer.Enabled());
    }

    // A late tick runs the steps that fell due since the last one, bounded, and the schedule
    // stays anchored to the start so that 400 steps take 2 s of clock time.
    void catchUpRunsTheStepsThatFellDue()
    {
        TFastTimer timer;
        qint64 clockNs = 0;
        timer.setClock([&] { return clockNs; });
        int calls = 0;
        timer.setOnTimer([&](TFastTimer *) { ++calls; });
        timer.setInterval(5);
        timer.setCatchUp(true);
        timer.setEnabled(true);

        clockNs = 5'000'000;
        timer.processTimeout();
        QCOMPARE(calls, 1);
        clockNs = 17'000'000; // 10 and 15 ms fell due
        timer.processTimeout();
        QCOMPARE(calls, 3);
        clockNs = 17'200'000; // nothing new (the next step is due at 20 ms)
        timer.processTimeout();
        QCOMPARE(calls, 3);
        clockNs = 397'000'000; // the machine was busy for most of 400 ms: no step is lost
        timer.processTimeout();
        QCOMPARE(calls, 3 + 76);
        calls = 3;

        clockNs = 10'000'000'000; // a stall: at most the bound, then the backlog is dropped
        timer.processTimeout();
        QCOMPARE(calls, 3 + TFastTimer::DefaultMaxCatchUpSteps);
        clockNs += 5'000'000;
        timer.processTimeout();
        QCOMPARE(calls, 4 + TFastTimer::DefaultMaxCatchUpSteps);

        // Irregular delivery (every 7 ms) still gives one step per 5 ms.
        calls = 0;
        timer.setEnabled(false);
        clockNs = 0;
        timer.setEnabled(true);
        while (clockNs < 2'000'000'000) {
            clockNs += 7'000'000;
            timer.processTimeout();
        }
        QVERIFY2(calls >= 399 && calls <= 401, qPrintable(QString::number(calls)));
    }

    // A handler whose next steps depend on something that starts now gives up the steps that
    // fell due before it; on schedule nothing changes.
    void restartScheduleDropsOnlyABacklog()
    {
        TFastTimer timer;
        qint64 clockNs = 0;
        timer.setClock([&] { return clockNs; });
        QList<qint64> calledAt;
        bool restartAtSecond = true;
        timer.setOnTimer([&](TFastTimer *sender) {
            calledAt << clockNs;
            if (calledAt.size() == 2 && restartAtSecond)
                sender->restartSchedule();
        });
        timer.setInterval(5);
        timer.setCatchUp(true);
        timer.setEnabled(true);
        clockNs = 50'000'000; // ten steps due: the second restarts, the rest are given up
        timer.processTimeout();
        QCOMPARE(calledAt.size(), 2);
        clockNs = 52'000'000;
        timer.processTimeout();
        QCOMPARE(calledAt.size(), 2);
        clockNs = 55'000'000;
        timer.processTimeout();
        QCOMPARE(calledAt.size(), 3);

        // On schedule: the restart keeps the steps where they were.
        calledAt.clear();
        timer.setEnabled(false);
        clockNs = 0;
        timer.setEnabled(true);
        for (int i = 1; i <= 4; ++i) {
            clockNs = i * 5'000'000;
            timer.processTimeout();
        }
        QCOMPARE(calledAt, (QList<qint64>{5'000'000, 10'000'000, 15'000'000, 20'000'000}));
    }

    void catchUpStopsWhenTheHandlerDisablesTheTimer()
    {
        TFastTimer timer;
        qint64 clockNs = 0;
        timer.setClock([&] { return clockNs; });
        int calls = 0;
        timer.setOnTimer([&](TFastTimer *sender) {
            if (++calls == 2)
                sender->setEnabled(false);
        });
        timer.setInterval(5);
        timer.setCatchUp(true);
        timer.setEnabled(true);
        clockNs = 50'000'000;
        timer.processTimeout();
        QCOMPARE(calls, 2);
    }

    void withoutCatchUpEachTimeoutIsOneCall()
    {
        TFastTimer timer;
        qint64 clockNs = 0;
        timer.setClock([&] { return clockNs; });
        int calls = 0;
        timer.setOnTimer([&](TFastTimer *) { ++calls; });
        timer.setInterval(5);
        timer.setEnabled(true);
        clockNs = 50'000'000;
        timer.processTimeout();
        QCOMPARE(calls, 1);
    }

    void handlerErrorIsReportedAndTimerKeepsRunning()
    {
        velmtest::TestEnvironment env;
        env.expectError(QStringLiteral("Fehler beim Lesen"));
        TFastTimer timer;
        int calls = 0;
        timer.setOnTimer([&](TFastTimer *) {
            if (++calls == 1)
                throw velm::Error(QStringLiteral("\r\nFehler beim Lesen"));
        });
        timer.setInterval(5);
        timer.setEnabled(true);
        timer.tick();
        QCOMPARE(env.messageTexts(), QStringList{QStringLiteral("\r\nFehler beim Lesen")});
        QVERIFY(timer.isRunning());
        timer.tick();
        QCOMPARE(calls, 2);
    }

    // The real QTimer delivers ticks through the event loop.
    void realTimerDeliversTicks()
    {
        TFastTimer timer;
        int calls = 0;
        timer.setOnTimer([&](TFastTimer *) { ++calls; });
        timer.setInterval(5);
        timer.setResolution(1);
        timer.setCatchUp(true);
        timer.setEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(calls >= 3, 2000);
        timer.setEnabled(false);
        const int stoppedAt = calls;
        QTest::qWait(30);
        QCOMPARE(calls, stoppedAt);
    }
};

QTEST_GUILESS_MAIN(FastTimerTest)
#include "tst_fast_timer.moc"
