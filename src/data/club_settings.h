#pragma once

#include "data/club_connection.h"

#include <optional>

namespace velm {

struct ClubDatabaseValues;
class ClubDatabaseSettings;

// The one place where the stored choice of a club database becomes the address the
// connection opens (the settings live below the data layer and know nothing of it).
namespace velm_d::club {

// The address the values name; whether the club database is switched on is not part of it.
// The TLS mode and CA file come from the same settings group ("TLS", "CA-Datei"); an unknown
// mode is taken as "prefer", with a log line.
ServerAddress serverAddress(const velm::ClubDatabaseValues &values);

// The setting's text as the connection takes it: a known mode, else "prefer" (logged).
QString tlsModeFromSetting(const QString &stored);

// The stored club database: its address when it is switched on, else nothing (this
// station's own tables). A change made in the settings dialog is already stored here; the
// choice of tables is made once at start.
std::optional<ServerAddress> configuredServer(const velm::ClubDatabaseSettings &settings);

} // namespace velm_d::club

} // namespace velm
