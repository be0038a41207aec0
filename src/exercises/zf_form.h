#pragma once

#include "device/velm_io.h"
#include "exercises/zf_cycle.h"

#include <QDialog>
#include <QPixmap>
#include <QVector>
#include <functional>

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
// under the active shooter.
class TZF_Form : public QDialog, private zf::CycleHooks {
    Q_OBJECT
public:
    explicit TZF_Form(QWidget *parent = nullptr);
    ~TZF_Form() override;

    // How the start delays are timed: a single-shot callback after the given milliseconds.
    // The default is QTimer::singleShot; tests collect the calls and run them at will.
    using DelayScheduler = std::function<void(int milliseconds, std::function<void()> action)>;
    void setDelayScheduler(DelayScheduler scheduler);

    // Per-showing set-up; runs once each time the window is shown.
    void FormActivate();
    void PrepareSeries();
    void ShowSeriesSummary();
    void SetTrafficLight(int lamp);
    int litLamp() const { return m_litLamp; }

    const zf::ZfCycle &cycle() const { return m_cycle; }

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
    void Cancel_ButtonClick();
    // Escape and the window's close box end the window as "&Abbruch" / "&Fertig" do.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // zf::CycleHooks
    void startSampling() override;
    void stopSampling() override;
    std::uint16_t readRawLevel() override;
    void setLamp(zf::Lamp lamp) override;
    void setStatus(const QString &text) override;
    void showGrams(int grams) override;
    void barMoved(int lastLevel, int level) override;
    void clearBar() override;
    void attemptJudged(const zf::Attempt &attempt) override;
    void seriesEnded(int nextTarget) override;
    bool attemptHadSamples() override { return m_samplesThisAttempt > 0; }
    void deviceSilent() override;

    void schedule(int milliseconds, std::function<void()> action);
    void startDelays();
    void beginSeries();
    void storeRows();
    void countTrainingRound();
    QString targetCaption() const;

    zf::ZfCycle m_cycle;
    Velm_IO::SampleBuffer m_sample;
    int m_samplesThisAttempt = 0;
    DelayScheduler m_scheduler;
    int m_delayGeneration = 0; // a start delay of an earlier generation is void
    int m_litLamp = zf::Red;
    bool m_closing = false;
};
