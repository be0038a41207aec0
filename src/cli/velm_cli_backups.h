#pragma once

#include <QString>
#include <QTextStream>

// velm-cli's commands for the backup generations of the tables:
//   backups               lists every generation with its date and the rows of each table
//   restore GENERATION    puts one back (refused while the program runs)
namespace velm_cli {

// The backup folder: the program's own (backup::BackupDirectory()) or one named with --ziel.
// Exit status 0.
int ListBackups(const QString &backupDirectory, QTextStream &out);
// Exit status 0 restored; 1 refused (the program runs, the data folder cannot be written) or
// failed, with the reason on err.
int RestoreBackup(const QString &generation, const QString &backupDirectory, QTextStream &out, QTextStream &err);

} // namespace velm_cli
