// A new station whose default ports are absent: going online offers to look for the
// controller on the adapters present and, on the user's word, keeps the one that answers.

#include "app/forms.h"
#include "app/main_form.h"
#include "device/controller_link.h"
#include "device/serial_ports.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/registry.h"
#include "simulator/pty_server.h"
#include "simulator/simulated_controller.h"
#include "support/simulator_fixture.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace velm;

// init() gives each test a fresh fixture, pseudo-terminal server, temporary device folder and
// link. cleanup() takes them down again, so no test sees the ports or settings of another.
class ControllerSearchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::SimulatorFixture> m_fix;
    std::unique_ptr<sim::PtyServer> m_server;
    std::unique_ptr<device::ControllerLink> m_link;
    std::unique_ptr<QTemporaryDir> m_dev;
    QString m_adapter;

private Q_SLOTS:
    void init()
    {
        m_fix = std::make_unique<velmtest::SimulatorFixture>();
        velmtest::SimulatorFixture::useZodudaOnCom1();
        // The real serial port, on a simulator behind a pseudo-terminal; its replies take real time.
        sim::SimulatedController::uninstall();
        // Each wait is stretched threefold, for example 10 ms becomes 30 ms, so that replies
        // through the pseudo-terminal arrive within the program's waiting times.
        globalf::SetWaitFunction([](int ms) { QThread::msleep(static_cast<unsigned long>(ms * 3)); });
        m_server = std::make_unique<sim::PtyServer>();
        m_server->withEngine([](sim::ControllerEngine &c) { c.setModel(sim::Model::Zoduda99); });
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        m_dev = std::make_unique<QTemporaryDir>();
        // A symbolic link named ttyUSB0 in the temporary folder leads to the server's device, so
        // the search meets the controller under an adapter-like name.
        m_adapter = m_dev->filePath(QStringLiteral("ttyUSB0"));
        QVERIFY(QFile::link(m_server->devicePath(), m_adapter));
        // Both variables name paths inside the temporary folder. The by-id entry is never created
        // there.
        qputenv("VELM_SERIAL_BY_ID", m_dev->filePath(QStringLiteral("by-id")).toLocal8Bit());
        qputenv("VELM_SERIAL_DEV", m_dev->path().toLocal8Bit());
        // COM1 and COM2 of a PC without them.
        Velm_IO::StoreDevicePath(0, m_dev->filePath(QStringLiteral("ttyS0")));
        Velm_IO::StoreDevicePath(1, m_dev->filePath(QStringLiteral("ttyS1")));
        // Removes any COM_Index kept by an earlier run, so the port choice starts from the stored
        // paths alone.
        registry::deleteValue(registry::Key::Program, QStringLiteral("Config"), QStringLiteral("COM_Index"));
        m_link = std::make_unique<device::ControllerLink>();
    }
    void cleanup()
    {
        // The link is released before the server, and the stored paths are cleared before the
        // folder they point into is removed.
        m_link.reset();
        m_server.reset();
        for (const char *name : {"VELM_SERIAL_BY_ID", "VELM_SERIAL_DEV"})
            qunsetenv(name);
        Velm_IO::StoreDevicePath(0, QString());
        Velm_IO::StoreDevicePath(1, QString());
        m_dev.reset();
        m_fix.reset();
        forms() = Forms{};
    }

    // No answers are scripted, and the test expects both questions, the search and the use of the
    // found port, to count as Ja.
    void foundControllerIsKeptOnJa()
    {
        TMain_Form main(*m_link);
        main.GoOnline();
        QVERIFY(m_link->isOnline());
        QCOMPARE(Velm_IO::StoredDevicePath(0), m_adapter);
        const QStringList texts = m_fix->env.messageTexts();
        QCOMPARE(texts.size(), 2);
        QVERIFY(texts[0].startsWith(device::MissingDeviceText(m_dev->filePath(QStringLiteral("ttyS0")))));
        QVERIFY(texts[0].contains(QStringLiteral("nach dem Controller suchen")));
        QCOMPARE(texts[1],
                 QStringLiteral("\r\nDer Controller antwortet an %1.\r\n\r\nDiese Schnittstelle als COM1 verwenden ?")
                     .arg(m_adapter));
        // The port is that adapter from now on.
        main.GoOffline();
        main.GoOnline();
        QVERIFY(m_link->isOnline());
        QCOMPARE(m_fix->env.messageTexts().size(), 2);
    }

    void answersNeinLeaveTheStationAsItWas_data()
    {
        // nein is the index of the question answered Nein: with 0 the search itself is refused,
        // with 1 the search runs and the found port is refused.
        QTest::addColumn<int>("nein"); // which question is answered Nein
        QTest::newRow("no search") << 0;
        QTest::newRow("found one not taken") << 1;
    }
    void answersNeinLeaveTheStationAsItWas()
    {
        QFETCH(int, nein);
        // The script gives nein Ja answers followed by one Nein, so the refused question is number
        // nein + 1.
        for (int i = 0; i < nein; ++i)
            m_fix->env.scriptedAnswers << globalf::MessageAnswer::Yes;
        m_fix->env.scriptedAnswers << globalf::MessageAnswer::No;
        TMain_Form main(*m_link);
        main.GoOnline();
        QVERIFY(!m_link->isOnline());
        QVERIFY(globalv::OfflineMode);
        // Either answer leaves the stored path at the missing ttyS0, and exactly nein + 1
        // questions were asked.
        QCOMPARE(Velm_IO::StoredDevicePath(0), m_dev->filePath(QStringLiteral("ttyS0")));
        QCOMPARE(m_fix->env.messageTexts().size(), nein + 1);
    }
};

QTEST_MAIN(ControllerSearchTest)
#include "tst_controller_search.moc"
