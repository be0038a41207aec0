#pragma once

#include <QString>
#include <QTextStream>

// velm-cli's commands for a station that keeps its tables in a club database:
//   db push   moves the series this station kept while the server was away into the club database
//   backup    saves the club database as a generation of table files, like a station's exit backup
namespace velm_cli {

// Exit status 0 done (also when nothing was left to copy); 1 no club database set for this
// station, server away or the copy failed, with the reason on err.
int PushToClubDatabase(QTextStream &out, QTextStream &err);
// Exit status 0 saved; 1 no club database set for this station, server away or a copy failed.
int BackupClubDatabase(const QString &backupDirectory, QTextStream &out, QTextStream &err);

} // namespace velm_cli
