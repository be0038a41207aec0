/*
 * Shared steps of the commands that read result tables. They parse the kind and shooter from the
 * command line, report faults on stderr with status 1, and run ReadResultTables. In order,
 * ReadResultTables sends message boxes to stderr, loads the station settings and checks the data
 * folder without creating it. It then opens the kind's tables and hands them to the command's
 * reader. A velm::Error thrown along the way is turned into exit status 1 with its text.
 */
#include "cli/velm_cli_tables.h"

#include "data/club_settings.h"
#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/registry.h"
#include "shared/seams.h"
#include "shared/settings.h"
#include "shared/station_files.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace velm {

namespace cli {

namespace {

QTextStream &err()
{
    // One stream shared by Fail and the message answerer. Every write ends in Qt::endl, which
    // flushes it.
    static QTextStream stream(stderr);
    return stream;
}

} // namespace

std::optional<velm_d::ResultKind> ParseResultKind(const QString &text)
{
    static const QList<QPair<QString, velm_d::ResultKind>> kinds = {
        {QStringLiteral("zf"), velm_d::ResultKind::ZF},
        {QStringLiteral("zfb"), velm_d::ResultKind::ZFB},
        {QStringLiteral("pt"), velm_d::ResultKind::PT},
        {QStringLiteral("azg"), velm_d::ResultKind::AZG},
    };
    // Whole-string, case-insensitive comparison: "ZFB" gives ZFB, and "zf" never matches "zfb".
    for (const auto &k : kinds)
        if (text.compare(k.first, Qt::CaseInsensitive) == 0)
            return k.second;
    return std::nullopt;
}

std::optional<ShooterKey> ParseShooter(const QString &text)
{
    // Splits at the first comma: "Meier, Anna" gives "Meier"/"Anna", and "A,B,C" gives "A"/"B,C".
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    ShooterKey key{text.left(comma).trimmed(), text.mid(comma + 1).trimmed()};
    // " ,Anna" or "Meier," trim to an empty part and are refused.
    if (key.name.isEmpty() || key.vorname.isEmpty())
        return std::nullopt;
    return key;
}

QCommandLineOption AddResultArguments(QCommandLineParser &parser, const QString &command, const QString &description)
{
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    // The command word is itself the first positional argument, so ParseResultCall expects exactly
    // two positionals, with the kind at index 1.
    parser.addPositionalArgument(command, QStringLiteral("der Befehl"));
    parser.addPositionalArgument(
        QStringLiteral("art"),
        QStringLiteral("zf (mit Anzeige), zfb (ohne Anzeige), pt (Plateautest), azg (AZG Bestimmung)"));
    const QCommandLineOption shooterOption(QStringLiteral("shooter"), QStringLiteral("der Schütze als \"NAME,VORNAME\""),
                                           QStringLiteral("NAME,VORNAME"));
    parser.addOption(shooterOption);
    return shooterOption;
}

std::optional<ResultCall> ParseResultCall(QCommandLineParser &parser, const QCommandLineOption &shooterOption,
                                          const QString &usage, int &exitCode)
{
    // Preset to 1 so that every nullopt return except the help path reports failure.
    exitCode = 1;
    // A surname with a comma in it cannot be told apart in "NAME,VORNAME": these take each part whole.
    const QCommandLineOption nameOption(QStringLiteral("name"), QStringLiteral("der Name des Schützen (statt --shooter)"),
                                        QStringLiteral("NAME"));
    const QCommandLineOption vornameOption(QStringLiteral("vorname"),
                                           QStringLiteral("der Vorname des Schützen (statt --shooter)"),
                                           QStringLiteral("VORNAME"));
    // Added after the caller's own options but before parse, so parse knows every option.
    parser.addOptions({nameOption, vornameOption});
    // parse() rather than process(): an unknown option returns here with errorText instead of Qt
    // ending the process with its own message.
    if (!parser.parse(QCoreApplication::arguments())) {
        Fail(parser.errorText() + QStringLiteral("\n") + usage);
        return std::nullopt;
    }
    // Looked up by name because the option object that addHelpOption creates is not kept.
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        exitCode = 0;
        return std::nullopt;
    }
    const QStringList positional = parser.positionalArguments();
    // Any count other than two (for example "export zf extra") gives no kind, and then only the
    // usage is printed.
    const std::optional<velm_d::ResultKind> kind = positional.size() == 2 ? ParseResultKind(positional[1]) : std::nullopt;
    if (!kind) {
        Fail(usage);
        return std::nullopt;
    }
    // Setting either option switches to this form. Both must be non-empty and --shooter must be
    // absent, so "--name Meier" alone is refused.
    if (parser.isSet(nameOption) || parser.isSet(vornameOption)) {
        const ShooterKey key{parser.value(nameOption).trimmed(), parser.value(vornameOption).trimmed()};
        if (parser.isSet(shooterOption) || key.name.isEmpty() || key.vorname.isEmpty()) {
            Fail(QStringLiteral("--name und --vorname gehören zusammen und gelten statt --shooter.\n") + usage);
            return std::nullopt;
        }
        return ResultCall{*kind, key};
    }
    const std::optional<ShooterKey> shooter = ParseShooter(parser.value(shooterOption));
    if (!shooter) {
        Fail(QStringLiteral("--shooter erwartet \"NAME,VORNAME\".\n") + usage);
        return std::nullopt;
    }
    return ResultCall{*kind, *shooter};
}

int Fail(const QString &text)
{
    // Trimming drops the trailing newline of texts that end in the usage, so each message ends in
    // exactly one newline.
    err() << text.trimmed() << Qt::endl;
    return 1;
}

void AnswerBoxesOnErrorOutput()
{
    globalf::SetMessageAnswerer([](const globalf::MessageRequest &request) {
        err() << request.text.trimmed() << Qt::endl;
        // Yes/no questions are declined and every other box is acknowledged with Ok, so no call
        // waits for input.
        return request.buttons == globalf::MessageButtons::YesNo ? globalf::MessageAnswer::No : globalf::MessageAnswer::Ok;
    });
}

void LoadStationSettings()
{
    globalf::LoadSettings();
    // Turned off after LoadSettings so the value it loads cannot switch logging back on.
    velm::settings().general().setLogEnabled(false);
}

QString MissingDataDirectory()
{
    // With a club server holding the tables, no local data folder is needed.
    if (velm_d::club::configuredServer(velm::settings().clubDatabase()))
        return {};
    // As the program decides it, but without creating the folder on the way: a command that
    // only reads has nothing to create.
    QString expected;
    const QString installDir = registry::readString(registry::Key::Maker, QStringLiteral("Config"),
                                                    QStringLiteral("DBInstallDir"), QStringLiteral("empty"));
    // "empty" is the default passed to readString, so both it and a blank value mean that no
    // install directory is registered.
    if (installDir != QLatin1String("empty") && !installDir.trimmed().isEmpty()) {
        expected = installDir;
    } else {
        const QString beside = velm_d::DefaultDataDirectory(globalf::DataAnchorDirectory());
        const QString user = velm_d::UserDataDirectory();
        // An existing folder in either place is enough. Otherwise the message names the folder
        // beside the anchor, or the user folder when there is none.
        if (!beside.isEmpty() && QFileInfo(beside).isDir())
            return {};
        if (QFileInfo(user).isDir())
            return {};
        expected = beside.isEmpty() ? user : beside;
    }
    // For a registered install directory, this is the only test made.
    if (QFileInfo(expected).isDir())
        return {};
    return QStringLiteral("Das Datenverzeichnis \"%1\" ist nicht vorhanden.\nKeine Meßergebnisse vorhanden.")
        .arg(QDir::toNativeSeparators(expected));
}

QString OpenTablesToRead(velm_d::TData &data, velm_d::ResultKind kind)
{
    if (!velm_d::club::configuredServer(velm::settings().clubDatabase())) {
        // The local table file is ResultTable(kind) + ".db". Checking it first means a missing
        // file is reported instead of being created by OpenTables.
        const QString path = data.tableFilePath(velm_d::ResultTable(kind) + QStringLiteral(".db"));
        if (!QFileInfo::exists(path))
            return QStringLiteral("Die Tabellendatei \"%1\" ist nicht vorhanden.\nKeine Meßergebnisse vorhanden.")
                .arg(QDir::toNativeSeparators(path));
    }
    // A non-empty clubAway is thrown and reaches the catch in ReadResultTables.
    if (const QString away = data.OpenTables().clubAway; !away.isEmpty())
        throw velm::Error(away);
    return {};
}

int ReadResultTables(velm_d::ResultKind kind, const std::function<int(velm_d::TData &)> &read)
{
    // Set first, so any box raised while loading the settings or opening the tables goes to
    // stderr.
    AnswerBoxesOnErrorOutput();
    LoadStationSettings();
    // Checked before any TData exists, since touching the tables could create the missing folder.
    if (const QString missing = MissingDataDirectory(); !missing.isEmpty())
        return Fail(missing);
    try {
        // data lives only inside the try, so whatever read keeps of it must not outlive the call.
        velm_d::TData data;
        if (const QString missing = OpenTablesToRead(data, kind); !missing.isEmpty())
            return Fail(missing);
        return read(data);
    } catch (const velm::Error &e) {
        return Fail(e.text());
    }
}

} // namespace cli

} // namespace velm
