#pragma once

#include <QString>
#include <cstdint>

namespace velm {

namespace device {
class ControllerLink;
}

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

// Connects the controller link with the configured port and model; on a failure shows its
// message (the port's own text, or that the device did not answer) and returns false.
bool ConnectForMeasurement(device::ControllerLink &link);

enum class MeanStatus {
    Measured,
    TimedOut,     // not enough samples within the tries
    Lost,         // the controller stopped delivering or its port failed
    NotConnected, // the connection failed; its message has been shown
};
struct MeanResult {
    MeanStatus status = MeanStatus::NotConnected;
    int mean = 0;
    QString failure; // TimedOut, Lost: why, in German, for the message
};

// Mean of the collected levels, truncated toward zero (2049.9 gives 2049).
int TruncatedMean(qint64 sum, int count);
// (mean - zero) as an unsigned 16-bit difference, divided by the weight: a mean below the
// zero point wraps round (zero 1000, mean 900, 100 g give 654.36).
double FactorFromMean(int mean, int sensorZero, int weightGrams);

// The common core: connect, collect SamplesPerMean new samples within at most `tries`
// reads. Timing out on the last try counts as a time-out even when it brought the last
// sample. Only samples that arrived after the start command count, never a repeated one.
MeanResult MeasureMeanLevel(device::ControllerLink &link, CalibrationHost &host, int tries = MaxTries);

// "&Nullpunkt" after its confirmation was answered; sets the sensor settings' zero point.
// Returns true when a measured value was set. A measurement that failed (time-out, controller
// gone) or a mean outside the converter's range keeps the previous zero point and says so.
bool RunZeroPoint(device::ControllerLink &link, CalibrationHost &host);
// "&Kennlinie" after TSKL_Form gave the weight; sets the sensor settings' factor. A failed
// measurement keeps the previous factor and says so; a factor of 0 (the mean equals the
// zero point) or one outside 0.1 to 1000 is refused likewise. Returns true when a new factor
// was set.
bool RunCharacteristic(device::ControllerLink &link, CalibrationHost &host, int weightGrams);

QString ZeroPointConfirmationText();
QString InformationText();
QString ZeroFactorRefusedText();
// The message of a failed measurement: what failed, why, and that the value stays.
QString ZeroPointFailedText(const QString &why);
QString CharacteristicFailedText(const QString &why);

} // namespace calibration

} // namespace velm
