#pragma once

#include <QColor>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QVector>

class QPainter;

namespace velm {

// What the result charts (force courses, progress) share: round tick values, the mapping
// between values and pixels, the colours of overlaid lines.
namespace charts {

// Tick values from the first multiple of a round step (1, 2 or 5 times a power of ten) at or
// above low up to high, at most about maxTicks of them.
QVector<double> NiceTicks(double low, double high, int maxTicks);
// The smallest round number (1, 2 or 5 times a power of ten) at or above value; 1 for 0.
double NiceCeiling(double value);
// A tick value as the axis shows it, in the user's locale, with as many decimals as the step
// between ticks needs.
QString TickText(double value, double step);

// Linear mapping of a value window onto a pixel rectangle, y growing upwards in value.
class Mapping {
public:
    Mapping() = default;
    Mapping(const QRectF &values, const QRect &pixels) : m_values(values), m_pixels(pixels) {}
    double x(double value) const;
    double y(double value) const;
    double valueAtX(double pixel) const;
    double valueAtY(double pixel) const;
    const QRectF &values() const { return m_values; }
    const QRect &pixels() const { return m_pixels; }

private:
    QRectF m_values; // left = lowest x, top = lowest y, width and height positive
    QRect m_pixels;
};

// Ten colours that stay apart from each other on white and for most colour-blind eyes.
QColor SeriesColour(int index);
inline constexpr int kSeriesColours = 10;

// A small box with lines of text at a point, kept inside the bounds.
void DrawTextBox(QPainter &painter, const QPoint &anchor, const QStringList &lines, const QRect &bounds,
                 const QVector<QColor> &swatches = {});

} // namespace charts

} // namespace velm
