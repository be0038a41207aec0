/*
 * Connects a SimulatedController to the program's transport layer. install registers a factory
 * that gives each open request a fresh SimulatedLink sharing the one controller through a
 * shared_ptr, so the controller lives while the factory or any link holds it. Each link passes
 * written bytes to receive and reads to deliver or deliverAvailable. It also reports the failures
 * the controller is set to simulate: a busy port, failed line settings or timeouts, a vanished
 * adapter. With m_wallClock set, reads produce samples by the clock; otherwise they produce them
 * on demand.
 */
#include "simulator/simulated_controller.h"

namespace velm {

namespace sim {

namespace {

// One open handle on the simulated controller.
class SimulatedLink : public Velm_IO::Transport {
public:
    explicit SimulatedLink(std::shared_ptr<SimulatedController> controller) : m_controller(std::move(controller)) {}
    // Closing on destruction keeps the controller's open-link bookkeeping right when a link is
    // dropped while open.
    ~SimulatedLink() override { close(); }

    void open(const QString &devicePath) override
    {
        // A vanished adapter fails the open the same way as a busy port, and the link stays
        // closed.
        if (m_controller->vanished() || m_controller->openFailure() == SimulatedController::OpenFailure::Busy)
            throw Velm_IO::TComException(QStringLiteral("COM Port bereits belegt !"));
        m_open = true;
        m_controller->linkOpened(devicePath);
    }
    void close() override
    {
        // Only an open link reports the close, so a second close, or the destructor after close,
        // reports nothing.
        if (m_open)
            m_controller->linkClosed();
        m_open = false;
    }
    // Once the adapter has vanished, an open link acts closed: writes return false and reads
    // return 0.
    bool isOpen() const override { return m_open && !m_controller->vanished(); }
    bool writeByte(std::uint8_t byte) override
    {
        if (!isOpen())
            return false;
        m_controller->receive(byte);
        return true;
    }
    int read(std::uint8_t *buffer, int count) override { return isOpen() ? m_controller->deliver(buffer, count) : 0; }
    int readAvailable(std::uint8_t *buffer, int maxCount) override
    {
        return isOpen() ? m_controller->deliverAvailable(buffer, maxCount) : 0;
    }
    bool applyLineSettings() override
    {
        return m_controller->openFailure() != SimulatedController::OpenFailure::LineSettings;
    }
    bool applyTimeouts() override { return m_controller->openFailure() != SimulatedController::OpenFailure::Timeouts; }

private:
    std::shared_ptr<SimulatedController> m_controller;
    bool m_open = false;
};

} // namespace

std::shared_ptr<SimulatedController> SimulatedController::install()
{
    auto controller = std::make_shared<SimulatedController>();
    controller->installAsTransport();
    return controller;
}

void SimulatedController::installAsTransport()
{
    // shared_from_this needs the controller to be owned by a shared_ptr already, as install
    // ensures.
    std::shared_ptr<SimulatedController> self = shared_from_this();
    Velm_IO::SetTransportFactory([self]() -> std::unique_ptr<Velm_IO::Transport> {
        return std::make_unique<SimulatedLink>(self);
    });
}

void SimulatedController::uninstall()
{
    // Only the factory goes away; links already open keep their controller through their own
    // shared_ptr.
    Velm_IO::SetTransportFactory(nullptr);
}

void SimulatedController::linkOpened(const QString &devicePath)
{
    ++m_openCount;
    m_lastDevicePath = devicePath;
    m_linkOpen = true;
}

int SimulatedController::deliver(std::uint8_t *buffer, int count)
{
    if (m_wallClock) {
        produceDue();
    } else if (count >= 2) {
        // Samples are appended until the output covers the request or appendSample refuses (silent
        // or not streaming). An empty buffer read for 10 bytes while streaming gets 5 samples; a
        // read of fewer than 2 bytes takes only what already waits.
        while (outputSize() < count && appendSample()) {
        }
    }
    // takeOutput also releases any delayed replies that fell due, ahead of the cut.
    const QByteArray out = takeOutput(count);
    for (int i = 0; i < out.size(); ++i)
        buffer[i] = static_cast<std::uint8_t>(out[i]);
    return static_cast<int>(out.size());
}

int SimulatedController::deliverAvailable(std::uint8_t *buffer, int maxCount)
{
    if (m_wallClock)
        produceDue();
    else if (outputSize() == 0)
        appendSample();
    const QByteArray out = takeOutput(maxCount);
    for (int i = 0; i < out.size(); ++i)
        buffer[i] = static_cast<std::uint8_t>(out[i]);
    return static_cast<int>(out.size());
}

} // namespace sim

} // namespace velm
