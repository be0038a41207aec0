#include "device/velm_io.h"

#include "shared/log_categories.h"
#include "shared/registry.h"
#include "shared/seams.h"

#include <QLocale>
#include <QtGlobal>
#include <vector>

namespace velm {

namespace Velm_IO {

// ---- State ------------------------------------------------------------------------------------
bool ComPortOpen = false;
QString ComPortName;
QString BaudRateText;
const QStringList ComPortNames = {QStringLiteral("COM1"), QStringLiteral("COM2")};
const QStringList BaudRateTexts = {QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400")};

QString ControllerModelName;
std::array<std::uint8_t, 14> ControllerCommands{};
bool ControllerIdentified = false;
QString HardwareRevisionText;
QString SoftwareRevisionText;
QString LastSerialNumber;
int LastReplyLength = 0;
const QStringList ControllerModelNames = {QStringLiteral("Rarivo98"), QStringLiteral("Zoduda99")};

// Battery voltage at 10-minute steps of remaining run time, falling. Entries 18 and 19
// are not measured; they continue the slope between 8.67 and 8.62.
const std::array<double, 42> RunTimeTable = {
    9.60, 9.34, 9.17, 9.08, 9.00, 8.90, 8.83, 8.79, 8.78, 8.77, 8.77, 8.76, 8.75, 8.73,
    8.72, 8.70, 8.68, 8.67, 8.66, 8.64, 8.62, 8.59, 8.56, 8.54, 8.51, 8.49, 8.47, 8.42,
    8.39, 8.36, 8.32, 8.27, 8.22, 8.15, 8.02, 7.92, 7.82, 7.67, 7.38, 6.11, 5.83, 4.12,
};

namespace {

// Command slots by use.
enum Slot {
    HardwareRevisionSlot = 0,
    SoftwareRevisionSlot = 1,
    SerialNumberSlot = 2,
    ControllerTypeSlot = 3,
    ControllerRevisionSlot = 4,
    DeviceTypeSlot = 5,
    BatterySlot = 6,
    ManufacturerSlot = 7,
    AlternateStartSlot = 8,
    StartSlot = 9,
    StopSlot = 10,
};

constexpr int kReplyPauseMs = 30;
constexpr int kManufacturerPauseMs = 10;
// A reply is read until it is complete or this long after the reply pause: a controller that
// answers late, or a USB adapter that holds its bytes for 16 ms, still gives the whole reply.
constexpr int kReplyDeadlineMs = 250;
constexpr int kReplyPollMs = 5;
// What the device sent before a question is no part of its answer: a late reply to an earlier
// question, or a stream nobody stopped. Bounded, as a streaming controller never falls quiet.
constexpr int kStaleReadsMax = 16;
constexpr int kManufacturerMaxLength = 255;
// A flush must end even against a controller that never stops talking.
constexpr int kFlushMaxBytes = 4096;
// 5 V reference over the 12-bit converter, times the divider ratio.
constexpr double kVoltsPerStep = 0.001220703125 * 2.035;

int readBytes(std::uint8_t *buffer, int count);
int readReply(std::uint8_t *buffer, int count, int deadlineMs);
void discardStaleInput();

std::function<std::unique_ptr<Transport>()> g_factory;
std::unique_ptr<Transport> g_transport;

const QString kRarivo = QStringLiteral("Rarivo98");
const QString kZoduda = QStringLiteral("Zoduda99");

bool isRarivo()
{
    return ControllerModelName == kRarivo;
}

bool isZoduda()
{
    return ControllerModelName == kZoduda;
}

// Zero-filled reply buffer, command byte, reply pause, the reply read until complete or its
// deadline. A reply the model does not owe (a Rarivo98 asked what only a Zoduda99 knows)
// gets one short read: nothing will come.
std::vector<std::uint8_t> exchange(int slot, int length, bool owed = true)
{
    std::vector<std::uint8_t> reply(static_cast<std::size_t>(qMax(length, 2)), 0);
    discardStaleInput();
    WriteDeviceByte(ControllerCommands[static_cast<std::size_t>(slot)]);
    globalf::Wait(kReplyPauseMs);
    LastReplyLength = readReply(reply.data(), length, owed ? kReplyDeadlineMs : 0);
    // Zero-filled: the missing bytes read as 0, which a caller may take for an answer.
    if (owed && LastReplyLength < length)
        qCInfo(velm::lcDevice, "reply to command 0x%02X incomplete at its deadline: %d of %d bytes after %d ms",
               unsigned(ControllerCommands[static_cast<std::size_t>(slot)]), LastReplyLength, length,
               kReplyPauseMs + kReplyDeadlineMs);
    reply.resize(static_cast<std::size_t>(length));
    return reply;
}

// Every byte but the blank is a character; the first zero byte ends the text.
QString decodeCharacters(const std::vector<std::uint8_t> &bytes)
{
    QString text;
    for (const std::uint8_t b : bytes) {
        if (b == 0)
            break;
        if (b != 0x20)
            text += QChar(b);
    }
    return text;
}

QString hexText(std::uint8_t b)
{
    return QString::number(b, 16).toUpper();
}

// Every byte but the blank as upper-case hexadecimal without leading zeros.
QString decodeHex(const std::vector<std::uint8_t> &bytes)
{
    QString text;
    for (const std::uint8_t b : bytes)
        if (b != 0x20)
            text += hexText(b);
    return text;
}

// The text queries a Rarivo98 cannot answer still send their slot's byte.
QString textQuery(int slot, int length)
{
    const auto reply = exchange(slot, length, !isRarivo());
    if (isRarivo())
        return NotAvailableText;
    return decodeCharacters(reply);
}

} // namespace

// ---- Transport ------------------------------------------------------------------------------
void SetTransportFactory(std::function<std::unique_ptr<Transport>()> factory)
{
    g_factory = std::move(factory);
}

Transport *CurrentTransport()
{
    return g_transport.get();
}

std::unique_ptr<Transport> MakeTransport()
{
    return g_factory ? g_factory() : CreateSerialPortTransport();
}

QString StoredDevicePath(int portIndex)
{
    if (portIndex < 0 || portIndex >= ComPortNames.size())
        return QString();
    return registry::readString(registry::Key::Program, QStringLiteral("Config"),
                                ComPortNames[portIndex] + QStringLiteral("_Device"), QString())
        .trimmed();
}

void StoreDevicePath(int portIndex, const QString &path)
{
    if (portIndex < 0 || portIndex >= ComPortNames.size())
        return;
    const QString name = ComPortNames[portIndex] + QStringLiteral("_Device");
    if (path.trimmed().isEmpty())
        registry::deleteValue(registry::Key::Program, QStringLiteral("Config"), name);
    else
        registry::writeString(registry::Key::Program, QStringLiteral("Config"), name, path.trimmed());
}

QString DevicePathForPort(int portIndex)
{
    if (portIndex < 0 || portIndex >= ComPortNames.size())
        return QString();
    const QByteArray variable = "VELM_" + ComPortNames[portIndex].toLatin1();
    const QString fromEnvironment = qEnvironmentVariable(variable.constData()).trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString stored = StoredDevicePath(portIndex);
    if (!stored.isEmpty())
        return stored;
#ifdef Q_OS_WIN
    return ComPortNames[portIndex];
#else
    return portIndex == 0 ? QStringLiteral("/dev/ttyS0") : QStringLiteral("/dev/ttyS1");
#endif
}

// ---- Serial link ------------------------------------------------------------------------------
namespace {
// Open and set up, with the texts of a port failure; `opened` is set once the device itself
// could be opened.
void openAndConfigure(Transport &transport, int portIndex, const QString &devicePath, bool &opened)
{
    if (portIndex < 0 || portIndex >= ComPortNames.size())
        throw TComException(QStringLiteral("COM Port bereits belegt !"), PortFailure::Busy);
    transport.open(devicePath);
    opened = true;
    if (!transport.applyLineSettings())
        throw TComException(QStringLiteral("Fehler beim Initialisieren des COM-Ports !"), PortFailure::Settings);
    if (!transport.applyTimeouts())
        throw TComException(QStringLiteral("COM-Port TimeOut !"), PortFailure::Timeouts);
}
} // namespace

bool OpenComPort(int portIndex)
{
    return OpenComPortAt(portIndex, DevicePathForPort(portIndex));
}

bool OpenComPortAt(int portIndex, const QString &devicePath)
{
    if (g_transport)
        g_transport->close();
    g_transport = MakeTransport();
    try {
        openAndConfigure(*g_transport, portIndex, devicePath, ComPortOpen);
    } catch (const TComException &error) {
        qCInfo(velm::lcDevice).noquote() << ComPortNames.value(portIndex) << "(" + devicePath + ")"
                                         << "not opened for the link:" << error.text().simplified();
        // Opened but refused its settings: the handle is of no use, and holding it would
        // keep the port from every other program.
        g_transport->close();
        throw;
    } catch (...) {
        g_transport->close();
        throw;
    }
    qCDebug(velm::lcDevice).noquote() << ComPortNames.value(portIndex) << "(" + devicePath + ")"
                                      << "opened for the link";
    return true;
}

void TryComPort(int portIndex)
{
    const std::unique_ptr<Transport> trial = MakeTransport();
    bool opened = false;
    try {
        openAndConfigure(*trial, portIndex, DevicePathForPort(portIndex), opened);
    } catch (const TComException &error) {
        qCInfo(velm::lcDevice).noquote() << "trial of" << ComPortNames.value(portIndex)
                                         << "(" + DevicePathForPort(portIndex) + "):" << error.text().simplified();
        trial->close();
        throw;
    } catch (...) {
        trial->close();
        throw;
    }
    qCDebug(velm::lcDevice).noquote() << "trial of" << ComPortNames.value(portIndex)
                                      << "(" + DevicePathForPort(portIndex) + "): usable";
    trial->close();
}

void CloseComPort()
{
    if (g_transport) {
        qCDebug(velm::lcDevice, "link's port released");
        g_transport->close();
    }
    g_transport.reset();
}

void ConfigurePortSettings()
{
    if (!g_transport || !g_transport->applyLineSettings())
        throw TComException(QStringLiteral("Fehler beim Initialisieren des COM-Ports !"), PortFailure::Settings);
}

void ConfigurePortTimeouts()
{
    if (!g_transport || !g_transport->applyTimeouts())
        throw TComException(QStringLiteral("COM-Port TimeOut !"), PortFailure::Timeouts);
}

bool WriteDeviceByte(std::uint8_t byte)
{
    return g_transport && g_transport->isOpen() && g_transport->writeByte(byte);
}

bool ReadDeviceByte(std::uint8_t &byte)
{
    if (!g_transport)
        return false;
    std::uint8_t b = 0;
    if (g_transport->read(&b, 1) != 1)
        return false;
    byte = b;
    return true;
}

namespace {
// One bounded read with the 0xFF 0xFF rule; how many bytes arrived.
int readBytes(std::uint8_t *buffer, int count)
{
    const int received = (g_transport && count > 0) ? g_transport->read(buffer, count) : 0;
    // Tested even when nothing arrived: the buffer's own first two bytes count.
    if (buffer[0] == 0xFF && buffer[1] == 0xFF) {
        buffer[0] = 0x00;
        buffer[1] = 0x00;
    }
    return received;
}
} // namespace

namespace {
// Polls until count bytes arrived or the waits between the polls add up to deadlineMs (the
// waits go through the replaceable wait, so tests decide how long that is); the 0xFF 0xFF
// rule applies to the whole reply.
int readReply(std::uint8_t *buffer, int count, int deadlineMs)
{
    int received = 0;
    int waited = 0;
    while (g_transport && count > 0) {
        received += g_transport->read(buffer + received, count - received);
        if (received >= count || waited >= deadlineMs || !g_transport->isOpen())
            break;
        globalf::Wait(kReplyPollMs);
        waited += kReplyPollMs;
    }
    if (count >= 2 && buffer[0] == 0xFF && buffer[1] == 0xFF) {
        buffer[0] = 0x00;
        buffer[1] = 0x00;
    }
    return received;
}

void discardStaleInput()
{
    if (!g_transport)
        return;
    std::uint8_t buffer[256];
    int discarded = 0;
    for (int i = 0, n = 0; i < kStaleReadsMax && (n = g_transport->readAvailable(buffer, int(sizeof buffer))) > 0; ++i)
        discarded += n;
    if (discarded > 0)
        qCDebug(velm::lcDevice, "%d bytes discarded before a question: no part of its answer", discarded);
}
} // namespace

bool ReadDeviceBytes(std::uint8_t *buffer, int count)
{
    return readBytes(buffer, count) == count;
}

// ---- Controller protocol ----------------------------------------------------------------------
bool SelectControllerCommands(int modelIndex)
{
    if (modelIndex == 0) {
        ControllerModelName = kRarivo;
        // A Rarivo98 knows only these; the other slots keep what they held.
        ControllerCommands[0] = 0x01;
        ControllerCommands[9] = 0x02;
        ControllerCommands[10] = 0x04;
        ControllerCommands[11] = 0x50;
        ControllerCommands[12] = 0x48;
        ControllerCommands[13] = 0x20;
        return true;
    }
    if (modelIndex == 1) {
        ControllerModelName = kZoduda;
        ControllerCommands = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'Z', 'a', 'b', 'c', 'd', 'e'};
        return true;
    }
    return false;
}

bool OpenDeviceLink(int portIndex, int baudIndex, int modelIndex)
{
    return OpenDeviceLinkAt(portIndex, QString(), baudIndex, modelIndex);
}

bool OpenDeviceLinkAt(int portIndex, const QString &devicePath, int baudIndex, int modelIndex)
{
    OpenComPortAt(portIndex, devicePath.isEmpty() ? DevicePathForPort(portIndex) : devicePath);
    ComPortName = ComPortNames.value(portIndex);
    BaudRateText = BaudRateTexts.value(baudIndex, BaudRateTexts.first());
    return SelectControllerCommands(modelIndex);
}

bool ControllerOnline()
{
    const QString serial = ReadSerialNumber();
    const bool found = serial != QStringLiteral("000") && LastSerialNumber.size() > 4;
    ControllerIdentified = found;
    return found;
}

bool ControllerOffline()
{
    const bool stopped = StopSampling();
    ControllerIdentified = false;
    return stopped;
}

bool StartSampling()
{
    return ControllerIdentified && WriteDeviceByte(ControllerCommands[StartSlot]);
}

bool StopSampling()
{
    return ControllerIdentified && WriteDeviceByte(ControllerCommands[StopSlot]);
}

void StartAlternateSampling()
{
    if (ControllerIdentified)
        WriteDeviceByte(ControllerCommands[AlternateStartSlot]);
}

void QuietController()
{
    if (!g_transport)
        return;
    WriteDeviceByte(ControllerCommands[StopSlot]);
    globalf::Wait(kReplyPauseMs);
    discardStaleInput();
}

bool FlushDeviceInput()
{
    if (!ControllerIdentified)
        return false;
    std::uint8_t b = 0;
    int flushed = 0;
    while (flushed < kFlushMaxBytes && ReadDeviceByte(b))
        ++flushed;
    if (flushed > 0)
        qCDebug(velm::lcDevice, "%d bytes flushed from the input%s", flushed,
                flushed >= kFlushMaxBytes ? " (the bound: the controller keeps talking)" : "");
    return true;
}

QString ReadHardwareRevision()
{
    if (ControllerIdentified)
        return HardwareRevisionText;
    const auto reply = exchange(HardwareRevisionSlot, 12);
    if (isRarivo())
        HardwareRevisionText = hexText(reply[1]) + hexText(reply[2]) + hexText(reply[3]);
    else
        HardwareRevisionText = decodeCharacters(reply);
    return HardwareRevisionText;
}

QString ReadSoftwareRevision()
{
    if (ControllerIdentified)
        return SoftwareRevisionText;
    SoftwareRevisionText = textQuery(SoftwareRevisionSlot, 12);
    return SoftwareRevisionText;
}

QString ReadSerialNumber()
{
    const auto reply = exchange(SerialNumberSlot, 3, !isRarivo());
    LastSerialNumber = isRarivo() ? NotAvailableText : decodeHex(reply);
    return LastSerialNumber;
}

QString ReadControllerType()
{
    return textQuery(ControllerTypeSlot, 5);
}

QString ReadControllerRevision()
{
    return textQuery(ControllerRevisionSlot, 3);
}

QString ReadDeviceType()
{
    return textQuery(DeviceTypeSlot, 15);
}

QString ReadManufacturer()
{
    discardStaleInput();
    WriteDeviceByte(ControllerCommands[ManufacturerSlot]);
    globalf::Wait(kReplyPauseMs);
    LastReplyLength = 0;
    if (!isZoduda())
        return NotAvailableText;
    QString text;
    std::uint8_t b = 0;
    // A controller that stops before its 0x01 (or never sends one) must not hang the caller;
    // one that is slow to begin is waited for like any reply.
    bool begun = false;
    while (text.size() < kManufacturerMaxLength && (begun ? ReadDeviceByte(b) : readReply(&b, 1, kReplyDeadlineMs) == 1)) {
        begun = true;
        ++LastReplyLength;
        if (b == 0x01)
            break;
        text += QChar(b);
        globalf::Wait(kManufacturerPauseMs);
    }
    if (b != 0x01)
        qCInfo(velm::lcDevice, "manufacturer text ended without its 0x01 after %d bytes", LastReplyLength);
    return text;
}

double ReadBatteryVoltage()
{
    if (!ControllerIdentified)
        return -1.0;
    FlushDeviceInput();
    const auto reply = exchange(BatterySlot, 2, isZoduda());
    if (!isZoduda())
        return -1.0;
    const int raw = reply[0] * 256 + reply[1];
    return raw * kVoltsPerStep;
}

QString RunTimeForVoltage(double volts)
{
    int i = 42;
    for (int k = 1; k <= 41; ++k) {
        if (RunTimeTable[static_cast<std::size_t>(k - 1)] >= volts && volts >= RunTimeTable[static_cast<std::size_t>(k)]) {
            i = k;
            break;
        }
    }
    const int minutes = (42 - i) * 10;
    return QLocale().toString(minutes / 60.0, 'f', 2);
}

void EstimateRunTime(QString &text)
{
    if (!ControllerIdentified)
        return;
    if (!isZoduda()) {
        text = NotAvailableText;
        return;
    }
    FlushDeviceInput();
    text = RunTimeForVoltage(ReadBatteryVoltage());
}

void ResetForTests()
{
    CloseComPort();
    g_factory = nullptr;
    ComPortOpen = false;
    ComPortName.clear();
    BaudRateText.clear();
    ControllerModelName.clear();
    ControllerCommands.fill(0);
    ControllerIdentified = false;
    HardwareRevisionText.clear();
    SoftwareRevisionText.clear();
    LastSerialNumber.clear();
    LastReplyLength = 0;
}

} // namespace Velm_IO

} // namespace velm
