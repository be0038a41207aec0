#include "exercises/series_store.h"

#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"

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
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

bool StoreSeries(const QString &tableName, const std::function<void(velm_d::TData &)> &write)
{
    // A series that could not be written (a locked or full disk, say) is offered again
    // rather than dropped: the shooter's attempts cannot be repeated as they were.
    for (;;) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Start] Datensatz speichern (%1)").arg(tableName));
        try {
            velm_d::TData *data = velm_d::TData::instance();
            if (!data)
                throw velm::Error(QStringLiteral("\r\nFehler beim Schreiben der Daten !\r\nDie Datenbanken sind nicht geöffnet."));
            write(*data);
            return true;
        } catch (const velm::Error &e) {
            globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Datensatz speichern (%1)").arg(tableName));
            globalf::ShowError(e.text());
        }
        if (!globalf::AskYesNo(QStringLiteral("\r\nDie Meßreihe wurde nicht gespeichert. Erneut versuchen ?")))
            return false;
    }
}

void CountTrainingRound()
{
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
