/*
 * Window-free rules of the live test: the plot's pixels per net level unit, the next point of the
 * running plot, with a restart at the right edge, and the seven text rows of test data.
 */
#include "calibration/live_test.h"

#include "calibration/grams.h"

#include <QLocale>
#include <cmath>

namespace velm {

namespace calibration {

double TestPlotScale(int boxHeight, double sensorFactor)
{
    // Written as !(> 0) so a NaN factor also gives a flat plot.
    if (!(sensorFactor > 0.0))
        return 0.0;
    // Box 200 px and factor 2: 500 g are 1000 units, so the scale is 200 / 1000 = 0.2 px per unit.
    return boxHeight / (sensorFactor * 500.0);
}

PlotStep NextPlotStep(int &plotX, double scale, std::uint16_t netLevel, int boxWidth, int boxHeight)
{
    PlotStep step;
    ++plotX;
    // 3 px are taken off; a height above the box becomes boxHeight - 1, a negative one becomes 1.
    int height = static_cast<int>(std::trunc(scale * netLevel)) - 3;
    if (height > boxHeight)
        height = boxHeight - 1;
    if (height < 0)
        height = 1;
    step.plotHeight = height;
    // At the right edge plotX goes back to 0 and x, y stay 0; the caller clears and starts again.
    if (plotX < boxWidth) {
        step.x = plotX;
        step.y = boxHeight - height;
    } else {
        step.restart = true;
        plotX = 0;
    }
    return step;
}

QString Hex4(std::uint16_t value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

QStringList TestDataRows(std::uint16_t rawLevel, std::uint16_t netLevel, int sensorZero, int plotHeight, double sensorFactor)
{
    // The sixth row is always "100"; the last row is grams to one decimal in the current locale.
    return {
        Hex4(netLevel),
        QString::number(rawLevel),
        QString::number(netLevel),
        QString::number(sensorZero),
        QString::number(plotHeight),
        QStringLiteral("100"),
        QLocale().toString(GramsFromNetLevel(netLevel, sensorFactor), 'f', 1),
    };
}

} // namespace calibration

} // namespace velm
