/*
 * Reads samples over the module-level device link: starting flushes old input and clears the
 * pending byte, and once the link goes offline or its transport closes, the source stays lost
 * until the next start.
 */
#include "exercises/velm_io_sample_source.h"

namespace {

bool linkUsable()
{
    const Velm_IO::Transport *transport = Velm_IO::CurrentTransport();
    return Velm_IO::DeviceOnline && transport && transport->isOpen();
}

} // namespace

bool VelmIoSampleSource::startSampling()
{
    // Samples left over from the previous attempt must not open this one.
    Velm_IO::FlushDeviceInput();
    m_buffer.pendingByte = -1;
    m_lost = !linkUsable() || !Velm_IO::StartSampling();
    return !m_lost;
}

void VelmIoSampleSource::stopSampling()
{
    Velm_IO::StopSampling();
}

device::Reading VelmIoSampleSource::readSample()
{
    device::Reading reading;
    if (!m_lost && !linkUsable())
        m_lost = true;
    if (!m_lost)
        reading.fresh = Velm_IO::ReadSample(m_buffer);
    // The raw level is taken from the buffer even when lost or not fresh, so it repeats the last
    // one kept.
    reading.rawLevel = m_buffer.rawLevel();
    reading.lost = m_lost;
    return reading;
}
