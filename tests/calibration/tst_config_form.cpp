// The settings dialog: opening and OK, the live test's plot and rows, the device test's
// verdicts, the port buttons and the debug recordings, against the in-process simulator.

#include "calibration/config_form.h"
#include "calibration/live_test.h"
#include "calibration/skl_form.h"
#include "device/controller_link.h"
#include "shared/fast_timer.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/settings.h"
#include "shared/ui/user_doors.h"
#include "simulator/simulated_controller.h"
#include "support/simulator_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace velm;

using sim::Model;
using sim::SimulatedController;
using velmtest::logText;

namespace {
// Stands in for the main window: going online connects the link.
struct FakeMainWindow : globalf::MainWindowPort {
    // Set in init to the test's link; goOnline dereferences it, so it must be set before any
    // dialog goes online.
    device::ControllerLink *link = nullptr;
    // Counts how often the dialog asked to go online; the live test expects exactly one call.
    int onlineCalls = 0;
    void goOnline() override
    {
        ++onlineCalls;
        // Going online really connects the simulated controller, so a silent simulator makes the
        // start fail.
        link->connectController();
    }
    void showHelpPage(const QString &) override {}
    void showActiveShooter() override {}
};
} // namespace

// Each test gets a fresh simulator fixture and link in init and opens its own dialog on the
// settings stored there.
class ConfigFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::SimulatorFixture> m_fix;
    // Created after the fixture and destroyed before it in cleanup.
    std::unique_ptr<device::ControllerLink> m_link;
    FakeMainWindow m_main;

    // The test's ticks are the only ones: the live test's timers run for real too, and the
    // events its tick processes would let a real one in whenever 5 ms have passed.
    static void holdRealTicks(TConfig_Form &form)
    {
        // One hour, so a real timer never fires during a test and every tick comes from an
        // explicit tick() call.
        form.Messtimer->setInterval(3600000);
        form.Datentimer->setInterval(3600000);
    }

private Q_SLOTS:
    // Order matters: the fake main window gets the link before it is registered, and the settings
    // are saved last so each dialog opens on a known stored state (a zero point of -1, the
    // default).
    void init()
    {
        m_fix = std::make_unique<velmtest::SimulatorFixture>();
        m_fix->sim->setModel(Model::Zoduda99);
        m_link = std::make_unique<device::ControllerLink>();
        // Resets onlineCalls to 0 for every test.
        m_main = FakeMainWindow{};
        m_main.link = m_link.get();
        globalf::RegisterMainWindow(&m_main);
        velmtest::SimulatorFixture::useZodudaOnCom1();
        globalf::SaveSettings();
    }
    void cleanup()
    {
        // The link goes first, the reverse of the order init created them in.
        m_link.reset();
        m_fix.reset();
    }

    // ---- Plain rules ------------------------------------------------------------------------

    void plotRules_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("net");
        QTest::addColumn<int>("xBefore");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("y");
        // Each row has y + height = 100, the plot height passed in; the plot never fills the top
        // pixel (99 at most) and net 0 still draws 1 px. The scale 100 / 3000 is
        // TestPlotScale(100, 6.0), as checked below.
        QTest::newRow("net 0 runs 1 px above the bottom") << 100.0 / 3000 << 0 << 0 << false << 1 << 99;
        QTest::newRow("100 g with factor 6") << 100.0 / 3000 << 600 << 10 << false << 17 << 83;
        QTest::newRow("over the top") << 100.0 / 3000 << 4000 << 10 << false << 99 << 1;
        // With a width of 385, stepping on from x = 384 restarts the plot.
        QTest::newRow("right edge restarts") << 100.0 / 3000 << 600 << 384 << true << 17 << 0;
    }
    void plotRules()
    {
        QFETCH(double, scale);
        QFETCH(int, net);
        QFETCH(int, xBefore);
        QFETCH(bool, restart);
        QFETCH(int, height);
        QFETCH(int, y);
        int x = xBefore;
        // NextPlotStep advances x through its reference.
        const calibration::PlotStep step = calibration::NextPlotStep(x, scale, std::uint16_t(net), 385, 100);
        QCOMPARE(step.restart, restart);
        QCOMPARE(step.plotHeight, height);
        QCOMPARE(x, restart ? 0 : xBefore + 1);
        // y is compared only when the plot does not restart.
        if (!restart)
            QCOMPARE(step.y, y);
        QCOMPARE(calibration::TestPlotScale(100, 6.0), 100.0 / 3000);
        // A factor of 0 gives a scale of 0 instead of a division by zero.
        QCOMPARE(calibration::TestPlotScale(100, 0.0), 0.0);
    }

    void rows()
    {
        // German puts a decimal comma into the grams row; the C locale comes back right away so
        // other tests are not affected.
        QLocale::setDefault(QLocale(QLocale::German));
        const QStringList rows = calibration::TestDataRows(1600, 600, 1000, 17, 6.0);
        QLocale::setDefault(QLocale::c());
        // The first row is net 600 in four hex digits (0x258), and the last two are 600 / 6.0 =
        // 100 g, rounded and with one decimal.
        QCOMPARE(rows, (QStringList{"0258", "1600", "600", "1000", "17", "100", "100,0"}));
        // Upper-case digits, padded with zeros to four.
        QCOMPARE(calibration::Hex4(0x0abc), QStringLiteral("0ABC"));
    }

    // ---- The dialog -------------------------------------------------------------------------

    void openingTakesTheStoredSettings()
    {
        TConfig_Form form(*m_link);
        form.show();
        QVERIFY(!form.Kennlinie1->isEnabled()); // never calibrated
        QVERIFY(form.COM1_RadioButton->isChecked());
        QCOMPARE(form.CT_Combobox->currentText(), QStringLiteral("Zoduda99"));
        QCOMPARE(form.SensAnz_Label->text(), QStringLiteral("50"));
        // Qt keeps a tab's visibility and its enabled state apart, so both are checked.
        const int shotTab = form.Options_PageControl->indexOf(form.ShotSensor_TabSheet);
        QVERIFY(!form.Options_PageControl->isTabVisible(shotTab));
        QVERIFY(!form.Options_PageControl->isTabEnabled(shotTab));
        form.close();
    }

    // Calibrate, then OK: zero point, factor and device path reach the store.
    void calibrateAndOkStoresEverything()
    {
        TConfig_Form form(*m_link);
        TSKL_Form skl;
        // The dialog uses this weight form when drawing the characteristic curve.
        form.SKL_Form = &skl;
        form.show();
        m_fix->sim->setForceLevel(1000);
        // The zero point is taken from the current level, 1000.
        form.Nullpunkt1Click();
        QCOMPARE(velm::settings().sensor().zero(), 1000);
        QVERIFY(form.Kennlinie1->isEnabled());
        // Tab 2 is the one the live test runs from in the tests below.
        QVERIFY(form.Options_PageControl->isTabEnabled(2));

        m_fix->sim->setForceLevel(1600);
        // Stands in for the modal loop: enters 100 g, presses OK and returns the weight form's
        // result.
        globalf::SetModalRunner([](QDialog &dialog) {
            auto &weight = static_cast<TSKL_Form &>(dialog);
            weight.Gewicht_MaskEdit->setText(QStringLiteral("100"));
            weight.OK_ButtonClick();
            return weight.result();
        });
        form.Kennlinie1Click();
        // (1600 - 1000) / 100 g = 6.0 per gram.
        QCOMPARE(velm::settings().sensor().factor(), 6.0);

        // The device combo is editable, so a path can be typed in directly.
        form.COM1_DeviceComboBox->setEditText(QStringLiteral("/dev/ttyUSB0"));
        form.Ben_Edit->setText(QStringLiteral("Trainer"));
        form.OK_ButtonClick();
        QCOMPARE(form.result(), int(QDialog::Accepted));

        // Clearing memory and loading again shows that these values come from the store.
        globalv::resetToDefaults();
        globalf::LoadSettings();
        QCOMPARE(velm::settings().sensor().zero(), 1000);
        QCOMPARE(velm::settings().sensor().factor(), 6.0);
        QCOMPARE(velm::settings().general().userName(), QStringLiteral("Trainer"));
        QCOMPARE(Velm_IO::StoredDevicePath(0), QStringLiteral("/dev/ttyUSB0"));
        QVERIFY(logText().contains("Ausführen : Einstellungen speichern"));
    }

    void adaptersByTheirStableNames()
    {
        // The temporary directory stands in for the folder of stable adapter names, found through
        // VELM_SERIAL_BY_ID.
        QTemporaryDir byId;
        const QString name = QStringLiteral("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
        const QString stable = byId.filePath(name);
        // The link points at /dev/null so that its target exists; the label shows name and target.
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), stable));
        qputenv("VELM_SERIAL_BY_ID", byId.path().toLocal8Bit());
        // COM2 keeps a plain path stored before the named entries existed.
        Velm_IO::StoreDevicePath(1, QStringLiteral("/dev/ttyUSB3")); // stored before there were names
        const QString label = name + QStringLiteral(" (/dev/null)");
        {
            TConfig_Form form(*m_link);
            form.show();
            QCOMPARE(form.COM1_DeviceComboBox->itemText(0), label);
            QCOMPARE(form.COM1_DeviceComboBox->itemData(0).toString(), stable);
            // Plain device paths follow the named entries in the list.
            QVERIFY(form.COM1_DeviceComboBox->findData(QStringLiteral("/dev/ttyS1")) > 0);
            QCOMPARE(form.COM2_DeviceComboBox->currentText(), QStringLiteral("/dev/ttyUSB3"));
            form.COM1_DeviceComboBox->setCurrentIndex(0);
            form.OK_ButtonClick();
        }
        // What is stored is the path of the stable link, not its target.
        QCOMPARE(Velm_IO::StoredDevicePath(0), stable);
        QCOMPARE(Velm_IO::StoredDevicePath(1), QStringLiteral("/dev/ttyUSB3"));
        {
            // Shown again by its name.
            TConfig_Form form(*m_link);
            form.show();
            // The stored link path maps back to its labelled entry when the dialog opens again.
            QCOMPARE(form.COM1_DeviceComboBox->currentText(), label);
            form.OK_ButtonClick();
        }
        QCOMPARE(Velm_IO::StoredDevicePath(0), stable);
        // Cleared so later tests see neither the folder nor the stored paths.
        qunsetenv("VELM_SERIAL_BY_ID");
        Velm_IO::StoreDevicePath(0, QString());
        Velm_IO::StoreDevicePath(1, QString());
    }

    void cancelKeepsCalibrationInMemoryOnly()
    {
        TConfig_Form form(*m_link);
        form.show();
        m_fix->sim->setForceLevel(1234);
        // The zero point changes in memory at once, before any OK.
        form.Nullpunkt1Click();
        form.Cancel_Button->click();
        QCOMPARE(velm::settings().sensor().zero(), 1234);
        globalf::LoadSettings();
        // -1 is the value init stored, so Cancel wrote nothing.
        QCOMPARE(velm::settings().sensor().zero(), -1);
    }

    void liveTestPlotsAndShowsGrams()
    {
        // Calibrated and stored before the dialog opens, so the plot and the grams have known
        // numbers.
        velm::settings().sensor().setZero(1000);
        velm::settings().sensor().setFactor(6.0);
        globalf::SaveSettings();
        TConfig_Form form(*m_link);
        form.show();
        form.Options_PageControl->setCurrentIndex(2);
        m_fix->sim->setForceLevel(1600);
        // Goes online through the fake main window and starts both timers.
        form.Starten1Click();
        // Called after the start and before any tick.
        holdRealTicks(form);
        QCOMPARE(m_main.onlineCalls, 1);
        QVERIFY(form.Messtimer->isRunning());
        QVERIFY(form.Datentimer->isRunning());
        // While the test runs, OK, the first tab and Start are locked.
        QVERIFY(!form.OK_Button->isEnabled());
        QVERIFY(!form.Options_PageControl->isTabEnabled(0));
        QVERIFY(form.Beenden1->isEnabled());
        QVERIFY(!form.Starten1->isEnabled());
        // Each measurement tick moves the plot one pixel to the right, so five ticks give x = 5.
        for (int i = 0; i < 5; ++i)
            form.Messtimer->tick();
        form.Datentimer->tick();
        QCOMPARE(form.TestPlotX, 5);
        // 83 is the y the plot rules give for net 600 at a height of 100.
        QCOMPARE(form.MW_PaintBox->penPosition(), QPoint(5, 83));
        // (1600 - 1000) / 6.0 = 100 g, shown with one decimal in the current locale.
        QCOMPARE(form.Gramm_Label->text(), QLocale().toString(100.0, 'f', 1));
        QCOMPARE(form.SDezAnz_Label->text(), QStringLiteral("1600"));
        QCOMPARE(form.SMSAnz_Label->text(), QStringLiteral("100"));

        form.DebugRecording0(); // F10 while the test reads the stream: ignored
        QVERIFY(!QFile::exists(TConfig_Form::DebugFilePath(QStringLiteral("test0.dat"))));

        // Stopping unlocks the dialog again and stops the simulator's stream.
        form.Beenden1Click();
        QVERIFY(!form.Messtimer->isRunning());
        QVERIFY(form.OK_Button->isEnabled());
        QVERIFY(form.Options_PageControl->isTabEnabled(0));
        QVERIFY(form.Kennlinie1->isEnabled());
        QVERIFY(!m_fix->sim->streaming());
        QCOMPARE(form.TestStatus_Label->text(), QStringLiteral("Test beendet."));
    }

    // The plot must not go on drawing the last level as if the sensor held it.
    void liveTestEndsWhenTheControllerFallsSilent()
    {
        // Registers the expected error with the fixture.
        m_fix->env.expectError(QStringLiteral("Das Gerät liefert keine Meßwerte."));
        qint64 now = 0;
        // A clock the test controls, so silence is measured in steps the test chooses.
        m_link->setClock([&now] { return now; });
        TConfig_Form form(*m_link);
        form.show();
        form.Options_PageControl->setCurrentIndex(2);
        m_fix->sim->setForceLevel(1600);
        form.Starten1Click();
        holdRealTicks(form);
        form.Messtimer->tick();
        m_fix->sim->setSilent(true);
        // Silent, but no time has passed, so the test goes on.
        form.Messtimer->tick();
        // Exactly the silence limit has passed, and the next tick ends the test.
        now += device::kSilenceLimitMs;
        form.Messtimer->tick();
        QVERIFY(!form.Messtimer->isRunning());
        QVERIFY(!form.Beenden1->isEnabled());
        QVERIFY(form.OK_Button->isEnabled());
        QCOMPARE(m_fix->env.messageTexts(),
                 QStringList{
                     QStringLiteral("\r\nDas Gerät liefert keine Meßwerte. Bitte prüfen Sie die Verbindung zum Gerät.")});
        // The link is taken offline and the simulator's port closed.
        QVERIFY(!m_link->isOnline());
        QVERIFY(!m_fix->sim->linkOpen());
        QVERIFY(logText().contains("Ausführen : [Fehler] Config KS_Test"));
    }

    void liveTestStaysIdleWhenGoingOnlineFails()
    {
        // Without an answer going online fails, so the dialog must stay ready to start.
        m_fix->sim->setSilent(true);
        TConfig_Form form(*m_link);
        form.show();
        form.Starten1Click();
        QVERIFY(!form.Messtimer->isRunning());
        QVERIFY(form.OK_Button->isEnabled());
        QVERIFY(form.Starten1->isEnabled());
    }

    // Found is what the program can connect to: the chosen model answered. The serial
    // number's digits decide nothing.
    void deviceTestVerdicts_data()
    {
        QTest::addColumn<int>("simModel");
        QTest::addColumn<int>("chosenModel");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("serialRow");
        const QString notFound = QStringLiteral(
            "Gewählter Controller wurde nicht gefunden.\r\nBitte wählen Sie einen anderen Typ aus.");
        const QString found = QStringLiteral("\r\nGewählter Controller wurde gefunden.");
        // 0 is Rarivo98 and 1 is Zoduda99. The serial bytes 0x12 0x34 0x56 show as "123456". A
        // Rarivo98 that answers shows no serial number, and any failure shows "-".
        QTest::newRow("Zoduda99") << 1 << 1 << false << found << "123456";
        QTest::newRow("Rarivo98") << 0 << 0 << false << found << "nicht verfügbar";
        QTest::newRow("Zoduda99 silent") << 1 << 1 << true << notFound << "-";
        QTest::newRow("Rarivo98 silent") << 0 << 0 << true << notFound << "-";
        QTest::newRow("Rarivo98 chosen, Zoduda99 there") << 1 << 0 << false << notFound << "-";
        QTest::newRow("Zoduda99 chosen, Rarivo98 there") << 0 << 1 << false << notFound << "-";
    }
    void deviceTestVerdicts()
    {
        QFETCH(int, simModel);
        QFETCH(int, chosenModel);
        QFETCH(bool, silent);
        QFETCH(QString, message);
        QFETCH(QString, serialRow);
        m_fix->sim->setModel(simModel == 0 ? Model::Rarivo98 : Model::Zoduda99);
        m_fix->sim->setSerialBytes(QByteArray("\x12\x34\x56", 3));
        m_fix->sim->setSilent(silent);
        // Registered for every row, the found rows included.
        m_fix->env.expectError(QStringLiteral("Gewählter Controller wurde nicht gefunden."));
        TConfig_Form form(*m_link);
        form.show();
        form.CT_Combobox->setCurrentIndex(chosenModel);
        // A preset text, to show the label is rewritten on every outcome.
        form.Serial_Label->setText(QStringLiteral("stale"));
        form.CT_Check_ButtonClick();
        // The OK box before the test, then the verdict.
        QCOMPARE(m_fix->env.messageTexts().size(), 2);
        QCOMPARE(m_fix->env.messageTexts().last(), message);
        QCOMPARE(form.Serial_Label->text(), serialRow);
        QCOMPARE(velm::settings().controller().modelIndex(), chosenModel); // the test stores the dialog's values
        const QByteArray name = chosenModel == 0 ? "Rarivo98" : "Zoduda99";
        // The log line names port, baud rate and the chosen model.
        QVERIFY(logText().contains("Ausführen : [Setup] PIController COM1,9600," + name));
        QVERIFY(!m_link->isOnline()); // started offline, left offline
        QVERIFY(!m_fix->sim->linkOpen());
    }

    void deviceTestWithPortInUseSaysSo()
    {
        m_fix->env.expectError(QStringLiteral("COM Port bereits belegt !"));
        // Opening the port fails as busy.
        m_fix->sim->setOpenFailure(SimulatedController::OpenFailure::Busy);
        TConfig_Form form(*m_link);
        form.show();
        form.CT_Check_ButtonClick();
        QCOMPARE(m_fix->env.messageTexts().size(), 2); // the OK box before the test, then the port's own text
        QCOMPARE(m_fix->env.messageTexts().last(), QStringLiteral("COM Port bereits belegt !"));
        // The port's text comes as an error box.
        QCOMPARE(m_fix->env.messages.last().kind, globalf::MessageKind::Error);
        QVERIFY(logText().contains("Ausführen : [Fehler] PIController COM1,9600,Zoduda99"));
        QCOMPARE(form.Serial_Label->text(), QStringLiteral("-"));
    }

    // The test goes through the link: an online program is online again afterwards with the
    // settings just stored, and the controller's rows show.
    void deviceTestLeavesAnOnlineLinkOnline()
    {
        // Online before the dialog opens.
        QVERIFY(m_link->connectController().online());
        QSignalSpy changes(m_link.get(), &device::ControllerLink::stateChanged);
        TConfig_Form form(*m_link);
        form.show();
        form.CT_Check_ButtonClick();
        QVERIFY(m_link->isOnline());
        QCOMPARE(form.HRev_Label->text(), QStringLiteral("HW2.1"));
        QCOMPARE(form.HerstID_Label->text(), QStringLiteral("Brelt"));
        QCOMPARE(changes.size(), 2); // offline for the test, online again
    }

    // Set up exactly as the README says: velm-sim on a pseudo-terminal, its path in VELM_COM1,
    // the dialog's model equal to the simulator's. The test must find what velm-cli finds.
    void deviceTestFindsTheSimulatorProgram_data()
    {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("serialRow");
        QTest::newRow("Rarivo98 (default)") << QStringList{} << 0 << "nicht verfügbar";
        QTest::newRow("Zoduda99 as in the README")
            << QStringList{"--model", "Zoduda99", "--serial", "123456", "--battery-volts", "9.2"} << 1 << "123456";
    }
    void deviceTestFindsTheSimulatorProgram()
    {
        QFETCH(QStringList, simArguments);
        QFETCH(int, model);
        QFETCH(QString, serialRow);
        // The real serial code talks to the simulator program through a pseudo-terminal.
        SimulatedController::uninstall(); // the real serial code, as in the program
        QProcess sim;
        sim.start(QStringLiteral(VELM_SIM_PATH), simArguments);
        QVERIFY(sim.waitForStarted(10000));
        // The simulator prints its terminal path as its first line.
        QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 10000);
        const QByteArray path = sim.readLine().trimmed();
        qputenv("VELM_COM1", path);
        // Real reply pauses against a peer in another process, longer than the program's own
        // so that a busy test machine does not decide the verdict.
        globalf::SetWaitFunction([](int ms) { QThread::msleep(static_cast<unsigned long>(ms * 3)); });

        TConfig_Form form(*m_link);
        form.show();
        form.CT_Combobox->setCurrentIndex(model);
        form.CT_Check_ButtonClick();
        // The environment is cleared and the process stopped before the checks, since a failing
        // check leaves the function at once.
        qunsetenv("VELM_COM1");
        sim.terminate();
        sim.waitForFinished(10000);
        QCOMPARE(m_fix->env.messageTexts().size(), 2);
        QCOMPARE(m_fix->env.messageTexts().last(), QStringLiteral("\r\nGewählter Controller wurde gefunden."));
        QCOMPARE(form.Serial_Label->text(), serialRow);
    }

    void portButtonInUse()
    {
        TConfig_Form form(*m_link);
        form.show();
        // Set after the dialog opened, so only the port button meets the busy port.
        m_fix->sim->setOpenFailure(SimulatedController::OpenFailure::Busy);
        m_fix->env.expectError(QStringLiteral("Dieser Port wird bereits verwendet."));
        form.COM2_RadioButtonClick();
        QCOMPARE(m_fix->env.messageTexts(), QStringList{QStringLiteral("\r\nDieser Port wird bereits verwendet.")});
        QVERIFY(logText().contains("Ausführen : [Fehler] Init COM2"));
        // The port setting is still COM1 (index 0).
        QCOMPARE(velm::settings().controller().portIndex(), 0); // the setting changes only with OK
    }

    void debugRecording0WritesExactly5000Lines()
    {
        // 0x123 is 291, the number on each line.
        m_fix->sim->setForceLevel(0x123);
        TConfig_Form form(*m_link);
        form.show();
        form.DebugRecording0();
        QFile file(TConfig_Form::DebugFilePath(QStringLiteral("test0.dat")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // 5000 lines, plus an empty part after the last line break.
        QCOMPARE(lines.size(), 5001); // the last line break ends the file
        // Lines end in CRLF, so splitting at '\n' leaves the '\r'.
        QCOMPARE(lines.first(), QByteArray("TRUE291\r"));
        QCOMPARE(m_fix->env.messageTexts().first(), QStringLiteral("Debug Mode\r\nFile = test0.dat"));
        QCOMPARE(form.TestStatus_Label->text(), QStringLiteral("Debug beendet."));
        QVERIFY(form.OK_Button->isEnabled());
        QVERIFY(!m_fix->sim->streaming());
    }

    void debugRecording0KeepsFailedReads()
    {
        // One sample, then the controller sends nothing more.
        m_fix->sim->setForceFunction([this](qint64) {
            m_fix->sim->setSilent(true);
            return std::uint16_t(0x123);
        });
        TConfig_Form form(*m_link);
        form.show();
        form.DebugRecording0();
        QFile file(TConfig_Form::DebugFilePath(QStringLiteral("test0.dat")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // A failed read still writes a line, marked FALSE and with the last value, 291: 1 + 4999
        // lines.
        QVERIFY(text.startsWith("TRUE291\r\nFALSE291\r\n"));
        QCOMPARE(text.count("FALSE291\r\n"), 4999);
    }

    void debugRecording1_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("256 values") << false;
        QTest::newRow("time-out") << true;
    }
    void debugRecording1()
    {
        QFETCH(bool, silent);
        // 0xabc gives the entries "0ABC ".
        m_fix->sim->setForceLevel(0xabc);
        if (silent) {
            // A Rarivo98 has no alternate start: it sends nothing.
            m_fix->sim->setModel(Model::Rarivo98);
            // Stored, so the dialog works with the same model as the simulator.
            velm::settings().controller().setModelIndex(0);
            globalf::SaveSettings();
            m_fix->env.expectError(QStringLiteral("Timeout !"));
        }
        TConfig_Form form(*m_link);
        form.show();
        form.DebugRecording1();
        QFile file(TConfig_Form::DebugFilePath(QStringLiteral("Test1.dat")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        if (silent) {
            // On a time-out the file is created but stays empty.
            QVERIFY(text.isEmpty());
            QCOMPARE(m_fix->env.messageTexts().last(), QStringLiteral("\r\nTimeout !"));
        } else {
            QCOMPARE(text, QByteArray("0ABC ").repeated(256));
            QVERIFY(m_fix->sim->streaming()); // no stop command after the alternate start
        }
        // The same status in both cases.
        QCOMPARE(form.TestStatus_Label->text(), QStringLiteral("Debug 1 beendet."));
    }

    // Moving over a control writes its hint into its tab's hint label, where it stays.
    void hints()
    {
        TConfig_Form form(*m_link);
        // The event is sent straight to the control, so no mouse is needed.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(form.CB_Sound, &enter);
        QCOMPARE(form.Hinweis_Label->text(), QStringLiteral("Ist diese Option aktiviert, erhält der Schütze ein akustisches "
                                                            "Signal über das Ergebnis seines Versuches."));
        // The controller's hint goes to the other tab's label and leaves the first label as it
        // was.
        QCoreApplication::sendEvent(form.Controller_Label, &enter);
        QVERIFY(
            form.Hinweis_Label2->text().startsWith(QStringLiteral("Wählen Sie hier den verwendetet Controllertyp aus.")));
        QVERIFY(form.Hinweis_Label->text().startsWith(QStringLiteral("Ist diese Option"))); // kept
        // Clicking the group box puts back the general prompt.
        form.Allg_GroupBoxClick();
        QCOMPARE(form.Hinweis_Label->text(),
                 QStringLiteral("Für nähere Informationen den Mousezeiger über das gewünschte Thema bewegen."));
    }

    void linksGoToTheSystemOpener()
    {
        TConfig_Form form(*m_link);
        form.Info_WWWLabelClick();
        form.Info_ProblemMailLabelClick();
        // The fixture records the links instead of opening them.
        const QList<QUrl> &opened = m_fix->env.openedLinks;
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0].scheme(), QStringLiteral("https"));
        QCOMPARE(opened[1].scheme(), QStringLiteral("mailto"));
        QVERIFY(logText().contains("Ausführen : Verbinden mit Webseite"));
        QVERIFY(logText().contains("Ausführen : Senden E-Mail"));
    }
};

// A full application object, since the tests build widgets.
QTEST_MAIN(ConfigFormTest)
#include "tst_config_form.moc"
