#pragma once

#include <QStringList>
#include <optional>

namespace velm {

// Answers what the command line asks before any window exists, so that it works without a
// display (package checks, scripts): "--version" and "--help" print on standard output and
// end with 0; an option the program does not know, or a stray argument, is refused in German
// on standard error with exit code 2, rather than starting a station the caller did not mean.
// Returns the exit code when the program should end, nothing when it should start.
std::optional<int> HandleInformationOptions(const QStringList &arguments);

struct StartOptions {
    bool demo = false;     // "--demo": the demo station on the simulator
    bool keepDemo = false; // "--keep-demo": the demo as it was left, not its initial state
};
StartOptions ParseStartOptions(const QStringList &arguments);

} // namespace velm
