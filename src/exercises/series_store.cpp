/*
 * Stores a finished series for the active shooter. StoreSeries loops: it takes the data module and
 * runs write. On an error it shows the error, then either tries again or falls back to
 * RescueSeries. RescueSeries writes a file in the data folder, or failing that in the station
 * folder, and reports where it went. StoringTime gives the one time every row of a storing shares.
 * CountTrainingRound raises the shooter's round count and keeps it when the database is open.
 */
#include "exercises/series_store.h"

#include "data/rescue_file.h"
#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"
#include "shared/station_files.h"

#include <QDir>

namespace exercises {

velm_d::Shooter ActiveShooter()
{
    velm_d::Shooter shooter;
    shooter.nummer = globalv::ActiveShooterNumber;
    shooter.name = globalv::ActiveShooterName;
    shooter.vorname = globalv::ActiveShooterFirstName;
    return shooter;
}

QDateTime StoringTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Milliseconds are dropped: 12:34:56.789 becomes 12:34:56.000.
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

StoreOutcome StoreSeries(const QString &tableName, const std::function<void(velm_d::TData &)> &write,
                         const std::function<RescueRows()> &rescue, bool rescueWhenDeclined)
{
    for (;;) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Start] Datensatz speichern (%1)").arg(tableName));
        QString why;
        try {
            velm_d::TData *data = velm_d::TData::instance();
            // A missing data module goes the same way as a failed write: it is logged, shown and
            // offered again.
            if (!data)
                throw velm::Error(QStringLiteral("\r\nFehler beim Schreiben der Daten !\r\nDie Datenbanken sind nicht geöffnet."));
            write(*data);
            return StoreOutcome::Stored;
        } catch (const velm::Error &e) {
            globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Datensatz speichern (%1)").arg(tableName));
            // The trimmed text is kept as the reason for the rescue log line.
            why = e.text().trimmed();
            globalf::ShowError(e.text());
        }
        // Nobody can answer "try again" in an unattended close: one attempt, then the rescue file.
        const bool unattended = globalf::UnattendedClose();
        // With the answer yes the loop writes again. Unattended means rescue at once. Declined
        // means Declined if rescueWhenDeclined is false, otherwise Rescued.
        if (unattended || !globalf::AskYesNo(QStringLiteral("\r\nDie Meßreihe wurde nicht gespeichert. Erneut versuchen ?"))) {
            if (!unattended && !rescueWhenDeclined)
                return StoreOutcome::Declined;
            // rescue is called only here, so the rescue rows are built only when they are needed.
            RescueSeries(rescue(), why);
            return StoreOutcome::Rescued;
        }
    }
}

void RescueSeries(const RescueRows &rows, const QString &why)
{
    const QDateTime now = QDateTime::currentDateTime();
    velm_d::TData *data = velm_d::TData::instance();
    const QString directory = data ? data->dataDirectory() : QString();
    QString path = velm_d::WriteRescueFile(directory, rows.exercise, now, rows.header, rows.cells);
    if (path.isEmpty()) // the data folder itself may be what failed
        path = velm_d::WriteRescueFile(globalf::StationDirectory(), rows.exercise, now, rows.header, rows.cells);
    const QString reason =
        why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(QString(why).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    if (path.isEmpty()) {
        const QString line =
            QStringLiteral("Ausführen : [Fehler] %1 Meßreihe mit %2 Versuchen weder gespeichert noch in eine Datei geschrieben%3")
                .arg(rows.exercise)
                .arg(rows.cells.size())
                .arg(reason);
        globalf::WriteLog(line);
        qWarning("%s", qPrintable(line));
        globalf::ShowError(QStringLiteral("\r\nDie Meßreihe konnte weder gespeichert noch in eine Datei geschrieben werden."));
        return;
    }
    const QString native = QDir::toNativeSeparators(path);
    const QString line = QStringLiteral("Ausführen : [Sicherung] %1 Meßreihe mit %2 Versuchen nicht gespeichert%3, geschrieben in %4")
                             .arg(rows.exercise)
                             .arg(rows.cells.size())
                             .arg(reason, native);
    globalf::WriteLog(line);
    qWarning("%s", qPrintable(line));
    globalf::ShowInformation(
        QStringLiteral("\r\nDie Meßreihe wurde nicht in der Datenbank gespeichert.\r\nSie steht in der Datei\r\n%1").arg(native));
}

void CountTrainingRound()
{
    // The count in memory grows even without an active shooter or an open database. It is written
    // to the shooter only when all four conditions hold, and a failed write leaves the raised
    // count in place.
    ++globalv::ActiveShooterRounds;
    velm_d::TData *data = velm_d::TData::instance();
    if (globalv::ShooterActive && globalv::ActiveShooterNumber > 0 && data && data->isOpen()) {
        // Kept with the shooter, so the next selection and the edit dialog see it.
        try {
            data->PersTable().setTrainingRounds(globalv::ActiveShooterNumber, globalv::ActiveShooterRounds);
        } catch (const velm::Error &e) {
            globalf::ShowError(e.text());
        }
    }
    if (globalf::MainWindowPort *main = globalf::MainWindow())
        main->showActiveShooter();
}

} // namespace exercises
