#pragma once

#include "exercises/ag_exercise.h"
#include "exercises/exercise_widgets.h"
#include "exercises/exercise_window.h"

class TAGA_Form;

// "Abzugsgewicht Messung": target weights between the start and the end weight in random
// order, a series of 400-tick attempts at each with the live bar against the target, lamps,
// sounds, and the rows collected in the evaluation dialog, which "&Fertig" shows.
class TAG_Form : public ExerciseWindow {
    Q_OBJECT
public:
    // source: the controller's samples, may be null (no controller); evaluation: the dialog
    // the rows go to. Both are owned by the creator.
    TAG_Form(device::SampleSource *source, TAGA_Form *evaluation, QWidget *parent = nullptr);

    // Per-showing set-up: the targets of the run are built and the first one drawn.
    void FormActivate() override;
    void PrepareSeries() override;
    // Over all rows of the run so far, in the evaluation dialog.
    void ShowSeriesSummary() override;

    const ag::AgExercise &exercise() const { return m_ag; }

    QLabel *Sollwert_Label = nullptr;

protected:
    void attemptJudged() override;
    bool canStart() const override { return m_ag.currentTarget() > 0; }
    // "&Fertig" shows the evaluation, which stores; "&Abbruch" keeps nothing.
    void finish(bool complete, bool unattended) override;

private:
    void showTarget();

    ag::AgExercise m_ag;
    TAGA_Form *m_evaluation = nullptr;
};
