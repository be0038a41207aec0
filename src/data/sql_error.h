#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace velm {

namespace velm_d {

// What the database itself said about a failed statement or connection (the driver's own
// words when the database said nothing), for the German messages that quote it.
inline QString SqlErrorText(const QSqlError &error)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    return text.trimmed();
}

// A write SQLite refused because a table's file is read-only for this account (another
// account's file, say): "Die Tabelle \"…/ZF.db\" kann nicht beschrieben werden …" naming the
// file. Empty for any other failure.
QString ReadOnlyTableText(const QSqlError &error, const QSqlDatabase &db);

// A write SQLite refused because the disk holding the tables is full: "Der Datenträger des
// Datenverzeichnisses \"…\" ist voll …" naming the folder. Empty for any other failure.
QString DiskFullText(const QSqlError &error, const QSqlDatabase &db);

// What to tell about a failed write: the read-only table by its file, the full disk by its
// folder, else the database's words.
inline QString SqlWriteErrorText(const QSqlError &error, const QSqlDatabase &db)
{
    if (const QString readOnly = ReadOnlyTableText(error, db); !readOnly.isEmpty())
        return readOnly;
    if (const QString full = DiskFullText(error, db); !full.isEmpty())
        return full;
    return SqlErrorText(error);
}

} // namespace velm_d

} // namespace velm
