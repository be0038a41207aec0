#pragma once

#include <QString>
#include <functional>

namespace velm {

// Process-wide window state. Plain variables, as every window reads them directly.
namespace globalv {

// The settings ("Config" section of the settings key) are the object in shared/settings.h.

// Active shooter; ShooterActive tells whether these are valid.
inline QString ActiveShooterName;
inline QString ActiveShooterFirstName;
inline int ActiveShooterRounds = -1;
inline qint64 ActiveShooterNumber = 0; // row of the shooter table the measurements are booked to

// Offline unless the controller link is online. A view of the link's state rather than a
// flag of its own, so the two can never disagree; it cannot be set.
struct OfflineModeView {
    operator bool() const;
};
inline constexpr OfflineModeView OfflineMode{};
// The controller link answers for OfflineMode while it exists (the device layer sits above
// this one); an empty function means offline.
void SetOnlineQuery(std::function<bool()> isOnline);

// Main window state read by other layers.
inline bool ShooterActive = false;
inline bool CaptionPinned = false;
inline bool HelpVisible = false;
inline QString ActivityText;
inline bool BlindMode = false;
inline bool RepeatMode = false;
inline double BatteryVoltage = 0.0; // -1: not available, 0: never read

// The hand-over block from a setup dialog to its exercise window and to "wiederholen".
struct ExerciseSetupBlock {
    int kind = -1; // 1 ZF with display, 2 ZF blind, 3 plateau, 4 trigger weight, -1 none yet
    int p1 = 0;
    int p2 = 0;
    int p3 = 0;
};
inline ExerciseSetupBlock ExerciseSetup;

// Back to the state of a fresh program start, settings included (tests use it between cases).
void resetToDefaults();

} // namespace globalv

} // namespace velm
