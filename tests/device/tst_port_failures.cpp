// A port that will not open says why: a missing device, a permission the user lacks, another
// program that holds it. The ports present are offered by their stable names, and a new
// station whose default ports are absent finds its controller among the adapters present.

#include "device/controller_link.h"
#include "device/serial_ports.h"
#include "device/serial_transport.h"
#include "device/velm_io.h"
#include "pty_peer_fixture.h"
#include "shared/registry.h"
#include "shared/seams.h"
#include "support/test_environment.h"

#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velm;

using Velm_IO::PortFailure;
using Velm_IO::TComException;

Q_DECLARE_METATYPE(Velm_IO::PortFailure)

namespace {

constexpr uid_t kNobody = 65534;

struct Failure {
    PortFailure cause = PortFailure::Other;
    QString text;
};

// What opening the path through the real serial port raises.
Failure openFailure(const QString &path)
{
    Velm_IO::SerialPortTransport port;
    try {
        port.open(path);
    } catch (const TComException &error) {
        return {error.cause(), error.text()};
    }
    return {PortFailure::Other, QStringLiteral("(geöffnet)")};
}

// The same in a child process that first becomes an unprivileged user: root passes every
// file permission, so only another user shows the refusal.
Failure openFailureAsNobody(const QString &path)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {PortFailure::Other, QStringLiteral("pipe")};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        QByteArray answer = "setuid";
        if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) {
            const Failure failure = openFailure(path);
            answer = QByteArray::number(int(failure.cause)) + '\n' + failure.text.toUtf8();
        }
        [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], answer.constData(), size_t(answer.size()));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray answer;
    char buffer[1024];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, int(n));
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    const qsizetype newline = answer.indexOf('\n');
    if (newline < 0)
        return {PortFailure::Other, QString::fromUtf8(answer)};
    return {PortFailure(answer.left(newline).toInt()), QString::fromUtf8(answer.mid(newline + 1))};
}

// Another program with the port open, as a second station program would hold it: a child
// process named "velm-halter" with the port open through QSerialPort until release().
class HoldingProcess {
public:
    explicit HoldingProcess(const QString &path)
    {
        int ready[2], go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            ::prctl(PR_SET_NAME, "velm-halter");
            QSerialPort port(path);
            const char state = port.open(QIODevice::ReadWrite) ? 'r' : 'x';
            [[maybe_unused]] ssize_t n = ::write(ready[1], &state, 1);
            char c;
            n = ::read(go[0], &c, 1); // until the test lets go
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        m_go = go[1];
        char state = 0;
        m_holding = ::read(ready[0], &state, 1) == 1 && state == 'r';
        ::close(ready[0]);
    }
    ~HoldingProcess() { release(); }
    bool holding() const { return m_holding; }
    pid_t pid() const { return m_pid; }
    void release()
    {
        if (m_go >= 0)
            ::close(m_go);
        m_go = -1;
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_go = -1;
    bool m_holding = false;
};

PtyPeer::Controller zoduda()
{
    PtyPeer::Controller c;
    c.replies = {{'C', QByteArray("\x12\x34\x56", 3)}};
    c.start = 'a';
    c.stop = 'b';
    c.sample = QByteArray("\x05\xDC", 2);
    c.replyDelayMs = 0;
    c.byteGapUs = 0;
    return c;
}

bool link(const QString &target, const QString &name)
{
    return QFile::link(target, name);
}

} // namespace

class PortFailuresTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::TestEnvironment> m_env;

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<velmtest::TestEnvironment>();
        Velm_IO::ResetForTests();
    }
    void cleanup()
    {
        Velm_IO::ResetForTests();
        m_env.reset();
        qunsetenv("VELM_COM1");
        qunsetenv("VELM_COM2");
    }

    void missingOrUnsuitablePathSaysSo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<PortFailure>("cause");
        QTest::addColumn<QString>("expected"); // %1: the path
        const QString missing = device::MissingDeviceText(QStringLiteral("%1"));
        QTest::newRow("no such file") << "absent" << PortFailure::Missing << missing;
        QTest::newRow("stable name of an unplugged adapter") << "dangling" << PortFailure::Missing << missing;
        QTest::newRow("below a file") << "below-file" << PortFailure::Missing << missing;
        QTest::newRow("a plain file") << "file" << PortFailure::Other
                                      << QStringLiteral("%1 ist keine serielle Schnittstelle.");
    }
    void missingOrUnsuitablePathSaysSo()
    {
        QFETCH(QString, kind);
        QFETCH(PortFailure, cause);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("datei")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QString path = dir.filePath(QStringLiteral("ttyUSB0"));
        if (kind == QLatin1String("dangling")) {
            path = dir.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"));
            QVERIFY(link(dir.filePath(QStringLiteral("ttyUSB7")), path));
        } else if (kind == QLatin1String("below-file")) {
            path = file.fileName() + QStringLiteral("/ttyUSB0");
        } else if (kind == QLatin1String("file")) {
            path = file.fileName();
        }
        const Failure failure = openFailure(path);
        QCOMPARE(failure.text, expected.arg(path));
        QCOMPARE(failure.cause, cause);

        // Through the link, the window gets the same text and its cause.
        qputenv("VELM_COM1", path.toLocal8Bit());
        device::ControllerLink controllerLink;
        const device::ConnectOutcome outcome = controllerLink.connectController(0, 1);
        QCOMPARE(outcome.result, device::ConnectResult::PortFailed);
        QCOMPARE(outcome.portError, expected.arg(path));
        QCOMPARE(outcome.portFailure, cause);
    }

    void withoutPermissionTheGroupAndCommandAreNamed()
    {
        PtyPeer peer;
        const QString path = peer.devicePath();
        Failure failure;
        QString user;
        if (::geteuid() == 0) {
            // The terminal is root's, mode 620: another user may not open it.
            const passwd *nobody = ::getpwuid(kNobody);
            QVERIFY(nobody);
            user = QString::fromLocal8Bit(nobody->pw_name);
            failure = openFailureAsNobody(path);
        } else {
            // Not root: the owner's own permissions taken away refuse the owner as well.
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0), 0);
            user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
            failure = openFailure(path);
        }
        QCOMPARE(failure.cause, PortFailure::NoPermission);
        QCOMPARE(failure.text, device::NoPermissionText(path, user));
        QVERIFY(failure.text.contains(QStringLiteral("Gruppe dialout")));
        QVERIFY(failure.text.contains(QStringLiteral("sudo adduser %1 dialout").arg(user)));
        QVERIFY(failure.text.contains(QStringLiteral("neu anmelden")));
    }

    void portHeldByAnotherProgramNamesIt()
    {
        PtyPeer peer;
        HoldingProcess holder(peer.devicePath());
        QVERIFY(holder.holding());
        const QString expected = QStringLiteral("COM Port bereits belegt !\r\nBelegt von: velm-halter (PID %1)")
                                     .arg(holder.pid());
        const Failure failure = openFailure(peer.devicePath());
        QCOMPARE(failure.text, expected);
        QCOMPARE(failure.cause, PortFailure::Busy);
        QCOMPARE(device::PortHolders(peer.devicePath()),
                 QStringList{QStringLiteral("velm-halter (PID %1)").arg(holder.pid())});

        // Once the other program lets go, the port is ours.
        holder.release();
        qputenv("VELM_COM1", peer.devicePath().toLocal8Bit());
        QVERIFY(Velm_IO::OpenComPort(0));
    }

    void adaptersAreOfferedByTheirStableNames()
    {
        PtyPeer first, second;
        QTemporaryDir dir;
        const device::PortFolders folders{dir.filePath(QStringLiteral("by-id")), dir.filePath(QStringLiteral("dev"))};
        QVERIFY(QDir().mkpath(folders.byId) && QDir().mkpath(folders.dev));
        const QString stable = folders.byId + QStringLiteral("/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
        QVERIFY(link(first.devicePath(), stable));
        // An adapter unplugged leaves no usable name; its raw node is the stable name's device.
        QVERIFY(link(dir.filePath(QStringLiteral("gone")), folders.byId + QStringLiteral("/usb-Prolific_weg-if00-port0")));
        QVERIFY(link(first.devicePath(), folders.dev + QStringLiteral("/ttyUSB0")));
        QVERIFY(link(second.devicePath(), folders.dev + QStringLiteral("/ttyACM0")));

        const QVector<device::PortChoice> choices = device::AvailablePorts(folders);
        QVERIFY(choices.size() >= 4);
        QCOMPARE(choices[0].label,
                 QStringLiteral("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0 (%1)").arg(first.devicePath()));
        QCOMPARE(choices[0].path, stable);
        QCOMPARE(choices[1].path, QStringLiteral("/dev/ttyS0"));
        QCOMPARE(choices[2].path, QStringLiteral("/dev/ttyS1"));
        QCOMPARE(choices[3].path, folders.dev + QStringLiteral("/ttyACM0"));
        QStringList paths;
        for (const device::PortChoice &choice : choices)
            paths << choice.path;
        QVERIFY(!paths.contains(folders.dev + QStringLiteral("/ttyUSB0")));
        QVERIFY(!paths.join(QLatin1Char(' ')).contains(QStringLiteral("Prolific")));

        // The search tries each device once, the stable name first.
        QCOMPARE(device::SearchCandidates(folders), (QStringList{stable, folders.dev + QStringLiteral("/ttyACM0")}));

        // A stable path stored for a port is what the port opens.
        Velm_IO::StoreDevicePath(0, stable);
        QCOMPARE(Velm_IO::DevicePathForPort(0), stable);
        QVERIFY(Velm_IO::OpenComPort(0));
        QVERIFY(Velm_IO::WriteDeviceByte('B'));
        QByteArray received;
        QTRY_VERIFY((received += first.receive()) == "B");
        Velm_IO::StoreDevicePath(0, QString());
    }

    void newStationFindsItsControllerAmongTheAdapters()
    {
        // The pseudo-terminal's peers are threads: the reply pause has to pass for real.
        globalf::SetWaitFunction([](int ms) { QThread::msleep(static_cast<unsigned long>(ms * 3)); });
        PtyPeer silent, controller;
        silent.setSilent(true);
        silent.play(zoduda());
        controller.play(zoduda());
        QTemporaryDir dir;
        const device::PortFolders folders{dir.filePath(QStringLiteral("by-id")), dir.filePath(QStringLiteral("dev"))};
        QVERIFY(QDir().mkpath(folders.byId) && QDir().mkpath(folders.dev));
        QVERIFY(link(silent.devicePath(), folders.dev + QStringLiteral("/ttyUSB0")));
        QVERIFY(link(controller.devicePath(), folders.dev + QStringLiteral("/ttyACM0")));
        qputenv("VELM_COM1", dir.filePath(QStringLiteral("ttyS0")).toLocal8Bit());
        qputenv("VELM_COM2", dir.filePath(QStringLiteral("ttyS1")).toLocal8Bit());
        registry::deleteValue(registry::Key::Program, QStringLiteral("Config"), QStringLiteral("COM_Index"));

        device::ControllerLink controllerLink;
        const device::ConnectOutcome outcome = controllerLink.connectController(0, 1);
        QCOMPARE(outcome.portFailure, PortFailure::Missing);
        QVERIFY(device::ShouldOfferControllerSearch(outcome, folders));

        const QStringList candidates = device::SearchCandidates(folders);
        QCOMPARE(candidates.size(), 2);
        QCOMPARE(controllerLink.findController(0, 1, candidates), folders.dev + QStringLiteral("/ttyACM0"));
        QVERIFY(!controllerLink.isOnline());
        QVERIFY(!controller.heard().isEmpty() && !silent.heard().isEmpty());
        QVERIFY(controllerLink.findController(0, 1, {folders.dev + QStringLiteral("/ttyUSB0")}).isEmpty());

        // A station whose settings were saved chose its ports: no search is offered.
        registry::writeInt(registry::Key::Program, QStringLiteral("Config"), QStringLiteral("COM_Index"), 0);
        QVERIFY(!device::ShouldOfferControllerSearch(outcome, folders));
        registry::deleteValue(registry::Key::Program, QStringLiteral("Config"), QStringLiteral("COM_Index"));
        // Nor when one of the two ports is there: a controller may be switched on at it yet.
        qputenv("VELM_COM2", silent.devicePath().toLocal8Bit());
        QVERIFY(!device::ShouldOfferControllerSearch(outcome, folders));
        // Nor without an adapter to search.
        qputenv("VELM_COM2", dir.filePath(QStringLiteral("ttyS1")).toLocal8Bit());
        QVERIFY(device::ShouldOfferControllerSearch(outcome, folders));
        QVERIFY(!device::ShouldOfferControllerSearch(outcome, {folders.byId, dir.filePath(QStringLiteral("leer"))}));
    }
};

QTEST_GUILESS_MAIN(PortFailuresTest)
#include "tst_port_failures.moc"
