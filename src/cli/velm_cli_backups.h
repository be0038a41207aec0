#pragma once

#include <QString>
#include <QTextStream>

namespace velm {

// velm-cli's commands for the backup generations of the tables:
//   backups               lists every generation with its date and the rows of each table
//   restore GENERATION    puts one back (refused while the program runs)
namespace cli {

// The backup folder: the program's own (backup::BackupDirectory()) or one named with --ziel.
// A restore cut short is finished or undone first (told on out). Exit status 0; 1 when a folder
// named with --ziel is not there (or no folder), with the reason on err.
int ListBackups(const QString &backupDirectory, QTextStream &out, QTextStream &err);
// Exit status 0 restored; 1 refused (the program runs, the data folder cannot be written, no such
// backup folder) or failed, with the reason on err. A restore cut short before is finished or
// undone first.
int RestoreBackup(const QString &generation, const QString &backupDirectory, QTextStream &out, QTextStream &err);

} // namespace cli

} // namespace velm
