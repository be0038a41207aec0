/*
 * Holds the main window's rules as free functions, so they can run without any widget.
 * ComputeIdleState maps an IdleInputs snapshot to an IdleState and has no side effects.
 * LaunchExercise reads and writes globalv flags and texts. It shows its dialogs modally in a fixed
 * order: shooter selection, then setup, then the exercise window.
 */
#include "app/main_state.h"

#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"
#include "shared/ui/user_doors.h"

#include <QDialog>

namespace velm {

namespace mainwin {

IdleState ComputeIdleState(const IdleInputs &in)
{
    IdleState s;
    // Both of these depend only on the table having rows, while shooterItemsEnabled follows the
    // active shooter. With rows but no active shooter, Auswhlen1 is usable and Bearbeiten1 is not.
    s.selectEnabled = !in.shooterTableEmpty;
    s.overviewEditEnabled = !in.shooterTableEmpty;
    // The text is cleared only while the main window itself has focus, so a focused modal window
    // keeps it.
    s.clearActivityText = in.mainWindowFocused && !in.captionPinned;
    s.onlineChecked = !in.offline;
    // The measurement menu stays usable offline: the exercises connect at their Start button.
    s.measurementEnabled = true;
    s.batteryItemEnabled = !in.offline;
    s.shooterPanelVisible = in.shooterActive;
    s.shooterItemsEnabled = in.shooterActive;
    s.showQuickStartItemEnabled = !in.quickStartBarVisible;
    // The default -1 of IdleInputs disables Wiederholen1; any other value, 0 included, enables it.
    s.repeatEnabled = in.exerciseKind != -1;
    return s;
}

QString LaunchStartLogLine(Exercise exercise, bool blind)
{
    switch (exercise) {
    case Exercise::Zf:
        return blind ? QStringLiteral("Ausführen : [Start] ZF Messung ohne Vorgabe")
                     : QStringLiteral("Ausführen : [Start] ZF Messung mit Vorgabe");
    case Exercise::Plateau: return QStringLiteral("Ausführen : [Start] PT Messung");
    case Exercise::TriggerWeight: return QStringLiteral("Ausführen : [Start] Abzugsgewicht bestimmen");
    }
    // Reached only for a value outside the three enumerators; the caller then logs an empty line.
    return QString();
}

LaunchOutcome LaunchExercise(Exercise exercise, const LaunchWindows &windows)
{
    if (!globalv::ShooterActive
        && globalf::AskYesNo(
            QStringLiteral("Es wurde noch keine Schütze ausgewählt.\r\n\r\nJetzt wählen und fortfahren ?"))) {
        globalv::ActivityText = QStringLiteral("Schütze auswählen");
        if (windows.shooterSelection)
            globalf::ExecModal(*windows.shooterSelection);
    }
    // Checked again after the selection window closes, so declining the question or closing the
    // selection without a choice both end in NoShooter before anything is logged.
    if (!globalv::ShooterActive)
        return LaunchOutcome::NoShooter;

    globalf::WriteLog(LaunchStartLogLine(exercise, globalv::BlindMode));
    globalv::ActivityText = QStringLiteral("Meßvorgaben festlegen");
    bool setupAccepted = false;
    if (!globalv::RepeatMode) {
        if (!windows.setup)
            return LaunchOutcome::WindowMissing;
        setupAccepted = globalf::ExecModal(*windows.setup) == QDialog::Accepted;
    }
    // Under RepeatMode setupAccepted stays false, and the RepeatMode term lets the launch go on
    // without a setup window.
    if (!setupAccepted && !globalv::RepeatMode)
        return LaunchOutcome::SetupCancelled;
    if (!windows.exercise)
        return LaunchOutcome::WindowMissing;
    globalv::ActivityText = QStringLiteral("Meßwerterfassung");
    // The exercise window's result is not read; ExerciseShown is returned whatever way it closes.
    globalf::ExecModal(*windows.exercise);
    return LaunchOutcome::ExerciseShown;
}

} // namespace mainwin

} // namespace velm
