/*
 * Setup dialog of the plateau test. The base dialog supplies the series-count group and the
 * buttons; this one adds trigger weight and plateau height as step spinners. On OK it writes all
 * three values to ptparams before accepting. UpDownEdit keeps those spinners to their steps by
 * making their text read-only.
 */
#include "exercises/ptsetup_form.h"

#include "exercises/pt_params.h"
#include "shared/globalf.h"
#include "shared/slot_guard.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace velm {

UpDownEdit::UpDownEdit(int minimum, int maximum, int step, int value, QWidget *parent) : QSpinBox(parent)
{
    setRange(minimum, maximum);
    setSingleStep(step);
    // At the ends the value stops instead of jumping round, so 1000 g plus one step stays 1000 g.
    setWrapping(false);
    setValue(value);
    lineEdit()->setReadOnly(true);
}

TPTSetup_Form::TPTSetup_Form(QWidget *parent) : SetupDialog(QStringLiteral("PTSF"), infoText(), parent)
{
    setObjectName(QStringLiteral("PTSetup_Form"));

    PT_Groupbox = new QGroupBox(QStringLiteral("&Plateaudaten"), this);
    PA_UpDown = new UpDownEdit(10, 1000, 10, 100, PT_Groupbox);
    PA_Edit = PA_UpDown->edit();
    auto *paLabel = new QLabel(QStringLiteral("Abzugsgewicht in g"), PT_Groupbox);
    paLabel->setBuddy(PA_UpDown);
    PH_UpDown = new UpDownEdit(5, 95, 5, 65, PT_Groupbox);
    PH_Edit = PH_UpDown->edit();
    const QString phHint = QStringLiteral("Stellen Sie hier die Plateauhöhe für den Kurvenverlauf ein");
    PH_UpDown->setStatusTip(phHint);
    PH_UpDown->setToolTip(phHint);
    auto *phLabel = new QLabel(QStringLiteral("Plateauhöhe in %"), PT_Groupbox);
    phLabel->setBuddy(PH_UpDown);
    auto *plateauLayout = new QFormLayout(PT_Groupbox);
    plateauLayout->addRow(paLabel, PA_UpDown);
    plateauLayout->addRow(phLabel, PH_UpDown);

    auto *choices = new QHBoxLayout;
    choices->addWidget(PT_Groupbox);
    // Anz_RadioGroup was built by the base constructor, which has run by now.
    choices->addWidget(Anz_RadioGroup);
    connect(OK_Button, &QPushButton::clicked, this, globalf::guarded(this, &TPTSetup_Form::OK_ButtonClick));
    // Must come last: it lays out Info_Label1, these choices and the buttons, and restores the
    // saved position.
    finishCreation(choices);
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
    // The numbers are read back from the read-only texts, which only show values the spinners
    // allowed.
    ptparams::PTPlateauHeight = globalf::ExtractNumber(PH_Edit->text());
    ptparams::PTTriggerWeight = globalf::ExtractNumber(PA_Edit->text());
    ptparams::PTSeriesLength = chosenSeriesLength();
    accept();
}

} // namespace velm
