// The sample stream: pairing of high and low bytes across reads, slips of the pairing found
// or proven absent, the 0xFF 0xFF sample, stamps that follow the controller's clock, and the
// simulator's stream through the controller link.

#include "device/controller_link.h"
#include "device/sample_stream.h"
#include "simulator/simulated_controller.h"
#include "support/test_environment.h"

#include <QtTest>

using namespace velm;

using device::Framing;
using device::SampleStream;

namespace {

// Bytes as they reach the port: each chunk at its time in ms.
struct Arrival {
    double atMs;
    QByteArray bytes;
};

// A controller at a constant level, one sample every periodMs from 1 ms on; `fault` changes
// the sample with the given index: "stray:05" puts the byte before it, "drop" loses its low
// byte, "split" lets its low byte come periodMs / 2 later (an adapter that split it).
QList<Arrival> line(int level, int samples, double periodMs, int faultAt = -1, const QString &fault = {})
{
    QList<Arrival> arrivals;
    for (int k = 0; k < samples; ++k) {
        const double at = 1 + k * periodMs;
        QByteArray sample;
        sample.append(char(level >> 8)).append(char(level & 0xFF));
        if (k == faultAt && fault.startsWith(QLatin1String("stray:")))
            sample.prepend(char(fault.mid(6).toInt(nullptr, 16)));
        if (k == faultAt && fault == QLatin1String("drop"))
            sample.chop(1);
        if (k == faultAt && fault == QLatin1String("split")) {
            arrivals.append({at, sample.left(1)});
            arrivals.append({at + periodMs / 2, sample.mid(1)});
            continue;
        }
        arrivals.append({at, sample});
    }
    return arrivals;
}

// Reads every readEveryMs up to untilMs, feeding what arrived meanwhile (empty reads too).
void readLine(SampleStream &stream, const QList<Arrival> &arrivals, double untilMs, double readEveryMs = 5)
{
    int next = 0;
    for (double t = readEveryMs; t <= untilMs; t += readEveryMs) {
        QByteArray chunk;
        while (next < arrivals.size() && arrivals[next].atMs <= t)
            chunk += arrivals[next++].bytes;
        stream.feed(reinterpret_cast<const std::uint8_t *>(chunk.constData()), int(chunk.size()), t);
    }
}

QList<int> takeAllLevels(SampleStream &stream)
{
    QList<int> levels;
    for (const device::StampedSample &s : stream.takeAll())
        levels << s.rawLevel;
    return levels;
}

} // namespace

class SamplesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each chunk is what one read finds (reads 1 ms apart, so no moment counts as quiet);
    // the levels are every sample the chunks make, in order.
    void pairingAcrossReads_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<int>>("levels");
        QTest::addColumn<int>("slips");
        using C = QList<QByteArray>;
        using L = QList<int>;
        QTest::newRow("whole samples") << C{"\x01\x02", "\x0F\xFF\x03\x04"} << L{0x0102, 0x0FFF, 0x0304} << 0;
        QTest::newRow("half a sample waits for its partner")
            << C{"\x03", "\xE8", QByteArray("\x04\x00", 2)} << L{0x03E8, 0x0400} << 0;
        QTest::newRow("odd byte carried along")
            << C{"\x01", "\x02\x03", "\x04\x05", "\x06"} << L{0x0102, 0x0304, 0x0506} << 0;
        QTest::newRow("stray high-valued byte skipped")
            << C{"\x01\x50", "\xA5\x01", "\x60\x01", "\x70"} << L{0x0150, 0x0160, 0x0170} << 1;
        QTest::newRow("lost low byte: one wrong sample, then in step")
            << C{"\x02\x80", "\x02\x02", "\x90\x02", "\xA0"} << L{0x0280, 0x0202, 0x02A0} << 1;
        QTest::newRow("ff ff is level zero") << C{"\x05\x55", "\xFF\xFF", "\x05\x66"} << L{0x0555, 0, 0x0566} << 0;
        QTest::newRow("ff ff split over two reads")
            << C{"\x05\x55", "\xFF", "\xFF\x05", "\x77"} << L{0x0555, 0, 0x0577} << 0;
        QTest::newRow("lone high-valued byte is not kept") << C{"\x44", "\x01\x23"} << L{0x0123} << 1;
    }
    void pairingAcrossReads()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<int>, levels);
        QFETCH(int, slips);
        SampleStream stream;
        stream.start(0);
        double t = 0;
        for (const QByteArray &chunk : chunks)
            stream.feed(reinterpret_cast<const std::uint8_t *>(chunk.constData()), int(chunk.size()), ++t);
        QCOMPARE(takeAllLevels(stream), levels);
        QCOMPARE(stream.slips(), slips);
    }

    // A slip at a level whose bytes are both at most 0x0F cannot be seen in the values; the
    // quiet moments of the line show it, and every sample that may be wrong lies in a fault.
    // A slip noticed at once, or an adapter that split one sample, leaves the stream clean.
    void framingVerdicts_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("slips");
        for (const int level : {1541, 1286, 3855}) {
            const QByteArray name = QByteArray::number(level);
            QTest::newRow(name + " clean") << level << QString() << int(Framing::Clean) << 0;
            QTest::newRow(name + " stray 05") << level << QStringLiteral("stray:05") << int(Framing::Faulty) << 1;
            QTest::newRow(name + " stray 0F") << level << QStringLiteral("stray:0F") << int(Framing::Faulty) << 1;
            QTest::newRow(name + " dropped byte") << level << QStringLiteral("drop") << int(Framing::Faulty) << 1;
            QTest::newRow(name + " split sample") << level << QStringLiteral("split") << int(Framing::Clean) << 0;
        }
        // 0x0634: its low byte proves every sample, so the stray byte is skipped at once.
        QTest::newRow("proven level, stray A5") << 0x0634 << QStringLiteral("stray:A5") << int(Framing::Clean) << 1;
        QTest::newRow("proven level, stray 05") << 0x0634 << QStringLiteral("stray:05") << int(Framing::Faulty) << 1;
    }
    void framingVerdicts()
    {
        QFETCH(int, level);
        QFETCH(QString, fault);
        QFETCH(int, framing);
        QFETCH(int, slips);
        SampleStream stream;
        stream.start(0);
        readLine(stream, line(level, 60, 10, 20, fault), 620);
        QCOMPARE(int(stream.framingUpTo(580)), framing);
        QCOMPARE(stream.slips(), slips);
        // Whatever happened, the stream is in step again at its end.
        const QList<int> levels = takeAllLevels(stream);
        QCOMPARE(levels.mid(levels.size() - 10), QList<int>(10, level));
        // The samples before the fault were good: the verdict on them stands.
        QCOMPARE(int(stream.framingUpTo(150)), int(Framing::Clean));
    }

    // Before a quiet moment after it, a sample is not proven; one odd quiet moment is a
    // suspicion, not yet a slip: the judgement waits for either.
    void judgementWaitsForTheLine()
    {
        SampleStream stream;
        stream.start(0);
        const QList<Arrival> arrivals = line(1541, 25, 10, 20, QStringLiteral("stray:05"));
        readLine(stream, arrivals, 205);
        // The wrongly paired sample read at 205 ms is stamped half the time since the read
        // before it back.
        QCOMPARE(int(stream.framingUpTo(202.5)), int(Framing::Unproven));
        stream.feed(nullptr, 0, 210);
        QCOMPARE(int(stream.framingUpTo(202.5)), int(Framing::Suspected));
        // Nothing read yet was sent after 210 ms: what was sent by then may still come.
        QCOMPARE(int(stream.framingUpTo(210)), int(Framing::Unproven));
        QCOMPARE(int(SampleStream().framingUpTo(1)), int(Framing::Unproven));
        QCOMPARE(int(stream.framingUpTo(150)), int(Framing::Clean));

        // A line that never falls quiet cannot tell: its samples count as they come.
        SampleStream busy;
        busy.start(0);
        readLine(busy, line(1541, 40, 2.5), 100, 1);
        QCOMPARE(int(busy.framingUpTo(95)), int(Framing::Clean));
    }

    // A reader kept from the processor for 150 ms finds 15 samples at once; they are spread
    // back at the controller's period, so each time sees the sample current then.
    void stampsFollowTheControllersClock()
    {
        SampleStream stream;
        stream.start(0);
        QList<Arrival> arrivals;
        for (int k = 0; k < 40; ++k)
            arrivals.append({1.0 + k * 10, QByteArray().append(char(0x01)).append(char(0x10 + k))});
        int next = 0;
        const auto readAt = [&](double t) {
            QByteArray chunk;
            while (next < arrivals.size() && arrivals[next].atMs <= t)
                chunk += arrivals[next++].bytes;
            stream.feed(reinterpret_cast<const std::uint8_t *>(chunk.constData()), int(chunk.size()), t);
        };
        for (double t = 5; t <= 200; t += 5)
            readAt(t);
        readAt(355); // the stall: samples 20 to 35 waited
        for (double slot = 205; slot <= 355; slot += 5) {
            const SampleStream::Taken taken = stream.take(slot);
            const int expected = int((slot - 1) / 10); // the newest sample sent by then
            QVERIFY2(qAbs((taken.rawLevel - 0x0110) - expected) <= 1,
                     qPrintable(QStringLiteral("slot %1: sample %2").arg(slot).arg(taken.rawLevel - 0x0110)));
            QVERIFY(slot - taken.atMs < 20);
        }
    }

    // The simulator serves one sample per read of the stream through the link.
    void simulatorStreamsOneSamplePerRead()
    {
        velmtest::TestEnvironment env;
        Velm_IO::ResetForTests();
        auto sim = sim::SimulatedController::install();
        sim->setModel(sim::Model::Zoduda99);
        // Script times follow the sample clock: 100 per second, so sample k lies at k*10 ms.
        sim->setForceScript({{0, 100}, {100, 1100}, {200, 1100}});
        {
            device::ControllerLink link;
            QVERIFY(link.connectController(0, 1).online());
            QVERIFY(link.startSampling());
            QList<int> levels;
            for (int i = 0; i < 12; ++i) {
                const device::Reading r = link.readSample();
                QVERIFY(r.fresh);
                levels << r.rawLevel;
            }
            QCOMPARE(levels, (QList<int>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1100}));
            link.stopSampling();
            const device::Reading after = link.readSample();
            QVERIFY(!after.fresh);
            QCOMPARE(int(after.rawLevel), 1100);
            QCOMPARE(sim->samplesSent(), 12);
        }
        sim::SimulatedController::uninstall();
        Velm_IO::ResetForTests();
    }
};

QTEST_GUILESS_MAIN(SamplesTest)
#include "tst_samples.moc"
