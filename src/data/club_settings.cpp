#include "data/club_settings.h"

#include "shared/settings.h"

namespace velm_d::club {

ServerAddress serverAddress(const velm::ClubDatabaseValues &values)
{
    return {values.host, values.port, values.database, values.user};
}

std::optional<ServerAddress> configuredServer(const velm::ClubDatabaseSettings &settings)
{
    if (!settings.enabled())
        return std::nullopt;
    return serverAddress(settings.values());
}

} // namespace velm_d::club
