/*
 * Backs the process-wide window state: OfflineMode asks the registered online query, and
 * resetToDefaults returns the settings and each variable to its start value.
 */
#include "shared/globalv.h"

#include "shared/settings.h"

namespace velm {

namespace globalv {

namespace {
std::function<bool()> g_isOnline;
}

OfflineModeView::operator bool() const
{
    // An empty query counts as offline; otherwise the link's answer is negated.
    return !(g_isOnline && g_isOnline());
}

void SetOnlineQuery(std::function<bool()> isOnline)
{
    g_isOnline = std::move(isOnline);
}

void resetToDefaults()
{
    velm::Settings::instance().resetToDefaults();

    ActiveShooterName.clear();
    ActiveShooterFirstName.clear();
    ActiveShooterRounds = -1;
    ActiveShooterNumber = 0;

    ShooterActive = false;
    CaptionPinned = false;
    HelpVisible = false;
    ActivityText.clear();
    BlindMode = false;
    RepeatMode = false;
    BatteryVoltage = 0.0;

    ExerciseSetup = ExerciseSetupBlock{};
}

} // namespace globalv

} // namespace velm
