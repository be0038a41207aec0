#pragma once

#include "device/sample_source.h"
#include "exercises/attempt_engine.h"
#include "shared/ui/positioned_dialog.h"

#include <QDateTime>
#include <QPixmap>
#include <QStringList>
#include <QVector>

class QLabel;
class QPushButton;
namespace velm {

class TFastTimer;

namespace velm_d {
class TData;
struct Shooter;
}

namespace exercises {

// How an exercise window names itself in the log, the window positions and the tables.
struct ExerciseWindowNames {
    QString code;            // "ZFF": "Initialisierung : [Start] Laden ZFF", the position "ZFFX" / "ZFFY"
    QPoint designedPosition; // where the window opens before it was ever moved
    QString runName;         // "ZF Messung": "Ausführen : [Run] ZF Messung" at each series' start
    QString tableName;       // "ZF_Table": "Ausführen : [Start] Datensatz speichern (ZF_Table)"
    QString shortName;       // "ZF": the rescue file's name and its log lines
};

// A series as a rescue file holds it: a header line and one line per attempt.
struct RescueTable {
    QStringList header;
    QVector<QStringList> rows;

    // The active shooter's series: "Name" and "Vorname" before the kind's columns, "Datum" and
    // "Zeit" after them, the order of a row in the tables.
    static RescueTable ofActiveShooter(const QStringList &columns);
    // One attempt: the active shooter, the kind's values, the row's date and time as stored.
    void addRow(const QStringList &values, const QDate &datum, const QTime &zeit);
};

// Stamps a row of any results table with the moment its series is stored: every row of a
// series carries the same date and time, the time to the whole second as the table keeps it.
template <typename Row>
void StampRow(Row &row, const QDateTime &now)
{
    row.datum = now.date();
    row.zeit = QTime(now.time().hour(), now.time().minute(), now.time().second());
}

// What the exercise windows share around their attempt engine: the bottom bar with the three
// lamps, the status text, "&Start" and "&Abbruch" / "&Fertig"; the sampling timer; going
// online at Start; and how a window ends. "&Fertig" stores a run that is over, all rows in one
// transaction, offered again when writing fails and kept in a rescue file when it still fails
// (an exercise with an evaluation dialog shows it instead, and its "&OK" stores the same way).
// "&Abbruch" asks before it discards judged attempts of a run that is not over. An unattended
// close (the program ended from outside) asks nothing and keeps what was measured.
//
// Whether results may be stored is the engine's phase, never a button's caption.
class ExerciseWindow : public PositionedDialog {
    Q_OBJECT
public:
    ~ExerciseWindow() override;

    const AttemptEngine &engine() const { return m_engine; }
    int litLamp() const { return m_litLamp; }
    // Lamp 0 red, 1 yellow, 2 green lit, the others dark.
    void SetTrafficLight(int lamp);
    // A measured value as every exercise window and its evaluation show it: one decimal, the
    // user's locale.
    static QString oneDecimal(double value);

    QLabel *Red_Image = nullptr;
    QLabel *Yellow_Image = nullptr;
    QLabel *Green_image = nullptr;
    QLabel *StatusInfo_Label = nullptr;
    QPushButton *OK_Button = nullptr;
    QPushButton *Cancel_Button = nullptr;
    QVector<QPixmap> Light_Imagelist; // unlit red, yellow, green; lit red, yellow, green

public Q_SLOTS:
    // Start: goes online when offline, then the engine's countdown runs on the timer.
    void OK_ButtonClick();
    // "&Abbruch" or "&Fertig".
    void Cancel_ButtonClick();
    // Escape and the window's close box end the window as the button does.
    void reject() override;

protected:
    // rules: the exercise the engine runs; it may be a member of the derived window, as the
    // engine only keeps the reference until the first tick.
    ExerciseWindow(AttemptRules &rules, device::SampleSource *source, ExerciseWindowNames names, QWidget *parent = nullptr);

    AttemptEngine &attemptEngine() { return m_engine; }
    TFastTimer *timer() const { return m_timer; }
    // The bottom bar, to be placed by the derived window's layout.
    QWidget *bottomBar() const { return m_bottomBar; }
    // The end of the derived constructor: position restored, creation logged.
    void finishCreation();
    // A new run for this showing: engine ready with the current settings, red lamp, "&Start".
    void resetRun();
    // The run is over (or ended by a lost controller with judged attempts): "&Fertig" stores.
    bool resultsToStore() const;

    // Per showing; runs once each time the window is shown.
    void FormActivate() override = 0;
    // Judged attempts of the running showing exist.
    virtual bool hasJudgedAttempts() const = 0;
    // Appends every judged attempt in one transaction; throws velm::Error when it fails.
    virtual void appendRows(velm_d::TData &data, const velm_d::Shooter &shooter, const QDateTime &now) = 0;
    virtual RescueTable rescueTable(const QDateTime &now) const = 0;
    // Whether a run ended without storing still counts as a training round.
    virtual bool abortCountsRound() const { return true; }
    // "&Fertig" on a run with results, with somebody at the station: stores them and counts
    // the training round. An exercise whose evaluation dialog stores shows that dialog here.
    virtual void finishRun();
    // Appends every judged attempt in one transaction; a failure is shown and the user may try
    // again. When the user declines (or nobody is there to ask), the rows go to a rescue file,
    // or, without rescueWhenDeclined, stay with the caller. True when they were stored.
    bool storeRows(bool rescueWhenDeclined = true);
    void countTrainingRound();
    // After the buttons followed a phase change.
    virtual void phaseEntered(Phase /*phase*/) {}
    // The controller stopped delivering: before the message says so.
    virtual void deviceLost() {}

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    static QFont largeFont(const QFont &base);
    // The setup between showings: "wiederholen" (RepeatMode) takes the last one handed over
    // into the three values, any other showing hands them over under the exercise's kind.
    static void handOverSetup(int kind, int &p1, int &p2, int &p3);

private:
    void onPhaseChanged(Phase phase);
    void rescueRows(const QString &why);

    ExerciseWindowNames m_names;
    AttemptEngine m_engine;
    TFastTimer *m_timer = nullptr;
    QWidget *m_bottomBar = nullptr;
    int m_litLamp = Red;
    bool m_closing = false;
};

} // namespace exercises

} // namespace velm
