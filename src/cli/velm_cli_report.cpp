#include "cli/velm_cli_report.h"

#include "data/result_reports.h"
#include "data/velm_d.h"
#include "shared/errors.h"
#include "shared/seams.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <cstring>
#include <optional>

namespace velm_cli {

namespace {

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

int fail(const QString &text)
{
    err() << text.trimmed() << Qt::endl;
    return 1;
}

} // namespace

bool IsReportCall(int argc, char *argv[])
{
    return argc > 1 && std::strcmp(argv[1], "report") == 0;
}

int RunReport(int argc, char *argv[])
{
    // Fonts need a GUI application; no display is needed to draw a PDF.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brelt"));
    QCoreApplication::setApplicationName(QStringLiteral("velm-cli"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Meßprotokoll eines Schützen als PDF-Datei."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("report"), QStringLiteral("der Befehl"));
    parser.addPositionalArgument(QStringLiteral("art"),
                                 QStringLiteral("zf (mit Anzeige), zfb (ohne Anzeige), pt (Plateautest), azg (AZG Bestimmung)"));
    const QCommandLineOption shooterOption(QStringLiteral("shooter"), QStringLiteral("der Schütze als \"NAME,VORNAME\""),
                                           QStringLiteral("NAME,VORNAME"));
    const QCommandLineOption pdfOption(QStringLiteral("pdf"), QStringLiteral("die PDF-Datei, die geschrieben wird"),
                                       QStringLiteral("DATEI"));
    parser.addOption(shooterOption);
    parser.addOption(pdfOption);
    const QString usage = QStringLiteral("Aufruf: velm-cli report zf|zfb|pt|azg --shooter \"NAME,VORNAME\" --pdf DATEI");
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText() + QStringLiteral("\n") + usage);
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }

    const QStringList positional = parser.positionalArguments();
    static const QList<QPair<QString, velm_d::ResultKind>> kinds = {
        {QStringLiteral("zf"), velm_d::ResultKind::ZF},
        {QStringLiteral("zfb"), velm_d::ResultKind::ZFB},
        {QStringLiteral("pt"), velm_d::ResultKind::PT},
        {QStringLiteral("azg"), velm_d::ResultKind::AZG},
    };
    std::optional<velm_d::ResultKind> kind;
    for (const auto &k : kinds)
        if (positional.size() == 2 && positional[1].compare(k.first, Qt::CaseInsensitive) == 0)
            kind = k.second;
    if (!kind)
        return fail(usage);
    const QString shooter = parser.value(shooterOption);
    const int comma = shooter.indexOf(QLatin1Char(','));
    const QString name = shooter.left(comma).trimmed();
    const QString vorname = comma < 0 ? QString() : shooter.mid(comma + 1).trimmed();
    if (comma < 0 || name.isEmpty() || vorname.isEmpty())
        return fail(QStringLiteral("--shooter erwartet \"NAME,VORNAME\".\n") + usage);
    const QString pdf = parser.value(pdfOption);
    if (pdf.isEmpty())
        return fail(QStringLiteral("--pdf erwartet den Namen der PDF-Datei.\n") + usage);

    // A box the data layer would show goes to the error output instead.
    globalf::SetMessageAnswerer([](const globalf::MessageRequest &request) {
        err() << request.text.trimmed() << Qt::endl;
        return request.buttons == globalf::MessageButtons::YesNo ? globalf::MessageAnswer::No
                                                                 : globalf::MessageAnswer::Ok;
    });
    try {
        velm_d::TData data;
        // A report creates no tables: a missing table file means there is nothing to print.
        const QString table = data.tableFilePath(kind == velm_d::ResultKind::PT    ? QStringLiteral("PT.db")
                                                 : kind == velm_d::ResultKind::AZG ? QStringLiteral("AZG.db")
                                                                                   : QStringLiteral("ZF.db"));
        if (!QFileInfo::exists(table))
            return fail(QStringLiteral("Die Tabellendatei \"%1\" ist nicht vorhanden.\nKeine Meßergebnisse vorhanden.")
                            .arg(QDir::toNativeSeparators(table)));
        data.OpenTables();
        velm_d::ResultQuery &query = data.query(*kind);
        query.open(data.database(), velm_d::EvaluationStatement(*kind, name, vorname));
        if (query.isEmpty())
            return fail(QStringLiteral("Keine Meßergebnisse vorhanden."));
        const int pages = reports::WritePdf(pdf, query, reports::TitleFor(*kind, name, vorname, QDate::currentDate()));
        QTextStream(stdout) << QStringLiteral("%1: %2 Seite(n)").arg(QDir::toNativeSeparators(pdf)).arg(pages) << Qt::endl;
    } catch (const velm::Error &e) {
        return fail(e.text());
    }
    return 0;
}

} // namespace velm_cli
