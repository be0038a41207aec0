/*
 * Gives the result charts their shared pieces: round tick values and their labels, a linear
 * value-to-pixel mapping, series colours, and a framed text box for legends and read-outs.
 * NiceTicks gets its step from NiceCeiling through tickStep, and TickText should be given that
 * same step so labels carry just enough decimals. A chart builds a Mapping from its value window
 * and plot rectangle and draws everything through it.
 */
#include "data/ui/chart_axes.h"

#include "shared/readable_colour.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velm {

namespace charts {

double NiceCeiling(double value)
{
    // Zero, negative and NaN values all fail this test and get 1.
    if (!(value > 0))
        return 1.0;
    // The power of ten at or below the value. For 0.37 it is 0.1, and the loop below tries 0.1,
    // 0.2 and then 0.5, which is returned. The small tolerance lets exact round values such as 100
    // come back unchanged instead of moving up to the next step.
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= value * (1 - 1e-12))
            return m * power;
    // Reached only when even ten times the power falls short of the value.
    return 10.0 * power;
}

namespace {

double tickStep(double low, double high, int maxTicks)
{
    const double span = high - low;
    if (!(span > 0) || maxTicks < 1)
        return 0.0;
    return NiceCeiling(span / maxTicks);
}

} // namespace

QVector<double> NiceTicks(double low, double high, int maxTicks)
{
    QVector<double> ticks;
    const double step = tickStep(low, high, maxTicks);
    if (step <= 0)
        return ticks;
    // Multiples of the step, computed from integers so that 0.1 + 0.2 stays 0.3.
    const double first = std::ceil(low / step - 1e-9);
    // For 0 to 430 with step 100 this gives 0, 100, 200, 300 and 400. The epsilon keeps a tick
    // that lands on high despite rounding. Values within a billionth of a step of zero become
    // exactly 0.0, so no label reads "-0".
    for (double k = first; k * step <= high + step * 1e-9; k += 1.0)
        ticks << (std::abs(k * step) < step * 1e-9 ? 0.0 : k * step);
    return ticks;
}

QString TickText(double value, double step)
{
    int decimals = 0;
    // Step 0.2 gives one decimal and step 0.05 gives two. The epsilon keeps step 0.1 at one
    // decimal. Steps of 1 or more show no decimals.
    if (step > 0 && step < 1)
        decimals = int(std::ceil(-std::log10(step) - 1e-9));
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

double Mapping::x(double value) const
{
    if (m_values.width() <= 0)
        return m_pixels.left();
    // Values below the window's left edge give pixels left of the rectangle. Nothing is clamped;
    // painters clip.
    return m_pixels.left() + (value - m_values.left()) / m_values.width() * m_pixels.width();
}

double Mapping::y(double value) const
{
    if (m_values.height() <= 0)
        return m_pixels.bottom();
    // The lowest value lands on the rectangle's lower edge. With values from 0 over a height of
    // 500, and pixels from top 20 over a height of 200, the value 250 maps to 20 + 200 - 100 =
    // 120.
    return m_pixels.top() + m_pixels.height() - (value - m_values.top()) / m_values.height() * m_pixels.height();
}

double Mapping::valueAtX(double pixel) const
{
    if (m_pixels.width() <= 0)
        return m_values.left();
    return m_values.left() + (pixel - m_pixels.left()) / m_pixels.width() * m_values.width();
}

double Mapping::valueAtY(double pixel) const
{
    if (m_pixels.height() <= 0)
        return m_values.top();
    // The inverse of y(). Pixel 120 in the example above gives back 250.
    return m_values.top() + (m_pixels.top() + m_pixels.height() - pixel) / m_pixels.height() * m_values.height();
}

QColor SeriesColour(int index)
{
    static const QColor colours[kSeriesColours] = {
        QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
        QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf),
        QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22),
    };
    // The charts paint on white whatever the theme: each trace must stand out from it.
    return ReadableOn(colours[((index % kSeriesColours) + kSeriesColours) % kSeriesColours], Qt::white);
}

void DrawTextBox(QPainter &painter, const QPoint &anchor, const QStringList &lines, const QRect &bounds,
                 const QVector<QColor> &swatches)
{
    if (lines.isEmpty())
        return;
    const QFontMetrics fm = painter.fontMetrics();
    // The swatch column is the colour square (font height less 4) plus a 6 px gap. It is reserved
    // for every line once any colours are given, so all text stays aligned.
    const int swatch = swatches.isEmpty() ? 0 : fm.height() - 4 + 6;
    int width = 0;
    for (const QString &line : lines)
        width = std::max(width, fm.horizontalAdvance(line));
    // The box has 6 px of margin on each side and 4 px above and below the lines.
    QRect box(anchor, QSize(width + swatch + 12, int(lines.size()) * fm.height() + 8));
    // Right and bottom are pulled in first and left and top last, so a box larger than the bounds
    // keeps its top-left corner inside them.
    if (box.right() > bounds.right())
        box.moveRight(bounds.right());
    if (box.bottom() > bounds.bottom())
        box.moveBottom(bounds.bottom());
    if (box.left() < bounds.left())
        box.moveLeft(bounds.left());
    if (box.top() < bounds.top())
        box.moveTop(bounds.top());
    painter.save();
    painter.setPen(QColor(160, 160, 160));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawRect(box);
    for (int i = 0; i < lines.size(); ++i) {
        const int top = box.top() + 4 + i * fm.height();
        // An invalid colour, or a missing one, leaves that line without a square, but its text
        // stays indented.
        if (i < swatches.size() && swatches[i].isValid()) {
            painter.fillRect(QRect(box.left() + 6, top + 2, fm.height() - 4, fm.height() - 4), swatches[i]);
        }
        painter.setPen(Qt::black);
        painter.drawText(QRect(box.left() + 6 + swatch, top, width, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         lines[i]);
    }
    painter.restore();
}

} // namespace charts

} // namespace velm
