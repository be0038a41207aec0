#pragma once

#include "device/sample_source.h"

#include <cstdint>
#include <functional>

namespace velmtest {

// A controller by script: what each read of the running stream brings. Reads are numbered
// from 1 after each start; reads of the tail wait in the pause continue the count.
class ScriptedSource : public velm::device::SampleSource {
public:
    struct Answer {
        std::uint16_t raw = 599; // 100 g with zero point -1 and factor 6
        bool fresh = true;
        bool lost = false;
    };
    std::function<Answer(int read)> script = [](int) { return Answer{}; };
    // What the line shows of the pairing, by stream (starts) and read.
    std::function<velm::device::Framing(int start, int read)> framingScript;
    bool startSucceeds = true;
    int starts = 0, stops = 0, reads = 0;
    bool streaming = false;

    bool startSampling() override
    {
        ++starts;
        reads = 0;
        streaming = startSucceeds;
        return startSucceeds;
    }
    void stopSampling() override
    {
        ++stops;
        streaming = false;
    }
    velm::device::Reading readSample(double) override
    {
        ++reads;
        const Answer a = script(reads);
        if (a.fresh)
            m_last = a.raw;
        return {m_last, a.fresh && !a.lost, a.lost};
    }

    velm::device::Framing framing() const override
    {
        return framingScript ? framingScript(starts, reads) : velm::device::Framing::Clean;
    }

private:
    std::uint16_t m_last = 0;
};

} // namespace velmtest
