#include "calibration/grams.h"

#include "shared/log_categories.h"
#include "shared/settings.h"

#include <QtGlobal>
#include <cmath>
#include <limits>
#include <utility>

namespace velm {

namespace calibration {

std::uint16_t NetLevel(std::uint16_t rawLevel, int sensorZero)
{
    // In 64 bits: a zero point near the integer limits must not overflow the difference.
    const qint64 difference = qint64(rawLevel) - sensorZero;
    if (difference < 0)
        return 0;
    // Only a raw level outside the converter's 12 bits could pass 16 bits here.
    return static_cast<std::uint16_t>(difference > 0xFFFF ? 0xFFFF : difference);
}

std::uint16_t NetLevel(std::uint16_t rawLevel)
{
    return NetLevel(rawLevel, velm::settings().sensor().zero());
}

double GramsFromNetLevel(int netLevel, double sensorFactor)
{
    if (!velm::IsValidSensorFactor(sensorFactor)) {
        static bool warned = false;
        if (!std::exchange(warned, true))
            qCWarning(velm::lcEngine, "grams: sensor factor %g outside its range, reading 0 g", sensorFactor);
        return 0.0;
    }
    return netLevel / sensorFactor;
}

double Grams(std::uint16_t rawLevel, int sensorZero, double sensorFactor)
{
    return GramsFromNetLevel(NetLevel(rawLevel, sensorZero), sensorFactor);
}

double Grams(std::uint16_t rawLevel)
{
    const velm::SensorSettings &sensor = velm::settings().sensor();
    return Grams(rawLevel, sensor.zero(), sensor.factor());
}

int RoundGrams(double grams)
{
    if (std::isnan(grams))
        return 0;
    // std::nearbyint uses the current rounding mode, round-half-to-even by default.
    const double rounded = std::nearbyint(grams);
    constexpr double low = std::numeric_limits<int>::min();
    constexpr double high = std::numeric_limits<int>::max();
    return static_cast<int>(rounded < low ? low : rounded > high ? high : rounded);
}

int RoundedGrams(std::uint16_t rawLevel)
{
    return RoundGrams(Grams(rawLevel));
}

} // namespace calibration

} // namespace velm
