#pragma once

namespace velm {

// The trigger weight exercise parameters: written by the setup dialog, read by the exercise
// window, kept for the program run only (never stored in the settings).
namespace agparams {

inline int StartWeight = 50;       // grams, 10 to 1000
inline int EndWeight = 100;        // grams, 20 to 1000, above StartWeight
inline int WeightStep = 10;        // grams, 10 to 200; not part of the hand-over for "wiederholen"
inline int AttemptsPerWeight = 10; // 1, 5, 10 or 20

} // namespace agparams

} // namespace velm
