#pragma once

#include "data/velm_d.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// Storing a finished exercise under the active shooter, shared by the exercise windows: one
// transaction per series, another try on request, and a rescue file for what cannot be
// written, since the shooter's attempts cannot be repeated as they were.
namespace exercises {

// The active shooter as the data module books rows to it.
velm_d::Shooter ActiveShooter();

// Now, to the second: the date and time every row of one storing carries.
QDateTime StoringTime();

// A series as it goes to a rescue file: the exercise's short name ("ZF", "AZG") names the
// file and the log line; cells are texts as the lists show them.
struct RescueRows {
    QString exercise;
    QStringList header;
    QVector<QStringList> cells;
};

enum class StoreOutcome {
    Stored,   // every row is in its table
    Rescued,  // written to a rescue file instead (or, failing that too, reported)
    Declined, // the user chose not to try again; the caller still holds the rows
};

// Writes one series through write (all rows or none), logging "Ausführen : [Start] / [Fehler]
// Datensatz speichern (<tableName>)". A failure is shown, then the user is asked whether to
// try again. When the user declines, the rows go to a rescue file if rescueWhenDeclined,
// otherwise the caller keeps them. In an unattended close nothing is asked and nothing tried
// twice: the rows go to the rescue file at once.
StoreOutcome StoreSeries(const QString &tableName, const std::function<void(velm_d::TData &)> &write,
                         const std::function<RescueRows()> &rescue, bool rescueWhenDeclined);

// Writes the rows to a rescue file in the data folder (or, failing that, the station's folder),
// says so in the log and to the user; why is the reason given in the log.
void RescueSeries(const RescueRows &rows, const QString &why);

// The active shooter's count of training runs grows by one, is kept with the shooter and
// shown in the main window.
void CountTrainingRound();

} // namespace exercises
