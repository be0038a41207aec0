#pragma once

#include <QStringList>
#include <optional>

namespace velm {

// "--version" and "--help" answer on standard output and end the program before any
// window exists, so they work without a display (package checks, scripts). Returns the
// exit code when the program should end, nothing when it should start.
std::optional<int> HandleInformationOptions(const QStringList &arguments);

struct StartOptions {
    bool demo = false;     // "--demo": the demo station on the simulator
    bool keepDemo = false; // "--keep-demo": the demo as it was left, not its initial state
};
StartOptions ParseStartOptions(const QStringList &arguments);

} // namespace velm
