#include "app/velm_application.h"

#include "data/club_guard.h"
#include "shared/globalf.h"
#include "shared/seams.h"
#include "shared/slot_guard.h"
#include "shared/ui/keyboard_navigation.h"
#include "shared/ui/user_doors.h"

#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace velm {

namespace {
int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_terminationRequested = 0;

// Only async-signal-safe calls here. A club statement in flight may wait on a locked table or a
// silent server for seconds; cutting its socket ends the wait now, and the series goes to the
// station's tables before the close below begins.
void onTerminationSignal(int)
{
    const int savedErrno = errno;
    g_terminationRequested = 1;
    velm_d::club::abortInFlightStatement();
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[0], &byte, 1);
    errno = savedErrno;
}
} // namespace

void VelmApplication::catchTerminationSignals()
{
    if (g_signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A closed terminal or ssh session (SIGHUP) and Ctrl+\ (SIGQUIT) would otherwise end the
    // program on the spot, losing a finished series, the exit backup and the log's last lines.
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaction(signal, &action, nullptr);
}

bool VelmApplication::terminationRequested()
{
    return g_terminationRequested != 0;
}

VelmApplication::VelmApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    globalf::InstallWindowDoors();
    InstallKeyboardNavigation();
    catchTerminationSignals();
    if (g_signalPipe[1] < 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, globalf::guarded([this, notifier] {
                char byte;
                [[maybe_unused]] const auto got = ::read(g_signalPipe[1], &byte, 1);
                notifier->setEnabled(false);
                closeUnattended();
            }));
}

bool VelmApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        globalf::ReportException(error);
    } catch (...) {
        globalf::ShowError(QStringLiteral("\r\nUnbekannter Fehler."));
    }
    return false;
}

bool VelmApplication::raiseMainWindow()
{
    if (!m_mainWindow)
        return false;
    if (m_mainWindow->isMinimized())
        m_mainWindow->setWindowState((m_mainWindow->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    // A modal dialog over the main window is what the user must answer next; the main window
    // in front of it would look frozen.
    QWidget *front = QApplication::activeModalWidget();
    if (!front)
        front = m_mainWindow;
    front->raise();
    front->activateWindow();
    return true;
}

void VelmApplication::closeUnattended()
{
    if (m_closingUnattended)
        return;
    m_closingUnattended = true;
    globalf::WriteLog(QStringLiteral("Ausführen : Programm wird von außen beendet"));
    // Nobody is there to answer a box: windows ask nothing and try nothing twice, every
    // message goes to the error output, and a question that is still asked gets its
    // affirmative answer (so a missing backup folder is created and the backup made).
    globalf::SetUnattendedClose(true);
    globalf::SetMessageAnswerer([](const globalf::MessageRequest &request) {
        qWarning("%s", qPrintable(request.text.trimmed()));
        return request.buttons == globalf::MessageButtons::YesNo ? globalf::MessageAnswer::Yes : globalf::MessageAnswer::Ok;
    });
    // From the top down: an exercise window stores its finished series before the main
    // window closes the tables. A window that refuses to close is hidden, which ends its
    // modal loop all the same; the bound keeps a window that reopens itself from holding
    // the shutdown.
    for (int guard = 0; guard < 32; ++guard) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_mainWindow)
            break;
        QPointer<QWidget> window(modal);
        window->close();
        if (window && window->isVisible())
            window->hide();
    }
    if (m_mainWindow)
        m_mainWindow->close();
    QCoreApplication::quit();
}

} // namespace velm
