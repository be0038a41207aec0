#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// The far end of a pseudo-terminal, played by the test: whatever the program opens as its
// serial port (the device side), the test reads and writes on the controller side. Written
// apart from the project's simulator, so that the serial code is checked against a peer
// it was not built with.
class PtyPeer {
public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    QString devicePath() const { return m_path; }
    // The device side, held open by the peer, to read the line settings the program applied.
    int deviceFd() const { return m_device; }

    // ---- Played by hand (single-threaded tests) ----------------------------------------
    void send(const QByteArray &bytes);
    // Everything the program wrote so far.
    QByteArray receive();
    // Both sides close and the device path goes away, as when an adapter is pulled.
    void hangUp();

    // ---- Played by a thread: a controller at line speed ----------------------------------
    struct Controller {
        QMap<std::uint8_t, QByteArray> replies; // command byte -> reply bytes
        std::uint8_t start = 0;                 // starts the stream of `sample`
        std::uint8_t stop = 0;
        QByteArray sample; // two bytes, high byte first
        int samplePeriodMs = 10;
        int replyDelayMs = 2;      // from command to first reply byte
        int byteGapUs = 1040;      // one byte at 9600 baud
        int samplesPerStream = -1; // then it falls silent until the next start; -1: no end
    };
    void play(const Controller &controller);
    // A silent controller hears everything and sends nothing (no replies, no samples), as one
    // whose cable is loose; the port itself stays.
    void setSilent(bool silent) { m_silent = silent; }
    // Blocks until every reply due so far has been written out (samples aside).
    void waitIdle();
    // Command bytes the played controller heard.
    QByteArray heard();
    // Blocks until it has heard at least count bytes in all (bounded).
    bool waitHeard(int count);

private:
    void run();

    int m_master = -1;
    int m_device = -1;
    QString m_path;
    Controller m_controller;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_pendingReplyBytes{0};
    std::mutex m_mutex;
    QByteArray m_heard;
};
