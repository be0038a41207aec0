#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;

namespace velm {

// The battery gauge of the status bar: the geometry is plain arithmetic so that tests check
// it without painting; the widget only draws what it is given.
namespace mainwin {

struct BatteryGaugeGeometry {
    bool available = false; // false: only the text "Akku nicht verfügbar"
    QRect frame;            // outline, drawn with the current brush
    QRect background;       // grey field inside the frame
    QRect bar;              // the level
    QColor barColor;
    QPoint leftTextAt; // top-left of "Akku  0%" / "Akku nicht verfügbar"
    QString leftText;
    QPoint rightTextAt; // top-left of "100%"
    QString rightText;
};

// x0 is the left edge of the gauge panel, top and bottom its vertical bounds. The level is
// voltage * 100 / 19 (9.5 V fills 50 pixels); above 50 the bar stops at 48 pixels.
BatteryGaugeGeometry ComputeBatteryGauge(double voltage, bool offline, int x0, int top, int bottom);
void PaintBatteryGauge(QPainter &painter, const BatteryGaugeGeometry &gauge);

// Panel 1 of the status bar, 150 pixels wide. Reads globalv::OfflineMode and
// globalv::BatteryVoltage at every repaint, so it shows the last value read.
class BatteryGaugeWidget : public QWidget {
    Q_OBJECT
public:
    explicit BatteryGaugeWidget(QWidget *parent = nullptr);
    // Keeps the accessible name in step with what is drawn.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace mainwin

} // namespace velm
