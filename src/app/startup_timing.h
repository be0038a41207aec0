#pragma once

// Start-up time for the benchmark (scripts/bench.sh): with the environment variable
// VELM_STARTUP_TIME set, the program writes "velm-startup-ms <milliseconds>" to its error
// output when its event loop first falls idle with the main window shown, counted from the
// program's first instruction. Without the variable nothing is measured or written.
namespace velm {

// Call once, right before the event loop runs.
void ReportStartupTimeAtFirstIdle();

} // namespace velm
