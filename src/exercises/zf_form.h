#pragma once

#include "device/sample_source.h"
#include "exercises/attempt_engine.h"
#include "exercises/exercise_window.h"
#include "exercises/zf_exercise.h"

#include <QDialog>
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
class TZF_Form : public exercises::ExerciseWindow {
    Q_OBJECT
public:
    // source: the controller's samples; owned by the creator, may be null (no controller).
    explicit TZF_Form(device::SampleSource *source, QWidget *parent = nullptr);

    void FormActivate() override;
    void PrepareSeries();
    void ShowSeriesSummary();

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
    TFastTimer *Messtimer = nullptr;

public Q_SLOTS:
    void MesstimerTimer();

protected:
    bool hasJudgedAttempts() const override { return !m_zf.attempts().isEmpty(); }
    void appendRows(velm_d::TData &data, const velm_d::Shooter &shooter, const QDateTime &now) override;
    exercises::RescueTable rescueTable(const QDateTime &now) const override;
    void phaseEntered(exercises::Phase phase) override;
    void deviceLost() override;

private:
    void seriesStarted();
    void sampleTaken(const exercises::Sample &sample);
    void attemptJudged();
    QString targetCaption() const;

    zf::ZfExercise m_zf;
};
