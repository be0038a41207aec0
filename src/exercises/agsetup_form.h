#pragma once

#include "exercises/ptsetup_form.h"
#include "exercises/setup_dialog.h"

class QGroupBox;
class QLineEdit;

namespace velm {

// "Vorgaben" of the trigger weight exercise: start and end weight, step and attempts per
// weight, handed to the exercise window through agparams. The controls keep their values
// between openings for the whole program run.
class TAGSetup_Form : public exercises::SetupDialog {
    Q_OBJECT
public:
    explicit TAGSetup_Form(QWidget *parent = nullptr);

    static QString infoText();

    QGroupBox *Abzugsgewicht_GroupBox = nullptr;
    UpDownEdit *PB_UpDown = nullptr; // "Startgewicht bei", 10 to 1000 g, step 10
    QLineEdit *PAB_Edit = nullptr;   // its read-only text
    UpDownEdit *PE_UpDown = nullptr; // "Endgewicht bei", 20 to 1000 g
    QLineEdit *PAE_Edit = nullptr;
    UpDownEdit *PS_UpDown = nullptr; // "Schrittweite", 10 to 200 g
    QLineEdit *PAS_Edit = nullptr;

public Q_SLOTS:
    void OK_ButtonClick();
};

} // namespace velm
