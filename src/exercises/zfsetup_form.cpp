/*
 * The ZF setup dialog: it offers the fixed targets, a free target, and the series length that
 * comes from the base dialog. On OK it writes both choices into zfparams and accepts. A free
 * target is checked only at that moment. A refused value leaves the dialog open with the field
 * selected and both parameters unchanged.
 */
#include "exercises/zfsetup_form.h"

#include "exercises/zf_params.h"
#include "shared/globalf.h"
#include "shared/seams.h"
#include "shared/slot_guard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velm {

namespace {

// The free target: the arrows step within 10 to 1000 g, but whatever number is typed stays as
// typed (an empty field reads as 0), so that OK can refuse it by name instead of a spin box
// quietly putting back its previous value.
class TargetSpinBox : public QSpinBox {
public:
    // The range is wider than 10 to 1000 so that an out-of-range number stays as typed instead of
    // being corrected back.
    explicit TargetSpinBox(QWidget *parent) : QSpinBox(parent) { setRange(0, 9999); }

    void stepBy(int steps) override
    {
        // Stepping is clamped into the free range. With 0 typed and a single step of 1, the up
        // arrow gives qBound(10, 1, 1000) = 10, so one click lands on the first valid value.
        setValue(qBound(zfparams::kFreeTargetMin, value() + steps * singleStep(), zfparams::kFreeTargetMax));
    }

protected:
    StepEnabled stepEnabled() const override
    {
        // Each arrow is offered only while a step in its direction can still change the value. At
        // 5, for example, up is enabled and down is not.
        StepEnabled enabled = StepNone;
        if (value() < zfparams::kFreeTargetMax)
            enabled |= StepUpEnabled;
        if (value() > zfparams::kFreeTargetMin)
            enabled |= StepDownEnabled;
        return enabled;
    }
    void fixup(QString &input) const override
    {
        // An emptied field becomes "0", which OK then refuses by name.
        if (input.trimmed().isEmpty())
            input = QStringLiteral("0");
    }
};

} // namespace

TZFSetup_Form::TZFSetup_Form(QWidget *parent) : SetupDialog(QStringLiteral("ZFSF"), infoText(), parent)
{
    setObjectName(QStringLiteral("ZFSetup_Form"));

    // The button ids 0 to 3 index the targets table in OK_ButtonClick.
    Gew_RadioGroup = RadioGroup(this, QStringLiteral("&Sollmarke"), QStringLiteral("Vorgabesollwert für Abzugsmessung"),
                                {QStringLiteral("50 Gramm"), QStringLiteral("100 Gramm"), QStringLiteral("200 Gramm"),
                                 QStringLiteral("Komplettserie")},
                                Gew_Buttons, 3);

    CB_Sollwert = new QCheckBox(QStringLiteral("anderer Sollwert"), this);
    Soll_SpinEdit = new TargetSpinBox(this);
    // The starting value lies inside the free range, so ticking the box alone gives a valid
    // target.
    Soll_SpinEdit->setValue(100);
    Soll_SpinEdit->setAccessibleName(QStringLiteral("anderer Sollwert in Gramm"));
    auto *unit = new QLabel(QStringLiteral("Gramm"), this);
    unit->setBuddy(Soll_SpinEdit);

    auto *groups = new QHBoxLayout;
    groups->addWidget(Gew_RadioGroup);
    groups->addWidget(Anz_RadioGroup);
    auto *free = new QHBoxLayout;
    free->addWidget(CB_Sollwert);
    free->addWidget(Soll_SpinEdit);
    free->addWidget(unit);
    free->addStretch();
    auto *choices = new QVBoxLayout;
    choices->addLayout(groups);
    choices->addLayout(free);
    // The guarded wrapper runs the handler; the dialog is accepted only at the end of
    // OK_ButtonClick.
    connect(OK_Button, &QPushButton::clicked, this, globalf::guarded(this, &TZFSetup_Form::OK_ButtonClick));
    finishCreation(choices);
}

QString TZFSetup_Form::infoText()
{
    return QStringLiteral(
        "Durchführung der Messung\r\n\r\nDie Meßwerterfassung wird durch klicken auf die Schaltfläche\r\n\"Start\" "
        "begonnen. Nach ca. 2 Sekunden ertönt ein akustisches\r\nStartsignal (1 Piepton). Ab jetzt hat der Schütze "
        "1.5 Sekunden\r\nZeit, die vorgegebene Sollmarke zu erreichen. Schafft er es\r\nnicht in dieser Zeit ertönt "
        "ein tiefer Ton. Dieser signalisiert\r\neinen Fehlversuch. Wurde die Sollmarke erreicht, ertönt wieder\r\nein "
        "Signal (2 Pieptöne), die den Erfolg anzeigen. Der Schütze \r\nhat jetzt ca. 2 Sekunden Zeit, bevor die "
        "nächste Messung wieder\r\nmit einem Signalton gestartet wird. Dieser Vorgang wird nun\r\ngemäß der Vorgabe "
        "entsprechend wiederholt. Die Messung kann\r\nabgebrochen werden, jedoch wird dann keine Auswertung der "
        "bis\r\ndahin registrierten Meßwerte vorgenommen.");
}

void TZFSetup_Form::OK_ButtonClick()
{
    // These are in the same order as the radio buttons; 0 stands for the complete series of 50,
    // 100 and 200 g.
    static const int targets[] = {50, 100, 200, 0};
    const int g = Gew_Buttons->checkedId();
    if (CB_Sollwert->isChecked()) {
        Soll_SpinEdit->interpretText(); // what is typed counts, also while the field has the focus
        const int free = Soll_SpinEdit->value();
        // Both bounds are inclusive: 10 and 1000 pass, 9 and 1001 are refused.
        if (free < zfparams::kFreeTargetMin || free > zfparams::kFreeTargetMax) {
            // Running the series at another weight than the one typed would book wrong results.
            globalf::ShowError(QStringLiteral("\r\nBitte geben Sie als anderen Sollwert einen Wert von %1 bis %2 Gramm ein.")
                                   .arg(zfparams::kFreeTargetMin)
                                   .arg(zfparams::kFreeTargetMax));
            Soll_SpinEdit->setFocus();
            Soll_SpinEdit->selectAll();
            return;
        }
        zfparams::ZFTargetChoice = free;
    } else {
        // With no button checked, checkedId is -1, which falls back to index 3, the complete
        // series.
        zfparams::ZFTargetChoice = targets[g >= 0 && g < 4 ? g : 3];
    }
    // This runs only after the target was taken, so both parameters always change together.
    zfparams::ZFSeriesLength = chosenSeriesLength();
    accept();
}

} // namespace velm
