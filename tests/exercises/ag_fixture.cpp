/*
 * Puts the trigger weight station into a known start state and writes out, apart from the program,
 * how targets are drawn and how an attempt is judged, so the tests can check the program against
 * it. The fixture constructor resets the program's generator and sets the setup values to 50 g to
 * 100 g in steps of 10 g, with ten attempts per weight. DefinedDrawing keeps its own generator
 * state, which order() advances through draw(); a test compares that state with the program's
 * after one or more runs. attemptAt hands the exercise's evaluation a tail built from a single
 * sum.
 */
#include "ag_fixture.h"

#include "exercises/ag_exercise.h"
#include "exercises/ag_params.h"

#include <algorithm>

using namespace velm;

namespace velmtest {

AgFixture::AgFixture()
{
    ag::ResetProgramRandom();
    agparams::StartWeight = 50;
    agparams::EndWeight = 100;
    agparams::WeightStep = 10;
    agparams::AttemptsPerWeight = 10;
}

int DefinedDrawing::draw(int m)
{
    // A linear congruential step; the uint32 multiply and add wrap modulo 2^32 on their own, so no
    // explicit modulo is needed.
    state = state * 134775813u + 1u;
    // The upper 32 bits of state × m fall in 0..m-1. For example, state 2^31 and m = 6 give (2^31
    // × 6) >> 32 = 3.
    return int((std::uint64_t(state) * std::uint64_t(m)) >> 32);
}

QVector<int> DefinedDrawing::order(int start, int end, int step)
{
    // n is the index of the last weight, so there are n + 1 weights. For example, 50..100 by 10
    // gives n = 5 and six weights. With 50..95 by 20, n = 2, so 95 is never reached.
    const int n = (end - start) / step;
    QVector<int> left;
    for (int i = 0; i <= n; ++i)
        left << start + i * step;
    QVector<int> drawn;
    for (;;) {
        // A zero marks a slot that has already been drawn. count is the number of slots still open
        // before this draw.
        const int count = int(std::count_if(left.begin(), left.end(), [](int w) { return w != 0; }));
        int i;
        // A slot that was already drawn is drawn again. Once count is 0, one draw is still made
        // before returning, so the state moves on exactly as the header describes for the program.
        do
            i = draw(n + 1);
        while (left[i] == 0 && count != 0);
        if (count == 0)
            return drawn;
        drawn << left[i];
        left[i] = 0;
    }
}

zf::Attempt attemptAt(int rowNumber, int target, int tailSum)
{
    std::array<int, zf::kTailCount> tail{};
    for (int i = 0; i < zf::kTailCount; ++i)
        tail[i] = tailSum / zf::kTailCount + (i < tailSum % zf::kTailCount ? 1 : 0);
    return zf::EvaluateTail(tail, target, rowNumber);
}

} // namespace velmtest
