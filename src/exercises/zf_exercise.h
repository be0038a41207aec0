#pragma once

#include "data/courses.h"
#include "exercises/attempt_engine.h"

#include <QString>
#include <QVector>
#include <array>
#include <cstdint>

namespace velm {

// The ZF exercise without a window: the verdict arithmetic, the bar geometry and the rules the
// attempt engine runs a series by. The window draws what the engine reports.
namespace zf {

inline constexpr int kSamplesPerAttempt = 400;
inline constexpr int kTailFirst = 390; // samples 390 to 399 decide the verdict
inline constexpr int kTailCount = 10;

// Mean of the ten tail samples (grams): their sum times 0.1.
double TailMean(const std::array<int, kTailCount> &tail);
// Valid when 95 % of the target <= mean <= 105 % of the target, both bounds included.
// Decided on the integer sum of the tail, so that 95 % and 105 % are exact.
bool IsValidTailSum(int tailSum, int target);
// |100 - |mean / target| * 100|; 100 for a target that is not positive.
double DeviationPercent(double mean, int target);
// A value as the list shows it ("%2.1f") and as it is stored: rounded to one decimal.
double RoundToOneDecimal(double value);

// One judged attempt, with the numbers the list shows and the storing uses.
struct Attempt {
    int rowNumber = 0;
    bool valid = false;
    double mean = 0.0; // one decimal
    int target = 0;
    double deviation = 0.0;  // rounded to one decimal, as shown
    velm_d::Course course{}; // the grams of every sample, kept with the stored row
};
Attempt EvaluateTail(const std::array<int, kTailCount> &tail, int target, int rowNumber);

struct Summary {
    int rows = 0;
    int valid = 0;
    int invalid = 0;
    double meanDeviation = 0.0; // mean of the shown deviations, rounded to one decimal
};
Summary Summarise(const QVector<Attempt> &attempts);

// The live bar: height of the top of a level, h(x) = H - trunc(BarScale * x).
int BarTop(int barHeight, double barScale, int level);
// Pixels per sensor unit so that the target force fills the bar: H / (SensorFactor * target).
double BarScaleFor(int barHeight, double sensorFactor, int target);

// The ZF exercise as the attempt engine runs it: attempts of 400 samples judged on the mean of
// samples 390 to 399, series of ZFSeriesLength attempts, and for the complete series the
// targets 50, 100 and 200 g in turn with the row numbers running on.
class ZfExercise : public exercises::AttemptRules {
public:
    // targetChoice as in zfparams (0: complete series).
    void reset(int targetChoice, int seriesLength);

    int currentTarget() const { return m_currentTarget; }
    // -1 once a complete series has run through all its targets.
    int targetChoice() const { return m_targetChoice; }
    int seriesLength() const { return m_seriesLength; }
    const QVector<Attempt> &attempts() const { return m_attempts; }
    const std::array<int, kTailCount> &tail() const { return m_tail; }

    // exercises::AttemptRules
    int attemptLength() const override { return kSamplesPerAttempt; }
    int lastJudgedSample() const override { return kTailFirst + kTailCount - 1; }
    int attemptsPerSeries() const override { return m_seriesLength; }
    void beginAttempt(int number) override;
    void keepSample(const exercises::Sample &sample) override;
    void judgeAttempt(int rowNumber) override;
    bool nextSeries() override;

private:
    int m_targetChoice = 0;
    int m_currentTarget = 50;
    int m_seriesLength = 1;
    std::array<int, kTailCount> m_tail{};
    velm_d::CourseRecorder m_course;
    QVector<Attempt> m_attempts;
};

} // namespace zf

} // namespace velm
