/*
 * Turns a stored controller voltage into the battery dialog's texts and builds the modal dialog
 * that shows them. The akku functions give a percentage and a voltage text, and they treat a
 * negative voltage as none. At each showing, FormShow reads globalv::BatteryVoltage, asks Velm_IO
 * for a fresh run-time estimate and fills the three value labels. It then starts a timer whose
 * ticks raise the meter's needle one percent at a time until it reaches the charge.
 * PositionedDialog keeps the window's position under the key "AF".
 */
#include "calibration/akku_form.h"

#include "calibration/dr_meter.h"
#include "device/velm_io.h"
#include "shared/fast_timer.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/ui/accessible_value.h"
#include "shared/ui/text_colours.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace velm {

namespace akku {

namespace {
// One step below the nearest double to 1/9: the product with 900 must stay under 100, so
// that 9.0 V reads 99 % as it always has.
const double kOneNinthBelow = std::nextafter(1.0 / 9.0, 0.0);
const QString kNotAvailable = QStringLiteral("nicht verfügbar");
} // namespace

// Worked through: 9.0 V gives 900 × a hair under 1/9, just under 100, so 99. 8.0 V gives about
// 88.9, so 88. 10.0 V gives about 111.1, so 111. Truncation goes toward zero.
int ChargePercent(double volts)
{
    return static_cast<int>(std::trunc(volts * 100.0 * kOneNinthBelow));
}

// Zero counts as available, so 0 V reads "0,00 V" and "0 %".
bool VoltageAvailable(double volts)
{
    return volts >= 0.0;
}

QString VoltageText(double volts, const QLocale &locale)
{
    if (!VoltageAvailable(volts))
        return kNotAvailable;
    return locale.toString(volts, 'f', 2) + QStringLiteral(" V");
}

QString PercentText(double volts)
{
    if (!VoltageAvailable(volts))
        return kNotAvailable;
    const int percent = ChargePercent(volts);
    // Only the text is capped. At 9.5 V ChargePercent gives 105, the label reads "100 %", and the
    // meter's target stays 105.
    return (percent > 100 ? QStringLiteral("100") : QString::number(percent)) + QStringLiteral(" %");
}

} // namespace akku

namespace {

// Draws a 40×64 battery picture on a transparent background: a rounded dark blue outline, a
// terminal cap on top, a green fill and a white plus sign.
QPixmap drawBattery()
{
    QPixmap pixmap(40, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 128), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(5, 10, 30, 51), 4, 4);
    p.fillRect(QRectF(14, 3, 12, 7), QColor(0, 0, 128));
    p.fillRect(QRectF(10, 26, 20, 31), QColor(0, 170, 0));
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(QPointF(20, 34), QPointF(20, 50));
    p.drawLine(QPointF(12, 42), QPointF(28, 42));
    return pixmap;
}

// Gives each value label a bold font and passes dark blue to SetReadableTextColour; the object
// name is set so the label can be found by name.
QLabel *valueLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    SetReadableTextColour(label, QColor(0, 0, 128));
    return label;
}

} // namespace

TAkku_Form::TAkku_Form(QWidget *parent) : PositionedDialog(QStringLiteral("AF"), {300, 200}, parent)
{
    setObjectName(QStringLiteral("TAkku_Form"));
    setWindowTitle(QStringLiteral("Akku Ladestand"));
    setModal(true);

    Volt_Meter = new TDRMeter(this);
    Volt_Meter->setObjectName(QStringLiteral("Volt_Meter"));
    Volt_Meter->setMin(0);
    Volt_Meter->setMax(100);
    Volt_Meter->DisplayScale = TDRMeter::DisplayScaleKind::Percent;
    Volt_Meter->ShowPosition = true;
    Volt_Meter->ScalePoints = 10;
    Volt_Meter->setAccessibleName(QStringLiteral("Ladestand"));

    Akku_Image = new QLabel(this);
    Akku_Image->setObjectName(QStringLiteral("Akku_Image"));
    Akku_Image->setPixmap(drawBattery());

    PStand_Label = valueLabel(this, "PStand_Label");
    VStand_Label = valueLabel(this, "VStand_Label");
    HStand_Label = valueLabel(this, "HStand_Label");
    auto *values = new QGridLayout;
    // The first two rows have the same caption "Ladestand". Their accessible names tell percent
    // and volts apart, and each caption is the buddy of its value label.
    const struct {
        QString caption;
        QLabel *value;
        QString accessible;
    } rows[] = {
        {QStringLiteral("Ladestand"), PStand_Label, QStringLiteral("Ladestand in Prozent")},
        {QStringLiteral("Ladestand"), VStand_Label, QStringLiteral("Ladestand in Volt")},
        {QStringLiteral("Voraussichtliche Betriebsdauer"), HStand_Label, QStringLiteral("Voraussichtliche Betriebsdauer")},
    };
    int row = 0;
    for (const auto &r : rows) {
        auto *caption = new QLabel(r.caption, this);
        caption->setBuddy(r.value);
        velm::SetValueCaption(r.value, r.accessible);
        values->addWidget(caption, row, 0);
        values->addWidget(r.value, row, 1);
        ++row;
    }
    values->setColumnStretch(1, 1);

    OK_Button = new QPushButton(QStringLiteral("&OK"), this);
    OK_Button->setObjectName(QStringLiteral("OK_Button"));
    OK_Button->setDefault(true);
    OK_Button->setStatusTip(QStringLiteral("Schließen des Dialogs"));
    OK_Button->setToolTip(OK_Button->statusTip());
    connect(OK_Button, &QPushButton::clicked, this, &QDialog::accept);

    auto *top = new QHBoxLayout;
    top->addWidget(Volt_Meter);
    top->addWidget(Akku_Image, 0, Qt::AlignCenter);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK_Button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(values);
    layout->addLayout(buttons);
    // With a fixed size constraint, the dialog takes the size of its layout and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    Volt_Timer = new TFastTimer(this);
    Volt_Timer->setObjectName(QStringLiteral("Volt_Timer"));
    Volt_Timer->setInterval(9);
    Volt_Timer->setResolution(10);
    // Each tick moves the needle up by one percent, so the climb takes one timer interval per
    // percent of charge.
    Volt_Timer->setOnTimer([this](TFastTimer *) { Volt_TimerTimer(); });

    FormCreate();
}

// The start and success lines in the log bracket the position restore.
void TAkku_Form::FormCreate()
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden AKF"));
    restorePosition();
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden AKF"));
}

void TAkku_Form::FormActivate()
{
    FormShow();
}

void TAkku_Form::FormShow()
{
    const double volts = globalv::BatteryVoltage;
    // Without a voltage the target is 0. The needle then stays at 0, and the first tick stops the
    // timer.
    m_targetPercent = akku::VoltageAvailable(volts) ? akku::ChargePercent(volts) : 0;

    // The counter and the needle go back to 0 before the timer starts, so every showing climbs
    // from the bottom again.
    MeterStep = 0;
    Volt_Meter->setPosition(0);
    Volt_Timer->setEnabled(true);

    // Only the run time is asked afresh; without an identified controller the text stays
    // empty and the label shows " h".
    QString runTime;
    Velm_IO::EstimateRunTime(runTime);
    HStand_Label->setText(runTime + QStringLiteral(" h"));
    VStand_Label->setText(akku::VoltageText(volts));
    PStand_Label->setText(akku::PercentText(volts));
}

// For a target of 88, ticks 1 to 88 set the needle and tick 89 stops the timer. For a target of
// 111, the ticks go on to 111 while the needle rests at the maximum.
void TAkku_Form::Volt_TimerTimer()
{
    ++MeterStep;
    if (MeterStep <= m_targetPercent)
        Volt_Meter->setPosition(MeterStep); // above the meter's maximum it stays at 100
    else
        Volt_Timer->setEnabled(false);
}

} // namespace velm
