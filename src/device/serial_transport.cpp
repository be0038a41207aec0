#include "device/serial_transport.h"

#include "device/serial_ports.h"
#include "shared/log_categories.h"

#include <QElapsedTimer>

namespace velm {

namespace Velm_IO {

namespace {
const QString kPortBusy = QStringLiteral("COM Port bereits belegt !");
}

SerialPortTransport::SerialPortTransport() = default;

SerialPortTransport::~SerialPortTransport()
{
    close();
}

void SerialPortTransport::open(const QString &devicePath)
{
    close();
    m_dtrRaised = false;
    if (devicePath.trimmed().isEmpty()) {
        qCInfo(velm::lcDevice, "no device path for the port: not opened");
        throw TComException(kPortBusy);
    }
    const QString path = devicePath.trimmed();
    m_port.setPortName(path);
    if (!m_port.open(QIODevice::ReadWrite)) {
        qCInfo(velm::lcDevice).noquote() << "port" << path << "not opened:" << m_port.errorString();
        // Missing, held by another program, or no permission: each says what to do about it.
        const bool refused = m_port.error() == QSerialPort::PermissionError;
        const QString reason = m_port.errorString();
        m_port.clearError();
        throw device::DescribeOpenFailure(path, refused, reason);
    }
    // Bytes the device sent before this handle existed (the tail of an earlier stream, an
    // answer nobody read) belong to no question this handle will ask.
    m_port.clear(QSerialPort::Input);
    m_port.clearError();
    qCDebug(velm::lcDevice).noquote() << "port" << devicePath.trimmed() << "opened, its input cleared";
}

void SerialPortTransport::close()
{
    if (m_port.isOpen()) {
        qCDebug(velm::lcDevice).noquote() << "port" << m_port.portName() << (lost() ? "closed after it was lost" : "closed");
        m_port.close();
    }
    m_port.clearError();
}

bool SerialPortTransport::isOpen() const
{
    return m_port.isOpen() && !lost();
}

bool SerialPortTransport::lost() const
{
    // An unplugged adapter reports a resource error; a pseudo-terminal whose controller side
    // went away reads end of file, which the port reports as a read error (and again at
    // every turn of the event loop). Either way nothing can be read or written any more.
    const QSerialPort::SerialPortError error = m_port.error();
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
}

bool SerialPortTransport::applyLineSettings()
{
    if (!m_port.isOpen())
        return false;
    const bool ok = m_port.setBaudRate(QSerialPort::Baud9600) && m_port.setDataBits(QSerialPort::Data8)
                    && m_port.setParity(QSerialPort::NoParity) && m_port.setStopBits(QSerialPort::OneStop)
                    && m_port.setFlowControl(QSerialPort::NoFlowControl);
    // DTR powers the controller's line driver on a real port. Only a set port can take the
    // modem-control call; a pseudo-terminal answers "Inappropriate ioctl for device",
    // which does not make the link unusable.
    m_dtrRaised = m_port.setDataTerminalReady(true);
    if (!m_dtrRaised) {
        qCDebug(velm::lcDevice).noquote() << "DTR not set on" << m_port.portName() << "(" + m_port.errorString() + "):"
                                          << "harmless, the link is used without it";
        m_port.clearError();
    }
    if (!ok)
        qCInfo(velm::lcDevice).noquote() << "line settings refused by" << m_port.portName() << ":" << m_port.errorString();
    return ok;
}

bool SerialPortTransport::applyTimeouts()
{
    // The bounds live in read() and writeByte(); there is nothing to hand to the port.
    return m_port.isOpen();
}

bool SerialPortTransport::writeByte(std::uint8_t byte)
{
    if (!isOpen())
        return false;
    const char c = static_cast<char>(byte);
    if (m_port.write(&c, 1) != 1) {
        qCInfo(velm::lcDevice).noquote() << "command byte" << Qt::hex << Qt::showbase << int(byte)
                                         << "not written:" << m_port.errorString();
        m_port.clearError();
        return false;
    }
    if (m_port.waitForBytesWritten(WriteTimeoutMs) || m_port.bytesToWrite() == 0) {
        if (m_port.error() == QSerialPort::TimeoutError)
            m_port.clearError();
        return true;
    }
    // A command that could not go out now must not go out later, in the middle of
    // another exchange.
    qCInfo(velm::lcDevice, "command byte 0x%02X not sent within %d ms: dropped", unsigned(byte), int(WriteTimeoutMs));
    m_port.clear(QSerialPort::Output);
    if (m_port.error() == QSerialPort::TimeoutError)
        m_port.clearError();
    return false;
}

int SerialPortTransport::read(std::uint8_t *buffer, int count)
{
    if (count <= 0 || !isOpen())
        return 0;
    constexpr qint64 limitNs = qint64(ReadTimeoutMs) * 1000000;
    QElapsedTimer clock;
    clock.start();
    int received = 0;
    for (;;) {
        // Bytes already in the port's buffer raise no new ready-read: take them first.
        if (m_port.bytesAvailable() > 0) {
            const qint64 n = m_port.read(reinterpret_cast<char *>(buffer + received), count - received);
            if (n > 0)
                received += static_cast<int>(n);
        }
        if (received >= count || lost())
            break;
        const qint64 leftNs = limitNs - clock.nsecsElapsed();
        if (leftNs <= 0)
            break;
        const int waitMs = static_cast<int>((leftNs + 999999) / 1000000);
        if (!m_port.waitForReadyRead(waitMs)) {
            if (m_port.error() == QSerialPort::TimeoutError)
                m_port.clearError();
            if (m_port.bytesAvailable() == 0 && clock.nsecsElapsed() >= limitNs)
                break;
        }
    }
    return received;
}

int SerialPortTransport::readAvailable(std::uint8_t *buffer, int maxCount)
{
    if (maxCount <= 0 || !isOpen())
        return 0;
    // A wait of 0 ms takes what the device holds into the port's buffer without blocking;
    // bytes already buffered would raise no new ready-read.
    if (!m_port.waitForReadyRead(0) && m_port.error() == QSerialPort::TimeoutError)
        m_port.clearError();
    const qint64 n = m_port.read(reinterpret_cast<char *>(buffer), maxCount);
    return n > 0 ? static_cast<int>(n) : 0;
}

qint64 SerialPortTransport::bufferedBytes() const
{
    return m_port.bytesAvailable();
}

std::unique_ptr<Transport> CreateSerialPortTransport()
{
    return std::make_unique<SerialPortTransport>();
}

} // namespace Velm_IO

} // namespace velm
