#pragma once

#include "exercises/exercise_window.h"
#include "exercises/pt_chart.h"
#include "exercises/pt_exercise.h"

class QFrame;
class QLabel;
class QTabWidget;
class QTreeWidget;
namespace velm {

class TFastTimer;

// "Plateautest": series of 10-second attempts in which the shooter follows the drawn force
// course; the distance to it in three phases, the band of all attempts after the series, and
// the rows stored in "PT.db" under the active shooter. A view over the attempt engine.
class TPT_Form : public exercises::ExerciseWindow {
    Q_OBJECT
public:
    // source: the controller's samples; owned by the creator, may be null (no controller).
    explicit TPT_Form(device::SampleSource *source, QWidget *parent = nullptr);

    void FormActivate() override;
    // Before each attempt: the previous course is wiped.
    void PrepareAttempt();
    // The judged attempt's row in the list.
    void EvaluatePlateauAttempt();
    // The band of the series and the phase means.
    void ShowPlateauResults();
    // Whether the page may change: only once the series has ended.
    bool pt_PageControlChanging() const;

    const plateau::PlateauExercise &exercise() const { return m_pt; }

    QTabWidget *pt_PageControl = nullptr;
    QWidget *TabSheet1 = nullptr; // "Messung"
    QWidget *TabSheet2 = nullptr; // "Ergebnisse"
    QFrame *Shape1 = nullptr;
    PTChart *MW_PaintBox = nullptr;
    QTreeWidget *Erg_ListView = nullptr;
    QLabel *Abw_Label1 = nullptr;
    QLabel *Abw_Label2 = nullptr;
    QLabel *Abw_Label3 = nullptr;
    TFastTimer *MessTimer = nullptr;

public Q_SLOTS:
    void MessTimerTimer();

protected:
    bool hasJudgedAttempts() const override { return !m_pt.attempts().isEmpty(); }
    void appendRows(velm_d::TData &data, const velm_d::Shooter &shooter, const QDateTime &now) override;
    exercises::RescueTable rescueTable(const QDateTime &now) const override;
    // An aborted plateau test is no training round.
    bool abortCountsRound() const override { return false; }
    void phaseEntered(exercises::Phase phase) override;

private:
    plateau::PlateauExercise m_pt;
};

} // namespace velm
