#pragma once

#include "shared/positioned_dialog.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

// "Vorgaben": target weight and number of attempts of a ZF series, handed to the exercise
// window through zfparams.
class TZFSetup_Form : public PositionedDialog {
    Q_OBJECT
public:
    explicit TZFSetup_Form(QWidget *parent = nullptr);

    static QString infoText();

    QLabel *Info_Label1 = nullptr;
    QGroupBox *Gew_RadioGroup = nullptr;   // 50, 100, 200 Gramm, Komplettserie
    QButtonGroup *Gew_Buttons = nullptr;   // ids 0 to 3
    QGroupBox *Anz_RadioGroup = nullptr;   // Einzelschuß, 5er, 10er, 20er Serie
    QButtonGroup *Anz_Buttons = nullptr;   // ids 0 to 3
    QCheckBox *CB_Sollwert = nullptr;
    QSpinBox *Soll_SpinEdit = nullptr;
    QPushButton *OK_Button = nullptr;
    QPushButton *Cancel_Button = nullptr;
    QPushButton *Info_Button = nullptr;

public Q_SLOTS:
    void OK_ButtonClick();
    void Info_ButtonClick();
};
