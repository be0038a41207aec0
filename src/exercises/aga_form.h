#pragma once

#include "data/velm_d.h"
#include "exercises/series_store.h"
#include "exercises/zf_exercise.h"

#include <QDialog>
#include <QVector>

class QLabel;
class QPushButton;
class QTreeWidget;

// "Auswertung Messung Abzugsgewicht": every judged attempt of a trigger weight run, the best
// valid attempt per 50 g weight from 100 g up marked "Minimum", and on "&OK" the rows stored
// in "AZG.db" under the active shooter. The exercise window fills it while it runs.
class TAGA_Form : public QDialog {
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

    // Marks the minimum rows; runs at every showing.
    void FormShow();

    // The program is ended from outside while a run waits: a complete run is stored as
    // "&OK" would store it, an incomplete one goes to a rescue file; nothing is asked.
    void keepUnattended(bool complete);

    QTreeWidget *Erg_ListView = nullptr;
    QLabel *AnzMess_Label = nullptr;
    QLabel *Diff_Label = nullptr;
    QLabel *AnzTF_Label = nullptr;
    QPushButton *OK_Button = nullptr;
    QPushButton *Cancel_Button = nullptr;

public Q_SLOTS:
    void OK_ButtonClick();
    // "&Abbruch", Escape and the close box: nothing is stored (in an unattended close the
    // run is kept as "&OK" keeps it).
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Stores the rows and counts the training run; false when they were not stored and the
    // coach chose not to try again.
    bool storeRows();
    QVector<velm_d::AzgRow> tableRows(const QDateTime &when) const;
    exercises::RescueRows rescueRows() const;

    QVector<zf::Attempt> m_rows;
    QVector<bool> m_minimum;
};
