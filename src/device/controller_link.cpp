#include "device/controller_link.h"

#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/log_categories.h"
#include "shared/monotonic_clock.h"
#include "shared/registry.h"
#include "shared/settings.h"

namespace velm {

namespace device {

namespace {

constexpr int kHealthCheckMs = 500;

const QString kRarivo = QStringLiteral("Rarivo98");

// The link OfflineMode speaks for: the newest one (the program has exactly one).
ControllerLink *g_registered = nullptr;

} // namespace

ControllerLink::ControllerLink(QObject *parent) : QObject(parent)
{
    m_clock = [] { return velm::MonotonicMs(); };
    m_healthTimer.setInterval(kHealthCheckMs);
    connect(&m_healthTimer, &QTimer::timeout, this, &ControllerLink::checkPortHealth);
    g_registered = this;
    globalv::SetOnlineQuery([this] { return isOnline(); });
}

ControllerLink::~ControllerLink()
{
    if (g_registered == this) {
        g_registered = nullptr;
        globalv::SetOnlineQuery({});
    }
    m_healthTimer.stop();
    if (isOnline() || Velm_IO::CurrentTransport())
        release();
}

void ControllerLink::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

// ---- Connecting -------------------------------------------------------------------------------

ConnectOutcome ControllerLink::connectController()
{
    return connectController(velm::settings().controller().portIndex(), velm::settings().controller().modelIndex());
}

ConnectOutcome ControllerLink::connectController(int portIndex, int modelIndex)
{
    return connectControllerAt(portIndex, modelIndex, QString());
}

ConnectOutcome ControllerLink::connectControllerAt(int portIndex, int modelIndex, const QString &devicePath)
{
    globalf::WriteLog(QStringLiteral("Ausführen : [Start] Verbindung aufbauen (ONLINE-Modus)"));
    // A connection held so far ends here, visibly: the port is closed in between.
    release();
    setState(LinkState::Offline);
    m_lastLoss = LossReason::None;
    m_lost = false;

    // Named before the attempt, so that a failure can say what was tried.
    m_portName = Velm_IO::ComPortNames.value(portIndex);
    m_baudRateText = Velm_IO::BaudRateTexts.first();
    m_modelName = Velm_IO::ControllerModelNames.value(modelIndex);
    m_devicePath = devicePath.isEmpty() ? Velm_IO::DevicePathForPort(portIndex) : devicePath;
    m_serialNumber.clear();

    ConnectOutcome outcome;
    const auto failed = [&](ConnectResult result, const QString &portError,
                            Velm_IO::PortFailure cause = Velm_IO::PortFailure::Other) {
        qCInfo(velm::lcDevice).noquote() << "connecting" << m_modelName << "on" << m_portName << "(" + m_devicePath + ")"
                                         << "failed:"
                                         << (result == ConnectResult::PortFailed ? portError.simplified()
                                                                                 : QStringLiteral("no controller answered"));
        release();
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Verbindung aufbauen"));
        outcome.result = result;
        outcome.portError = portError;
        outcome.portFailure = cause;
        return outcome;
    };
    try {
        if (!Velm_IO::OpenDeviceLinkAt(portIndex, m_devicePath, 0, modelIndex))
            return failed(ConnectResult::PortFailed, QStringLiteral("\r\nFehler beim Initialisieren des Gerätes."));
    } catch (const Velm_IO::TComException &error) {
        return failed(ConnectResult::PortFailed, error.text(), error.cause());
    }
    globalf::WriteLog(QStringLiteral("Ausführen : [Setup] ") + m_portName + QStringLiteral(",") + m_baudRateText
                      + QStringLiteral(",PIC ") + m_modelName);

    Velm_IO::QuietController();

    // A Rarivo98 has no serial number, so the serial number probe passes it on an open port
    // alone. Its hardware revision reply (asked before the probe marks it identified, as
    // the query is cached afterwards) tells a controller from an empty port.
    bool answered = true;
    if (m_modelName == kRarivo) {
        Velm_IO::ReadHardwareRevision();
        answered = Velm_IO::LastReplyLength > 0;
        qCDebug(velm::lcDevice, "Rarivo98 hardware revision probe: %d reply bytes", Velm_IO::LastReplyLength);
    }
    if (!Velm_IO::ControllerOnline() || !answered || !portAlive())
        return failed(ConnectResult::NoController, QString());

    m_serialNumber = Velm_IO::LastSerialNumber;
    outcome.result = ConnectResult::Online;
    outcome.serialNumber = m_serialNumber;
    qCDebug(velm::lcDevice).noquote() << m_modelName << "online on" << m_portName << "(" + m_devicePath + "), serial number"
                                      << m_serialNumber;
    globalf::WriteLog(QStringLiteral("Ausführen : [Erfolg] Verbindung aufbauen"));
    setState(LinkState::Online);
    return outcome;
}

QString ControllerLink::findController(int portIndex, int modelIndex, const QStringList &devicePaths)
{
    for (const QString &path : devicePaths) {
        const ConnectOutcome outcome = connectControllerAt(portIndex, modelIndex, path);
        qCInfo(velm::lcDevice).noquote() << "search for the controller on" << path << ":"
                                         << (outcome.online()              ? QStringLiteral("it answers")
                                             : outcome.portError.isEmpty() ? QStringLiteral("no answer")
                                                                           : outcome.portError.simplified());
        if (outcome.online()) {
            disconnectController();
            return path;
        }
    }
    return QString();
}

bool ShouldOfferControllerSearch(const ConnectOutcome &outcome, const PortFolders &folders)
{
    if (outcome.result != ConnectResult::PortFailed || outcome.portFailure != Velm_IO::PortFailure::Missing)
        return false;
    if (SearchCandidates(folders).isEmpty())
        return false;
    // Every save of the settings writes the port's index.
    if (registry::hasValue(registry::Key::Program, QStringLiteral("Config"), QStringLiteral("COM_Index")))
        return false;
    for (int port = 0; port < Velm_IO::ComPortNames.size(); ++port) {
        try {
            Velm_IO::TryComPort(port);
            return false; // this one is there: a controller may yet be switched on at it
        } catch (const Velm_IO::TComException &error) {
            if (error.cause() != Velm_IO::PortFailure::Missing)
                return false;
        }
    }
    return true;
}

void ControllerLink::disconnectController()
{
    release();
    m_lastLoss = LossReason::None;
    setState(LinkState::Offline);
}

void ControllerLink::release()
{
    m_healthTimer.stop();
    m_streaming = false;
    // Stops a stream (when the controller was identified) and clears the protocol's flag.
    Velm_IO::ControllerOffline();
    Velm_IO::CloseComPort();
}

void ControllerLink::setState(LinkState state)
{
    if (state == LinkState::Online)
        m_healthTimer.start();
    else
        m_healthTimer.stop();
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

bool ControllerLink::portAlive() const
{
    const Velm_IO::Transport *transport = Velm_IO::CurrentTransport();
    return transport && transport->isOpen();
}

void ControllerLink::lose(LossReason reason)
{
    qCInfo(velm::lcDevice).noquote() << "link to" << m_modelName << "on" << m_portName << "lost:"
                                     << (reason == LossReason::Silent ? "the controller is silent"
                                                                      : "the port failed or went away");
    m_lost = true;
    m_lastLoss = reason;
    globalf::WriteLog(reason == LossReason::Silent
                          ? QStringLiteral("Ausführen : [Fehler] Gerät liefert keine Meßwerte (OFFLINE-Modus)")
                          : QStringLiteral("Ausführen : [Fehler] COM-Port ausgefallen (OFFLINE-Modus)"));
    // Released, so that the adapter (or the controller) can come back and be connected
    // again without a restart.
    release();
    setState(LinkState::Offline);
}

QString ControllerLink::lossMessage() const
{
    if (m_lastLoss == LossReason::PortFailed)
        return QStringLiteral("\r\nDie Verbindung zum Gerät ist unterbrochen: der COM-Port antwortet nicht mehr.\r\n"
                              "Bitte prüfen Sie Kabel und Adapter.");
    return QStringLiteral("\r\nDas Gerät liefert keine Meßwerte. Bitte prüfen Sie die Verbindung zum Gerät.");
}

void ControllerLink::checkPortHealth()
{
    if (isOnline() && !portAlive())
        lose(LossReason::PortFailed);
}

QString ControllerLink::checkPort(int portIndex)
{
    if (isOnline() && Velm_IO::DevicePathForPort(portIndex) == m_devicePath && portAlive())
        return QString();
    try {
        Velm_IO::TryComPort(portIndex);
    } catch (const Velm_IO::TComException &error) {
        return error.text();
    }
    return QString();
}

// ---- Device information ---------------------------------------------------------------------

DeviceInformation ControllerLink::readDeviceInformation()
{
    DeviceInformation info;
    if (!isOnline())
        return info;
    const bool rarivo = m_modelName == kRarivo;
    bool complete = true;
    // A Rarivo98 owes only its hardware revision; the other rows are "nicht verfügbar".
    const auto ask = [&](QString (*query)(), bool owed) {
        const QString text = query();
        if (owed && Velm_IO::LastReplyLength == 0)
            complete = false;
        return text;
    };
    // The two revisions are cached while the controller counts as identified; the device
    // test asks them afresh.
    Velm_IO::ControllerIdentified = false;
    info.rows << ask(Velm_IO::ReadHardwareRevision, true) << ask(Velm_IO::ReadSoftwareRevision, !rarivo)
              << ask(Velm_IO::ReadSerialNumber, !rarivo) << ask(Velm_IO::ReadControllerType, !rarivo)
              << ask(Velm_IO::ReadControllerRevision, !rarivo) << ask(Velm_IO::ReadDeviceType, !rarivo)
              << ask(Velm_IO::ReadManufacturer, !rarivo);
    Velm_IO::ControllerIdentified = true;
    if (!complete)
        qCInfo(velm::lcDevice, "device information incomplete: an owed reply did not come");
    if (!portAlive())
        lose(LossReason::PortFailed);
    else if (!complete)
        lose(LossReason::Silent);
    info.complete = complete && isOnline();
    return info;
}

// ---- Samples ----------------------------------------------------------------------------------

bool ControllerLink::startSampling()
{
    m_streaming = false;
    if (!isOnline()) {
        m_lost = true;
        return false;
    }
    // What arrived before the start command belongs to no attempt of this stream.
    Velm_IO::FlushDeviceInput();
    m_rawLevel = 0;
    if (!Velm_IO::StartSampling() || !portAlive()) {
        qCInfo(velm::lcDevice, "start command not sent");
        lose(LossReason::PortFailed);
        return false;
    }
    m_stream.start(now());
    qCDebug(velm::lcDevice, "stream started at %.1f ms", now());
    m_windowEndMs = -1;
    m_streaming = true;
    m_lost = false;
    return true;
}

void ControllerLink::stopSampling()
{
    if (m_streaming && isOnline()) {
        Velm_IO::StopSampling();
        qCDebug(velm::lcDevice, "stream stopped: %lld samples, %d slips", m_stream.samples(), m_stream.slips());
    }
    m_streaming = false;
}

bool ControllerLink::drain()
{
    Velm_IO::Transport *transport = Velm_IO::CurrentTransport();
    std::uint8_t buffer[512];
    for (;;) {
        const int n = transport ? transport->readAvailable(buffer, int(sizeof buffer)) : 0;
        // An empty read counts too: it is what shows the line quiet.
        m_stream.feed(buffer, n, now());
        if (n < int(sizeof buffer))
            break;
    }
    if (!portAlive()) {
        lose(LossReason::PortFailed);
        return false;
    }
    return true;
}

bool ControllerLink::silentAt(double atMs)
{
    // Samples stamped after atMs came after it, however far back their stamps were spread.
    if (atMs - m_stream.newestReadMs() < kSilenceLimitMs || m_stream.newestAtMs() > atMs)
        return false;
    qCInfo(velm::lcDevice,
           "silence: no sample read for %.1f ms up to %.1f ms (the limit is %d ms); %lld samples since the start",
           atMs - m_stream.newestReadMs(), atMs, int(kSilenceLimitMs), m_stream.samples());
    lose(LossReason::Silent);
    return true;
}

Reading ControllerLink::readSample(double behindMs)
{
    Reading reading;
    reading.rawLevel = m_rawLevel;
    if (m_lost || !isOnline()) {
        reading.lost = true;
        return reading;
    }
    if (!m_streaming)
        return reading;
    const double calledAtMs = now();
    if (!drain()) {
        reading.lost = true;
        return reading;
    }
    // behindMs counts from the call: a reader kept from the processor while the port was read
    // must not get the samples that came meanwhile, which are from after its time. What the
    // read itself brought (a millisecond is far more than it takes) belongs to the call.
    const double atMs = qMin(now(), calledAtMs + 1.0) - qMax(0.0, behindMs);
    m_lastReadingAtMs = atMs;
    const SampleStream::Taken taken = m_stream.take(atMs);
    m_rawLevel = taken.rawLevel;
    reading.rawLevel = taken.rawLevel;
    reading.fresh = taken.fresh;
    // Silence is judged on what the controller sent up to the reading's time, with the port
    // read first: samples that waited while this program could not run are not silence.
    if (!taken.fresh && silentAt(atMs))
        reading.lost = true;
    return reading;
}

std::vector<StampedSample> ControllerLink::takeSamples(bool &lost)
{
    lost = false;
    if (m_lost || !isOnline()) {
        lost = true;
        return {};
    }
    if (!m_streaming)
        return {};
    if (!drain()) {
        lost = true;
        return {};
    }
    std::vector<StampedSample> samples = m_stream.takeAll();
    if (!samples.empty())
        m_rawLevel = samples.back().rawLevel;
    else if (silentAt(now()))
        lost = true;
    return samples;
}

Framing ControllerLink::framing() const
{
    return m_stream.framingUpTo(m_windowEndMs >= 0 ? m_windowEndMs : now());
}

void ControllerLink::markLost()
{
    m_streaming = false;
    if (isOnline())
        lose(LossReason::Silent);
    m_lost = true;
}

void ControllerLink::startAlternateSampling()
{
    if (isOnline())
        Velm_IO::StartAlternateSampling();
}

bool ControllerLink::readRawBytes(std::uint8_t *buffer, int count)
{
    return isOnline() && Velm_IO::ReadDeviceBytes(buffer, count);
}

} // namespace device

} // namespace velm
