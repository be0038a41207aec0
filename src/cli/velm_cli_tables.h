#pragma once

#include "data/result_queries.h"

#include <QString>
#include <optional>

// What the commands that read the program's tables (report, export) share.
namespace velm_cli {

// "zf", "zfb", "pt", "azg" (any case); nullopt for anything else.
std::optional<velm_d::ResultKind> ParseResultKind(const QString &text);

// "NAME,VORNAME", both parts present; nullopt otherwise.
struct ShooterKey {
    QString name;
    QString vorname;
};
std::optional<ShooterKey> ParseShooter(const QString &text);

// Writes the text to the error output and returns 1, the exit status of a failed call.
int Fail(const QString &text);

// A box the data layer would show goes to the error output instead; questions are answered No.
void AnswerBoxesOnErrorOutput();

// The German text for a table file of the kind that does not exist in the data directory
// (nothing to report or export, and no table is to be created for it); empty when it exists.
QString MissingTableFile(const QString &dataDirectoryFile);

} // namespace velm_cli
