/*
 * Provides the ZF verdict arithmetic and bar geometry together with ZfExercise, the AttemptRules
 * by which the attempt engine runs a ZF series. reset fixes the target and series length and drops
 * earlier attempts. beginAttempt starts the tail and the course afresh, keepSample records each
 * sample and fills the tail from samples 390 to 399, and judgeAttempt appends the verdict with the
 * recorded course. nextSeries steps a complete series from 50 to 100 to 200 g and then marks it
 * over with -1.
 */
#include "exercises/zf_exercise.h"

#include "calibration/grams.h"

#include <cmath>
#include <numeric>

namespace velm {

namespace zf {

double TailMean(const std::array<int, kTailCount> &tail)
{
    return std::accumulate(tail.begin(), tail.end(), 0) * 0.1;
}

bool IsValidTailSum(int tailSum, int target)
{
    // mean = sum / 10; 0.95 * T <= mean <= 1.05 * T  <=>  19 * T <= 2 * sum <= 21 * T.
    const qint64 twice = 2 * qint64(tailSum);
    // Example: target 100 accepts tail sums 950 to 1050; qint64 keeps 21 * target from
    // overflowing.
    return 19 * qint64(target) <= twice && twice <= 21 * qint64(target);
}

double DeviationPercent(double mean, int target)
{
    if (target <= 0)
        return 100.0;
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
    // The verdict uses the exact integer sum, while mean and deviation are rounded separately, the
    // deviation from the unrounded mean.
    a.valid = target > 0 && IsValidTailSum(sum, target);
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
    s.meanDeviation = s.rows ? RoundToOneDecimal(total / s.rows) : 0.0;
    return s;
}

int BarTop(int barHeight, double barScale, int level)
{
    return barHeight - static_cast<int>(std::trunc(barScale * level));
}

double BarScaleFor(int barHeight, double sensorFactor, int target)
{
    const double full = sensorFactor * target;
    return full > 0.0 ? barHeight / full : 0.0;
}

void ZfExercise::reset(int targetChoice, int seriesLength)
{
    m_targetChoice = targetChoice;
    m_currentTarget = targetChoice == 0 ? 50 : targetChoice;
    m_seriesLength = seriesLength > 0 ? seriesLength : 1;
    m_tail.fill(0);
    m_attempts.clear();
}

void ZfExercise::beginAttempt(int)
{
    // Zeroing the tail makes any slot that no sample fills count as 0 grams.
    m_tail.fill(0);
    m_course.begin(kSamplesPerAttempt);
}

void ZfExercise::keepSample(const exercises::Sample &sample)
{
    m_course.keep(sample.index, sample.grams);
    // Samples 390 to 399 decide; sample 400 is shown but not kept.
    if (sample.index >= kTailFirst && sample.index < kTailFirst + kTailCount)
        m_tail[static_cast<std::size_t>(sample.index - kTailFirst)] = sample.grams;
}

void ZfExercise::judgeAttempt(int rowNumber)
{
    Attempt attempt = EvaluateTail(m_tail, m_currentTarget, rowNumber);
    // The course recorded since beginAttempt goes with the judged row.
    attempt.course = m_course.course();
    m_attempts.push_back(attempt);
}

bool ZfExercise::nextSeries()
{
    if (m_targetChoice != 0)
        return false;
    // 50 becomes 100 and 100 becomes 200; after 200 the complete series ends.
    if (m_currentTarget == 50 || m_currentTarget == 100) {
        m_currentTarget *= 2;
        return true;
    }
    // A fixed target and the end of the complete series both return false.
    m_targetChoice = -1; // the complete series is over
    return false;
}

} // namespace zf

} // namespace velm
