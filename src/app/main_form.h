#pragma once

#include "shared/seams.h"

#include <QMainWindow>

class QLabel;

// The program's main window: the hub of every user action. Closing it ends the program.
class TMain_Form : public QMainWindow, public globalf::MainWindowPort {
    Q_OBJECT
public:
    explicit TMain_Form(QWidget *parent = nullptr);
    ~TMain_Form() override;

    // Creation steps: settings, alias, tables, reorganisation, help pane. A failing step is
    // reported and the rest are skipped, as the program must still come up.
    void FormCreate();
    // Activation steps, run at the first showing: start mode and the first-configuration question.
    void FormActivate();
    // Closing steps: close the session, back up, final log lines.
    void FormClose();

    // MainWindowPort
    void goOnline() override;
    void showHelpPage(const QString &fileName) override;
    void showActiveShooter() override;

    bool creationSucceeded() const { return m_creationSucceeded; }

public Q_SLOTS:
    void Beenden1Click();
    void Einstellungen1Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_activated = false;
    bool m_closed = false;
    bool m_creationSucceeded = false;
};
