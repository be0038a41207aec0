/*
 * Computes the ZF verdict numbers and bar geometry and runs a series tick by tick through
 * CycleHooks. reset stores the target and settings, clamps series length and pause, and calls
 * prepareSeries; each later tick then starts an attempt, reads one sample, or counts pause ticks,
 * and the attempt is judged on the first pause tick. endSeries either moves a complete series
 * (target choice 0) on from 50 to 100 to 200 g and holds until the window calls prepareSeries
 * again, or marks the cycle finished.
 */
#include "exercises/zf_cycle.h"

#include "calibration/grams.h"

#include <cmath>
#include <numeric>

namespace zf {

double TailMean(const std::array<int, kTailCount> &tail)
{
    // Example: ten samples of 50 g sum to 500, giving a mean of 50.0.
    return std::accumulate(tail.begin(), tail.end(), 0) * 0.1;
}

bool IsValidTailSum(int tailSum, int target)
{
    // mean = sum / 10; 0.95 * T <= mean <= 1.05 * T  <=>  19 * T <= 2 * sum <= 21 * T.
    const qint64 twice = 2 * qint64(tailSum);
    // Example: target 50 gives bounds 950 and 1050 on twice the sum, so sums 475 to 525 (means
    // 47.5 to 52.5) are valid; the qint64 products keep 21 * target and 2 * sum out of int
    // overflow.
    return 19 * qint64(target) <= twice && twice <= 21 * qint64(target);
}

double DeviationPercent(double mean, int target)
{
    // A non-positive target yields the worst deviation instead of dividing by zero.
    if (target <= 0)
        return 100.0;
    // Example: mean 47.5 for target 50 gives |100 - 95| = 5, and mean 52.5 also gives 5; a mean of
    // 0 gives 100.
    return std::fabs(100.0 - std::fabs(mean / target) * 100.0);
}

double RoundToOneDecimal(double value)
{
    // The same conversion the list uses to show the value, so stored and shown agree.
    return QString::number(value, 'f', 1).toDouble();
}

Attempt EvaluateTail(const std::array<int, kTailCount> &tail, int target, int rowNumber)
{
    Attempt a;
    a.rowNumber = rowNumber;
    a.target = target;
    const int sum = std::accumulate(tail.begin(), tail.end(), 0);
    a.mean = RoundToOneDecimal(TailMean(tail));
    // A target of 0 or below is never valid.
    a.valid = target > 0 && IsValidTailSum(sum, target);
    // The deviation is taken from the unrounded mean, so it can differ from one computed from the
    // rounded a.mean.
    a.deviation = RoundToOneDecimal(DeviationPercent(TailMean(tail), target));
    return a;
}

Summary Summarise(const QVector<Attempt> &attempts)
{
    Summary s;
    s.rows = attempts.size();
    double total = 0.0;
    for (const Attempt &a : attempts) {
        (a.valid ? s.valid : s.invalid) += 1;
        total += a.deviation;
    }
    // The mean is taken over the already rounded deviations; an empty list gives 0.0 instead of
    // dividing by zero.
    s.meanDeviation = s.rows ? RoundToOneDecimal(total / s.rows) : 0.0;
    return s;
}

int BarTop(int barHeight, double barScale, int level)
{
    // Example: height 250, scale 0.5, level 300 gives 250 - 150 = 100; larger levels give smaller
    // tops, and levels beyond full scale give negative values.
    return barHeight - static_cast<int>(std::trunc(barScale * level));
}

double BarScaleFor(int barHeight, double sensorFactor, int target)
{
    const double full = sensorFactor * target;
    // Example: height 250, factor 6.0, target 50 gives 250 / 300 pixels per unit; a zero or
    // negative full scale gives 0, which keeps every top at the bottom.
    return full > 0.0 ? barHeight / full : 0.0;
}

void ZfCycle::reset(int targetChoice, int seriesLength, int pauseSeconds, int sensorZero, double sensorFactor)
{
    m_targetChoice = targetChoice;
    // Choice 0 is the complete series and starts at 50 g; any other choice is the target itself.
    m_currentTarget = targetChoice == 0 ? 50 : targetChoice;
    // Zero or negative lengths and pauses become 1, so the series and the pause can come to an
    // end.
    m_seriesLength = seriesLength > 0 ? seriesLength : 1;
    m_pauseSeconds = pauseSeconds > 0 ? pauseSeconds : 1;
    m_sensorZero = sensorZero;
    m_sensorFactor = sensorFactor;
    m_attemptRunning = false;
    m_rowNumber = 0;
    m_finished = false;
    m_attempts.clear();
    prepareSeries();
}

void ZfCycle::prepareSeries()
{
    m_attemptsDone = 0;
    m_sampleIndex = 0;
    m_pauseTicks = 0;
    m_lastLevel = 0;
    m_inPause = false;
    m_attemptRunning = false;
    m_holding = false;
}

void ZfCycle::tick(CycleHooks &hooks)
{
    // A holding cycle does nothing until prepareSeries clears m_holding.
    if (m_finished || m_holding)
        return;

    // Attempt start.
    if (!m_attemptRunning && m_pauseTicks == 0 && !m_inPause) {
        m_tail.fill(0);
        hooks.startSampling();
        hooks.setStatus(QStringLiteral("Versuch (%1/%2) läuft...").arg(m_attemptsDone + 1).arg(m_seriesLength));
        m_attemptRunning = true;
        m_inPause = false;
        hooks.setLamp(Green);
    }

    // Attempt end.
    if (m_sampleIndex >= kSamplesPerAttempt) {
        hooks.setLamp(Red);
        m_inPause = true;
        m_attemptRunning = false;
        m_sampleIndex = 0;
        hooks.setStatus(QStringLiteral("Pause..."));
        hooks.stopSampling();
        if (!hooks.attemptHadSamples()) {
            // Judging the buffer's stale bytes would book a result nobody pulled.
            m_finished = true;
            m_inPause = false;
            hooks.deviceSilent();
            return;
        }
        // Counted before the pause branch below, so the evaluation and the series-end check on
        // this same tick see the finished attempt.
        ++m_attemptsDone;
    }

    if (m_inPause) {
        ++m_pauseTicks;
        // The attempt is judged on the first pause tick, the same tick that ended it.
        if (m_pauseTicks == 1) {
            evaluate(hooks);
            hooks.clearBar();
        }
        // At 5 ms per tick a pause of 2 seconds is 400 ticks, with the lamp turning yellow at tick
        // 200.
        if (m_pauseTicks == m_pauseSeconds * 100)
            hooks.setLamp(Yellow);
        if (m_pauseTicks >= m_pauseSeconds * 200) {
            // Clearing both lets the next tick start a new attempt.
            m_inPause = false;
            m_pauseTicks = 0;
        }
    } else {
        ++m_sampleIndex;
        const std::uint16_t raw = hooks.readRawLevel();
        m_level = calibration::NetLevel(raw, m_sensorZero);
        m_currentGrams = calibration::RoundGrams(calibration::GramsFromNetLevel(m_level, m_sensorFactor));
        // The index runs 1 to 400 here, so samples 390 to 399 fill tail slots 0 to 9 and sample
        // 400 is not kept.
        if (m_sampleIndex >= kTailFirst && m_sampleIndex < kTailFirst + kTailCount)
            m_tail[m_sampleIndex - kTailFirst] = m_currentGrams;
        // Grams are shown on every second sample only.
        if (m_sampleIndex % 2 == 0)
            hooks.showGrams(m_currentGrams);
        // m_lastLevel still holds the previous attempt's last level, so this first move brings the
        // bar down from there to the bottom.
        if (m_sampleIndex == 1)
            m_level = 0; // the bar starts from the bottom
        hooks.barMoved(m_lastLevel, m_level);
        m_lastLevel = m_level;
    }

    // This becomes true on the end tick of the last attempt, after that attempt was judged, so no
    // pause follows the last attempt.
    if (m_attemptsDone == m_seriesLength)
        endSeries(hooks);
}

void ZfCycle::evaluate(CycleHooks &hooks)
{
    ++m_rowNumber;
    const Attempt a = EvaluateTail(m_tail, m_currentTarget, m_rowNumber);
    m_attempts.push_back(a);
    hooks.attemptJudged(a);
}

void ZfCycle::endSeries(CycleHooks &hooks)
{
    hooks.setLamp(Red);
    hooks.setStatus(QString());
    // next stays 0 unless a complete series has just finished its 50 or 100 g target.
    int next = 0;
    if (m_targetChoice == 0) {
        if (m_currentTarget == 50)
            next = 100;
        else if (m_currentTarget == 100)
            next = 200;
    }
    m_attemptsDone = 0;
    m_inPause = false;
    m_pauseTicks = 0;
    m_attemptRunning = false;
    if (next > 0) {
        m_currentTarget = next;
        m_holding = true; // until the window prepares the next target
    } else {
        // -1 marks a complete series that has run through 200 g.
        if (m_targetChoice == 0)
            m_targetChoice = -1;
        m_finished = true;
    }
    // The window gets 0 when everything is done, otherwise the new target.
    hooks.seriesEnded(next);
}

} // namespace zf
