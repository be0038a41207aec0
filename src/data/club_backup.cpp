#include "data/club_backup.h"

#include "data/sql_error.h"

#include "data/sqlite_store.h"
#include "shared/errors.h"
#include "shared/log_categories.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>

namespace velm {

namespace velm_d::club {

namespace {

// Rows fetched from the server at a time: a club's courses need not fit in memory at once.
constexpr int kFetchRows = 2000;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The name of a field as a statement spells it: a name with a blank keeps its quotes.
QString fieldName(const QString &definition)
{
    if (definition.startsWith(QLatin1Char('"')))
        return QLatin1Char('"') + definition.section(QLatin1Char('"'), 1, 1) + QLatin1Char('"');
    return definition.section(QLatin1Char(' '), 0, 0);
}

// The order rows are copied in: by their key, so that two backups of the same rows are alike.
QString keyOrder(const sqlite::TableFile &t)
{
    for (const QString &c : t.columns)
        if (c.contains(QLatin1String("PRIMARY KEY")))
            return fieldName(c);
    return QStringLiteral("Tabelle, Nr");
}

// A connection that is closed and removed when it goes, with every query on it gone first.
class ScopedConnection {
public:
    explicit ScopedConnection(const QString &purpose)
        : m_name(QStringLiteral("ClubBackup_%1_%2").arg(purpose, QUuid::createUuid().toString(QUuid::Id128)))
    {
    }
    ~ScopedConnection()
    {
        if (!QSqlDatabase::contains(m_name))
            return;
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QString name() const { return m_name; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

// Copies every row of the club's tables into new table files in the folder; returns the rows
// of each table. Throws velm::Error.
QVector<qint64> copyRows(const ServerAddress &address, const QString &folder)
{
    ScopedConnection serverConnection(QStringLiteral("Server"));
    ScopedConnection fileConnection(QStringLiteral("Dateien"));
    if (const QString error = openConnection(serverConnection.name(), address); !error.isEmpty())
        throw velm::Error(error);
    QSqlDatabase server = serverConnection.db();
    // A whole table in one read may take longer than a station's statement; the backup runs
    // unattended and waits for it.
    QSqlQuery(server).exec(QStringLiteral("SET statement_timeout = 0"));
    const auto serverFailed = [&](const QString &what, const QSqlError &error) {
        const QString text = SqlErrorText(error);
        server.rollback();
        if (isConnectionLost(server, text))
            throw velm::Error(describeFailure(address, text));
        throw velm::Error(QStringLiteral("\r\nDie Vereinsdatenbank %1 kann nicht gelesen werden (%2).\r\n%3")
                              .arg(address.shown(), what, text));
    };
    // One snapshot for all five tables: a series stored meanwhile is in the backup with its
    // courses, or not at all.
    if (!server.transaction())
        serverFailed(QStringLiteral("Transaktion"), server.lastError());
    QSqlQuery control(server);
    if (!control.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY")))
        serverFailed(QStringLiteral("Transaktion"), control.lastError());

    // A database no station has opened yet (or the wrong one) has nothing to save: five empty
    // files would pass for a backup.
    for (const sqlite::TableFile &t : sqlite::tableFiles()) {
        QSqlQuery exists(server);
        exists.prepare(QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                      "WHERE table_schema = current_schema() AND table_name = ?"));
        exists.addBindValue(t.table.toLower()); // unquoted names fold to lower case on the server
        if (!exists.exec() || !exists.next())
            serverFailed(t.table, exists.lastError());
        if (exists.value(0).toInt() == 0) {
            server.rollback();
            throw velm::Error(QStringLiteral("\r\nIn der Vereinsdatenbank %1 fehlt die Tabelle %2. Die Tabellen werden "
                                             "angelegt, sobald eine Station die Vereinsdatenbank öffnet; bis dahin gibt "
                                             "es nichts zu sichern.")
                                  .arg(address.shown(), t.table));
        }
    }

    if (const QString error = sqlite::openConnection(fileConnection.name(), folder); !error.isEmpty())
        throw velm::Error(error);
    QSqlDatabase files = fileConnection.db();
    if (const QString error = sqlite::openTables(files, folder).error; !error.isEmpty())
        throw velm::Error(error);
    const auto fileFailed = [&](const sqlite::TableFile &t, const QSqlError &error) {
        files.rollback();
        server.rollback();
        throw velm::Error(QStringLiteral("\r\nDie Sicherungsdatei der Tabelle %1 kann nicht geschrieben werden.\r\n%2")
                              .arg(t.table, SqlErrorText(error)));
    };
    if (!files.transaction())
        fileFailed(sqlite::tableFiles().first(), files.lastError());

    QVector<qint64> rows;
    for (const sqlite::TableFile &t : sqlite::tableFiles()) {
        QStringList fields;
        for (const QString &c : t.columns)
            fields << fieldName(c);
        const QString list = fields.join(QStringLiteral(", "));
        if (!control.exec(QStringLiteral("DECLARE velm_backup NO SCROLL CURSOR FOR SELECT %1 FROM %2 ORDER BY %3")
                              .arg(list, t.table, keyOrder(t))))
            serverFailed(t.table, control.lastError());
        QSqlQuery insert(files);
        if (!insert.prepare(QStringLiteral("INSERT INTO %1.%2 (%3) VALUES (%4)")
                                .arg(t.schema, t.table, list,
                                     QStringList(fields.size(), QStringLiteral("?")).join(QStringLiteral(", ")))))
            fileFailed(t, insert.lastError());
        qint64 copied = 0;
        QSqlQuery fetch(server);
        fetch.setForwardOnly(true);
        for (;;) {
            if (!fetch.exec(QStringLiteral("FETCH FORWARD %1 FROM velm_backup").arg(kFetchRows)))
                serverFailed(t.table, fetch.lastError());
            int batch = 0;
            while (fetch.next()) {
                for (int i = 0; i < fields.size(); ++i) {
                    QVariant value = fetch.value(i);
                    // The server's flags are true and false; a station's files hold 1 and 0.
                    if (value.typeId() == QMetaType::Bool && !value.isNull())
                        value = QVariant(value.toBool() ? 1 : 0);
                    insert.bindValue(i, value);
                }
                if (!insert.exec())
                    fileFailed(t, insert.lastError());
                ++batch;
            }
            copied += batch;
            if (batch < kFetchRows)
                break;
        }
        fetch.finish();
        if (!control.exec(QStringLiteral("CLOSE velm_backup")))
            serverFailed(t.table, control.lastError());
        qCDebug(velm::lcBackup).noquote() << "club table" << t.table << "read:" << copied << "rows";
        rows << copied;
    }
    if (!files.commit())
        fileFailed(sqlite::tableFiles().last(), files.lastError());
    // Only read: the snapshot ends without changing anything.
    server.rollback();
    return rows;
}

} // namespace

ClubBackupReport backupClubDatabase(const ServerAddress &address, const QString &backupDirectory, const QDateTime &when)
{
    if (!QDir().mkpath(backupDirectory))
        throw velm::Error(
            QStringLiteral("\r\nDer Sicherungsordner \"%1\" kann nicht angelegt werden.").arg(shown(backupDirectory)));
    // Staged beside the generations, on the same drive: a club's tables may not fit the
    // temporary folder. A hidden name that is no generation's; it goes when the backup ends.
    QTemporaryDir staging(QDir(backupDirectory).filePath(QStringLiteral(".Vereinsdatenbank-XXXXXX")));
    if (!staging.isValid())
        throw velm::Error(QStringLiteral("\r\nIm Sicherungsordner \"%1\" kann nichts angelegt werden.\r\n%2")
                              .arg(shown(backupDirectory), staging.errorString()));
    QVector<qint64> rows;
    try {
        rows = copyRows(address, staging.path());
    } catch (const velm::Error &e) {
        qCInfo(velm::lcBackup).noquote() << "club backup of" << address.shown()
                                         << "not written, nothing kept:" << e.text().simplified();
        throw velm::Error(e.text() + QStringLiteral("\r\nEs wurde keine Sicherung geschrieben."));
    }
    qCDebug(velm::lcBackup).noquote() << "club database" << address.shown() << "copied into" << shown(staging.path());

    ClubBackupReport report;
    backup::GenerationWriter writer(backupDirectory, when);
    QStringList saved;
    try {
        for (int i = 0; i < sqlite::tableFiles().size(); ++i) {
            const sqlite::TableFile &t = sqlite::tableFiles()[i];
            SavedClubTable table;
            table.file = t.file;
            table.rows = rows[i];
            table.saved = writer.save(t, QDir(staging.path()).filePath(t.file));
            report.tables << table;
            saved << t.file;
        }
    } catch (const velm::Error &e) {
        qCInfo(velm::lcBackup).noquote() << "club backup cut short after" << saved.size()
                                         << "tables:" << e.text().simplified();
        throw velm::Error(e.text()
                          + (saved.isEmpty()
                                 ? QStringLiteral("\r\nEs wurde keine Sicherung geschrieben.")
                                 : QStringLiteral("\r\nGesichert sind nur %1.").arg(saved.join(QStringLiteral(", ")))));
    }
    writer.prune();
    report.folder = writer.folder();
    return report;
}

} // namespace velm_d::club

} // namespace velm
