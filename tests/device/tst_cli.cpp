// velm-cli as a program, against a controller played on a pseudo-terminal by the test.

#include "device/serial_ports.h"
#include "pty_peer_fixture.h"
#include "shared/registry.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace velm;

namespace {

// The controller played for the model Zoduda99: each command letter 'A' to 'H' has a fixed reply,
// 'a' starts and 'b' stops a stream of one fixed sample.
PtyPeer::Controller zoduda()
{
    PtyPeer::Controller c;
    // Each reply is built with an explicit length so that its NUL bytes stay in; without the
    // length the array would end at the first NUL.
    c.replies = {{'A', QByteArray("HW 1.3\0\0\0\0\0\0", 12)},
                 {'B', QByteArray("SW 4.01     ", 12)},
                 {'C', QByteArray("\x99\x00\x42", 3)},
                 {'D', QByteArray("ZD 99", 5)},
                 {'E', QByteArray("B 2", 3)},
                 {'F', QByteArray("VELM Basis     ", 15)},
                 {'G', QByteArray("\x0D\xAC", 2)},
                 {'H', QByteArray("Brelt GmbH\x01", 11)}};
    c.start = 'a';
    c.stop = 'b';
    c.sample = QByteArray("\x0A\xBC", 2);
    c.samplePeriodMs = 3;
    // Whole replies at once: the program's 30 ms pause must not depend on how busy the
    // test machine is (the serial link tests play the line speed instead).
    c.replyDelayMs = 0;
    c.byteGapUs = 0;
    return c;
}

// The controller played for Rarivo98: only command 0x01 has a reply, 0x02 starts and 0x04 stops
// the stream.
PtyPeer::Controller rarivo()
{
    PtyPeer::Controller c;
    c.replies = {{0x01, QByteArray("\x00\x03\x1F\x00\0\0\0\0\0\0\0\0", 12)}};
    c.start = 0x02;
    c.stop = 0x04;
    c.sample = QByteArray("\x01\x2C", 2);
    c.samplePeriodMs = 3;
    c.replyDelayMs = 0;
    c.byteGapUs = 0;
    return c;
}

} // namespace

// Runs velm-cli and velm-sim as separate processes against controllers played by PtyPeer, and
// checks their output, exit status and the exact bytes the controller heard.
class CliTest : public QObject {
    Q_OBJECT

    using Run = velmtest::ProgramRun;

    // Each run gets a TestEnvironment of its own as XDG_CONFIG_HOME, and both LC_ALL and LANG name
    // the locale; VELM_COM1 and VELM_COM2 are removed so that values set in the caller's shell
    // cannot reach the program.
    Run runCli(const QStringList &arguments, const QString &locale = QStringLiteral("C"))
    {
        velmtest::TestEnvironment env;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), env.configDirectory());
        environment.insert(QStringLiteral("LC_ALL"), locale);
        environment.insert(QStringLiteral("LANG"), locale);
        environment.remove(QStringLiteral("VELM_COM1"));
        environment.remove(QStringLiteral("VELM_COM2"));
        process.setProcessEnvironment(environment);
        // A longer reply pause: the peer is a thread or process on a machine that may be busy.
        process.start(QStringLiteral(VELM_CLI_PATH),
                      QStringList{QStringLiteral("--pause"), QStringLiteral("100")} + arguments);
        return velmtest::WaitForProgram(process, 20000);
    }

private Q_SLOTS:
    // heard is the exact byte sequence the controller must receive: for Zoduda99 it opens with 'b'
    // and 'C' and ends with 'b', info sends every letter from 'A' to 'H' but 'G', and battery
    // sends 'G' twice.
    void infoAndBattery_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QByteArray>("heard");
        // In every field but the manufacturer the expected text drops the blanks and padding of
        // the reply: "HW 1.3" followed by six NULs is printed as HW1.3, "ZD 99" as ZD99.
        QTest::newRow("Zoduda99 info") << "Zoduda99"
                                       << "info"
                                       << "C"
                                       << "Hardware Revision: HW1.3\n"
                                          "Software Revision: SW4.01\n"
                                          "Seriennummer: 99042\n"
                                          "Controllertyp: ZD99\n"
                                          "Controller Revision: B2\n"
                                          "Gerätetyp: VELMBasis\n"
                                          "Hersteller: Brelt GmbH\n"
                                       << QByteArray("bCABCDEFHb");
        // Only the hardware revision is expected from Rarivo98; every other field reads "nicht
        // verfügbar".
        QTest::newRow("Rarivo98 info") << "Rarivo98"
                                       << "info"
                                       << "C"
                                       << "Hardware Revision: 31F0\n"
                                          "Software Revision: nicht verfügbar\n"
                                          "Seriennummer: nicht verfügbar\n"
                                          "Controllertyp: nicht verfügbar\n"
                                          "Controller Revision: nicht verfügbar\n"
                                          "Gerätetyp: nicht verfügbar\n"
                                          "Hersteller: nicht verfügbar\n"
                                       << QByteArray("\x04\x01\x00\x01\x00\x00\x00\x00\x00\x00\x04", 11);
        // The tool's output is German whatever locale the environment names.
        QTest::newRow("Zoduda99 battery, English") << "Zoduda99"
                                                   << "battery"
                                                   << "en_US.UTF-8"
                                                   << "Akkuspannung: 8,69 V\nRestbetriebsdauer: 4,33 h\n"
                                                   << QByteArray("bCGGb");
        QTest::newRow("Zoduda99 battery, German") << "Zoduda99"
                                                  << "battery"
                                                  << "de_DE.UTF-8"
                                                  << "Akkuspannung: 8,69 V\nRestbetriebsdauer: 4,33 h\n"
                                                  << QByteArray("bCGGb");
        // A system that names no locale gets the station's German, not the C locale's notation.
        QTest::newRow("Zoduda99 battery, no locale") << "Zoduda99"
                                                     << "battery"
                                                     << "C"
                                                     << "Akkuspannung: 8,69 V\nRestbetriebsdauer: 4,33 h\n"
                                                     << QByteArray("bCGGb");
        // Rarivo98 prints both battery values as not available, and its controller hears a shorter
        // sequence than for info.
        QTest::newRow("Rarivo98 battery") << "Rarivo98"
                                          << "battery"
                                          << "de_DE.UTF-8"
                                          << "Akkuspannung: nicht verfügbar\nRestbetriebsdauer: nicht verfügbar\n"
                                          << QByteArray("\x04\x01\x00\x00\x04", 5);
    }
    void infoAndBattery()
    {
        QFETCH(QString, model);
        QFETCH(QString, command);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QFETCH(QByteArray, heard);
        PtyPeer peer;
        // Any model name other than Zoduda99 gets the Rarivo98 controller.
        peer.play(model == QStringLiteral("Zoduda99") ? zoduda() : rarivo());
        const Run run = runCli({QStringLiteral("--port"), peer.devicePath(), QStringLiteral("--model"), model, command},
                               locale);
        // stderr is compared first, so a failing run reports its error message before any mismatch
        // in the output.
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, expected);
        QCOMPARE(run.status, 0);
        // Retried, because the peer thread may not yet have read the last bytes by the time the
        // program has exited.
        QTRY_COMPARE(peer.heard(), heard);
    }

    // Every sample the controller sent is printed once, however fast it sends (a 2 ms period is
    // 480 samples a second at 9600 baud): nothing repeated, nothing made up before the first.
    void streamPrintsEachSampleAsItArrives_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("level");
        QTest::addColumn<QByteArray>("startStop");
        QTest::addColumn<int>("periodMs");
        QTest::newRow("Zoduda99") << "Zoduda99" << 0x0ABC << QByteArray("ab") << 10;
        QTest::newRow("Rarivo98") << "Rarivo98" << 0x012C << QByteArray("\x02\x04") << 10;
        QTest::newRow("Zoduda99 at line speed") << "Zoduda99" << 0x0ABC << QByteArray("ab") << 2;
    }
    void streamPrintsEachSampleAsItArrives()
    {
        QFETCH(QString, model);
        QFETCH(int, level);
        QFETCH(QByteArray, startStop);
        QFETCH(int, periodMs);
        PtyPeer peer;
        PtyPeer::Controller controller = model == QStringLiteral("Zoduda99") ? zoduda() : rarivo();
        // Replaces the 3 ms period that both controllers set.
        controller.samplePeriodMs = periodMs;
        // Exactly as many as asked for: a level printed twice would need one more.
        controller.samplesPerStream = 40;
        peer.play(controller);
        const Run run = runCli({QStringLiteral("--port"), peer.devicePath(), QStringLiteral("--model"), model,
                                QStringLiteral("stream"), QStringLiteral("40")},
                               QStringLiteral("de_DE.UTF-8"));
        QCOMPARE(run.status, 0);
        // Exactly 40 lines, each the level in decimal: the sample bytes 0x0A, 0xBC read high byte
        // first give 0x0ABC, printed as 2748; Rarivo98's 0x01, 0x2C give 300.
        QCOMPARE(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), QStringList(40, QString::number(level)));
        // The stop byte must be the last one heard and the start byte must appear, so the program
        // ends the stream it started.
        QTRY_VERIFY(peer.heard().endsWith(startStop.right(1)));
        QVERIFY(peer.heard().contains(startStop.left(1)));
    }

    // Exit status 1: the port or the call; 2: no controller; 3: it stopped delivering.
    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("peer"); // "", "rarivo", "zoduda", "stream stops", "mute after probe"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // empty: the usage follows a wrong call
        // This row names its own --port, so failures() adds no peer path, and no controller is
        // played.
        QTest::newRow("missing device") << QStringList{"--port", "/dev/velm-missing", "info"} << "" << 1
                                        << device::MissingDeviceText(QStringLiteral("/dev/velm-missing")) + "\n";
        // A blank port counts as a wrong call: status 1 with the usage text, although a controller
        // is waiting.
        QTest::newRow("blank port") << QStringList{"--port", "  ", "info"} << "zoduda" << 1 << "";
        QTest::newRow("unknown option") << QStringList{"--baud", "9600", "info"} << "zoduda" << 1 << "";
        QTest::newRow("unknown model") << QStringList{"--model", "Zoduda100", "info"} << "zoduda" << 1 << "";
        QTest::newRow("unknown command") << QStringList{"reset"} << "rarivo" << 1 << "";
        QTest::newRow("no command") << QStringList{} << "rarivo" << 1 << "";
        QTest::newRow("stream without count") << QStringList{"stream"} << "rarivo" << 1 << "";
        // With an empty peer name the pty exists but no thread answers, so the program finds no
        // controller and ends with status 2.
        QTest::newRow("silent Zoduda99") << QStringList{"--model", "Zoduda99", "info"} << "" << 2
                                         << "Fehler beim Verbindungsaufbau zum Gerät.\n";
        QTest::newRow("silent Rarivo98") << QStringList{"--model", "Rarivo98", "stream", "5"} << "" << 2
                                         << "Fehler beim Verbindungsaufbau zum Gerät.\n";
        // A Rarivo98 controller addressed as Zoduda99 is reported the same way as no controller at
        // all.
        QTest::newRow("wrong model") << QStringList{"--model", "Zoduda99", "battery"} << "rarivo" << 2
                                     << "Fehler beim Verbindungsaufbau zum Gerät.\n";
        // The controller stops after 20 of the 200 samples asked for.
        QTest::newRow("stream stops") << QStringList{"--model", "Zoduda99", "stream", "200"} << "stream stops" << 3
                                      << "Das Gerät liefert keine Meßwerte. Bitte prüfen Sie die Verbindung zum Gerät.\n";
        // Only 'C' keeps its reply, so the program gets that answer and none for the other
        // letters.
        QTest::newRow("info unanswered") << QStringList{"--model", "Zoduda99", "info"} << "mute after probe" << 3
                                         << "Das Gerät hat nicht auf alle Abfragen geantwortet. Das Gerät liefert keine "
                                            "Meßwerte. Bitte prüfen Sie die Verbindung zum Gerät.\n";
    }
    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, peer);
        QFETCH(int, status);
        QFETCH(QString, message);
        PtyPeer pty;
        // Each named peer starts its controller thread; an empty name leaves the pty without one.
        if (peer == QLatin1String("rarivo")) {
            pty.play(rarivo());
        } else if (peer == QLatin1String("zoduda")) {
            pty.play(zoduda());
        } else if (peer == QLatin1String("stream stops")) {
            PtyPeer::Controller c = zoduda();
            c.samplesPerStream = 20;
            pty.play(c);
        } else if (peer == QLatin1String("mute after probe")) {
            PtyPeer::Controller c = zoduda();
            c.replies = {{'C', c.replies.value('C')}};
            pty.play(c);
        }
        // A row that names its own port keeps it; otherwise the peer's device path goes first,
        // before the options and the command.
        if (!arguments.contains(QStringLiteral("--port")))
            arguments = QStringList{QStringLiteral("--port"), pty.devicePath()} + arguments;
        const Run run = runCli(arguments);
        QCOMPARE(run.status, status);
        // A status 3 run may have printed results before the controller failed, so stdout is
        // required empty only for the other statuses.
        if (status != 3)
            QCOMPARE(run.out, QString());
        // An empty message stands for a wrong call, recognised by the usage line on stderr.
        if (!message.isEmpty())
            QCOMPARE(run.err, message);
        else
            QVERIFY2(run.err.contains(QStringLiteral("Aufruf: velm-cli")), qPrintable(run.err));
    }

    void helpListsEveryCommand()
    {
        const Run run = runCli({QStringLiteral("--help")});
        QCOMPARE(run.status, 0);
        // The two leading blanks match an entry of the command list rather than a mention
        // elsewhere in the help.
        for (const char *command : {"info", "battery", "stream N", "report zf|zfb|pt|azg"})
            QVERIFY2(run.out.contains(QStringLiteral("  ") + QLatin1String(command)), qPrintable(run.out));
        QVERIFY(run.out.contains(QStringLiteral("Rückgabewert")));
    }

    void simulatorProgramServesUntilStopped()
    {
        QProcess sim;
        // The simulator is given a force of 1500 and a battery voltage of 9.2, which velm-cli must
        // then report.
        sim.start(QStringLiteral(VELM_SIM_PATH),
                  {QStringLiteral("--model"), QStringLiteral("Zoduda99"), QStringLiteral("--force"), QStringLiteral("1500"),
                   QStringLiteral("--battery-volts"), QStringLiteral("9.2")});
        QVERIFY(sim.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 10000);
        // The first line velm-sim prints is the device path it serves; the test waits up to 10 s
        // for it.
        const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QVERIFY(path.startsWith(QStringLiteral("/dev/")));

        Run run = runCli({QStringLiteral("--port"), path, QStringLiteral("--model"), QStringLiteral("Zoduda99"),
                          QStringLiteral("battery")});
        QCOMPARE(run.out, QStringLiteral("Akkuspannung: 9,20 V\nRestbetriebsdauer: 6,67 h\n"));
        // A second program on the same path: the simulator must keep serving after the first one
        // has closed the port.
        run = runCli({QStringLiteral("--port"), path, QStringLiteral("--model"), QStringLiteral("Zoduda99"),
                      QStringLiteral("stream"), QStringLiteral("30")});
        QCOMPARE(run.status, 0);
        // Only the end is checked: the last streamed level must be the simulator's force.
        QVERIFY2(run.out.endsWith(QStringLiteral("1500\n")), qPrintable(run.out));

        // On Unix terminate sends SIGTERM; a normal exit with code 0 means the simulator handles
        // the signal and shuts down instead of being killed by it.
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
    }

    // The user's own file, or an administrator's defaults for every account (XDG_CONFIG_DIRS)
    // where the user's file says nothing; the first such folder counts before later ones.
    void portAndModelDefaultToTheSettings_data()
    {
        QTest::addColumn<bool>("administrators");
        QTest::newRow("user's settings") << false;
        QTest::newRow("administrators' defaults") << true;
    }
    void portAndModelDefaultToTheSettings()
    {
        QFETCH(bool, administrators);
        PtyPeer peer;
        peer.play(zoduda());
        velmtest::TestEnvironment env;
        QTemporaryDir system;
        // laterSystem is the second entry of XDG_CONFIG_DIRS and names a wrong path, so reaching
        // the controller proves the first folder was read.
        QTemporaryDir laterSystem;
        const QString config = QStringLiteral("[Config]\nCOM_Index=1\nController=1\nCOM2_Device=%1\n");
        const auto writeConf = [](const QString &folder, const QString &text) {
            QDir().mkpath(folder + QStringLiteral("/Brelt"));
            QFile file(folder + QStringLiteral("/Brelt/VELM Basis.conf"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text.toUtf8());
        };
        // COM2, Zoduda99, with the adapter path stored for COM2.
        if (administrators) {
            writeConf(system.path(), config.arg(peer.devicePath()));
            writeConf(laterSystem.path(), config.arg(QStringLiteral("/dev/velm-not-this-one")));
        } else {
            // Here both system folders stay empty, so only the user's file can name the port.
            writeConf(env.configDirectory(), config.arg(peer.devicePath()));
        }
        // Started by hand rather than through runCli, which would bring a TestEnvironment of its
        // own and set no XDG_CONFIG_DIRS.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), env.configDirectory());
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), system.path() + QLatin1Char(':') + laterSystem.path());
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        environment.remove(QStringLiteral("VELM_COM1"));
        environment.remove(QStringLiteral("VELM_COM2"));
        process.setProcessEnvironment(environment);
        // Neither --port nor --model is given, so both must come from the settings.
        process.start(QStringLiteral(VELM_CLI_PATH),
                      {QStringLiteral("--pause"), QStringLiteral("100"), QStringLiteral("battery")});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
                 QStringLiteral("Akkuspannung: 8,69 V\nRestbetriebsdauer: 4,33 h\n"));
        QCOMPARE(process.exitCode(), 0);
        // Reading wrote nothing into the user's folder.
        QCOMPARE(QFileInfo::exists(env.configDirectory() + QStringLiteral("/Brelt/VELM Basis.conf")), !administrators);
    }

    // Whatever the environment's locale, the tools answer in German: Qt's own help words
    // included, which stay English without Qt's translations.
    void versionAndHelpAreGerman_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected"); // the whole output for "--version", else a piece of it
        const QString cli = QStringLiteral(VELM_CLI_PATH);
        const QString sim = QStringLiteral(VELM_SIM_PATH);
        const QString version = QStringLiteral(VELM_VERSION_TEXT);
        // clang-format off
        QTest::newRow("velm-cli --version") << cli << QStringList{"--version"} << "velm-cli " + version + "\n";
        QTest::newRow("velm-sim --version") << sim << QStringList{"--version"} << "velm-sim " + version + "\n";
        QTest::newRow("velm-cli --help") << cli << QStringList{"--help"} << "  -v, --version ";
        QTest::newRow("velm-cli report --help") << cli << QStringList{"report", "--help"} << "[Optionen] report art\n";
        QTest::newRow("velm-cli export --help") << cli << QStringList{"export", "--help"} << "[Optionen] export art\n";
        QTest::newRow("velm-sim --help") << sim << QStringList{"--help"} << "Aufruf: ";
        // clang-format on
    }
    void versionAndHelpAreGerman()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        velmtest::TestEnvironment env;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), env.configDirectory());
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        // All three language variables point at C or English, so any German in the output must
        // come from the programs themselves.
        environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        const Run run = velmtest::WaitForProgram(process, 20000);
        QCOMPARE(run.status, 0);
        // --version must print exactly the program name and VELM_VERSION_TEXT; the other rows need
        // only contain their piece.
        if (arguments.contains(QStringLiteral("--version")))
            QCOMPARE(run.out, expected);
        else
            QVERIFY2(run.out.contains(expected), qPrintable(run.out));
        // None of Qt's English help words may appear on stdout or stderr.
        for (const char *english : {"Usage", "Displays", "Options:", "Arguments:", "[options]"})
            QVERIFY2(!run.out.contains(QLatin1String(english)) && !run.err.contains(QLatin1String(english)),
                     qPrintable(run.out + run.err));
        // velm-sim's help must also give the description of the help option itself in German.
        if (arguments.contains(QStringLiteral("--help")) && program == QStringLiteral(VELM_SIM_PATH))
            QVERIFY2(run.out.contains(QStringLiteral("Diese Hilfe ausgeben und beenden.")), qPrintable(run.out));
    }
};

// Runs the tests under a QCoreApplication without a GUI; the moc output is included here because
// CliTest declares Q_OBJECT in this .cpp file.
QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
