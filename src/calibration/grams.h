#pragma once

#include <cstdint>

namespace velm {

// The one conversion from the controller's raw level to grams, used by the settings dialog's
// live test and every exercise. Without explicit values it reads the sensor settings, which
// are checked when read; explicit values are checked here again, so no stored or computed
// value can overflow an integer or divide by a vanishing factor.
namespace calibration {

// Raw level minus the zero point, never below 0. Compared as signed integers, so a zero point
// of -1 (never calibrated) adds one: raw 599 gives 600.
std::uint16_t NetLevel(std::uint16_t rawLevel);
std::uint16_t NetLevel(std::uint16_t rawLevel, int sensorZero);

// NetLevel / SensorFactor. A factor outside the settings' range (not finite, below 0.1 or
// above 1000 units per gram) gives 0 g rather than a division by a vanishing factor.
double Grams(std::uint16_t rawLevel);
double Grams(std::uint16_t rawLevel, int sensorZero, double sensorFactor);
double GramsFromNetLevel(int netLevel, double sensorFactor);

// Grams rounded to the nearest whole gram, halves to the even neighbour (ZF and trigger weight).
// A value beyond the integer range is held at its end, one that is not a number gives 0.
int RoundedGrams(std::uint16_t rawLevel);
int RoundGrams(double grams);

} // namespace calibration

} // namespace velm
