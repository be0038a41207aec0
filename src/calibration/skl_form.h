#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velm {

// "Sensorkennlinie aufnehmen": asks for the weight of the test mass before the
// characteristic is measured.
class TSKL_Form : public QDialog {
    Q_OBJECT
public:
    // The result of a rejected entry, apart from Cancel.
    static constexpr int AbortResult = 3;

    explicit TSKL_Form(QWidget *parent = nullptr);

    // Grams of the test mass from the last OK; 0 until a valid entry.
    int CalibrationWeight = 0;

    QLabel *Text_Label = nullptr;
    QLineEdit *Gewicht_MaskEdit = nullptr;
    QPushButton *OK_Button = nullptr;
    QPushButton *Cancel_Button = nullptr;

public Q_SLOTS:
    void OK_ButtonClick();

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace velm
