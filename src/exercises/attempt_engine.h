#pragma once

#include "device/sample_source.h"

#include <QObject>
#include <QString>
#include <cstdint>

namespace velm {

// The attempt cycle that the ZF, plateau and trigger-weight exercises share, without a window:
// countdown (red, then yellow lamp), attempts of a fixed number of 5 ms steps (green lamp),
// pauses (red, yellow from half time) with the evaluation on their first step, series end,
// and the next series when the exercise has one. Driven by the sampling timer's ticks and a
// device::SampleSource; the window listens to the signals and draws.
//
// An exercise plugs in through AttemptRules: how long an attempt is, which sample the verdict
// depends on last, what it keeps of each sample, how it judges, and whether another series
// follows. The engine never lets an exercise judge an attempt whose samples did not arrive.
namespace exercises {
Q_NAMESPACE

enum class Phase {
    Ready,      // shown, waiting for Start
    StartDelay, // the countdown before a series: red, then yellow lamp
    Attempt,    // sampling (green lamp)
    Pause,      // between attempts; the ended attempt is judged on its first step
    SeriesEnd,  // the last attempt of a series is judged (passed through within one step)
    Done,       // every series is over; the results wait to be stored
    DeviceLost, // the controller stopped delivering; the attempt under way was dropped
};
Q_ENUM_NS(Phase)

enum Lamp { Red = 0, Yellow = 1, Green = 2 };

// One step's sample of a running attempt.
struct Sample {
    int index = 0;              // 1 .. attemptLength()
    std::uint16_t rawLevel = 0; // as read; the previous one again when nothing new arrived
    int level = 0;              // raw level minus the zero point, never below 0 (sensor units)
    int grams = 0;              // level / sensor factor, rounded halves to even
    bool fresh = false;         // arrived in this step
};

// What an exercise supplies. Called only by the engine, on the GUI thread.
class AttemptRules {
public:
    virtual ~AttemptRules() = default;
    // Samples (5 ms steps) per attempt: 400 for ZF and trigger weight, 2000 for the plateau test.
    virtual int attemptLength() const = 0;
    // The last sample the verdict depends on (ZF: 399, the end of its tail window). An attempt
    // is judged only once a fresh sample has arrived at or after this index.
    virtual int lastJudgedSample() const = 0;
    // Attempts in the running series.
    virtual int attemptsPerSeries() const = 0;
    // End of the countdown, before the first attempt of a series (PrepareSeries).
    virtual void beginSeries() {}
    // Before the first sample of an attempt (number counts from 1 within the series).
    virtual void beginAttempt(int /*number*/) {}
    // Every sample of the running attempt, in order: keep what the evaluation needs.
    virtual void keepSample(const Sample &sample) = 0;
    // Judges the ended attempt; rowNumber runs on over every series of the run.
    virtual void judgeAttempt(int rowNumber) = 0;
    // After the last attempt of a series: move to the next series (the next target) and return
    // true, or return false when the run is over.
    virtual bool nextSeries() { return false; }
};

class AttemptEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 5;
    // Steps without a fresh sample after which the controller counts as gone; the same limit
    // the controller link uses, counted on the engine's own clock so that the verdict does not
    // depend on how the source keeps time.
    static constexpr int kSilenceTicks = device::kSilenceLimitMs / kTickMs;
    // A step of an attempt that runs this much after it fell due shows a program that could
    // not follow its controller: the samples of that time waited in the port and their times
    // are estimates. Up to this bound they are read back at the controller's rate; beyond it
    // the attempt is dropped and offered again.
    static constexpr int kMaxStepLateMs = 200;

    explicit AttemptEngine(AttemptRules &rules, QObject *parent = nullptr);

    // The controller; may be null (every attempt then ends as DeviceLost).
    void setSource(device::SampleSource *source) { m_source = source; }
    device::SampleSource *source() const { return m_source; }

    // A new showing: phase Ready, counts and row numbers from the start, red lamp.
    void reset(int pauseSeconds, int sensorZero, double sensorFactor);
    // Start pressed: the countdown of the first series. Only from Ready; false otherwise.
    bool start();
    // The window closes: the stream stops and no step runs any more. Judged results stay with
    // the exercise; the phase stays as it is when the run had ended (Done, DeviceLost).
    void stop();
    // One 5 ms step of the sampling timer, run lateMs after it fell due (the sampling timer's
    // stepLateNs). A step runs within its 5 ms as long as it is less than a step late; a later
    // one (a catch-up after a stall) takes the sample that was current at the end of its 5 ms.
    void tick(double lateMs = 0);

    Phase phase() const { return m_phase; }
    // True while a run is under way and needs ticks (countdown, attempts, pauses): its results
    // are not complete yet.
    bool running() const;
    int lamp() const { return m_lamp; }
    QString status() const { return m_status; }
    int pauseSeconds() const { return m_pauseSeconds; }
    int attemptsDone() const { return m_attemptsDone; } // within the running series
    int sampleIndex() const { return m_sampleIndex; }
    int pauseTicks() const { return m_pauseTicks; }
    int countdownTicks() const { return m_countdownTicks; }
    int judgedAttempts() const { return m_rowNumber; }        // over the whole run
    int droppedAttempts() const { return m_droppedAttempts; } // over the whole run
    bool streaming() const { return m_streaming; }

Q_SIGNALS:
    void phaseChanged(exercises::Phase phase, exercises::Phase previous);
    void lampChanged(int lamp);
    void statusChanged(const QString &text);
    // The countdown is over and AttemptRules::beginSeries has run.
    void seriesStarted();
    void attemptStarted(int number);
    // The controller's stream has just been started, at this step. Its samples exist only from
    // now on, so the attempt's steps count from here: a sampling timer that catches up late
    // steps restarts its schedule (TFastTimer::restartSchedule) instead of running steps that
    // fell due before the stream began.
    void streamStarted();
    void sampleTaken(const exercises::Sample &sample);
    void attemptJudged(int rowNumber);
    // The attempt could not be judged and will be offered again after the pause; text says
    // why, in German (it is also the status text).
    void attemptDropped(int number, const QString &text);
    // After the last judged attempt of a series; more tells whether another series follows.
    void seriesEnded(bool more);

private:
    void setPhase(Phase phase);
    void setLamp(int lamp);
    void setStatus(const QString &text);
    void tickCountdown();
    void tickAttempt(double lateMs);
    void tickPause();
    void startAttempt();
    void takeSample(double lateMs);
    void dropAttempt(const QString &why);
    void endAttempt();
    // Polls while an ended attempt waits for proof that its last samples were real.
    void confirmTail();
    void judge();
    void endSeries();
    void stopStream();
    void loseDevice();
    int pauseLength() const { return m_pauseSeconds * 200; }
    int countdownHalf() const { return m_pauseSeconds * 100; }

    AttemptRules &m_rules;
    device::SampleSource *m_source = nullptr;
    Phase m_phase = Phase::Ready;
    int m_lamp = Red;
    QString m_status;

    int m_pauseSeconds = 2;
    int m_sensorZero = -1;
    double m_sensorFactor = 6.0;

    int m_countdownTicks = 0;
    int m_attemptsDone = 0;
    int m_sampleIndex = 0;
    int m_pauseTicks = 0;
    int m_rowNumber = 0;
    int m_droppedAttempts = 0;
    bool m_streaming = false;
    bool m_awaitingJudgement = false; // the ended attempt is not judged yet
    int m_lastFreshIndex = 0;         // index of the newest fresh sample of the attempt
    int m_ticksSinceFresh = 0;
    double m_stepDueMs = 0; // when the running step fell due, on the program's monotonic clock
    std::uint16_t m_rawLevel = 0;
};

} // namespace exercises

} // namespace velm

Q_DECLARE_METATYPE(velm::exercises::Sample)
