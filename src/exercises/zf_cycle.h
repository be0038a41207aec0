#pragma once

#include <QString>
#include <QVector>
#include <array>
#include <cstdint>

// The ZF exercise without a window: the verdict arithmetic, the bar geometry and the tick
// cycle of a series. The window wires a ZfCycle to its lamps, labels, bar and the device;
// tests drive it tick by tick with given raw levels.
namespace zf {

inline constexpr int kSamplesPerAttempt = 400;
inline constexpr int kTailFirst = 390; // samples 390 to 399 decide the verdict
inline constexpr int kTailCount = 10;

enum Lamp { Red = 0, Yellow = 1, Green = 2 };

// Mean of the ten tail samples (grams): their sum times 0.1.
double TailMean(const std::array<int, kTailCount> &tail);
// Valid when 95 % of the target <= mean <= 105 % of the target, both bounds included.
// Decided on the integer sum of the tail, so that 95 % and 105 % are exact.
bool IsValidTailSum(int tailSum, int target);
// |100 - |mean / target| * 100|; 100 for a target that is not positive.
double DeviationPercent(double mean, int target);
// A value as the list shows it ("%2.1f") and as it is stored: rounded to one decimal.
double RoundToOneDecimal(double value);

// One judged attempt, with the numbers the list shows and the storing uses.
struct Attempt {
    int rowNumber = 0;
    bool valid = false;
    double mean = 0.0;       // one decimal
    int target = 0;
    double deviation = 0.0;  // rounded to one decimal, as shown
};
Attempt EvaluateTail(const std::array<int, kTailCount> &tail, int target, int rowNumber);

struct Summary {
    int rows = 0;
    int valid = 0;
    int invalid = 0;
    double meanDeviation = 0.0; // mean of the shown deviations, rounded to one decimal
};
Summary Summarise(const QVector<Attempt> &attempts);

// The live bar: height of the top of a level, h(x) = H - trunc(BarScale * x).
int BarTop(int barHeight, double barScale, int level);
// Pixels per sensor unit so that the target force fills the bar: H / (SensorFactor * target).
double BarScaleFor(int barHeight, double sensorFactor, int target);

// What the cycle asks of its window.
class CycleHooks {
public:
    virtual ~CycleHooks() = default;
    virtual void startSampling() {}
    virtual void stopSampling() {}
    virtual std::uint16_t readRawLevel() = 0;
    virtual void setLamp(Lamp) {}
    virtual void setStatus(const QString &) {}
    virtual void showGrams(int) {}
    // The bar moved from lastLevel to level (sensor units).
    virtual void barMoved(int /*lastLevel*/, int /*level*/) {}
    virtual void clearBar() {}
    virtual void attemptJudged(const Attempt &) {}
    // Asked when an attempt ends: did the controller deliver any sample during it? An
    // attempt without one is not judged, and the series stops (deviceSilent).
    virtual bool attemptHadSamples() { return true; }
    virtual void deviceSilent() {}
    // The series of one target is over (timer must stop). nextTarget > 0 when a complete
    // series goes on with that target, 0 when everything is done.
    virtual void seriesEnded(int /*nextTarget*/) {}
};

// The tick cycle of one showing of the window: attempts of 400 ticks, pauses of
// PauseSeconds x 200 ticks (yellow lamp from half of it), evaluation on the first pause
// tick, series end and the stepping 50 -> 100 -> 200 g of a complete series, with the row
// number running on.
class ZfCycle {
public:
    // targetChoice as in zfparams (0: complete series).
    void reset(int targetChoice, int seriesLength, int pauseSeconds, int sensorZero, double sensorFactor);
    // Before each series (and each target of a complete series).
    void prepareSeries();
    // One 5 ms tick.
    void tick(CycleHooks &hooks);

    int currentTarget() const { return m_currentTarget; }
    int targetChoice() const { return m_targetChoice; }
    int seriesLength() const { return m_seriesLength; }
    int attemptsDone() const { return m_attemptsDone; }
    int sampleIndex() const { return m_sampleIndex; }
    int pauseTicks() const { return m_pauseTicks; }
    bool attemptRunning() const { return m_attemptRunning; }
    bool inPause() const { return m_inPause; }
    int rowNumber() const { return m_rowNumber; }
    int level() const { return m_level; }
    int currentGrams() const { return m_currentGrams; }
    // Every target of the series is done.
    bool finished() const { return m_finished; }
    // A complete series waits for its next target to be prepared.
    bool holding() const { return m_holding; }
    const QVector<Attempt> &attempts() const { return m_attempts; }

private:
    void evaluate(CycleHooks &hooks);
    void endSeries(CycleHooks &hooks);

    int m_targetChoice = 0;
    int m_currentTarget = 50;
    int m_seriesLength = 1;
    int m_pauseSeconds = 2;
    int m_sensorZero = -1;
    double m_sensorFactor = 6.0;

    int m_attemptsDone = 0;
    int m_sampleIndex = 0;
    int m_pauseTicks = 0;
    bool m_attemptRunning = false;
    bool m_inPause = false;
    bool m_finished = false;
    bool m_holding = false;
    int m_rowNumber = 0;
    int m_level = 0;
    int m_lastLevel = 0;
    int m_currentGrams = 0;
    std::array<int, kTailCount> m_tail{};
    QVector<Attempt> m_attempts;
};

} // namespace zf
