// The two calibration procedures against the in-process simulator: the arithmetic, the
// failed measurements, the connection failures, the refused factors and the weight entry.

#include "calibration/calibration.h"
#include "calibration/skl_form.h"
#include "device/controller_link.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/settings.h"
#include "simulator/simulated_controller.h"
#include "support/simulator_fixture.h"

#include <QLineEdit>
#include <QtTest>

using namespace velm;

using sim::Model;
using sim::SimulatedController;
using velmtest::logText;

namespace {
// Stands in for the calibration dialog and records every call the procedures make, so a test can
// compare the exact order of status texts and of control and page toggles; onStatus lets a test
// act at a chosen moment of the run.
struct FakeHost : calibration::CalibrationHost {
    QStringList statuses;
    QVector<bool> controls;
    QVector<bool> pages;
    bool characteristicEnabled = false;
    // Runs when the status changes, between connecting and the start command among others.
    std::function<void(const QString &)> onStatus;
    // Each call appends, so {false, true} means the controls were locked once and freed once.
    void setCalibrationControlsEnabled(bool enabled) override { controls << enabled; }
    void setStatusText(const QString &text) override
    {
        statuses << text;
        if (onStatus)
            onStatus(text);
    }
    void setPageChangeAllowed(bool allowed) override { pages << allowed; }
    void enableCharacteristicItem() override { characteristicEnabled = true; }
};

} // namespace

// Qt Test runs init before and cleanup after every test function, so each one starts with a fresh
// simulator, fresh settings and a link with a stopped clock.
class CalibrationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::SimulatorFixture> m_fix;
    std::unique_ptr<device::ControllerLink> m_link;
    // Simulated milliseconds handed to the link through setClock; they only advance when
    // m_clockRuns is set.
    qint64 m_now = 0;
    bool m_clockRuns = false; // each look at the clock moves it on by 1 ms

private Q_SLOTS:
    void init()
    {
        m_fix = std::make_unique<velmtest::SimulatorFixture>();
        // Every test talks to a Zoduda99 unless it changes the model itself.
        m_fix->sim->setModel(Model::Zoduda99);
        velmtest::SimulatorFixture::useZodudaOnCom1();
        m_now = 0;
        m_clockRuns = false;
        m_link = std::make_unique<device::ControllerLink>();
        // With the clock standing, no time-out measured by this clock can run out, so only a count
        // of tries can end a measurement; with it running, every read adds 1 ms.
        m_link->setClock([this] { return m_clockRuns ? ++m_now : m_now; });
    }
    void cleanup()
    {
        // The link is destroyed before the fixture, the reverse of the order they were made in.
        m_link.reset();
        m_fix.reset();
    }

    void arithmetic_data()
    {
        QTest::addColumn<int>("zero");
        QTest::addColumn<int>("mean");
        QTest::addColumn<int>("weight");
        QTest::addColumn<double>("factor");
        // The factor is (mean - zero) / weight, here (1600 - 1000) / 100 = 6.0.
        QTest::newRow("loaded") << 1000 << 1600 << 100 << 6.0;
        // 654.36 fits the difference wrapping to 16 bits: (900 - 1000 + 65536) / 100 = 65436 /
        // 100.
        QTest::newRow("below zero wraps") << 1000 << 900 << 100 << 654.36;
        // The arithmetic itself accepts 0; refusing it is left to RunCharacteristic, see
        // unusableFactorIsRefused.
        QTest::newRow("equal gives 0") << 1000 << 1000 << 100 << 0.0;
    }
    void arithmetic()
    {
        QFETCH(int, zero);
        QFETCH(int, mean);
        QFETCH(int, weight);
        QFETCH(double, factor);
        QCOMPARE(calibration::FactorFromMean(mean, zero, weight), factor);
        // 409980 / 200 = 2049.9, truncated to 2049.
        QCOMPARE(calibration::TruncatedMean(409980, 200), 2049); // 2049.9 is cut, not rounded
    }

    void zeroPointMeasuresTheTruncatedMean()
    {
        // 180 samples at 2050 and 20 at 2049: mean 2049.9.
        m_fix->sim->setForceFunction([](qint64 ms) { return std::uint16_t((ms / 10) % 10 == 0 ? 2049 : 2050); });
        FakeHost host;
        // True means a new zero point was stored; the failure tests expect false.
        QVERIFY(calibration::RunZeroPoint(*m_link, host));
        QCOMPARE(velm::settings().sensor().zero(), 2049);
        // The confirmation question comes first, then the report of the stored value.
        QCOMPARE(m_fix->env.messageTexts(), (QStringList{calibration::ZeroPointConfirmationText(),
                                                         QStringLiteral("\r\nDer Nullpunkt wurde auf 2049 festgelegt.")}));
        QCOMPARE(host.statuses,
                 (QStringList{QStringLiteral("Justierung läuft...bitte warten"), QStringLiteral("Justierung beendet.")}));
        QCOMPARE(host.controls, (QVector<bool>{false, true}));
        QCOMPARE(host.pages, (QVector<bool>{false, true}));
        QVERIFY(host.characteristicEnabled);
        QVERIFY(m_link->isOnline());       // the link stays connected
        QVERIFY(!m_fix->sim->streaming()); // stopped again
    }

    void zeroPointDeclinedChangesNothing()
    {
        // Cancel answers the confirmation question, so the procedure stops before it connects.
        m_fix->env.scriptedAnswers = {globalf::MessageAnswer::Cancel};
        FakeHost host;
        QVERIFY(!calibration::RunZeroPoint(*m_link, host));
        // -1 is the zero point a fresh fixture starts with, so it shows nothing was written.
        QCOMPARE(velm::settings().sensor().zero(), -1);
        // The port was never opened, which shows that declining ends the run before any
        // connection.
        QCOMPARE(m_fix->sim->openCount(), 0);
        // Page changes are still locked and freed again even though nothing was measured.
        QCOMPARE(host.pages, (QVector<bool>{false, true}));
    }

    void characteristicFromZeroAndMean()
    {
        // The characteristic uses the stored zero point, so it is set first: (1600 - 1000) / 100 =
        // 6.0.
        velm::settings().sensor().setZero(1000);
        m_fix->sim->setForceLevel(1600);
        FakeHost host;
        QVERIFY(calibration::RunCharacteristic(*m_link, host, 100));
        QCOMPARE(velm::settings().sensor().factor(), 6.0);
        QCOMPARE(m_fix->env.messageTexts().last(),
                 QStringLiteral("\r\nDer Skalierungsfaktor wurde auf %1 festgelegt.").arg(QLocale().toString(6.0, 'f', 3)));
        QVERIFY(host.pages.isEmpty()); // the characteristic leaves the tabs alone
    }

    // A factor of 0 (the mean equals the zero point) would make every later conversion divide
    // by zero; one beyond what the settings accept would be dropped at the next start. Both
    // are refused and the previous factor stays.
    void unusableFactorIsRefused_data()
    {
        QTest::addColumn<int>("mean");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("message");
        // A mean of 1000 equals the zero point: (1000 - 1000) / 100 = 0.
        QTest::newRow("0") << 1000 << 100 << calibration::ZeroFactorRefusedText();
        // (3000 - 1000) / 1 = 2000, above the upper bound of 1000 named in the message.
        QTest::newRow("2000 per gram")
            << 3000 << 1
            << calibration::CharacteristicFailedText(
                   QStringLiteral("Der gemessene Skalierungsfaktor %1 liegt außerhalb von %2 bis %3.")
                       .arg(globalf::FormatSensorFactor(2000.0), QLocale().toString(0.1), QLocale().toString(1000)));
    }
    void unusableFactorIsRefused()
    {
        QFETCH(int, mean);
        QFETCH(int, weight);
        QFETCH(QString, message);
        velm::settings().sensor().setZero(1000);
        // 5.5 is the earlier factor that must survive the refusal.
        velm::settings().sensor().setFactor(5.5);
        m_fix->sim->setForceLevel(std::uint16_t(mean));
        // Marks this error as one the test expects, so showing it does not fail the test.
        m_fix->env.expectError(message);
        FakeHost host;
        QVERIFY(!calibration::RunCharacteristic(*m_link, host, weight));
        QCOMPARE(velm::settings().sensor().factor(), 5.5);
        QCOMPARE(m_fix->env.messageTexts(), QStringList{message});
        // The refusal is shown as an error box, not as information.
        QCOMPARE(m_fix->env.messages.last().kind, globalf::MessageKind::Error);
    }

    // A measurement that fails keeps the previous value, says why and sets nothing: a
    // made-up zero point or factor would make every later gram wrong.
    void failedMeasurementKeepsTheValue_data()
    {
        QTest::addColumn<bool>("zeroPoint");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("why");
        QTest::addColumn<bool>("online");
        const QString timeout = QStringLiteral("Timeout ! Das Gerät hat nicht genügend Meßwerte geliefert.");
        const QString silent = QStringLiteral(
            "Das Gerät liefert keine Meßwerte. Bitte prüfen Sie die Verbindung zum Gerät.");
        const QString pulled = QStringLiteral(
            "Die Verbindung zum Gerät ist unterbrochen: der COM-Port antwortet nicht mehr.\r\n"
            "Bitte prüfen Sie Kabel und Adapter.");
        QTest::newRow("zero point, too few samples") << true << "slow" << timeout << true;
        QTest::newRow("zero point, controller falls silent") << true << "silent" << silent << false;
        QTest::newRow("zero point, adapter pulled") << true << "pulled" << pulled << false;
        QTest::newRow("characteristic, too few samples") << false << "slow" << timeout << true;
        QTest::newRow("characteristic, controller falls silent") << false << "silent" << silent << false;
    }
    void failedMeasurementKeepsTheValue()
    {
        QFETCH(bool, zeroPoint);
        QFETCH(QString, fault);
        QFETCH(QString, why);
        QFETCH(bool, online);
        velm::settings().sensor().setZero(1000);
        velm::settings().sensor().setFactor(5.5);
        // 50 samples, then the fault.
        m_fix->sim->setForceFunction([this, fault](qint64 ms) {
            // Samples come every 10 ms of simulated time, so those at 0 to 480 ms are the 50 good
            // ones.
            if (ms >= 490) {
                // "pulled" makes the port itself disappear; any other fault only stops the
                // answers.
                if (fault == QLatin1String("pulled"))
                    m_fix->sim->vanish();
                else
                    m_fix->sim->setSilent(true);
            }
            return std::uint16_t(1600);
        });
        // Too few samples: the controller answers slowly, never long silent (the clock stands).
        m_clockRuns = fault != QLatin1String("slow");
        m_fix->env.expectError(why);
        FakeHost host;
        const bool changed = zeroPoint ? calibration::RunZeroPoint(*m_link, host)
                                       : calibration::RunCharacteristic(*m_link, host, 100);
        QVERIFY(!changed);
        QCOMPARE(velm::settings().sensor().zero(), 1000);
        QCOMPARE(velm::settings().sensor().factor(), 5.5);
        QCOMPARE(m_fix->env.messageTexts().last(),
                 zeroPoint ? calibration::ZeroPointFailedText(why) : calibration::CharacteristicFailedText(why));
        QCOMPARE(m_fix->env.messages.last().kind, globalf::MessageKind::Error);
        QVERIFY(logText().contains(zeroPoint ? "Ausführen : [Fehler] Nullpunkt" : "Ausführen : [Fehler] Kennlinie"));
        QVERIFY(!logText().contains("festgelegt"));
        // Only too few samples leaves the link connected; silence and a vanished port both take it
        // offline.
        QCOMPARE(m_link->isOnline(), online);
        // Unlike a connection failure, a failed measurement did lock the controls, and they must
        // be freed again.
        QCOMPARE(host.controls, (QVector<bool>{false, true})); // the dialog is free again
        // The characteristic item stays disabled because no zero point was measured.
        QVERIFY(!host.characteristicEnabled);
        // Nothing reaches the store either.
        globalf::LoadSettings();
        QCOMPARE(velm::settings().sensor().zero(), -1);
    }

    // Bytes of an earlier stream still waiting when the measurement starts belong to no
    // sample of it.
    void leftoverSamplesAreNotAveraged()
    {
        m_fix->sim->setForceLevel(1200);
        FakeHost host;
        // The stray bytes go out once the status shows the measurement running, which is after
        // connecting and before the start command.
        host.onStatus = [this](const QString &status) {
            if (status != QStringLiteral("Justierung läuft...bitte warten"))
                return;
            for (int i = 0; i < 10; ++i) { // level 3000
                m_fix->sim->sendStrayByte(0x0B);
                m_fix->sim->sendStrayByte(0xB8);
            }
        };
        // MeasureMeanLevel returns the mean without storing it, so the result can be checked on
        // its own.
        const calibration::MeanResult result = calibration::MeasureMeanLevel(*m_link, host);
        QCOMPARE(result.status, calibration::MeanStatus::Measured);
        // Ten stray samples at 3000 among the real ones at 1200 would shift the mean; an exact
        // 1200 shows they were dropped.
        QCOMPARE(result.mean, 1200);
    }

    // The last sample arriving on the last try still counts as a time-out.
    void lastSampleOnTheLastTryIsATimeOut()
    {
        m_fix->sim->setForceLevel(1200);
        m_fix->env.expectError(QStringLiteral("Timeout !"));
        FakeHost host;
        // The third argument limits the tries; with exactly SamplesPerMean of them the last sample
        // comes on the last try and counts as a time-out.
        calibration::MeanResult result = calibration::MeasureMeanLevel(*m_link, host, calibration::SamplesPerMean);
        QCOMPARE(result.status, calibration::MeanStatus::TimedOut);
        // One try more leaves room, and the same samples give a result.
        result = calibration::MeasureMeanLevel(*m_link, host, calibration::SamplesPerMean + 1);
        QCOMPARE(result.status, calibration::MeanStatus::Measured);
        QCOMPARE(result.mean, 1200);
    }

    // The settings hold only known model indices, so a failed connection here is the probe's.
    void connectionFailuresLeaveTheValues()
    {
        const QString message = QStringLiteral("\r\nFehler beim Verbindungsaufbau mit dem Gerät.");
        // Silent before the connection, the controller never answers the probe, so the run fails
        // while connecting.
        m_fix->sim->setSilent(true); // a Zoduda99 without a serial number reply
        m_fix->env.expectError(message);
        FakeHost host;
        // Connecting comes after the confirmation question, which the fixture answers with its
        // default.
        QVERIFY(!calibration::RunZeroPoint(*m_link, host));
        QCOMPARE(velm::settings().sensor().zero(), -1);
        QCOMPARE(m_fix->env.messageTexts().last(), message);
        QVERIFY(!host.characteristicEnabled);
        // The run failed before measuring, so the controls were never locked or freed.
        QVERIFY(host.controls.isEmpty());
        QCOMPARE(host.pages, (QVector<bool>{false, true}));
    }

    void portFailureIsShownWithItsTextAndTabsFreed()
    {
        m_fix->env.expectError(QStringLiteral("COM Port bereits belegt !"));
        // Opening the port fails as if another program held it.
        m_fix->sim->setOpenFailure(SimulatedController::OpenFailure::Busy);
        FakeHost host;
        QVERIFY(!calibration::RunZeroPoint(*m_link, host));
        // The port's own failure text is shown as it is, without the connection failure text.
        QCOMPARE(m_fix->env.messageTexts().last(), QStringLiteral("COM Port bereits belegt !"));
        QCOMPARE(host.pages, (QVector<bool>{false, true}));
        QCOMPARE(velm::settings().sensor().zero(), -1);
    }

    void weightEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("weight");
        // An empty field aborts the dialog with weight 0 and an error message.
        QTest::newRow("blank") << "" << int(TSKL_Form::AbortResult) << 0;
        // "000" parses to 0 and is treated like a blank entry.
        QTest::newRow("000") << "000" << int(TSKL_Form::AbortResult) << 0;
        // Leading zeros are accepted: "050" gives 50 grams.
        QTest::newRow("050") << "050" << int(QDialog::Accepted) << 50;
        QTest::newRow("short 5") << "5" << int(QDialog::Accepted) << 5;
        QTest::newRow("100") << "100" << int(QDialog::Accepted) << 100;
    }
    void weightEntry()
    {
        QFETCH(QString, typed);
        QFETCH(int, result);
        QFETCH(int, weight);
        // Expected in every row, though only rows with weight 0 show it, as the last check makes
        // sure.
        m_fix->env.expectError(QStringLiteral("Falsche Gewichtseingabe !"));
        TSKL_Form form;
        form.Gewicht_MaskEdit->setText(typed);
        // The OK handler is called directly, so the test needs no event loop or click.
        form.OK_ButtonClick();
        QCOMPARE(form.result(), result);
        QCOMPARE(form.CalibrationWeight, weight);
        QCOMPARE(m_fix->env.messageTexts(),
                 weight == 0 ? QStringList{QStringLiteral("Falsche Gewichtseingabe !")} : QStringList{});
    }
};

// QTEST_MAIN creates the application object the dialogs in weightEntry need and runs every private
// slot as a test.
QTEST_MAIN(CalibrationTest)
#include "tst_calibration.moc"
