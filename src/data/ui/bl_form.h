#pragma once

#include "shared/ui/positioned_dialog.h"

class QComboBox;
class QPushButton;
class QTabWidget;
namespace velm {

class ResultGrid;

// "Bestenliste": the valid results of all shooters ranked per exercise and target weight,
// smallest deviation first. Only reads.
class TBL_Form : public PositionedDialog {
    Q_OBJECT
public:
    explicit TBL_Form(QWidget *parent = nullptr);

    // Per-showing set-up: first page, first weights, phase 2, all three lists open.
    void FormActivate() override;
    void FormClose() override;

    QTabWidget *BL_PageControl = nullptr;
    QComboBox *AZG_ComboBox = nullptr;
    QComboBox *AZG_Combobox2 = nullptr;
    QComboBox *AZG_ComboBox3 = nullptr;
    QComboBox *MIN_ComboBox = nullptr;
    ResultGrid *ZFQ_DBGrid = nullptr;
    ResultGrid *ZFBQ_DBGrid = nullptr;
    ResultGrid *PT_DBGrid = nullptr;
    QPushButton *OK_Button = nullptr;

public Q_SLOTS:
    void AZG_ComboBoxChange();
    void AZG_Combobox2Change();
    void AZG_ComboBox3Change();
    void MIN_ComboBoxChange();

protected:

private:
    bool m_activating = false;
};

} // namespace velm
