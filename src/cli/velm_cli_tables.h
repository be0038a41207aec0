#pragma once

#include "data/result_queries.h"
#include "data/velm_d.h"

#include <QCommandLineOption>
#include <QString>

class QCommandLineParser;
#include <functional>
#include <optional>

namespace velm {

// What the commands that read the program's tables (report, export) share.
namespace cli {

// "zf", "zfb", "pt", "azg" (any case); nullopt for anything else.
std::optional<velm_d::ResultKind> ParseResultKind(const QString &text);

// "NAME,VORNAME", both parts present; nullopt otherwise.
struct ShooterKey {
    QString name;
    QString vorname;
};
std::optional<ShooterKey> ParseShooter(const QString &text);

// A command on one shooter's results: "<command> zf|zfb|pt|azg --shooter NAME,VORNAME ..."
// or, for a surname with a comma, "--name NAME --vorname VORNAME" (added to the parser here).
struct ResultCall {
    velm_d::ResultKind kind;
    ShooterKey shooter;
};
// Sets the parser up as every such command starts: the help, the command and the kind as
// positional arguments, and --shooter, which it returns for ParseResultCall.
QCommandLineOption AddResultArguments(QCommandLineParser &parser, const QString &command, const QString &description);
// Parses the command line with the parser's options; nullopt when the call ends here, with
// the exit status in exitCode (0 after the help text, 1 after a fault told with the usage).
std::optional<ResultCall> ParseResultCall(QCommandLineParser &parser, const QCommandLineOption &shooterOption,
                                          const QString &usage, int &exitCode);

// Writes the text to the error output and returns 1, the exit status of a failed call.
int Fail(const QString &text);

// A box the data layer would show goes to the error output instead; questions are answered No.
void AnswerBoxesOnErrorOutput();

// Reads the station's settings as the program does (among them its club database); the
// program's action log stays the program's.
void LoadStationSettings();
// Opens the tables a report or an export reads, creating none: on a station without the table
// file of the kind, the German text that there is nothing to read (and nothing is opened); on a
// club database the server holds the tables. Empty once open; throws velm::Error when they
// cannot be opened.
// Before the tables are touched (they would create a missing data folder): the German text
// that the station's data folder is not there, empty when it is (or a club server holds the
// tables).
QString MissingDataDirectory();
QString OpenTablesToRead(velm_d::TData &data, velm_d::ResultKind kind);

// The way of every command that reads results: boxes to the error output, the station's
// settings, its data folder and the kind's tables opened to read; then `read` runs on them and
// gives the exit status. Whatever fails on the way, velm::Error included, ends the call with
// its German text and exit status 1.
int ReadResultTables(velm_d::ResultKind kind, const std::function<int(velm_d::TData &)> &read);

} // namespace cli

} // namespace velm
