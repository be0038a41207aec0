// The two calibration procedures against the in-process simulator: the arithmetic, the
// time-outs, the connection failures, the refused zero factor and the weight entry.

#include "calibration/calibration.h"
#include "calibration/skl_form.h"
#include "device/velm_io.h"
#include "shared/globalv.h"
#include "simulator/simulated_controller.h"
#include "support/test_environment.h"

#include <QLineEdit>
#include <QtTest>

using velmsim::Model;
using velmsim::SimulatedController;

namespace {
struct FakeHost : calibration::CalibrationHost {
    QStringList statuses;
    QVector<bool> controls;
    QVector<bool> pages;
    bool characteristicEnabled = false;
    void setCalibrationControlsEnabled(bool enabled) override { controls << enabled; }
    void setStatusText(const QString &text) override { statuses << text; }
    void setPageChangeAllowed(bool allowed) override { pages << allowed; }
    void enableCharacteristicItem() override { characteristicEnabled = true; }
};

const QString kTimeout = QStringLiteral("\r\nTimeout !");
} // namespace

class CalibrationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::TestEnvironment> m_env;
    std::shared_ptr<SimulatedController> m_sim;

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<velmtest::TestEnvironment>();
        Velm_IO::ResetForTests();
        m_sim = SimulatedController::install();
        m_sim->setModel(Model::Zoduda99);
        globalv::ComPortIndex = 0;
        globalv::ControllerModelIndex = 1;
        globalv::LogEnabled = true;
    }
    void cleanup()
    {
        SimulatedController::uninstall();
        Velm_IO::ResetForTests();
        m_sim.reset();
        m_env.reset();
    }

    void arithmetic_data()
    {
        QTest::addColumn<int>("zero");
        QTest::addColumn<int>("mean");
        QTest::addColumn<int>("weight");
        QTest::addColumn<double>("factor");
        QTest::newRow("loaded") << 1000 << 1600 << 100 << 6.0;
        QTest::newRow("below zero wraps") << 1000 << 900 << 100 << 654.36;
        QTest::newRow("equal gives 0") << 1000 << 1000 << 100 << 0.0;
    }
    void arithmetic()
    {
        QFETCH(int, zero);
        QFETCH(int, mean);
        QFETCH(int, weight);
        QFETCH(double, factor);
        QCOMPARE(calibration::FactorFromMean(mean, zero, weight), factor);
        QCOMPARE(calibration::TruncatedMean(409980, 200), 2049); // 2049.9 is cut, not rounded
    }

    void zeroPointMeasuresTheTruncatedMean()
    {
        // 180 samples at 2050 and 20 at 2049: mean 2049.9.
        m_sim->setForceFunction([](qint64 ms) { return std::uint16_t((ms / 10) % 10 == 0 ? 2049 : 2050); });
        FakeHost host;
        QVERIFY(calibration::RunZeroPoint(host));
        QCOMPARE(globalv::SensorZero, 2049);
        QCOMPARE(m_env->messageTexts(),
                 (QStringList{calibration::ZeroPointConfirmationText(), QStringLiteral("\r\nDer Nullpunkt wurde auf 2049 festgelegt.")}));
        QCOMPARE(host.statuses, (QStringList{QStringLiteral("Justierung läuft...bitte warten"), QStringLiteral("Justierung beendet.")}));
        QCOMPARE(host.controls, (QVector<bool>{false, true}));
        QCOMPARE(host.pages, (QVector<bool>{false, true}));
        QVERIFY(host.characteristicEnabled);
        QVERIFY(Velm_IO::DeviceOnline);
        QVERIFY(!m_sim->streaming()); // stopped again
    }

    void zeroPointDeclinedChangesNothing()
    {
        m_env->scriptedAnswers = {globalf::MessageAnswer::Cancel};
        FakeHost host;
        QVERIFY(!calibration::RunZeroPoint(host));
        QCOMPARE(globalv::SensorZero, -1);
        QCOMPARE(m_sim->openCount(), 0);
        QCOMPARE(host.pages, (QVector<bool>{false, true}));
    }

    void characteristicFromZeroAndMean()
    {
        globalv::SensorZero = 1000;
        m_sim->setForceLevel(1600);
        FakeHost host;
        QVERIFY(calibration::RunCharacteristic(host, 100));
        QCOMPARE(globalv::SensorFactor, 6.0);
        QCOMPARE(m_env->messageTexts().last(), QStringLiteral("\r\nDer Skalierungsfaktor wurde auf %1 festgelegt.")
                                                   .arg(QLocale().toString(6.0, 'f', 3)));
        QVERIFY(host.pages.isEmpty()); // the characteristic leaves the tabs alone
    }

    // The mean equals the zero point: a factor of 0 would make every later conversion divide
    // by zero, so it is refused and the previous factor stays.
    void zeroFactorIsRefused()
    {
        globalv::SensorZero = 1000;
        globalv::SensorFactor = 5.5;
        m_sim->setForceLevel(1000);
        m_env->expectError(calibration::ZeroFactorRefusedText());
        FakeHost host;
        QVERIFY(!calibration::RunCharacteristic(host, 100));
        QCOMPARE(globalv::SensorFactor, 5.5);
        QCOMPARE(m_env->messageTexts(), QStringList{calibration::ZeroFactorRefusedText()});
        QCOMPARE(m_env->messages.last().kind, globalf::MessageKind::Error);
    }

    void timeOutsFallBack_data()
    {
        QTest::addColumn<bool>("zeroPoint");
        QTest::newRow("zero point 3") << true;
        QTest::newRow("factor 5.0") << false;
    }
    void timeOutsFallBack()
    {
        QFETCH(bool, zeroPoint);
        // A Rarivo98 passes the probe without replying, then sends no samples.
        m_sim->setModel(Model::Rarivo98);
        globalv::ControllerModelIndex = 0;
        m_sim->setSilent(true);
        globalv::SensorZero = 1000;
        m_env->expectError(kTimeout);
        FakeHost host;
        if (zeroPoint) {
            QVERIFY(calibration::RunZeroPoint(host));
            QCOMPARE(globalv::SensorZero, calibration::TimeoutZeroPoint);
            QVERIFY(m_env->messageTexts().contains(kTimeout));
            QCOMPARE(m_env->messageTexts().last(), QStringLiteral("\r\nDer Nullpunkt wurde auf 3 festgelegt."));
        } else {
            QVERIFY(calibration::RunCharacteristic(host, 100));
            QCOMPARE(globalv::SensorFactor, calibration::TimeoutFactor);
            QCOMPARE(m_env->messageTexts().first(), kTimeout);
        }
        QVERIFY(host.characteristicEnabled); // also after a time-out
    }

    // The last sample arriving on the last try still counts as a time-out.
    void lastSampleOnTheLastTryIsATimeOut()
    {
        m_sim->setForceLevel(1200);
        m_env->expectError(kTimeout);
        FakeHost host;
        calibration::MeanResult result = calibration::MeasureMeanLevel(host, calibration::SamplesPerMean);
        QCOMPARE(result.status, calibration::MeanStatus::TimedOut);
        QCOMPARE(m_env->messageTexts(), QStringList{kTimeout});
        result = calibration::MeasureMeanLevel(host, calibration::SamplesPerMean + 1);
        QCOMPARE(result.status, calibration::MeanStatus::Measured);
        QCOMPARE(result.mean, 1200);
    }

    void connectionFailuresLeaveTheValues_data()
    {
        QTest::addColumn<bool>("probeFails");
        QTest::addColumn<QString>("message");
        QTest::newRow("probe") << true << "\r\nFehler beim Verbindungsaufbau mit dem Gerät.";
        QTest::newRow("model index") << false << "\r\nFehler beim Initialisieren des Gerätes.";
    }
    void connectionFailuresLeaveTheValues()
    {
        QFETCH(bool, probeFails);
        QFETCH(QString, message);
        if (probeFails)
            m_sim->setSilent(true); // a Zoduda99 without a serial number reply
        else
            globalv::ControllerModelIndex = 7; // no such model: the link reports failure
        m_env->expectError(message);
        FakeHost host;
        QVERIFY(!calibration::RunZeroPoint(host));
        QCOMPARE(globalv::SensorZero, -1);
        QCOMPARE(m_env->messageTexts().last(), message);
        QVERIFY(!host.characteristicEnabled);
        QVERIFY(host.controls.isEmpty());
        QCOMPARE(host.pages, (QVector<bool>{false, true}));
    }

    void portFailureReachesTheCallerWithTabsFreed()
    {
        m_sim->setOpenFailure(SimulatedController::OpenFailure::Busy);
        FakeHost host;
        QVERIFY_THROWS_EXCEPTION(Velm_IO::TComException, calibration::RunZeroPoint(host));
        QCOMPARE(host.pages, (QVector<bool>{false, true}));
        QCOMPARE(globalv::SensorZero, -1);
    }

    void weightEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("weight");
        QTest::newRow("blank") << "" << int(TSKL_Form::AbortResult) << 0;
        QTest::newRow("000") << "000" << int(TSKL_Form::AbortResult) << 0;
        QTest::newRow("050") << "050" << int(QDialog::Accepted) << 50;
        QTest::newRow("short 5") << "5" << int(QDialog::Accepted) << 5;
        QTest::newRow("100") << "100" << int(QDialog::Accepted) << 100;
    }
    void weightEntry()
    {
        QFETCH(QString, typed);
        QFETCH(int, result);
        QFETCH(int, weight);
        m_env->expectError(QStringLiteral("Falsche Gewichtseingabe !"));
        TSKL_Form form;
        form.Gewicht_MaskEdit->setText(typed);
        form.OK_ButtonClick();
        QCOMPARE(form.result(), result);
        QCOMPARE(form.CalibrationWeight, weight);
        QCOMPARE(m_env->messageTexts(),
                 weight == 0 ? QStringList{QStringLiteral("Falsche Gewichtseingabe !")} : QStringList{});
    }
};

QTEST_MAIN(CalibrationTest)
#include "tst_calibration.moc"
