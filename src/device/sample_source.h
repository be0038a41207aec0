#pragma once

#include "device/sample_stream.h"

#include <cstdint>

namespace velm {

// What an exercise, a calibration or the live test reads from the controller once per 5 ms
// step. The controller link implements it for the real (or pseudo-terminal) controller; tests
// put a scripted source in its place.
namespace device {

// The controller counts as gone when no new sample has arrived for this long while it is
// streaming. Long enough for a slow adapter (the controller sends at least 100 samples/s),
// short enough that no attempt is judged on what it sent before it went quiet.
inline constexpr int kSilenceLimitMs = 250;

struct Reading {
    // The newest complete raw level (12 bits); the previous one again when nothing new arrived.
    std::uint16_t rawLevel = 0;
    // A new complete sample arrived since the previous read.
    bool fresh = false;
    // The controller stopped delivering (silent beyond kSilenceLimitMs) or its port failed.
    // Once set it stays set until the source is started again; rawLevel is then stale.
    bool lost = false;
};

class SampleSource {
public:
    virtual ~SampleSource() = default;
    // Starts the stream (discarding what arrived before); false when the controller cannot be
    // reached, in which case the source reports lost.
    virtual bool startSampling() = 0;
    virtual void stopSampling() = 0;
    // One poll, never waiting longer than about a millisecond. What arrived is read; the
    // reading is the sample current behindMs ago (0: the newest), for a reader whose step
    // fell due that long before it could run: samples read since then belong to its later
    // steps. A stall of the reader is thus never taken for silence of the controller, and
    // never fills a step with a sample from after its time.
    virtual Reading readSample(double behindMs = 0) = 0;
    // Whether the samples of the running stream (started by the last startSampling), up to
    // the window's end, were paired correctly as far as the line shows so far (Framing in sample_stream.h). A reader
    // that judges them asks before it does.
    virtual Framing framing() const { return Framing::Clean; }
    // The reading just taken was the last one the verdict depends on: framing() answers for
    // the stream up to its time.
    virtual void markWindowEnd() {}
    // The reader has given the controller up by its own count of steps without a new sample,
    // before the source said so. A source that keeps an online state goes offline, so that
    // the program shows what the reader found; from then on it reports lost.
    virtual void markLost() {}
};

} // namespace device

} // namespace velm
