#pragma once

#include "exercises/zf_exercise.h"
#include "zf_fixture.h"

#include <QVector>
#include <cstdint>

namespace velmtest {

// A trigger weight station in a sandbox: the ZF station's tables, controller and shooters,
// the setup values as at a program start, and the generator as at a program start.
class AgFixture : public ZfFixture {
public:
    AgFixture();
};

// The generator and the drawing as they are defined, written out again here, so the tests
// do not compare the program with itself: state' = state x 134775813 + 1 (mod 2^32), a draw
// from 0..m-1 is the upper half of state' x m; a draw is repeated while it hits a weight
// already drawn, and made once even when none is left.
struct DefinedDrawing {
    std::uint32_t state = 0;
    int draw(int m);
    // The target weights of one run, in the order they are drawn.
    QVector<int> order(int start, int end, int step);
};

// The judged attempt as the evaluation shows it (mean and deviation from the tail sum).
velm::zf::Attempt attemptAt(int rowNumber, int target, int tailSum);

} // namespace velmtest
