/*
 * Runs the "export" command: it parses and checks the options, then opens the kind's tables
 * through ReadResultTables and writes CSV either to a file or to standard output. One write lambda
 * serves both destinations. It writes either the shooter's result rows (optionally with force
 * courses) or the per-day progress of the "Verlauf" tab, and returns how many rows it wrote. A
 * count of zero ends the call with "no results" and exit status 1, whichever destination was
 * chosen. On success with a file, a summary line goes to stdout.
 */
#include "cli/velm_cli_export.h"

#include "cli/velm_cli_tables.h"

#include "data/csv_export.h"
#include "data/progress.h"
#include "data/velm_d.h"
#include "shared/errors.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <optional>

namespace velm {

namespace cli {

int RunExport(int argc, char *argv[])
{
    // The application must exist before ParseResultCall, which parses
    // QCoreApplication::arguments().
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brelt"));
    QCoreApplication::setApplicationName(QStringLiteral("velm-cli"));

    QCommandLineParser parser;
    const QCommandLineOption shooterOption = AddResultArguments(
        parser, QStringLiteral("export"),
        QStringLiteral("Meßergebnisse eines Schützen als CSV-Datei (UTF-8, Semikolon, "
                       "Dezimalkomma), wie sie die Auswertung exportiert."));
    const QCommandLineOption csvOption(QStringLiteral("csv"),
                                       QStringLiteral("die CSV-Datei, die geschrieben wird (- für die Ausgabe)"),
                                       QStringLiteral("DATEI"));
    const QCommandLineOption coursesOption(QStringLiteral("courses"),
                                           QStringLiteral("die Kraftverläufe als weitere Spalten (ein Wert je 5 ms)"));
    const QCommandLineOption daysOption(QStringLiteral("days"),
                                        QStringLiteral("die Trainingstage der Registerkarte \"Verlauf\""));
    const QCommandLineOption targetOption(QStringLiteral("target"),
                                          QStringLiteral("mit --days: nur diese Vorgabe in g (Plateautest: dieses AZG)"),
                                          QStringLiteral("G"));
    parser.addOptions({csvOption, coursesOption, daysOption, targetOption});
    const QString usage = QStringLiteral(
        "Aufruf: velm-cli export zf|zfb|pt|azg --shooter \"NAME,VORNAME\"|--name NAME --vorname VORNAME --csv DATEI "
        "[--courses] [--days [--target G]]");
    // ParseResultCall overwrites this: 0 after the help text, 1 for every other early end.
    int exitCode = 1;
    const std::optional<ResultCall> call = ParseResultCall(parser, shooterOption, usage, exitCode);
    if (!call)
        return exitCode;
    const velm_d::ResultKind kind = call->kind;
    // References into *call, which lives until RunExport returns, so the lambdas below may capture
    // them by reference.
    const QString &name = call->shooter.name;
    const QString &vorname = call->shooter.vorname;
    const QString file = parser.value(csvOption);
    if (file.isEmpty())
        return Fail(QStringLiteral("--csv erwartet den Namen der CSV-Datei.\n") + usage);
    const bool days = parser.isSet(daysOption);
    // The days branch of write never reads --courses, so the pair is refused instead of being
    // silently ignored.
    if (days && parser.isSet(coursesOption))
        return Fail(QStringLiteral("--courses und --days schließen einander aus.\n") + usage);
    std::optional<int> target;
    // "--target abc" fails the toInt check. "--target 500" without --days fails too, even though
    // it parsed.
    if (parser.isSet(targetOption)) {
        bool ok = false;
        target = parser.value(targetOption).toInt(&ok);
        if (!ok || !days)
            return Fail(QStringLiteral("--target erwartet eine Vorgabe in g und gilt nur mit --days.\n") + usage);
    }

    return ReadResultTables(kind, [&](velm_d::TData &data) {
        // Returns the number of rows written: WriteResults' count, or the number of training days
        // for --days.
        auto write = [&](QIODevice &out) -> int {
            if (!days)
                return velm_d::csv::WriteResults(out, data.database(), kind, name, vorname, parser.isSet(coursesOption));
            const QVector<velm_d::DayProgress> progress = velm_d::DaysOf(
                velm_d::ReadTargetDays(data.database(), kind, name, vorname), target);
            // With no days nothing is written at all, and the returned 0 becomes the "no results"
            // failure.
            if (!progress.isEmpty())
                velm_d::csv::WriteProgress(out, kind, progress);
            return int(progress.size());
        };
        int rows = 0;
        // "-" selects standard output instead of a file name.
        if (file == QLatin1String("-")) {
            QFile out;
            // Wraps the already open C stream, so the CSV and the later messages share the
            // process's stdout.
            if (!out.open(stdout, QIODevice::WriteOnly))
                return Fail(QStringLiteral("Die Ausgabe kann nicht geschrieben werden."));
            rows = write(out);
            // Buffered write errors only surface at the flush, so its result decides the exit
            // status.
            if (!out.flush())
                return Fail(QStringLiteral("Die Ausgabe kann nicht geschrieben werden.\n") + out.errorString());
        } else {
            // When nothing was written, the throw leaves SaveFile by exception. ReadResultTables
            // catches the velm::Error and ends with its text and status 1, so the check below only
            // ever sees 0 on the stdout path.
            velm_d::csv::SaveFile(file, [&](QIODevice &out) {
                rows = write(out);
                if (rows == 0)
                    throw velm::Error(QStringLiteral("Keine Meßergebnisse vorhanden."));
            });
        }
        if (rows == 0)
            return Fail(QStringLiteral("Keine Meßergebnisse vorhanden."));
        // When the CSV itself went to stdout, no summary line is added, so piped output stays pure
        // CSV.
        if (file != QLatin1String("-"))
            QTextStream(stdout) << QStringLiteral("%1: %2 Zeile(n)").arg(QDir::toNativeSeparators(file)).arg(rows)
                                << Qt::endl;
        return 0;
    });
}

} // namespace cli

} // namespace velm
