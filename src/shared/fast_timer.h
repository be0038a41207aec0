#pragma once

#include <QObject>
#include <functional>

class QTimer;

namespace velm {

// The millisecond timer behind every sampling loop (exercises, live test, battery meter).
//
// The handler is a plain callback, OnTimer, taking the timer as sender; it runs on the GUI
// thread. Ticks come from a QTimer with Qt::PreciseTimer. A 5 ms QTimer silently drops ticks
// it could not deliver in time, so an exercise of 400 ticks would take 2.2 s or more; with
// CatchUp on, a tick that arrives late runs every interval step that fell due since the last
// one (time read from a monotonic clock, at most MaxCatchUpSteps per tick), keeping 400 steps
// within 2 s of real time. A handler whose next steps depend on something that begins at
// its step (a controller's stream) calls restartSchedule: steps that fell due before it are
// given up rather than run at once with nothing to read.
//
// Enabled, Interval and Resolution behave as the window layouts expect: the timer runs only
// while Enabled is true, Interval > 0, Resolution > 0 and a handler is set; changing Interval
// or Resolution of an enabled timer restarts it with the new value.
class TFastTimer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)
    Q_PROPERTY(int Interval READ Interval WRITE setInterval)
    Q_PROPERTY(int Resolution READ Resolution WRITE setResolution)
    Q_PROPERTY(bool CatchUp READ CatchUp WRITE setCatchUp)
public:
    using Handler = std::function<void(TFastTimer *sender)>;
    // Nanoseconds of a monotonic clock; replaceable so that tests can drive the catch-up.
    using Clock = std::function<qint64()>;

    // No timer library reports a range here; these bound what a caller can ask for.
    static constexpr int MinResolution = 1;
    static constexpr int MaxResolution = 100;
    // 400 ms of 5 ms steps: a busy machine may keep the program from the processor that long,
    // and a step given up makes the attempt longer. A burst of steps takes the samples that
    // queued meanwhile, and at 100 samples/s it finds them used up half way; its empty steps
    // must stay fewer than the 50 after which an attempt takes the controller for gone.
    static constexpr int DefaultMaxCatchUpSteps = 80;

    explicit TFastTimer(QObject *parent = nullptr);
    ~TFastTimer() override;

    const Handler &OnTimer() const { return m_handler; }
    void setOnTimer(Handler handler);

    bool Enabled() const { return m_enabled; }
    // Throws velm::Error "No FastTimers available." when the system refuses a timer.
    void setEnabled(bool enabled);

    int Interval() const { return m_interval; }
    void setInterval(int milliseconds);

    // Clamped into [MinResolution, MaxResolution]. Qt's precise timers have one resolution, so
    // the value is kept for the layouts that set it but does not change the timing.
    int Resolution() const { return m_resolution; }
    void setResolution(int milliseconds);

    bool CatchUp() const { return m_catchUp; }
    void setCatchUp(bool on) { m_catchUp = on; }
    int MaxCatchUpSteps() const { return m_maxCatchUpSteps; }
    void setMaxCatchUpSteps(int steps) { m_maxCatchUpSteps = steps < 1 ? 1 : steps; }

    // Steps that fell due and have not run yet are given up, and the next one is due one
    // interval from now; a timer on schedule stays as it is. Meant for the handler, whose
    // current catch-up then ends.
    void restartSchedule();

    // The step the handler runs now: when it fell due on the timer's clock (the program's
    // monotonic clock unless a test set another) and how late it runs. A step run by tick()
    // or without CatchUp is due when it runs. Valid inside the handler.
    qint64 stepDueNs() const { return m_stepDueNs; }
    qint64 stepLateNs() const { return m_stepLateNs; }

    // True while ticks are being delivered (Enabled and the start conditions hold).
    bool isRunning() const { return m_running; }

    // One delivered tick: runs the handler once if the timer is running, without waiting.
    // Tests call it in a loop in place of the real clock.
    void tick();

    // What the QTimer's timeout does: one handler call, or with CatchUp the steps due by the
    // clock. Public so that tests can drive it with a fake clock.
    void processTimeout();
    void setClock(Clock clock); // empty restores the real monotonic clock

private:
    void updateTimer();
    void start();
    void stop();
    void runHandler();
    qint64 now() const;

    QTimer *m_timer = nullptr;
    Handler m_handler;
    bool m_enabled = false;
    bool m_running = false;
    bool m_inHandler = false;
    int m_interval = 1000;
    int m_resolution = 10;
    bool m_catchUp = false;
    int m_maxCatchUpSteps = DefaultMaxCatchUpSteps;
    qint64 m_nextDueNs = 0;
    qint64 m_stepDueNs = 0;
    qint64 m_stepLateNs = 0;
    Clock m_clock;
};

} // namespace velm
