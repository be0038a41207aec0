#include "data/sqlite_store.h"

#include "data/sql_error.h"

#include "shared/globalf.h"
#include "shared/log_categories.h"
#include "shared/station_files.h"

#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
namespace velm {

#endif

namespace velm_d::sqlite {

namespace {

QString columnName(const QString &definition)
{
    if (definition.startsWith(QLatin1Char('"')))
        return definition.section(QLatin1Char('"'), 1, 1);
    return definition.section(QLatin1Char(' '), 0, 0);
}

// The table files get the mode the process mask gives new files: 0600, or 0660 in a setgid
// folder a group shares. SQLite creates its files 0644 less the mask, which in a shared
// folder leaves the group without write (its first store would fail), and a file from before
// the files were kept private is 0644. Only a file this account owns is changed.
void fitTableFileMode(const QString &path, const QString &dataDirectory)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || info.st_uid != ::geteuid())
        return;
    const mode_t wanted = 0666 & ~mode_t(globalf::FileMaskFor(dataDirectory));
    // A file left readable for others keeps personal data open, and nothing else tells of it.
    if ((info.st_mode & 0777) != wanted
        && ::chmod(QFile::encodeName(path).constData(), (info.st_mode & 07000) | wanted) != 0)
        qCWarning(velm::lcStorage, "mode of %s not changed to %03o: %s", qPrintable(QDir::toNativeSeparators(path)),
                  unsigned(wanted), std::strerror(errno));
#else
    Q_UNUSED(path);
    Q_UNUSED(dataDirectory);
#endif
}

void fitTableFileModes(const QString &dataDirectory)
{
    fitTableFileMode(QDir(dataDirectory).filePath(QStringLiteral("Sitzung.db")), dataDirectory);
    for (const TableFile &t : tableFiles())
        fitTableFileMode(QDir(dataDirectory).filePath(t.file), dataDirectory);
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant v = db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(v.constData());
    return nullptr;
}

// "<name> (<fields>)", or "UNIQUE <name> (<fields>)" for an index that keeps its key unique.
QString indexStatement(const TableFile &t, QString index)
{
    const bool unique = index.startsWith(QLatin1String("UNIQUE "));
    if (unique)
        index = index.mid(7);
    return QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2.%3 ON %4 %5")
        .arg(unique ? QStringLiteral("UNIQUE ") : QString(), t.schema, index.section(QLatin1Char(' '), 0, 0), t.table,
             index.section(QLatin1Char(' '), 1, -1));
}

// The fields of the table that the file lacks; empty when every one is there.
QStringList missingColumns(const QStringList &present, const TableFile &t)
{
    QStringList missing;
    for (const QString &c : t.columns)
        if (!present.contains(columnName(c).toLower()))
            missing << columnName(c);
    return missing;
}

} // namespace

const QVector<TableFile> &tableFiles()
{
    static const QVector<TableFile> defs = {
        {QStringLiteral("PersData.DB"),
         QStringLiteral("pers_db"),
         QStringLiteral("PersData"),
         QStringLiteral("PersTable"),
         {QStringLiteral("Name TEXT"), QStringLiteral("Vorname TEXT"), QStringLiteral("Geburtsdatum TEXT"),
          QStringLiteral("Sportverein TEXT"), QStringLiteral("Anzeigewert REAL"), QStringLiteral("\"Obere Schranke\" REAL"),
          QStringLiteral("\"Untere Schranke\" REAL"), QStringLiteral("Trainingsrunden REAL"),
          QStringLiteral("Nummer INTEGER PRIMARY KEY AUTOINCREMENT")},
         {QStringLiteral("PersIndex (Name, Vorname, Nummer)")}},
        {QStringLiteral("ZF.db"),
         QStringLiteral("zf_db"),
         QStringLiteral("ZF"),
         QStringLiteral("ZF_Table"),
         {QStringLiteral("Nr INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("Name TEXT"),
          QStringLiteral("Vorname TEXT"), QStringLiteral("Ergebnis INTEGER"), QStringLiteral("Mittelwert REAL"),
          QStringLiteral("ZF_AZG INTEGER"), QStringLiteral("ZFMin REAL"), QStringLiteral("ZFB INTEGER"),
          QStringLiteral("Datum TEXT"), QStringLiteral("Zeit TEXT")},
         // The evaluation reads one shooter's rows per blind flag in date order; the best
         // list reads the valid rows of one target weight by deviation.
         {QStringLiteral("ZF_Index (Name, Vorname, ZFB, Datum, Zeit)"),
          QStringLiteral("ZF_BestIndex (ZF_AZG, ZFB, Ergebnis, ZFMin)"),
          // The progress per training day sums a shooter's rows from this index alone.
          QStringLiteral("ZF_DayIndex (Name, Vorname, ZFB, Datum, ZF_AZG, ZFMin, Ergebnis)")}},
        {QStringLiteral("PT.db"),
         QStringLiteral("pt_db"),
         QStringLiteral("PT"),
         QStringLiteral("PT_Table"),
         {QStringLiteral("Nr INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("Name TEXT"),
          QStringLiteral("Vorname TEXT"), QStringLiteral("PT1Min REAL"), QStringLiteral("PT2Min REAL"),
          QStringLiteral("PT3Min REAL"), QStringLiteral("PTHoehe INTEGER"), QStringLiteral("PT_AZG INTEGER"),
          QStringLiteral("Datum TEXT"), QStringLiteral("Zeit TEXT")},
         {QStringLiteral("PT_Index (Name, Vorname, Datum, Zeit)"), QStringLiteral("PT_Best1Index (PT_AZG, PT1Min)"),
          QStringLiteral("PT_Best2Index (PT_AZG, PT2Min)"), QStringLiteral("PT_Best3Index (PT_AZG, PT3Min)"),
          QStringLiteral("PT_DayIndex (Name, Vorname, Datum, PT_AZG, PT1Min, PT2Min, PT3Min)")}},
        {QStringLiteral("AZG.db"),
         QStringLiteral("azg_db"),
         QStringLiteral("AZG"),
         QStringLiteral("AZG_Table"),
         {QStringLiteral("Nr INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("Name TEXT"),
          QStringLiteral("Vorname TEXT"), QStringLiteral("AZGMin REAL"), QStringLiteral("AZG INTEGER"),
          QStringLiteral("Datum TEXT"), QStringLiteral("Zeit TEXT"), QStringLiteral("Bemerkung TEXT"),
          QStringLiteral("Ergebnis INTEGER")},
         {QStringLiteral("AZG_Index (Name, Vorname, Datum, Zeit)"),
          QStringLiteral("AZG_DayIndex (Name, Vorname, Datum, AZG, AZGMin, Ergebnis)")}},
        // The force course of a result row, by the row's table and key (see courses.h).
        {QStringLiteral("Verlauf.db"),
         QStringLiteral("verlauf_db"),
         QStringLiteral("Verlauf"),
         QStringLiteral("Verlauf_Table"),
         {QStringLiteral("Tabelle TEXT"), QStringLiteral("Nr INTEGER"), QStringLiteral("Takt INTEGER"),
          QStringLiteral("Werte BLOB")},
         {QStringLiteral("UNIQUE Verlauf_Index (Tabelle, Nr)")}},
    };
    return defs;
}

const TableFile *tableFileByName(const QString &file)
{
    for (const TableFile &t : tableFiles())
        if (t.file.compare(file, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

QString openConnection(const QString &connectionName, const QString &dataDirectory)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    // The connection's own file holds no table, but it must be a file in the data directory:
    // only then does SQLite commit a transaction over several table files through a
    // super-journal beside it, so that a crash leaves all of them or none (a series with its
    // courses, a renamed shooter with their results).
    db.setDatabaseName(QDir(dataDirectory).filePath(QStringLiteral("Sitzung.db")));
    // A file locked by another program is reported after a short wait instead of hanging.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) {
        qCInfo(velm::lcStorage).noquote() << "session file in" << QDir::toNativeSeparators(dataDirectory)
                                          << "not opened:" << SqlErrorText(db.lastError());
        return QStringLiteral("\r\nDie Datenbank kann nicht geöffnet werden.\r\n%1").arg(SqlErrorText(db.lastError()));
    }
    qCDebug(velm::lcStorage).noquote() << "connection" << connectionName << "opened on"
                                       << QDir::toNativeSeparators(db.databaseName());
    return {};
}

OpenResult openTables(QSqlDatabase &db, const QString &dataDirectory, const QVector<bool> &pagesKnownSound)
{
    OpenResult result;
    const QVector<TableFile> &defs = tableFiles();
    result.tables.resize(defs.size());
    QStringList errors;

    // Double quotes name fields ("Obere Schranke"); they must never pass as text.
    if (sqlite3 *h = sqliteHandle(db)) {
        sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DML, 0, static_cast<int *>(nullptr));
        sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DDL, 0, static_cast<int *>(nullptr));
    }

    // First every file is attached and read, nothing written: a file that fails leaves the
    // others untouched too, and no table is created beside a damaged one.
    QVector<bool> exists(defs.size(), false);
    QVector<bool> readable(defs.size(), false);
    for (int i = 0; i < defs.size(); ++i) {
        const TableFile &t = defs[i];
        globalf::WriteLog(QStringLiteral("Ausführen : [Open] ") + t.component);
        const QString path = QDir(dataDirectory).filePath(t.file);
        const QString shown = QDir::toNativeSeparators(path);
        auto damaged = [&](const QSqlError &error) {
            qCInfo(velm::lcStorage).noquote() << "table file" << shown << "refused:" << SqlErrorText(error);
            errors << QStringLiteral("\r\nDie Tabellendatei \"%1\" ist beschädigt oder gesperrt und kann nicht "
                                     "geöffnet werden.\r\n%2\r\nDie Datei wurde nicht verändert.")
                          .arg(shown, SqlErrorText(error));
        };
        QSqlQuery q(db);
        q.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + t.schema);
        q.addBindValue(path);
        if (!q.exec()) {
            damaged(q.lastError());
            continue;
        }
        // Reading the schema checks the file header: a file that is no database or is
        // locked by another program fails here, before anything is written to it.
        if (!q.exec(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND name = '%2' "
                                   "COLLATE NOCASE")
                        .arg(t.schema, t.table))) {
            damaged(q.lastError());
            continue;
        }
        exists[i] = q.next();
        q.finish();
        if (!exists[i]) {
            // The table is created only into an empty file: a database of another program that
            // happens to carry the name stays as it is.
            if (!q.exec(QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type = 'table' "
                                       "AND name NOT LIKE 'sqlite_%'")
                            .arg(t.schema))
                || !q.next()) {
                damaged(q.lastError());
                continue;
            }
            const int others = q.value(0).toInt();
            q.finish();
            if (others > 0) {
                qCInfo(velm::lcStorage).noquote() << "table file" << shown << "holds" << others
                                                  << "tables of another program and no" << t.table << "- left alone";
                errors << QStringLiteral("\r\nDie Datei \"%1\" ist eine fremde Datenbank ohne die Tabelle %2.\r\n"
                                         "Die Datei wurde nicht verändert.")
                              .arg(shown, t.table);
                continue;
            }
        }
        if (exists[i]) {
            // An existing table must already hold every field; it is never altered.
            QStringList present;
            if (!q.exec(QStringLiteral("PRAGMA %1.table_info(%2)").arg(t.schema, t.table))) {
                damaged(q.lastError());
                continue;
            }
            while (q.next())
                present << q.value(1).toString().toLower();
            q.finish();
            const QStringList missing = missingColumns(present, t);
            if (!missing.isEmpty()) {
                qCInfo(velm::lcStorage).noquote()
                    << "table file" << shown << "lacks the fields" << missing.join(QStringLiteral(", "));
                errors << QStringLiteral("\r\nIn der Tabellendatei \"%1\" fehlen die Felder %2.\r\n"
                                         "Die Datei wurde nicht verändert.")
                              .arg(shown, missing.join(QStringLiteral(", ")));
                continue;
            }
            // A file cut short or overwritten in part still shows its schema; its pages tell.
            if (pagesKnownSound.value(i)) {
                qCDebug(velm::lcStorage).noquote()
                    << "table file" << shown << "unchanged since its newest checked copy: pages not checked";
                readable[i] = true;
                continue;
            }
            if (!q.exec(QStringLiteral("PRAGMA %1.quick_check").arg(t.schema))) {
                damaged(q.lastError());
                continue;
            }
            const QString verdict = q.next() ? q.value(0).toString() : QString();
            q.finish();
            if (verdict != QLatin1String("ok")) {
                qCInfo(velm::lcStorage).noquote() << "table file" << shown << "failed its quick check:" << verdict;
                errors << QStringLiteral("\r\nDie Tabellendatei \"%1\" ist beschädigt und kann nicht geöffnet werden.\r\n%2"
                                         "\r\nDie Datei wurde nicht verändert.")
                              .arg(shown, verdict);
                continue;
            }
        }
        readable[i] = true;
        qCDebug(velm::lcStorage).noquote() << "table file" << shown << "attached as" << t.schema
                                           << (exists[i] ? "with its table" : "(empty: the table will be created)");
    }
    // The rows each table holds now; a table known sound is left uncounted like its pages.
    auto countRows = [&] {
        QSqlQuery q(db);
        for (int i = 0; i < defs.size(); ++i) {
            if (!result.tables[i].passed || pagesKnownSound.value(i))
                continue;
            if (q.exec(QStringLiteral("SELECT count(*) FROM %1.%2").arg(defs[i].schema, defs[i].table)) && q.next())
                result.tables[i].rows = q.value(0).toLongLong();
            q.finish();
        }
    };
    if (!errors.isEmpty()) {
        // The tables that exist and passed are sound (and may be backed up); a missing one
        // was not created, so it has not passed.
        for (int i = 0; i < defs.size(); ++i)
            result.tables[i].passed = readable[i] && exists[i];
        countRows();
        fitTableFileModes(dataDirectory);
        result.error = errors.join(QString());
        return result;
    }

    for (int i = 0; i < defs.size(); ++i) {
        const TableFile &t = defs[i];
        const QString shown = QDir::toNativeSeparators(QDir(dataDirectory).filePath(t.file));
        QSqlQuery q(db);
        // A rollback journal per file (not WAL), so that a series is written all or nothing.
        if (!q.exec(QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(t.schema))) {
            errors << QStringLiteral("\r\nDie Tabellendatei \"%1\" ist beschädigt oder gesperrt und kann nicht "
                                     "geöffnet werden.\r\n%2")
                          .arg(shown, SqlErrorText(q.lastError()));
            continue;
        }
        q.finish();
        QStringList indexes;
        for (const QString &ix : t.indexes)
            indexes << indexStatement(t, ix);
        if (exists[i]) {
            // Indexes only speed the queries up: a file that cannot take a missing one
            // (read-only medium) still opens.
            for (const QString &statement : indexes)
                if (!q.exec(statement))
                    qCInfo(velm::lcStorage).noquote()
                        << "index not created in" << shown << ":" << SqlErrorText(q.lastError());
            q.finish();
            result.tables[i].passed = true;
            continue;
        }
        auto refused = [&](const QString &reason) {
            errors << QStringLiteral("\r\nDie Tabelle %1 kann in \"%2\" nicht angelegt werden.\r\n%3")
                          .arg(t.table, shown, reason);
        };
        if (!db.transaction()) {
            refused(SqlErrorText(db.lastError()));
            continue;
        }
        QStringList ddl;
        ddl << QStringLiteral("CREATE TABLE %1.%2 (%3)").arg(t.schema, t.table, t.columns.join(QStringLiteral(", ")));
        ddl << indexes;
        bool created = true;
        for (const QString &statement : ddl) {
            if (!q.exec(statement)) {
                refused(SqlErrorText(q.lastError()));
                created = false;
                break;
            }
        }
        q.finish();
        if (created && !db.commit()) {
            refused(SqlErrorText(db.lastError()));
            created = false;
        }
        if (!created) {
            db.rollback();
            continue;
        }
        result.tables[i].passed = true;
        result.tables[i].createdAnew = true;
        qCInfo(velm::lcStorage).noquote() << "table" << t.table << "created in" << shown;
    }

    countRows();
    // A count of the rows deleted from here on: a table that shrank by the user's own
    // deletions is no sign of a lost file.
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS velm_deleted (t TEXT PRIMARY KEY, n INTEGER NOT NULL)"));
    for (int i = 0; i < defs.size(); ++i) {
        const TableFile &t = defs[i];
        if (!result.tables[i].passed)
            continue;
        // Without the count, rows the user deleted would look like a lost file at the next backup.
        if (!q.exec(QStringLiteral("INSERT OR REPLACE INTO temp.velm_deleted (t, n) VALUES ('%1', 0)").arg(t.table)))
            qCWarning(velm::lcStorage).noquote()
                << "deleted rows of" << t.table << "not counted:" << SqlErrorText(q.lastError());
        if (!q.exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS velm_deleted_%1 AFTER DELETE ON %2.%1 "
                                   "BEGIN UPDATE velm_deleted SET n = n + 1 WHERE t = '%1'; END")
                        .arg(t.table, t.schema)))
            qCWarning(velm::lcStorage).noquote()
                << "deleted rows of" << t.table << "not counted:" << SqlErrorText(q.lastError());
    }
    // A result row never leaves its course behind, whichever statement deletes it: the course
    // goes in the same statement, so in the same transaction. The triggers belong to this
    // connection only and touch no file.
    const bool coursesOpen = std::any_of(defs.begin(), defs.end(), [&](const TableFile &t) {
        return t.table == QLatin1String("Verlauf") && result.tables[&t - defs.data()].passed;
    });
    for (int i = 0; coursesOpen && i < defs.size(); ++i) {
        const TableFile &t = defs[i];
        if (!result.tables[i].passed
            || (t.table != QLatin1String("ZF") && t.table != QLatin1String("PT") && t.table != QLatin1String("AZG")))
            continue;
        if (!q.exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %2_Verlauf_Loeschen AFTER DELETE ON %1.%2 "
                                   "BEGIN DELETE FROM Verlauf WHERE Tabelle = '%2' AND Nr = old.Nr; END")
                        .arg(t.schema, t.table)))
            errors << QStringLiteral("\r\nDie Datenbank kann nicht geöffnet werden.\r\n%1").arg(SqlErrorText(q.lastError()));
    }
    q.finish();
    fitTableFileModes(dataDirectory);
    result.error = errors.join(QString());
    return result;
}

QVector<qint64> deletedRows(const QSqlDatabase &db)
{
    QVector<qint64> counts(tableFiles().size(), 0);
    if (!db.isOpen())
        return counts;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT t, n FROM temp.velm_deleted")))
        return counts;
    while (q.next())
        for (int i = 0; i < tableFiles().size(); ++i)
            if (tableFiles()[i].table == q.value(0).toString())
                counts[i] = q.value(1).toLongLong();
    return counts;
}

// Packing rewrites the whole file, a second and more for a million rows, at every start. It
// only pays when deleted rows have left a good part of the file free: more than a tenth of
// its pages.
QString pack(QSqlDatabase &db, const TableFile &table)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA %1.page_count").arg(table.schema)) || !q.next())
        return SqlErrorText(q.lastError());
    const qint64 pages = q.value(0).toLongLong();
    if (!q.exec(QStringLiteral("PRAGMA %1.freelist_count").arg(table.schema)) || !q.next())
        return SqlErrorText(q.lastError());
    const qint64 freePages = q.value(0).toLongLong();
    q.finish();
    if (freePages * 10 <= pages)
        return {};
    qCDebug(velm::lcStorage, "packing %s: %lld of %lld pages free", qPrintable(table.file), freePages, pages);
    if (!q.exec(QStringLiteral("VACUUM ") + table.schema))
        return SqlErrorText(q.lastError());
    return {};
}

// ---- Table files as files -----------------------------------------------------------------

namespace {

QString sqliteText(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Runs a one-column query and returns its first text, null when it fails.
QString firstText(sqlite3 *db, const QByteArray &sql, QString *error)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        *error = sqliteText(db);
        return {};
    }
    QString text;
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    else if (rc != SQLITE_DONE)
        *error = sqliteText(db);
    else
        text = QStringLiteral("");
    sqlite3_finalize(statement);
    return text;
}

FileCheck inspectOpen(sqlite3 *db, const TableFile &table, CheckDepth depth)
{
    FileCheck check;
    QString error;
    if (depth != CheckDepth::Fields) {
        const QString verdict = firstText(db,
                                          depth == CheckDepth::Integrity ? "PRAGMA integrity_check" : "PRAGMA quick_check",
                                          &error);
        if (verdict != QLatin1String("ok")) {
            check.problem = error.isEmpty() ? QStringLiteral("Die Tabellendatei ist beschädigt.") : error;
            return check;
        }
    }
    sqlite3_stmt *statement = nullptr;
    const QByteArray info = QStringLiteral("PRAGMA table_info(\"%1\")").arg(table.table).toUtf8();
    if (sqlite3_prepare_v2(db, info.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        check.problem = sqliteText(db);
        return check;
    }
    QStringList present;
    while (sqlite3_step(statement) == SQLITE_ROW)
        present << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1))).toLower();
    sqlite3_finalize(statement);
    if (present.isEmpty()) {
        check.problem = QStringLiteral("Die Datei enthält keine Tabelle %1.").arg(table.table);
        return check;
    }
    const QStringList missing = missingColumns(present, table);
    if (!missing.isEmpty()) {
        check.problem = QStringLiteral("In der Tabelle fehlen die Felder %1.").arg(missing.join(QStringLiteral(", ")));
        return check;
    }
    const QString rows = firstText(db, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table.table).toUtf8(), &error);
    if (rows.isNull()) {
        check.problem = error;
        return check;
    }
    check.rows = rows.toLongLong();
    check.usable = true;
    return check;
}

} // namespace

FileCheck inspectTableFile(const QString &path, const TableFile &table, CheckDepth depth)
{
    FileCheck check;
    if (!QFileInfo(path).isFile()) {
        check.problem = QStringLiteral("Die Datei ist nicht vorhanden.");
        return check;
    }
    sqlite3 *db = nullptr;
    // Read-only and without creating anything: looking at a file never changes it.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        check.problem = sqliteText(db);
    } else {
        sqlite3_busy_timeout(db, 2000);
        check = inspectOpen(db, table, depth);
    }
    sqlite3_close(db);
    return check;
}

FileCheck copyTableFile(const QString &source, const QString &target, const TableFile &table)
{
    FileCheck check;
    if (!QFileInfo(source).isFile()) {
        check.problem = QStringLiteral("Die Datei ist nicht vorhanden.");
        return check;
    }
    if (QFileInfo::exists(target)) {
        check.problem = QStringLiteral("Die Zieldatei \"%1\" ist schon vorhanden.").arg(QDir::toNativeSeparators(target));
        return check;
    }
    sqlite3 *from = nullptr;
    sqlite3 *to = nullptr;
    QString reason;
    if (sqlite3_open_v2(source.toUtf8().constData(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        reason = sqliteText(from);
    } else if (sqlite3_open_v2(target.toUtf8().constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
               != SQLITE_OK) {
        reason = sqliteText(to);
    } else {
        sqlite3_busy_timeout(from, 2000);
        sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
        if (!backup) {
            reason = sqliteText(to);
        } else {
            const int rc = sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE)
                reason = QString::fromUtf8(sqlite3_errstr(rc));
        }
    }
    sqlite3_close(from);
    sqlite3_close(to);
    if (reason.isEmpty()) {
        // Checked as a reader will find it later, through a connection of its own.
        check = inspectTableFile(target, table, CheckDepth::Integrity);
        reason = check.problem;
    }
    if (!reason.isEmpty()) {
        qCInfo(velm::lcStorage).noquote() << "copy of" << QDir::toNativeSeparators(source) << "to"
                                          << QDir::toNativeSeparators(target) << "failed and removed:" << reason;
        QFile::remove(target);
        for (const QString &companion : companionFiles(target))
            QFile::remove(companion);
        check.usable = false;
        check.problem = reason;
    }
    return check;
}

QString fileStamp(const QString &path)
{
    const QFileInfo info(path);
    QFile file(path);
    QByteArray counter;
    if (file.open(QIODevice::ReadOnly) && file.seek(24))
        counter = file.read(4);
    return QStringLiteral("%1\t%2\t%3\t%4")
        .arg(info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(QString::fromLatin1(counter.toHex()));
}

QStringList companionFiles(const QString &tableFilePath)
{
    return {tableFilePath + QStringLiteral("-journal"), tableFilePath + QStringLiteral("-wal"),
            tableFilePath + QStringLiteral("-shm")};
}

} // namespace velm_d::sqlite

namespace velm_d {

QString ReadOnlyTableText(const QSqlError &error, const QSqlDatabase &db)
{
    // The driver gives SQLite's code, primary or extended; the low byte is the primary one.
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    if (!number || (code & 0xff) != SQLITE_READONLY || db.driverName() != QLatin1String("QSQLITE"))
        return {};
    QStringList files;
    QSqlQuery list(db);
    if (list.exec(QStringLiteral("PRAGMA database_list"))) {
        sqlite3 *h = sqlite::sqliteHandle(db);
        while (list.next()) {
            const QString schema = list.value(1).toString();
            const QString file = list.value(2).toString();
            // SQLite opens a file it may not write read-only, without a word.
            if (!file.isEmpty() && h && sqlite3_db_readonly(h, schema.toUtf8().constData()) == 1)
                files << QDir::toNativeSeparators(file);
        }
    }
    if (files.isEmpty())
        return QStringLiteral("Eine Tabelle kann nicht beschrieben werden (keine Schreibrechte). %1")
            .arg(SqlErrorText(error));
    return QStringLiteral("Die Tabelle \"%1\" kann nicht beschrieben werden (keine Schreibrechte). Bitte die Rechte der "
                          "Datei prüfen: alle Konten dieses Rechners, die die Tabellen teilen, brauchen Schreibrechte.")
        .arg(files.first());
}

QString DiskFullText(const QSqlError &error, const QSqlDatabase &db)
{
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    if (!number || (code & 0xff) != SQLITE_FULL || db.driverName() != QLatin1String("QSQLITE"))
        return {};
    QString folder;
    QSqlQuery list(db);
    if (list.exec(QStringLiteral("PRAGMA database_list")))
        while (folder.isEmpty() && list.next())
            if (const QString file = list.value(2).toString(); !file.isEmpty())
                folder = QDir::toNativeSeparators(QFileInfo(file).absolutePath());
    if (folder.isEmpty())
        return QStringLiteral("Der Datenträger mit den Tabellen ist voll.");
    return QStringLiteral("Der Datenträger des Datenverzeichnisses \"%1\" ist voll. Bitte Platz schaffen "
                          "(alte Dateien löschen oder verschieben).")
        .arg(folder);
}

} // namespace velm_d

} // namespace velm
