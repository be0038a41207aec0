#pragma once

// Start-up time for the benchmark (scripts/bench.sh): with the environment variable
// VELM_STARTUP_TIME set, the program writes "velm-startup-ms <milliseconds>" to its error
// output when its event loop first falls idle with the main window shown, counted from the
// program's first instruction. Without the variable nothing is measured or written.
#include <functional>

namespace velm {

// Calls done once, when the event loop has first waited for an event (nothing was pending any
// more), with the time from the program's first instruction to the start of that wait.
void AtFirstIdle(std::function<void(double milliseconds)> done);

// Call once, right before the event loop runs.
void ReportStartupTimeAtFirstIdle();

} // namespace velm
