// velm-cli: the device unit from the command line, for support and scripts.
//
//   velm-cli [--port COM1|COM2|PATH] [--model Rarivo98|Zoduda99] [--pause MS] info|battery|stream N
//   velm-cli backups | restore GENERATION          (the table backups, see cli_backups.h)
//
// --pause lengthens the 30 ms reply pause (and the manufacturer's 10 ms in proportion) for
// slow adapters and busy machines; the program itself always uses 30 ms.
//
// Exit status: 0 done, 1 the port could not be opened or set up, 2 the controller did not
// answer the probe, 3 wrong call.

#include "cli/cli_backups.h"
#include "cli/velm_cli_report.h"
#include "device/velm_io.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QStringList>
#include <QTextStream>
#include <QThread>

namespace {

constexpr int kTickMs = 5;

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

int usage(const QString &problem)
{
    if (!problem.isEmpty())
        err() << problem << Qt::endl;
    err() << QStringLiteral("Aufruf: velm-cli [--port COM1|COM2|PFAD] [--model Rarivo98|Zoduda99] [--pause MS] "
                            "info|battery|stream N|backups|restore SICHERUNG")
          << Qt::endl;
    return 3;
}

// The probe of going online. A Rarivo98 passes it as soon as the port is open, so for
// that model a silent controller is told apart by its (otherwise unused) answer to the
// hardware revision query, asked before the probe marks the controller identified.
bool probe()
{
    bool answered = true;
    if (Velm_IO::ControllerModelName == QStringLiteral("Rarivo98")) {
        Velm_IO::ReadHardwareRevision();
        answered = Velm_IO::LastReplyLength > 0;
    }
    return Velm_IO::ControllerOnline() && answered;
}

int failedProbe()
{
    err() << QStringLiteral("Fehler beim Verbindungsaufbau zum Gerät.") << Qt::endl;
    return 2;
}

int runInfo()
{
    if (!probe())
        return failedProbe();
    // The device test's sequence: the revisions are only asked of a controller that is
    // not marked identified.
    Velm_IO::ControllerOffline();
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("Hardware Revision"), Velm_IO::ReadHardwareRevision()},
        {QStringLiteral("Software Revision"), Velm_IO::ReadSoftwareRevision()},
        {QStringLiteral("Seriennummer"), Velm_IO::ReadSerialNumber()},
        {QStringLiteral("Controllertyp"), Velm_IO::ReadControllerType()},
        {QStringLiteral("Controller Revision"), Velm_IO::ReadControllerRevision()},
        {QStringLiteral("Gerätetyp"), Velm_IO::ReadDeviceType()},
        {QStringLiteral("Hersteller"), Velm_IO::ReadManufacturer()},
    };
    for (const auto &row : rows)
        out() << row.first << QStringLiteral(": ") << row.second << Qt::endl;
    return 0;
}

int runBattery()
{
    if (!probe())
        return failedProbe();
    const double volts = Velm_IO::ReadBatteryVoltage();
    QString hours;
    Velm_IO::EstimateRunTime(hours);
    if (volts < 0) {
        out() << QStringLiteral("Akkuspannung: ") << Velm_IO::NotAvailableText << Qt::endl;
        out() << QStringLiteral("Restbetriebsdauer: ") << hours << Qt::endl;
    } else {
        out() << QStringLiteral("Akkuspannung: ") << QLocale().toString(volts, 'f', 2) << QStringLiteral(" V") << Qt::endl;
        out() << QStringLiteral("Restbetriebsdauer: ") << hours << QStringLiteral(" h") << Qt::endl;
    }
    return 0;
}

int runStream(int count)
{
    if (!probe())
        return failedProbe();
    Velm_IO::StartSampling();
    Velm_IO::SampleBuffer sample;
    // The exercises' rhythm: one poll per 5 ms step; a step that falls due late is run at
    // once, so N samples take N * 5 ms.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        const qint64 due = qint64(i) * kTickMs;
        const qint64 now = clock.elapsed();
        if (due > now)
            QThread::msleep(static_cast<unsigned long>(due - now));
        Velm_IO::ReadSample(sample);
        out() << QLocale().toString(sample.rawLevel()) << Qt::endl;
    }
    Velm_IO::StopSampling();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (velm_cli::IsReportCall(argc, argv))
        return velm_cli::RunReport(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brelt"));
    QCoreApplication::setApplicationName(QStringLiteral("velm-cli"));
    // Separators, not grouping: a level of 1234 prints as 1234 in every locale.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(locale);

    QStringList args = app.arguments().mid(1);
    QString portArgument;
    QString modelArgument;
    QString pauseArgument;
    QStringList commands;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if ((a == QStringLiteral("--port") || a == QStringLiteral("--model") || a == QStringLiteral("--pause"))
            && i + 1 < args.size()) {
            (a == QStringLiteral("--port") ? portArgument : a == QStringLiteral("--model") ? modelArgument : pauseArgument) = args[++i];
        } else if (a.startsWith(QStringLiteral("--port="))) {
            portArgument = a.mid(7);
        } else if (a.startsWith(QStringLiteral("--model="))) {
            modelArgument = a.mid(8);
        } else if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            return usage(QString());
        } else if (a.startsWith(QStringLiteral("--"))) {
            return usage(QStringLiteral("Unbekannte Option: %1").arg(a));
        } else {
            commands << a;
        }
    }

    // A box the settings layer would show (an unreadable settings file) goes to stderr.
    globalf::SetMessageAnswerer([](const globalf::MessageRequest &request) {
        err() << request.text.trimmed() << Qt::endl;
        return request.buttons == globalf::MessageButtons::YesNo ? globalf::MessageAnswer::No
                                                                 : globalf::MessageAnswer::Ok;
    });
    // Port and model default to what the program has stored.
    globalf::LoadSettings();
    int portIndex = globalv::ComPortIndex;
    int modelIndex = globalv::ControllerModelIndex;
    if (!portArgument.isEmpty()) {
        if (portArgument.compare(QStringLiteral("COM1"), Qt::CaseInsensitive) == 0) {
            portIndex = 0;
        } else if (portArgument.compare(QStringLiteral("COM2"), Qt::CaseInsensitive) == 0) {
            portIndex = 1;
        } else {
            // A device path: the override variable of COM1 carries it.
            portIndex = 0;
            qputenv("VELM_COM1", portArgument.toLocal8Bit());
        }
    }
    if (!modelArgument.isEmpty()) {
        modelIndex = Velm_IO::ControllerModelNames.indexOf(modelArgument);
        for (int i = 0; i < Velm_IO::ControllerModelNames.size() && modelIndex < 0; ++i)
            if (Velm_IO::ControllerModelNames[i].compare(modelArgument, Qt::CaseInsensitive) == 0)
                modelIndex = i;
        if (modelIndex < 0)
            return usage(QStringLiteral("Unbekannter Controllertyp: %1").arg(modelArgument));
    }

    if (!pauseArgument.isEmpty()) {
        bool ok = false;
        const int pause = pauseArgument.toInt(&ok);
        if (!ok || pause < 30 || pause > 10000)
            return usage(QStringLiteral("--pause erwartet 30 bis 10000 Millisekunden."));
        globalf::SetWaitFunction([pause](int ms) { QThread::msleep(static_cast<unsigned long>(ms * pause / 30)); });
    }

    if (commands.isEmpty())
        return usage(QString());
    const QString command = commands.first();
    if (cli::isBackupCommand(command))
        return cli::runBackupCommand(commands, out(), err());
    int streamCount = 0;
    if (command == QStringLiteral("stream")) {
        bool ok = false;
        streamCount = commands.value(1).toInt(&ok);
        if (commands.size() != 2 || !ok || streamCount < 0)
            return usage(QStringLiteral("stream erwartet die Anzahl der Messwerte."));
    } else if ((command != QStringLiteral("info") && command != QStringLiteral("battery")) || commands.size() != 1) {
        return usage(QStringLiteral("Unbekannter Befehl: %1").arg(commands.join(QLatin1Char(' '))));
    }

    int status = 0;
    try {
        Velm_IO::OpenDeviceLink(portIndex, 0, modelIndex);
        if (command == QStringLiteral("info"))
            status = runInfo();
        else if (command == QStringLiteral("battery"))
            status = runBattery();
        else
            status = runStream(streamCount);
    } catch (const Velm_IO::TComException &e) {
        err() << e.text() << Qt::endl;
        status = 1;
    }
    Velm_IO::CloseComPort();
    return status;
}
