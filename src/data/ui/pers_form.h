#pragma once

#include "data/velm_d.h"

#include "shared/ui/positioned_dialog.h"

#include <optional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

namespace velm {

// The lookup lists of the shooter windows show every shooter as "Name, Vorname" and carry
// the row's Nummer, so that two shooters with the same surname stay apart.
namespace shooterlist {
QString DisplayText(const velm_d::Shooter &shooter);
// Fills the list from the table; selects the row with the given number when it is there.
void Fill(QListWidget &list, const QVector<velm_d::Shooter> &rows, std::optional<qint64> select);
// The Nummer of the selected entry, if any.
std::optional<qint64> SelectedNumber(const QListWidget &list);
} // namespace shooterlist

// "Schützenverwaltung": the shooter list with the current row's data and the menu to add,
// edit, delete and choose shooters.
class TPers_Form : public PositionedDialog {
    Q_OBJECT
public:
    explicit TPers_Form(QWidget *parent = nullptr);

    // The add and edit dialogs, created after this window.
    void setRecordDialogs(QDialog *persNeu, QDialog *persEdit);

    // Per-showing set-up; runs once each time the window is shown.
    void FormActivate() override;
    void FormHelp(int helpContext);

    QListWidget *PersLookupLB = nullptr;
    QLabel *SV_Value = nullptr;
    QLabel *Geb_Value = nullptr;
    QLabel *Anz_Value = nullptr;
    QLabel *OS_Value = nullptr;
    QLabel *US_Value = nullptr;
    QLabel *TR_Value = nullptr;
    QPushButton *Daten_Button = nullptr;
    QMenu *Daten_Menu = nullptr;
    QAction *Neu1 = nullptr;
    QAction *Bearbeiten1 = nullptr;
    QAction *Lschen1 = nullptr;
    QAction *Auswhlen1 = nullptr;
    QAction *Drucken1 = nullptr;
    QPushButton *OK_Button = nullptr;

public Q_SLOTS:
    void Neu1Click();
    void Bearbeiten1Click();
    void Lschen1Click();
    void Auswhlen1Click();
    // Key handler of the list: the Delete key deletes like the menu item.
    void PersLookupLBKeyDown(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshList();
    void showCurrentData();
    void listSelectionChanged();
    velm_d::ShooterTable *table() const;

    QDialog *m_persNeu = nullptr;
    QDialog *m_persEdit = nullptr;
    bool m_filling = false;
};

} // namespace velm
