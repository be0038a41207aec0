#pragma once

#include "exercises/attempt_engine.h"
#include "exercises/zf_exercise.h"

#include <QString>
#include <QVector>
#include <array>
#include <cstdint>

namespace velm {

// The trigger weight exercise without a window: the target weights of a run, their drawing
// order, the rules the attempt engine runs a run by, and the "Minimum" marking of the
// evaluation.
namespace ag {

// The program's own pseudo-random generator: a 32-bit linear congruential generator that
// starts from state 0 at every program start and is never seeded from the clock, so a coach
// sees the same order of target weights after every start.
class TargetRandom {
public:
    // A number from 0 to range - 1: the upper 32 bits of the advanced state times range.
    int draw(int range);
    std::uint32_t state() const { return m_state; }

private:
    std::uint32_t m_state = 0;
};

// The one generator of the program; nothing but the target drawing uses it.
TargetRandom &ProgramRandom();
// Back to the state of a program start (tests).
void ResetProgramRandom();

// Start, start + step, ... up to end; the last one may lie below end (50..95 step 20 gives
// 50, 70, 90). Empty when end is below start or the step is not positive.
QVector<int> BuildCandidates(int startWeight, int endWeight, int weightStep);

// Draws one of the weights not drawn yet and marks it drawn (0); -1 when none is left.
// Draws once more even when none is left, so the generator's sequence over several runs
// stays the same whatever the setup.
int PickNextTarget(QVector<int> &candidates, TargetRandom &random = ProgramRandom());

// "%3d": " 50", "100".
QString TargetText(int target);

// The rows to mark "Minimum": for each multiple of 50 from 100 to 1000, the earliest valid row
// at that target with the smallest deviation below 100 %. Indexes into rows, ascending.
QVector<int> MinimumRows(const QVector<zf::Attempt> &rows);

// A run as the attempt engine runs it: for each target weight, drawn at random without
// repetition, a series of attempts of 400 samples judged on the mean of samples 390 to 399
// against that target, with the row numbers running on over the whole run.
class AgExercise : public exercises::AttemptRules {
public:
    // The targets start, start + step, ... up to end; the first one is drawn at once.
    void reset(int startWeight, int endWeight, int weightStep, int attemptsPerWeight);

    // The target of the running (or next) series; -1 when none is left.
    int currentTarget() const { return m_currentTarget; }
    const QVector<int> &candidates() const { return m_candidates; }
    const QVector<zf::Attempt> &attempts() const { return m_attempts; }

    // exercises::AttemptRules
    int attemptLength() const override { return zf::kSamplesPerAttempt; }
    int lastJudgedSample() const override { return zf::kTailFirst + zf::kTailCount - 1; }
    int attemptsPerSeries() const override { return m_attemptsPerWeight; }
    void beginAttempt(int number) override;
    void keepSample(const exercises::Sample &sample) override;
    void judgeAttempt(int rowNumber) override;
    // Draws the next target weight; false when every one has had its series.
    bool nextSeries() override;

private:
    QVector<int> m_candidates;
    int m_currentTarget = -1;
    int m_attemptsPerWeight = 1;
    std::array<int, zf::kTailCount> m_tail{};
    velm_d::CourseRecorder m_course;
    QVector<zf::Attempt> m_attempts;
};

} // namespace ag

} // namespace velm
