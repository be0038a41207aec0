#include "exercises/zfsetup_form.h"

#include "exercises/zf_params.h"
#include "shared/globalf.h"
#include "shared/seams.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QGroupBox *radioGroup(QWidget *parent, const QString &title, const QString &hint, const QStringList &items,
                      QButtonGroup *&buttons, int checked)
{
    auto *box = new QGroupBox(title, parent);
    box->setStatusTip(hint);
    box->setToolTip(hint);
    auto *layout = new QVBoxLayout(box);
    buttons = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *radio = new QRadioButton(items[i], box);
        buttons->addButton(radio, i);
        layout->addWidget(radio);
        radio->setChecked(i == checked);
    }
    return box;
}

// The free target: the arrows step within 10 to 1000 g, but whatever number is typed stays as
// typed (an empty field reads as 0), so that OK can refuse it by name instead of a spin box
// quietly putting back its previous value.
class TargetSpinBox : public QSpinBox {
public:
    explicit TargetSpinBox(QWidget *parent) : QSpinBox(parent) { setRange(0, 9999); }

    void stepBy(int steps) override
    {
        setValue(qBound(zfparams::kFreeTargetMin, value() + steps * singleStep(), zfparams::kFreeTargetMax));
    }

protected:
    StepEnabled stepEnabled() const override
    {
        StepEnabled enabled = StepNone;
        if (value() < zfparams::kFreeTargetMax)
            enabled |= StepUpEnabled;
        if (value() > zfparams::kFreeTargetMin)
            enabled |= StepDownEnabled;
        return enabled;
    }
    void fixup(QString &input) const override
    {
        if (input.trimmed().isEmpty())
            input = QStringLiteral("0");
    }
};

} // namespace

TZFSetup_Form::TZFSetup_Form(QWidget *parent)
    : PositionedDialog(QStringLiteral("ZFSF"), {300, 200}, parent)
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden ZFSF"));
    setObjectName(QStringLiteral("ZFSetup_Form"));
    setWindowTitle(QStringLiteral("Vorgaben"));
    setModal(true);

    Info_Label1 = new QLabel(
        QStringLiteral("Wählen Sie die gewünschte Messung aus und klicken Sie auf \"OK\". Hinweise zur Durchführung der "
                       "Messung erhalten Sie durch Klicken auf \"Information\"."),
        this);
    Info_Label1->setWordWrap(true);

    Gew_RadioGroup = radioGroup(this, QStringLiteral("&Sollmarke"), QStringLiteral("Vorgabesollwert für Abzugsmessung"),
                                {QStringLiteral("50 Gramm"), QStringLiteral("100 Gramm"), QStringLiteral("200 Gramm"),
                                 QStringLiteral("Komplettserie")},
                                Gew_Buttons, 3);
    Anz_RadioGroup = radioGroup(this, QStringLiteral("A&nzahl"), QStringLiteral("Anzahl der durchzuführenden Messungen"),
                                {QStringLiteral("Einzelschuß"), QStringLiteral("5er Serie"), QStringLiteral("10er Serie"),
                                 QStringLiteral("20er Serie")},
                                Anz_Buttons, 2);

    CB_Sollwert = new QCheckBox(QStringLiteral("anderer Sollwert"), this);
    Soll_SpinEdit = new TargetSpinBox(this);
    Soll_SpinEdit->setValue(100);
    Soll_SpinEdit->setAccessibleName(QStringLiteral("anderer Sollwert in Gramm"));
    auto *unit = new QLabel(QStringLiteral("Gramm"), this);
    unit->setBuddy(Soll_SpinEdit);

    OK_Button = new QPushButton(QStringLiteral("&OK"), this);
    OK_Button->setDefault(true);
    OK_Button->setStatusTip(QStringLiteral("Datensatz speichern"));
    Cancel_Button = new QPushButton(QStringLiteral("&Abbruch"), this);
    Cancel_Button->setStatusTip(QStringLiteral("Datensatz verwerfen"));
    Info_Button = new QPushButton(QStringLiteral("&Information"), this);

    auto *groups = new QHBoxLayout;
    groups->addWidget(Gew_RadioGroup);
    groups->addWidget(Anz_RadioGroup);
    auto *free = new QHBoxLayout;
    free->addWidget(CB_Sollwert);
    free->addWidget(Soll_SpinEdit);
    free->addWidget(unit);
    free->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Info_Button);
    buttons->addStretch();
    buttons->addWidget(OK_Button);
    buttons->addWidget(Cancel_Button);
    auto *main = new QVBoxLayout(this);
    main->addWidget(Info_Label1);
    main->addLayout(groups);
    main->addLayout(free);
    main->addLayout(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(OK_Button, &QPushButton::clicked, this, &TZFSetup_Form::OK_ButtonClick);
    connect(Cancel_Button, &QPushButton::clicked, this, &QDialog::reject);
    connect(Info_Button, &QPushButton::clicked, this, &TZFSetup_Form::Info_ButtonClick);

    restorePosition();
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden ZFSF"));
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
    static const int targets[] = {50, 100, 200, 0};
    static const int lengths[] = {1, 5, 10, 20};
    const int g = Gew_Buttons->checkedId();
    const int a = Anz_Buttons->checkedId();
    if (CB_Sollwert->isChecked()) {
        Soll_SpinEdit->interpretText(); // what is typed counts, also while the field has the focus
        const int free = Soll_SpinEdit->value();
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
        zfparams::ZFTargetChoice = targets[g >= 0 && g < 4 ? g : 3];
    }
    zfparams::ZFSeriesLength = lengths[a >= 0 && a < 4 ? a : 2];
    accept();
}

void TZFSetup_Form::Info_ButtonClick()
{
    globalf::ShowInformation(infoText());
}
