#pragma once

#include "data/sqlite_store.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

class QLockFile;

namespace velm {

// Backups of the table files as generations, for the SQLite storage.
//
// Layout of the backup folder:
//   Backup/ZF.db ...                   the newest good copy of each table, where staff expect it
//                                      (a copy of its own: never a second name of a dated copy)
//   Backup/2026-01-05_201503/ZF.db ... one folder per backup run (a generation), newest last
//   Backup/2026-01-05_201503/Inhalt.json  the generation's manifest, written last
//   Backup/.neu-2026-01-05_201503      a generation being written; renamed when complete
// Every copy is complete and checked before anything older is touched. The newest good copy is
// never replaced by a copy with far fewer rows, and never by one that failed its checks; the
// oldest generations of a table are removed only after a new one of it is complete.
//
// Only a folder with a valid manifest is a generation this program wrote. Folders from before
// manifests (table files only) still count once their copies pass a check. Anything else in the
// backup folder (links, foreign folders and files) is neither listed nor pruned nor followed.
namespace velm_d::backup {

// Generations kept per table.
inline constexpr int kGenerationsKept = 10;
// The name under which the newest good copies are listed and restored.
inline const QString kNewestName = QStringLiteral("Backup");

// The folder "Backup" in the program's directory.
QString BackupDirectory();

// "2026-01-05_201503" for a run at that local time.
QString generationName(const QDateTime &when);
// The time a generation folder name stands for; invalid for a name that is no generation.
QDateTime generationTime(const QString &name);

// A table has far fewer rows than a copy when it has less than half of them (none where the copy
// has any). Such a table is more likely a lost, emptied or wrong file than the user's own work.
bool farFewerRows(qint64 rows, qint64 copyRows);

// The manifest of a generation, and the prefix of generations still being written.
inline const QString kManifestName = QStringLiteral("Inhalt.json");
inline const QString kStagingPrefix = QStringLiteral(".neu-");

struct Copy {
    QString path;
    sqlite::FileCheck check; // filled when inspected (from the manifest when not)
    bool carried = false;    // the table was unchanged since the older generation that holds path
};

struct Generation {
    QString name; // folder name, or kNewestName for the newest good copies
    QDateTime when;
    QMap<QString, Copy> copies; // by table file name ("ZF.db")
    bool manifest = false;      // written with a manifest (false: the newest copies, or from before)
};

// The newest good copies (when there are any) first, then the generation folders, newest first.
// Each generation lists every table as it was at that time: a table without a copy in the folder
// (unchanged since, or not saved) stands for the copy of the next older generation that has one.
// With inspect, every copy is opened and its rows counted.
QVector<Generation> listGenerations(const QString &backupDirectory, bool inspect);

// The newest good copy of one table, inspected; its check is not usable when there is none.
struct NewestCopy {
    QString path;
    QDateTime when;
    sqlite::FileCheck check;
};
// Fields reads only its fields and rows, as cheap as a count: enough to compare rows at start.
NewestCopy newestGoodCopy(const QString &backupDirectory, const QString &file,
                          sqlite::CheckDepth depth = sqlite::CheckDepth::Quick);

// Whether the table file is untouched since its newest good copy was made from it, and the copy
// untouched since too (by the stamps kept beside the copy; nothing is opened).
bool unchangedSinceNewestCopy(const QString &backupDirectory, const QString &file, const QString &source);

// Whether any copy of the table file exists, newest good copy or generation.
bool hasCopyOf(const QString &backupDirectory, const QString &file);

// What became of one table saved into a generation.
struct SavedTable {
    QString copyPath; // the new copy in the generation folder (the newest good copy when unchanged)
    qint64 rows = -1;
    bool promoted = false;  // it is the newest good copy now
    bool unchanged = false; // untouched since its newest good copy was made: no new copy
    NewestCopy kept;        // the newest good copy that stayed (when not promoted)
};

class BackupFolderLock;

// Writes one generation: a folder named after the run's time, staged under a hidden name when
// the first copy is made, holding a checked copy of each table saved. commit() writes its
// manifest and gives it its name; a writer dropped before that leaves nothing behind.
class GenerationWriter {
public:
    GenerationWriter(const QString &backupDirectory, const QDateTime &when);
    ~GenerationWriter();
    GenerationWriter(const GenerationWriter &) = delete;
    GenerationWriter &operator=(const GenerationWriter &) = delete;

    // The generation's folder under its final name (empty while nothing was copied).
    QString folder() const { return m_folder; }

    // Copies the table file into the generation and checks the copy. It then becomes the newest
    // good copy, unless keepNewest is set or it has far fewer rows than the newest good copy
    // (rows the program deleted during the run count as still there). Throws velm::Error with a
    // German text when the copy cannot be made; nothing older is touched then.
    // A table file untouched since its newest good copy was made from it needs no new copy, as
    // long as that copy is untouched too and still passes its check: a close at a million rows
    // then copies nothing, and the generation gets no copy of it.
    SavedTable save(const sqlite::TableFile &table, const QString &source, bool keepNewest = false, qint64 deletedRows = 0);
    // Keeps a table file exactly as it is, usable or not: a checked copy when it is a sound
    // database, the bytes of the file and its journal otherwise. Throws velm::Error.
    void keep(const sqlite::TableFile &table, const QString &source);
    // Writes the manifest, renames the generation to its name and makes the copies chosen for
    // it the newest good copies. Nothing happens when nothing was copied. Throws velm::Error.
    void commit();
    // Commits, then removes the oldest generations of the tables saved beyond kGenerationsKept
    // good ones each, and what killed runs left behind. Throws velm::Error when commit does.
    void prune();

    struct Entry;

private:
    QString ensureFolder();

    QString m_backupDirectory;
    QDateTime m_when;
    QString m_folder;  // final name
    QString m_staging; // hidden name while written
    bool m_committed = false;
    QStringList m_saved;
    QVector<std::shared_ptr<Entry>> m_entries;
    std::unique_ptr<BackupFolderLock> m_lock;
};

// Makes a copy the newest good copy of its table. A newest good copy that is in no generation
// (from an older program, or a copy made by hand) is kept in a generation folder first.
// Throws velm::Error.
void makeNewestGoodCopy(const QString &backupDirectory, const QString &file, const QString &copyPath);

// Puts a generation back into the data directory. Every copy of the generation is checked
// first; then the current table files are kept as a generation of their own, and only then
// replaced. Tables the generation does not hold stay as they are.
struct RestoreOutcome {
    QString error;           // German; says what was changed before the failure, if anything
    QString safetyFolder;    // where the files before the restore were kept
    QStringList restored;    // table files put back
    QStringList notIncluded; // table files the generation does not hold
    QStringList warnings;    // German; the restore itself succeeded
};
RestoreOutcome restoreGeneration(const QString &dataDirectory, const QString &backupDirectory, const QString &name,
                                 const QDateTime &now);

// ---- A restore cut short -----------------------------------------------------------------------

// A restore writes its plan into this file in the data directory while it stages and swaps.
QString restoreJournalPath(const QString &dataDirectory);

struct RecoveryOutcome {
    enum class Kind { Nothing, Finished, RolledBack, Failed };
    Kind kind = Kind::Nothing;
    QString message; // German, for the user; empty for Nothing
};
// Finishes a restore that was cut short when every staged copy is there and checked, and rolls it
// back to the tables from before otherwise. Call with the data directory locked exclusively and
// before any table is opened. Writes the outcome to the log.
RecoveryOutcome recoverInterruptedRestore(const QString &dataDirectory);
// Whether there is anything for recoverInterruptedRestore to do.
bool restoreWasInterrupted(const QString &dataDirectory);

// For crash tests: called at every step of writing a generation or of a restore after which a
// kill leaves something new on disk. Null (the default) does nothing.
using StepHook = void (*)(const char *step);
void setStepHook(StepHook hook);

// The program holds this lock (shared) for as long as it runs; a restore takes it exclusively,
// so it never replaces tables under a running program, and a program never opens tables halfway
// through a restore. A lock dies with its process, also on a kill.
class DataDirectoryLock {
public:
    enum class Mode { Shared, Exclusive };
    DataDirectoryLock();
    ~DataDirectoryLock();
    DataDirectoryLock(const DataDirectoryLock &) = delete;
    DataDirectoryLock &operator=(const DataDirectoryLock &) = delete;

    enum class Result { Acquired, HeldElsewhere, Unavailable };
    // Does not wait. HeldElsewhere when another process holds it in a conflicting mode,
    // Unavailable when the lock file cannot be made (no such folder, read-only medium).
    Result acquire(const QString &dataDirectory, Mode mode);
    void release();
    bool held() const;

    static QString fileName() { return QStringLiteral("velm.lock"); }

private:
    int m_fd = -1;                         // POSIX: the flock()ed file
    std::unique_ptr<QLockFile> m_lockFile; // elsewhere: one holder at a time
};

} // namespace velm_d::backup

} // namespace velm
