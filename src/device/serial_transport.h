#pragma once

#include "device/velm_io.h"

#include <QSerialPort>

namespace velm {

namespace Velm_IO {

// The controller's serial port through QSerialPort.
//
// QSerialPort opens raw with VMIN=0/VTIME=0 and fills its own buffer only when the event
// loop or a wait reads the descriptor, so a read first takes what is buffered and then
// waits in short polls until the count is complete or about 1 ms has passed. A timed-out
// wait is the normal end of a read, not a failure.
class SerialPortTransport : public Transport {
public:
    // Read bound of the controller's time-outs (interval 1 ms, total 1 ms); the write bound
    // is 2 ms per byte plus 2 ms.
    static constexpr int ReadTimeoutMs = 1;
    static constexpr int WriteTimeoutMs = 4;

    SerialPortTransport();
    ~SerialPortTransport() override;

    void open(const QString &devicePath) override;
    void close() override;
    bool isOpen() const override;
    bool writeByte(std::uint8_t byte) override;
    int read(std::uint8_t *buffer, int count) override;
    int readAvailable(std::uint8_t *buffer, int maxCount) override;
    bool applyLineSettings() override;
    bool applyTimeouts() override;

    // Bytes already taken from the device into the port's own buffer (tests).
    qint64 bufferedBytes() const;
    // Whether raising DTR worked (it does not on a pseudo-terminal; that is harmless).
    bool dtrRaised() const { return m_dtrRaised; }

private:
    bool lost() const;

    QSerialPort m_port;
    bool m_dtrRaised = false;
};

} // namespace Velm_IO

} // namespace velm
