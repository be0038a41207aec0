#include "app/startup_timing.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdio>

namespace velm {

namespace {

// Started while the program's static objects are built, before main() runs.
struct ProgramClock {
    QElapsedTimer clock;
    ProgramClock() { clock.start(); }
};
const ProgramClock g_programClock;

// The loop is idle when it has waited this long for the next event: nothing was pending.
constexpr qint64 kIdleNs = 20'000'000;

} // namespace


void AtFirstIdle(std::function<void(double milliseconds)> done)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return;
    // The loop announces every poll, also those that return at once because an event is
    // pending. Idle began at the announcement after which the loop really waited; a probe
    // timer wakes it so that the wait ends even when nothing else would come. Once told,
    // the probe stops and nothing of this stays behind.
    struct Watch {
        std::function<void(double)> done;
        qint64 announcedAt = -1;
        QTimer probe;
        QMetaObject::Connection block, wake;
    };
    auto *watch = new Watch;
    watch->done = std::move(done);
    watch->probe.setInterval(100);
    watch->block = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                                    [watch] { watch->announcedAt = g_programClock.clock.nsecsElapsed(); });
    watch->wake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [watch] {
        if (watch->announcedAt < 0 || g_programClock.clock.nsecsElapsed() - watch->announcedAt < kIdleNs)
            return;
        QObject::disconnect(watch->block);
        QObject::disconnect(watch->wake);
        watch->probe.stop();
        QTimer::singleShot(0, [watch] { delete watch; });
        watch->done(watch->announcedAt / 1e6);
    });
    watch->probe.start();
}

void ReportStartupTimeAtFirstIdle()
{
    if (qEnvironmentVariableIsEmpty("VELM_STARTUP_TIME"))
        return;
    AtFirstIdle([](double milliseconds) {
        std::fprintf(stderr, "velm-startup-ms %.1f\n", milliseconds);
        std::fflush(stderr);
    });
}

} // namespace velm
