#pragma once

#include "data/backup_generations.h"
#include "data/club_connection.h"

#include <QDateTime>
#include <QString>
#include <QVector>

namespace velm {

// A club database saved the way a station saves its tables: one SQLite file per table, written
// as a generation into a backup folder (see backup_generations.h), so that the same listing,
// restore and any SQLite tool read it. The rows come from one snapshot of the server: a backup
// taken while stations store shows every series whole or not at all.
namespace velm_d::club {

struct SavedClubTable {
    QString file;    // "ZF.db"
    qint64 rows = 0; // rows read from the server
    backup::SavedTable saved;
};

struct ClubBackupReport {
    QString folder;                 // the generation folder
    QVector<SavedClubTable> tables; // in the order of sqlite::tableFiles()
};

// Reads every row of the five tables in one read-only snapshot of the club database, writes
// them into new table files (every field, the row keys kept, flags as 1 and 0) and saves those
// as a generation in backupDirectory, under the rules of the generation writer: a table with far
// fewer rows than its newest good copy goes into the generation but does not replace that copy.
// Throws velm::Error with a German text; the server is never written to.
ClubBackupReport backupClubDatabase(const ServerAddress &address, const QString &backupDirectory, const QDateTime &when);

} // namespace velm_d::club

} // namespace velm
