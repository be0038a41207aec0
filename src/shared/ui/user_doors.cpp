/*
 * Puts windows behind the program's seams. InstallWindowDoors gives the message door a function
 * that builds a modal QMessageBox from a MessageRequest and maps the clicked button back to a
 * MessageAnswer. It gives the notice door a function that shows or hides the window from
 * TInfo_Form::instance(). ExecModal runs dialogs through a replaceable runner held in one
 * file-level variable, and falls back to QDialog::exec when none is set.
 */
#include "shared/ui/user_doors.h"

#include "shared/globalf.h"
#include "shared/product.h"
#include "shared/seams.h"
#include "shared/ui/info_form.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

namespace velm {

namespace globalf {

namespace {
ModalRunner g_modalRunner;

MessageAnswer showRealBox(const MessageRequest &request)
{
    // The box takes whatever window is active as its parent, so it stays over it; with no window
    // active it has no parent.
    QMessageBox box(QApplication::activeWindow());
    // An empty title falls back to the application's title.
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
    // Anything but the Yes button counts as No, including closing the box with Escape.
    if (request.buttons == MessageButtons::YesNo)
        return clicked == yes ? MessageAnswer::Yes : MessageAnswer::No;
    // Closing the box without pressing any button counts as Cancel.
    if (request.buttons == MessageButtons::OkCancel && (clicked == cancel || clicked == nullptr))
        return MessageAnswer::Cancel;
    // A box with only Ok answers Ok however it is closed.
    return MessageAnswer::Ok;
}
} // namespace

void InstallWindowDoors()
{
    SetMessageBoxes(showRealBox);
    SetNoticeWindow([](const QString &text) {
        // An empty text hides the notice window instead of showing a blank one.
        if (text.isEmpty())
            TInfo_Form::instance().hide();
        else
            TInfo_Form::instance().showText(text);
    });
}

int ExecModal(QDialog &dialog)
{
    // An empty runner, the default or one reset with SetModalRunner(nullptr), means a real modal
    // exec.
    return g_modalRunner ? g_modalRunner(dialog) : dialog.exec();
}

void SetModalRunner(ModalRunner runner)
{
    g_modalRunner = std::move(runner);
}

} // namespace globalf

} // namespace velm
