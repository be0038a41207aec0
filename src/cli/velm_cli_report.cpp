/*
 * Runs the "report" command: it parses the kind and shooter, opens the kind's tables through
 * ReadResultTables and runs the evaluation query for that shooter. It then writes the results as a
 * PDF with today's date in the title and prints the page count. It uses a QGuiApplication on the
 * offscreen platform so text can be drawn without a display.
 */
#include "cli/velm_cli_report.h"

#include "cli/velm_cli_tables.h"

#include "data/result_reports.h"
#include "data/velm_d.h"
#include "shared/seams.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <cstring>
#include <optional>

namespace velm {

namespace cli {

bool IsReportCall(int argc, char *argv[])
{
    // argc > 1 guards argv[1]. The match is exact and case-sensitive, so "Report" is not a report
    // call.
    return argc > 1 && std::strcmp(argv[1], "report") == 0;
}

int RunReport(int argc, char *argv[])
{
    // Fonts need a GUI application; no display is needed to draw a PDF.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable above must be set before this constructor, which is where the platform
    // plugin is chosen.
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brelt"));
    QCoreApplication::setApplicationName(QStringLiteral("velm-cli"));

    QCommandLineParser parser;
    const QCommandLineOption shooterOption = AddResultArguments(
        parser, QStringLiteral("report"), QStringLiteral("Meßprotokoll eines Schützen als PDF-Datei."));
    const QCommandLineOption pdfOption(QStringLiteral("pdf"), QStringLiteral("die PDF-Datei, die geschrieben wird"),
                                       QStringLiteral("DATEI"));
    parser.addOption(pdfOption);
    const QString usage = QStringLiteral(
        "Aufruf: velm-cli report zf|zfb|pt|azg --shooter \"NAME,VORNAME\"|--name NAME --vorname VORNAME --pdf DATEI");
    int exitCode = 1;
    const std::optional<ResultCall> call = ParseResultCall(parser, shooterOption, usage, exitCode);
    if (!call)
        return exitCode;
    const velm_d::ResultKind kind = call->kind;
    const QString &name = call->shooter.name;
    const QString &vorname = call->shooter.vorname;
    const QString pdf = parser.value(pdfOption);
    if (pdf.isEmpty())
        return Fail(QStringLiteral("--pdf erwartet den Namen der PDF-Datei.\n") + usage);

    return ReadResultTables(kind, [&](velm_d::TData &data) {
        // The query object belongs to data, one per kind. It is opened here with the statement
        // restricted to this shooter.
        velm_d::ResultQuery &query = data.query(kind);
        query.open(data.database(), velm_d::EvaluationStatement(kind, name, vorname));
        // Checked before WritePdf, so no PDF file is started for a shooter without results.
        if (query.isEmpty())
            return Fail(QStringLiteral("Keine Meßergebnisse vorhanden."));
        const int pages = reports::WritePdf(pdf, query, reports::TitleFor(kind, name, vorname, QDate::currentDate()));
        QTextStream(stdout) << QStringLiteral("%1: %2 Seite(n)").arg(QDir::toNativeSeparators(pdf)).arg(pages) << Qt::endl;
        return 0;
    });
}

} // namespace cli

} // namespace velm
