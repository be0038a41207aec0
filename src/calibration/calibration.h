#pragma once

#include <QString>
#include <cstdint>

// The two calibration procedures (zero point and characteristic) and the connection core
// they share with the debug recordings. The dialog that hosts them only lends its buttons,
// status line and tabs through CalibrationHost, so tests run them without a window.
namespace calibration {

class CalibrationHost {
public:
    virtual ~CalibrationHost() = default;
    // OK, Cancel and the calibrate button together.
    virtual void setCalibrationControlsEnabled(bool enabled) = 0;
    virtual void setStatusText(const QString &text) = 0;
    virtual void setPageChangeAllowed(bool allowed) = 0;
    // "&Kennlinie" becomes available once a zero point measurement has ended.
    virtual void enableCharacteristicItem() = 0;
};

constexpr int SamplesPerMean = 200;
constexpr int MaxTries = 25000;
constexpr int TimeoutZeroPoint = 3;
constexpr double TimeoutFactor = 5.0;

// Logs, opens the link with the configured port and model, probes the controller; on a
// failure shows its message and returns false. A port failure (Velm_IO::TComException)
// passes through to the caller.
bool ConnectForMeasurement();

enum class MeanStatus { Measured, TimedOut, NotConnected };
struct MeanResult {
    MeanStatus status = MeanStatus::NotConnected;
    int mean = 0;
};

// Mean of the collected levels, truncated toward zero (2049.9 gives 2049).
int TruncatedMean(qint64 sum, int count);
// (mean - zero) as an unsigned 16-bit difference, divided by the weight: a mean below the
// zero point wraps round (zero 1000, mean 900, 100 g give 654.36).
double FactorFromMean(int mean, int sensorZero, int weightGrams);

// The common core: connect, collect SamplesPerMean samples within at most `tries` reads.
// Timing out on the last try counts as a time-out even when it brought the last sample.
MeanResult MeasureMeanLevel(CalibrationHost &host, int tries = MaxTries);

// "&Nullpunkt" after its confirmation was answered; sets globalv::SensorZero. Returns true
// when a value (measured or the time-out fallback) was set.
bool RunZeroPoint(CalibrationHost &host);
// "&Kennlinie" after TSKL_Form gave the weight; sets globalv::SensorFactor. A factor of 0
// (the mean equals the zero point) is refused: the previous factor stays and the user is
// told why. Returns true when a new factor was set.
bool RunCharacteristic(CalibrationHost &host, int weightGrams);

QString ZeroPointConfirmationText();
QString InformationText();
QString ZeroFactorRefusedText();

} // namespace calibration
