#pragma once

// A SQLite file system layer for crash tests: it passes every call on to the real one and
// kills the process (SIGKILL, as a power cut of the program would) at the n-th step that
// changes a file: a write, a truncation, a sync or a deletion. Running a store once for
// every n shows what a kill at each of those moments leaves behind.
namespace velmtest::killvfs {

// Becomes the default file system layer of every connection opened afterwards.
void install();
// From now on count the steps and die at the given one (1-based); 0 never dies.
void arm(int killAtStep);
void disarm();
// Steps counted since arm.
int steps();

} // namespace velmtest::killvfs
