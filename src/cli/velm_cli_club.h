#pragma once

#include <QString>
#include <QTextStream>

namespace velm {

// velm-cli's commands for a station that keeps its tables in a club database:
//   db init   sets the club database up once, with the owner's role: tables, and a group role for
//             the stations that may write rows but not drop, empty or alter the tables
//   db push   moves the series this station kept while the server was away into the club database
//   backup    saves the club database as a generation of table files, like a station's exit backup
namespace cli {

// Exit status 0 done (also when nothing was left to copy); 1 no club database set for this
// station, server away or the copy failed, with the reason on err.
int PushToClubDatabase(QTextStream &out, QTextStream &err);
// The group role of the stations unless --stationsrolle names another.
inline const QString kDefaultStationRole = QStringLiteral("velm_stationen");
// Exit status 0 set up; 1 no club database set, server away, or the role may not do it.
int InitClubDatabase(const QString &stationRole, QTextStream &out, QTextStream &err);
// Exit status 0 saved; 1 no club database set for this station, server away or a copy failed.
int BackupClubDatabase(const QString &backupDirectory, QTextStream &out, QTextStream &err);

} // namespace cli

} // namespace velm
