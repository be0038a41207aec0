#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace velm {

// The controller's sample stream as it arrives in chunks: pairs the bytes into raw levels,
// notices when the pairing slipped, and stamps every sample with the time it was read, so
// that a reader can ask for "the sample current at time t" instead of "the next pair".
//
// Times are milliseconds of one monotonic clock, handed in by the caller with every chunk.
//
// Framing. A level is 12 bits, so a true high byte is at most 0x0F. The evidence that the
// pairing holds or slipped:
//  - a pair whose high byte is above 0x0F (and is not the pair 0xFF 0xFF, which stands for
//    0) can only be a low byte first: one byte is skipped;
//  - a sample whose low byte is above 0x0F proves the pairing at that sample, since the other
//    pairing would have made that byte a high byte;
//  - the controller sends a sample's two bytes back to back, so at a quiet moment of the line
//    (no byte for kQuietMs) a complete pairing holds no odd byte. A quiet moment with
//    no odd byte proves the pairing; kOddQuietToSlip quiet moments in a row, each with an odd
//    byte, show a byte too many or too few: the odd byte is discarded.
// Samples that arrived between the last proof and a detected slip may be wrongly paired
// (with levels whose low byte is at most 0x0F nothing else tells): their span is a fault,
// and a reader that judged them must not trust them. A slip noticed at once (the skipped
// byte comes right after a proven sample) costs no sample and leaves no fault.
// Where the line has no quiet moments (a controller at the line's full rate) and the level's
// low byte stays at or below 0x0F, a slip cannot be seen at all; no pairing rule can tell
// 0x06 0x05 0x06 0x05 from 0x05 0x06 0x05 0x06.
//
// Stamps. A chunk's samples are spread back from the read time (less half a period, or half
// the time since the previous read when that is shorter) at the controller's sample period, as measured over the stream
// (bounded to 100..480 samples a second), never before the previous sample's stamp. A reader that was kept from the
// processor for a while thus finds the samples that waited in the port at about the times they arrived.
namespace device {

struct StampedSample {
    std::uint16_t rawLevel = 0;
    double atMs = 0;
};

enum class Framing {
    Clean,     // proven for every sample up to the asked time, or nothing on the line can tell
    Faulty,    // a slip put wrongly paired samples at or before that time
    Suspected, // a slip is suspected there, neither shown nor ruled out yet
    Unproven,  // nothing sent after that time has been read yet, or the line has quiet
               // moments and the next one will prove or suspect
    Late,      // samples of that time arrived only after a reader had taken that time's sample
};

class SampleStream {
public:
    // A byte alone at a quiet moment of this length cannot be half of a sample in flight:
    // the second byte follows the first within about a millisecond at 9600 baud.
    static constexpr double kQuietMs = 3.0;
    // A sample whose time lies this much before the time a reader already took came too late
    // for it (a period, and what an adapter or a busy line may hold back).
    static constexpr double kLateToleranceMs = 20.0;
    // One odd quiet moment can be an adapter that split a sample between two deliveries;
    // this many in a row, with no proof between, are a slip.
    static constexpr int kOddQuietToSlip = 3;
    // The controller sends between 100 and 480 samples a second.
    static constexpr double kSlowestPeriodMs = 10.0;
    static constexpr double kFastestPeriodMs = 1000.0 / 480.0;

    // A new stream begins (the start command went out at nowMs): everything before is gone.
    void start(double nowMs);

    // One read of the port at nowMs; count may be 0 (nothing arrived: that is what shows a
    // quiet moment).
    void feed(const std::uint8_t *bytes, int count, double nowMs);

    // The newest sample stamped at or before atMs becomes the current one; the samples
    // stamped later wait for later times. fresh: the current sample changed.
    struct Taken {
        std::uint16_t rawLevel = 0;
        double atMs = 0; // the current sample's stamp; the stream's start before any sample
        bool fresh = false;
        bool any = false; // a sample has been taken in this stream
    };
    Taken take(double atMs);
    // Every waiting sample, in order; the last becomes the current one.
    std::vector<StampedSample> takeAll();

    Framing framingUpTo(double atMs) const;
    // Slips found since start() (each skipped or discarded byte counts once).
    int slips() const { return m_slips; }
    // Samples delivered since start().
    long long samples() const { return m_samples; }
    // Stamp of the newest sample fed; the stream's start before any.
    double newestAtMs() const { return m_pending.empty() ? m_current.atMs : m_pending.back().atMs; }
    // When the read that brought the newest sample ran; the stream's start before any. Silence
    // counts from here: a stamp is an estimate and may lie a little before.
    double newestReadMs() const { return m_newestReadMs; }

private:
    void proveUpTo(double atMs);
    void slip();
    double periodMs(double nowMs, int incoming) const;

    double m_startMs = 0;
    double m_rateFromMs = -1; // the first read that brought samples; -1: none yet
    long long m_rateBase = 0; // samples up to and with that read
    int m_oddByte = -1;       // a byte waiting for its partner; -1: none
    double m_lastBytesMs = 0;
    double m_lastReadMs = 0;
    double m_newestReadMs = 0;
    bool m_quietChecked = true;
    bool m_quietSeen = false;
    int m_oddQuiets = 0;

    // Samples since the last proof: wrongly paired if a slip is found before the next proof.
    bool m_unproven = false;
    double m_unprovenFromMs = 0;
    double m_unprovenToMs = 0;
    std::vector<std::pair<double, double>> m_faults;
    std::vector<std::pair<double, double>> m_lateSpans;
    double m_lastTakeAtMs = -1e300; // the time of the newest take(); none yet
    double m_provenUpToMs = -1;     // the pairing is proven for every sample up to this time

    std::deque<StampedSample> m_pending;
    StampedSample m_current;
    bool m_anyTaken = false;
    double m_lastStampMs = 0;
    long long m_samples = 0;
    int m_slips = 0;
};

} // namespace device

} // namespace velm
