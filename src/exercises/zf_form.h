#pragma once

#include "device/sample_source.h"
#include "exercises/attempt_engine.h"
#include "exercises/zf_exercise.h"
#include "shared/positioned_dialog.h"

#include <QPixmap>
#include <QVector>

class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class TFastTimer;

// The live force bar of the ZF window: red from the bottom up to the current level, white
// above. It keeps the level, so a repaint redraws the current bar.
class TZFBar : public QWidget {
    Q_OBJECT
public:
    explicit TZFBar(QWidget *parent = nullptr);
    // Scale in pixels per sensor unit, taken from the bar height at series start.
    void setScale(double barScale);
    void setLevel(int level);
    int level() const { return m_level; }
    double scale() const { return m_scale; }
    // The row where the red area begins (h(level)), clipped to the bar.
    int redTop() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_level = 0;
    double m_scale = 0.0;
};

// "ZF Messung": series of 400-tick attempts against a target weight, with lamps, live bar
// (hidden in blind mode), verdicts, sounds, summary, and storing of the rows in "ZF.db"
// under the active shooter. A view over the attempt engine: what runs, and whether the results
// may be stored, is the engine's phase, never a caption.
class TZF_Form : public PositionedDialog {
    Q_OBJECT
public:
    // source: the controller's samples; owned by the creator, may be null (no controller).
    explicit TZF_Form(device::SampleSource *source, QWidget *parent = nullptr);
    ~TZF_Form() override;

    // Per-showing set-up; runs once each time the window is shown.
    void FormActivate() override;
    void PrepareSeries();
    void ShowSeriesSummary();
    void SetTrafficLight(int lamp);
    int litLamp() const { return m_litLamp; }

    const exercises::AttemptEngine &engine() const { return m_engine; }
    const zf::ZfExercise &exercise() const { return m_zf; }

    QLabel *Messwert_Label = nullptr;
    QGroupBox *Anzeige_GroupBox = nullptr;
    QLabel *MaxLabel = nullptr;
    QLabel *Min_Label = nullptr;
    TZFBar *MW_Paintbox = nullptr;
    QTreeWidget *Erg_ListView = nullptr;
    QLabel *AnzMess_Label = nullptr;
    QLabel *Diff_Label = nullptr;
    QLabel *AnzTF_Label = nullptr;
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
    // "&Abbruch" or "&Fertig": stores only a series that is over, asks before it discards
    // judged attempts of one that is not.
    void Cancel_ButtonClick();
    // Escape and the window's close box end the window as the button does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void phaseChanged(exercises::Phase phase);
    void seriesStarted();
    void sampleTaken(const exercises::Sample &sample);
    void attemptJudged();
    void seriesEnded();
    void deviceLost();
    // The run is over (or ended by a lost controller) and has results that "&Fertig" stores.
    bool resultsToStore() const;
    void storeRows();
    void rescueRows(const QString &why);
    void countTrainingRound();
    QString targetCaption() const;

    zf::ZfExercise m_zf;
    exercises::AttemptEngine m_engine;
    int m_litLamp = exercises::Red;
    bool m_closing = false;
};
