// Attempts through the real serial code, on real time: the sampling timer, the attempt engine and
// the ZF rules read a simulated controller on a pseudo-terminal, as the program reads a real one.
// What is judged must be what the controller sent in the judged window, whatever the line and
// the machine did meanwhile: a stray or a lost byte, a controller faster than the timer, a
// program kept from the processor, a controller that answers late.

#include "calibration/grams.h"
#include "device/controller_link.h"
#include "device/velm_io.h"
#include "exercises/attempt_engine.h"
#include "exercises/zf_exercise.h"
#include "shared/fast_timer.h"
#include "shared/monotonic_clock.h"
#include "shared/seams.h"
#include "simulator/pty_server.h"
#include "support/test_environment.h"

#include <QtTest>
#include <mutex>

using namespace velm;

using exercises::AttemptEngine;
using exercises::Phase;

namespace {

constexpr int kZero = 1000;
constexpr double kFactor = 6.0;

int gramsOf(double level)
{
    return calibration::RoundGrams(calibration::GramsFromNetLevel(calibration::NetLevel(qRound(level), kZero), kFactor));
}

// One ZF series of `attempts` at a target, against the simulator as it is set up, on the
// program's own sampling timer. stallAtStep > 0: the program does not run for stallMs at that
// step of the first attempt (the controller goes on sending meanwhile).
struct Run {
    QVector<zf::Attempt> judged;
    Phase phase = Phase::Ready;
    int dropped = 0;
    QStringList dropTexts;
    device::LossReason loss = device::LossReason::None;
    QVector<zf::Attempt> earlier; // judged in runs that then lost the controller
    // Due times of the judged steps 390 and 399 of the last attempt, on the program's clock.
    double judgedFromMs = 0;
    double judgedToMs = 0;
};

Run runSeriesOnce(int target, int attempts, int stallAtStep, int stallMs);

Run runSeriesOnce(int target, int attempts, int stallAtStep, int stallMs)
{
    Run run;
    device::ControllerLink link;
    if (!link.connectController(0, 1).online())
        return run;
    zf::ZfExercise rules;
    rules.reset(target, attempts);
    AttemptEngine engine(rules);
    engine.setSource(&link);
    engine.reset(1, kZero, kFactor);
    TFastTimer timer;
    timer.setInterval(AttemptEngine::kTickMs);
    timer.setResolution(1);
    timer.setCatchUp(true);
    bool stalled = false;
    timer.setOnTimer([&](TFastTimer *t) {
        engine.tick(double(t->stepLateNs()) / 1e6);
        if (engine.phase() == Phase::Attempt && engine.sampleIndex() == zf::kTailFirst)
            run.judgedFromMs = double(t->stepDueNs()) / 1e6;
        if (engine.phase() == Phase::Attempt && engine.sampleIndex() == zf::kTailFirst + zf::kTailCount - 1)
            run.judgedToMs = double(t->stepDueNs()) / 1e6;
        // Between two steps, where a stopped or starved process almost always is: it waits
        // for the next tick.
        if (!stalled && stallMs > 0 && engine.phase() == Phase::Attempt && engine.sampleIndex() == stallAtStep) {
            stalled = true;
            QTimer::singleShot(0, [stallMs] { QThread::msleep(static_cast<unsigned long>(stallMs)); });
        }
    });
    QObject::connect(&engine, &AttemptEngine::streamStarted, &timer, &TFastTimer::restartSchedule);
    QObject::connect(&engine, &AttemptEngine::attemptDropped, [&](int, const QString &text) { run.dropTexts << text; });
    engine.start();
    timer.setEnabled(true);
    QElapsedTimer clock;
    clock.start();
    // Generous: a loaded machine drops attempts and offers them again.
    while (engine.running() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    timer.setEnabled(false);
    engine.stop();
    run.judged = rules.attempts();
    run.phase = engine.phase();
    run.dropped = engine.droppedAttempts();
    run.loss = link.lastLoss();
    return run;
}

// What the simulated controller really sent, when, on the program's clock. Its script runs
// from the moment its thread took the start command, and under load that thread takes it,
// and sends, late by a gram's worth of the ramp and more: the ideal schedule says nothing
// about what was on the line in the judged span.
class SentLog {
public:
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.clear();
    }
    void record(std::uint16_t level)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.push_back({velm::MonotonicMs(), gramsOf(level)});
    }
    // The mean grams of the samples sent in the 50 ms up to the last judged step (steps 390
    // to 399 are due from 45 ms before it on); a controller that sent none there had its
    // newest sample before it on the line.
    double tailMean(const Run &run) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        double sum = 0;
        int n = 0;
        double newest = qQNaN();
        for (const Sent &s : m_sent) {
            if (s.atMs > run.judgedToMs)
                continue;
            newest = s.grams;
            if (s.atMs > run.judgedFromMs - AttemptEngine::kTickMs) {
                sum += s.grams;
                ++n;
            }
        }
        return n > 0 ? sum / n : newest;
    }

private:
    struct Sent {
        double atMs = 0;
        int grams = 0;
    };
    mutable std::mutex m_mutex;
    std::vector<Sent> m_sent;
};

const QVector<sim::ScriptPoint> kRamp = {{0, kZero}, {8000, kZero + int(400 * kFactor)}};

// A machine loaded far beyond a club PC (the whole suite beside CPU burners) can hold the
// pseudo-terminal's bytes back for longer than the silence limit: the program rightly takes
// the controller for gone then. Such a run says nothing about verdicts; the series is run again.
// Every run that judged something must have judged it right: the callers check the last, and
// a wrong verdict of an earlier run is kept in `earlier`.
Run runSeries(int target, int attempts, int stallAtStep = 0, int stallMs = 0)
{
    QVector<zf::Attempt> earlier;
    Run run;
    for (int i = 0; i < 3; ++i) {
        run = runSeriesOnce(target, attempts, stallAtStep, stallMs);
        if (run.phase != Phase::DeviceLost)
            break;
        earlier += run.judged;
    }
    run.earlier = earlier;
    return run;
}

QString describe(const Run &run)
{
    QStringList means;
    for (const zf::Attempt &a : run.judged)
        means << QString::number(a.mean);
    return QStringLiteral("phase %1 (loss %5), judged [%2], dropped %3 %4")
        .arg(int(run.phase))
        .arg(means.join(QLatin1Char(' ')))
        .arg(run.dropped)
        .arg(run.dropTexts.join(QLatin1Char('|')))
        .arg(int(run.loss));
}

} // namespace

class AttemptsOnLineTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::TestEnvironment> m_env;
    std::unique_ptr<sim::PtyServer> m_server;
    SentLog m_sent;

    // A ramp of 0 to 400 g over 8 s from the start command, each sample logged as it is sent
    // (the server writes what the engine produced at once).
    void startRampController(int rate)
    {
        m_sent.clear();
        startController([&](sim::ControllerEngine &c) {
            c.setSampleRate(rate);
            c.setForceFunction([this](qint64 ms) {
                const std::uint16_t level = sim::ControllerEngine::scriptLevel(kRamp, false, ms);
                m_sent.record(level);
                return level;
            });
        });
    }

    void startController(const std::function<void(sim::ControllerEngine &)> &setUp)
    {
        m_server = std::make_unique<sim::PtyServer>();
        m_server->withEngine([&](sim::ControllerEngine &c) {
            c.setModel(sim::Model::Zoduda99);
            setUp(c);
        });
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        qputenv("VELM_COM1", m_server->devicePath().toLocal8Bit());
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<velmtest::TestEnvironment>();
        Velm_IO::ResetForTests();
        // The controller is a thread across a pseudo-terminal: its pauses pass for real.
        globalf::SetWaitFunction([](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); });
    }
    void cleanup()
    {
        Velm_IO::ResetForTests();
        m_server.reset();
        m_env.reset();
        qunsetenv("VELM_COM1");
    }

    // At these levels both bytes of a sample are at most 0x0F, so a byte too many or too few
    // leaves pairs that look like levels too (1541 read one byte off is 1286, which would
    // pass a 50 g target). The attempt with the fault in its judged window is judged right or
    // offered again; none is judged on misread samples.
    void strayOrLostByteNeverJudged_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("stray");
        for (const int level : {1541, 1286, 3855}) {
            QTest::addRow("%d stray 05", level) << level << true;
            QTest::addRow("%d lost byte", level) << level << false;
        }
    }
    void strayOrLostByteNeverJudged()
    {
        QFETCH(int, level);
        QFETCH(bool, stray);
        startController([&](sim::ControllerEngine &c) {
            c.setForceLevel(static_cast<std::uint16_t>(level));
            c.setStrayByte(0x05);
            // Into the judged samples 390 to 399 of the first attempt.
            if (stray)
                c.setStrayAt(1962);
            else
                c.setDropAt(1962);
        });
        const Run run = runSeries(50, 1);
        QVERIFY2(run.phase == Phase::Done && run.judged.size() == 1, qPrintable(describe(run)));
        const int grams = gramsOf(level);
        QVERIFY2(run.judged[0].mean == grams, qPrintable(describe(run) + QStringLiteral(" expected %1").arg(grams)));
        for (const zf::Attempt &a : run.earlier)
            QCOMPARE(a.mean, double(grams));
        QCOMPARE(run.judged[0].valid, grams >= 47.5 && grams <= 52.5);
    }

    // However fast the controller sends, the judged mean is the mean of what it sent in the
    // window's last 50 ms: a ramp of 50 g a second, read by a timer of 5 ms steps. A gram is
    // 20 ms of the ramp, so the comparison is with what was really sent in that span.
    void fasterControllerJudgedOnItsNewestSamples_data()
    {
        QTest::addColumn<int>("rate");
        for (const int rate : {100, 200, 300, 480})
            QTest::addRow("%d per second", rate) << rate;
    }
    void fasterControllerJudgedOnItsNewestSamples()
    {
        QFETCH(int, rate);
        startRampController(rate);
        const Run run = runSeries(100, 1);
        QVERIFY2(run.phase == Phase::Done && run.judged.size() == 1, qPrintable(describe(run)));
        const double sent = m_sent.tailMean(run);
        QVERIFY2(qAbs(run.judged[0].mean - sent) <= 1.0, qPrintable(describe(run) + QStringLiteral(", sent %1").arg(sent)));
    }

    // The program is kept from the processor for 150 ms in the middle of an attempt while the
    // controller sends on: the samples waited in the port and are read back at their times; the
    // controller is not taken for silent and the attempt is judged on the right samples.
    void stalledProgramIsNoSilence()
    {
        startRampController(100);
        const Run run = runSeries(100, 1, 385, 150);
        QVERIFY2(run.phase == Phase::Done && run.judged.size() == 1, qPrintable(describe(run)));
        const double sent = m_sent.tailMean(run);
        QVERIFY2(qAbs(run.judged[0].mean - sent) <= 1.0, qPrintable(describe(run) + QStringLiteral(", sent %1").arg(sent)));
    }

    // A controller that answers every question 60 ms late (a slow adapter): online every time,
    // with its own serial number.
    void lateRepliesStillConnect()
    {
        startController([&](sim::ControllerEngine &c) { c.setReplyDelay(60); });
        device::ControllerLink link;
        int online = 0;
        for (int i = 0; i < 100; ++i) {
            device::ConnectOutcome outcome = link.connectController(0, 1);
            // The same holding-back beyond the reply's deadline: asked again, never misread.
            if (!outcome.online())
                outcome = link.connectController(0, 1);
            QVERIFY(!outcome.online() || outcome.serialNumber == QStringLiteral("123456"));
            online += outcome.online();
        }
        QCOMPARE(online, 100);
        QCOMPARE(Velm_IO::ReadBatteryVoltage(), 3800 * 0.001220703125 * 2.035);
    }
};

QTEST_MAIN(AttemptsOnLineTest)
#include "tst_attempts_on_line.moc"
