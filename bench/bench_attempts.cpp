// Attempt wall time for scripts/bench.sh: ZF-length attempts (400 steps of 5 ms) run by the
// program's own sampling timer and attempt engine, reading a controller on a port (velm-sim on
// a pseudo-terminal), with the one-second pause between attempts. Prints one line per attempt:
//
//   attempt <wall time in ms from its first to its last step> <fresh samples> <longest gap
//           in ms between two steps, a measure of how long the program waited for the CPU>
//
//   velm-bench-attempts --port PATH [--model Rarivo98|Zoduda99] [--attempts N]
//
// Exit status: 0 done, 1 the port could not be opened, 2 no controller answered, 3 the
// controller stopped delivering during the run.

#include "device/controller_link.h"
#include "device/velm_io.h"
#include "exercises/attempt_engine.h"
#include "shared/fast_timer.h"
#include "shared/seams.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

class BenchRules : public exercises::AttemptRules {
public:
    BenchRules(int attempts, const QElapsedTimer &clock) : m_attempts(attempts), m_clock(clock) {}
    int attemptLength() const override { return 400; }
    int lastJudgedSample() const override { return 399; }
    int attemptsPerSeries() const override { return m_attempts; }
    void beginAttempt(int) override
    {
        m_fresh = 0;
        m_longestGapNs = 0;
        m_lastStepNs = -1;
    }
    void keepSample(const exercises::Sample &sample) override
    {
        m_fresh += sample.fresh ? 1 : 0;
        const qint64 now = m_clock.nsecsElapsed();
        if (m_lastStepNs >= 0)
            m_longestGapNs = qMax(m_longestGapNs, now - m_lastStepNs);
        m_lastStepNs = now;
    }
    void judgeAttempt(int) override {}
    int fresh() const { return m_fresh; }
    double longestGapMs() const { return m_longestGapNs / 1e6; }

private:
    int m_attempts;
    const QElapsedTimer &m_clock;
    int m_fresh = 0;
    qint64 m_longestGapNs = 0;
    qint64 m_lastStepNs = -1;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption port({QStringLiteral("port")}, QStringLiteral("device path"), QStringLiteral("path"));
    const QCommandLineOption model({QStringLiteral("model")}, QStringLiteral("controller model"), QStringLiteral("name"),
                                   QStringLiteral("Rarivo98"));
    const QCommandLineOption attempts({QStringLiteral("attempts")}, QStringLiteral("attempts to run"), QStringLiteral("n"),
                                      QStringLiteral("100"));
    parser.addOptions({port, model, attempts});
    parser.addHelpOption();
    parser.process(app);
    const int count = parser.value(attempts).toInt();
    const int modelIndex = Velm_IO::ControllerModelNames.indexOf(parser.value(model));
    if (!parser.isSet(port) || count < 1 || modelIndex < 0) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.helpText()));
        return 1;
    }
    globalf::SetMessageAnswerer([](const globalf::MessageRequest &request) {
        std::fprintf(stderr, "%s\n", qPrintable(request.text.trimmed()));
        return globalf::MessageAnswer::Ok;
    });

    // The device path reaches the link as the override of COM1, as velm-cli passes it.
    qputenv("VELM_COM1", parser.value(port).toLocal8Bit());
    device::ControllerLink link;
    const device::ConnectOutcome outcome = link.connectController(0, modelIndex);
    if (outcome.result == device::ConnectResult::PortFailed) {
        std::fprintf(stderr, "%s\n", qPrintable(outcome.portError.trimmed()));
        return 1;
    }
    if (!outcome.online()) {
        std::fprintf(stderr, "no controller on %s\n", qPrintable(parser.value(port)));
        return 2;
    }

    QElapsedTimer clock;
    clock.start();
    BenchRules rules(count, clock);
    exercises::AttemptEngine engine(rules);
    engine.setSource(&link);
    engine.reset(1, 0, 6.0);

    // The ZF window's timer, set up as the window sets it up.
    TFastTimer timer;
    timer.setInterval(5);
    timer.setResolution(1);
    timer.setCatchUp(true);
    timer.setOnTimer([&engine](TFastTimer *) { engine.tick(); });
    QObject::connect(&engine, &exercises::AttemptEngine::streamStarted, &timer, &TFastTimer::restartSchedule);

    qint64 startedAt = 0;
    int status = 0;
    QObject::connect(&engine, &exercises::AttemptEngine::attemptStarted, [&] { startedAt = clock.nsecsElapsed(); });
    QObject::connect(&engine, &exercises::AttemptEngine::phaseChanged,
                     [&](exercises::Phase phase, exercises::Phase previous) {
                         using exercises::Phase;
                         if (previous == Phase::Attempt && phase == Phase::Pause) {
                             std::printf("attempt %.3f %d %.1f\n", (clock.nsecsElapsed() - startedAt) / 1e6,
                                         rules.fresh(), rules.longestGapMs());
                             std::fflush(stdout);
                         }
                         if (phase == Phase::Done || phase == Phase::DeviceLost) {
                             status = phase == Phase::Done ? 0 : 3;
                             timer.setEnabled(false);
                             QCoreApplication::exit(status);
                         }
                     });
    engine.start();
    timer.setEnabled(true);
    app.exec();
    engine.stop();
    link.disconnectController();
    if (status == 3)
        std::fprintf(stderr, "the controller stopped delivering\n");
    return status;
}
