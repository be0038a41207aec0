#include "calibration/grams.h"

#include "shared/globalv.h"

#include <cmath>

namespace calibration {

std::uint16_t NetLevel(std::uint16_t rawLevel, int sensorZero)
{
    const int difference = int(rawLevel) - sensorZero;
    if (difference < 0)
        return 0;
    // Only a raw level outside the converter's 12 bits could pass 16 bits here.
    return static_cast<std::uint16_t>(difference > 0xFFFF ? 0xFFFF : difference);
}

std::uint16_t NetLevel(std::uint16_t rawLevel)
{
    return NetLevel(rawLevel, globalv::SensorZero);
}

double GramsFromNetLevel(int netLevel, double sensorFactor)
{
    if (!(sensorFactor > 0.0))
        return 0.0;
    return netLevel / sensorFactor;
}

double Grams(std::uint16_t rawLevel, int sensorZero, double sensorFactor)
{
    return GramsFromNetLevel(NetLevel(rawLevel, sensorZero), sensorFactor);
}

double Grams(std::uint16_t rawLevel)
{
    return Grams(rawLevel, globalv::SensorZero, globalv::SensorFactor);
}

int RoundGrams(double grams)
{
    // std::nearbyint uses the current rounding mode, round-half-to-even by default.
    return static_cast<int>(std::nearbyint(grams));
}

int RoundedGrams(std::uint16_t rawLevel)
{
    return RoundGrams(Grams(rawLevel));
}

} // namespace calibration
