#pragma once

#include "exercises/setup_dialog.h"

#include <QSpinBox>

class QGroupBox;
class QLineEdit;

namespace velm {

// A number that only its up/down buttons (or the arrow keys) change: the edit shows it but
// takes no typing, so no value outside the steps can be entered.
class UpDownEdit : public QSpinBox {
    Q_OBJECT
public:
    UpDownEdit(int minimum, int maximum, int step, int value, QWidget *parent = nullptr);
    QLineEdit *edit() const { return lineEdit(); }
};

// "Vorgaben" of the plateau test: trigger weight (100 % of the reference course), plateau
// height and number of attempts, handed to the exercise window through ptparams.
class TPTSetup_Form : public exercises::SetupDialog {
    Q_OBJECT
public:
    explicit TPTSetup_Form(QWidget *parent = nullptr);

    static QString infoText();

    QGroupBox *PT_Groupbox = nullptr;
    UpDownEdit *PA_UpDown = nullptr; // 10 to 1000 g, step 10
    QLineEdit *PA_Edit = nullptr;    // its read-only text
    UpDownEdit *PH_UpDown = nullptr; // 5 to 95 %, step 5
    QLineEdit *PH_Edit = nullptr;

public Q_SLOTS:
    void OK_ButtonClick();
};

} // namespace velm
