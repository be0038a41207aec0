#pragma once

#include "device/sample_source.h"
#include "exercises/ag_exercise.h"
#include "exercises/attempt_engine.h"

#include <QDialog>
#include <QPixmap>
#include <QVector>

class QGroupBox;
class QLabel;
class QPushButton;
class TAGA_Form;
class TFastTimer;
class TZFBar;

// "Abzugsgewicht Messung": target weights between the start and the end weight in random
// order, a series of 400-tick attempts at each with the live bar against the target, lamps,
// sounds, and the rows collected in the evaluation dialog, which "&Fertig" shows. A view over
// the attempt engine: what runs, and whether there is a run to evaluate, is the engine's
// phase, never a caption.
class TAG_Form : public QDialog {
    Q_OBJECT
public:
    // source: the controller's samples, may be null (no controller); evaluation: the dialog
    // the rows go to. Both are owned by the creator.
    TAG_Form(device::SampleSource *source, TAGA_Form *evaluation, QWidget *parent = nullptr);
    ~TAG_Form() override;

    // Per-showing set-up; runs once each time the window is shown.
    void FormActivate();
    void PrepareSeries();
    void ShowSeriesSummary();
    void SetTrafficLight(int lamp);
    int litLamp() const { return m_litLamp; }

    const exercises::AttemptEngine &engine() const { return m_engine; }
    const ag::AgExercise &exercise() const { return m_ag; }

    QLabel *Messwert_Label = nullptr;
    QGroupBox *Anzeige_GroupBox = nullptr;
    QLabel *MaxLabel = nullptr;
    QLabel *Min_Label = nullptr;
    TZFBar *MW_Paintbox = nullptr;
    QLabel *Sollwert_Label = nullptr;
    QLabel *Red_Image = nullptr;
    QLabel *Yellow_Image = nullptr;
    QLabel *Green_image = nullptr;
    QLabel *StatusInfo_Label = nullptr;
    QPushButton *OK_Button = nullptr;
    QPushButton *Cancel_Button = nullptr;
    TFastTimer *Messtimer = nullptr;
    QVector<QPixmap> Light_Imagelist; // unlit red, yellow, green; lit red, yellow, green

public Q_SLOTS:
    void OK_ButtonClick();
    void MesstimerTimer();
    // "&Abbruch" ends the run and keeps nothing (asking first when attempts were judged);
    // "&Fertig" shows the evaluation of a run that is over.
    void Cancel_ButtonClick();
    // Escape and the window's close box end the window as the button does.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void phaseChanged(exercises::Phase phase);
    void seriesStarted();
    void sampleTaken(const exercises::Sample &sample);
    void attemptJudged();
    void deviceLost();
    // The run is over (or ended by a lost controller) and has rows to evaluate.
    bool runToEvaluate() const;
    void showTarget();

    ag::AgExercise m_ag;
    exercises::AttemptEngine m_engine;
    TAGA_Form *m_evaluation = nullptr;
    int m_litLamp = exercises::Red;
    bool m_closing = false;
};
