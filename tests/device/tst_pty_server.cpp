// The simulator behind a pseudo-terminal (what velm-sim serves), through the real serial port.

#include "device/velm_io.h"
#include "simulator/pty_server.h"
#include "support/test_environment.h"

#include <QtTest>

using namespace Velm_IO;

class PtyServerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::TestEnvironment> m_env;
    std::unique_ptr<velmsim::PtyServer> m_server;
    int m_heard = 0;

    int heardCount()
    {
        int n = 0;
        m_server->withEngine([&n](velmsim::ControllerEngine &c) { n = static_cast<int>(c.received().size()); });
        return n;
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<velmtest::TestEnvironment>();
        ResetForTests();
        m_server = std::make_unique<velmsim::PtyServer>();
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        qputenv("VELM_COM2", m_server->devicePath().toLocal8Bit());
        // The reply pause lasts until the server has heard the command and sent its answer.
        m_heard = 0;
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
    void servesBothModels()
    {
        QFETCH(int, model);
        m_server->withEngine([model](velmsim::ControllerEngine &c) {
            c.setModel(model == 0 ? velmsim::Model::Rarivo98 : velmsim::Model::Zoduda99);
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
        SampleBuffer sample;
        int fresh = 0;
        for (int i = 0; i < 5000 && fresh < 20; ++i) {
            if (ReadSample(sample)) {
                ++fresh;
                QCOMPARE(int(sample.rawLevel()), 777);
            }
        }
        QCOMPARE(fresh, 20);
        QVERIFY(StopSampling());
    }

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
