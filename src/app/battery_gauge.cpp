/*
 * Turns a voltage and the offline flag into the battery gauge's rectangles, colour and texts,
 * paints that geometry, and wraps both in a status-bar widget. The widget computes the geometry
 * anew from globalv on every paint and on refresh; refresh only changes the accessible name and
 * schedules a repaint when that name changes.
 */
#include "app/battery_gauge.h"

#include "shared/globalv.h"

#include <QLocale>
#include <QPainter>
#include <cmath>

namespace velm {

namespace mainwin {

namespace {
// The rectangles follow the painter convention of the original drawing code: right and
// bottom coordinates are exclusive.
QRect exclusiveRect(int left, int top, int right, int bottom)
{
    // Turns exclusive corners into Qt's width and height: (60, 2, 110, 17) gives a 50 × 15
    // rectangle at (60, 2).
    return QRect(left, top, right - left, bottom - top);
}
} // namespace

BatteryGaugeGeometry ComputeBatteryGauge(double voltage, bool offline, int x0, int top, int bottom)
{
    BatteryGaugeGeometry gauge;
    gauge.leftTextAt = QPoint(x0 + 10, top + 1);
    // Exactly -1.0 is handled like offline mode: only the unavailable text is drawn.
    if (offline || voltage == -1.0) {
        gauge.leftText = QStringLiteral("Akku nicht verfügbar");
        return gauge;
    }
    gauge.available = true;
    // Worked case: 5.0 V gives level 26.3 and whole 26, so the bar ends at x0 + 87 and is 26 px
    // wide; 9.5 V gives 50 and 50 px; any level above 50 gives 48 px; a negative level gives a
    // width of 0 through std::max.
    const double level = voltage * 100.0 / 19.0;
    const int whole = static_cast<int>(std::trunc(level));
    const int right = whole <= 50 ? x0 + 61 + whole : x0 + 109;
    gauge.frame = exclusiveRect(x0 + 60, top + 2, x0 + 110, bottom - 2);
    gauge.background = exclusiveRect(x0 + 61, top + 3, x0 + 110, bottom - 2);
    gauge.bar = exclusiveRect(x0 + 61, top + 3, std::max(right, x0 + 61), bottom - 2);
    // Green only strictly above 6.0 V; 6.0 V itself is red.
    gauge.barColor = voltage > 6.0 ? QColor(0, 255, 0) : QColor(255, 0, 0);
    gauge.leftText = QStringLiteral("Akku  0%");
    gauge.rightTextAt = QPoint(x0 + 115, top + 1);
    gauge.rightText = QStringLiteral("100%");
    return gauge;
}

void PaintBatteryGauge(QPainter &painter, const BatteryGaugeGeometry &gauge)
{
    const QFontMetrics metrics(painter.font());
    auto textAt = [&](const QPoint &topLeft, const QString &text) {
        // drawText takes the baseline, so the ascent is added to turn the stored top-left point
        // into a baseline.
        painter.drawText(topLeft.x(), topLeft.y() + metrics.ascent(), text);
    };
    textAt(gauge.leftTextAt, gauge.leftText);
    if (!gauge.available)
        return;
    painter.save();
    // A pen in the current text colour and no brush, so the frame is drawn only as an outline.
    painter.setPen(painter.pen().color());
    painter.setBrush(Qt::NoBrush);
    // A rectangle outlined with a 1 px pen covers one pixel more to the right and bottom, so
    // shrinking it by one keeps the outline inside the exclusive bounds.
    painter.drawRect(gauge.frame.adjusted(0, 0, -1, -1));
    // Grey first, then the bar over it; reversing the order would hide the bar.
    painter.fillRect(gauge.background, QColor(128, 128, 128));
    painter.fillRect(gauge.bar, gauge.barColor);
    painter.restore();
    textAt(gauge.rightTextAt, gauge.rightText);
}

BatteryGaugeWidget::BatteryGaugeWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusBar1_Panel1"));
    setFixedWidth(150);
    setMinimumHeight(19);
    refresh();
}

void BatteryGaugeWidget::refresh()
{
    // Uses the same inputs as paintEvent, so the name describes exactly what is drawn.
    const BatteryGaugeGeometry gauge = ComputeBatteryGauge(globalv::BatteryVoltage, globalv::OfflineMode, 0, 0, height());
    const QString name = gauge.available
                             ? QStringLiteral("Akku %1 V").arg(QLocale().toString(globalv::BatteryVoltage, 'f', 2))
                             : gauge.leftText;
    // The name shows the voltage to two decimals, so a change below 0.005 V causes no repaint
    // here.
    if (accessibleName() != name) {
        setAccessibleName(name);
        update();
    }
}

void BatteryGaugeWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    PaintBatteryGauge(painter, ComputeBatteryGauge(globalv::BatteryVoltage, globalv::OfflineMode, 0, 0, height()));
}

} // namespace mainwin

} // namespace velm
