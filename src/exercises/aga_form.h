#pragma once

#include "exercises/zf_exercise.h"
#include "exercises/zf_form.h"

#include "shared/ui/positioned_dialog.h"

#include <QVector>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace velm {

// "Auswertung Messung Abzugsgewicht": every judged attempt of a trigger weight run, the best
// valid attempt per 50 g weight from 100 g up marked "Minimum", and on "&OK" the rows stored
// in "AZG.db" under the active shooter. The exercise window fills it while it runs and does
// the storing, so that every exercise stores through one path.
class TAGA_Form : public PositionedDialog {
    Q_OBJECT
public:
    explicit TAGA_Form(QWidget *parent = nullptr);

    // Written by the exercise window: emptied at its activation, one row per judged attempt,
    // the summary after each target weight's series.
    void clearRows();
    void addRow(const zf::Attempt &attempt);
    void ShowSeriesSummary();
    const QVector<zf::Attempt> &rows() const { return m_rows; }
    // The "Bemerkung" of each row ("Minimum" or empty), as shown and as stored.
    QString remark(int row) const;

    // Every showing: the minimum rows marked.
    void FormShow();
    void FormActivate() override { FormShow(); }
    // For each multiple of 50 g from 100 g up, the earliest valid row with the smallest
    // deviation gets the remark "Minimum".
    void markMinimum();

    // What "&OK" does: stores the rows (all or none) and counts the training run; false when
    // they were not stored, and the dialog then stays open with them.
    void setStore(std::function<bool()> store) { m_store = std::move(store); }

    QTreeWidget *Erg_ListView = nullptr;
    QLabel *AnzMess_Label = nullptr;
    QLabel *Diff_Label = nullptr;
    QLabel *AnzTF_Label = nullptr;
    QPushButton *OK_Button = nullptr;
    QPushButton *Cancel_Button = nullptr;

public Q_SLOTS:
    void OK_ButtonClick();
    // "&Abbruch", Escape and the close box: nothing is stored. In an unattended close the
    // run is kept as "&OK" keeps it.
    void reject() override;

private:
    QVector<zf::Attempt> m_rows;
    QVector<bool> m_minimum;
    zf::SummaryLabels m_summary;
    std::function<bool()> m_store;
};

} // namespace velm
