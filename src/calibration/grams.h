#pragma once

#include <cstdint>

// The one conversion from the controller's raw level to grams, used by the settings dialog's
// live test and every exercise. Reads globalv::SensorZero and globalv::SensorFactor.
namespace calibration {

// Raw level minus the zero point, never below 0. Compared as signed integers, so a zero point
// of -1 (never calibrated) adds one: raw 599 gives 600.
std::uint16_t NetLevel(std::uint16_t rawLevel);
std::uint16_t NetLevel(std::uint16_t rawLevel, int sensorZero);

// NetLevel / SensorFactor. A factor that is not positive (a damaged setting) gives 0 g rather
// than a division by zero.
double Grams(std::uint16_t rawLevel);
double Grams(std::uint16_t rawLevel, int sensorZero, double sensorFactor);
double GramsFromNetLevel(int netLevel, double sensorFactor);

// Grams rounded to the nearest whole gram, halves to the even neighbour (ZF and trigger weight).
int RoundedGrams(std::uint16_t rawLevel);
int RoundGrams(double grams);

} // namespace calibration
