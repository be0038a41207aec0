#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QVector>
#include <cstdint>
#include <deque>
#include <functional>

namespace velm {

// A force sensor controller without hardware: both models' one-byte commands answered
// byte for byte, and the two-byte sample stream after the start command.
namespace sim {

enum class Model { Rarivo98 = 0, Zoduda99 = 1 };

// One point of a timed force script: at `ms` after the start command the raw level is
// `raw`; between points the level runs in a straight line, after the last it holds (or
// the script starts over when it repeats).
struct ScriptPoint {
    int ms = 0;
    int raw = 0;
};

// The controller's behaviour, free of any wire: feed it the bytes the program writes
// (receive), ask it for samples (appendSample, produceDue) and take what it would send
// (takeOutput). SimulatedController puts it behind the program's transport in process;
// PtyServer puts it behind a pseudo-terminal.
//
// Replies:
//   Zoduda99  "A" 12 bytes hardware revision   "B" 12 bytes software revision
//             "C" 3 serial number bytes         "D" 5 bytes controller type
//             "E" 3 bytes controller revision   "F" 15 bytes device type
//             "G" 2 bytes battery level         "H" manufacturer bytes, then 0x01
//             "Z" and "a" start the stream      "b" stops it; "c" "d" "e" are ignored
//   Rarivo98  0x01 12 bytes (bytes 1 to 3 are the hardware revision), 0x02 starts,
//             0x04 stops; every other byte is ignored.
// A sample is the raw level, high byte first.
//
// A fresh engine is a Zoduda99 with serial number 123456, hardware "HW 2.1", software
// "SW 3.04", type "ZD99", revision "R2", device type "VELM Basis", manufacturer "Brelt",
// battery level 3800 (9.44 V, the full 6.83 h) and force 0, streaming 100 samples a second,
// answering at once and writing every sample as it falls due.
class ControllerEngine {
public:
    ControllerEngine();
    virtual ~ControllerEngine() = default;

    // ---- What the controller is ----------------------------------------------------------
    void setModel(Model model);
    Model model() const { return m_model; }
    // The three bytes of the Zoduda99 serial number reply, e.g. {0x12, 0x34, 0x56} for "123456".
    void setSerialBytes(const QByteArray &bytes);
    // Zoduda99 text replies. Each goes out exactly as given, cut to its reply length and
    // padded with blanks (which the program drops) when shorter.
    struct Texts {
        QByteArray hardwareRevision;   // "A", 12 bytes
        QByteArray softwareRevision;   // "B", 12 bytes
        QByteArray controllerType;     // "D", 5 bytes
        QByteArray controllerRevision; // "E", 3 bytes
        QByteArray deviceType;         // "F", 15 bytes
    };
    void setTexts(const Texts &texts);
    const Texts &texts() const { return m_texts; }
    // The 12 bytes a Rarivo98 answers to 0x01 (zero-padded).
    void setRarivoHardwareBytes(const QByteArray &bytes);
    // Sent byte by byte after "H"; endByte false leaves out the closing 0x01.
    void setManufacturer(const QByteArray &text, bool endByte = true);
    // The battery converter level (12 bit); volts = raw * 5 / 4096 * 2.035.
    void setBatteryRaw(std::uint16_t raw);
    std::uint16_t batteryRaw() const { return m_batteryRaw; }
    static std::uint16_t batteryRawForVolts(double volts);

    // ---- The force -------------------------------------------------------------------------
    void setForceLevel(std::uint16_t raw);
    void setForceScript(const QVector<ScriptPoint> &points, bool repeat = false);
    // Any source: the raw level at a time in ms since the start command.
    void setForceFunction(std::function<std::uint16_t(qint64 ms)> level);
    // "ms:raw,ms:raw,..." with rising times; false for anything else.
    static bool parseScript(const QString &text, QVector<ScriptPoint> &points);
    static std::uint16_t scriptLevel(const QVector<ScriptPoint> &points, bool repeat, qint64 ms);
    // Samples per second: the clock of scripts (sample k lies at k * 1000 / rate ms) and of
    // produceDue. 100 by default, the rate the program shows.
    void setSampleRate(int perSecond);
    int sampleRate() const { return m_sampleRate; }

    // ---- Time ------------------------------------------------------------------------------
    // The controller's clock in nanoseconds, for the stream and for delayed replies: the
    // wall clock, unless a test passes its own (monotonic; null goes back to the wall clock).
    // Finer than the delays it times, so a reply held for 250 ms never leaves at 249.x ms.
    // Set it before the stream starts. PtyServer calls it from its own thread.
    void setClock(std::function<qint64()> nowNs);

    // ---- Misbehaviour ------------------------------------------------------------------------
    // Hears everything, sends nothing: no replies, no samples.
    void setSilent(bool silent);
    bool silent() const { return m_silent; }
    // The byte of every stray fault below (0xA5 by default). 0xA5 gives itself away as a high
    // byte above 0x0F; one of 0x00 to 0x0F passes for a high byte and shifts the pairing.
    void setStrayByte(std::uint8_t byte);
    std::uint8_t strayByte() const { return m_strayByte; }
    void sendStrayByte();                  // one stray byte, now
    void sendStrayByte(std::uint8_t byte); // this byte, now
    void sendFfPair();                     // the bytes 0xFF 0xFF, now
    void dropNextByte();                   // the low byte of the next sample is lost
    // The same, every n-th sample while streaming (0: never).
    void setPeriodicFaults(int strayEvery, int ffEvery, int dropEvery);
    // Once: the first sample lying at or after `ms` after a start command gets a stray byte
    // before it / loses its low byte (-1: never). Each call arms the fault anew; a stream
    // stopped before that time leaves it armed for the next.
    void setStrayAt(qint64 ms);
    void setDropAt(qint64 ms);
    // A slow controller, or an adapter that holds bytes back: each reply to a command leaves
    // `ms` after the command byte arrived (0: at once). Replies keep their order; the sample
    // stream is not held.
    void setReplyDelay(int ms);
    int replyDelay() const { return m_replyDelayMs; }
    // produceDue writes the samples `samples` at a time, every `samples` sample periods, as a
    // USB adapter delivers them; each sample's level still lies at its own time. 1: one by one.
    void setBurst(int samples);
    int burst() const { return m_burst; }

    // ---- The wire ---------------------------------------------------------------------------
    void receive(std::uint8_t byte);
    bool streaming() const { return m_streaming; }
    // Appends the next sample (nothing when silent or not streaming); false when nothing
    // was appended.
    bool appendSample();
    // Appends the samples that fell due since the stream started (whole bursts), after the
    // delayed replies that fell due.
    void produceDue();
    // Takes what is waiting, delayed replies that fell due included.
    QByteArray takeOutput(int maxBytes);
    int outputSize() const { return static_cast<int>(m_output.size()); }
    // Every byte the controller received, in order.
    const QByteArray &received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    int samplesSent() const { return m_samplesSent; }

private:
    void reply(const QByteArray &bytes);
    QByteArray fitted(const QByteArray &bytes, int length, char pad) const;
    std::uint16_t levelAt(qint64 ms) const;
    qint64 nowNs() const;
    void releaseDueReplies();

    Model m_model = Model::Zoduda99;
    QByteArray m_serial;
    Texts m_texts;
    QByteArray m_rarivoHardware;
    QByteArray m_manufacturer;
    bool m_manufacturerEnd = true;
    std::uint16_t m_batteryRaw = 0;
    std::function<std::uint16_t(qint64)> m_level;
    int m_sampleRate = 100;

    std::function<qint64()> m_clock;
    QElapsedTimer m_wallClock;

    bool m_silent = false;
    bool m_dropNext = false;
    std::uint8_t m_strayByte = 0xA5;
    int m_strayEvery = 0;
    int m_ffEvery = 0;
    int m_dropEvery = 0;
    qint64 m_strayAtMs = -1;
    qint64 m_dropAtMs = -1;
    int m_replyDelayMs = 0;
    int m_burst = 1;
    struct PendingReply {
        qint64 dueNs = 0;
        QByteArray bytes;
    };
    std::deque<PendingReply> m_pending;

    bool m_streaming = false;
    qint64 m_streamIndex = 0; // samples of the current stream
    int m_samplesSent = 0;
    qint64 m_streamStartNs = 0;
    QByteArray m_output;
    QByteArray m_received;
};

} // namespace sim

} // namespace velm
