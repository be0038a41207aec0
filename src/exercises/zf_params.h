#pragma once

namespace velm {

// The ZF exercise parameters: written by the setup dialog, read by the exercise window and
// remembered for "wiederholen" through the exercise hand-over.
namespace zfparams {

// Target in grams: 50, 100, 200, a free value of 10 to 1000, 0 for the complete series
// (50, 100, 200 g in turn); the exercise window sets -1 once a complete series has ended.
inline int ZFTargetChoice = 0;
// The range of a free target ("anderer Sollwert"), in grams.
inline constexpr int kFreeTargetMin = 10;
inline constexpr int kFreeTargetMax = 1000;
// Attempts per series: 1, 5, 10 or 20.
inline int ZFSeriesLength = 10;

} // namespace zfparams

} // namespace velm
