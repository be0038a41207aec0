#include "shared/fast_timer.h"

#include "shared/errors.h"
#include "shared/monotonic_clock.h"
#include "shared/seams.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace velm {

TFastTimer::TFastTimer(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &TFastTimer::processTimeout);
}

TFastTimer::~TFastTimer()
{
    m_enabled = false;
    stop();
}

void TFastTimer::setOnTimer(Handler handler)
{
    m_handler = std::move(handler);
    updateTimer();
}

void TFastTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    updateTimer();
}

void TFastTimer::setInterval(int milliseconds)
{
    if (milliseconds == m_interval)
        return;
    // An enabled timer restarts with the new value, so its first tick comes one full new
    // interval later.
    const bool wasEnabled = m_enabled;
    setEnabled(false);
    m_interval = milliseconds;
    setEnabled(wasEnabled);
}

void TFastTimer::setResolution(int milliseconds)
{
    const int clamped = std::clamp(milliseconds, MinResolution, MaxResolution);
    if (clamped == m_resolution)
        return;
    const bool wasEnabled = m_enabled;
    setEnabled(false);
    m_resolution = clamped;
    setEnabled(wasEnabled);
}

void TFastTimer::updateTimer()
{
    const bool shouldRun = m_enabled && m_interval > 0 && m_resolution > 0 && m_handler;
    if (shouldRun == m_running)
        return;
    if (shouldRun)
        start();
    else
        stop();
}

void TFastTimer::start()
{
    m_timer->start(m_interval);
    if (!m_timer->isActive()) {
        m_enabled = false;
        throw velm::Error(QStringLiteral("No FastTimers available."));
    }
    m_running = true;
    m_nextDueNs = now() + qint64(m_interval) * 1000000;
}

void TFastTimer::stop()
{
    // Stopping a stopped timer is harmless.
    m_timer->stop();
    m_running = false;
}

void TFastTimer::tick()
{
    if (!m_running)
        return;
    m_stepDueNs = now();
    m_stepLateNs = 0;
    runHandler();
}

void TFastTimer::processTimeout()
{
    if (!m_running || m_inHandler)
        return;
    if (!m_catchUp || m_interval <= 0) {
        m_stepDueNs = now();
        m_stepLateNs = 0;
        runHandler();
        return;
    }
    const qint64 intervalNs = qint64(m_interval) * 1000000;
    // A tick a little ahead of its time counts as due: the schedule stays anchored to
    // m_nextDueNs, so over many ticks no step is gained or lost.
    const qint64 tolerance = intervalNs / 2;
    const qint64 current = now();
    QPointer<TFastTimer> self(this);
    int steps = 0;
    while (steps < m_maxCatchUpSteps && current + tolerance >= m_nextDueNs) {
        m_stepDueNs = m_nextDueNs;
        m_stepLateNs = now() - m_nextDueNs;
        m_nextDueNs += intervalNs;
        ++steps;
        runHandler();
        // The handler may stop the timer (end of an exercise) or destroy its window.
        if (!self || !m_running)
            return;
    }
    if (steps == m_maxCatchUpSteps && current + tolerance >= m_nextDueNs) {
        // A stall far longer than the catch-up bound: give up the backlog rather than
        // running a burst of stale steps later.
        m_nextDueNs = current + intervalNs;
    }
}

void TFastTimer::restartSchedule()
{
    if (!m_running || m_interval <= 0)
        return;
    const qint64 intervalNs = qint64(m_interval) * 1000000;
    const qint64 current = now();
    // Behind when the next step would run at once; then the backlog goes.
    if (m_nextDueNs <= current + intervalNs / 2)
        m_nextDueNs = current + intervalNs;
}

void TFastTimer::runHandler()
{
    if (!m_handler || m_inHandler)
        return;
    // A handler that opens a box runs a nested event loop; ticks arriving meanwhile must not
    // re-enter it.
    m_inHandler = true;
    QPointer<TFastTimer> self(this);
    const Handler handler = m_handler; // survives a handler that replaces itself
    try {
        handler(this);
    } catch (const std::exception &error) {
        // Reported while still marked as inside the handler, so the ticks that arrive while
        // the box is open do not stack up further boxes; afterwards the timer goes on.
        globalf::ReportException(error);
    } catch (...) {
        globalf::ReportException(std::runtime_error("Unbekannter Fehler im Zeitgeber."));
    }
    if (self)
        m_inHandler = false;
}

qint64 TFastTimer::now() const
{
    return m_clock ? m_clock() : velm::MonotonicNs();
}

void TFastTimer::setClock(Clock clock)
{
    m_clock = std::move(clock);
    if (m_running)
        m_nextDueNs = now() + qint64(m_interval) * 1000000;
}

} // namespace velm
