// ZF attempts for scripts/bench.sh: attempts of 400 steps of 5 ms judged by the program's own ZF
// rules, run by its sampling timer (with catch-up, as the exercise windows set it up) and attempt
// engine, reading a controller on a port (velm-sim on a pseudo-terminal), with the pause between
// attempts. Prints one line per offered attempt as its fate is known:
//
//   attempt <wall time in ms from its first to its last step> <fresh samples> <longest gap in
//           ms between two steps, a measure of how long the program waited for the CPU>
//           <row> <valid 0|1> <mean g> [<expected low g> <expected high g> <how far in ms the
//           port delivered behind the simulator at a judged step on time> ok|wrong]
//   dropped <number> <how late in ms the step ran that dropped it> <the engine's text>
//   lost <phase it was in> <step of the attempt> <longest gap in ms> <bytes read since the
//        start command> <ms from the start command to the first of them, -1: none>
//
//   velm-bench-attempts --port PATH [--model Rarivo98|Zoduda99] [--attempts N] [--target G]
//                       [--zero Z] [--factor F] [--pause S]
//                       [--force RAW | --script MS:RAW,... [--repeat]] [--rate N] [--burst N]
//                       [--hold INDEX:MS]
//
// --attempts counts offered attempts: judged, dropped and those a lost controller ended. Told
// what the controller sends (the same --force / --script / --repeat / --rate / --burst as
// velm-sim's), every judged attempt is checked against what it sent at the times of the judged
// steps: "wrong" when the mean lies more than 1 g outside that, or the verdict differs while
// the expected mean is more than 1 g from either limit. Details of a wrong one go to stderr.
// After a lost controller the link connects again and the remaining attempts follow; a
// connection that goes unanswered (tried up to 10 times) prints "unanswered". Once connected
// the first time it prints "ready", for a script that stops the process now and then.
//
// Exit status: 0 done, 1 the port could not be opened, 2 no controller answered, 3 the
// controller counted as lost at least once (4 when it could not be reached again).

#include "calibration/grams.h"
#include "device/controller_link.h"
#include "device/velm_io.h"
#include "exercises/attempt_engine.h"
#include "exercises/zf_exercise.h"
#include "shared/fast_timer.h"
#include "shared/monotonic_clock.h"
#include "shared/seams.h"
#include "simulator/controller_engine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QThread>
#include <QVector>
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>

using namespace velm;

namespace {

// The controller's force script counts from the start command it receives, and the bench can
// only tell when that byte was written: the time before and after the write bound it, also
// when the process is stopped in between.
struct CommandTimes {
    qint64 beforeNs = 0;
    qint64 afterNs = 0;
};
CommandTimes g_lastCommand;
// Bytes read, those read before the running stream, and when its first came (-1: none yet):
// what reached the program, which a loaded machine delivers later than the simulator wrote it.
long long g_bytesRead = 0;
long long g_streamBytesFrom = 0;
qint64 g_firstBytesNs = -1;

class TimedTransport : public Velm_IO::Transport {
public:
    TimedTransport() : m_port(Velm_IO::CreateSerialPortTransport()) {}
    void open(const QString &devicePath) override { m_port->open(devicePath); }
    void close() override { m_port->close(); }
    bool isOpen() const override { return m_port->isOpen(); }
    bool writeByte(std::uint8_t byte) override
    {
        const qint64 before = velm::MonotonicNs();
        const bool ok = m_port->writeByte(byte);
        g_lastCommand = {before, velm::MonotonicNs()};
        return ok;
    }
    int read(std::uint8_t *buffer, int count) override { return counted(m_port->read(buffer, count)); }
    int readAvailable(std::uint8_t *buffer, int maxCount) override
    {
        return counted(m_port->readAvailable(buffer, maxCount));
    }
    bool applyLineSettings() override { return m_port->applyLineSettings(); }
    bool applyTimeouts() override { return m_port->applyTimeouts(); }

private:
    static int counted(int n)
    {
        if (n > 0 && g_firstBytesNs < 0)
            g_firstBytesNs = velm::MonotonicNs();
        g_bytesRead += qMax(0, n);
        return n;
    }

    std::unique_ptr<Velm_IO::Transport> m_port;
};

// What velm-sim sends after a start command, as its options say: sample k carries the level of
// the script at k * 1000 / rate ms and leaves once that time has passed, in bursts when asked.
struct ControllerPlan {
    QVector<sim::ScriptPoint> points;
    bool repeat = false;
    int rate = 100;
    int burst = 1;

    std::uint16_t level(qint64 k) const
    {
        return k < 0 ? 0 : sim::ControllerEngine::scriptLevel(points, repeat, k * 1000 / rate);
    }
    // The newest sample on the line ns after the start command (-1: none yet), as the
    // simulator counts what is due.
    qint64 newestSent(qint64 ns) const
    {
        if (ns < 0)
            return -1;
        qint64 due = ns * rate / 1000000000 + 1;
        due -= due % burst;
        return due - 1;
    }
    // The newest sample whose own time has come ns after the start command: a reader that
    // spreads a burst back over the sample period finds it there.
    qint64 newestTimed(qint64 ns) const { return ns < 0 ? -1 : ns * rate / 1000000000; }
    qint64 periodNs() const { return 1000000000 / rate; }
};

struct Expectation {
    double low = 0;
    double high = 0;
    std::array<int, zf::kTailCount> lowGrams{};
    std::array<int, zf::kTailCount> highGrams{};
    // How far behind the simulator's writing the port delivered, at most, at a judged step
    // that ran on time.
    double wireLagMs = 0;
};

// The real ZF exercise, watched: every step's time and sample are kept for the check.
class WatchedZf : public zf::ZfExercise {
public:
    explicit WatchedZf(const TFastTimer &timer) : m_timer(timer) {}
    // Every attempt, the step that takes this sample holds the program for holdMs: a stall at a
    // chosen moment, which the random stopping of the process hits only by chance.
    void holdAfter(int index, int holdMs)
    {
        m_holdIndex = index;
        m_holdMs = holdMs;
    }

    void beginAttempt(int number) override
    {
        zf::ZfExercise::beginAttempt(number);
        m_fresh = 0;
        m_longestGapNs = 0;
        m_lastStepNs = -1;
        m_index = 0;
    }
    void keepSample(const exercises::Sample &sample) override
    {
        zf::ZfExercise::keepSample(sample);
        m_fresh += sample.fresh ? 1 : 0;
        m_index = sample.index;
        const qint64 now = velm::MonotonicNs();
        if (m_lastStepNs >= 0)
            m_longestGapNs = qMax(m_longestGapNs, now - m_lastStepNs);
        m_lastStepNs = now;
        if (sample.index >= zf::kTailFirst && sample.index < zf::kTailFirst + zf::kTailCount) {
            const auto slot = std::size_t(sample.index - zf::kTailFirst);
            m_tailDueNs[slot] = m_timer.stepDueNs();
            m_tailLateNs[slot] = m_timer.stepLateNs();
            m_tailReadNs[slot] = now;
            m_tailArrived[slot] = (g_bytesRead - g_streamBytesFrom) / 2;
            m_tailFresh[slot] = sample.fresh;
        }
        if (sample.index == m_holdIndex)
            QThread::msleep(static_cast<unsigned long>(m_holdMs));
    }
    int fresh() const { return m_fresh; }
    int index() const { return m_index; }
    double longestGapMs() const { return m_longestGapNs / 1e6; }
    qint64 tailDueNs(int slot) const { return m_tailDueNs[std::size_t(slot)]; }
    qint64 tailLateNs(int slot) const { return m_tailLateNs[std::size_t(slot)]; }
    qint64 tailReadNs(int slot) const { return m_tailReadNs[std::size_t(slot)]; }
    // Samples that had reached the program when the step read the port (a stray or a lost
    // byte makes it one more or less).
    long long tailArrived(int slot) const { return m_tailArrived[std::size_t(slot)]; }
    bool tailFresh(int slot) const { return m_tailFresh[std::size_t(slot)]; }

private:
    const TFastTimer &m_timer;
    int m_holdIndex = -1;
    int m_holdMs = 0;
    int m_fresh = 0;
    int m_index = 0;
    qint64 m_longestGapNs = 0;
    qint64 m_lastStepNs = -1;
    std::array<qint64, zf::kTailCount> m_tailDueNs{};
    std::array<qint64, zf::kTailCount> m_tailLateNs{};
    std::array<qint64, zf::kTailCount> m_tailReadNs{};
    std::array<long long, zf::kTailCount> m_tailArrived{};
    std::array<bool, zf::kTailCount> m_tailFresh{};
};

int gramsOf(std::uint16_t raw, int zero, double factor)
{
    return calibration::RoundGrams(calibration::GramsFromNetLevel(calibration::NetLevel(raw, zero), factor));
}

// A judged step reads the sample current between its due time (less the half step the timer
// runs a tick early) and 5 ms after it (a late step the one current at the end of its 5 ms).
// At the latest that is the newest sample whose own time has come 5 ms after the due time,
// counted from the earliest moment the start command can have left. At the earliest it is
// the newest one the simulator had written at the due time, counted from the latest moment,
// unless the port delivered later than that: a pseudo-terminal's bytes pass a kernel worker
// that the busy cores hold up too, as a USB adapter holds them. Then it is the newest sample
// that had arrived when the step read the port, less the samples the sample period puts
// between that read and the due time.
Expectation expect(const ControllerPlan &plan, const WatchedZf &zf, const CommandTimes &start, int zero, double factor)
{
    constexpr qint64 tickNs = qint64(exercises::AttemptEngine::kTickMs) * 1000000;
    Expectation e;
    int lowSum = 0;
    int highSum = 0;
    for (int slot = 0; slot < zf::kTailCount; ++slot) {
        const qint64 due = zf.tailDueNs(slot);
        const qint64 earliest = due - tickNs / 2;
        const qint64 read = zf.tailReadNs(slot);
        const qint64 arrived = zf.tailArrived(slot) - 1;
        const qint64 sent = plan.newestSent(earliest - start.afterNs);
        const qint64 first = qMin(sent, arrived - qMax<qint64>(0, read - earliest) / plan.periodNs());
        const qint64 last = qMax(first, plan.newestTimed(due + tickNs - start.beforeNs));
        if (zf.tailLateNs(slot) < tickNs)
            e.wireLagMs = qMax(e.wireLagMs, double(plan.newestSent(read - start.afterNs) - arrived) * plan.periodNs() / 1e6);
        int lo = gramsOf(plan.level(first), zero, factor);
        int hi = lo;
        for (qint64 k = first + 1; k <= last; ++k) {
            const int g = gramsOf(plan.level(k), zero, factor);
            lo = qMin(lo, g);
            hi = qMax(hi, g);
        }
        e.lowGrams[std::size_t(slot)] = lo;
        e.highGrams[std::size_t(slot)] = hi;
        lowSum += lo;
        highSum += hi;
    }
    e.low = lowSum * 0.1;
    e.high = highSum * 0.1;
    return e;
}

// The granularity of the times the check works with: a mean this far outside what was sent,
// or a verdict this close to a limit, proves nothing.
constexpr double kToleranceGrams = 1.0;

bool isWrong(const zf::Attempt &attempt, const Expectation &e)
{
    // The shown mean has one decimal.
    if (attempt.mean < e.low - kToleranceGrams - 0.05 || attempt.mean > e.high + kToleranceGrams + 0.05)
        return true;
    const double lowerLimit = 0.95 * attempt.target;
    const double upperLimit = 1.05 * attempt.target;
    const double from = e.low - kToleranceGrams;
    const double to = e.high + kToleranceGrams;
    if ((from <= lowerLimit && lowerLimit <= to) || (from <= upperLimit && upperLimit <= to))
        return false;
    const bool expectedValid = lowerLimit <= e.low && e.high <= upperLimit;
    return attempt.valid != expectedValid;
}

const char *phaseName(exercises::Phase phase)
{
    using exercises::Phase;
    switch (phase) {
    case Phase::Ready: return "Ready";
    case Phase::StartDelay: return "StartDelay";
    case Phase::Attempt: return "Attempt";
    case Phase::Pause: return "Pause";
    case Phase::SeriesEnd: return "SeriesEnd";
    case Phase::Done: return "Done";
    case Phase::DeviceLost: return "DeviceLost";
    }
    return "?";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const auto option = [](const char *name, const char *help, const char *value = nullptr, const char *fallback = nullptr) {
        const QStringList names{QString::fromLatin1(name)};
        if (!value)
            return QCommandLineOption(names, QString::fromLatin1(help));
        return QCommandLineOption(names, QString::fromLatin1(help), QString::fromLatin1(value),
                                  fallback ? QString::fromLatin1(fallback) : QString());
    };
    const QCommandLineOption port = option("port", "device path", "path");
    const QCommandLineOption model = option("model", "controller model", "name", "Rarivo98");
    const QCommandLineOption attempts = option("attempts", "attempts to offer", "n", "100");
    const QCommandLineOption targetOption = option("target", "ZF target in grams", "g", "200");
    const QCommandLineOption zero = option("zero", "sensor zero point (raw level)", "raw", "0");
    const QCommandLineOption factor = option("factor", "sensor factor (raw levels per gram)", "f", "6");
    const QCommandLineOption pause = option("pause", "pause between attempts in seconds", "s", "1");
    const QCommandLineOption force = option("force", "the controller sends this constant raw level", "raw");
    const QCommandLineOption script = option("script", "the controller sends this force script", "ms:raw,...");
    const QCommandLineOption repeat = option("repeat", "the controller repeats its script");
    const QCommandLineOption rate = option("rate", "the controller's samples per second", "n", "100");
    const QCommandLineOption burst = option("burst", "the controller writes its samples this many at a time", "n", "1");
    const QCommandLineOption hold = option("hold",
                                           "in every attempt, hold the program for ms after the step that "
                                           "takes sample index",
                                           "index:ms");
    parser.addOptions({port, model, attempts, targetOption, zero, factor, pause, force, script, repeat, rate, burst, hold});
    parser.addHelpOption();
    parser.process(app);
    const int count = parser.value(attempts).toInt();
    const int modelIndex = Velm_IO::ControllerModelNames.indexOf(parser.value(model));
    const int sensorZero = parser.value(zero).toInt();
    const double sensorFactor = parser.value(factor).toDouble();
    std::optional<ControllerPlan> plan;
    bool planOk = true;
    if (parser.isSet(force) || parser.isSet(script)) {
        plan.emplace();
        if (parser.isSet(script))
            planOk = sim::ControllerEngine::parseScript(parser.value(script), plan->points);
        else
            plan->points = {{0, parser.value(force).toInt(&planOk)}};
        plan->repeat = parser.isSet(repeat);
        plan->rate = parser.value(rate).toInt();
        plan->burst = parser.value(burst).toInt();
        planOk = planOk && plan->rate >= 1 && plan->rate <= 480 && plan->burst >= 1 && plan->burst <= 64;
    }
    const QStringList holdParts = parser.value(hold).split(QLatin1Char(':'));
    const bool holdOk = !parser.isSet(hold)
                        || (holdParts.size() == 2 && holdParts[0].toInt() >= 1 && holdParts[1].toInt() >= 1);
    if (!parser.isSet(port) || !holdOk || !planOk || count < 1 || modelIndex < 0 || parser.value(targetOption).toInt() < 1
        || sensorFactor <= 0 || parser.value(pause).toInt() < 1) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.helpText()));
        return 1;
    }
    globalf::SetMessageAnswerer([](const globalf::MessageRequest &request) {
        std::fprintf(stderr, "%s\n", qPrintable(request.text.trimmed()));
        return globalf::MessageAnswer::Ok;
    });
    Velm_IO::SetTransportFactory([] { return std::make_unique<TimedTransport>(); });

    // The device path reaches the link as the override of COM1, as velm-cli passes it.
    qputenv("VELM_COM1", parser.value(port).toLocal8Bit());
    device::ControllerLink link;
    // A loaded machine can delay an answer past the link's patience: a connection is tried a
    // few times, each try without an answer printed as "unanswered".
    const auto connectLink = [&]() {
        device::ConnectOutcome outcome;
        for (int tries = 0; tries < 10; ++tries) {
            outcome = link.connectController(0, modelIndex);
            if (outcome.result != device::ConnectResult::NoController)
                break;
            std::printf("unanswered\n");
            std::fflush(stdout);
            QThread::msleep(500);
        }
        return outcome;
    };
    const device::ConnectOutcome outcome = connectLink();
    if (outcome.result == device::ConnectResult::PortFailed) {
        std::fprintf(stderr, "%s\n", qPrintable(outcome.portError.trimmed()));
        return 1;
    }
    if (!outcome.online()) {
        std::fprintf(stderr, "no controller on %s\n", qPrintable(parser.value(port)));
        return 2;
    }

    // The ZF window's timer, set up as the window sets it up.
    TFastTimer timer;
    timer.setInterval(exercises::AttemptEngine::kTickMs);
    timer.setResolution(1);
    timer.setCatchUp(true);

    WatchedZf zf(timer);
    if (parser.isSet(hold))
        zf.holdAfter(holdParts[0].toInt(), holdParts[1].toInt());
    exercises::AttemptEngine engine(zf);
    engine.setSource(&link);
    const int target = parser.value(targetOption).toInt();
    const int pauseSeconds = parser.value(pause).toInt();
    const auto startSeries = [&](int offers) {
        // A series no shorter than the offers left: the bench ends the run itself.
        zf.reset(target, offers);
        engine.reset(pauseSeconds, sensorZero, sensorFactor);
        engine.start();
    };
    timer.setOnTimer([&engine](TFastTimer *t) { engine.tick(double(t->stepLateNs()) / 1e6); });
    QObject::connect(&engine, &exercises::AttemptEngine::streamStarted, &timer, &TFastTimer::restartSchedule);

    int offered = 0; // attempts whose fate is known
    int losses = 0;
    bool unreachable = false;
    qint64 startedAt = 0;
    double wallMs = 0;
    CommandTimes startCommand;
    // Queued: called from the engine's signals, which go on with their step after them.
    const auto finish = [&] {
        timer.setEnabled(false);
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
    QObject::connect(&engine, &exercises::AttemptEngine::streamStarted, [&] {
        startCommand = g_lastCommand;
        g_streamBytesFrom = g_bytesRead;
        g_firstBytesNs = -1;
    });
    QObject::connect(&engine, &exercises::AttemptEngine::attemptStarted, [&] { startedAt = velm::MonotonicNs(); });
    QObject::connect(&engine, &exercises::AttemptEngine::attemptJudged, [&](int row) {
        const zf::Attempt &a = zf.attempts().constLast();
        std::printf("attempt %.3f %d %.1f %d %d %.1f", wallMs, zf.fresh(), zf.longestGapMs(), row, a.valid ? 1 : 0, a.mean);
        if (plan) {
            const Expectation e = expect(*plan, zf, startCommand, sensorZero, sensorFactor);
            const bool wrong = isWrong(a, e);
            std::printf(" %.1f %.1f %.1f %s", e.low, e.high, e.wireLagMs, wrong ? "wrong" : "ok");
            if (wrong) {
                std::fprintf(stderr,
                             "wrong verdict: row %d, target %d, %s, mean %.1f, expected %.1f..%.1f; start "
                             "command written %.3f..%.3f ms (bench clock)\n",
                             row, target, a.valid ? "valid" : "invalid", a.mean, e.low, e.high, startCommand.beforeNs / 1e6,
                             startCommand.afterNs / 1e6);
                for (int slot = 0; slot < zf::kTailCount; ++slot)
                    std::fprintf(stderr,
                                 "  step %d: due %.3f ms after the command, %.3f ms late, port read at %.3f "
                                 "ms with %lld samples arrived, %s, %d g, expected %d..%d g\n",
                                 zf::kTailFirst + slot, (zf.tailDueNs(slot) - startCommand.beforeNs) / 1e6,
                                 zf.tailLateNs(slot) / 1e6, (zf.tailReadNs(slot) - startCommand.beforeNs) / 1e6,
                                 zf.tailArrived(slot), zf.tailFresh(slot) ? "fresh" : "repeat", zf.tail()[std::size_t(slot)],
                                 e.lowGrams[std::size_t(slot)], e.highGrams[std::size_t(slot)]);
            }
        }
        std::printf("\n");
        std::fflush(stdout);
        if (++offered >= count)
            finish();
    });
    QObject::connect(&engine, &exercises::AttemptEngine::attemptDropped, [&](int number, const QString &text) {
        std::printf("dropped %d %.1f %s\n", number, timer.stepLateNs() / 1e6, qPrintable(text));
        std::fflush(stdout);
        if (++offered >= count)
            finish();
    });
    QObject::connect(&engine, &exercises::AttemptEngine::phaseChanged,
                     [&](exercises::Phase phase, exercises::Phase previous) {
                         using exercises::Phase;
                         if (previous == Phase::Attempt && phase == Phase::Pause)
                             wallMs = (velm::MonotonicNs() - startedAt) / 1e6;
                         if (phase == Phase::Done) {
                             finish();
                             return;
                         }
                         if (phase != Phase::DeviceLost)
                             return;
                         // Whatever the engine was doing, an attempt under way or about to start ends.
                         ++losses;
                         ++offered;
                         std::printf("lost %s %d %.1f %lld %.1f\n", phaseName(previous), zf.index(), zf.longestGapMs(),
                                     g_bytesRead - g_streamBytesFrom,
                                     g_firstBytesNs < 0 ? -1.0 : (g_firstBytesNs - startCommand.afterNs) / 1e6);
                         std::fflush(stdout);
                         timer.setEnabled(false);
                         // Queued: the engine is still inside the step that lost the controller.
                         QMetaObject::invokeMethod(
                             &app,
                             [&] {
                                 if (offered >= count) {
                                     finish();
                                     return;
                                 }
                                 if (connectLink().online()) {
                                     startSeries(count - offered);
                                     timer.setEnabled(true);
                                     return;
                                 }
                                 unreachable = true;
                                 finish();
                             },
                             Qt::QueuedConnection);
                     });
    startSeries(count);
    timer.setEnabled(true);
    std::printf("ready\n");
    std::fflush(stdout);
    app.exec();
    engine.stop();
    link.disconnectController();
    if (unreachable) {
        std::fprintf(stderr, "the controller could not be reached again\n");
        return 4;
    }
    if (losses > 0) {
        std::fprintf(stderr, "the controller counted as lost %d time(s)\n", losses);
        return 3;
    }
    return 0;
}
