#include "device/sample_stream.h"

#include "shared/log_categories.h"

#include <algorithm>

namespace velm {

namespace device {

void SampleStream::start(double nowMs)
{
    *this = SampleStream();
    m_startMs = nowMs;
    m_lastBytesMs = nowMs;
    m_lastReadMs = nowMs;
    m_newestReadMs = nowMs;
    m_lastStampMs = nowMs;
    m_current.atMs = nowMs;
}

double SampleStream::periodMs(double nowMs, int incoming) const
{
    // The controller's own clock, as far as the stream has shown it: from the first read that
    // brought samples, so that the controller's start-up delay does not count.
    double period = kSlowestPeriodMs;
    const long long since = m_samples + incoming - m_rateBase;
    if (m_rateFromMs >= 0 && since >= 1 && nowMs > m_rateFromMs)
        period = (nowMs - m_rateFromMs) / static_cast<double>(since);
    else if (m_samples + incoming >= 1 && nowMs > m_startMs)
        period = (nowMs - m_startMs) / static_cast<double>(m_samples + incoming);
    return std::clamp(period, kFastestPeriodMs, kSlowestPeriodMs);
}

void SampleStream::proveUpTo(double atMs)
{
    m_unproven = false;
    m_oddQuiets = 0;
    m_provenUpToMs = std::max(m_provenUpToMs, atMs);
}

void SampleStream::slip()
{
    // A slip found at once, right after a proven sample, wronged no sample: the stream is in
    // step again with the next byte.
    if (!m_unproven)
        m_provenUpToMs = std::max(m_provenUpToMs, m_lastStampMs);
    ++m_slips;
    m_oddQuiets = 0;
    if (m_unproven) {
        qCInfo(velm::lcDevice, "samples stamped %.1f to %.1f ms may be wrongly paired (no proof of the pairing since)",
               m_unprovenFromMs, m_unprovenToMs);
        m_faults.emplace_back(m_unprovenFromMs, m_unprovenToMs);
    }
    m_unproven = false;
}

void SampleStream::feed(const std::uint8_t *bytes, int count, double nowMs)
{
    const double previousReadMs = m_lastReadMs;
    m_lastReadMs = nowMs;
    if (count <= 0) {
        if (!m_quietChecked && nowMs - m_lastBytesMs >= kQuietMs) {
            m_quietChecked = true;
            m_quietSeen = true;
            if (m_oddByte < 0) {
                proveUpTo(nowMs);
            } else if (++m_oddQuiets >= kOddQuietToSlip) {
                qCInfo(velm::lcDevice,
                       "frame lost at %.1f ms: byte 0x%02X alone at %d quiet moments in a row, discarded; "
                       "in step again with the next byte",
                       nowMs, unsigned(m_oddByte), m_oddQuiets);
                m_oddByte = -1;
                slip();
                // In step from here on: the next sample starts with the next byte.
                m_provenUpToMs = std::max(m_provenUpToMs, nowMs);
            } else {
                qCDebug(velm::lcDevice, "odd byte 0x%02X at a quiet moment at %.1f ms (%d of %d before it counts as a slip)",
                        unsigned(m_oddByte), nowMs, m_oddQuiets, kOddQuietToSlip);
            }
        }
        return;
    }
    m_lastBytesMs = nowMs;
    m_quietChecked = false;

    // Pairing first, stamping after: the stamps depend on how many samples the chunk held.
    enum class Event { Sample, ProvenSample, Slip };
    struct Step {
        Event event;
        std::uint16_t level;
    };
    std::vector<Step> steps;
    steps.reserve(static_cast<std::size_t>(count / 2 + 2));
    int i = 0;
    std::uint8_t first = 0;
    bool haveFirst = false;
    if (m_oddByte >= 0) {
        first = static_cast<std::uint8_t>(m_oddByte);
        haveFirst = true;
        m_oddByte = -1;
    }
    const auto next = [&](std::uint8_t &b) {
        if (haveFirst) {
            b = first;
            haveFirst = false;
            return true;
        }
        if (i >= count)
            return false;
        b = bytes[i++];
        return true;
    };
    std::uint8_t high = 0;
    while (next(high)) {
        std::uint8_t low = 0;
        if (!next(low)) {
            m_oddByte = high;
            break;
        }
        if (high == 0xFF && low == 0xFF) {
            steps.push_back({Event::Sample, 0});
        } else if (high > 0x0F) {
            // Only a low byte can be this: the partner of the byte after it comes next.
            qCInfo(velm::lcDevice,
                   "frame lost at %.1f ms: byte 0x%02X cannot begin a sample, skipped; in step again with "
                   "the next byte",
                   nowMs, unsigned(high));
            steps.push_back({Event::Slip, 0});
            first = low;
            haveFirst = true;
        } else {
            const bool proof = low > 0x0F && low != 0xFF;
            steps.push_back({proof ? Event::ProvenSample : Event::Sample, static_cast<std::uint16_t>(high * 256 + low)});
        }
    }

    int incoming = 0;
    for (const Step &s : steps)
        if (s.event != Event::Slip)
            ++incoming;
    if (incoming > 0)
        m_newestReadMs = nowMs;
    if (incoming > 0 && m_rateFromMs < 0) {
        m_rateFromMs = nowMs;
        m_rateBase = m_samples + incoming;
    }
    const double period = periodMs(nowMs, incoming);
    // The newest sample came some time since the previous read, at most a period ago when the
    // controller streams on: the middle of that span is the best guess of its time.
    const double newestAt = nowMs - std::min(period, nowMs - previousReadMs) / 2;
    int index = 0;
    const std::size_t lateBefore = m_lateSpans.size();
    for (const Step &s : steps) {
        if (s.event == Event::Slip) {
            slip();
            continue;
        }
        const double estimate = newestAt - (incoming - 1 - index) * period;
        // A reader that took this time's sample took it without this one: what it judged on
        // that time did not hold what the controller had sent by then.
        if (estimate < m_lastTakeAtMs - kLateToleranceMs)
            m_lateSpans.emplace_back(estimate, m_lastTakeAtMs);
        const double at = std::max(estimate, m_lastStampMs);
        ++index;
        m_lastStampMs = at;
        m_pending.push_back({s.level, at});
        ++m_samples;
        if (s.event == Event::ProvenSample) {
            proveUpTo(at);
        } else {
            if (!m_unproven) {
                m_unproven = true;
                m_unprovenFromMs = at;
            }
            m_unprovenToMs = at;
        }
    }
    if (m_lateSpans.size() > lateBefore)
        qCInfo(velm::lcDevice, "%d samples read at %.1f ms belong before %.1f ms, a time a reader has already taken: late",
               int(m_lateSpans.size() - lateBefore), nowMs, m_lastTakeAtMs);
}

SampleStream::Taken SampleStream::take(double atMs)
{
    m_lastTakeAtMs = std::max(m_lastTakeAtMs, atMs);
    Taken taken;
    while (!m_pending.empty() && m_pending.front().atMs <= atMs) {
        m_current = m_pending.front();
        m_pending.pop_front();
        m_anyTaken = true;
        taken.fresh = true;
    }
    taken.rawLevel = m_current.rawLevel;
    taken.atMs = m_current.atMs;
    taken.any = m_anyTaken;
    return taken;
}

std::vector<StampedSample> SampleStream::takeAll()
{
    std::vector<StampedSample> all(m_pending.begin(), m_pending.end());
    if (!all.empty()) {
        m_current = all.back();
        m_anyTaken = true;
    }
    m_pending.clear();
    return all;
}

Framing SampleStream::framingUpTo(double atMs) const
{
    for (const auto &late : m_lateSpans)
        if (late.first <= atMs)
            return Framing::Late;
    for (const auto &fault : m_faults)
        if (fault.first <= atMs)
            return Framing::Faulty;
    // Nothing sent after that time has been read yet: a sample of that time may still be on
    // its way (a controller or adapter that held it, a program that has not read it).
    if (newestAtMs() < atMs)
        return Framing::Unproven;
    if (m_provenUpToMs >= atMs)
        return Framing::Clean;
    if (m_oddQuiets > 0 && m_unproven && m_unprovenFromMs <= atMs)
        return Framing::Suspected;
    // A line with quiet moments will show one soon, and with it the answer; a line without
    // them (a controller at the line's full rate) has nothing more to tell.
    return m_quietSeen ? Framing::Unproven : Framing::Clean;
}

} // namespace device

} // namespace velm
