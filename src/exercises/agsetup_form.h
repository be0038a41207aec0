#pragma once

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

// "Vorgaben" of the trigger weight exercise: start and end weight, step and attempts per
// weight, handed to the exercise window through agparams. The controls keep their values
// between openings for the whole program run.
class TAGSetup_Form : public QDialog {
    Q_OBJECT
public:
    explicit TAGSetup_Form(QWidget *parent = nullptr);

    static QString infoText();

    QLabel *Info_Label1 = nullptr;
    QGroupBox *Abzugsgewicht_GroupBox = nullptr;
    // Each edit carries its own up-down arrows (PB_UpDown, PE_UpDown, PS_UpDown); the text
    // cannot be typed, only stepped by 10 without wrapping.
    QSpinBox *PAB_Edit = nullptr; // "Startgewicht bei", 10..1000
    QSpinBox *PAE_Edit = nullptr; // "Endgewicht bei", 20..1000
    QSpinBox *PAS_Edit = nullptr; // "Schrittweite", 10..200
    QGroupBox *Anz_RadioGroup = nullptr;
    QButtonGroup *Anz_Buttons = nullptr; // ids 0 to 3: 1, 5, 10, 20 attempts
    QPushButton *OK_Button = nullptr;
    QPushButton *Cancel_Button = nullptr;
    QPushButton *Info_Button = nullptr;

public Q_SLOTS:
    void OK_ButtonClick();
    void Info_ButtonClick();

protected:
    void hideEvent(QHideEvent *event) override;
};
