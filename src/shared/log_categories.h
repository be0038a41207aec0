#pragma once

#include <QLoggingCategory>

namespace velm {

// Diagnostics for developers, one category per concern. The user's action log
// (globalf::WriteLog, "logfile.txt") is a different thing and never carries these lines.
//
// Debug and info lines are off: a station writes nothing a developer did not ask for. A bug
// report switches them on with QT_LOGGING_RULES (README, "Diagnostics for a bug report").
// Warnings stay on, and are kept for what is wrong and said nowhere else.

Q_DECLARE_LOGGING_CATEGORY(lcDevice)  // "velm.device": serial port, framing, controller replies
Q_DECLARE_LOGGING_CATEGORY(lcEngine)  // "velm.engine": late steps, silence, verdicts on attempts
Q_DECLARE_LOGGING_CATEGORY(lcStorage) // "velm.storage": table files, series transactions, rescue files
Q_DECLARE_LOGGING_CATEGORY(lcClub)    // "velm.club": the club database's fail-overs, time-outs, reconnects
Q_DECLARE_LOGGING_CATEGORY(lcBackup)  // "velm.backup": generations written and pruned, restores

} // namespace velm
