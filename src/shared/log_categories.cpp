/*
 * Defines the five developer categories, each defaulting to warnings, so debug and info output
 * stays off.
 */
#include "shared/log_categories.h"

namespace velm {

Q_LOGGING_CATEGORY(lcDevice, "velm.device", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEngine, "velm.engine", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStorage, "velm.storage", QtWarningMsg)
Q_LOGGING_CATEGORY(lcClub, "velm.club", QtWarningMsg)
Q_LOGGING_CATEGORY(lcBackup, "velm.backup", QtWarningMsg)

} // namespace velm
