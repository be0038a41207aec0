#pragma once

#include "shared/errors.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace velm {

// The device unit: one serial link to the force sensor's controller and its one-byte
// command protocol. Plain functions over module-level state, as there is exactly one
// port per process. No widgets here.
namespace Velm_IO {

// ---- Port failures ----------------------------------------------------------------------
// What kept a port from opening, as the system told it. The user's text names the cause, so
// a coach whose adapter is unplugged is not sent looking for another program.
enum class PortFailure {
    Other,        // the system's own reason is in the text
    Missing,      // no such device: unplugged, switched off, a path that does not exist
    NoPermission, // the user may not open it (not in the group dialout)
    Busy,         // another program holds it: "COM Port bereits belegt !"
    Settings,     // "Fehler beim Initialisieren des COM-Ports !"
    Timeouts,     // "COM-Port TimeOut !"
};

// Raised only when the port cannot be opened or configured; carries the German text and
// its cause. A port in use says "COM Port bereits belegt !" (and on a further line who holds
// it), refused line settings "Fehler beim Initialisieren des COM-Ports !", refused time-outs
// "COM-Port TimeOut !"; a missing device and a refused permission say so in their own words.
class TComException : public velm::Error {
public:
    explicit TComException(const QString &text, PortFailure cause = PortFailure::Other) : velm::Error(text), m_cause(cause)
    {
    }
    PortFailure cause() const { return m_cause; }

private:
    PortFailure m_cause;
};

// ---- The byte stream under the protocol ----------------------------------------------------
// The real serial port or a simulated controller. Reads never wait long: what has not
// arrived within about 1 ms is not delivered.
class Transport {
public:
    virtual ~Transport() = default;
    // Opens the device; throws TComException with the German text on failure.
    virtual void open(const QString &devicePath) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Writes one byte; true when it was written.
    virtual bool writeByte(std::uint8_t byte) = 0;
    // Reads up to count bytes into buffer within the short read time-out; returns how many arrived.
    virtual int read(std::uint8_t *buffer, int count) = 0;
    // Takes what has arrived, up to maxCount bytes, without waiting for more: the sample
    // stream is drained this way, so nothing queues behind a reader that polls every 5 ms.
    virtual int readAvailable(std::uint8_t *buffer, int maxCount) { return read(buffer, maxCount); }
    // Applies 9600 baud, 8 data bits, no parity, one stop bit, no flow control and raises DTR
    // where the port has it; false when the port rejects the line settings.
    virtual bool applyLineSettings() { return true; }
    // Readies the bounded reads and writes; false when the port refuses.
    virtual bool applyTimeouts() { return true; }
};

// The real port: QSerialPort on the device path (implemented in serial_transport.cpp).
std::unique_ptr<Transport> CreateSerialPortTransport();

// Replaces the transport that OpenComPort opens (tests and the simulator); null restores
// the real serial port.
void SetTransportFactory(std::function<std::unique_ptr<Transport>()> factory);
Transport *CurrentTransport();
// A new, unopened transport of the kind OpenComPort would open.
std::unique_ptr<Transport> MakeTransport();

// COM1 and COM2 are names: COM1 is /dev/ttyS0 and COM2 /dev/ttyS1 unless the settings
// ("Config" values "COM1_Device", "COM2_Device") name another device; the environment
// variables VELM_COM1 / VELM_COM2 override both.
QString DevicePathForPort(int portIndex);
QString StoredDevicePath(int portIndex); // the settings value, empty when unset
void StoreDevicePath(int portIndex, const QString &path);

// ---- Serial link state ----------------------------------------------------------------------
extern bool ComPortOpen;     // a port has been opened at least once
extern QString ComPortName;  // "COM1" / "COM2" of the last OpenDeviceLink
extern QString BaudRateText; // "9600" / "19200" / "38400" of the last OpenDeviceLink
extern const QStringList ComPortNames;
extern const QStringList BaudRateTexts;

// The port is opened and closed only by the controller link (device/controller_link.h),
// which owns it and the online state; the functions below are its building blocks.
bool OpenComPort(int portIndex); // true, or throws TComException
// The same on a device path of its own choosing instead of the port's (the search for the
// controller tries the adapters present this way).
bool OpenComPortAt(int portIndex, const QString &devicePath);
// Opens the port on a handle of its own, sets it up and closes it again: whether
// OpenComPort would succeed, without touching the open port. Throws like OpenComPort.
void TryComPort(int portIndex);
// Closes the port at program end; the next OpenComPort opens it afresh.
void CloseComPort();
void ConfigurePortSettings();
void ConfigurePortTimeouts();
bool WriteDeviceByte(std::uint8_t byte);
bool ReadDeviceByte(std::uint8_t &byte);
// Reads count bytes into buffer; a leading 0xFF 0xFF becomes 0x00 0x00. True when all arrived.
bool ReadDeviceBytes(std::uint8_t *buffer, int count);

// ---- Controller protocol ----------------------------------------------------------------------
extern QString ControllerModelName; // "Rarivo98" / "Zoduda99"
extern std::array<std::uint8_t, 14> ControllerCommands;
// The probe succeeded. Gates start, stop and flush, and the battery queries. Only the
// controller link sets it (through ControllerOnline / ControllerOffline); whether the
// program is online is the link's to say.
extern bool ControllerIdentified;
extern QString HardwareRevisionText;
extern QString SoftwareRevisionText;
extern QString LastSerialNumber;
extern const std::array<double, 42> RunTimeTable;
extern const QStringList ControllerModelNames; // index 0 "Rarivo98", 1 "Zoduda99"
// How many reply bytes the last query exchange (or manufacturer text, its closing 0x01
// included) actually received; lets a caller tell a silent controller from one that
// answers with zero bytes.
extern int LastReplyLength;
// The text of the queries a Rarivo98 cannot answer.
inline const QString NotAvailableText = QStringLiteral("nicht verfügbar");

bool SelectControllerCommands(int modelIndex);
bool OpenDeviceLink(int portIndex, int baudIndex, int modelIndex);
// devicePath empty: the port's own path.
bool OpenDeviceLinkAt(int portIndex, const QString &devicePath, int baudIndex, int modelIndex);
bool ControllerOnline();
bool ControllerOffline();
bool StartSampling();
bool StopSampling();
void StartAlternateSampling();
bool FlushDeviceInput();
// Sends the stop command whatever the online state, waits the reply pause and discards what
// came: a controller left streaming by another program (or a crash) would otherwise mix its
// samples into the answers of the next questions.
void QuietController();

// The two revision queries send nothing while ControllerIdentified is set and then return
// the text of their last exchange.
QString ReadHardwareRevision();
QString ReadSoftwareRevision();
QString ReadSerialNumber();
QString ReadControllerType();
QString ReadControllerRevision();
QString ReadDeviceType();
// Ends at the byte 0x01, at the first read that brings nothing, or after 255 characters.
QString ReadManufacturer();
// Volts; -1.0 for Rarivo98 and, without sending anything, while the controller is not identified.
double ReadBatteryVoltage();
// The remaining run time in hours ("%1.2f"); leaves text unchanged without an
// identified controller.
void EstimateRunTime(QString &text);
// The table search on its own: hours text for a voltage (Zoduda99).
QString RunTimeForVoltage(double volts);

// Back to program-start state (tests).
void ResetForTests();

} // namespace Velm_IO

} // namespace velm
