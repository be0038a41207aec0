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
class QTreeWidgetItem;
namespace velm {

class TFastTimer;

// The live force bar of the ZF window: red from the bottom up to the current level, white
// above. It keeps the level, so a repaint redraws the current bar.
class ZFBar : public QWidget {
    Q_OBJECT
public:
    explicit ZFBar(QWidget *parent = nullptr);
    // Scale in pixels per sensor unit, taken from the bar height at series start.
    void setScale(double barScale);
    void setLevel(int level);
    // A series against the target begins: scaled from the bar's height and the sensor factor
    // as they are now, no force shown.
    void startSeries(int target);
    // A sample of a running attempt; the first one draws as no force, so every attempt's bar
    // starts from the bottom.
    void showSample(const exercises::Sample &sample) { setLevel(sample.index == 1 ? 0 : sample.level); }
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

namespace zf {

// The current value ("Meßwert") and the live bar against the target ("Anzeige"), as the ZF and
// trigger weight windows show them on their left.
struct ForceColumn {
    QWidget *widget = nullptr;
    QLabel *value = nullptr;      // Messwert_Label
    QGroupBox *display = nullptr; // Anzeige_GroupBox
    QLabel *maxLabel = nullptr;   // the target at the top of the bar
    QLabel *minLabel = nullptr;   // "0" at its foot
    ZFBar *bar = nullptr;
};
ForceColumn MakeForceColumn(QWidget *parent, const QFont &largeFont);
// The current value as the column shows it during an attempt.
void ShowSampleValue(QLabel *value, const exercises::Sample &sample);

// The summary under a list of judged attempts: "Messungen", "Abweichung in %" and the hidden
// "gültig / ungültig".
struct SummaryLabels {
    QLabel *count = nullptr;        // AnzMess_Label
    QLabel *deviation = nullptr;    // Diff_Label
    QLabel *validInvalid = nullptr; // AnzTF_Label
    void show(const Summary &summary) const;
};

// The group "Auswertung": a list of judged attempts in report style, unsorted, with the given
// column widths (the columns in leftAligned left-aligned, the others centred), and the
// summary below it.
struct ResultBox {
    QGroupBox *box = nullptr;
    QTreeWidget *list = nullptr; // Erg_ListView
    SummaryLabels summary;
};
ResultBox MakeResultBox(QWidget *parent, const QStringList &headers, const QVector<int> &widths,
                        const QVector<int> &leftAligned);

// "gültig" or "ungültig", as lists and rescue files name a verdict.
QString VerdictText(bool valid);
// A judged attempt as the last row of a results list (number, verdict, mean, the target as
// given, deviation; centred but for the number), scrolled into view.
QTreeWidgetItem *AddAttemptRow(QTreeWidget *list, const Attempt &a, const QString &targetText);

} // namespace zf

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
    ZFBar *MW_Paintbox = nullptr;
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
    void sampleTaken(const exercises::Sample &sample);
    void attemptJudged();
    QString targetCaption() const;

    zf::ZfExercise m_zf;
    zf::SummaryLabels m_summary;
};

} // namespace velm
