#include "app/velm_application.h"

#include "shared/seams.h"

#include <QPointer>
#include <QWidget>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[0], &byte, 1);
}
} // namespace

VelmApplication::VelmApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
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

void VelmApplication::closeMainWindowOnTerminationSignals(QWidget *mainWindow)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, this);
    QPointer<QWidget> window(mainWindow);
    connect(notifier, &QSocketNotifier::activated, this, [notifier, window] {
        char byte;
        [[maybe_unused]] const auto got = ::read(g_signalPipe[1], &byte, 1);
        notifier->setEnabled(false);
        // Nobody is there to answer a box during a logout or a kill: every question gets its
        // affirmative answer (so a missing backup folder is created and the backup made) and
        // every message goes to the error output instead of waiting.
        globalf::SetMessageAnswerer([](const globalf::MessageRequest &request) {
            qWarning("%s", qPrintable(request.text.trimmed()));
            return request.buttons == globalf::MessageButtons::YesNo ? globalf::MessageAnswer::Yes
                                                                     : globalf::MessageAnswer::Ok;
        });
        if (window)
            window->close();
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
