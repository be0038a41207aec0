#include "exercises/ptsetup_form.h"

#include "exercises/pt_params.h"
#include "exercises/setup_widgets.h"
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
#include <QVBoxLayout>

TUpDownEdit::TUpDownEdit(int minimum, int maximum, int step, int value, QWidget *parent) : QSpinBox(parent)
{
    setRange(minimum, maximum);
    setSingleStep(step);
    setWrapping(false);
    setValue(value);
    lineEdit()->setReadOnly(true);
}

TPTSetup_Form::TPTSetup_Form(QWidget *parent) : QDialog(parent)
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden PTSF"));
    setObjectName(QStringLiteral("PTSetup_Form"));
    setWindowTitle(QStringLiteral("Vorgaben"));
    setModal(true);

    Info_Label1 = new QLabel(setupui::ChooseMeasurementText(), this);
    Info_Label1->setWordWrap(true);

    PT_Groupbox = new QGroupBox(QStringLiteral("&Plateaudaten"), this);
    PA_UpDown = new TUpDownEdit(10, 1000, 10, 100, PT_Groupbox);
    PA_Edit = PA_UpDown->edit();
    auto *paLabel = new QLabel(QStringLiteral("Abzugsgewicht in g"), PT_Groupbox);
    paLabel->setBuddy(PA_UpDown);
    PH_UpDown = new TUpDownEdit(5, 95, 5, 65, PT_Groupbox);
    PH_Edit = PH_UpDown->edit();
    const QString phHint = QStringLiteral("Stellen Sie hier die Plateauhöhe für den Kurvenverlauf ein");
    PH_UpDown->setStatusTip(phHint);
    PH_UpDown->setToolTip(phHint);
    auto *phLabel = new QLabel(QStringLiteral("Plateauhöhe in %"), PT_Groupbox);
    phLabel->setBuddy(PH_UpDown);
    auto *plateauLayout = new QFormLayout(PT_Groupbox);
    plateauLayout->addRow(paLabel, PA_UpDown);
    plateauLayout->addRow(phLabel, PH_UpDown);

    Anz_RadioGroup = setupui::SeriesLengthGroup(this, Anz_Buttons);

    const setupui::DialogButtons b = setupui::MakeDialogButtons(this);
    OK_Button = b.ok;
    Cancel_Button = b.cancel;
    Info_Button = b.info;

    auto *groups = new QHBoxLayout;
    groups->addWidget(PT_Groupbox);
    groups->addWidget(Anz_RadioGroup);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Info_Button);
    buttons->addStretch();
    buttons->addWidget(OK_Button);
    buttons->addWidget(Cancel_Button);
    auto *main = new QVBoxLayout(this);
    main->addWidget(Info_Label1);
    main->addLayout(groups);
    main->addLayout(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(OK_Button, &QPushButton::clicked, this, &TPTSetup_Form::OK_ButtonClick);
    connect(Info_Button, &QPushButton::clicked, this, &TPTSetup_Form::Info_ButtonClick);

    globalf::RestoreFormPosition(*this, QStringLiteral("PTSFX"), QStringLiteral("PTSFY"), 300, 200);
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden PTSF"));
}

QString TPTSetup_Form::infoText()
{
    return QStringLiteral(
        "Durchführung der Messung\r\n\r\nDie Meßwerterfassung wird mit klicken auf die Schaltfläche  \r\n\"Start\" "
        "begonnen. Der Schütze hat jetzt 10 Sekunden Zeit, um\r\nzum Schuß zu kommen. Während dieser Zeit sollte der "
        "Schütze dem\r\nvorgegebenen Kurvenverlauf folgen. Dieser ist als Vorgabe bereits\r\neingezeichnet. Der "
        "Versuch wird je nach Voreinstellung 1, 5 oder\r\n10mal wiederholt. Am Ende der Meßaufnahme wird der "
        "Kurvenschlauch \r\ndargestellt.");
}

void TPTSetup_Form::OK_ButtonClick()
{
    ptparams::PTPlateauHeight = globalf::ExtractNumber(PH_Edit->text());
    ptparams::PTTriggerWeight = globalf::ExtractNumber(PA_Edit->text());
    ptparams::PTSeriesLength = setupui::SeriesLengthOf(Anz_Buttons->checkedId());
    accept();
}

void TPTSetup_Form::Info_ButtonClick()
{
    globalf::ShowInformation(infoText());
}

void TPTSetup_Form::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        globalf::SaveFormPosition(QStringLiteral("PTSFX"), QStringLiteral("PTSFY"), x(), y());
    QDialog::hideEvent(event);
}
