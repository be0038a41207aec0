#pragma once

#include "shared/ui/positioned_dialog.h"

#include <QLocale>

class QLabel;
class QPushButton;
namespace velm {

class TDRMeter;
class TFastTimer;

// What the battery dialog shows for a stored voltage, apart from the window.
namespace akku {

// Charge in percent: volts × 100 × 1/9, cut to an integer, with 1/9 a hair below its
// exact value, so that 9.0 V gives 99 and about 9 V is full. Above 100 for a fresh battery.
int ChargePercent(double volts);
// Rarivo98 reports no voltage (-1); any negative value is "not available".
bool VoltageAvailable(double volts);
// "8,69 V" in the locale's notation, "nicht verfügbar" without a voltage.
QString VoltageText(double volts, const QLocale &locale = QLocale());
// "96 %", "100 %" for anything above, "nicht verfügbar" without a voltage.
QString PercentText(double volts);

} // namespace akku

// "Akku Ladestand": the controller battery's charge, voltage and expected run time, with
// a meter whose pointer climbs to the charge.
class TAkku_Form : public PositionedDialog {
    Q_OBJECT
public:
    explicit TAkku_Form(QWidget *parent = nullptr);

    // Needle animation counter, reset at every showing.
    int MeterStep = 0;

    TDRMeter *Volt_Meter = nullptr;
    QLabel *PStand_Label = nullptr;
    QLabel *VStand_Label = nullptr;
    QLabel *HStand_Label = nullptr;
    QLabel *Akku_Image = nullptr;
    QPushButton *OK_Button = nullptr;
    TFastTimer *Volt_Timer = nullptr;

    // Per-showing set-up: texts from the stored voltage, a fresh run-time estimate from
    // the controller, the needle back to 0 and the animation started.
    void FormShow();
    void Volt_TimerTimer();

    // Runs FormShow at each showing; the position is the dialog base's.
    void FormActivate() override;

private:
    void FormCreate();

    int m_targetPercent = 0;
};

} // namespace velm
