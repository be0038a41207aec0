#pragma once

#include "exercises/setup_dialog.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace velm {

// "Vorgaben": target weight and number of attempts of a ZF series, handed to the exercise
// window through zfparams.
class TZFSetup_Form : public exercises::SetupDialog {
    Q_OBJECT
public:
    explicit TZFSetup_Form(QWidget *parent = nullptr);

    static QString infoText();

    QGroupBox *Gew_RadioGroup = nullptr; // 50, 100, 200 Gramm, Komplettserie
    QButtonGroup *Gew_Buttons = nullptr; // ids 0 to 3
    QCheckBox *CB_Sollwert = nullptr;
    QSpinBox *Soll_SpinEdit = nullptr;

public Q_SLOTS:
    void OK_ButtonClick();
};

} // namespace velm
