#include "shared/globalv.h"

namespace globalv {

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

    OfflineMode = true;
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
