#pragma once

#include <QStringList>
#include <optional>

namespace velm {

// "--version" and "--help" answer on standard output and end the program before any
// window exists, so they work without a display (package checks, scripts). Returns the
// exit code when the program should end, nothing when it should start.
std::optional<int> HandleInformationOptions(const QStringList &arguments);

} // namespace velm
