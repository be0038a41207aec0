#pragma once

#include <QString>

class QDialog;

namespace velm {

// The main window's rules apart from its widgets: what the idle pass sets, and the branches
// of an exercise launch. Tests call them without showing the window.
namespace mainwin {

// ---- Idle pass ------------------------------------------------------------------------------
struct IdleInputs {
    bool offline = true;
    bool shooterActive = false;
    bool shooterTableEmpty = true;
    bool mainWindowFocused = false;
    bool captionPinned = false;
    bool quickStartBarVisible = true;
    int exerciseKind = -1;
};

struct IdleState {
    bool clearActivityText = false;
    bool onlineChecked = false;       // Online1; Offline1 is checked otherwise
    bool measurementEnabled = true;   // Messung1: enabled online, left as it is offline
    bool batteryItemEnabled = false;  // AkkuLadestandanzeigen1
    bool selectEnabled = false;       // Auswhlen1 here and in the shooter overview
    bool overviewEditEnabled = false; // Bearbeiten1 / Lschen1 of the shooter overview
    bool shooterPanelVisible = false; // PersSel_Panel
    bool shooterItemsEnabled = false; // Bearbeiten1, Lschen1, Auswertung1 here
    bool showQuickStartItemEnabled = false;
    bool repeatEnabled = false;
};

IdleState ComputeIdleState(const IdleInputs &in);

// ---- Exercise launch ----------------------------------------------------------------------
enum class Exercise { Zf, Plateau, TriggerWeight };

struct LaunchWindows {
    QDialog *shooterSelection = nullptr; // TPersSel_Form
    QDialog *setup = nullptr;            // the exercise's setup dialog
    QDialog *exercise = nullptr;         // the exercise window
};

enum class LaunchOutcome {
    NoShooter,      // no active shooter, none chosen: nothing logged
    SetupCancelled, // the setup dialog was not closed with OK
    WindowMissing,  // a window this launch needs is not part of the program
    ExerciseShown,
};

// The log line that opens a launch, by exercise and globalv::BlindMode.
QString LaunchStartLogLine(Exercise exercise, bool blind);

// The launch flow: ask for a shooter when none is active, log the start line, show the setup
// dialog (not under globalv::RepeatMode) and, after OK or under RepeatMode, the exercise
// window. Modal windows go through globalf::ExecModal.
LaunchOutcome LaunchExercise(Exercise exercise, const LaunchWindows &windows);

} // namespace mainwin

} // namespace velm
