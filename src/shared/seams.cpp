/*
 * Holds the replaceable hooks behind message boxes, waiting, the program directory, the main
 * window, the splash status line and the unattended-close flag in file-local variables. Setters
 * store a function or value, and each user of a hook checks it when called, falling back to
 * console answers, a thread sleep or the application directory when nothing is set. Exception
 * reports end in ShowError and so in ShowMessage, like every other box.
 */
#include "shared/seams.h"

#include "shared/errors.h"
#include "shared/product.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

namespace velm {

namespace globalf {

namespace {
// The test answerer; when set, it takes precedence over the registered boxes.
MessageAnswerer g_answerer;
MessageAnswerer g_messageBoxes;
WaitFunction g_wait;
QString g_programDirectory;
MainWindowPort *g_mainWindow = nullptr;
SplashStatusHandler g_splashStatus;
bool g_unattendedClose = false;

// Without windows (the command-line tools) a box becomes a line on stderr and the careful
// answer: nothing is confirmed that nobody saw.
MessageAnswer answerOnConsole(const MessageRequest &request)
{
    QTextStream(stderr) << QString(request.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed() << Qt::endl;
    // Refusing answers mean that a question nobody saw never confirms anything; only a lone OK box
    // answers Ok.
    return request.buttons == MessageButtons::YesNo      ? MessageAnswer::No
           : request.buttons == MessageButtons::OkCancel ? MessageAnswer::Cancel
                                                         : MessageAnswer::Ok;
}
} // namespace

MessageAnswer ShowMessage(const MessageRequest &request)
{
    if (g_answerer)
        return g_answerer(request);
    return g_messageBoxes ? g_messageBoxes(request) : answerOnConsole(request);
}

void SetMessageAnswerer(MessageAnswerer answerer)
{
    g_answerer = std::move(answerer);
}

void SetMessageBoxes(MessageAnswerer boxes)
{
    g_messageBoxes = std::move(boxes);
}

void ShowError(const QString &text)
{
    ShowMessage({MessageKind::Error, MessageButtons::Ok, text, QStringLiteral("Fehler")});
}

void ShowInformation(const QString &text)
{
    ShowMessage({MessageKind::Information, MessageButtons::Ok, text, QStringLiteral("Information")});
}

bool AskYesNo(const QString &text)
{
    return ShowMessage({MessageKind::Question, MessageButtons::YesNo, text, QStringLiteral("Bestätigen")})
           == MessageAnswer::Yes;
}

bool AskOkCancel(const QString &text)
{
    return ShowMessage({MessageKind::Information, MessageButtons::OkCancel, text, QStringLiteral("Information")})
           == MessageAnswer::Ok;
}

void Wait(int milliseconds)
{
    // Zero or negative durations return at once, without reaching the test wait function.
    if (milliseconds <= 0)
        return;
    if (g_wait)
        g_wait(milliseconds);
    else
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void SetWaitFunction(WaitFunction wait)
{
    g_wait = std::move(wait);
}

void ProcessPendingEvents()
{
    QCoreApplication::processEvents();
}

QString ProgramDirectory()
{
    // An empty override means the directory of the running executable.
    return g_programDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : g_programDirectory;
}

void SetProgramDirectory(const QString &directory)
{
    g_programDirectory = directory;
}

void RegisterMainWindow(MainWindowPort *window)
{
    g_mainWindow = window;
}
MainWindowPort *MainWindow()
{
    return g_mainWindow;
}

void SetSplashStatusHandler(SplashStatusHandler handler)
{
    g_splashStatus = std::move(handler);
}

void ShowSplashStatus(const QString &text)
{
    // Without a registered handler, the status text is dropped.
    if (g_splashStatus)
        g_splashStatus(text);
}

void SetUnattendedClose(bool on)
{
    g_unattendedClose = on;
}

bool UnattendedClose()
{
    return g_unattendedClose;
}

void ReportException(const std::exception &error)
{
    // A velm::Error carries its own message text; any other exception shows its what() text,
    // decoded in the local 8-bit encoding.
    if (const auto *velmError = dynamic_cast<const velm::Error *>(&error))
        ShowError(velmError->text());
    else
        ShowError(QString::fromLocal8Bit(error.what()));
}

void ReportUnknownException()
{
    ShowError(QStringLiteral("\r\nUnbekannter Fehler."));
}

} // namespace globalf

} // namespace velm
