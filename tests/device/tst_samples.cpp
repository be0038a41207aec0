// Force samples: pairing of high and low bytes across polls, resynchronisation after a
// stray or lost byte, the 0xFF 0xFF sample, and the simulator's stream.

#include "device/velm_io.h"
#include "simulator/simulated_controller.h"
#include "support/test_environment.h"

#include <QtTest>

using namespace Velm_IO;
using velmsim::SimulatedController;

namespace {

// Hands out one prepared chunk per read, as a port that had just that much by the time
// of each poll.
class ChunkTransport : public Transport {
public:
    explicit ChunkTransport(QList<QByteArray> chunks) : m_chunks(std::move(chunks)) {}
    void open(const QString &) override {}
    void close() override {}
    bool isOpen() const override { return true; }
    bool writeByte(std::uint8_t) override { return true; }
    int read(std::uint8_t *buffer, int count) override
    {
        if (m_chunks.isEmpty())
            return 0;
        QByteArray chunk = m_chunks.takeFirst();
        if (chunk.size() > count) {
            m_chunks.prepend(chunk.mid(count));
            chunk.truncate(count);
        }
        std::memcpy(buffer, chunk.constData(), static_cast<size_t>(chunk.size()));
        return static_cast<int>(chunk.size());
    }

private:
    QList<QByteArray> m_chunks;
};

} // namespace

class SamplesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::TestEnvironment> m_env;

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<velmtest::TestEnvironment>();
        ResetForTests();
    }
    void cleanup()
    {
        ResetForTests();
        m_env.reset();
    }

    // Each chunk is what one poll finds; after each poll the level must be as listed, and
    // the poll must report a new sample where `fresh` has a y.
    void pairingAcrossPolls_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<int>>("levels");
        QTest::addColumn<QString>("fresh");
        using C = QList<QByteArray>;
        using L = QList<int>;
        QTest::newRow("whole samples") << C{"\x01\x02", "\x0F\xFF"} << L{0x0102, 0x0FFF} << "yy";
        QTest::newRow("half a sample waits for its partner")
            << C{"\x03", "\xE8", QByteArray("\x04\x00", 2)} << L{0, 0x03E8, 0x0400} << "nyy";
        QTest::newRow("odd byte carried along")
            << C{"\x01", "\x02\x03", "\x04\x05", "\x06"} << L{0, 0x0102, 0x0304, 0x0506} << "nyyy";
        QTest::newRow("nothing new repeats the last")
            << C{"\x02\x10", "", ""} << L{0x0210, 0x0210, 0x0210} << "ynn";
        QTest::newRow("stray low byte dropped")
            << C{"\x01\x50", "\xA5\x01", "\x60\x01", "\x70"} << L{0x0150, 0x0150, 0x0160, 0x0170} << "ynyy";
        QTest::newRow("lost low byte resynchronises")
            << C{"\x02\x80", "\x02\x02", "\x90\x02", "\xA0"} << L{0x0280, 0x0202, 0x0202, 0x02A0} << "yyny";
        QTest::newRow("ff ff is level zero")
            << C{"\x05\x55", "\xFF\xFF", "\x05\x66"} << L{0x0555, 0, 0x0566} << "yyy";
        QTest::newRow("ff ff split over two polls")
            << C{"\x05\x55", "\xFF", "\xFF\x05", "\x77"} << L{0x0555, 0x0555, 0, 0x0577} << "ynyy";
        QTest::newRow("lone high-valued byte is not kept") << C{"\x44", "\x01\x23"} << L{0, 0x0123} << "ny";
    }
    void pairingAcrossPolls()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<int>, levels);
        QFETCH(QString, fresh);
        SetTransportFactory([chunks] { return std::make_unique<ChunkTransport>(chunks); });
        QVERIFY(OpenDeviceLink(0, 0, 1));
        SampleBuffer sample;
        for (int i = 0; i < levels.size(); ++i) {
            QCOMPARE(ReadSample(sample), fresh[i] == QLatin1Char('y'));
            QCOMPARE(int(sample.rawLevel()), levels[i]);
        }
    }

    void simulatorStreamsOneSamplePerRead()
    {
        auto sim = SimulatedController::install();
        sim->setModel(velmsim::Model::Zoduda99);
        // Script times follow the sample clock: 100 per second, so sample k lies at k*10 ms.
        sim->setForceScript({{0, 100}, {100, 1100}, {200, 1100}});
        QVERIFY(OpenDeviceLink(0, 0, 1));
        QVERIFY(ControllerOnline());
        QVERIFY(StartSampling());
        SampleBuffer sample;
        QList<int> levels;
        for (int i = 0; i < 12; ++i) {
            QVERIFY(ReadSample(sample));
            levels << sample.rawLevel();
        }
        QCOMPARE(levels, (QList<int>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1100}));
        // The exercises read with ReadDeviceBytes; the same stream serves them.
        std::uint8_t buffer[2] = {0, 0};
        QVERIFY(ReadDeviceBytes(buffer, 2));
        QCOMPARE(buffer[0] * 256 + buffer[1], 1100);
        QVERIFY(StopSampling());
        QVERIFY(!ReadSample(sample));
        QCOMPARE(int(sample.rawLevel()), 1100);
        QCOMPARE(sim->samplesSent(), 13);
    }

    void resynchronisesAfterStreamFaults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("badSamples");
        QTest::newRow("stray byte") << 0 << 0;
        QTest::newRow("ff ff pair") << 1 << 1;
        QTest::newRow("dropped byte") << 2 << 1;
    }
    void resynchronisesAfterStreamFaults()
    {
        QFETCH(int, fault);
        QFETCH(int, badSamples);
        auto sim = SimulatedController::install();
        sim->setForceLevel(0x0345);
        QVERIFY(OpenDeviceLink(0, 0, 1));
        QVERIFY(ControllerOnline());
        QVERIFY(StartSampling());
        SampleBuffer sample;
        QVERIFY(ReadSample(sample));
        if (fault == 0)
            sim->sendStrayByte(0xA5);
        else if (fault == 1)
            sim->sendFfPair();
        else
            sim->dropNextByte();
        // A few polls to find the pairing again; then every sample is right.
        int wrong = 0;
        for (int i = 0; i < 4; ++i)
            if (ReadSample(sample) && sample.rawLevel() != 0x0345)
                ++wrong;
        QCOMPARE(wrong, badSamples);
        for (int i = 0; i < 20; ++i) {
            QVERIFY(ReadSample(sample));
            QCOMPARE(int(sample.rawLevel()), 0x0345);
        }
    }

    void periodicFaultsKeepMostSamplesRight()
    {
        auto sim = SimulatedController::install();
        sim->setForceScript({{0, 200}, {1000, 3000}}, true);
        sim->setPeriodicFaults(7, 0, 11);
        QVERIFY(OpenDeviceLink(0, 0, 1));
        QVERIFY(ControllerOnline());
        QVERIFY(StartSampling());
        SampleBuffer sample;
        int right = 0;
        int fresh = 0;
        std::uint16_t previous = 0;
        for (int i = 0; i < 300; ++i) {
            if (!ReadSample(sample))
                continue;
            ++fresh;
            // A ramp: a right sample never falls behind the previous one by much.
            if (sample.rawLevel() <= 4095 && qAbs(int(sample.rawLevel()) - int(previous)) <= 60)
                ++right;
            previous = sample.rawLevel();
        }
        // Without resynchronisation everything after the first stray byte would be wrong.
        QVERIFY2(right > fresh * 8 / 10, qPrintable(QStringLiteral("%1 of %2").arg(right).arg(fresh)));
    }
};

QTEST_GUILESS_MAIN(SamplesTest)
#include "tst_samples.moc"
