#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace velm {

// The settings dialog's rules that need no window: the live plot and the rows of test data.
namespace calibration {

// Pixels per NetLevel unit: the plot height spans 500 g. A factor that is not positive gives
// a flat plot rather than a division by zero.
double TestPlotScale(int boxHeight, double sensorFactor);

struct PlotStep {
    bool restart = false; // move to the bottom left and clear: the plot reached the right edge
    int x = 0;            // line end, when not restarting
    int y = 0;
    int plotHeight = 0; // "Signalpegel normiert"
};
// One tick: advances plotX and returns what to draw.
PlotStep NextPlotStep(int &plotX, double scale, std::uint16_t netLevel, int boxWidth, int boxHeight);

// The seven rows of "Testdaten", top to bottom.
QStringList TestDataRows(std::uint16_t rawLevel, std::uint16_t netLevel, int sensorZero, int plotHeight,
                         double sensorFactor);

// "%4.4x" as the program writes it: four upper-case hex digits.
QString Hex4(std::uint16_t value);

} // namespace calibration

} // namespace velm
