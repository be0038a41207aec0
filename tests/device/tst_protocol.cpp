// The controller protocol against the in-process simulator: decodings, probe, command
// slots, gates, battery, run-time table, manufacturer text, port mapping and failures.

#include "device/velm_io.h"
#include "shared/registry.h"
#include "simulator/simulated_controller.h"
#include "support/simulator_fixture.h"

#include <QtTest>

using namespace velm;

using namespace Velm_IO;
using sim::Model;
using sim::SimulatedController;

using Bytes = QByteArray;
Q_DECLARE_METATYPE(QList<int>)

class ProtocolTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::SimulatorFixture> m_fix;

    // Opens the simulated controller as the given model (0 Rarivo98, 1 Zoduda99).
    void open(int modelIndex)
    {
        // The simulator is set to the model before the link opens, so both sides agree on it.
        // Index 0 gives Rarivo98 and any other index gives Zoduda99, while OpenDeviceLink receives
        // the index unchanged.
        m_fix->sim->setModel(modelIndex == 0 ? Model::Rarivo98 : Model::Zoduda99);
        QVERIFY(OpenDeviceLink(0, 0, modelIndex));
        // Bytes written while opening are dropped, so later received() checks see only what the
        // test itself causes.
        m_fix->sim->clearReceived();
    }
    // Also runs the probe and then clears the probe's own command byte, so a test starts online
    // with an empty record.
    void openOnline(int modelIndex)
    {
        open(modelIndex);
        QVERIFY(ControllerOnline());
        m_fix->sim->clearReceived();
    }

private Q_SLOTS:
    // Each test function and each data row gets a new fixture, so simulator state and counted
    // waits never carry over from one to the next.
    void init() { m_fix = std::make_unique<velmtest::SimulatorFixture>(); }
    void cleanup()
    {
        m_fix.reset();
        // devicePaths may set these variables, and a value left behind would override the stored
        // or default path in later rows.
        qunsetenv("VELM_COM1");
        qunsetenv("VELM_COM2");
    }

    // In these rows each serial byte is shown as hex without a leading zero, and a 0x20 byte is
    // left out. Online goes with a text of five or more characters: "123456", "12345" and "ABCDE"
    // pass, while "123", "1256", "0010" and "000" fail.
    void serialNumberDecidesTheProbe_data()
    {
        QTest::addColumn<Bytes>("serial");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("online");
        QTest::newRow("six digits") << Bytes("\x12\x34\x56") << false << "123456" << true;
        QTest::newRow("leading zeros dropped") << Bytes("\x01\x02\x03") << false << "123" << false;
        QTest::newRow("no reply") << Bytes("\x12\x34\x56") << true << "000" << false;
        QTest::newRow("ff ff rule") << Bytes("\xFF\xFF\x10") << false << "0010" << false;
        QTest::newRow("blank dropped") << Bytes("\x12\x20\x56") << false << "1256" << false;
        QTest::newRow("upper case hex") << Bytes("\xAB\x0C\xDE") << false << "ABCDE" << true;
        QTest::newRow("five digits pass") << Bytes("\x12\x34\x05") << false << "12345" << true;
    }
    void serialNumberDecidesTheProbe()
    {
        QFETCH(Bytes, serial);
        QFETCH(bool, silent);
        QFETCH(QString, text);
        QFETCH(bool, online);
        open(1);
        m_fix->sim->setSerialBytes(serial);
        m_fix->sim->setSilent(silent);
        // ControllerOnline asks for the serial number with a single 'C', as the received() check
        // below confirms, and the decoded text decides the result.
        QCOMPARE(ControllerOnline(), online);
        QCOMPARE(LastSerialNumber, text);
        // The identified flag follows the probe's result in every row.
        QCOMPARE(ControllerIdentified, online);
        QCOMPARE(m_fix->sim->received(), Bytes("C"));
        // The reply pause, and for a controller that does not answer the reply's deadline.
        QCOMPARE(m_fix->env.waitedMilliseconds, silent ? 30 + 250 : 30);
    }

    // For Rarivo98 the probe succeeds even when nothing answers. The serial text is then the fixed
    // "nicht verfügbar", and the reply length is zero.
    void rarivoPassesTheProbeWithoutAnswering()
    {
        open(0);
        m_fix->sim->setSilent(true);
        QVERIFY(ControllerOnline());
        QCOMPARE(LastSerialNumber, QStringLiteral("nicht verfügbar"));
        QCOMPARE(LastReplyLength, 0);
        // Slot 2 was never written for this model: its byte is still the zero of program start.
        QCOMPARE(m_fix->sim->received(), Bytes(1, '\0'));
    }

    // The query column indexes both the text fields and the read functions in the same order:
    // hardware, software, controller type, controller revision and device type. The command is the
    // byte each read sends.
    void zodudaTextQueries_data()
    {
        QTest::addColumn<int>("query");
        QTest::addColumn<Bytes>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<char>("command");
        QTest::newRow("hardware, blanks dropped") << 0 << Bytes("V 1.0 beta  ") << "V1.0beta" << 'A';
        // The explicit length of 12 keeps the zero bytes inside the reply. Decoding stops at the
        // first zero, so only "AB" is returned.
        QTest::newRow("hardware, zero ends") << 0 << Bytes("AB\0CD\0\0\0\0\0\0\0", 12) << "AB" << 'A';
        QTest::newRow("software, all twelve") << 1 << Bytes("ABCDEFGHIJKL") << "ABCDEFGHIJKL" << 'B';
        QTest::newRow("software, silent") << 1 << Bytes() << "" << 'B';
        QTest::newRow("controller type") << 2 << Bytes("Z 9 9") << "Z99" << 'D';
        // The literal is split so that "\0" does not join the following "2" into a single octal
        // escape. The length 3 keeps the bytes after the zero.
        QTest::newRow("controller revision") << 3
                                             << Bytes("1\0"
                                                      "2",
                                                      3)
                                             << "1" << 'E';
        // The split stops "\xE4" from taking in the following "f", which is a hex digit, as part
        // of the escape. The byte is decoded as Latin-1.
        QTest::newRow("device type, latin-1") << 4
                                              << Bytes("Kr\xE4"
                                                       "ftemesser")
                                              << "Kräftemesser" << 'F';
        // A zero as the first byte gives an empty text. The length 5 is needed because the plain
        // char-pointer constructor would stop at that zero.
        QTest::newRow("device type, leading zero") << 4 << Bytes("\0VELM", 5) << "" << 'F';
        QTest::newRow("ff ff at the front") << 4 << Bytes("\xFF\xFFVELM", 6) << "" << 'F';
    }
    // One test body serves all five queries by picking the field and the read function through the
    // same index.
    void zodudaTextQueries()
    {
        QFETCH(int, query);
        QFETCH(Bytes, reply);
        QFETCH(QString, text);
        QFETCH(char, command);
        open(1);
        sim::ControllerEngine::Texts t;
        QByteArray *fields[] = {&t.hardwareRevision, &t.softwareRevision, &t.controllerType, &t.controllerRevision,
                                &t.deviceType};
        *fields[query] = reply;
        m_fix->sim->setTexts(t);
        // An empty reply row makes the simulator silent, and the read then returns an empty text.
        m_fix->sim->setSilent(reply.isEmpty());
        const std::function<QString()> queries[] = {ReadHardwareRevision, ReadSoftwareRevision, ReadControllerType,
                                                    ReadControllerRevision, ReadDeviceType};
        QCOMPARE(queries[query](), text);
        QCOMPARE(m_fix->sim->received(), Bytes(1, command));
        // The hardware and software reads also store their text in globals, and those must match
        // what was returned.
        if (query == 0)
            QCOMPARE(HardwareRevisionText, text);
        if (query == 1)
            QCOMPARE(SoftwareRevisionText, text);
    }

    void rarivoQueries()
    {
        open(0);
        // Bytes 1 to 3 as hex, blanks included; byte 0 and the rest do not count.
        m_fix->sim->setRarivoHardwareBytes(Bytes("\x99\x20\x0A\x3F\x44"));
        QCOMPARE(ReadHardwareRevision(), QStringLiteral("20A3F"));
        QCOMPARE(ReadSoftwareRevision(), QStringLiteral("nicht verfügbar"));
        QCOMPARE(ReadSerialNumber(), QStringLiteral("nicht verfügbar"));
        QCOMPARE(ReadControllerType(), QStringLiteral("nicht verfügbar"));
        QCOMPARE(ReadControllerRevision(), QStringLiteral("nicht verfügbar"));
        QCOMPARE(ReadDeviceType(), QStringLiteral("nicht verfügbar"));
        QCOMPARE(ReadManufacturer(), QStringLiteral("nicht verfügbar"));
        // The unanswered slots still send their (zero) byte.
        QCOMPARE(m_fix->sim->received(), Bytes("\x01\0\0\0\0\0\0", 7));
        m_fix->sim->setSilent(true);
        // With no answer the hardware text becomes "000".
        QCOMPARE(ReadHardwareRevision(), QStringLiteral("000"));
    }

    // Once the probe has identified a Zoduda99, the hardware read returns its cached text and the
    // software read returns an empty string. Neither writes anything, even though the simulator's
    // texts have changed.
    void revisionsAreNotAskedOfAnIdentifiedController()
    {
        open(1);
        QCOMPARE(ReadHardwareRevision(), QStringLiteral("HW2.1"));
        QVERIFY(ControllerOnline());
        m_fix->sim->setTexts({"other", "other", "X", "Y", "Z"});
        m_fix->sim->clearReceived();
        QCOMPARE(ReadHardwareRevision(), QStringLiteral("HW2.1"));
        QCOMPARE(ReadSoftwareRevision(), QString());
        QCOMPARE(m_fix->sim->received(), Bytes());
        // The other queries have no such guard.
        QCOMPARE(ReadControllerType(), QStringLiteral("X"));
        QCOMPARE(m_fix->sim->received(), Bytes("D"));
        // Going offline clears the guard, as the device test does.
        QVERIFY(ControllerOffline());
        QCOMPARE(ReadSoftwareRevision(), QStringLiteral("other"));
    }

    // ControllerCommands is a 14-byte slot table. Rarivo98 writes slot 0 and slots 9 to 13 only,
    // so after a Zoduda99 selection slots 1 to 8 keep the letters "BCDEFGHZ". An unknown index
    // returns false and leaves both the table and the name as they were.
    void commandSlots_data()
    {
        QTest::addColumn<QList<int>>("models");
        QTest::addColumn<Bytes>("slotBytes");
        QTest::addColumn<QString>("name");
        QTest::newRow("Rarivo98 at program start")
            << QList<int>{0} << Bytes("\x01\0\0\0\0\0\0\0\0\x02\x04\x50\x48\x20", 14) << "Rarivo98";
        QTest::newRow("Zoduda99") << QList<int>{1} << Bytes("ABCDEFGHZabcde") << "Zoduda99";
        QTest::newRow("Rarivo98 after Zoduda99") << QList<int>{1, 0}
                                                 << Bytes("\x01"
                                                          "BCDEFGHZ\x02\x04\x50\x48\x20",
                                                          14)
                                                 << "Rarivo98";
        QTest::newRow("Zoduda99 after Rarivo98") << QList<int>{0, 1} << Bytes("ABCDEFGHZabcde") << "Zoduda99";
        QTest::newRow("unknown index changes nothing") << QList<int>{1, 2} << Bytes("ABCDEFGHZabcde") << "Zoduda99";
    }
    void commandSlots()
    {
        QFETCH(QList<int>, models);
        QFETCH(Bytes, slotBytes);
        QFETCH(QString, name);
        for (int model : models)
            QCOMPARE(SelectControllerCommands(model), model == 0 || model == 1);
        QCOMPARE(Bytes(reinterpret_cast<const char *>(ControllerCommands.data()), 14), slotBytes);
        QCOMPARE(ControllerModelName, name);
    }

    // The Zoduda99 slot letters remain after switching to Rarivo98. The serial and manufacturer
    // reads therefore still send 'C' and 'H', even though they return "nicht verfügbar" without
    // waiting for a reply.
    void rarivoAfterZodudaSendsTheOldBytes()
    {
        open(1);
        open(0);
        QCOMPARE(ReadSerialNumber(), QStringLiteral("nicht verfügbar"));
        QCOMPARE(ReadManufacturer(), QStringLiteral("nicht verfügbar"));
        QCOMPARE(m_fix->sim->received(), Bytes("CH"));
        QVERIFY(!OpenDeviceLink(0, 0, 5)); // unknown model: the port opens, the link reports failure
        // The failed open with index 5 leaves the model name from the last successful selection.
        QCOMPARE(ControllerModelName, QStringLiteral("Rarivo98"));
    }

    // Before a successful probe, starting, stopping, flushing and going offline all report
    // failure, and none of them writes a byte. StartAlternateSampling has no result to check.
    void startStopAndFlushNeedTheProbe()
    {
        open(1);
        QVERIFY(!StartSampling());
        QVERIFY(!StopSampling());
        QVERIFY(!FlushDeviceInput());
        StartAlternateSampling();
        QVERIFY(!ControllerOffline());
        QCOMPARE(m_fix->sim->received(), Bytes());

        QVERIFY(ControllerOnline());
        // Reopening keeps the flags.
        QVERIFY(OpenDeviceLink(0, 0, 1));
        QVERIFY(ControllerIdentified);
        m_fix->sim->clearReceived();
        QVERIFY(StartSampling());
        StartAlternateSampling();
        QVERIFY(StopSampling());
        // A stray byte and a 0xFF pair wait in the simulator's output. Flushing must drain them so
        // that the output size drops to zero.
        m_fix->sim->sendStrayByte(0x33);
        m_fix->sim->sendFfPair();
        QVERIFY(FlushDeviceInput());
        QCOMPARE(m_fix->sim->outputSize(), 0);
        QVERIFY(ControllerOffline());
        QVERIFY(!ControllerIdentified);
        QCOMPARE(m_fix->sim->received(), Bytes("aZbb"));
        // A stop that cannot be written is reported, and the flags go down all the same.
        QVERIFY(ControllerOnline());
        m_fix->sim->vanish();
        QVERIFY(!ControllerOffline());
        QVERIFY(!ControllerIdentified);
    }

    // The raw reading becomes volts, and the run-time text comes from the voltage table. For
    // example, 9.4397 V lies in the top step and gives "6.83". Both 9.6012 V and 10.1725 V are
    // above the table's top of 9.60 and give "0.00". A silent controller reads 0.0 V.
    void batteryVoltage_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<double>("volts");
        QTest::addColumn<QString>("hours");
        QTest::newRow("3500") << 3500 << 8.6945 << "4.33";
        QTest::newRow("3865") << 3865 << 9.6012 << "0.00";
        QTest::newRow("4095") << 4095 << 10.1725 << "0.00";
        QTest::newRow("3800") << 3800 << 9.4397 << "6.83";
        QTest::newRow("silent controller") << -1 << 0.0 << "0.00";
    }
    void batteryVoltage()
    {
        QFETCH(int, raw);
        QFETCH(double, volts);
        QFETCH(QString, hours);
        // The English locale makes the decimal separator a point. The C locale is restored at the
        // end so that other tests are not affected.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        openOnline(1);
        // The silent row's -1 is clamped to 0 before the unsigned cast. The silence itself comes
        // from setSilent.
        m_fix->sim->setBatteryRaw(static_cast<std::uint16_t>(qMax(raw, 0)));
        m_fix->sim->setSilent(raw < 0);
        // Stale bytes of an earlier stream are flushed before the question.
        m_fix->sim->sendStrayByte(0x07);
        m_fix->sim->sendStrayByte(0x08);
        // The voltage is compared after rounding to four decimals, which avoids an exact
        // floating-point comparison.
        QCOMPARE(qRound(ReadBatteryVoltage() * 10000), qRound(volts * 10000));
        QCOMPARE(m_fix->sim->received(), Bytes("G"));
        QString text = QStringLiteral("unchanged");
        EstimateRunTime(text);
        QCOMPARE(text, hours);
        QLocale::setDefault(QLocale::c());
    }

    // Without an identified Zoduda99, the battery read returns -1 and sends nothing, and
    // EstimateRunTime leaves the text untouched. For an online Rarivo98 the voltage is also -1,
    // but the text is set to "nicht verfügbar".
    void batteryWithoutIdentifiedController()
    {
        open(1);
        QCOMPARE(ReadBatteryVoltage(), -1.0);
        QString text = QStringLiteral("unchanged");
        EstimateRunTime(text);
        QCOMPARE(text, QStringLiteral("unchanged"));
        QCOMPARE(m_fix->sim->received(), Bytes());

        openOnline(0);
        QCOMPARE(ReadBatteryVoltage(), -1.0);
        EstimateRunTime(text);
        QCOMPARE(text, QStringLiteral("nicht verfügbar"));
    }

    // A voltage belongs to the step whose entry is at or below it. So 9.34 still gives 6.83 while
    // 9.33 gives 6.67, 8.65 falls on a table entry between 8.67 and 8.62, and anything outside
    // 9.60 to 4.12 gives "0.00".
    void runTimeTable_data()
    {
        QTest::addColumn<double>("volts");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("top entry") << 9.60 << "6.83"
                                   << "6,83";
        QTest::newRow("inside the first step") << 9.5 << "6.83"
                                               << "6,83";
        QTest::newRow("9.34 belongs above") << 9.34 << "6.83"
                                            << "6,83";
        QTest::newRow("just below 9.34") << 9.33 << "6.67"
                                         << "6,67";
        QTest::newRow("8.77 twice in the table") << 8.77 << "5.50"
                                                 << "5,50";
        QTest::newRow("8.67") << 8.67 << "4.17"
                              << "4,17";
        QTest::newRow("between 8.67 and 8.62") << 8.65 << "3.83"
                                               << "3,83";
        QTest::newRow("8.62") << 8.62 << "3.67"
                              << "3,67";
        QTest::newRow("bottom entry") << 4.12 << "0.17"
                                      << "0,17";
        QTest::newRow("above the table") << 9.7 << "0.00"
                                         << "0,00";
        QTest::newRow("below the table") << 4.0 << "0.00"
                                         << "0,00";
    }
    void runTimeTable()
    {
        QFETCH(double, volts);
        QFETCH(QString, english);
        QFETCH(QString, german);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The decimal separator follows the default QLocale, so the same value gives "6.83" in
        // English and "6,83" in German.
        QCOMPARE(RunTimeForVoltage(volts), english);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(RunTimeForVoltage(volts), german);
        QLocale::setDefault(QLocale::c());
    }

    // The table never rises from one entry to the next, and "<=" allows the repeated 8.77. Entries
    // 18 and 19 must lie strictly between 8.67 and 8.62 for the "between 8.67 and 8.62" row to
    // hold.
    void runTimeTableFalls()
    {
        QCOMPARE(RunTimeTable.front(), 9.60);
        QCOMPARE(RunTimeTable.back(), 4.12);
        for (std::size_t i = 1; i < RunTimeTable.size(); ++i)
            QVERIFY2(RunTimeTable[i] <= RunTimeTable[i - 1], qPrintable(QString::number(i)));
        QVERIFY(RunTimeTable[18] < 8.67 && RunTimeTable[19] > 8.62);
    }

    // The manufacturer text ends at a 0x01 byte or at the end of the reply. Blanks are kept here,
    // unlike in the other text queries, and a 400-byte reply is cut to 255 characters.
    void manufacturer_data()
    {
        QTest::addColumn<Bytes>("text");
        QTest::addColumn<bool>("endByte");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ends at 0x01") << Bytes("Brelt") << true << "Brelt";
        QTest::newRow("blank kept") << Bytes("Brelt GmbH") << true << "Brelt GmbH";
        QTest::newRow("stops without 0x01") << Bytes("Brel") << false << "Brel";
        QTest::newRow("nothing") << Bytes() << false << "";
        QTest::newRow("over-long") << Bytes(400, 'x') << false << QString(255, QLatin1Char('x'));
    }
    void manufacturer()
    {
        QFETCH(Bytes, text);
        QFETCH(bool, endByte);
        QFETCH(QString, expected);
        open(1);
        m_fix->sim->setManufacturer(text, endByte);
        QCOMPARE(ReadManufacturer(), expected);
        QCOMPARE(m_fix->sim->received(), Bytes("H"));
        // Nothing of the reply is left over for the next question.
        if (endByte)
            QCOMPARE(m_fix->sim->outputSize(), 0);
    }

    // Each simulated open failure must surface as a TComException carrying its own German message.
    void portFailures_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("text");
        QTest::newRow("busy") << int(SimulatedController::OpenFailure::Busy) << "COM Port bereits belegt !";
        QTest::newRow("line settings") << int(SimulatedController::OpenFailure::LineSettings)
                                       << "Fehler beim Initialisieren des COM-Ports !";
        QTest::newRow("time-outs") << int(SimulatedController::OpenFailure::Timeouts) << "COM-Port TimeOut !";
    }
    void portFailures()
    {
        QFETCH(int, failure);
        QFETCH(QString, text);
        m_fix->sim->setOpenFailure(static_cast<SimulatedController::OpenFailure>(failure));
        try {
            OpenDeviceLink(1, 0, 1);
            // OpenDeviceLink must throw, so reaching this line fails the row.
            QFAIL("no exception");
        } catch (const TComException &e) {
            QCOMPARE(e.text(), text);
        }
        // A failed open leaves no port name set.
        QCOMPARE(ComPortName, QString());
    }

    // An unplugged controller behaves like a silent one: sampling fails, the probe fails with
    // serial text "000", and the manufacturer text is empty. Reopening throws until the simulator
    // reappears.
    void vanishedControllerLooksSilent()
    {
        openOnline(1);
        m_fix->sim->vanish();
        QVERIFY(!StartSampling());
        QVERIFY(!ControllerOnline());
        QCOMPARE(LastSerialNumber, QStringLiteral("000"));
        QCOMPARE(ReadManufacturer(), QString());
        QVERIFY_THROWS_EXCEPTION(TComException, OpenDeviceLink(0, 0, 1));
        m_fix->sim->reappear();
        QVERIFY(OpenDeviceLink(0, 0, 1));
        QVERIFY(ControllerOnline());
    }

    // The environment variable takes precedence over the stored value, and the stored value over
    // the default /dev/ttyS0 or /dev/ttyS1. A stored value is trimmed, and one that is only blanks
    // counts as none.
    void devicePaths_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("path");
        QTest::newRow("COM1 default") << 0 << ""
                                      << ""
                                      << "/dev/ttyS0";
        QTest::newRow("COM2 default") << 1 << ""
                                      << ""
                                      << "/dev/ttyS1";
        QTest::newRow("stored adapter") << 1 << "/dev/ttyUSB0"
                                        << ""
                                        << "/dev/ttyUSB0";
        QTest::newRow("stored with blanks") << 0 << "  /dev/ttyUSB1 "
                                            << ""
                                            << "/dev/ttyUSB1";
        QTest::newRow("blank stored value") << 0 << "   "
                                            << ""
                                            << "/dev/ttyS0";
        QTest::newRow("environment over stored") << 1 << "/dev/ttyUSB0"
                                                 << "/dev/pts/7"
                                                 << "/dev/pts/7";
        QTest::newRow("environment over default") << 0 << ""
                                                  << "/dev/pts/3"
                                                  << "/dev/pts/3";
    }
    void devicePaths()
    {
        QFETCH(int, port);
        QFETCH(QString, stored);
        QFETCH(QString, environment);
        QFETCH(QString, path);
        // The port name forms both the stored value's name, such as "COM2_Device", and the
        // environment variable's name, such as "VELM_COM2".
        const QString name = port == 0 ? QStringLiteral("COM1") : QStringLiteral("COM2");
        if (!stored.isEmpty())
            registry::writeString(registry::Key::Program, QStringLiteral("Config"), name + QStringLiteral("_Device"),
                                  stored);
        if (!environment.isEmpty())
            qputenv(("VELM_" + name).toLatin1().constData(), environment.toLocal8Bit());
        QCOMPARE(DevicePathForPort(port), path);
        // Opening must reach the simulator through the same path that DevicePathForPort resolved.
        QVERIFY(OpenDeviceLink(port, 0, 1));
        QCOMPARE(m_fix->sim->lastDevicePath(), path);
        QCOMPARE(ComPortName, name);
    }

    // Storing a path writes it to Program/Config/COM1_Device, and storing an empty string removes
    // that value, so the default path applies again.
    void storedDevicePathRoundTrip()
    {
        StoreDevicePath(0, QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(StoredDevicePath(0), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(registry::readString(registry::Key::Program, QStringLiteral("Config"), QStringLiteral("COM1_Device"), {}),
                 QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(StoredDevicePath(1), QString());
        StoreDevicePath(0, QString());
        QVERIFY(!registry::hasValue(registry::Key::Program, QStringLiteral("Config"), QStringLiteral("COM1_Device")));
        QCOMPARE(DevicePathForPort(0), QStringLiteral("/dev/ttyS0"));
    }
};

QTEST_GUILESS_MAIN(ProtocolTest)
#include "tst_protocol.moc"
