#pragma once

#include "device/sample_source.h"
#include "device/velm_io.h"

// The sample source over the device unit's module-level link, for the exercise windows until
// the controller link takes its place. A step without a complete new sample repeats the
// previous one; the source counts as lost when the link is not online or its port has gone.
// Silence is judged by the attempt engine on its own clock.
class VelmIoSampleSource : public device::SampleSource {
public:
    bool startSampling() override;
    void stopSampling() override;
    device::Reading readSample() override;

private:
    Velm_IO::SampleBuffer m_buffer;
    bool m_lost = false;
};
