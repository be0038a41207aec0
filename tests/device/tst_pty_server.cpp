// The simulator behind a pseudo-terminal (what velm-sim serves), through the real serial port.

#include "device/sample_stream.h"
#include "device/velm_io.h"
#include "simulator/pty_server.h"
#include "support/test_environment.h"

#include <QElapsedTimer>
#include <QtTest>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace velm;

using namespace Velm_IO;

namespace {

// The far end of the terminal, read as a terminal program reads it: each read() hands over
// what has arrived, so the pieces show how the server wrote them.
class RawPort {
public:
    // The far end opens without becoming the controlling terminal and without blocking. cfmakeraw
    // turns off echo and line processing, so every byte passes through unchanged.
    explicit RawPort(const QString &path) : m_fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        termios raw{};
        if (m_fd >= 0 && ::tcgetattr(m_fd, &raw) == 0) {
            ::cfmakeraw(&raw);
            ::tcsetattr(m_fd, TCSANOW, &raw);
        }
    }
    ~RawPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    // True only when the whole array goes out in a single write call.
    bool write(const QByteArray &bytes) { return ::write(m_fd, bytes.constData(), bytes.size()) == bytes.size(); }
    // The next piece, or nothing after timeoutMs.
    QByteArray readPiece(int timeoutMs)
    {
        // Waits for readable data, then takes everything available in one read of at most 4096
        // bytes. A timeout, an error or end of file gives an empty array.
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, timeoutMs) <= 0)
            return {};
        char buffer[4096];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        return n > 0 ? QByteArray(buffer, static_cast<int>(n)) : QByteArray();
    }
    // Collects pieces in 50 ms polls until count bytes have arrived or the time limit has passed.
    // The result can be longer than count, or shorter after a timeout.
    QByteArray readAtLeast(int count, int timeoutMs)
    {
        QByteArray all;
        QElapsedTimer clock;
        clock.start();
        while (all.size() < count && !clock.hasExpired(timeoutMs))
            all += readPiece(50);
        return all;
    }

private:
    int m_fd = -1;
};

// A clock the test moves by hand, in milliseconds.
struct ManualClock {
    // The engine is handed nanoseconds (ms times 1000000). The lambda captures this clock, so the
    // clock must outlive every use of the engine's clock.
    qint64 ms = 0;
    std::function<qint64()> function() const
    {
        return [this] { return ms * 1000000; };
    }
    void set(qint64 value) { ms = value; }
};

// A level that tells each sample's time: sample k must carry k * 1000 / rate.
std::uint16_t levelIsTime(qint64 ms)
{
    // The time is truncated to 16 bits. The tests stay below 10001 ms, so the value fits.
    return static_cast<std::uint16_t>(ms);
}

QByteArray pair(std::uint16_t level)
{
    // High byte first, then low byte.
    const char bytes[2] = {static_cast<char>(level >> 8), static_cast<char>(level & 0xFF)};
    return QByteArray(bytes, 2);
}

// What a stream of constant `level` looks like with a stray byte before sample strayIndex
// and the low byte of sample dropIndex missing.
QByteArray faultyStream(int samples, std::uint16_t level, int strayIndex, std::uint8_t stray, int dropIndex)
{
    // An index of -1 never matches, which gives a clean stream. If both indices name the same
    // sample, the stray byte comes before that sample's lone high byte.
    QByteArray out;
    for (int k = 0; k < samples; ++k) {
        if (k == strayIndex)
            out.append(static_cast<char>(stray));
        out += k == dropIndex ? pair(level).left(1) : pair(level);
    }
    return out;
}

} // namespace

class PtyServerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::TestEnvironment> m_env;
    // Serves the simulator on a pseudo-terminal whose path is handed to the protocol code through
    // VELM_COM2.
    std::unique_ptr<sim::PtyServer> m_server;
    // The number of bytes the engine had received at the end of the last reply pause.
    int m_heard = 0;

    int heardCount()
    {
        int n = 0;
        // The count is read through withEngine instead of from a copy of the engine.
        m_server->withEngine([&n](sim::ControllerEngine &c) { n = static_cast<int>(c.received().size()); });
        return n;
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<velmtest::TestEnvironment>();
        // Protocol globals are reset on both sides of each test, so no open link or flag carries
        // over.
        ResetForTests();
        m_server = std::make_unique<sim::PtyServer>();
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        // Port index 1 (COM2) now resolves to the pseudo-terminal, which is why the tests open
        // with port 1.
        qputenv("VELM_COM2", m_server->devicePath().toLocal8Bit());
        // The reply pause lasts until the server has heard the command and sent its answer.
        m_heard = 0;
        // A 30 ms pause polls every 0.5 ms, up to 2000 times (about one second), until the engine
        // has received a new byte, and then records the new count. After that, and for every other
        // length, the pause sleeps only 2 ms of real time.
        globalf::SetWaitFunction([this](int ms) {
            if (ms == 30 && !m_server->vanished()) {
                for (int i = 0; i < 2000 && heardCount() <= m_heard; ++i)
                    QThread::usleep(500);
                m_heard = heardCount();
            }
            QThread::msleep(2);
        });
    }
    void cleanup()
    {
        ResetForTests();
        m_server.reset();
        m_env.reset();
        qunsetenv("VELM_COM2");
    }

    void servesBothModels_data()
    {
        QTest::addColumn<int>("model");
        QTest::newRow("Rarivo98") << 0;
        QTest::newRow("Zoduda99") << 1;
    }
    // Both models sample through the real serial path. The expected texts are the simulator's
    // hardware revision for each model, and for Zoduda99 the raw battery value 3500 gives 8.6945
    // V, as in the protocol test.
    void servesBothModels()
    {
        QFETCH(int, model);
        m_server->withEngine([model](sim::ControllerEngine &c) {
            c.setModel(model == 0 ? sim::Model::Rarivo98 : sim::Model::Zoduda99);
            c.setForceLevel(777);
            c.setBatteryRaw(3500);
            c.setSampleRate(400);
        });
        QVERIFY(OpenDeviceLink(1, 0, model));
        QCOMPARE(ReadHardwareRevision(), model == 0 ? QStringLiteral("12A") : QStringLiteral("HW2.1"));
        QVERIFY(ControllerOnline());
        if (model == 1) {
            QCOMPARE(LastSerialNumber, QStringLiteral("123456"));
            QCOMPARE(qRound(ReadBatteryVoltage() * 10000), 86945);
        }
        QVERIFY(StartSampling());
        // What arrived, paired, a millisecond apart.
        device::SampleStream stream;
        // The stream is stamped with the loop index as its millisecond time. takeAll returns only
        // complete pairs, each of which must carry the forced level 777.
        stream.start(0);
        int fresh = 0;
        // The loop runs for at most about 5000 rounds of 1 ms and stops once 20 samples have come
        // in.
        for (int i = 0; i < 5000 && fresh < 20; ++i) {
            std::uint8_t buffer[64];
            const int n = CurrentTransport()->readAvailable(buffer, int(sizeof buffer));
            stream.feed(buffer, n, double(i));
            for (const device::StampedSample &sample : stream.takeAll()) {
                ++fresh;
                QCOMPARE(int(sample.rawLevel), int(777));
            }
            QThread::msleep(1);
        }
        QVERIFY(fresh >= 20);
        QVERIFY(StopSampling());
    }

    // ---- The engine on a clock of the test's ---------------------------------------------

    void samplesLeaveByTheStreamClock_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("burst");
        QTest::newRow("480/s") << 480 << 1;
        QTest::newRow("480/s in bursts of 4") << 480 << 4;
        QTest::newRow("100/s in bursts of 5") << 100 << 5;
        QTest::newRow("7/s in bursts of 3") << 7 << 3; // periods that are no whole milliseconds
    }
    // With a hand-moved clock the engine must release whole bursts only, and never a sample before
    // its time, even for periods that are not whole milliseconds.
    void samplesLeaveByTheStreamClock()
    {
        QFETCH(int, rate);
        QFETCH(int, burst);
        sim::ControllerEngine c;
        ManualClock clock;
        c.setClock(clock.function());
        c.setSampleRate(rate);
        c.setBurst(burst);
        c.setForceFunction(levelIsTime);
        c.receive('Z');
        // Irregular calls, some twice in the same millisecond, as a busy serving thread makes them.
        const int steps[] = {1, 3, 0, 7, 2, 1, 11, 4};
        QByteArray wire;
        qint64 t = 0;
        for (int i = 0; t <= 10000; ++i) {
            clock.set(t);
            c.produceDue();
            wire += c.takeOutput(c.outputSize());
            // A burst leaves when its last sample is due, and never a sample before its time.
            const qint64 due = t * rate / 1000 + 1;
            QCOMPARE(c.samplesSent(), int(due - due % burst));
            t += steps[i % 8];
        }
        QCOMPARE(wire.size(), 2 * c.samplesSent());
        for (int k = 0; k < c.samplesSent(); ++k)
            QCOMPARE(wire.mid(2 * k, 2), pair(levelIsTime(qint64(k) * 1000 / rate)));
    }

    void oneShotFaultsHitTheSampleAtOrAfterTheirTime_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("strayAt");
        QTest::addColumn<int>("dropAt");
        QTest::addColumn<int>("strayIndex");
        QTest::addColumn<int>("dropIndex");
        QTest::newRow("on a sample's time") << 100 << 200 << 400 << 20 << 40;
        QTest::newRow("between two samples") << 100 << 205 << 391 << 21 << 40;
        QTest::newRow("480/s") << 480 << 3 << 1000 << 2 << 480;
        QTest::newRow("both on the first sample") << 100 << 0 << 0 << 0 << 0;
    }
    // A one-shot fault set in milliseconds hits the first sample whose time is at or after that
    // moment. At 100/s, 205 ms gives sample 21 (210 ms) and 391 ms gives sample 40. At 480/s, 3 ms
    // gives sample 2 (about 4.17 ms).
    void oneShotFaultsHitTheSampleAtOrAfterTheirTime()
    {
        QFETCH(int, rate);
        QFETCH(int, strayAt);
        QFETCH(int, dropAt);
        QFETCH(int, strayIndex);
        QFETCH(int, dropIndex);
        sim::ControllerEngine c;
        ManualClock clock;
        c.setClock(clock.function());
        c.setSampleRate(rate);
        c.setForceLevel(0x0123);
        c.setStrayByte(0x05);
        c.setStrayAt(strayAt);
        c.setDropAt(dropAt);
        // Ten samples past the later fault are enough to show the stream carrying on after it.
        const int samples = std::max(strayIndex, dropIndex) + 10;
        for (int stream = 0; stream < 2; ++stream) {
            c.receive('Z');
            // Sample times count from the 'Z' that started this stream.
            const qint64 start = clock.ms;
            QByteArray wire;
            for (int k = 0; k < samples; ++k) {
                // The formula is a ceiling division. For example, at 480/s sample 1 becomes 3 ms,
                // so the clock never lands before the sample is due.
                clock.set(start + (qint64(k) * 1000 + rate - 1) / rate); // sample k's time, rounded up
                c.produceDue();
                wire += c.takeOutput(c.outputSize());
            }
            c.receive('b');
            // Once: the second stream is clean.
            QCOMPARE(wire, stream == 0 ? faultyStream(samples, 0x0123, strayIndex, 0x05, dropIndex)
                                       : faultyStream(samples, 0x0123, -1, 0, -1));
            // A second passes between the two streams. Both passes use the same stray and drop
            // settings, yet the second stream has to come out clean.
            clock.set(clock.ms + 1000);
        }
    }

    // Without setStrayByte the stray byte is 0xA5, and after setting it, both a manual stray byte
    // and the periodic faults send 0x05. Each sample here is two zero bytes, because no force
    // level is set.
    void everyStrayFaultSendsTheChosenByte()
    {
        sim::ControllerEngine c;
        c.sendStrayByte();
        QCOMPARE(c.takeOutput(10), QByteArray("\xA5"));
        c.setStrayByte(0x05);
        c.sendStrayByte();
        c.setPeriodicFaults(2, 0, 0);
        c.receive('Z');
        c.appendSample();
        c.appendSample();
        QCOMPARE(c.takeOutput(10), QByteArray("\x05\x00\x00\x05\x00\x00", 6));
    }

    // Replies leave in the order they were received. A reply with no delay still waits behind an
    // earlier one that is held back.
    void repliesWaitForTheirDelayInOrder()
    {
        sim::ControllerEngine c;
        ManualClock clock;
        c.setClock(clock.function());
        c.setReplyDelay(150);
        c.receive('C');
        // A reply due at once still waits behind the one held back.
        c.setReplyDelay(0);
        clock.set(10);
        c.receive('G');
        c.produceDue();
        QCOMPARE(c.takeOutput(100), QByteArray());
        clock.set(149);
        c.produceDue();
        QCOMPARE(c.takeOutput(100), QByteArray());
        clock.set(150);
        // No produceDue call comes first: takeOutput itself hands over the replies that are due at
        // the current clock. This is the reply to 'C' followed by the reply to 'G'.
        QCOMPARE(c.takeOutput(100), QByteArray("\x12\x34\x56\x0E\xD8", 5));

        // The sample stream is not held back.
        c.setReplyDelay(150);
        c.setForceLevel(0x0123);
        c.receive('G');
        c.receive('Z');
        c.produceDue();
        QCOMPARE(c.takeOutput(100), pair(0x0123));
        clock.set(300);
        QCOMPARE(c.takeOutput(2), QByteArray("\x0E\xD8", 2));
    }

    // ---- On the terminal, by the wall clock -------------------------------------------------

    void repliesLeaveAfterTheDelay()
    {
        // By the wall clock, both replies to "CG" must arrive complete and no sooner than the 200
        // ms delay.
        m_server->withEngine([](sim::ControllerEngine &c) { c.setReplyDelay(200); });
        RawPort port(m_server->devicePath());
        QVERIFY(port.isOpen());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(port.write("CG"));
        QCOMPARE(port.readAtLeast(5, 10000), QByteArray("\x12\x34\x56\x0E\xD8", 5));
        QVERIFY2(clock.elapsed() >= 200, qPrintable(QString::number(clock.elapsed())));
    }

    // Every piece read from the terminal must be a whole number of bursts, 10 bytes for a burst of
    // five samples, so the server writes each burst in one go.
    void burstsArriveWhole()
    {
        const int burst = 5;
        m_server->withEngine([](sim::ControllerEngine &c) {
            c.setBurst(burst);
            c.setForceFunction(levelIsTime);
        });
        RawPort port(m_server->devicePath());
        QVERIFY(port.isOpen());
        QVERIFY(port.write("Z"));
        QByteArray wire;
        for (int pieces = 0; pieces < 6;) {
            const QByteArray piece = port.readPiece(10000);
            QVERIFY(!piece.isEmpty());
            QVERIFY2(piece.size() % (2 * burst) == 0, qPrintable(piece.toHex(' ')));
            wire += piece;
            ++pieces;
        }
        QVERIFY(port.write("b"));
        for (int k = 0; k < wire.size() / 2; ++k)
            QCOMPARE(wire.mid(2 * k, 2), pair(levelIsTime(k * 10)));
    }

    // The faults hit samples 20 and 40, as in the protocol test's row "on a sample's time". left()
    // drops whatever arrived after the compared part.
    void oneShotFaultsAndStrayByteReachTheTerminal()
    {
        m_server->withEngine([](sim::ControllerEngine &c) {
            c.setForceLevel(0x0123);
            c.setStrayByte(0x05);
            c.setStrayAt(200);
            c.setDropAt(400);
        });
        RawPort port(m_server->devicePath());
        QVERIFY(port.isOpen());
        QVERIFY(port.write("Z"));
        const QByteArray expected = faultyStream(50, 0x0123, 20, 0x05, 40);
        QCOMPARE(port.readAtLeast(expected.size(), 10000).left(expected.size()), expected);
        QVERIFY(port.write("b"));
    }

    void everySampleArrivesAt480PerSecond()
    {
        m_server->withEngine([](sim::ControllerEngine &c) {
            c.setSampleRate(480);
            c.setForceFunction(levelIsTime);
        });
        RawPort port(m_server->devicePath());
        QVERIFY(port.isOpen());
        QVERIFY(port.write("Z"));
        // About two seconds of samples are read before the stop is sent.
        QByteArray wire = port.readAtLeast(2 * 480 * 2, 20000);
        QVERIFY(port.write("b"));
        // Both 'Z' and 'b' must have been received before samplesSent is read, so that the count
        // is final. The raw port sends no probe bytes.
        QTRY_VERIFY_WITH_TIMEOUT(heardCount() == 2, 10000);
        int sent = 0;
        m_server->withEngine([&sent](sim::ControllerEngine &c) { sent = c.samplesSent(); });
        // Samples sent before the stop may still be in transit. Every one of them must arrive,
        // with nothing lost, added or reordered.
        wire += port.readAtLeast(2 * sent - wire.size(), 10000);
        QCOMPARE(wire.size(), 2 * sent);
        for (int k = 0; k < sent; ++k)
            QCOMPARE(wire.mid(2 * k, 2), pair(levelIsTime(qint64(k) * 1000 / 480)));
    }

    // Once the server vanishes, reads fail, the probe fails and reopening throws, as with an
    // unplugged adapter.
    void vanishingServerIsAnUnpluggedAdapter()
    {
        QVERIFY(OpenDeviceLink(1, 0, 1));
        QVERIFY(ControllerOnline());
        m_server->vanish();
        std::uint8_t buffer[2] = {0, 0};
        QVERIFY(!ReadDeviceBytes(buffer, 2));
        QVERIFY(!ControllerOnline());
        QVERIFY_THROWS_EXCEPTION(TComException, OpenDeviceLink(1, 0, 1));
    }
};

QTEST_GUILESS_MAIN(PtyServerTest)
#include "tst_pty_server.moc"
