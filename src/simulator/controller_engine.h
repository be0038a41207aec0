#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>

// A force sensor controller without hardware: both models' one-byte commands answered
// byte for byte, and the two-byte sample stream after the start command.
namespace velmsim {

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
// battery level 3800 (9.44 V, the full 6.83 h) and force 0, streaming 100 samples a second.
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

    // ---- Misbehaviour ------------------------------------------------------------------------
    // Hears everything, sends nothing: no replies, no samples.
    void setSilent(bool silent);
    bool silent() const { return m_silent; }
    void sendStrayByte(std::uint8_t byte = 0xA5); // one extra byte, now
    void sendFfPair();                             // the bytes 0xFF 0xFF, now
    void dropNextByte();                           // the low byte of the next sample is lost
    // The same, every n-th sample while streaming (0: never).
    void setPeriodicFaults(int strayEvery, int ffEvery, int dropEvery);

    // ---- The wire ---------------------------------------------------------------------------
    void receive(std::uint8_t byte);
    bool streaming() const { return m_streaming; }
    // Appends the next sample (nothing when silent or not streaming); false when nothing
    // was appended.
    bool appendSample();
    // Appends the samples that fell due on the wall clock since the stream started.
    void produceDue();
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

    Model m_model = Model::Zoduda99;
    QByteArray m_serial;
    Texts m_texts;
    QByteArray m_rarivoHardware;
    QByteArray m_manufacturer;
    bool m_manufacturerEnd = true;
    std::uint16_t m_batteryRaw = 0;
    std::function<std::uint16_t(qint64)> m_level;
    int m_sampleRate = 100;

    bool m_silent = false;
    bool m_dropNext = false;
    int m_strayEvery = 0;
    int m_ffEvery = 0;
    int m_dropEvery = 0;

    bool m_streaming = false;
    qint64 m_streamIndex = 0; // samples of the current stream
    int m_samplesSent = 0;
    QElapsedTimer m_streamClock;
    QByteArray m_output;
    QByteArray m_received;
};

} // namespace velmsim
