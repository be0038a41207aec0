#include "app/startup_timing.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QObject>
#include <cstdio>

namespace {

// Started while the program's static objects are built, before main() runs.
struct ProgramClock {
    QElapsedTimer clock;
    ProgramClock() { clock.start(); }
};
const ProgramClock g_programClock;

} // namespace

namespace velm {

void ReportStartupTimeAtFirstIdle()
{
    if (qEnvironmentVariableIsEmpty("VELM_STARTUP_TIME"))
        return;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return;
    // The first time the loop is about to wait, every start-up step, the first paint and the
    // activation (queued at the first showing) have run.
    auto *connection = new QMetaObject::Connection;
    *connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [connection] {
        QObject::disconnect(*connection);
        delete connection;
        std::fprintf(stderr, "velm-startup-ms %.1f\n", g_programClock.clock.nsecsElapsed() / 1e6);
        std::fflush(stderr);
    });
}

} // namespace velm
