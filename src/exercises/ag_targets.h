#pragma once

#include "exercises/zf_cycle.h"

#include <QString>
#include <QVector>
#include <cstdint>

// The trigger weight exercise without a window: the target weights of a run, their drawing
// order, and the "Minimum" marking of the evaluation.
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

} // namespace ag
