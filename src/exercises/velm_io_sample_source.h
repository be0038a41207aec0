#pragma once

#include "device/sample_source.h"
#include "device/velm_io.h"

// The sample source over the device unit's module-level link, for the exercise windows until
// the controller link takes its place (this file then goes). A step without a complete new
// sample repeats the previous one; the source counts as lost when the link is not online or
// its port has gone. Silence is judged by the attempt engine on its own clock.
class VelmIoSampleSource : public device::SampleSource {
public:
    bool startSampling() override
    {
        // Samples left over from the previous attempt must not open this one.
        Velm_IO::FlushDeviceInput();
        m_buffer.pendingByte = -1;
        m_lost = !linkUsable() || !Velm_IO::StartSampling();
        return !m_lost;
    }

    void stopSampling() override { Velm_IO::StopSampling(); }

    device::Reading readSample() override
    {
        device::Reading reading;
        if (!m_lost && !linkUsable())
            m_lost = true;
        if (!m_lost)
            reading.fresh = Velm_IO::ReadSample(m_buffer);
        reading.rawLevel = m_buffer.rawLevel();
        reading.lost = m_lost;
        return reading;
    }

private:
    static bool linkUsable()
    {
        const Velm_IO::Transport *transport = Velm_IO::CurrentTransport();
        return Velm_IO::DeviceOnline && transport && transport->isOpen();
    }

    Velm_IO::SampleBuffer m_buffer;
    bool m_lost = false;
};
