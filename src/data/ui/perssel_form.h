#pragma once

#include "shared/ui/positioned_dialog.h"

class QListWidget;
class QPushButton;

namespace velm {

// "Schütze auswählen": makes a shooter of the table the active shooter.
class TPersSel_Form : public PositionedDialog {
    Q_OBJECT
public:
    explicit TPersSel_Form(QWidget *parent = nullptr);

    // Per-showing set-up; runs once each time the dialog is shown.
    void FormActivate() override;

    QListWidget *PersLookupLB = nullptr;
    QPushButton *OK_Button = nullptr;
    QPushButton *Cancel_Button = nullptr;

public Q_SLOTS:
    // "Üb&ernehmen" and a double-click in the list.
    void OK_ButtonClick();

private:
    bool m_filling = false;
};

} // namespace velm
