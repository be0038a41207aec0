#pragma once

#include <QtGlobal>
#include <chrono>

namespace velm {

// The one monotonic clock of the program: the sampling timer schedules its steps on it and
// the controller link stamps the samples it reads with it, so a step's time and a sample's
// time can be compared.
inline qint64 MonotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double MonotonicMs()
{
    return static_cast<double>(MonotonicNs()) / 1e6;
}

} // namespace velm
