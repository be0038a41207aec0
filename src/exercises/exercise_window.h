#pragma once

#include "device/sample_source.h"
#include "exercises/attempt_engine.h"

#include <QDialog>
#include <QPixmap>
#include <QVector>

class QGroupBox;
class QLabel;
class QPushButton;
class TFastTimer;
class TZFBar;

// What the windows of the attempt exercises (ZF, trigger weight) share: the current value and
// the live bar on the left, the lamps, status text, "&Start" and "&Abbruch"/"&Fertig" below,
// the sampling timer, and the wiring to the attempt engine. What runs, and whether there are
// results to keep, is the engine's phase, never a caption. Each exercise adds its own part on
// the right, its activation, its row handling and what closing keeps.
class ExerciseWindow : public QDialog {
    Q_OBJECT
public:
    ~ExerciseWindow() override;

    virtual void FormActivate() = 0;
    virtual void PrepareSeries() = 0;
    virtual void ShowSeriesSummary() = 0;
    void SetTrafficLight(int lamp);
    int litLamp() const { return m_litLamp; }

    const exercises::AttemptEngine &engine() const { return m_engine; }

    QLabel *Messwert_Label = nullptr;
    QGroupBox *Anzeige_GroupBox = nullptr;
    QLabel *MaxLabel = nullptr;
    QLabel *Min_Label = nullptr;
    TZFBar *MW_Paintbox = nullptr;
    QLabel *Red_Image = nullptr;
    QLabel *Yellow_Image = nullptr;
    QLabel *Green_image = nullptr;
    QLabel *StatusInfo_Label = nullptr;
    QPushButton *OK_Button = nullptr;
    QPushButton *Cancel_Button = nullptr;
    TFastTimer *Messtimer = nullptr;
    QVector<QPixmap> Light_Imagelist; // unlit red, yellow, green; lit red, yellow, green

public Q_SLOTS:
    // Start: goes online first when offline; the countdown then runs on the timer's ticks.
    void OK_ButtonClick();
    void MesstimerTimer();
    // "&Abbruch" or "&Fertig": asks before judged attempts of an unfinished run are dropped,
    // stops the engine, then lets the exercise keep what it keeps.
    void Cancel_ButtonClick();
    // Escape and the window's close box end the window as the button does.
    void reject() override;

protected:
    // formCode names the log lines and the position values ("ZFF": "ZFFX", "ZFFY");
    // exerciseName the run's log lines ("ZF Messung"). rules and source must outlive the window.
    ExerciseWindow(exercises::AttemptRules &rules, device::SampleSource *source, const QString &formCode,
                   const QString &exerciseName, QWidget *parent);
    // The end of the derived window's creation: its own part beside the force column, the
    // restored position, the closing log line.
    void finishCreation(QWidget *content, int defaultLeft, int defaultTop);

    // The start of every activation (timer off, focus on "&Start") and its end (buttons and
    // lamps as the engine's phase says).
    void beginActivation();
    void endActivation();

    // The run is over (or ended by a lost controller) and has judged attempts to keep.
    bool resultsToKeep() const;

    // What the exercise does on the engine's reports and at closing.
    virtual void showSample(const exercises::Sample &sample);
    virtual void attemptJudged() = 0;
    virtual bool barShown() const { return true; }
    virtual bool canStart() const { return true; }
    virtual void phaseEntered(exercises::Phase) {}
    // After the engine stopped: complete tells whether the run had results to keep,
    // unattended whether the program is being ended from outside. Closes the window.
    virtual void finish(bool complete, bool unattended) = 0;

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    exercises::AttemptEngine m_engine;

private:
    void phaseChanged(exercises::Phase phase);
    void deviceLost();

    QString m_formCode;
    QString m_exerciseName;
    QWidget *m_forceColumn = nullptr;
    QWidget *m_lampPanel = nullptr;
    int m_litLamp = exercises::Red;
    bool m_closing = false;
};
