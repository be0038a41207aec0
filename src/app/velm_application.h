#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace velm {

// The application object with the general error handler: an exception that reaches the
// event loop is shown with its text, and the program goes on.
//
// It also turns SIGTERM, SIGINT, SIGHUP and SIGQUIT (a logout, a shutdown, Ctrl+C, a closed
// terminal) into an unattended close:
// nobody answers questions any more, open windows are closed from the top down (so that an
// exercise stores a finished series while the tables are still open), then the main window
// closes the normal way, without its question.
class VelmApplication : public QApplication {
    Q_OBJECT
public:
    // Catches them from here on; the first thing the program does, so that a signal
    // during start-up is not the default sudden death. Safe to call more than once.
    static void catchTerminationSignals();
    // A termination signal has arrived (set by the signal handler itself).
    static bool terminationRequested();

    VelmApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // The window whose closing ends the program; null until it exists.
    void setMainWindow(QWidget *mainWindow) { m_mainWindow = mainWindow; }
    // A later start asked for this program: its main window, or the dialog open over it, comes
    // to the front, also out of the taskbar. False while there is no main window yet.
    bool raiseMainWindow();
    // What a termination signal does; runs once. Start-up calls it itself when a signal came
    // before the event loop runs.
    void closeUnattended();

private:
    QPointer<QWidget> m_mainWindow;
    bool m_closingUnattended = false;
};

} // namespace velm
