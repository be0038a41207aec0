/*
 * Emulates the controller. receive maps each command byte, by model, to a reply or to a stream
 * start or stop. A reply goes out at once, or through a time-ordered queue while a reply delay is
 * set or an earlier reply still waits. Samples come one at a time from appendSample, or from
 * produceDue, which counts them from the stream's start on the engine clock (a test clock or the
 * wall clock). Each sample's level comes from the force source at the sample's own time, and fault
 * settings can add stray bytes or FF pairs or drop low bytes. All output gathers in one buffer
 * that takeOutput drains from the front, after releasing due replies. The engine has no locking of
 * its own; PtyServer shares it under a mutex.
 */
#include "simulator/controller_engine.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace velm {

namespace sim {

ControllerEngine::ControllerEngine()
{
    // A plausible station: serial 123456, a battery good for the full run time, no load.
    m_serial = QByteArray("\x12\x34\x56", 3);
    m_texts.hardwareRevision = "HW 2.1";
    m_texts.softwareRevision = "SW 3.04";
    m_texts.controllerType = "ZD99";
    m_texts.controllerRevision = "R2";
    m_texts.deviceType = "VELM Basis";
    m_rarivoHardware = QByteArray("\x52\x01\x02\x0A", 4);
    m_manufacturer = "Brelt";
    m_batteryRaw = 3800; // 9.44 V
    setForceLevel(0);
    // The wall clock must run before nowNs can fall back to it.
    m_wallClock.start();
}

void ControllerEngine::setModel(Model model)
{
    m_model = model;
}

void ControllerEngine::setSerialBytes(const QByteArray &bytes)
{
    // Too short is padded with zero bytes and too long is cut: two bytes get a third 0x00.
    m_serial = fitted(bytes, 3, '\0');
}

void ControllerEngine::setTexts(const Texts &texts)
{
    m_texts = texts;
}

void ControllerEngine::setRarivoHardwareBytes(const QByteArray &bytes)
{
    // Stored as given; the reply to 0x01 cuts or pads it to 12 zero-padded bytes.
    m_rarivoHardware = bytes;
}

void ControllerEngine::setManufacturer(const QByteArray &text, bool endByte)
{
    m_manufacturer = text;
    m_manufacturerEnd = endByte;
}

void ControllerEngine::setBatteryRaw(std::uint16_t raw)
{
    m_batteryRaw = raw;
}

std::uint16_t ControllerEngine::batteryRawForVolts(double volts)
{
    // The divisor is 5/4096 * 2.035, the inverse of the header's formula: 9.44 V gives 3800.12,
    // which rounds to 3800; results are held to the 12-bit range 0 to 4095.
    const double raw = std::round(volts / (0.001220703125 * 2.035));
    return static_cast<std::uint16_t>(std::clamp(raw, 0.0, 4095.0));
}

void ControllerEngine::setForceLevel(std::uint16_t raw)
{
    // A constant level: the time argument is ignored.
    m_level = [raw](qint64) { return raw; };
}

void ControllerEngine::setForceScript(const QVector<ScriptPoint> &points, bool repeat)
{
    // The lambda holds its own copy of the points, so later changes to the caller's vector do not
    // reach the stream.
    m_level = [points, repeat](qint64 ms) { return scriptLevel(points, repeat, ms); };
}

void ControllerEngine::setForceFunction(std::function<std::uint16_t(qint64)> level)
{
    // An empty function makes every level 0, through levelAt.
    m_level = std::move(level);
}

bool ControllerEngine::parseScript(const QString &text, QVector<ScriptPoint> &points)
{
    points.clear();
    // Empty parts are skipped, so "" or ",," yields no points and the result is false.
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QStringList pair = part.trimmed().split(QLatin1Char(':'));
        if (pair.size() != 2)
            return false;
        bool okMs = false;
        bool okRaw = false;
        const int ms = pair[0].trimmed().toInt(&okMs);
        const int raw = pair[1].trimmed().toInt(&okRaw);
        // For example "0:100, 500:900" gives two points; a negative time, a negative level or a
        // level above 0xFFFF fails.
        if (!okMs || !okRaw || ms < 0 || raw < 0 || raw > 0xFFFF)
            return false;
        // Equal times also fail: "0:1,0:2" is rejected. On any failure, points keeps the entries
        // parsed before the bad one.
        if (!points.isEmpty() && ms <= points.last().ms)
            return false;
        points.push_back({ms, raw});
    }
    return !points.isEmpty();
}

std::uint16_t ControllerEngine::scriptLevel(const QVector<ScriptPoint> &points, bool repeat, qint64 ms)
{
    if (points.isEmpty())
        return 0;
    const qint64 length = points.last().ms;
    // With points (0,100) and (1000,900) repeating, ms 1250 becomes 250. A script whose last point
    // lies at 0 is not wrapped, which avoids a modulo by zero.
    if (repeat && length > 0)
        ms %= length;
    if (ms <= points.first().ms)
        return static_cast<std::uint16_t>(points.first().raw);
    for (int i = 1; i < points.size(); ++i) {
        const ScriptPoint &a = points[i - 1];
        const ScriptPoint &b = points[i];
        if (ms <= b.ms) {
            // Straight-line interpolation: at ms 250 between (0,100) and (1000,900), t is 0.25 and
            // the level is 100 + 0.25*800 = 300.
            const double t = double(ms - a.ms) / double(b.ms - a.ms);
            return static_cast<std::uint16_t>(std::lround(a.raw + t * (b.raw - a.raw)));
        }
    }
    return static_cast<std::uint16_t>(points.last().raw);
}

void ControllerEngine::setSampleRate(int perSecond)
{
    // At least 1, because appendSample and produceDue divide by and with the rate.
    m_sampleRate = std::max(1, perSecond);
}

void ControllerEngine::setClock(std::function<qint64()> nowNs)
{
    m_clock = std::move(nowNs);
}

qint64 ControllerEngine::nowNs() const
{
    return m_clock ? m_clock() : m_wallClock.nsecsElapsed();
}

void ControllerEngine::setSilent(bool silent)
{
    m_silent = silent;
}

void ControllerEngine::setStrayByte(std::uint8_t byte)
{
    m_strayByte = byte;
}

void ControllerEngine::sendStrayByte()
{
    sendStrayByte(m_strayByte);
}

void ControllerEngine::sendStrayByte(std::uint8_t byte)
{
    // Stray bytes and FF pairs go straight into the output, past the reply queue and its delay.
    if (!m_silent)
        m_output.append(static_cast<char>(byte));
}

void ControllerEngine::sendFfPair()
{
    if (!m_silent)
        m_output.append("\xFF\xFF", 2);
}

void ControllerEngine::dropNextByte()
{
    m_dropNext = true;
}

void ControllerEngine::setPeriodicFaults(int strayEvery, int ffEvery, int dropEvery)
{
    // Negative counts become 0, which means never.
    m_strayEvery = std::max(0, strayEvery);
    m_ffEvery = std::max(0, ffEvery);
    m_dropEvery = std::max(0, dropEvery);
}

void ControllerEngine::setStrayAt(qint64 ms)
{
    // Any negative time disarms the fault.
    m_strayAtMs = ms < 0 ? -1 : ms;
}

void ControllerEngine::setDropAt(qint64 ms)
{
    m_dropAtMs = ms < 0 ? -1 : ms;
}

void ControllerEngine::setReplyDelay(int ms)
{
    m_replyDelayMs = std::max(0, ms);
}

void ControllerEngine::setBurst(int samples)
{
    m_burst = std::max(1, samples);
}

// For example "HW 2.1" (6 bytes) fitted to 12 gets 6 blanks appended.
QByteArray ControllerEngine::fitted(const QByteArray &bytes, int length, char pad) const
{
    QByteArray out = bytes.left(length);
    while (out.size() < length)
        out.append(pad);
    return out;
}

void ControllerEngine::reply(const QByteArray &bytes)
{
    // A silent controller queues nothing, so its replies do not appear once it speaks again.
    if (m_silent)
        return;
    if (m_replyDelayMs == 0 && m_pending.empty()) {
        m_output.append(bytes);
        return;
    }
    // Behind a reply still held back even without a delay: replies never overtake each other.
    m_pending.push_back({nowNs() + m_replyDelayMs * qint64(1000000), bytes});
    releaseDueReplies();
}

void ControllerEngine::releaseDueReplies()
{
    if (m_pending.empty())
        return;
    const qint64 time = nowNs();
    // Only the front is checked. A reply queued later with a shorter delay waits behind it, which
    // keeps the order.
    while (!m_pending.empty() && m_pending.front().dueNs <= time) {
        // A controller gone silent meanwhile sends nothing, not even what it had ready.
        if (!m_silent)
            m_output.append(m_pending.front().bytes);
        m_pending.pop_front();
    }
}

void ControllerEngine::receive(std::uint8_t byte)
{
    // Every byte is recorded, even while silent.
    m_received.append(static_cast<char>(byte));
    const auto startStream = [this] {
        m_streaming = true;
        m_streamIndex = 0;
        // A new start command resets the index and the start time, so the script's time begins
        // again at 0 even in the middle of a stream.
        m_streamStartNs = nowNs();
    };
    if (m_model == Model::Rarivo98) {
        switch (byte) {
        case 0x01: reply(fitted(m_rarivoHardware, 12, '\0')); break;
        case 0x02: startStream(); break;
        case 0x04: m_streaming = false; break;
        default: break; // 0x50, 0x48, 0x20 and the bytes of the other model mean nothing here
        }
        return;
    }
    switch (byte) {
    case 'A': reply(fitted(m_texts.hardwareRevision, 12, ' ')); break;
    case 'B': reply(fitted(m_texts.softwareRevision, 12, ' ')); break;
    case 'C': reply(m_serial); break;
    case 'D': reply(fitted(m_texts.controllerType, 5, ' ')); break;
    case 'E': reply(fitted(m_texts.controllerRevision, 3, ' ')); break;
    case 'F': reply(fitted(m_texts.deviceType, 15, ' ')); break;
    case 'G': {
        // The battery value goes high byte first: 3800 (0x0ED8) is sent as 0x0E, 0xD8.
        const char bytes[2] = {static_cast<char>(m_batteryRaw >> 8), static_cast<char>(m_batteryRaw & 0xFF)};
        reply(QByteArray(bytes, 2));
        break;
    }
    case 'H': reply(m_manufacturerEnd ? m_manufacturer + '\x01' : m_manufacturer); break;
    case 'Z':
    case 'a': startStream(); break;
    case 'b': m_streaming = false; break;
    default: break;
    }
}

std::uint16_t ControllerEngine::levelAt(qint64 ms) const
{
    return m_level ? m_level(ms) : 0;
}

bool ControllerEngine::appendSample()
{
    if (!m_streaming || m_silent)
        return false;
    const qint64 index = m_streamIndex++;
    ++m_samplesSent;
    // The sample's nominal time: at rate 100, index 3 lies at 30 ms; at rate 3, index 1 lies at
    // 333 ms because of integer division.
    const qint64 ms = index * 1000 / m_sampleRate;
    const std::uint16_t level = levelAt(ms);
    // n counts from 1, so strayEvery 5 hits indexes 4, 9, 14 and so on.
    const qint64 n = index + 1;
    // The stray byte goes before this sample's bytes, and the fault then disarms.
    if (m_strayAtMs >= 0 && ms >= m_strayAtMs) {
        m_strayAtMs = -1;
        m_output.append(static_cast<char>(m_strayByte));
    }
    if (m_strayEvery > 0 && n % m_strayEvery == 0)
        m_output.append(static_cast<char>(m_strayByte));
    if (m_dropAtMs >= 0 && ms >= m_dropAtMs) {
        // Through the next-byte fault, so a sample replaced by 0xFF 0xFF passes it on.
        m_dropAtMs = -1;
        m_dropNext = true;
    }
    // The whole sample becomes 0xFF 0xFF, but it still counts in m_samplesSent and keeps a pending
    // drop for the next real sample.
    if (m_ffEvery > 0 && n % m_ffEvery == 0) {
        m_output.append("\xFF\xFF", 2);
        return true;
    }
    m_output.append(static_cast<char>(level >> 8));
    // A dropped sample keeps its high byte and loses only its low byte.
    const bool drop = m_dropNext || (m_dropEvery > 0 && n % m_dropEvery == 0);
    m_dropNext = false;
    if (!drop)
        m_output.append(static_cast<char>(level & 0xFF));
    return true;
}

void ControllerEngine::produceDue()
{
    releaseDueReplies();
    if (!m_streaming || m_silent)
        return;
    // Counted from the stream's start, never from the last call: however irregularly the
    // caller comes, the count neither drifts nor loses a sample at any rate.
    qint64 due = (nowNs() - m_streamStartNs) * m_sampleRate / 1000000000 + 1;
    // A burst leaves when its last sample is due.
    due -= due % m_burst;
    // A stalled reader must not cause a flood: at most a second's worth (whole bursts) at once.
    const qint64 most = std::max<qint64>(m_burst, m_sampleRate - m_sampleRate % m_burst);
    if (due - m_streamIndex > most)
        m_streamIndex = due - most;
    while (m_streamIndex < due)
        appendSample();
}

QByteArray ControllerEngine::takeOutput(int maxBytes)
{
    // Replies that fell due go out before the cut, so they keep their place ahead of any later
    // bytes.
    releaseDueReplies();
    const QByteArray out = m_output.left(maxBytes);
    // Bytes beyond maxBytes stay at the front for the next call.
    m_output.remove(0, out.size());
    return out;
}

} // namespace sim

} // namespace velm
