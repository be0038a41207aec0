#include "shared/seams.h"

#include "shared/errors.h"
#include "shared/product.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace globalf {

namespace {
MessageAnswerer g_answerer;
ModalRunner g_modalRunner;
WaitFunction g_wait;
QString g_programDirectory;
MainWindowPort *g_mainWindow = nullptr;
SplashStatusHandler g_splashStatus;
bool g_unattendedClose = false;

MessageAnswer showRealBox(const MessageRequest &request)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return request.buttons == MessageButtons::YesNo ? MessageAnswer::No
               : request.buttons == MessageButtons::OkCancel ? MessageAnswer::Cancel
                                                            : MessageAnswer::Ok;
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(request.title.isEmpty() ? velm::ApplicationTitle() : request.title);
    // The program's texts use CR LF; a box shows a plain line feed the same way.
    box.setText(QString(request.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // An address the program could not open must be copyable from the box.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    switch (request.kind) {
    case MessageKind::Error: box.setIcon(QMessageBox::Critical); break;
    case MessageKind::Information: box.setIcon(QMessageBox::Information); break;
    case MessageKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageKind::Question: box.setIcon(QMessageBox::Question); break;
    }
    QAbstractButton *yes = nullptr;
    QAbstractButton *no = nullptr;
    QAbstractButton *cancel = nullptr;
    switch (request.buttons) {
    case MessageButtons::Ok: box.addButton(QMessageBox::Ok); break;
    case MessageButtons::OkCancel:
        box.addButton(QMessageBox::Ok);
        cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
        break;
    case MessageButtons::YesNo:
        yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
        box.setDefaultButton(static_cast<QPushButton *>(yes));
        box.setEscapeButton(no);
        break;
    }
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    if (request.buttons == MessageButtons::YesNo)
        return clicked == yes ? MessageAnswer::Yes : MessageAnswer::No;
    if (request.buttons == MessageButtons::OkCancel && (clicked == cancel || clicked == nullptr))
        return MessageAnswer::Cancel;
    return MessageAnswer::Ok;
}
} // namespace

MessageAnswer ShowMessage(const MessageRequest &request)
{
    return g_answerer ? g_answerer(request) : showRealBox(request);
}

void SetMessageAnswerer(MessageAnswerer answerer) { g_answerer = std::move(answerer); }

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

int ExecModal(QDialog &dialog)
{
    return g_modalRunner ? g_modalRunner(dialog) : dialog.exec();
}

void SetModalRunner(ModalRunner runner) { g_modalRunner = std::move(runner); }

void Wait(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    if (g_wait)
        g_wait(milliseconds);
    else
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void SetWaitFunction(WaitFunction wait) { g_wait = std::move(wait); }

void ProcessPendingEvents() { QCoreApplication::processEvents(); }

QString ProgramDirectory()
{
    return g_programDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : g_programDirectory;
}

void SetProgramDirectory(const QString &directory) { g_programDirectory = directory; }

void RegisterMainWindow(MainWindowPort *window) { g_mainWindow = window; }
MainWindowPort *MainWindow() { return g_mainWindow; }

void SetSplashStatusHandler(SplashStatusHandler handler) { g_splashStatus = std::move(handler); }

void ShowSplashStatus(const QString &text)
{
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
    if (const auto *velmError = dynamic_cast<const velm::Error *>(&error))
        ShowError(velmError->text());
    else
        ShowError(QString::fromLocal8Bit(error.what()));
}

} // namespace globalf
