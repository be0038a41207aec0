#pragma once

#include "device/sample_source.h"
#include "device/serial_ports.h"
#include "device/velm_io.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

namespace velm {

// The one connection to the force sensor's controller. It alone opens and closes the port
// (through the Transport seam of Velm_IO, so the in-process simulator and pseudo-terminals
// serve as well as a real port), selects the model, and says whether the program is online.
// Everything that talks to the controller (main window, calibration, settings dialog,
// exercises, velm-cli) goes through one object of this class, created at start-up and
// handed to them.
namespace device {

enum class LinkState { Offline, Online };

enum class ConnectResult {
    Online,       // the controller answered; serialNumber() tells which
    PortFailed,   // the port could not be opened or set up; portError carries its text
    NoController, // the port is fine, but no controller of the chosen model answered
};

struct ConnectOutcome {
    ConnectResult result = ConnectResult::NoController;
    QString portError;    // PortFailed: the German text of the failure, exactly as raised
    Velm_IO::PortFailure portFailure = Velm_IO::PortFailure::Other; // PortFailed: its cause
    QString serialNumber; // Online: the serial number text ("nicht verfügbar" for Rarivo98)
    bool online() const { return result == ConnectResult::Online; }
};

// Why the link went offline without being asked to.
enum class LossReason { None, Silent, PortFailed };

struct DeviceInformation {
    // Hardware revision, software revision, serial number, controller type, controller
    // revision, device type, manufacturer: the rows of the device test.
    QStringList rows;
    // Every reply the model owes arrived. When not, the controller stopped answering and
    // the link has gone offline.
    bool complete = false;
};

class ControllerLink : public QObject, public SampleSource {
    Q_OBJECT
public:
    // Monotonic milliseconds. Injected so that tests decide when the controller counts as
    // silent instead of waiting for it.
    using Clock = std::function<double()>;

    explicit ControllerLink(QObject *parent = nullptr);
    ~ControllerLink() override;

    void setClock(Clock clock);

    // Opens the port, selects the model and asks the controller to answer (for Rarivo98,
    // which has no serial number, its hardware revision). Logs the connection steps. Any
    // port held before is released first. Without success the port is released again.
    ConnectOutcome connectController(int portIndex, int modelIndex);
    // The same with the configured port and model.
    ConnectOutcome connectController();
    // The same on another device path than the port's (empty: the port's own).
    ConnectOutcome connectControllerAt(int portIndex, int modelIndex, const QString &devicePath);
    // Tries the identification exchange of going online on each device path in turn and
    // returns the first where a controller of the model answers, or empty. Leaves the link
    // offline either way: the caller decides whether the path is to be used.
    QString findController(int portIndex, int modelIndex, const QStringList &devicePaths);
    // Stops a running stream, releases the port, goes offline.
    void disconnectController();

    LinkState state() const { return m_state; }
    bool isOnline() const { return m_state == LinkState::Online; }
    // Of the current or last connection attempt: "COM1", "9600", "Zoduda99", and the serial
    // number text when that attempt succeeded.
    QString portName() const { return m_portName; }
    QString baudRateText() const { return m_baudRateText; }
    QString modelName() const { return m_modelName; }
    QString serialNumber() const { return m_serialNumber; }
    // Why the link last went offline by itself (None after a connect or a disconnect).
    LossReason lastLoss() const { return m_lastLoss; }
    // The German message for a controller that stopped delivering (or whose port failed),
    // for the window that was using it.
    QString lossMessage() const;

    // The device test's rows from the online controller (velm-cli info prints the same).
    DeviceInformation readDeviceInformation();

    // Whether the port can be opened: empty when it can, else the port's own text. The
    // link's connection stays as it is; a port the link holds counts as fine.
    QString checkPort(int portIndex);

    // ---- SampleSource ------------------------------------------------------------------------
    bool startSampling() override;
    void stopSampling() override;
    // While streaming: everything that arrived is read and stamped; the reading is the sample
    // current behindMs ago, fresh when it is another sample than the last reading's. No sample
    // for kSilenceLimitMs before that time, or a failed port, makes the link go offline and
    // the reading lost.
    Reading readSample(double behindMs = 0) override;
    Framing framing() const override;
    void markWindowEnd() override { m_windowEndMs = m_lastReadingAtMs; }
    void markLost() override;
    // Every sample that arrived and was not read yet, in order (velm-cli stream prints them
    // all). lost as in readSample.
    std::vector<StampedSample> takeSamples(bool &lost);
    // Of the running stream: slips of the pairing found, samples read.
    int framingSlips() const { return m_stream.slips(); }

    // ---- The debug recordings ---------------------------------------------------------------
    // Raw access without pairing or silence watch: they record what the wire delivers.
    void startAlternateSampling();
    bool readRawBytes(std::uint8_t *buffer, int count);

    // Goes offline when the port has failed (an adapter pulled while nobody reads). Runs by
    // itself every half second while online; tests call it directly.
    void checkPortHealth();

Q_SIGNALS:
    // Only on a change of state.
    void stateChanged(device::LinkState state);

private:
    double now() const { return m_clock(); }
    bool portAlive() const;
    // Reads what the port holds into the stream; false when the port failed (then lost).
    bool drain();
    // Goes offline when nothing arrived for the silence limit before atMs.
    bool silentAt(double atMs);
    void release();
    void lose(LossReason reason);
    void setState(LinkState state);

    Clock m_clock;
    LinkState m_state = LinkState::Offline;
    LossReason m_lastLoss = LossReason::None;
    QString m_portName;
    QString m_baudRateText;
    QString m_modelName;
    QString m_serialNumber;
    QString m_devicePath;

    bool m_streaming = false;
    bool m_lost = false;
    SampleStream m_stream;
    double m_lastReadingAtMs = 0;
    double m_windowEndMs = -1; // -1: not marked in this stream
    std::uint16_t m_rawLevel = 0;
    QTimer m_healthTimer;
};

// Whether to offer the search for the controller after a failed connection: a new station
// (its settings never saved) whose two ports are both absent, so that the defaults were
// never more than a guess, and adapters to search are present.
bool ShouldOfferControllerSearch(const ConnectOutcome &outcome, const PortFolders &folders = PortFolders::system());

} // namespace device

} // namespace velm
