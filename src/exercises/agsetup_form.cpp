#include "exercises/agsetup_form.h"

#include "exercises/ag_params.h"
#include "exercises/exercise_widgets.h"
#include "shared/globalf.h"
#include "shared/seams.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A weight that changes only through its arrows (and the arrow keys), in steps of 10.
class StepOnlySpinBox : public QSpinBox {
public:
    StepOnlySpinBox(int minimum, int maximum, int value, QWidget *parent) : QSpinBox(parent)
    {
        setRange(minimum, maximum);
        setSingleStep(10);
        setValue(value);
        setWrapping(false);
        lineEdit()->setReadOnly(true);
        setAlignment(Qt::AlignRight);
    }
};

} // namespace

TAGSetup_Form::TAGSetup_Form(QWidget *parent) : QDialog(parent)
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden AGSF"));
    setObjectName(QStringLiteral("AGSetup_Form"));
    setWindowTitle(QStringLiteral("Vorgaben"));
    setModal(true);

    Info_Label1 = exercises::MakeSetupNote(this);

    Abzugsgewicht_GroupBox = new QGroupBox(QStringLiteral("&Abzugsgewicht"), this);
    PAB_Edit = new StepOnlySpinBox(10, 1000, 50, Abzugsgewicht_GroupBox);
    PAE_Edit = new StepOnlySpinBox(20, 1000, 100, Abzugsgewicht_GroupBox);
    PAS_Edit = new StepOnlySpinBox(10, 200, 10, Abzugsgewicht_GroupBox);
    auto *weights = new QFormLayout(Abzugsgewicht_GroupBox);
    const std::pair<QString, QSpinBox *> rows[] = {{QStringLiteral("Startgewicht bei"), PAB_Edit},
                                                   {QStringLiteral("Endgewicht bei"), PAE_Edit},
                                                   {QStringLiteral("Schrittweite"), PAS_Edit}};
    for (const auto &[caption, edit] : rows) {
        edit->setAccessibleName(caption);
        weights->addRow(caption, edit); // the label becomes the edit's buddy
    }

    Anz_RadioGroup = exercises::MakeAttemptCountGroup(this, Anz_Buttons);

    const exercises::SetupButtons buttons = exercises::MakeSetupButtons(this);
    OK_Button = buttons.ok;
    Cancel_Button = buttons.cancel;
    Info_Button = buttons.info;

    auto *groups = new QHBoxLayout;
    groups->addWidget(Abzugsgewicht_GroupBox);
    groups->addWidget(Anz_RadioGroup);
    auto *main = new QVBoxLayout(this);
    main->addWidget(Info_Label1);
    main->addLayout(groups);
    main->addStretch();
    main->addLayout(buttons.layout);
    resize(370, 294);

    connect(OK_Button, &QPushButton::clicked, this, &TAGSetup_Form::OK_ButtonClick);
    connect(Info_Button, &QPushButton::clicked, this, &TAGSetup_Form::Info_ButtonClick);

    globalf::RestoreFormPosition(*this, QStringLiteral("AGSFX"), QStringLiteral("AGSFY"), 300, 200);
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden AGSF"));
}

QString TAGSetup_Form::infoText()
{
    return QStringList{
        QStringLiteral("Durchführung der Messung"),
        QString(),
        QStringLiteral("Die Meßwerterfassung wird mit klicken auf die Schaltfläche  "),
        QStringLiteral("\"Start\" begonnen. Der Schütze bekommt jetzt ungeordnet ver- "),
        QStringLiteral("schiedene Sollwerte für das zu haltende Abzugsgewicht präsen-"),
        QStringLiteral("tiert. Diese variieren im 50g Abstand. Nach dem Abschluß der"),
        QStringLiteral("Messungen wird das Abzugsgewicht ermittelt, für das der Schütze"),
        QStringLiteral("die geringste Abweichung gezeigt hat."),
    }
        .join(QStringLiteral("\r\n"));
}

void TAGSetup_Form::OK_ButtonClick()
{
    const int start = PAB_Edit->value();
    const int end = PAE_Edit->value();
    if (start >= end) {
        // The exercise keeps its last sound range: a refused input changes nothing.
        globalf::ShowError(QStringLiteral("\r\nDer Endwert des Abzugsgewichtes muß oberhalb des Startwertes liegen !"));
        return;
    }
    agparams::StartWeight = start;
    agparams::EndWeight = end;
    agparams::WeightStep = PAS_Edit->value();
    if (const int attempts = exercises::AttemptsOfChoice(Anz_Buttons->checkedId()))
        agparams::AttemptsPerWeight = attempts;
    accept();
}

void TAGSetup_Form::Info_ButtonClick()
{
    globalf::ShowInformation(infoText());
}

void TAGSetup_Form::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        globalf::SaveFormPosition(QStringLiteral("AGSFX"), QStringLiteral("AGSFY"), x(), y());
    QDialog::hideEvent(event);
}
