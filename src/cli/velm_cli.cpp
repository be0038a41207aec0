// velm-cli: the program's units from the command line, for support and scripts.
//
//   velm-cli [--port COM1|COM2|PFAD] [--model Rarivo98|Zoduda99] [--pause MS] [--ziel ORDNER] BEFEHL [ARGUMENTE]
//
// Each command is one row of commands() below: its name, its arguments, one line of help and
// the function that runs it. --pause lengthens the 30 ms reply pause (and the
// manufacturer's 10 ms in proportion) for slow adapters and busy machines; the program
// itself always uses 30 ms.

#include "cli/velm_cli_backups.h"
#include "cli/velm_cli_club.h"
#include "cli/velm_cli_export.h"
#include "cli/velm_cli_report.h"
#include "data/backup_generations.h"
#include "device/controller_link.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"
#include "shared/settings.h"
#include "shared/station_files.h"
#include "shared/station_locale.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QTextStream>
#include <QThread>
#include <functional>

using namespace velm;

namespace {

// The process's exit statuses, as the help text lists them; 1 is also what every wrong call and
// failing backup or club command returns.
enum Exit {
    Done = 0,
    PortOrInputFailed = 1,
    NoController = 2,
    ControllerStopped = 3,
};

// Poll period of stream in milliseconds.
constexpr int kTickMs = 5;

// Function-local statics: each stream is made on first use and shared by every later call.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// What every command gets: the port and model to use and its own arguments.
struct Call {
    int portIndex = 0;
    int modelIndex = 0;
    QStringList arguments;
    QString backupDirectory;                        // the program's Backup folder unless --ziel names another
    QString stationRole = cli::kDefaultStationRole; // db init
    // Set only by --stationsrolle, so db push can be refused when a role was given.
    bool stationRoleGiven = false;
};

// A row sets either run or runAlone; main dispatches runAlone on argv[1] before any application
// exists, run only after the options are parsed.
struct Command {
    QString name;
    QString arguments; // as shown in the help, e.g. "N"
    QString help;
    // Runs with the port and model options parsed.
    std::function<int(const Call &)> run;
    // Or: parses its own call and makes its own application (a report draws text and needs
    // one with fonts); it runs before any application exists.
    std::function<int(int argc, char *argv[])> runAlone = {};
};

// Declared ahead because the command functions above its definition report misuse through it.
int wrongCall(const QString &problem);

// Connects the controller, runs the body on the open link and lets go of the port again.
int withController(const Call &call, const std::function<int(device::ControllerLink &)> &body)
{
    device::ControllerLink link;
    const device::ConnectOutcome outcome = link.connectController(call.portIndex, call.modelIndex);
    // A port that fails to open exits 1 with the port's own message, no answering controller exits
    // 2; in both cases the body never runs and nothing is disconnected.
    if (outcome.result == device::ConnectResult::PortFailed) {
        err() << outcome.portError.trimmed() << Qt::endl;
        return PortOrInputFailed;
    }
    if (outcome.result == device::ConnectResult::NoController) {
        err() << QStringLiteral("Fehler beim Verbindungsaufbau zum Gerät.") << Qt::endl;
        return NoController;
    }
    // The link is released after any status the body returns, success or not.
    const int status = body(link);
    link.disconnectController();
    return status;
}

int stopped(const QString &message)
{
    err() << message.trimmed() << Qt::endl;
    return ControllerStopped;
}

int runInfo(const Call &call)
{
    if (!call.arguments.isEmpty())
        return wrongCall(QStringLiteral("info erwartet keine Argumente."));
    return withController(call, [](device::ControllerLink &link) {
        const device::DeviceInformation info = link.readDeviceInformation();
        // A device that missed any query stops with status 3 and the link's loss message.
        if (!info.complete)
            return stopped(QStringLiteral("Das Gerät hat nicht auf alle Abfragen geantwortet. ")
                           + link.lossMessage().trimmed());
        const QStringList captions = {QStringLiteral("Hardware Revision"),   QStringLiteral("Software Revision"),
                                      QStringLiteral("Seriennummer"),        QStringLiteral("Controllertyp"),
                                      QStringLiteral("Controller Revision"), QStringLiteral("Gerätetyp"),
                                      QStringLiteral("Hersteller")};
        for (int i = 0; i < captions.size(); ++i)
            out() << captions[i] << QStringLiteral(": ") << info.rows.value(i) << Qt::endl;
        return int(Done);
    });
}

int runBattery(const Call &call)
{
    if (!call.arguments.isEmpty())
        return wrongCall(QStringLiteral("battery erwartet keine Argumente."));
    return withController(call, [](device::ControllerLink &link) {
        // Any model other than Rarivo98 must answer both reads with a two-byte reply, or the
        // command stops with status 3; for Rarivo98 a missing reply is not an error.
        const bool owesReplies = link.modelName() != QStringLiteral("Rarivo98");
        const double volts = Velm_IO::ReadBatteryVoltage();
        bool answered = Velm_IO::LastReplyLength == 2;
        QString hours;
        Velm_IO::EstimateRunTime(hours);
        // answered stays true only when both the voltage and the run-time read got two-byte
        // replies.
        answered = answered && Velm_IO::LastReplyLength == 2;
        if (owesReplies && !answered)
            return stopped(QStringLiteral("Das Gerät hat die Akkuspannung nicht gemeldet."));
        // A negative voltage prints the not-available text and the hours without a unit.
        if (volts < 0) {
            out() << QStringLiteral("Akkuspannung: ") << Velm_IO::NotAvailableText << Qt::endl;
            out() << QStringLiteral("Restbetriebsdauer: ") << hours << Qt::endl;
        } else {
            out() << QStringLiteral("Akkuspannung: ") << QLocale().toString(volts, 'f', 2) << QStringLiteral(" V")
                  << Qt::endl;
            out() << QStringLiteral("Restbetriebsdauer: ") << hours << QStringLiteral(" h") << Qt::endl;
        }
        return int(Done);
    });
}

int runStream(const Call &call)
{
    bool ok = false;
    // With no argument value(0) is empty and toInt fails; a count of 0 passes, so sampling starts
    // and stops without printing.
    const int count = call.arguments.value(0).toInt(&ok);
    if (call.arguments.size() != 1 || !ok || count < 0)
        return wrongCall(QStringLiteral("stream erwartet die Anzahl der Messwerte."));
    return withController(call, [count](device::ControllerLink &link) {
        link.startSampling();
        // Every 5 ms the samples that arrived meanwhile are printed, all of them: a controller
        // sends up to 480 a second, more than one per poll, and reading one per poll would
        // fall further behind with every second.
        QElapsedTimer clock;
        clock.start();
        int printed = 0;
        while (printed < count) {
            bool lost = false;
            for (const device::StampedSample &sample : link.takeSamples(lost)) {
                out() << QLocale().toString(sample.rawLevel) << '\n';
                // Samples beyond the count in the same batch are left unprinted.
                if (++printed == count)
                    break;
            }
            // A loss ends the command with status 3 only while samples are still owed; one in the
            // last batch is ignored.
            if (lost && printed < count)
                return stopped(link.lossMessage());
            out().flush();
            if (printed < count)
                QThread::msleep(static_cast<unsigned long>(kTickMs - clock.elapsed() % kTickMs));
        }
        link.stopSampling();
        return int(Done);
    });
}

int runBackups(const Call &call)
{
    if (!call.arguments.isEmpty())
        return wrongCall(QStringLiteral("backups erwartet keine Argumente."));
    return cli::ListBackups(call.backupDirectory, out(), err());
}

int runRestore(const Call &call)
{
    if (call.arguments.size() != 1)
        return wrongCall(QStringLiteral("restore erwartet den Namen einer Sicherung, wie ihn backups zeigt."));
    return cli::RestoreBackup(call.arguments.first(), call.backupDirectory, out(), err());
}

int runBackup(const Call &call)
{
    if (!call.arguments.isEmpty())
        return wrongCall(QStringLiteral("backup erwartet keine Argumente, nur --ziel ORDNER."));
    return cli::BackupClubDatabase(call.backupDirectory, out(), err());
}

int runDb(const Call &call)
{
    // "init" alone sets up the club database with the default or given role; "push" alone runs
    // only without --stationsrolle; anything else is a wrong call.
    if (call.arguments == QStringList{QStringLiteral("init")})
        return cli::InitClubDatabase(call.stationRole, out(), err());
    if (!call.stationRoleGiven && call.arguments == QStringList{QStringLiteral("push")})
        return cli::PushToClubDatabase(out(), err());
    return wrongCall(QStringLiteral("db erwartet push oder init [--stationsrolle ROLLE]."));
}

// One row per command; a new command is one more row and its function.
const QList<Command> &commands()
{
    // Table order is both the order of the help and the order of lookup; report and export have no
    // run and are dispatched through runAlone.
    static const QList<Command> table = {
        {QStringLiteral("info"), QString(), QStringLiteral("die Geräteinformation, wie sie der Gerätetest zeigt"), runInfo},
        {QStringLiteral("battery"), QString(), QStringLiteral("Akkuspannung und Restbetriebsdauer"), runBattery},
        {QStringLiteral("stream"), QStringLiteral("N"), QStringLiteral("die nächsten N Signalpegel, wie sie eintreffen"),
         runStream},
        {QStringLiteral("report"),
         QStringLiteral("zf|zfb|pt|azg --shooter \"NAME,VORNAME\"|--name NAME --vorname VORNAME --pdf DATEI"),
         QStringLiteral("Meßprotokoll eines Schützen als PDF-Datei"),
         {},
         cli::RunReport},
        {QStringLiteral("export"),
         QStringLiteral(
             "zf|zfb|pt|azg --shooter \"NAME,VORNAME\"|--name NAME --vorname VORNAME --csv DATEI [--courses] [--days [--target G]]"),
         QStringLiteral("Meßergebnisse eines Schützen als CSV-Datei"),
         {},
         cli::RunExport},
        {QStringLiteral("backups"), QString(),
         QStringLiteral("die Sicherungen der Tabellen mit Datum und Zeilen je Tabelle"), runBackups},
        {QStringLiteral("restore"), QStringLiteral("SICHERUNG"),
         QStringLiteral("spielt eine Sicherung zurück (nur bei beendetem Programm)"), runRestore},
        {QStringLiteral("backup"), QStringLiteral("[--ziel ORDNER]"),
         QStringLiteral("sichert die Vereinsdatenbank als neue Sicherung, wie backups sie zeigt"), runBackup},
        {QStringLiteral("db"), QStringLiteral("push | init [--stationsrolle ROLLE]"),
         QStringLiteral("push überträgt ohne Server gespeicherte Meßreihen in die Vereinsdatenbank; init richtet sie "
                        "einmal ein (als Eigentümer der Tabellen) und gibt den Stationen nur Rechte auf Zeilen"),
         runDb},
    };
    return table;
}

QString usageText()
{
    QString text = QStringLiteral("Aufruf: velm-cli [--port COM1|COM2|PFAD] [--model Rarivo98|Zoduda99] [--pause MS] "
                                  "[--ziel ORDNER] BEFEHL [ARGUMENTE]\n\nBefehle:\n");
    for (const Command &c : commands()) {
        // A call longer than 12 characters puts its help on the next line, indented 16; a shorter
        // one is padded to 12 columns, so "info" becomes "  info" + 8 spaces + "  " + help.
        const QString call = c.arguments.isEmpty() ? c.name : c.name + QLatin1Char(' ') + c.arguments;
        // A long call gets its help on a line of its own.
        text += call.size() > 12 ? QStringLiteral("  %1\n                %2\n").arg(call, c.help)
                                 : QStringLiteral("  %1  %2\n").arg(call, -12).arg(c.help);
    }
    text += QStringLiteral(
        "\nOptionen:\n"
        "  --port COM1|COM2|PFAD   Schnittstelle (Vorgabe: die der Einstellungen)\n"
        "  --model TYP             Controllertyp Rarivo98 oder Zoduda99 (Vorgabe: der der Einstellungen)\n"
        "  --pause MS              Antwortpause 30 bis 10000 ms statt 30 ms (langsame Adapter)\n"
        "  --ziel ORDNER           Sicherungsordner für backup, backups und restore (Vorgabe: Backup im\n"
        "                          Programmordner)\n"
        "  -h, --help              diese Hilfe\n"
        "  -v, --version           Version ausgeben\n"
        "\nRückgabewert: 0 erledigt, 1 Schnittstelle oder Aufruf fehlerhaft, Zurückspielen abgelehnt oder\n"
        "misslungen, Vereinsdatenbank nicht eingestellt oder nicht erreichbar, Sichern oder Übertragen\n"
        "misslungen, 2 kein Controller gefunden, "
        "3 der Controller hat aufgehört zu liefern.\n");
    return text;
}

int wrongCall(const QString &problem)
{
    // An empty problem prints only the usage, as for a call without a command.
    if (!problem.isEmpty())
        err() << problem << Qt::endl;
    err() << usageText();
    err().flush();
    // Every wrong call ends the process with status 1.
    return PortOrInputFailed;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before the settings are first opened: without HOME they would land in "/.config".
    globalf::EnsureUserHome();
    // Before the first file is written: exports, reports and backups hold personal data.
    globalf::RestrictNewFiles();
    globalf::ShareNewFilesInDataGroup();
    // Before the first application object, which report and export make themselves.
    velm::UseGermanInTools();
    // A runAlone command is recognised only as the very first argument; anywhere else the loop at
    // the end rejects it as misplaced.
    for (const Command &command : commands())
        if (command.runAlone && argc > 1 && command.name == QString::fromLocal8Bit(argv[1]))
            return command.runAlone(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brelt"));
    QCoreApplication::setApplicationName(QStringLiteral("velm-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELM_VERSION_TEXT));
    // Separators, not grouping: a level of 1234 prints as 1234 in every locale.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(locale);

    QCommandLineParser parser;
    // The descriptions are empty because usageText is the help; the parser's own help text is
    // never printed.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("port"));
    const QCommandLineOption model(QStringLiteral("model"), QString(), QStringLiteral("typ"));
    const QCommandLineOption pause(QStringLiteral("pause"), QString(), QStringLiteral("ms"));
    const QCommandLineOption ziel(QStringLiteral("ziel"), QString(), QStringLiteral("ordner"));
    const QCommandLineOption stationsrolle(QStringLiteral("stationsrolle"), QString(), QStringLiteral("rolle"));
    parser.addOptions({help, version, port, model, pause, ziel, stationsrolle});
    // An unknown option is named with "-" for one letter and "--" otherwise; any other parse
    // failure is reported as an option without its value.
    if (!parser.parse(app.arguments())) {
        if (!parser.unknownOptionNames().isEmpty()) {
            const QString name = parser.unknownOptionNames().first();
            return wrongCall(QStringLiteral("Unbekannte Option: %1%2")
                                 .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name));
        }
        return wrongCall(QStringLiteral("Einer Option fehlt ihr Wert."));
    }
    // Help wins over version; both exit 0 before the settings are loaded.
    if (parser.isSet(help)) {
        out() << usageText();
        return Done;
    }
    if (parser.isSet(version)) {
        out() << QStringLiteral("velm-cli %1").arg(QCoreApplication::applicationVersion()) << Qt::endl;
        return Done;
    }

    // A box the settings layer would show (an unreadable settings file) goes to stderr.
    globalf::SetMessageAnswerer([](const globalf::MessageRequest &request) {
        err() << request.text.trimmed() << Qt::endl;
        // A yes/no question is answered No, every other box Ok, so no prompt waits for input.
        return request.buttons == globalf::MessageButtons::YesNo ? globalf::MessageAnswer::No : globalf::MessageAnswer::Ok;
    });
    // Port and model default to what the program has stored. The station's action log is
    // the program's: the tool reports on its own output.
    globalf::LoadSettings();
    // Set after loading, so this process writes no action log whatever the stored setting says.
    velm::settings().general().setLogEnabled(false);
    Call call;
    call.portIndex = velm::settings().controller().portIndex();
    call.modelIndex = velm::settings().controller().modelIndex();
    if (parser.isSet(port)) {
        const QString portArgument = parser.value(port).trimmed();
        if (portArgument.isEmpty())
            return wrongCall(QStringLiteral("--port erwartet COM1, COM2 oder einen Gerätepfad."));
        // COM1 and COM2 match in any case; any other text is taken as a device path on port index
        // 0.
        if (portArgument.compare(QStringLiteral("COM1"), Qt::CaseInsensitive) == 0) {
            call.portIndex = 0;
        } else if (portArgument.compare(QStringLiteral("COM2"), Qt::CaseInsensitive) == 0) {
            call.portIndex = 1;
        } else {
            // A device path: the override variable of COM1 carries it.
            call.portIndex = 0;
            qputenv("VELM_COM1", portArgument.toLocal8Bit());
        }
    }
    if (parser.isSet(model)) {
        // -1 marks no match; names compare trimmed and in any case, and a later match overrides an
        // earlier one.
        call.modelIndex = -1;
        for (int i = 0; i < Velm_IO::ControllerModelNames.size(); ++i)
            if (Velm_IO::ControllerModelNames[i].compare(parser.value(model).trimmed(), Qt::CaseInsensitive) == 0)
                call.modelIndex = i;
        if (call.modelIndex < 0)
            return wrongCall(QStringLiteral("Unbekannter Controllertyp: %1").arg(parser.value(model)));
    }
    if (parser.isSet(pause)) {
        bool ok = false;
        const int ms = parser.value(pause).toInt(&ok);
        if (!ok || ms < 30 || ms > 10000)
            return wrongCall(QStringLiteral("--pause erwartet 30 bis 10000 Millisekunden."));
        // Every wait is scaled by ms / 30: with --pause 60 the 30 ms pause becomes 60 ms and the
        // manufacturer's 10 ms become 20 ms, in integer arithmetic.
        globalf::SetWaitFunction([ms](int wait) { QThread::msleep(static_cast<unsigned long>(wait * ms / 30)); });
    }

    const QStringList positional = parser.positionalArguments();
    // No command prints only the usage and exits 1.
    if (positional.isEmpty())
        return wrongCall(QString());
    call.backupDirectory = velm_d::backup::BackupDirectory();
    if (parser.isSet(ziel)) {
        if (!QStringList{QStringLiteral("backup"), QStringLiteral("backups"), QStringLiteral("restore")}.contains(
                positional.first()))
            return wrongCall(QStringLiteral("--ziel gilt nur für backup, backups und restore."));
        if (parser.value(ziel).trimmed().isEmpty())
            return wrongCall(QStringLiteral("--ziel erwartet einen Ordner."));
        // A relative --ziel is resolved against the current directory.
        call.backupDirectory = QFileInfo(parser.value(ziel).trimmed()).absoluteFilePath();
    }
    if (parser.isSet(stationsrolle)) {
        if (positional.first() != QLatin1String("db"))
            return wrongCall(QStringLiteral("--stationsrolle gilt nur für db init."));
        call.stationRole = parser.value(stationsrolle).trimmed();
        call.stationRoleGiven = true;
    }
    for (const Command &command : commands()) {
        // The first row with the name decides: a run row gets the arguments after the command
        // name, a runAlone row here means the command was not the first argument.
        if (command.name == positional.first() && command.run) {
            call.arguments = positional.mid(1);
            return command.run(call);
        }
        if (command.name == positional.first())
            return wrongCall(QStringLiteral("%1 muss direkt nach velm-cli stehen, vor allen Optionen.").arg(command.name));
    }
    // The message repeats every positional argument, not only the unknown command.
    return wrongCall(QStringLiteral("Unbekannter Befehl: %1").arg(positional.join(QLatin1Char(' '))));
}
