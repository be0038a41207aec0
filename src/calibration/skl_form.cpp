/*
 * Modal dialog that asks for the weight of the test mass in grams before the characteristic is
 * taken. "&Weiter" reads the digits of the three-position field into CalibrationWeight and
 * accepts; an entry that is zero or cannot be read shows an error and ends the dialog with
 * AbortResult, while "&Abbruch" rejects. A caller tells the three outcomes apart by the result
 * code and uses CalibrationWeight only after Accepted.
 */
#include "calibration/skl_form.h"

#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/seams.h"
#include "shared/slot_guard.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace velm {

TSKL_Form::TSKL_Form(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSKL_Form"));
    setWindowTitle(QStringLiteral("Sensorkennlinie aufnehmen"));
    setModal(true);
    Text_Label = new QLabel(
        QStringLiteral("Um die Sensorkennlinie zu bestimmen, ist es nötig, den Sensor mit einem Gewicht zu beschweren. "
                       "Aus dem Nullpunkt und diesem spezifischen Wert läßt sich der Sensorfaktor bestimmen. "
                       "Geben Sie nun bitte das Gewicht des verwendeten Wägstückes (in GRAMM) an."),
        this);
    Text_Label->setWordWrap(true);
    Text_Label->setMinimumWidth(320);
    auto *weightLabel = new QLabel(QStringLiteral("Aufgelegtes Gewicht"), this);
    Gewicht_MaskEdit = new QLineEdit(this);
    Gewicht_MaskEdit->setObjectName(QStringLiteral("Gewicht_MaskEdit"));
    // Three digit positions; a shorter entry ("50") is read by its digits.
    Gewicht_MaskEdit->setInputMask(QStringLiteral("000;_"));
    Gewicht_MaskEdit->setMaximumWidth(60);
    weightLabel->setBuddy(Gewicht_MaskEdit);
    auto *unit = new QLabel(QStringLiteral("g"), this);
    OK_Button = new QPushButton(QStringLiteral("&Weiter"), this);
    OK_Button->setObjectName(QStringLiteral("OK_Button"));
    OK_Button->setDefault(true);
    Cancel_Button = new QPushButton(QStringLiteral("&Abbruch"), this);
    Cancel_Button->setObjectName(QStringLiteral("Cancel_Button"));
    connect(OK_Button, &QPushButton::clicked, this, globalf::guarded(this, &TSKL_Form::OK_ButtonClick));
    connect(Cancel_Button, &QPushButton::clicked, this, &QDialog::reject);

    auto *weightRow = new QHBoxLayout;
    weightRow->addWidget(weightLabel);
    weightRow->addWidget(Gewicht_MaskEdit);
    weightRow->addWidget(unit);
    weightRow->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK_Button);
    buttons->addWidget(Cancel_Button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Text_Label);
    layout->addLayout(weightRow);
    layout->addLayout(buttons);
}

void TSKL_Form::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each time it is shown, the dialog is centred on the primary screen's free area and the
    // weight field takes focus.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Gewicht_MaskEdit->setFocus();
}

void TSKL_Form::OK_ButtonClick()
{
    int weight = 0;
    try {
        weight = globalf::ExtractNumber(Gewicht_MaskEdit->text());
    } catch (const velm::ConversionError &) {
        // An entry that cannot be converted counts as 0 and takes the same path as a zero weight.
        weight = 0;
    }
    // Set before the check, so a failed entry leaves CalibrationWeight at 0.
    CalibrationWeight = weight;
    if (weight == 0) {
        globalf::ShowError(QStringLiteral("Falsche Gewichtseingabe !"));
        // Result 3 differs from Rejected (0) and Accepted (1), so the caller can tell a wrong
        // weight from Cancel.
        done(AbortResult);
        return;
    }
    accept();
}

} // namespace velm
