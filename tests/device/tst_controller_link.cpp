// The controller link: connect outcomes, the state and its signal, the watch for a
// controller that stops delivering or a port that fails, and connecting again afterwards;
// against the in-process simulator and against a controller on a pseudo-terminal.

#include "device/controller_link.h"
#include "pty_peer_fixture.h"
#include "shared/globalv.h"
#include "shared/settings.h"
#include "simulator/simulated_controller.h"
#include "support/simulator_fixture.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using namespace velm;

using device::ConnectResult;
using device::ControllerLink;
using device::LinkState;
using device::LossReason;
using sim::Model;
using sim::SimulatedController;

Q_DECLARE_METATYPE(device::ConnectResult)

namespace {

const QString kSilentText = QStringLiteral(
    "\r\nDas Gerät liefert keine Meßwerte. Bitte prüfen Sie die Verbindung zum Gerät.");

PtyPeer::Controller zoduda()
{
    PtyPeer::Controller c;
    c.replies = {{'A', QByteArray("HW 1.3\0\0\0\0\0\0", 12)}, {'C', QByteArray("\x12\x34\x56", 3)}};
    c.start = 'a';
    c.stop = 'b';
    c.sample = QByteArray("\x05\xDC", 2); // 1500
    c.samplePeriodMs = 3;
    c.replyDelayMs = 0;
    c.byteGapUs = 0;
    return c;
}

} // namespace

class ControllerLinkTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::SimulatorFixture> m_fix;
    std::unique_ptr<ControllerLink> m_link;
    qint64 m_now = 0;

    // The real serial port instead of the in-process controller. The pseudo-terminal's peer
    // is a thread: the reply pause has to pass for real.
    void usePty()
    {
        SimulatedController::uninstall();
        globalf::SetWaitFunction([](int ms) { QThread::msleep(static_cast<unsigned long>(ms * 3)); });
    }
    // Reads until the link gives the controller up, moving the clock on between reads.
    device::Reading readUntilLost()
    {
        device::Reading reading;
        for (int i = 0; i < 200 && !reading.lost; ++i) {
            reading = m_link->readSample();
            if (!reading.fresh)
                m_now += device::kSilenceLimitMs;
        }
        return reading;
    }

private Q_SLOTS:
    void init()
    {
        m_fix = std::make_unique<velmtest::SimulatorFixture>();
        m_now = 0;
        m_link = std::make_unique<ControllerLink>();
        m_link->setClock([this] { return m_now; });
    }
    void cleanup()
    {
        m_link.reset();
        m_fix.reset();
        qunsetenv("VELM_COM1");
    }

    // ---- In-process controller ------------------------------------------------------------------

    void connectOutcomes_data()
    {
        QTest::addColumn<int>("simModel");
        QTest::addColumn<int>("chosenModel");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("openFailure");
        QTest::addColumn<ConnectResult>("result");
        QTest::addColumn<QString>("text"); // the serial number, or the port's failure text
        using F = SimulatedController::OpenFailure;
        QTest::newRow("Zoduda99") << 1 << 1 << false << int(F::None) << ConnectResult::Online << "123456";
        QTest::newRow("Rarivo98") << 0 << 0 << false << int(F::None) << ConnectResult::Online << "nicht verfügbar";
        QTest::newRow("silent Zoduda99") << 1 << 1 << true << int(F::None) << ConnectResult::NoController << "";
        // A Rarivo98 has no serial number; an empty port must not pass for one.
        QTest::newRow("silent Rarivo98") << 0 << 0 << true << int(F::None) << ConnectResult::NoController << "";
        QTest::newRow("other model") << 0 << 1 << false << int(F::None) << ConnectResult::NoController << "";
        QTest::newRow("port busy") << 1 << 1 << false << int(F::Busy) << ConnectResult::PortFailed
                                   << "COM Port bereits belegt !";
        QTest::newRow("line settings refused") << 1 << 1 << false << int(F::LineSettings) << ConnectResult::PortFailed
                                               << "Fehler beim Initialisieren des COM-Ports !";
        QTest::newRow("no such model") << 1 << 5 << false << int(F::None) << ConnectResult::PortFailed
                                       << "\r\nFehler beim Initialisieren des Gerätes.";
    }
    void connectOutcomes()
    {
        QFETCH(int, simModel);
        QFETCH(int, chosenModel);
        QFETCH(bool, silent);
        QFETCH(int, openFailure);
        QFETCH(ConnectResult, result);
        QFETCH(QString, text);
        m_fix->sim->setModel(simModel == 0 ? Model::Rarivo98 : Model::Zoduda99);
        m_fix->sim->setSilent(silent);
        m_fix->sim->setOpenFailure(SimulatedController::OpenFailure(openFailure));
        velm::settings().general().setLogEnabled(true);
        QSignalSpy changes(m_link.get(), &ControllerLink::stateChanged);
        const device::ConnectOutcome outcome = m_link->connectController(0, chosenModel);
        QCOMPARE(outcome.result, result);
        const bool online = result == ConnectResult::Online;
        QCOMPARE(outcome.online(), online);
        QCOMPARE(online ? outcome.serialNumber : outcome.portError, text);
        QCOMPARE(m_link->isOnline(), online);
        QCOMPARE(bool(globalv::OfflineMode), !online);
        QCOMPARE(changes.size(), online ? 1 : 0);
        // Without a controller the port is not held.
        QCOMPARE(m_fix->sim->linkOpen(), online);
        if (online) {
            QCOMPARE(m_link->serialNumber(), text);
            QCOMPARE(m_link->portName(), QStringLiteral("COM1"));
        }
    }

    void stateChangesAreSignalledOnce()
    {
        QSignalSpy changes(m_link.get(), &ControllerLink::stateChanged);
        m_link->disconnectController(); // offline already
        QCOMPARE(changes.size(), 0);
        QVERIFY(m_link->connectController(0, 1).online());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.last().first().value<LinkState>(), LinkState::Online);
        m_link->disconnectController();
        m_link->disconnectController();
        QCOMPARE(changes.size(), 2);
        QCOMPARE(m_link->state(), LinkState::Offline);
        QVERIFY(!m_fix->sim->linkOpen());
        QCOMPARE(m_link->lastLoss(), LossReason::None);
    }

    // Silence is judged only on polls that bring nothing: after the caller stalled, the
    // samples that queued meanwhile are fresh, not a lost controller.
    void silenceWhileStreaming()
    {
        m_fix->sim->setForceLevel(1200);
        QVERIFY(m_link->connectController(0, 1).online());
        QVERIFY(!m_link->readSample().lost); // not streaming yet: nothing fresh, nothing lost
        QVERIFY(m_link->startSampling());
        device::Reading r = m_link->readSample();
        QVERIFY(r.fresh && !r.lost);
        QCOMPARE(r.rawLevel, 1200);
        m_now += 10 * device::kSilenceLimitMs; // the caller stalled
        r = m_link->readSample();
        QVERIFY(r.fresh && !r.lost);

        QSignalSpy changes(m_link.get(), &ControllerLink::stateChanged);
        m_fix->sim->setSilent(true);
        m_now += device::kSilenceLimitMs - 1;
        r = m_link->readSample();
        QVERIFY(!r.fresh && !r.lost);
        QCOMPARE(r.rawLevel, 1200); // the previous level, marked not fresh
        m_now += 1;
        r = m_link->readSample();
        QVERIFY(r.lost);
        QCOMPARE(changes.size(), 1);
        QVERIFY(!m_link->isOnline());
        QVERIFY(!m_fix->sim->linkOpen());
        QCOMPARE(m_link->lastLoss(), LossReason::Silent);
        QCOMPARE(m_link->lossMessage(), kSilentText);
        QVERIFY(m_link->readSample().lost); // it stays lost
        QVERIFY(!m_link->startSampling());

        m_fix->sim->setSilent(false);
        QVERIFY(m_link->connectController(0, 1).online());
        QVERIFY(m_link->startSampling());
        QVERIFY(m_link->readSample().fresh);
        QCOMPARE(m_link->lastLoss(), LossReason::None);

        // A reader that counts the silence itself and gives up first takes the link along.
        m_link->markLost();
        QVERIFY(!m_link->isOnline());
        QCOMPARE(changes.size(), 3);
        QCOMPARE(m_link->lastLoss(), LossReason::Silent);
        QVERIFY(m_link->readSample().lost);
    }

    // The adapter is pulled: while streaming the next poll notices, while idle the health
    // check does; either way the port is let go and connecting works once it is back.
    void portFailure_data()
    {
        QTest::addColumn<bool>("streaming");
        QTest::newRow("streaming") << true;
        QTest::newRow("idle") << false;
    }
    void portFailure()
    {
        QFETCH(bool, streaming);
        QVERIFY(m_link->connectController(0, 1).online());
        if (streaming)
            QVERIFY(m_link->startSampling());
        m_fix->sim->vanish();
        if (streaming)
            QVERIFY(m_link->readSample().lost);
        else
            m_link->checkPortHealth();
        QVERIFY(!m_link->isOnline());
        QCOMPARE(m_link->lastLoss(), LossReason::PortFailed);
        QVERIFY(m_link->lossMessage().contains(QStringLiteral("COM-Port antwortet nicht mehr")));
        QCOMPARE(Velm_IO::CurrentTransport(), nullptr);
        QCOMPARE(m_link->connectController(0, 1).portError, QStringLiteral("COM Port bereits belegt !"));
        m_fix->sim->reappear();
        QVERIFY(m_link->connectController(0, 1).online());
    }

    void deviceInformation()
    {
        QVERIFY(m_link->connectController(0, 1).online());
        device::DeviceInformation info = m_link->readDeviceInformation();
        QVERIFY(info.complete);
        QCOMPARE(info.rows, (QStringList{"HW2.1", "SW3.04", "123456", "ZD99", "R2", "VELMBasis", "Brelt"}));
        QVERIFY(m_link->isOnline());
        // A controller that stops answering in the middle of the rows is gone.
        m_fix->sim->setSilent(true);
        info = m_link->readDeviceInformation();
        QVERIFY(!info.complete);
        QVERIFY(!m_link->isOnline());
        QCOMPARE(m_link->lastLoss(), LossReason::Silent);
    }

    void checkPortLeavesTheConnectionAlone()
    {
        QVERIFY(m_link->connectController(0, 1).online());
        QCOMPARE(m_link->checkPort(0), QString()); // the link's own port
        m_fix->sim->setOpenFailure(SimulatedController::OpenFailure::Busy);
        QCOMPARE(m_link->checkPort(1), QStringLiteral("COM Port bereits belegt !"));
        QVERIFY(m_link->isOnline());
        QVERIFY(m_link->startSampling());
        QVERIFY(m_link->readSample().fresh);
    }

    // ---- A controller on a pseudo-terminal, through the real serial code --------------------------

    void ptyConnectOutcomes()
    {
        usePty();
        PtyPeer peer;
        qputenv("VELM_COM1", peer.devicePath().toLocal8Bit());
        // Nobody answers.
        QCOMPARE(m_link->connectController(0, 1).result, ConnectResult::NoController);
        // Another program holds the port.
        {
            QSerialPort otherProgram(peer.devicePath());
            QVERIFY(otherProgram.open(QIODevice::ReadWrite));
            const device::ConnectOutcome outcome = m_link->connectController(0, 1);
            QCOMPARE(outcome.result, ConnectResult::PortFailed);
            QCOMPARE(outcome.portError, QStringLiteral("COM Port bereits belegt !"));
        }
        peer.play(zoduda());
        const device::ConnectOutcome outcome = m_link->connectController(0, 1);
        QVERIFY(outcome.online());
        QCOMPARE(outcome.serialNumber, QStringLiteral("123456"));
    }

    // The controller stops sending mid-stream: the link gives up, lets the port go (another
    // program could open it now), and connects again once the controller talks again.
    void ptySilenceReleasesThePortAndReconnects()
    {
        usePty();
        PtyPeer peer;
        peer.play(zoduda());
        qputenv("VELM_COM1", peer.devicePath().toLocal8Bit());
        QVERIFY(m_link->connectController(0, 1).online());
        QSignalSpy changes(m_link.get(), &ControllerLink::stateChanged);
        QVERIFY(m_link->startSampling());
        bool sawLevel = false;
        // A read takes what has arrived and never waits for more.
        for (int i = 0; i < 2000 && !sawLevel; ++i) {
            QThread::msleep(1);
            const device::Reading r = m_link->readSample();
            QVERIFY(!r.lost);
            sawLevel = r.fresh && r.rawLevel == 1500;
        }
        QVERIFY(sawLevel);

        peer.setSilent(true);
        QVERIFY(readUntilLost().lost);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(m_link->lastLoss(), LossReason::Silent);
        {
            QSerialPort otherProgram(peer.devicePath());
            QVERIFY(otherProgram.open(QIODevice::ReadWrite));
        }

        peer.setSilent(false);
        QVERIFY(m_link->connectController(0, 1).online());
        QVERIFY(m_link->startSampling());
        // Each read takes the samples that came; the macro's last look must not read again.
        bool fresh = false;
        QTRY_VERIFY((fresh = fresh || m_link->readSample().fresh));
    }

    // The adapter is pulled, while streaming or while the program waits; a new one (another
    // device path) is plugged in.
    void ptyHangUpAndNewAdapter_data()
    {
        QTest::addColumn<bool>("streaming");
        QTest::newRow("streaming") << true;
        QTest::newRow("idle") << false;
    }
    void ptyHangUpAndNewAdapter()
    {
        QFETCH(bool, streaming);
        usePty();
        auto peer = std::make_unique<PtyPeer>();
        peer->play(zoduda());
        qputenv("VELM_COM1", peer->devicePath().toLocal8Bit());
        QVERIFY(m_link->connectController(0, 1).online());
        if (streaming) {
            QVERIFY(m_link->startSampling());
            peer->hangUp();
            QVERIFY(readUntilLost().lost);
        } else {
            peer->hangUp();
            // The port tells of the hang-up when the event loop looks at it.
            QTRY_VERIFY_WITH_TIMEOUT((m_link->checkPortHealth(), !m_link->isOnline()), 2000);
        }
        QCOMPARE(m_link->lastLoss(), LossReason::PortFailed);

        peer = std::make_unique<PtyPeer>();
        peer->play(zoduda());
        qputenv("VELM_COM1", peer->devicePath().toLocal8Bit());
        QVERIFY(m_link->connectController(0, 1).online());
    }
};

QTEST_GUILESS_MAIN(ControllerLinkTest)
#include "tst_controller_link.moc"
