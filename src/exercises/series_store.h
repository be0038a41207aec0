#pragma once

#include "data/velm_d.h"

#include <QDateTime>
#include <QString>
#include <functional>

// Storing a finished exercise under the active shooter, shared by the exercise windows.
namespace exercises {

// The active shooter as the data module books rows to it.
velm_d::Shooter ActiveShooter();

// Now, to the second: the date and time every row of one storing carries.
QDateTime StoringTime();

// Writes one series through write (all rows or none). On failure the log line
// "Ausführen : [Fehler] Datensatz speichern (<tableName>)" is written, the error is shown, and
// the user is asked whether to try again; returns true once the rows are stored, false when
// the user gave up.
bool StoreSeries(const QString &tableName, const std::function<void(velm_d::TData &)> &write);

// The active shooter's count of training runs grows by one, is kept with the shooter and
// shown in the main window.
void CountTrainingRound();

} // namespace exercises
