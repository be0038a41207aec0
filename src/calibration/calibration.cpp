#include "calibration/calibration.h"

#include "device/velm_io.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"

#include <array>

namespace calibration {

QString ZeroPointConfirmationText()
{
    return QStringLiteral("Die Justierung des Nullpunktes wird jetzt durch-\r\ngeführt. Belasten Sie den Kraftsensor nicht und\r\n"
                          "vermeiden Sie Erschütterungen während der Mess-\r\nphase. Nach etwa 5-10 Sekunden ist die Justierung\r\n"
                          "beendet.");
}

QString InformationText()
{
    return QStringLiteral("Um genaue Messergebnisse zu erzielen, führen Sie bitte \r\nvor jeder Ortsveränderung des Trainingsgerätes eine\r\n"
                          "Nullpunktjustierung des Sensors durch. Somit werden \r\nTemperaturschwankungen ausgeglichen. Bei Sensorwechsel \r\n"
                          "sollten Sie die Kennlinie neu aufnehmen.");
}

QString ZeroFactorRefusedText()
{
    return QStringLiteral("\r\nDer gemessene Wert entspricht dem Nullpunkt: der Skalierungsfaktor wäre 0.\r\n"
                          "Bitte legen Sie das Wägstück auf und wiederholen Sie die Messung.\r\n"
                          "Der bisherige Skalierungsfaktor bleibt erhalten.");
}

int TruncatedMean(qint64 sum, int count)
{
    if (count <= 0)
        return 0;
    return static_cast<int>(sum / count);
}

double FactorFromMean(int mean, int sensorZero, int weightGrams)
{
    const std::uint16_t difference = static_cast<std::uint16_t>(mean - sensorZero);
    return double(difference) / weightGrams;
}

bool ConnectForMeasurement()
{
    globalf::WriteLog(QStringLiteral("Ausführen : [Start] Verbindung aufbauen (ONLINE-Modus)"));
    if (!Velm_IO::OpenDeviceLink(globalv::ComPortIndex, 0, globalv::ControllerModelIndex)) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Verbindung aufbauen"));
        globalf::ShowError(QStringLiteral("\r\nFehler beim Initialisieren des Gerätes."));
        return false;
    }
    globalf::WriteLog(QStringLiteral("Ausführen : [Setup] ") + Velm_IO::ComPortName + QStringLiteral(",")
                      + Velm_IO::BaudRateText + QStringLiteral(",PIC ") + Velm_IO::ControllerModelName);
    Velm_IO::ControllerOnline();
    if (!Velm_IO::DeviceOnline) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Verbindung aufbauen"));
        globalf::ShowError(QStringLiteral("\r\nFehler beim Verbindungsaufbau mit dem Gerät."));
        return false;
    }
    globalf::WriteLog(QStringLiteral("Ausführen : [Erfolg] Verbindung aufbauen"));
    return true;
}

MeanResult MeasureMeanLevel(CalibrationHost &host, int tries)
{
    MeanResult result;
    if (!ConnectForMeasurement())
        return result;
    host.setCalibrationControlsEnabled(false);
    host.setStatusText(QStringLiteral("Justierung läuft...bitte warten"));
    globalf::ProcessPendingEvents();
    Velm_IO::StartSampling();

    qint64 sum = 0;
    int count = 0;
    int tried = 0;
    // Read through the sample pairing: a byte that arrives alone is kept for the next read
    // instead of shifting every later sample, which would ruin the mean.
    Velm_IO::SampleBuffer sample;
    while (tried < tries && count < SamplesPerMean) {
        ++tried;
        const bool complete = Velm_IO::ReadSample(sample);
        globalf::ProcessPendingEvents();
        if (complete) {
            sum += sample.rawLevel();
            ++count;
        }
    }
    if (tried >= tries) {
        globalf::ShowError(QStringLiteral("\r\nTimeout !"));
        result.status = MeanStatus::TimedOut;
    } else {
        result.status = MeanStatus::Measured;
        result.mean = TruncatedMean(sum, count);
    }
    Velm_IO::StopSampling();
    host.setStatusText(QStringLiteral("Justierung beendet."));
    host.setCalibrationControlsEnabled(true);
    host.enableCharacteristicItem();
    return result;
}

bool RunZeroPoint(CalibrationHost &host)
{
    host.setPageChangeAllowed(false);
    // However the procedure ends, the tabs are free again afterwards.
    struct AllowPagesAgain {
        CalibrationHost &host;
        ~AllowPagesAgain() { host.setPageChangeAllowed(true); }
    } allowAgain{host};

    globalf::WriteLog(QStringLiteral("Ausführen : Nullpunkt einstellen"));
    if (!globalf::AskOkCancel(ZeroPointConfirmationText()))
        return false;
    const MeanResult mean = MeasureMeanLevel(host);
    if (mean.status == MeanStatus::NotConnected)
        return false;
    globalv::SensorZero = mean.status == MeanStatus::TimedOut ? TimeoutZeroPoint : mean.mean;
    const QString value = QString::number(globalv::SensorZero);
    globalf::WriteLog(QStringLiteral("Ausführen : [Setup] Nullpunkt:=") + value);
    globalf::ShowInformation(QStringLiteral("\r\nDer Nullpunkt wurde auf ") + value + QStringLiteral(" festgelegt."));
    return true;
}

bool RunCharacteristic(CalibrationHost &host, int weightGrams)
{
    if (weightGrams <= 0)
        return false;
    const MeanResult mean = MeasureMeanLevel(host);
    if (mean.status == MeanStatus::NotConnected)
        return false;
    const double factor = mean.status == MeanStatus::TimedOut
        ? TimeoutFactor
        : FactorFromMean(mean.mean, globalv::SensorZero, weightGrams);
    if (factor == 0.0) {
        // Every later conversion divides by the factor.
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Kennlinie:=") + globalf::FormatSensorFactor(factor));
        globalf::ShowError(ZeroFactorRefusedText());
        return false;
    }
    globalv::SensorFactor = factor;
    const QString text = globalf::FormatSensorFactor(factor);
    globalf::WriteLog(QStringLiteral("Ausführen : [Setup] Kennlinie:=") + text);
    globalf::ShowInformation(QStringLiteral("\r\nDer Skalierungsfaktor wurde auf ") + text + QStringLiteral(" festgelegt."));
    return true;
}

} // namespace calibration
