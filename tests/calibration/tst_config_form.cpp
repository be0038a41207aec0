// The settings dialog: opening and OK, the live test's plot and rows, the device test's
// verdicts, the port buttons and the debug recordings, against the in-process simulator.

#include "calibration/config_form.h"
#include "calibration/live_test.h"
#include "calibration/skl_form.h"
#include "device/velm_io.h"
#include "shared/fast_timer.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "simulator/simulated_controller.h"
#include "support/test_environment.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

using velmsim::Model;
using velmsim::SimulatedController;

namespace {
QByteArray logText()
{
    QFile file(globalf::LogFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stands in for the main window: going online opens the link and probes.
struct FakeMainWindow : globalf::MainWindowPort {
    int onlineCalls = 0;
    void goOnline() override
    {
        ++onlineCalls;
        if (Velm_IO::OpenDeviceLink(globalv::ComPortIndex, 0, globalv::ControllerModelIndex) && Velm_IO::ControllerOnline())
            globalv::OfflineMode = false;
    }
    void showHelpPage(const QString &) override {}
    void showActiveShooter() override {}
};
} // namespace

// Takes the links the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

class ConfigFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::TestEnvironment> m_env;
    std::shared_ptr<SimulatedController> m_sim;
    FakeMainWindow m_main;

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<velmtest::TestEnvironment>();
        Velm_IO::ResetForTests();
        m_sim = SimulatedController::install();
        m_sim->setModel(Model::Zoduda99);
        m_main = FakeMainWindow{};
        globalf::RegisterMainWindow(&m_main);
        globalv::ComPortIndex = 0;
        globalv::ControllerModelIndex = 1;
        globalv::LogEnabled = true;
        globalf::SaveSettings();
    }
    void cleanup()
    {
        SimulatedController::uninstall();
        Velm_IO::ResetForTests();
        m_sim.reset();
        m_env.reset();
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
        QTest::newRow("net 0 runs 1 px above the bottom") << 100.0 / 3000 << 0 << 0 << false << 1 << 99;
        QTest::newRow("100 g with factor 6") << 100.0 / 3000 << 600 << 10 << false << 17 << 83;
        QTest::newRow("over the top") << 100.0 / 3000 << 4000 << 10 << false << 99 << 1;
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
        const calibration::PlotStep step = calibration::NextPlotStep(x, scale, std::uint16_t(net), 385, 100);
        QCOMPARE(step.restart, restart);
        QCOMPARE(step.plotHeight, height);
        QCOMPARE(x, restart ? 0 : xBefore + 1);
        if (!restart)
            QCOMPARE(step.y, y);
        QCOMPARE(calibration::TestPlotScale(100, 6.0), 100.0 / 3000);
        QCOMPARE(calibration::TestPlotScale(100, 0.0), 0.0);
    }

    void rows()
    {
        QLocale::setDefault(QLocale(QLocale::German));
        const QStringList rows = calibration::TestDataRows(1600, 600, 1000, 17, 6.0);
        QLocale::setDefault(QLocale::c());
        QCOMPARE(rows, (QStringList{"0258", "1600", "600", "1000", "17", "100", "100,0"}));
        QCOMPARE(calibration::Hex4(0x0abc), QStringLiteral("0ABC"));
    }

    // ---- The dialog -------------------------------------------------------------------------

    void openingTakesTheStoredSettings()
    {
        TConfig_Form form;
        form.show();
        QVERIFY(!form.Kennlinie1->isEnabled()); // never calibrated
        QVERIFY(form.COM1_RadioButton->isChecked());
        QCOMPARE(form.CT_Combobox->currentText(), QStringLiteral("Zoduda99"));
        QCOMPARE(form.SensAnz_Label->text(), QStringLiteral("50"));
        const int shotTab = form.Options_PageControl->indexOf(form.ShotSensor_TabSheet);
        QVERIFY(!form.Options_PageControl->isTabVisible(shotTab));
        QVERIFY(!form.Options_PageControl->isTabEnabled(shotTab));
        form.close();
    }

    // Calibrate, then OK: zero point, factor and device path reach the store.
    void calibrateAndOkStoresEverything()
    {
        TConfig_Form form;
        TSKL_Form skl;
        form.SKL_Form = &skl;
        form.show();
        m_sim->setForceLevel(1000);
        form.Nullpunkt1Click();
        QCOMPARE(globalv::SensorZero, 1000);
        QVERIFY(form.Kennlinie1->isEnabled());
        QVERIFY(form.Options_PageControl->isTabEnabled(2));

        m_sim->setForceLevel(1600);
        globalf::SetModalRunner([](QDialog &dialog) {
            auto &weight = static_cast<TSKL_Form &>(dialog);
            weight.Gewicht_MaskEdit->setText(QStringLiteral("100"));
            weight.OK_ButtonClick();
            return weight.result();
        });
        form.Kennlinie1Click();
        QCOMPARE(globalv::SensorFactor, 6.0);

        form.COM1_DeviceComboBox->setEditText(QStringLiteral("/dev/ttyUSB0"));
        form.Ben_Edit->setText(QStringLiteral("Trainer"));
        form.OK_ButtonClick();
        QCOMPARE(form.result(), int(QDialog::Accepted));

        globalv::resetToDefaults();
        globalf::LoadSettings();
        QCOMPARE(globalv::SensorZero, 1000);
        QCOMPARE(globalv::SensorFactor, 6.0);
        QCOMPARE(globalv::UserName, QStringLiteral("Trainer"));
        QCOMPARE(Velm_IO::StoredDevicePath(0), QStringLiteral("/dev/ttyUSB0"));
        QVERIFY(logText().contains("Ausführen : Einstellungen speichern"));
    }

    void cancelKeepsCalibrationInMemoryOnly()
    {
        TConfig_Form form;
        form.show();
        m_sim->setForceLevel(1234);
        form.Nullpunkt1Click();
        form.Cancel_Button->click();
        QCOMPARE(globalv::SensorZero, 1234);
        globalf::LoadSettings();
        QCOMPARE(globalv::SensorZero, -1);
    }

    void liveTestPlotsAndShowsGrams()
    {
        globalv::SensorZero = 1000;
        globalv::SensorFactor = 6.0;
        globalf::SaveSettings();
        TConfig_Form form;
        form.show();
        form.Options_PageControl->setCurrentIndex(2);
        m_sim->setForceLevel(1600);
        form.Starten1Click();
        QCOMPARE(m_main.onlineCalls, 1);
        QVERIFY(form.Messtimer->isRunning());
        QVERIFY(form.Datentimer->isRunning());
        QVERIFY(!form.OK_Button->isEnabled());
        QVERIFY(!form.Options_PageControl->isTabEnabled(0));
        QVERIFY(form.Beenden1->isEnabled());
        QVERIFY(!form.Starten1->isEnabled());
        for (int i = 0; i < 5; ++i)
            form.Messtimer->tick();
        form.Datentimer->tick();
        QCOMPARE(form.TestPlotX, 5);
        QCOMPARE(form.MW_PaintBox->penPosition(), QPoint(5, 83));
        QCOMPARE(form.Gramm_Label->text(), QLocale().toString(100.0, 'f', 1));
        QCOMPARE(form.SDezAnz_Label->text(), QStringLiteral("1600"));
        QCOMPARE(form.SMSAnz_Label->text(), QStringLiteral("100"));

        form.DebugRecording0(); // F10 while the test reads the stream: ignored
        QVERIFY(!QFile::exists(TConfig_Form::DebugFilePath(QStringLiteral("test0.dat"))));

        form.Beenden1Click();
        QVERIFY(!form.Messtimer->isRunning());
        QVERIFY(form.OK_Button->isEnabled());
        QVERIFY(form.Options_PageControl->isTabEnabled(0));
        QVERIFY(form.Kennlinie1->isEnabled());
        QVERIFY(!m_sim->streaming());
        QCOMPARE(form.TestStatus_Label->text(), QStringLiteral("Test beendet."));
    }

    void liveTestStaysIdleWhenGoingOnlineFails()
    {
        m_sim->setSilent(true);
        TConfig_Form form;
        form.show();
        form.Starten1Click();
        QVERIFY(!form.Messtimer->isRunning());
        QVERIFY(form.OK_Button->isEnabled());
        QVERIFY(form.Starten1->isEnabled());
    }

    void deviceTestVerdicts_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("serialRow");
        QTest::newRow("Zoduda99 with 99") << 1 << QByteArray("\x99\x01\x23", 3) << "\r\nGewählter Controller wurde gefunden."
                                          << "99123";
        QTest::newRow("Zoduda99 without 99") << 1 << QByteArray("\x12\x34\x56", 3)
                                             << "Gewählter Controller wurde nicht gefunden.\r\nBitte wählen Sie einen anderen Typ aus."
                                             << "-";
        QTest::newRow("Rarivo98 never") << 0 << QByteArray("\x98\x98\x98", 3)
                                        << "Gewählter Controller wurde nicht gefunden.\r\nBitte wählen Sie einen anderen Typ aus."
                                        << "-";
    }
    void deviceTestVerdicts()
    {
        QFETCH(int, model);
        QFETCH(QByteArray, serial);
        QFETCH(QString, message);
        QFETCH(QString, serialRow);
        m_sim->setModel(model == 0 ? Model::Rarivo98 : Model::Zoduda99);
        m_sim->setSerialBytes(serial);
        m_env->expectError(QStringLiteral("Gewählter Controller wurde nicht gefunden."));
        TConfig_Form form;
        form.show();
        form.CT_Combobox->setCurrentIndex(model);
        form.Serial_Label->setText(QStringLiteral("stale"));
        form.CT_Check_ButtonClick();
        QCOMPARE(m_env->messageTexts().size(), 2);
        QCOMPARE(m_env->messageTexts().last(), message);
        QCOMPARE(form.Serial_Label->text(), serialRow);
        QCOMPARE(globalv::ControllerModelIndex, model); // the test stores the dialog's values
        const QByteArray name = model == 0 ? "Rarivo98" : "Zoduda99";
        QVERIFY(logText().contains("Ausführen : [Setup] PIController COM1,9600," + name));
    }

    void deviceTestWithPortInUseOnlyLogs()
    {
        m_sim->setOpenFailure(SimulatedController::OpenFailure::Busy);
        TConfig_Form form;
        form.show();
        form.CT_Check_ButtonClick();
        QCOMPARE(m_env->messageTexts().size(), 1); // the OK box before the test
        QVERIFY(logText().contains("Ausführen : [Fehler] PIController "));
    }

    // The test leaves the controller offline; a main window that was online connects again.
    void deviceTestReconnectsAnOnlineMainWindow()
    {
        m_sim->setSerialBytes(QByteArray("\x99\x01\x23", 3));
        globalv::OfflineMode = false;
        TConfig_Form form;
        form.show();
        form.CT_Check_ButtonClick();
        QCOMPARE(m_main.onlineCalls, 1);
        QVERIFY(!globalv::OfflineMode);
        QVERIFY(Velm_IO::DeviceOnline);
    }

    void portButtonInUse()
    {
        TConfig_Form form;
        form.show();
        m_sim->setOpenFailure(SimulatedController::OpenFailure::Busy);
        m_env->expectError(QStringLiteral("Dieser Port wird bereits verwendet."));
        form.COM2_RadioButtonClick();
        QCOMPARE(m_env->messageTexts(), QStringList{QStringLiteral("\r\nDieser Port wird bereits verwendet.")});
        QVERIFY(logText().contains("Ausführen : [Fehler] Init COM2"));
        QCOMPARE(globalv::ComPortIndex, 0); // the setting changes only with OK
    }

    void debugRecording0WritesExactly5000Lines()
    {
        m_sim->setForceLevel(0x123);
        TConfig_Form form;
        form.show();
        form.DebugRecording0();
        QFile file(TConfig_Form::DebugFilePath(QStringLiteral("test0.dat")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 5001); // the last line break ends the file
        QCOMPARE(lines.first(), QByteArray("TRUE291\r"));
        QCOMPARE(m_env->messageTexts().first(), QStringLiteral("Debug Mode\r\nFile = test0.dat"));
        QCOMPARE(form.TestStatus_Label->text(), QStringLiteral("Debug beendet."));
        QVERIFY(form.OK_Button->isEnabled());
        QVERIFY(!m_sim->streaming());
    }

    void debugRecording0KeepsFailedReads()
    {
        m_sim->setModel(Model::Rarivo98);
        globalv::ControllerModelIndex = 0;
        globalf::SaveSettings(); // the dialog loads the store when it opens
        m_sim->setSilent(true);
        TConfig_Form form;
        form.show();
        form.DebugRecording0();
        QFile file(TConfig_Form::DebugFilePath(QStringLiteral("test0.dat")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QCOMPARE(text.count("FALSE0\r\n"), 5000);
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
        m_sim->setForceLevel(0xabc);
        if (silent) {
            m_sim->setModel(Model::Rarivo98);
            globalv::ControllerModelIndex = 0;
            globalf::SaveSettings();
            m_sim->setSilent(true);
            m_env->expectError(QStringLiteral("Timeout !"));
        }
        TConfig_Form form;
        form.show();
        form.DebugRecording1();
        QFile file(TConfig_Form::DebugFilePath(QStringLiteral("Test1.dat")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        if (silent) {
            QVERIFY(text.isEmpty());
            QCOMPARE(m_env->messageTexts().last(), QStringLiteral("\r\nTimeout !"));
        } else {
            QCOMPARE(text, QByteArray("0ABC ").repeated(256));
            QVERIFY(m_sim->streaming()); // no stop command after the alternate start
        }
        QCOMPARE(form.TestStatus_Label->text(), QStringLiteral("Debug 1 beendet."));
    }

    // Moving over a control writes its hint into its tab's hint label, where it stays.
    void hints()
    {
        TConfig_Form form;
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(form.CB_Sound, &enter);
        QCOMPARE(form.Hinweis_Label->text(), QStringLiteral("Ist diese Option aktiviert, erhält der Schütze ein akustisches "
                                                            "Signal über das Ergebnis seines Versuches."));
        QCoreApplication::sendEvent(form.Controller_Label, &enter);
        QVERIFY(form.Hinweis_Label2->text().startsWith(QStringLiteral("Wählen Sie hier den verwendetet Controllertyp aus.")));
        QVERIFY(form.Hinweis_Label->text().startsWith(QStringLiteral("Ist diese Option"))); // kept
        form.Allg_GroupBoxClick();
        QCOMPARE(form.Hinweis_Label->text(),
                 QStringLiteral("Für nähere Informationen den Mousezeiger über das gewünschte Thema bewegen."));
    }

    void linksGoToTheDesktopHandler()
    {
        UrlCatcher catcher;
        QList<QUrl> &opened = catcher.urls;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
        TConfig_Form form;
        form.Info_WWWLabelClick();
        form.Info_ProblemMailLabelClick();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0].scheme(), QStringLiteral("https"));
        QCOMPARE(opened[1].scheme(), QStringLiteral("mailto"));
        QVERIFY(logText().contains("Ausführen : Verbinden mit Webseite"));
        QVERIFY(logText().contains("Ausführen : Senden E-Mail"));
    }
};

QTEST_MAIN(ConfigFormTest)
#include "tst_config_form.moc"
