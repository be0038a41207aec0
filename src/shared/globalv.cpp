#include "shared/globalv.h"

namespace globalv {

namespace {
std::function<bool()> g_isOnline;
}

OfflineModeView::operator bool() const
{
    return !(g_isOnline && g_isOnline());
}

void SetOnlineQuery(std::function<bool()> isOnline)
{
    g_isOnline = std::move(isOnline);
}

void resetToDefaults()
{
    UserName.clear();
    StartOffline = true;
    BackupEnabled = true;
    ReorgEnabled = true;
    LogEnabled = false;
    SoundEnabled = true;
    SensorZero = -1;
    SensorFactor = 6.0;
    SensorSensitivity = 50;
    PauseSeconds = 2;
    ComPortIndex = 1;
    ControllerModelIndex = 0;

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
