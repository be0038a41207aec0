#pragma once

#include <QApplication>

// The application object with the general error handler: an exception that reaches the
// event loop is shown with its text, and the program goes on.
class VelmApplication : public QApplication {
    Q_OBJECT
public:
    VelmApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // SIGTERM and SIGINT close the main window the normal way (no question), so a logout
    // or a kill loses nothing.
    void closeMainWindowOnTerminationSignals(QWidget *mainWindow);
};
