#pragma once

#include <QString>
#include <functional>

namespace velm {

// The few doors through which the program meets the user, the clock and the main window.
// Each has a real implementation and can be replaced by tests, so that no test waits on
// the wall clock or hangs on a modal window.
namespace globalf {

// ---- Message boxes -------------------------------------------------------------------
enum class MessageKind { Error, Information, Warning, Question };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct MessageRequest {
    MessageKind kind;
    MessageButtons buttons;
    QString text; // exactly as the program words it, "\r\n" included
    QString title;
};

using MessageAnswerer = std::function<MessageAnswer(const MessageRequest &)>;

// The one function every box goes through.
MessageAnswer ShowMessage(const MessageRequest &request);
// Replace the boxes (tests); an empty function restores the real ones.
void SetMessageAnswerer(MessageAnswerer answerer);
// The real boxes, registered by the windows' library at start-up (shared/ui/user_doors.h).
// Without them a box is a line on stderr answered No / Cancel.
void SetMessageBoxes(MessageAnswerer boxes);

void ShowError(const QString &text);
void ShowInformation(const QString &text);
bool AskYesNo(const QString &text);    // true for Yes
bool AskOkCancel(const QString &text); // information box with OK and Cancel; true for OK

// ---- Waiting -------------------------------------------------------------------------
using WaitFunction = std::function<void(int milliseconds)>;
// Blocks the caller for the given time (device reply pauses, the info window).
void Wait(int milliseconds);
void SetWaitFunction(WaitFunction wait);
// Lets pending window messages run once.
void ProcessPendingEvents();

// ---- Files beside the program ----------------------------------------------------------
// The directory of the executable (logfile.txt, Backup, HtmlHelp, debug recordings).
QString ProgramDirectory();
void SetProgramDirectory(const QString &directory); // tests; empty restores the real one

// ---- The main window, as lower layers see it ------------------------------------------
class MainWindowPort {
public:
    virtual ~MainWindowPort() = default;
    // Connects to the controller (GoOnline); afterwards globalv::OfflineMode tells the outcome.
    virtual void goOnline() = 0;
    // Shows the help page file in the help pane, opening the pane if needed.
    virtual void showHelpPage(const QString &fileName) = 0;
    // Refreshes the active shooter labels from globalv.
    virtual void showActiveShooter() = 0;
};
void RegisterMainWindow(MainWindowPort *window);
MainWindowPort *MainWindow(); // may be null (tests, start-up)

// ---- Start-up status line ---------------------------------------------------------------
using SplashStatusHandler = std::function<void(const QString &)>;
void SetSplashStatusHandler(SplashStatusHandler handler);
void ShowSplashStatus(const QString &text);

// ---- Unattended close ------------------------------------------------------------------
// Set when the program is ended from outside (SIGTERM, SIGINT: a logout, a shutdown). Nobody
// is there to answer: windows then ask nothing, try nothing twice, and keep what was measured.
void SetUnattendedClose(bool on);
bool UnattendedClose();

// ---- General error report ---------------------------------------------------------------
// Shows the text of an exception that nothing else caught; the program goes on.
void ReportException(const std::exception &error);
// For anything thrown that is not a std::exception.
void ReportUnknownException();

} // namespace globalf

} // namespace velm
