/*
 * Runs velm-cli's club database commands: pushing the rows a station kept locally, setting up the
 * club schema and station group role, and saving the club database as table files. Each command
 * starts from the server stored in the station's settings and returns 1, with a reason on err,
 * when none is set. The push finds the data folder without creating one and takes the data
 * directory lock shared, refusing while a restore holds it. It prints any message the data layer
 * shows on err, answers every Yes/No question with No, and turns a velm::Error into exit status 1.
 * Setup opens its own named Qt SQL connection, and the backup calls the club backup routine.
 */
#include "cli/velm_cli_club.h"

#include "data/backup_generations.h"
#include "data/club_backup.h"
#include "data/club_connection.h"
#include "data/club_settings.h"
#include "data/postgres_store.h"
#include "data/velm_d.h"
#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/registry.h"
#include "shared/seams.h"
#include "shared/settings.h"
#include "shared/station_files.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace velm {

namespace cli {

namespace {

namespace backup = velm_d::backup;
namespace club = velm_d::club;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The station's stored choice; tells on err when there is none.
std::optional<club::ServerAddress> configuredServer(QTextStream &err, const QString &instead)
{
    // Empty when the settings name no club server; instead is appended to say what the command
    // does not do in that case.
    const std::optional<club::ServerAddress> server = club::configuredServer(velm::settings().clubDatabase());
    if (!server)
        err << QStringLiteral("Für diese Station ist keine Vereinsdatenbank eingestellt (Einstellungen, "
                              "\"Vereinsdatenbank\"). ")
                   + instead
            << Qt::endl;
    return server;
}

// The station's data folder as the program would choose it, without creating one: a push on a
// station that never stored anything must leave no folder behind.
QString existingDataDirectory()
{
    // "empty" is the default returned when the registry holds no value. A non-blank configured
    // install folder wins outright: if it is not a folder the result is empty, with no fallback.
    const QString installDir = registry::readString(registry::Key::Maker, QStringLiteral("Config"),
                                                    QStringLiteral("DBInstallDir"), QStringLiteral("empty"));
    if (installDir != QLatin1String("empty") && !installDir.trimmed().isEmpty())
        return QFileInfo(installDir).isDir() ? installDir : QString();
    // Otherwise the folder beside the data anchor is used when it exists and is writable, then the
    // user data folder when it exists, then the anchor folder even when it is not writable; the
    // result is empty when none of them exists.
    const QString beside = velm_d::DefaultDataDirectory(globalf::DataAnchorDirectory());
    const QFileInfo besideInfo(beside);
    if (!beside.isEmpty() && besideInfo.isDir() && besideInfo.isWritable())
        return beside;
    if (QFileInfo(velm_d::UserDataDirectory()).isDir())
        return velm_d::UserDataDirectory();
    return besideInfo.isDir() ? beside : QString();
}

} // namespace

int PushToClubDatabase(QTextStream &out, QTextStream &err)
{
    const std::optional<club::ServerAddress> server = configuredServer(err, QStringLiteral("Es gibt nichts zu übertragen."));
    if (!server)
        return 1;
    const QString dataDirectory = existingDataDirectory();
    bool anyTable = false;
    for (const velm_d::sqlite::TableFile &t : velm_d::sqlite::tableFiles())
        anyTable = anyTable || (!dataDirectory.isEmpty() && QFileInfo::exists(QDir(dataDirectory).filePath(t.file)));
    if (!anyTable) {
        // Nothing to move, but a script must still learn that the club cannot be reached.
        if (const QString error = club::testConnection(*server); !error.isEmpty()) {
            err << error.trimmed() << Qt::endl << QStringLiteral("Es wurde nichts übertragen.") << Qt::endl;
            return 1;
        }
        // When no data folder exists, the message names the default folder, so the user sees where
        // the program would keep its tables.
        const QString where = dataDirectory.isEmpty() ? velm_d::DefaultDataDirectory(globalf::DataAnchorDirectory())
                                                      : dataDirectory;
        out << QStringLiteral("Diese Station hat keine eigenen Tabellen in %1: nichts zu übertragen.").arg(shown(where))
            << Qt::endl;
        return 0;
    }
    // Shared, as the program holds it: beside a running program, never halfway through a restore.
    backup::DataDirectoryLock lock;
    // Only HeldElsewhere refuses; any other result lets the push go ahead.
    if (lock.acquire(dataDirectory, backup::DataDirectoryLock::Mode::Shared)
        == backup::DataDirectoryLock::Result::HeldElsewhere) {
        err << QStringLiteral("Die Tabellen in %1 werden gerade zurückgespielt. Bitte danach erneut übertragen.")
                   .arg(shown(dataDirectory))
            << Qt::endl;
        return 1;
    }
    // Opening the tables asks nothing (an away server comes back as its error); what the push
    // reports on the way is a line here, and a question would be No: the command moves the series.
    globalf::SetMessageAnswerer([&err](const globalf::MessageRequest &request) {
        if (request.buttons == globalf::MessageButtons::YesNo)
            return globalf::MessageAnswer::No;
        // Every other request is printed and answered Ok, so nothing waits for input.
        err << request.text.trimmed() << Qt::endl;
        return globalf::MessageAnswer::Ok;
    });
    try {
        velm_d::TData data;
        data.setClubServer(server);
        // OpenTables reports an unreachable server in clubAway instead of throwing, so it is
        // thrown here as velm::Error to share the catch below and exit with 1.
        if (const QString away = data.OpenTables().clubAway; !away.isEmpty())
            throw velm::Error(away);
        const club::PushReport report = data.PushPendingRows();
        data.CloseSession();
        out << report.summary() << Qt::endl;
    } catch (const velm::Error &e) {
        // Any velm::Error from opening or pushing ends here with the same line saying that nothing
        // was transferred.
        err << e.text().trimmed() << Qt::endl << QStringLiteral("Es wurde nichts übertragen.") << Qt::endl;
        return 1;
    }
    return 0;
}

int InitClubDatabase(const QString &stationRole, QTextStream &out, QTextStream &err)
{
    const std::optional<club::ServerAddress> server = configuredServer(
        err, QStringLiteral("\"db init\" richtet die dort eingestellte Datenbank ein."));
    if (!server)
        return 1;
    // The role name is checked before any connection is opened.
    if (!velm_d::postgres::isRoleName(stationRole)) {
        err << QStringLiteral("Der Rollenname \"%1\" ist nicht zulässig: Kleinbuchstaben, Ziffern und _, höchstens 63 "
                              "Zeichen, nicht mit einer Ziffer beginnend.")
                   .arg(stationRole)
            << Qt::endl;
        return 1;
    }
    // Fixed connection name, used to fetch the connection that openConnection opened and to remove
    // it afterwards.
    const QString name = QStringLiteral("VereinsdatenbankEinrichten");
    // An empty string means success; each later step runs only while error is still empty, so the
    // first failure is the one reported.
    QString error = club::openConnection(name, *server);
    {
        // false fetches the connection's handle without opening it again.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (error.isEmpty()) {
            // Creating the indexes of a large existing table may take longer than a station's
            // statement; the administrator waits for it.
            QSqlQuery(db).exec(QStringLiteral("SET statement_timeout = 0"));
            error = velm_d::postgres::prepareSchema(db);
        }
        if (error.isEmpty())
            error = velm_d::postgres::grantStationRole(db, stationRole);
        db.close();
    }
    // Called after the inner block has destroyed db, because Qt wants no QSqlDatabase handle of a
    // connection left when that connection is removed.
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty()) {
        err << error.trimmed() << Qt::endl;
        return 1;
    }
    out << QStringLiteral("Vereinsdatenbank %1 eingerichtet. Die Stationen melden sich mit eigenen Rollen an, die Mitglied "
                          "von \"%2\" sind (CREATE ROLE station1 LOGIN IN ROLE %2), und dürfen Zeilen lesen und "
                          "schreiben, die Tabellen aber nicht löschen, leeren oder ändern.")
               .arg(server->shown(), stationRole)
        << Qt::endl;
    return 0;
}

int BackupClubDatabase(const QString &backupDirectory, QTextStream &out, QTextStream &err)
{
    const std::optional<club::ServerAddress> server = configuredServer(
        err, QStringLiteral("Die Tabellen dieser Station sichert das Programm selbst beim Beenden (Einstellung "
                            "\"Datenbank-Backup anlegen\")."));
    if (!server)
        return 1;
    // Declared outside the try so the report stays usable after it.
    club::ClubBackupReport report;
    try {
        // Any velm::Error from the backup ends the command with 1 and nothing printed on out.
        report = club::backupClubDatabase(*server, backupDirectory, QDateTime::currentDateTime());
    } catch (const velm::Error &e) {
        err << e.text().trimmed() << Qt::endl;
        return 1;
    }
    out << QStringLiteral("Vereinsdatenbank %1 gesichert: %2").arg(server->shown(), shown(report.folder)) << Qt::endl;
    // std::as_const keeps the range-for from detaching the Qt container.
    for (const club::SavedClubTable &t : std::as_const(report.tables)) {
        out << QStringLiteral("  %1 %2 Zeilen").arg(t.file, -12).arg(t.rows) << Qt::endl;
        // When a table's new copy was not promoted, the older copy stays the newest good one and
        // the row mismatch goes to err; the exit status stays 0.
        if (!t.saved.promoted)
            err << QStringLiteral("Die Tabelle %1 hat %2 Zeilen, ihre neueste Sicherung %3 vom %4 aber %5. Diese "
                                  "Sicherung bleibt die neueste gute; die neue liegt nur in %6.")
                       .arg(t.file)
                       .arg(t.rows)
                       .arg(shown(t.saved.kept.path), QLocale().toString(t.saved.kept.when, QLocale::ShortFormat))
                       .arg(t.saved.kept.check.rows)
                       .arg(shown(report.folder))
                << Qt::endl;
    }
    return 0;
}

} // namespace cli

} // namespace velm
