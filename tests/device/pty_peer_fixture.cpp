/*
 * Plays the controller end of a pseudo-terminal, either by hand through send and receive or from a
 * thread started by play. The constructor opens the pair, puts the device side into raw mode and
 * makes the controller side non-blocking. The thread in run reads command bytes into m_heard,
 * turns them into replies and stream samples, queues these as timed single bytes and writes each
 * when due. m_mutex guards m_heard, which heard and waitHeard read, and the thread shares the
 * m_pendingReplyBytes counter with waitIdle. hangUp, also reached from the destructor, joins the
 * thread before closing both descriptors.
 */
#include "pty_peer_fixture.h"

#include <chrono>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>


PtyPeer::PtyPeer()
{
    char name[256] = {};
    if (::openpty(&m_master, &m_device, name, nullptr, nullptr) != 0)
        qFatal("openpty failed");
    // Raw mode keeps the terminal layer from echoing, translating line ends or buffering by line;
    // the non-blocking controller side lets receive and the thread's reads return at once when
    // nothing is waiting.
    termios raw{};
    ::tcgetattr(m_device, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(m_device, TCSANOW, &raw);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_path = QString::fromLocal8Bit(name);
}

PtyPeer::~PtyPeer()
{
    hangUp();
}

void PtyPeer::send(const QByteArray &bytes)
{
    // Does nothing after hangUp or for an empty array; a short or failed write goes unnoticed.
    if (m_master >= 0 && !bytes.isEmpty())
        (void)!::write(m_master, bytes.constData(), static_cast<size_t>(bytes.size()));
}

QByteArray PtyPeer::receive()
{
    QByteArray all;
    char buffer[256];
    for (;;) {
        if (m_master < 0)
            break;
        // With the descriptor non-blocking, read gives -1 as soon as nothing is waiting, which
        // ends the loop: receive returns only what had arrived by then.
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        all.append(buffer, static_cast<int>(n));
    }
    return all;
}

void PtyPeer::hangUp()
{
    // The thread is stopped and joined before the descriptors close, so it never touches a closed
    // one; setting both to -1 makes a second call, as from the destructor after an explicit
    // hangUp, close nothing twice.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_master >= 0)
        ::close(m_master);
    if (m_device >= 0)
        ::close(m_device);
    m_master = -1;
    m_device = -1;
}

void PtyPeer::play(const Controller &controller)
{
    // m_controller is set before the thread starts, and the thread reads it without a lock from
    // then on.
    m_controller = controller;
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

void PtyPeer::waitIdle()
{
    // Bounded, so that a broken peer fails the test instead of hanging it.
    for (int i = 0; i < 4000; ++i) {
        {
            // Both counts are taken under the lock that run holds while it reads commands and
            // queues their replies, so a command already read but not yet answered never looks
            // idle; FIONREAD counts bytes the program wrote that the peer has not read yet.
            std::lock_guard<std::mutex> lock(m_mutex);
            int unread = 0;
            ::ioctl(m_master, FIONREAD, &unread);
            if (unread == 0 && m_pendingReplyBytes == 0)
                return;
        }
        // After 4000 waits of 0.5 ms, about 2 s, waitIdle returns anyway and leaves the verdict to
        // the test's own checks.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

QByteArray PtyPeer::heard()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_heard;
}

bool PtyPeer::waitHeard(int count)
{
    // Bounded the same way, about 2 s; each check copies m_heard under the lock.
    for (int i = 0; i < 4000; ++i) {
        if (heard().size() >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

void PtyPeer::run()
{
    using Clock = std::chrono::steady_clock;
    struct Due {
        Clock::time_point at;
        char byte;
        bool reply;
    };
    std::deque<Due> queue;
    bool streaming = false;
    int samplesLeft = -1;
    Clock::time_point nextSample;
    Clock::time_point lastByte = Clock::now();
    const auto gap = std::chrono::microseconds(m_controller.byteGapUs);
    const auto enqueue = [&](const QByteArray &bytes, Clock::time_point from, bool reply) {
        // A byte is due no earlier than from and at least one gap after the last byte written or
        // queued: with byteGapUs 1040 and replyDelayMs 2, a three-byte reply on an idle line is
        // due 2 ms, 3.04 ms and 4.08 ms after the command.
        Clock::time_point t = std::max(from, queue.empty() ? lastByte + gap : queue.back().at + gap);
        for (const char b : bytes) {
            queue.push_back({t, b, reply});
            t += gap;
            // Only reply bytes enter m_pendingReplyBytes; the write loop below takes each one back
            // off once it is sent.
            if (reply)
                ++m_pendingReplyBytes;
        }
    };
    // m_stop is checked once per pass, so hangUp's join waits at most about one pass, some 5 ms
    // when idle.
    while (!m_stop) {
        // Idle: sleep in poll() so that a command is answered the moment it arrives.
        pollfd pfd{m_master, POLLIN, 0};
        ::poll(&pfd, 1, queue.empty() && !streaming ? 5 : 0);
        if (pfd.revents & POLLIN) {
            // Reading and queueing the answer is one step for waitIdle().
            std::lock_guard<std::mutex> lock(m_mutex);
            char in[64];
            const ssize_t n = ::read(m_master, in, sizeof in);
            for (ssize_t i = 0; i < n; ++i) {
                const auto command = static_cast<std::uint8_t>(in[i]);
                m_heard.append(in[i]);
                // While silent, the byte is still recorded, but it neither queues a reply nor
                // starts or stops the stream.
                if (m_silent)
                    continue;
                if (m_controller.replies.contains(command))
                    enqueue(m_controller.replies.value(command),
                            Clock::now() + std::chrono::milliseconds(m_controller.replyDelayMs), true);
                // When start equals stop, as with both left at 0, this branch never fires and that
                // byte only stops the stream.
                if (command == m_controller.start && m_controller.start != m_controller.stop) {
                    streaming = true;
                    // -1 never reaches 0, so such a stream runs until stop; a count of n gives n
                    // samples and then silence, with streaming still set.
                    samplesLeft = m_controller.samplesPerStream;
                    nextSample = Clock::now();
                } else if (command == m_controller.stop) {
                    streaming = false;
                }
            }
        }
        const auto now = Clock::now();
        // Samples go through the same queue as replies, so they wait behind queued reply bytes and
        // keep the byte gap.
        if (streaming && now >= nextSample) {
            if (!m_silent && samplesLeft != 0)
                enqueue(m_controller.sample, now, false);
            if (samplesLeft > 0)
                --samplesLeft;
            // nextSample advances from its previous value, not from now, so after a late pass the
            // following passes catch up.
            nextSample += std::chrono::milliseconds(m_controller.samplePeriodMs);
        }
        while (!queue.empty() && queue.front().at <= Clock::now()) {
            const Due due = queue.front();
            queue.pop_front();
            (void)!::write(m_master, &due.byte, 1);
            // The next enqueue on an empty queue measures its gap from this time of the last
            // actual write.
            lastByte = Clock::now();
            if (due.reply)
                --m_pendingReplyBytes;
        }
        // poll did not wait in this case, so this short sleep keeps the loop from spinning.
        if (!queue.empty() || streaming)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}
