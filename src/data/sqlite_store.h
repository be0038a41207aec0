#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

namespace velm {

// What only the SQLite storage needs: one file per table, attached to one connection, the
// pragmas, packing with VACUUM, consistent copies of a table file and the checks of such a
// copy. Together with the backup generations (backup_generations.h) this is the one place
// that knows the tables are files; another storage backend stands beside it.
namespace velm_d::sqlite {

// One table file: where it lives, how it is attached, what it must hold.
struct TableFile {
    QString file;        // file name in the data directory ("ZF.db")
    QString schema;      // name under which the file is attached
    QString table;       // table name used by every statement ("ZF")
    QString component;   // name in the log lines ("ZF_Table")
    QStringList columns; // column definitions, in the stored order
    QStringList indexes; // "<name> (<fields>)"
};

// The four tables in the order they are opened, packed and saved.
const QVector<TableFile> &tableFiles();
const TableFile *tableFileByName(const QString &file); // null for other names

// How one table came through the start-up checks.
struct TableOpening {
    bool passed = false;      // attached with every field (created when it was missing)
    bool createdAnew = false; // it was missing and is new and empty now
    qint64 rows = -1;         // rows right after opening; -1 when its pages were known sound
};

struct OpenResult {
    QVector<TableOpening> tables; // one per tableFiles() entry
    QString error;                // German text for every table that failed, empty when all passed
};

// A connection under that name on the session file "Sitzung.db" of the data directory (it
// holds no table), to which openTables attaches the files. Returns the German error text,
// empty when it is open.
QString openConnection(const QString &connectionName, const QString &dataDirectory);

// Sets the pragmas every statement relies on and attaches every table file of the directory.
// Nothing is created or written unless every existing file passed its checks; a file that is
// no database, is locked or lacks fields is left exactly as it was. The connection stays open
// also on failure (the caller closes it). The pages of an existing file are checked unless
// pagesKnownSound says so for its table (same order as tableFiles()): a file unchanged since a
// checked copy was made from it need not be read through again.
OpenResult openTables(QSqlDatabase &db, const QString &dataDirectory, const QVector<bool> &pagesKnownSound = {});

// Rows deleted through the connection since openTables, per table (same order).
QVector<qint64> deletedRows(const QSqlDatabase &db);

// Packs one attached table file in place when deleted rows left more than a tenth of it free;
// the German error text, empty on success or when packing would not pay.
QString pack(QSqlDatabase &db, const TableFile &table);

// A table file as an independent reader sees it.
struct FileCheck {
    bool usable = false; // a sound database holding the table with every field
    qint64 rows = -1;
    QString problem; // German, when not usable
};
// How deep a look goes: Integrity runs the full PRAGMA integrity_check, Quick the faster
// quick_check, Fields neither (the fields and the rows only, as cheap as a count).
enum class CheckDepth { Fields, Quick, Integrity };
FileCheck inspectTableFile(const QString &path, const TableFile &table, CheckDepth depth = CheckDepth::Quick);

// A consistent copy of a table file through SQLite's online backup, written to target
// (which must not exist yet) and checked in full. Returns the check of the copy; on any
// failure the copy is removed and problem tells why.
FileCheck copyTableFile(const QString &source, const QString &target, const TableFile &table);

// What tells whether a table file is still as it was: where it is, its size, the time of its
// last write, and the change counter SQLite raises in its header with every committed change.
QString fileStamp(const QString &path);

// The files SQLite keeps beside a table file while it writes ("-journal", "-wal", "-shm").
QStringList companionFiles(const QString &tableFilePath);

} // namespace velm_d::sqlite

} // namespace velm
