/*
 * Lists and restores generations of the table backups for the command line, writing messages to
 * out and err and returning an exit status. Both commands first reject a backup folder that is not
 * there, then deal with a restore that was cut short before they read or change any generation.
 * The restore takes the data directory lock exclusively before it recovers and restores, and
 * refuses when that lock is held elsewhere or unavailable. The listing recovers only when it gets
 * that lock, and lists either way.
 */
#include "cli/velm_cli_backups.h"

#include "data/backup_generations.h"
#include "data/velm_d.h"
#include "shared/globalf.h"

#include <QDir>
#include <QFileInfo>

namespace velm {

namespace cli {

namespace {

namespace backup = velm_d::backup;

QString shown(const QString &path)
{
    // Paths in messages use the platform's separators, for example backslashes on Windows.
    return QDir::toNativeSeparators(path);
}

QString when(const QDateTime &time)
{
    // Fixed day.month.year hours:minutes:seconds pattern, so the listing does not depend on the
    // system locale; it is 19 characters long, the width of the date column.
    return time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// A backup folder named on the command line that is not there is a typing error or an unplugged
// drive, not an empty folder.
bool backupFolderMissing(const QString &directory, bool ownFolderMayBeMissing, QTextStream &err)
{
    const QFileInfo info(directory);
    if (info.isDir())
        return false;
    // A missing path is accepted only when the caller allows it and the path is the program's own
    // backup folder, which may not have been created yet; comparing as QDir compares cleaned
    // paths, not raw strings.
    if (!info.exists() && ownFolderMayBeMissing && QDir(directory) == QDir(backup::BackupDirectory()))
        return false;
    // An existing path that is not a folder, such as a file, gets its own message; both cases
    // count as missing.
    err << (info.exists() ? QStringLiteral("%1 ist kein Ordner.")
                          : QStringLiteral("Der Sicherungsordner %1 ist nicht vorhanden."))
               .arg(shown(directory))
        << Qt::endl;
    return true;
}

// A restore cut short is finished or undone before anything else, and said so. False when that
// failed (told on err).
bool recoverFirst(const QString &dataDirectory, QTextStream &out, QTextStream &err)
{
    // With no restore cut short there is nothing to recover, and the caller goes on.
    if (!backup::restoreWasInterrupted(dataDirectory))
        return true;
    const backup::RecoveryOutcome recovered = backup::recoverInterruptedRestore(dataDirectory);
    // Only Failed stops the caller; any other outcome that carries a message is reported on out as
    // information.
    if (recovered.kind == backup::RecoveryOutcome::Kind::Failed) {
        err << recovered.message << Qt::endl;
        return false;
    }
    if (!recovered.message.isEmpty())
        out << recovered.message << Qt::endl;
    return true;
}

} // namespace

// Passes true, so an absent own backup folder is listed as having no backups, while an absent
// folder named with --ziel returns 1.
int ListBackups(const QString &directory, QTextStream &out, QTextStream &err)
{
    if (backupFolderMissing(directory, true, err))
        return 1;
    const QString dataDirectory = velm_d::CurrentDataDirectory().directory;
    // Recovery is tried only when the exclusive lock is acquired; if the program holds the lock,
    // the listing goes on without recovering, and only a failed recovery ends with 1.
    if (backup::restoreWasInterrupted(dataDirectory)) {
        backup::DataDirectoryLock lock;
        if (lock.acquire(dataDirectory, backup::DataDirectoryLock::Mode::Exclusive)
                == backup::DataDirectoryLock::Result::Acquired
            && !recoverFirst(dataDirectory, out, err))
            return 1;
    }
    const QVector<backup::Generation> generations = backup::listGenerations(directory, true);
    if (generations.isEmpty()) {
        out << QStringLiteral("Keine Sicherungen in %1.").arg(shown(directory)) << Qt::endl;
        return 0;
    }
    out << QStringLiteral("Sicherungen in %1 (Zeilen je Tabelle; \"Backup\" ist die neueste gute Sicherung):")
               .arg(shown(directory))
        << Qt::endl;
    // Negative field widths left-align: the name is padded to 20 characters and the date to 19, so
    // the header lines up with the rows below.
    QString header = QStringLiteral("%1  %2").arg(QStringLiteral("Sicherung"), -20).arg(QStringLiteral("Datum"), -19);
    // One right-aligned column, 11 characters wide, per table file, in the order of tableFiles();
    // the rows use the same loop, so header and cells match.
    for (const auto &t : velm_d::sqlite::tableFiles())
        header += QStringLiteral("  %1").arg(t.file, 11);
    out << header << Qt::endl;
    for (const backup::Generation &g : generations) {
        QString line = QStringLiteral("%1  %2").arg(g.name, -20).arg(when(g.when), -19);
        for (const auto &t : velm_d::sqlite::tableFiles()) {
            const auto copy = g.copies.constFind(t.file);
            // "-" when the generation holds no copy of that table, the row count when its check
            // found the copy usable, otherwise "defekt".
            const QString rows = copy == g.copies.cend() ? QStringLiteral("-")
                                 : copy->check.usable    ? QString::number(copy->check.rows)
                                                         : QStringLiteral("defekt");
            line += QStringLiteral("  %1").arg(rows, 11);
        }
        out << line << Qt::endl;
    }
    // The restore hint adds --ziel only when the listed folder is not the program's own backup
    // folder, so the printed command works as shown.
    const QString elsewhere = QDir(directory) == QDir(backup::BackupDirectory())
                                  ? QString()
                                  : QStringLiteral(" --ziel \"%1\"").arg(shown(directory));
    out << QStringLiteral("Zurückspielen (bei beendetem Programm): velm-cli restore SICHERUNG") + elsewhere << Qt::endl;
    return 0;
}

int RestoreBackup(const QString &name, const QString &backupDirectory, QTextStream &out, QTextStream &err)
{
    // Passes false, so even the program's own backup folder must exist: there is nothing to
    // restore from a missing one.
    if (backupFolderMissing(backupDirectory, false, err))
        return 1;
    const QString dataDirectory = velm_d::CurrentDataDirectory().directory;
    // Makes sure the data directory exists before the lock is taken in it.
    QDir().mkpath(dataDirectory);
    backup::DataDirectoryLock lock;
    // Every result is handled; only Acquired goes on to recovery and restore.
    switch (lock.acquire(dataDirectory, backup::DataDirectoryLock::Mode::Exclusive)) {
    case backup::DataDirectoryLock::Result::Acquired: break;
    case backup::DataDirectoryLock::Result::HeldElsewhere:
        err << QStringLiteral("VELM läuft noch mit den Tabellen in %1. Bitte das Programm beenden und dann erneut "
                              "zurückspielen.")
                   .arg(shown(dataDirectory))
            << Qt::endl;
        return 1;
    case backup::DataDirectoryLock::Result::Unavailable:
        err << QStringLiteral("Das Datenverzeichnis %1 kann nicht beschrieben werden.").arg(shown(dataDirectory))
            << Qt::endl;
        return 1;
    }
    // Recovery runs under the exclusive lock and before the chosen generation is written, so the
    // restore starts from a finished or undone state.
    if (!recoverFirst(dataDirectory, out, err))
        return 1;
    const backup::RestoreOutcome outcome = backup::restoreGeneration(dataDirectory, backupDirectory, name,
                                                                     QDateTime::currentDateTime());
    // A non-empty error means the restore failed; it is logged and the exit status is 1. Success
    // is logged with the list of restored tables.
    if (!outcome.error.isEmpty()) {
        err << outcome.error << Qt::endl;
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Sicherung %1 zurückspielen (velm-cli)").arg(name));
        return 1;
    }
    globalf::WriteLog(QStringLiteral("Ausführen : [Erfolg] Sicherung %1 zurückgespielt (velm-cli): %2")
                          .arg(name, outcome.restored.join(QStringLiteral(", "))));
    out << QStringLiteral("Sicherung %1 zurückgespielt nach %2: %3.")
               .arg(name, shown(dataDirectory), outcome.restored.join(QStringLiteral(", ")))
        << Qt::endl;
    if (!outcome.notIncluded.isEmpty())
        out << QStringLiteral("Nicht in der Sicherung und daher unverändert: %1.")
                   .arg(outcome.notIncluded.join(QStringLiteral(", ")))
            << Qt::endl;
    // Reported only when restoreGeneration set a folder holding the tables from before the
    // restore.
    if (!outcome.safetyFolder.isEmpty())
        out << QStringLiteral("Die Tabellen von vorher liegen in %1.").arg(shown(outcome.safetyFolder)) << Qt::endl;
    // Warnings go to err but leave the exit status at 0.
    for (const QString &warning : outcome.warnings)
        err << warning << Qt::endl;
    return 0;
}

} // namespace cli

} // namespace velm
