// The serial link on a real pseudo-terminal: QSerialPort, line settings, bounded reads,
// the 0xFF 0xFF rule, replies that come in pieces or late, stale bytes and a vanishing port.

#include "device/sample_stream.h"
#include "device/serial_ports.h"
#include "device/serial_transport.h"
#include "device/velm_io.h"
#include "pty_peer_fixture.h"
#include "support/test_environment.h"

#include <QSerialPort>
#include <QtTest>
#include <termios.h>

using namespace velm;

using namespace Velm_IO;

namespace {

// Copies exactly count bytes from the raw buffer, so a failed comparison prints the bytes
// themselves; count must not exceed the buffer's size.
QByteArray bytesOf(const std::uint8_t *buffer, int count)
{
    return QByteArray(reinterpret_cast<const char *>(buffer), count);
}

// dynamic_cast gives null both when no transport is current and when the current one is not a
// SerialPortTransport, so callers test the pointer before use.
SerialPortTransport *serialTransport()
{
    return dynamic_cast<SerialPortTransport *>(CurrentTransport());
}

// Lets the port take what the peer sent into its own buffer, as the event loop does
// between two ticks.
bool portHasBuffered(int count)
{
    // Up to 200 rounds with a 1 ms sleep each, so it gives up after at least 200 ms; processEvents
    // lets QSerialPort move what the terminal holds into its own buffer.
    for (int i = 0; i < 200; ++i) {
        QCoreApplication::processEvents();
        // Checked on every round because the transport can be absent, for example before the link
        // is opened.
        if (serialTransport() && serialTransport()->bufferedBytes() >= count)
            return true;
        QThread::msleep(1);
    }
    // Only answerDuringWaits ignores this result; the test functions wrap it in QVERIFY.
    return false;
}

} // namespace

// Each test function gets a fresh environment and pseudo-terminal peer from init, and cleanup
// tears them down, so no port, wait function or environment variable carries over into the next
// test.
class SerialLinkTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::TestEnvironment> m_env;
    // The far end of the pseudo-terminal: tests send bytes to the program through it and read what
    // the program wrote.
    std::unique_ptr<PtyPeer> m_peer;
    QByteArray m_commands; // what answerDuringWaits heard
    // Counts calls of the installed wait function, that is, one per reply pause.
    int m_waits = 0;

    // Points VELM_COM1 at the peer's device, so opening port index 0 (reported as COM1) reaches
    // the pseudo-terminal.
    void openPeer(int modelIndex = 1, int baudIndex = 0)
    {
        qputenv("VELM_COM1", m_peer->devicePath().toLocal8Bit());
        QVERIFY(OpenDeviceLink(0, baudIndex, modelIndex));
        QVERIFY(serialTransport());
    }

    // Answers each command the program sent during its reply pause, one byte per write and
    // with the port's buffer taking the first part before the rest is sent.
    void answerDuringWaits(QMap<std::uint8_t, QByteArray> replies)
    {
        // The map is captured by value so it outlives this call; each reply pause drains the
        // commands the peer has heard and answers them in order.
        globalf::SetWaitFunction([this, replies](int) {
            ++m_waits;
            const QByteArray commands = m_peer->receive();
            m_commands += commands;
            for (const char c : commands) {
                // A command missing from the map yields an empty QByteArray, so nothing is sent
                // back for it.
                const QByteArray reply = replies.value(static_cast<std::uint8_t>(c));
                // Rounded down: a 3-byte reply sends 1 byte, waits until the port has buffered it,
                // then sends 2; a 1-byte reply has half 0 and is sent whole without waiting.
                const int half = static_cast<int>(reply.size() / 2);
                for (int i = 0; i < half; ++i)
                    m_peer->send(reply.mid(i, 1));
                if (half > 0)
                    portHasBuffered(half);
                for (int i = half; i < reply.size(); ++i)
                    m_peer->send(reply.mid(i, 1));
            }
        });
    }

private Q_SLOTS:
    // ResetForTests clears the link's global state so each test starts with no port open.
    void init()
    {
        m_env = std::make_unique<velmtest::TestEnvironment>();
        m_peer = std::make_unique<PtyPeer>();
        m_commands.clear();
        m_waits = 0;
        ResetForTests();
    }
    // The link is reset first, while the peer's terminal still exists, and the variable is removed
    // so a later test sees only what it sets itself.
    void cleanup()
    {
        ResetForTests();
        m_peer.reset();
        m_env.reset();
        qunsetenv("VELM_COM1");
    }

    // Only index 0 is 9600; the other rows change BaudRateText alone, and the test below checks
    // that the line stays at 9600.
    void opensWithFixedLineSettingsAndDtrFailingHarmlessly_data()
    {
        QTest::addColumn<int>("baudIndex");
        QTest::addColumn<QString>("baudText");
        QTest::newRow("9600") << 0 << "9600";
        QTest::newRow("19200 is only a text") << 1 << "19200";
        QTest::newRow("38400 is only a text") << 2 << "38400";
    }
    void opensWithFixedLineSettingsAndDtrFailingHarmlessly()
    {
        QFETCH(int, baudIndex);
        QFETCH(QString, baudText);
        openPeer(1, baudIndex);
        QCOMPARE(ComPortName, QStringLiteral("COM1"));
        QCOMPARE(BaudRateText, baudText);
        QVERIFY(ComPortOpen);
        // A pseudo-terminal has no modem lines: DTR fails and the port works all the same.
        QVERIFY(!serialTransport()->dtrRaised());

        // Reads the settings through the peer's descriptor for the device: 8 data bits, no parity,
        // one stop bit, no hardware or software flow control.
        termios t{};
        QCOMPARE(::tcgetattr(m_peer->deviceFd(), &t), 0);
        QCOMPARE(cfgetospeed(&t), speed_t(B9600));
        QCOMPARE(cfgetispeed(&t), speed_t(B9600));
        QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
        QVERIFY(!(t.c_cflag & PARENB));
        QVERIFY(!(t.c_cflag & CSTOPB));
        QVERIFY(!(t.c_cflag & CRTSCTS));
        QVERIFY(!(t.c_iflag & (IXON | IXOFF)));

        // 0x43 is the ASCII 'C', so the peer must receive exactly that one byte.
        QVERIFY(WriteDeviceByte(0x43));
        QCOMPARE(m_peer->receive(), QByteArray("C"));
    }

    // Only an FF FF pair at the start of the buffer becomes 00 00, even when nothing arrived; any
    // other FF is left alone, and a short read fills what came and keeps the rest.
    void readAppliesTheFfRule_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("complete");
        QTest::newRow("ff ff leads") << QByteArray("\xFF\xFF\x10", 3) << 3 << QByteArray(3, '\0')
                                     << QByteArray("\x00\x00\x10", 3) << true;
        QTest::newRow("ff 00 stays") << QByteArray("\xFF\x00", 2) << 2 << QByteArray(2, '\0') << QByteArray("\xFF\x00", 2)
                                     << true;
        QTest::newRow("00 ff stays") << QByteArray("\x00\xFF", 2) << 2 << QByteArray(2, '\0') << QByteArray("\x00\xFF", 2)
                                     << true;
        QTest::newRow("ff ff later on stays")
            << QByteArray("\x01\xFF\xFF", 3) << 3 << QByteArray(3, '\0') << QByteArray("\x01\xFF\xFF", 3) << true;
        QTest::newRow("nothing, buffer ff ff")
            << QByteArray() << 2 << QByteArray("\xFF\xFF", 2) << QByteArray("\x00\x00", 2) << false;
        QTest::newRow("nothing, buffer kept")
            << QByteArray() << 2 << QByteArray("\x12\x34", 2) << QByteArray("\x12\x34", 2) << false;
        QTest::newRow("short read") << QByteArray("\x07", 1) << 3 << QByteArray("\x00\x55\x66", 3)
                                    << QByteArray("\x07\x55\x66", 3) << false;
    }
    void readAppliesTheFfRule()
    {
        QFETCH(QByteArray, sent);
        QFETCH(int, count);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(bool, complete);
        openPeer();
        m_peer->send(sent);
        std::uint8_t buffer[8];
        // Preloading the buffer shows which bytes the read overwrote and which it left.
        std::memcpy(buffer, before.constData(), static_cast<size_t>(before.size()));
        QCOMPARE(ReadDeviceBytes(buffer, count), complete);
        QCOMPARE(bytesOf(buffer, count), after);
    }

    void splitReplyIsAssembled()
    {
        openPeer();
        // Half the reply already sits in the port's buffer (it raises no new signal), the
        // rest is still with the terminal.
        m_peer->send(QByteArray("\x12\x34", 2));
        // Waiting here puts the first two bytes in QSerialPort's buffer, so the read must join
        // buffered bytes with ones that arrive only during it.
        QVERIFY(portHasBuffered(2));
        m_peer->send(QByteArray("\x56", 1));
        std::uint8_t buffer[3] = {0, 0, 0};
        QVERIFY(ReadDeviceBytes(buffer, 3));
        QCOMPARE(bytesOf(buffer, 3), QByteArray("\x12\x34\x56", 3));
    }

    void lateReplyIsNotLostAndReadStaysBounded()
    {
        openPeer();
        m_peer->send(QByteArray("\x0A", 1));
        std::uint8_t buffer[3] = {0, 0, 0};
        QElapsedTimer clock;
        clock.start();
        // Only one of three bytes came: the read returns false within its bound but keeps 0x0A in
        // the buffer.
        QVERIFY(!ReadDeviceBytes(buffer, 3));
        // About 1 ms; generous for a busy machine, but far from a blocking read.
        QVERIFY2(clock.elapsed() < 250, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(bytesOf(buffer, 3), QByteArray("\x0A\x00\x00", 3));

        // Bytes sent after the short read are delivered whole by the next read.
        m_peer->send(QByteArray("\x0B\x0C", 2));
        std::uint8_t rest[2] = {0, 0};
        QVERIFY(ReadDeviceBytes(rest, 2));
        QCOMPARE(bytesOf(rest, 2), QByteArray("\x0B\x0C", 2));
        // Nothing remains, so the single-byte read fails and leaves its target unchanged.
        std::uint8_t none = 0x77;
        QVERIFY(!ReadDeviceByte(none));
        QCOMPARE(none, std::uint8_t(0x77));
    }

    // Bytes waiting in the terminal before the open must be gone afterwards, so the first read
    // finds nothing.
    void staleBytesBeforeOpenAreDiscarded()
    {
        m_peer->send(QByteArray("\x01\x02\x03\x04", 4));
        openPeer();
        std::uint8_t b = 0;
        QVERIFY(!ReadDeviceByte(b));
    }

    void staleBytesDoNotSpoilTheBatteryReading()
    {
        openPeer();
        // 'C' answers the serial number and 'G' the battery level; 0x0DAC is 3500, matching the
        // expected voltage.
        answerDuringWaits({{'C', QByteArray("\x12\x34\x56", 3)}, {'G', QByteArray("\x0D\xAC", 2)}});
        QVERIFY(ControllerOnline());
        QCOMPARE(LastSerialNumber, QStringLiteral("123456"));
        // The tail of a sample stream still arrives after the stop command.
        m_peer->send(QByteArray("\x03\xE8\x03", 3));
        QVERIFY(portHasBuffered(3));
        // The leftover sample bytes must be discarded before reading; otherwise 03 E8 would be
        // taken as the level 1000.
        QCOMPARE(ReadBatteryVoltage(), 3500 * 0.001220703125 * 2.035);
        QCOMPARE(m_commands, QByteArray("CG"));
    }

    void protocolOverThePtyWithRepliesInPieces()
    {
        openPeer();
        // Spaces and NUL padding disappear from the results: "HW 1.0" plus six NULs reads as
        // "HW1.0", and the serial bytes 98 99 01 read as "98991".
        answerDuringWaits({{'A', QByteArray("HW 1.0\0\0\0\0\0\0", 12)},
                           {'B', QByteArray("SW 2.5      ", 12)},
                           {'C', QByteArray("\x98\x99\x01", 3)},
                           {'D', QByteArray("ZD 99", 5)},
                           {'E', QByteArray("1.2", 3)},
                           {'F', QByteArray("VELM Sensor 1  ", 15)}});
        QCOMPARE(ReadHardwareRevision(), QStringLiteral("HW1.0"));
        QCOMPARE(ReadSoftwareRevision(), QStringLiteral("SW2.5"));
        QVERIFY(ControllerOnline());
        QCOMPARE(LastSerialNumber, QStringLiteral("98991"));
        QCOMPARE(ReadControllerType(), QStringLiteral("ZD99"));
        QCOMPARE(ReadControllerRevision(), QStringLiteral("1.2"));
        QCOMPARE(ReadDeviceType(), QStringLiteral("VELMSensor1"));
        QCOMPARE(m_commands, QByteArray("ABCDEF"));
        // One reply pause per command, six in all.
        QCOMPARE(m_waits, 6);
    }

    void controllerAtLineSpeed()
    {
        // A controller on its own thread, one byte per 1.04 ms, each reply a little after
        // its command; the reply pause waits until the peer has sent everything it owes.
        PtyPeer::Controller c;
        // 0x0F19 is 3865, the level behind the expected battery voltage below.
        c.replies = {{'C', QByteArray("\x12\x34\x56", 3)},
                     {'G', QByteArray("\x0F\x19", 2)},
                     {'H', QByteArray("Brelt\x01", 6)}};
        // 'a' starts and 'b' stops sampling; the sample 04 D2 is 1234, sent every 3 ms.
        c.start = 'a';
        c.stop = 'b';
        c.sample = QByteArray("\x04\xD2", 2);
        c.samplePeriodMs = 3;
        m_peer->play(c);
        openPeer();
        // A reply pause follows each command: the peer has heard one more byte by then.
        globalf::SetWaitFunction([this](int ms) {
            // Only the 30 ms waits are treated as reply pauses, each checking that the peer has
            // heard one more command.
            if (ms == 30)
                QVERIFY(m_peer->waitHeard(++m_waits));
            m_peer->waitIdle();
        });
        QVERIFY(ControllerOnline());
        QCOMPARE(ReadBatteryVoltage(), 3865 * 0.001220703125 * 2.035);
        QCOMPARE(ReadManufacturer(), QStringLiteral("Brelt"));

        QVERIFY(StartSampling());
        // What arrived, paired, a millisecond apart.
        device::SampleStream stream;
        stream.start(0);
        int complete = 0;
        // At most 4000 reads about 1 ms apart, each stamped with its index as time, ending once 20
        // samples are paired.
        for (int i = 0; i < 4000 && complete < 20; ++i) {
            std::uint8_t buffer[64];
            const int n = CurrentTransport()->readAvailable(buffer, int(sizeof buffer));
            stream.feed(buffer, n, double(i));
            for (const device::StampedSample &sample : stream.takeAll()) {
                ++complete;
                QCOMPARE(int(sample.rawLevel), int(std::uint16_t(1234)));
            }
            QThread::msleep(1);
        }
        QVERIFY(complete >= 20);
        QVERIFY(StopSampling());
        // QTRY_VERIFY retries because the peer's thread hears 'b' on its own time.
        QTRY_VERIFY(m_peer->heard().endsWith('b'));
        // The commands must reach the controller in this order: serial number, battery,
        // manufacturer, then start.
        QCOMPARE(m_peer->heard().left(4), QByteArray("CGHa"));
    }

    void missingOrBusyPortIsReported()
    {
        qputenv("VELM_COM1", "/dev/velm-no-such-device");
        try {
            OpenDeviceLink(0, 0, 1);
            QFAIL("no exception");
        } catch (const TComException &e) {
            QCOMPARE(e.text(), device::MissingDeviceText(QStringLiteral("/dev/velm-no-such-device")));
            QCOMPARE(e.cause(), PortFailure::Missing);
        }
        QVERIFY(!ComPortOpen);

        // A second handle held in this same process makes the device busy for the link.
        QSerialPort otherProgram(m_peer->devicePath());
        QVERIFY(otherProgram.open(QIODevice::ReadWrite));
        qputenv("VELM_COM1", m_peer->devicePath().toLocal8Bit());
        try {
            OpenDeviceLink(0, 0, 1);
            QFAIL("no exception");
        } catch (const TComException &e) {
            // The other handle is this process's own: no other program to name.
            QCOMPARE(e.text(), QStringLiteral("COM Port bereits belegt !"));
            QCOMPARE(e.cause(), PortFailure::Busy);
        }
        otherProgram.close();

        // Our own handle is closed and opened afresh every time.
        openPeer();
        openPeer();
        QVERIFY(WriteDeviceByte(0x42));
        QCOMPARE(m_peer->receive(), QByteArray("B"));
    }

    // After the peer hangs up, each operation fails without throwing, leaving the buffer
    // untouched; the serial number falls back to "000", and only a new open throws.
    void vanishingPortFailsQuietly()
    {
        openPeer();
        answerDuringWaits({{'C', QByteArray("\x12\x34\x56", 3)}});
        QVERIFY(ControllerOnline());
        m_peer->hangUp();
        std::uint8_t buffer[2] = {0x01, 0x02};
        QVERIFY(!ReadDeviceBytes(buffer, 2));
        QCOMPARE(bytesOf(buffer, 2), QByteArray("\x01\x02", 2));
        QVERIFY(!WriteDeviceByte(0x61));
        QVERIFY(!StartSampling());
        QVERIFY(!ControllerOnline());
        QCOMPARE(LastSerialNumber, QStringLiteral("000"));
        // Opening it again finds no device.
        QVERIFY_THROWS_EXCEPTION(TComException, OpenDeviceLink(0, 0, 1));
    }
};

// Runs with a QCoreApplication only, which still gives portHasBuffered an event loop to process.
QTEST_GUILESS_MAIN(SerialLinkTest)
#include "tst_serial_link.moc"
