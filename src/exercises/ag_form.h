#pragma once

#include "data/velm_d.h"
#include "exercises/ag_exercise.h"
#include "exercises/exercise_window.h"

class QGroupBox;
class QLabel;
namespace velm {

class TAGA_Form;
class TFastTimer;
class ZFBar;

// "Abzugsgewicht Messung": target weights between the start and the end weight in random
// order, a series of 400-tick attempts at each with the live bar against the target, lamps,
// sounds, and the rows collected in the evaluation dialog, which "&Fertig" shows and whose
// "&OK" stores them in "AZG.db" under the active shooter. A view over the attempt engine.
class TAG_Form : public exercises::ExerciseWindow {
    Q_OBJECT
public:
    // source: the controller's samples, may be null (no controller); evaluation: the dialog
    // the rows go to. Both are owned by the creator.
    TAG_Form(device::SampleSource *source, TAGA_Form &evaluation, QWidget *parent = nullptr);

    // Per showing: the targets of the run are built and the first one drawn.
    void FormActivate() override;
    void PrepareSeries();
    // Over all rows of the run so far, in the evaluation dialog.
    void ShowSeriesSummary();

    const ag::AgExercise &exercise() const { return m_ag; }

    QLabel *Messwert_Label = nullptr;
    QGroupBox *Anzeige_GroupBox = nullptr;
    QLabel *MaxLabel = nullptr;
    QLabel *Min_Label = nullptr;
    ZFBar *MW_Paintbox = nullptr;
    QLabel *Sollwert_Label = nullptr;
    TFastTimer *Messtimer = nullptr;

public Q_SLOTS:
    void MesstimerTimer();

protected:
    // The rows the evaluation shows are the rows stored.
    bool hasJudgedAttempts() const override;
    void appendRows(velm_d::TData &data, const velm_d::Shooter &shooter, const QDateTime &now) override;
    exercises::RescueTable rescueTable(const QDateTime &now) const override;
    // Only "&OK" in the evaluation counts a training run.
    bool abortCountsRound() const override { return false; }
    // "&Fertig" shows the evaluation, which stores.
    void finishRun() override;
    void deviceLost() override;

private:
    void sampleTaken(const exercises::Sample &sample);
    void attemptJudged();
    void showTarget();
    QVector<velm_d::AzgRow> tableRows(const QDateTime &now) const;

    ag::AgExercise m_ag;
    TAGA_Form &m_evaluation;
};

} // namespace velm
