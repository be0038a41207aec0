// The demo's own simulator: started beside the program or from the search path, the ports
// routed to the device it serves, its window's close seen as the device gone, and started
// again on the user's Ja.

#include "app/demo_station.h"
#include "device/serial_ports.h"
#include "support/test_environment.h"

#include <QApplication>
#include <QFileInfo>
#include <QtTest>

#include <csignal>

using namespace velm;

class DemoSimulatorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::TestEnvironment> m_env;

    // The one process that serves the device: velm-sim keeps the terminal's device side open.
    static pid_t simulatorServing(const QString &device)
    {
        const QStringList holders = device::PortHolders(device);
        if (holders.size() != 1 || !holders.first().startsWith(QStringLiteral("velm-sim (PID ")))
            return -1;
        return holders.first().section(QStringLiteral("PID "), 1).chopped(1).toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The build puts velm-sim at its top, two folders above the tests' programs.
        const QString build = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../.."))
                                  .canonicalFilePath();
        QVERIFY2(QFileInfo(build + QStringLiteral("/velm-sim")).isExecutable(), "velm-sim is not built");
        qputenv("PATH", (build + QStringLiteral(":") + qEnvironmentVariable("PATH")).toLocal8Bit());
    }
    void init() { m_env = std::make_unique<velmtest::TestEnvironment>(); }
    void cleanup()
    {
        demo::StopSimulator();
        m_env.reset();
        qunsetenv("VELM_COM1");
        qunsetenv("VELM_COM2");
    }

    void closedWindowIsToldAndTheSimulatorStartedAgain()
    {
        QString error;
        QVERIFY2(demo::StartSimulator(&error), qPrintable(error));
        const QString device = qEnvironmentVariable("VELM_COM1");
        QVERIFY(QFileInfo::exists(device));
        QCOMPARE(qEnvironmentVariable("VELM_COM2"), device);
        QVERIFY(!demo::SimulatorWindowClosed());

        // Its window's close ends velm-sim the way its stop signal does.
        const pid_t first = simulatorServing(device);
        QVERIFY(first > 0);
        QCOMPARE(::kill(first, SIGTERM), 0);
        QTRY_VERIFY(demo::SimulatorWindowClosed());

        // Nein: nothing is started.
        m_env->scriptedAnswers = {globalf::MessageAnswer::No};
        QVERIFY(!demo::OfferSimulatorRestart());
        QCOMPARE(m_env->messages.size(), 1);
        QVERIFY(m_env->messages[0].text.contains(QStringLiteral("Das Fenster des Simulators wurde geschlossen")));
        QCOMPARE(m_env->messages[0].buttons, globalf::MessageButtons::YesNo);
        QVERIFY(demo::SimulatorWindowClosed());

        // Ja: a new simulator serves, and the ports lead to it.
        m_env->scriptedAnswers = {globalf::MessageAnswer::Yes};
        QVERIFY(demo::OfferSimulatorRestart());
        const QString again = qEnvironmentVariable("VELM_COM1");
        QVERIFY(QFileInfo::exists(again));
        QVERIFY(simulatorServing(again) > 0);
        QVERIFY(simulatorServing(again) != first);
        QVERIFY(!demo::SimulatorWindowClosed());

        // It ends with the program.
        const pid_t second = simulatorServing(again);
        demo::StopSimulator();
        QVERIFY(::kill(second, 0) != 0);
    }
};

QTEST_MAIN(DemoSimulatorTest)
#include "tst_demo_simulator.moc"
