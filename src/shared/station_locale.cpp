#include "shared/station_locale.h"

namespace velm {

QLocale StationLocale(const QLocale &system)
{
    if (system.language() == QLocale::C)
        return QLocale(QLocale::German, QLocale::Germany);
    return system;
}

void UseStationLocale()
{
    QLocale::setDefault(StationLocale());
}

} // namespace velm
