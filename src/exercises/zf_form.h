#pragma once

#include "exercises/exercise_widgets.h"
#include "exercises/exercise_window.h"
#include "exercises/series_store.h"
#include "exercises/zf_exercise.h"

class QTreeWidget;

// "ZF Messung": series of 400-tick attempts against a target weight, with lamps, live bar
// (hidden in blind mode), verdicts, sounds, summary, and storing of the rows in "ZF.db"
// under the active shooter.
class TZF_Form : public ExerciseWindow {
    Q_OBJECT
public:
    // source: the controller's samples; owned by the creator, may be null (no controller).
    explicit TZF_Form(device::SampleSource *source, QWidget *parent = nullptr);

    // Per-showing set-up; runs once each time the window is shown.
    void FormActivate() override;
    void PrepareSeries() override;
    void ShowSeriesSummary() override;

    const zf::ZfExercise &exercise() const { return m_zf; }

    QTreeWidget *Erg_ListView = nullptr;
    QLabel *AnzMess_Label = nullptr;
    QLabel *Diff_Label = nullptr;
    QLabel *AnzTF_Label = nullptr;

protected:
    void attemptJudged() override;
    bool barShown() const override;
    void phaseEntered(exercises::Phase phase) override;
    // "&Fertig" stores a series that is over; every closing counts a training run.
    void finish(bool complete, bool unattended) override;

private:
    void storeRows();
    exercises::RescueRows rescueRows() const;
    QString targetCaption() const;

    zf::ZfExercise m_zf;
};
