/*
 * The setup dialog for the trigger weight exercise places three up/down edits for start weight,
 * end weight and step in a group box beside the inherited attempts radio group. On "&OK" it writes
 * all four values into agparams, but only when the start lies below the end. A refused input
 * leaves agparams unchanged.
 */
#include "exercises/agsetup_form.h"

#include "exercises/ag_params.h"
#include "shared/globalf.h"
#include "shared/seams.h"
#include "shared/slot_guard.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace velm {

TAGSetup_Form::TAGSetup_Form(QWidget *parent) : SetupDialog(QStringLiteral("AGSF"), infoText(), parent)
{
    setObjectName(QStringLiteral("AGSetup_Form"));

    Abzugsgewicht_GroupBox = new QGroupBox(QStringLiteral("&Abzugsgewicht"), this);
    // Judging by the header comments, the arguments give the lower bound, upper bound, step and
    // first value; the first values 50, 100 and 10 match the agparams defaults.
    PB_UpDown = new UpDownEdit(10, 1000, 10, 50, Abzugsgewicht_GroupBox);
    PE_UpDown = new UpDownEdit(20, 1000, 10, 100, Abzugsgewicht_GroupBox);
    PS_UpDown = new UpDownEdit(10, 200, 10, 10, Abzugsgewicht_GroupBox);
    PAB_Edit = PB_UpDown->edit();
    PAE_Edit = PE_UpDown->edit();
    PAS_Edit = PS_UpDown->edit();
    auto *weights = new QFormLayout(Abzugsgewicht_GroupBox);
    const std::pair<QString, UpDownEdit *> rows[] = {{QStringLiteral("Startgewicht bei"), PB_UpDown},
                                                     {QStringLiteral("Endgewicht bei"), PE_UpDown},
                                                     {QStringLiteral("Schrittweite"), PS_UpDown}};
    // Each caption becomes the buddy label of its edit, and the edit is right-aligned.
    for (const auto &[caption, edit] : rows) {
        auto *label = new QLabel(caption, Abzugsgewicht_GroupBox);
        label->setBuddy(edit);
        edit->setAlignment(Qt::AlignRight);
        weights->addRow(label, edit);
    }

    auto *choices = new QHBoxLayout;
    choices->addWidget(Abzugsgewicht_GroupBox);
    choices->addWidget(Anz_RadioGroup);
    connect(OK_Button, &QPushButton::clicked, this, globalf::guarded(this, &TAGSetup_Form::OK_ButtonClick));
    finishCreation(choices);
}

QString TAGSetup_Form::infoText()
{
    // The lines are joined with CRLF, and the empty QString produces a blank line after the
    // heading.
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
    // The digits of the texts form the numbers, so a thousands separator shown for 1000 is
    // passed over.
    const int start = globalf::ExtractNumber(PAB_Edit->text());
    const int end = globalf::ExtractNumber(PAE_Edit->text());
    // Equal weights are refused too: a start of 100 with an end of 100 shows the error and returns
    // without accept.
    if (start >= end) {
        // A refused input changes nothing: a later "wiederholen" keeps the last sound range.
        globalf::ShowError(QStringLiteral("\r\nDer Endwert des Abzugsgewichtes muß oberhalb des Startwertes liegen !"));
        return;
    }
    agparams::StartWeight = start;
    agparams::EndWeight = end;
    // The step is not checked against the range. With 50 to 100 and a step of 200, BuildCandidates
    // yields only 50.
    agparams::WeightStep = globalf::ExtractNumber(PAS_Edit->text());
    agparams::AttemptsPerWeight = chosenSeriesLength();
    // Accepting comes after all four values are written, so the exercise window never reads a
    // partly updated setup.
    accept();
}

} // namespace velm
