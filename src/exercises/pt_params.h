#pragma once

namespace velm {

// The plateau test parameters: written by the setup dialog, read by the exercise window and
// remembered for "wiederholen" through the exercise hand-over.
namespace ptparams {

// Grams that stand for 100 % of the reference course: 10 to 1000 in steps of 10.
inline int PTTriggerWeight = 100;
// Height of the plateau in percent of the trigger weight: 5 to 95 in steps of 5.
inline int PTPlateauHeight = 65;
// Attempts per series: 1, 5, 10 or 20.
inline int PTSeriesLength = 10;

} // namespace ptparams

} // namespace velm
