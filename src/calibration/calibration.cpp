/*
 * Runs the force sensor's two calibrations against the controller: the zero point, measured with
 * the sensor unloaded, and the characteristic, which turns a known weight into a scaling factor.
 * Both use MeasureMeanLevel, which connects, locks the host's calibration controls, collects up to
 * SamplesPerMean raw levels and returns either a truncated mean or the reason it failed. The Run
 * functions check that result and the value derived from it, then store the value in the settings,
 * log it and report it. After any failure the stored value stays as it was. CalibrationHost is the
 * window side: status text, controls, the characteristic item and page changes.
 */
#include "calibration/calibration.h"

#include "device/controller_link.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"
#include "shared/settings.h"

#include <QLocale>

namespace velm {

namespace calibration {

QString ZeroPointConfirmationText()
{
    return QStringLiteral(
        "Die Justierung des Nullpunktes wird jetzt durch-\r\ngeführt. Belasten Sie den Kraftsensor nicht und\r\n"
        "vermeiden Sie Erschütterungen während der Mess-\r\nphase. Nach etwa 5-10 Sekunden ist die Justierung\r\n"
        "beendet.");
}

QString InformationText()
{
    return QStringLiteral(
        "Um genaue Messergebnisse zu erzielen, führen Sie bitte \r\nvor jeder Ortsveränderung des Trainingsgerätes eine\r\n"
        "Nullpunktjustierung des Sensors durch. Somit werden \r\nTemperaturschwankungen ausgeglichen. Bei Sensorwechsel \r\n"
        "sollten Sie die Kennlinie neu aufnehmen.");
}

QString ZeroFactorRefusedText()
{
    return QStringLiteral("\r\nDer gemessene Wert entspricht dem Nullpunkt: der Skalierungsfaktor wäre 0.\r\n"
                          "Bitte legen Sie das Wägstück auf und wiederholen Sie die Messung.\r\n"
                          "Der bisherige Skalierungsfaktor bleibt erhalten.");
}

// Integer division truncates, so a sum of 4097 over 2 samples gives 2048. A count of 0 gives 0 and
// never divides.
int TruncatedMean(qint64 sum, int count)
{
    if (count <= 0)
        return 0;
    return static_cast<int>(sum / count);
}

// The difference is taken modulo 65536. A mean of 2500 over a zero of 2000 with 500 g gives 500 /
// 500 = 1.0. A mean of 1990 wraps to 65526, which gives about 131.05 at 500 g. Equal levels give
// 0.
double FactorFromMean(int mean, int sensorZero, int weightGrams)
{
    const std::uint16_t difference = static_cast<std::uint16_t>(mean - sensorZero);
    return double(difference) / weightGrams;
}

QString ZeroPointFailedText(const QString &why)
{
    return QStringLiteral("\r\nDie Nullpunktjustierung ist fehlgeschlagen:\r\n") + why
           + QStringLiteral("\r\nDer bisherige Nullpunkt bleibt erhalten.");
}

QString CharacteristicFailedText(const QString &why)
{
    return QStringLiteral("\r\nDie Aufnahme der Kennlinie ist fehlgeschlagen:\r\n") + why
           + QStringLiteral("\r\nDer bisherige Skalierungsfaktor bleibt erhalten.");
}

// Every failure is shown to the user here, so callers only need to return. The final return covers
// a result outside the listed cases.
bool ConnectForMeasurement(device::ControllerLink &link)
{
    const device::ConnectOutcome outcome = link.connectController();
    switch (outcome.result) {
    case device::ConnectResult::Online: return true;
    case device::ConnectResult::PortFailed: globalf::ShowError(outcome.portError); return false;
    case device::ConnectResult::NoController:
        globalf::ShowError(QStringLiteral("\r\nFehler beim Verbindungsaufbau mit dem Gerät."));
        return false;
    }
    return false;
}

MeanResult MeasureMeanLevel(device::ControllerLink &link, CalibrationHost &host, int tries)
{
    MeanResult result;
    if (!ConnectForMeasurement(link))
        return result;
    host.setCalibrationControlsEnabled(false);
    host.setStatusText(QStringLiteral("Justierung läuft...bitte warten"));
    // Lets the status text and the disabled controls appear before sampling starts.
    globalf::ProcessPendingEvents();
    link.startSampling();

    qint64 sum = 0;
    int count = 0;
    int tried = 0;
    bool lost = false;
    // Every sample that arrived counts once, however many a read finds; a read never waits,
    // so one that found nothing waits a millisecond before the next.
    while (tried < tries && count < SamplesPerMean) {
        ++tried;
        bool gone = false;
        const std::vector<device::StampedSample> samples = link.takeSamples(gone);
        globalf::ProcessPendingEvents();
        if (gone) {
            lost = true;
            break;
        }
        for (const device::StampedSample &sample : samples) {
            // Samples beyond the cap that arrive in the last read are dropped, so the mean covers
            // at most SamplesPerMean levels.
            if (count == SamplesPerMean)
                break;
            sum += sample.rawLevel;
            ++count;
        }
        if (samples.empty())
            globalf::Wait(1);
    }
    // A lost link takes precedence over a timeout. Otherwise, using up every try counts as a
    // timeout, and only then is the mean taken.
    if (lost) {
        result.status = MeanStatus::Lost;
        result.failure = link.lossMessage().trimmed();
    } else if (tried >= tries) {
        result.status = MeanStatus::TimedOut;
        result.failure = QStringLiteral("Timeout ! Das Gerät hat nicht genügend Meßwerte geliefert.");
    } else {
        result.status = MeanStatus::Measured;
        result.mean = TruncatedMean(sum, count);
    }
    // Sampling stops and the controls come back on every path after a successful connect, so a
    // failed measurement still leaves the window usable. The characteristic item is enabled only
    // after a measured mean.
    link.stopSampling();
    host.setStatusText(QStringLiteral("Justierung beendet."));
    host.setCalibrationControlsEnabled(true);
    if (result.status == MeanStatus::Measured)
        host.enableCharacteristicItem();
    return result;
}

bool RunZeroPoint(device::ControllerLink &link, CalibrationHost &host)
{
    // The guard's destructor frees the tabs again on every return below, including a cancel at the
    // question.
    host.setPageChangeAllowed(false);
    // However the procedure ends, the tabs are free again afterwards.
    struct AllowPagesAgain {
        CalibrationHost &host;
        ~AllowPagesAgain() { host.setPageChangeAllowed(true); }
    } allowAgain{host};

    globalf::WriteLog(QStringLiteral("Ausführen : Nullpunkt einstellen"));
    if (!globalf::AskOkCancel(ZeroPointConfirmationText()))
        return false;
    const MeanResult mean = MeasureMeanLevel(link, host);
    // A failed connect was already reported by ConnectForMeasurement, so this returns without
    // another message.
    if (mean.status == MeanStatus::NotConnected)
        return false;
    if (mean.status != MeanStatus::Measured) {
        // A made-up zero point would shift every later gram; the previous one is better.
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Nullpunkt"));
        globalf::ShowError(ZeroPointFailedText(mean.failure));
        return false;
    }
    // setZero refuses a level outside 0 to SensorZeroMax. The message names the measured level and
    // that range, and the old zero point is kept.
    if (!velm::settings().sensor().setZero(mean.mean)) {
        // The link passes only 12-bit levels; should another ever come, it is no zero point.
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Nullpunkt:=") + QString::number(mean.mean));
        globalf::ShowError(ZeroPointFailedText(QStringLiteral("Der gemessene Nullpunkt %1 liegt außerhalb von 0 bis %2.")
                                                   .arg(mean.mean)
                                                   .arg(velm::limits::SensorZeroMax)));
        return false;
    }
    const QString value = QString::number(mean.mean);
    globalf::WriteLog(QStringLiteral("Ausführen : [Setup] Nullpunkt:=") + value);
    globalf::ShowInformation(QStringLiteral("\r\nDer Nullpunkt wurde auf ") + value + QStringLiteral(" festgelegt."));
    return true;
}

bool RunCharacteristic(device::ControllerLink &link, CalibrationHost &host, int weightGrams)
{
    // A weight of zero or less returns before anything is measured or shown; this also keeps
    // FactorFromMean from dividing by it.
    if (weightGrams <= 0)
        return false;
    const MeanResult mean = MeasureMeanLevel(link, host);
    if (mean.status == MeanStatus::NotConnected)
        return false;
    if (mean.status != MeanStatus::Measured) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Kennlinie"));
        globalf::ShowError(CharacteristicFailedText(mean.failure));
        return false;
    }
    // The factor is measured against the zero point currently stored in the settings, so the
    // result depends on that value.
    const double factor = FactorFromMean(mean.mean, velm::settings().sensor().zero(), weightGrams);
    if (factor == 0.0) {
        // Every later conversion divides by the factor.
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Kennlinie:=") + globalf::FormatSensorFactor(factor));
        globalf::ShowError(ZeroFactorRefusedText());
        return false;
    }
    if (!velm::IsValidSensorFactor(factor)) {
        // The settings refuse such a factor when they are read; taking it now would only
        // lose it silently at the next start.
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Kennlinie:=") + globalf::FormatSensorFactor(factor));
        globalf::ShowError(CharacteristicFailedText(
            QStringLiteral("Der gemessene Skalierungsfaktor %1 liegt außerhalb von %2 bis %3.")
                .arg(globalf::FormatSensorFactor(factor), QLocale().toString(velm::limits::SensorFactorMin),
                     QLocale().toString(velm::limits::SensorFactorMax))));
        return false;
    }
    // The factor is stored only after it has passed both the zero check and the range check.
    velm::settings().sensor().setFactor(factor);
    const QString text = globalf::FormatSensorFactor(factor);
    globalf::WriteLog(QStringLiteral("Ausführen : [Setup] Kennlinie:=") + text);
    globalf::ShowInformation(QStringLiteral("\r\nDer Skalierungsfaktor wurde auf ") + text + QStringLiteral(" festgelegt."));
    return true;
}

} // namespace calibration

} // namespace velm
