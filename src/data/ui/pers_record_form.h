#pragma once

#include "shared/ui/positioned_dialog.h"

#include <QStringList>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace velm {

// The club list offered by the shooter dialogs: section "Vereine" of the program key, one
// value per club whose name is the club text. The settings store treats "/" and "\" in a
// value name as a path, so names are escaped with "%" sequences on the way in and out.
namespace clubNames {
QString encode(const QString &club);
QString decode(const QString &valueName);
// Every stored club, in the order the store lists them.
QStringList load();
// Adds a club; an empty or blank text adds nothing.
void add(const QString &club);
} // namespace clubNames

// The add and edit dialogs of a shooter. Both save through the shooter table when "&OK"
// passes the checks; the training count is never entered here and is kept on edit.
class PersRecordForm : public PositionedDialog {
    Q_OBJECT
public:
    enum class Mode { Add, Edit };

    QLineEdit *Name_Edit = nullptr;
    QLineEdit *Vorname_Edit = nullptr;
    QDateEdit *Kalender = nullptr;
    QComboBox *SV_ComboBox = nullptr;
    QLineEdit *Anzeige_Edit = nullptr;
    QSpinBox *os_SpinEdit = nullptr;
    QSpinBox *us_SpinEdit = nullptr;
    QPushButton *OK_Button = nullptr;
    QPushButton *Cancel_Button = nullptr;

    Mode mode() const { return m_mode; }
    // Per-showing set-up; runs once each time the dialog is shown.
    void FormActivate() override;

public Q_SLOTS:
    void OK_ButtonClick();
    void Cancel_ButtonClick();

protected:
    PersRecordForm(Mode mode, QWidget *parent);

private:
    Mode m_mode;
    qint64 m_editNumber = 0; // the shooter being edited
};

// "Daten hinzufügen".
class TPersNeu_Form : public PersRecordForm {
    Q_OBJECT
public:
    explicit TPersNeu_Form(QWidget *parent = nullptr);
};

// "Daten bearbeiten": the current row of the shooter table.
class TPersEdit_Form : public PersRecordForm {
    Q_OBJECT
public:
    explicit TPersEdit_Form(QWidget *parent = nullptr);
};

} // namespace velm
