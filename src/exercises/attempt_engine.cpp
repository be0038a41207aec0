#include "exercises/attempt_engine.h"

#include "calibration/grams.h"

#include "shared/log_categories.h"
#include "shared/monotonic_clock.h"

namespace velm {

namespace exercises {

AttemptEngine::AttemptEngine(AttemptRules &rules, QObject *parent) : QObject(parent), m_rules(rules) {}

void AttemptEngine::reset(int pauseSeconds, int sensorZero, double sensorFactor)
{
    stopStream();
    m_pauseSeconds = pauseSeconds > 0 ? pauseSeconds : 1;
    m_sensorZero = sensorZero;
    m_sensorFactor = sensorFactor;
    m_countdownTicks = 0;
    m_attemptsDone = 0;
    m_sampleIndex = 0;
    m_pauseTicks = 0;
    m_rowNumber = 0;
    m_droppedAttempts = 0;
    m_awaitingJudgement = false;
    m_rawLevel = 0;
    setStatus(QString());
    setLamp(Red);
    setPhase(Phase::Ready);
}

bool AttemptEngine::start()
{
    if (m_phase != Phase::Ready)
        return false;
    m_countdownTicks = 0;
    setStatus(QStringLiteral("Meßbeginn..."));
    setLamp(Red);
    setPhase(Phase::StartDelay);
    return true;
}

void AttemptEngine::stop()
{
    // The stop command goes out in any case: a controller left streaming by an earlier fault
    // should fall quiet when the window closes.
    m_streaming = false;
    if (m_source)
        m_source->stopSampling();
    m_awaitingJudgement = false;
    if (running())
        setPhase(Phase::Ready);
}

bool AttemptEngine::running() const
{
    switch (m_phase) {
    case Phase::StartDelay:
    case Phase::Attempt:
    case Phase::Pause:
    case Phase::SeriesEnd: return true;
    case Phase::Ready:
    case Phase::Done:
    case Phase::DeviceLost: break;
    }
    return false;
}

void AttemptEngine::tick(double lateMs)
{
    m_stepDueMs = velm::MonotonicMs() - lateMs;
    switch (m_phase) {
    case Phase::StartDelay: tickCountdown(); break;
    case Phase::Attempt: tickAttempt(lateMs); break;
    case Phase::Pause: tickPause(); break;
    case Phase::Ready:
    case Phase::SeriesEnd:
    case Phase::Done:
    case Phase::DeviceLost: break;
    }
}

void AttemptEngine::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    const Phase previous = m_phase;
    m_phase = phase;
    Q_EMIT phaseChanged(phase, previous);
}

void AttemptEngine::setLamp(int lamp)
{
    // Every lamp call reaches the window, as the lamps are set again at each step of the
    // cycle; the window repaints only what changed.
    m_lamp = lamp;
    Q_EMIT lampChanged(lamp);
}

void AttemptEngine::setStatus(const QString &text)
{
    m_status = text;
    Q_EMIT statusChanged(text);
}

// Red for the first half of the countdown, yellow for the second; the first attempt starts on
// the step after it.
void AttemptEngine::tickCountdown()
{
    if (m_countdownTicks >= 2 * countdownHalf()) {
        m_attemptsDone = 0;
        m_rules.beginSeries();
        Q_EMIT seriesStarted();
        startAttempt();
        if (m_phase == Phase::Attempt)
            takeSample(0);
        return;
    }
    ++m_countdownTicks;
    if (m_countdownTicks == countdownHalf())
        setLamp(Yellow);
}

void AttemptEngine::tickAttempt(double lateMs)
{
    if (m_sampleIndex >= m_rules.attemptLength()) {
        endAttempt();
        return;
    }
    if (lateMs > kMaxStepLateMs) {
        qCInfo(velm::lcEngine, "attempt %d, step %d: %.1f ms late, beyond the %d ms a step may be late", m_attemptsDone + 1,
               m_sampleIndex + 1, lateMs, kMaxStepLateMs);
        dropAttempt(QStringLiteral("der Rechner war zu lange ausgelastet"));
        return;
    }
    // Only a step that missed its own slot: steps on time are the rule and say nothing.
    if (lateMs > kTickMs)
        qCDebug(velm::lcEngine, "attempt %d, step %d: %.1f ms late, filled with the sample current at its own time",
                m_attemptsDone + 1, m_sampleIndex + 1, lateMs);
    takeSample(lateMs);
}

void AttemptEngine::tickPause()
{
    if (m_pauseTicks >= pauseLength()) {
        startAttempt();
        if (m_phase == Phase::Attempt)
            takeSample(0);
        return;
    }
    ++m_pauseTicks;
    if (m_awaitingJudgement) {
        confirmTail();
        if (m_phase != Phase::Pause)
            return; // series over, or the controller is gone
    }
    if (m_pauseTicks == pauseLength() / 2)
        setLamp(Yellow);
}

void AttemptEngine::startAttempt()
{
    m_sampleIndex = 0;
    m_pauseTicks = 0;
    m_lastFreshIndex = 0;
    m_ticksSinceFresh = 0;
    m_awaitingJudgement = false;
    const int number = m_attemptsDone + 1;
    m_rules.beginAttempt(number);
    m_streaming = true;
    if (!m_source || !m_source->startSampling()) {
        qCInfo(velm::lcEngine, "attempt %d: the stream did not start", number);
        loseDevice();
        return;
    }
    Q_EMIT streamStarted();
    // The attempt's steps count from the stream's start, this one included.
    m_stepDueMs = velm::MonotonicMs();
    setStatus(QStringLiteral("Versuch (%1/%2) läuft...").arg(number).arg(m_rules.attemptsPerSeries()));
    setPhase(Phase::Attempt);
    setLamp(Green);
    Q_EMIT attemptStarted(number);
}

void AttemptEngine::takeSample(double lateMs)
{
    ++m_sampleIndex;
    // Within its own 5 ms a step takes the newest sample; a later step the one current at the
    // end of its 5 ms, so a catch-up after a stall refills the missed steps in their order.
    // How late is measured again right at the read: a program kept from the processor after
    // the step began would otherwise fill it with samples from after its time, and the steps
    // of the catch-up behind it could not go back to theirs.
    lateMs = qMax(lateMs, velm::MonotonicMs() - m_stepDueMs);
    const device::Reading reading = m_source->readSample(qMax(0.0, lateMs - kTickMs));
    if (reading.lost) {
        qCInfo(velm::lcEngine, "attempt %d, step %d: the source reports the controller lost", m_attemptsDone + 1,
               m_sampleIndex);
        loseDevice();
        return;
    }
    if (reading.fresh) {
        m_lastFreshIndex = m_sampleIndex;
        m_ticksSinceFresh = 0;
    } else if (++m_ticksSinceFresh >= kSilenceTicks) {
        qCInfo(velm::lcEngine, "attempt %d, step %d: silence, no fresh sample for %d steps", m_attemptsDone + 1,
               m_sampleIndex, m_ticksSinceFresh);
        loseDevice();
        return;
    }
    m_rawLevel = reading.rawLevel;
    Sample s;
    s.index = m_sampleIndex;
    s.rawLevel = reading.rawLevel;
    s.level = calibration::NetLevel(reading.rawLevel, m_sensorZero);
    s.grams = calibration::RoundGrams(calibration::GramsFromNetLevel(s.level, m_sensorFactor));
    s.fresh = reading.fresh;
    m_rules.keepSample(s);
    if (m_sampleIndex == m_rules.lastJudgedSample())
        m_source->markWindowEnd();
    Q_EMIT sampleTaken(s);
}

// The step after the last sample: red lamp, the pause begins, and its first step runs at once
// (the evaluation, when the attempt's samples are proven real).
void AttemptEngine::endAttempt()
{
    setLamp(Red);
    m_pauseTicks = 0;
    m_awaitingJudgement = true;
    setStatus(QStringLiteral("Pause..."));
    setPhase(Phase::Pause);
    tickPause();
}

// A verdict needs a fresh sample at or after the last sample it depends on: otherwise the
// values it would average are repeats of something older, and the controller may be gone.
// The stream therefore runs on into the pause until a fresh sample shows the controller was
// still delivering (then the attempt is judged) or the silence limit is reached (then it is
// dropped), whichever comes first.
void AttemptEngine::confirmTail()
{
    // What arrived since the window's end is the evidence: read it first.
    const device::Reading reading = m_source->readSample();
    if (reading.lost) {
        qCInfo(velm::lcEngine, "attempt %d, pause step %d: the source reports the controller lost", m_attemptsDone + 1,
               m_pauseTicks);
        loseDevice();
        return;
    }
    if (m_lastFreshIndex < m_rules.lastJudgedSample()) {
        if (!reading.fresh) {
            if (++m_ticksSinceFresh >= kSilenceTicks || m_pauseTicks >= pauseLength()) {
                qCInfo(velm::lcEngine,
                       "attempt %d: silence, no fresh sample since step %d (the judged steps end at %d), "
                       "%d steps waited",
                       m_attemptsDone + 1, m_lastFreshIndex, m_rules.lastJudgedSample(), m_ticksSinceFresh);
                loseDevice();
            }
            return;
        }
        m_lastFreshIndex = m_rules.lastJudgedSample();
    }
    // The pairing of the window's bytes must be beyond doubt too: a slip the line has shown
    // but not yet proven or ruled out is waited for while the stream runs on.
    const device::Framing framing = m_source->framing();
    switch (framing) {
    case device::Framing::Clean: break;
    case device::Framing::Unproven:
        // Proof comes with the line's next quiet moment. A program that runs behind reads
        // nothing but full chunks and sees none: waiting on is the only way to know.
    case device::Framing::Suspected:
        if (m_pauseTicks < pauseLength() / 2)
            return;
        qCInfo(velm::lcEngine, "attempt %d: pairing of the judged samples still %s at half the pause", m_attemptsDone + 1,
               framing == device::Framing::Suspected ? "suspected" : "unproven");
        [[fallthrough]];
    case device::Framing::Faulty:
        qCInfo(velm::lcEngine, "attempt %d: judged samples may be wrongly paired", m_attemptsDone + 1);
        dropAttempt(QStringLiteral("Meßwerte gestört übertragen"));
        return;
    case device::Framing::Late:
        qCInfo(velm::lcEngine, "attempt %d: judged samples arrived after their steps had run", m_attemptsDone + 1);
        dropAttempt(QStringLiteral("Meßwerte kamen verspätet"));
        return;
    }
    stopStream();
    judge();
}

// The attempt is not judged: red lamp, a pause of the usual length, and the same attempt again.
void AttemptEngine::dropAttempt(const QString &why)
{
    stopStream();
    m_awaitingJudgement = false;
    ++m_droppedAttempts;
    const int number = m_attemptsDone + 1;
    const QString text = QStringLiteral("Versuch %1 verworfen (%2), er wird wiederholt.").arg(number).arg(why);
    setLamp(Red);
    m_pauseTicks = 0;
    setStatus(text);
    setPhase(Phase::Pause);
    qCInfo(velm::lcEngine).noquote() << "attempt" << number << "dropped, offered again:" << why
                                     << QStringLiteral("(%1 dropped in this run)").arg(m_droppedAttempts);
    Q_EMIT attemptDropped(number, text);
}

void AttemptEngine::judge()
{
    m_awaitingJudgement = false;
    ++m_rowNumber;
    ++m_attemptsDone;
    qCDebug(velm::lcEngine, "attempt %d judged as row %d after %d pause steps", m_attemptsDone, m_rowNumber, m_pauseTicks);
    m_rules.judgeAttempt(m_rowNumber);
    Q_EMIT attemptJudged(m_rowNumber);
    if (m_attemptsDone >= m_rules.attemptsPerSeries())
        endSeries();
}

void AttemptEngine::endSeries()
{
    setLamp(Red);
    setStatus(QString());
    setPhase(Phase::SeriesEnd);
    const bool more = m_rules.nextSeries();
    Q_EMIT seriesEnded(more);
    if (m_phase != Phase::SeriesEnd)
        return; // the window stopped the run meanwhile
    m_attemptsDone = 0;
    m_pauseTicks = 0;
    if (more) {
        m_countdownTicks = 0;
        setStatus(QStringLiteral("Meßbeginn..."));
        setLamp(Red);
        setPhase(Phase::StartDelay);
    } else {
        setPhase(Phase::Done);
    }
}

void AttemptEngine::stopStream()
{
    if (!m_streaming)
        return;
    m_streaming = false;
    if (m_source)
        m_source->stopSampling();
}

void AttemptEngine::loseDevice()
{
    qCInfo(velm::lcEngine) << "device lost in phase" << m_phase << "- the run ends";
    stopStream();
    // Whether the source noticed or the engine's own count did, the program is offline now.
    if (m_source)
        m_source->markLost();
    m_awaitingJudgement = false;
    setLamp(Red);
    setStatus(QString());
    setPhase(Phase::DeviceLost);
}

} // namespace exercises

} // namespace velm
