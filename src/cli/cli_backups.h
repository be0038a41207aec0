#pragma once

#include <QStringList>
#include <QTextStream>

// velm-cli's commands for the backup generations of the tables:
//   backups               lists every generation with its date and the rows of each table
//   restore GENERATION    puts one back (refused while the program runs)
namespace cli {

// True for the commands handled here ("backups", "restore").
bool isBackupCommand(const QString &command);
// Runs one; the exit status (0 done, 1 wrong call, refused or failed).
int runBackupCommand(const QStringList &commandAndArguments, QTextStream &out, QTextStream &err);

} // namespace cli
