/*
 * Turns the stored club-database settings into the ServerAddress the connection opens.
 * configuredServer returns nothing while the club database is switched off, and otherwise calls
 * serverAddress. serverAddress copies host, port, database and user from the values and reads the
 * TLS mode and CA file from the program's "Vereinsdatenbank" group. tlsModeFromSetting reduces the
 * stored mode to one the connection accepts.
 */
#include "data/club_settings.h"

#include "shared/globalf.h"
#include "shared/log_categories.h"
#include "shared/registry.h"
#include "shared/settings.h"

namespace velm {

namespace velm_d::club {

namespace {
const QString kGroup = QStringLiteral("Vereinsdatenbank");
} // namespace

QString tlsModeFromSetting(const QString &stored)
{
    // Trimming and lowercasing let a stored mode that differs only in case or surrounding blanks
    // still match a listed mode. An empty setting quietly takes the default; only unknown text is
    // logged.
    const QString mode = stored.trimmed().toLower();
    if (mode.isEmpty())
        return kDefaultTls;
    if (tlsModes().contains(mode))
        return mode;
    const QString line = QStringLiteral("Ausführen : [Fehler] Einstellung Vereinsdatenbank/TLS = \"%1\" ungültig "
                                        "(erlaubt %2), verwendet: %3")
                             .arg(stored.left(40), tlsModes().join(QStringLiteral(", ")), kDefaultTls);
    qCWarning(velm::lcClub).noquote() << line;
    globalf::WriteLog(line);
    return kDefaultTls;
}

ServerAddress serverAddress(const velm::ClubDatabaseValues &values)
{
    ServerAddress address{values.host, values.port, values.database, values.user};
    address.tls = tlsModeFromSetting(registry::readString(registry::Key::Program, kGroup, QStringLiteral("TLS"),
                                                          kDefaultTls));
    address.caFile = registry::readString(registry::Key::Program, kGroup, QStringLiteral("CA-Datei"), QString()).trimmed();
    return address;
}

std::optional<ServerAddress> configuredServer(const velm::ClubDatabaseSettings &settings)
{
    if (!settings.enabled())
        return std::nullopt;
    return serverAddress(settings.values());
}

} // namespace velm_d::club

} // namespace velm
