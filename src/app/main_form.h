#pragma once

#include "app/main_state.h"
#include "shared/seams.h"

#include <QMainWindow>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QToolButton;
class QWidget;
namespace velm {

class HelpPane;
class LogViewer;

namespace mainwin {
class BatteryGaugeWidget;
}
namespace device {
class ControllerLink;
}

// The program's main window: the hub of every user action. Closing it ends the program.
class TMain_Form : public QMainWindow, public globalf::MainWindowPort {
    Q_OBJECT
public:
    // The controller link is the program's one connection; the window shows its state.
    explicit TMain_Form(device::ControllerLink &link, QWidget *parent = nullptr);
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

    void GoOnline() { goOnline(); }
    void GoOffline();
    // The idle pass: info strip, menu states, shooter panel. Runs whenever the event loop has
    // nothing left to do, modal windows included.
    void UpdateMainWindowState();
    // The help request of F1, with the help context of the focused control or menu item.
    void FormHelp(int helpContext);

    bool creationSucceeded() const { return m_creationSucceeded; }

    // Menu items, named as in the menu design.
    QMenu *Programm1 = nullptr;
    QAction *Datensicherung1 = nullptr;
    QAction *Datenimportieren1 = nullptr;
    QAction *Datenexportieren1 = nullptr;
    QMenu *InOnlineModuswechseln1 = nullptr;
    QAction *Online1 = nullptr;
    QAction *Offline1 = nullptr;
    QAction *Beenden1 = nullptr;
    QMenu *Schtzen1 = nullptr;
    QAction *bersicht1 = nullptr;
    QAction *Hinzufgen1 = nullptr;
    QAction *Bearbeiten1 = nullptr;
    QAction *Lschen1 = nullptr;
    QAction *Auswhlen1 = nullptr;
    QAction *Listedrucken1 = nullptr;
    QMenu *Messung1 = nullptr;
    QMenu *ZFEmpfindlichkeit1 = nullptr;
    QAction *mitVorgabe1 = nullptr;
    QAction *Blindserie1 = nullptr;
    QAction *Plateau1 = nullptr;
    QAction *Abzugsgewicht1 = nullptr;
    QAction *Wiederholen1 = nullptr;
    QAction *Auswertung1 = nullptr;
    QAction *Einstellungen1 = nullptr;
    QMenu *Extras1 = nullptr;
    QAction *Bestenliste1 = nullptr;
    QAction *Schnellstartleisteanzeigen1 = nullptr;
    QAction *AkkuLadestandanzeigen1 = nullptr;
    QAction *Logfileeinsehen1 = nullptr;
    QMenu *N1 = nullptr;
    QAction *Inhalt1 = nullptr;
    QMenu *BreltimInternet1 = nullptr;
    QAction *Homepage1 = nullptr;
    QAction *FAQ1 = nullptr;
    QAction *Updates1 = nullptr;
    QAction *EMail1 = nullptr;
    QAction *Produktinformationen1 = nullptr;

    // Areas and controls.
    QWidget *Schnellstart_Panel1 = nullptr;
    QToolButton *Schnellstart_Menu_CloseButton = nullptr;
    QToolButton *Schnellstart_Menu_HelpButton = nullptr;
    QToolButton *SS_Menu_Button1 = nullptr;
    QToolButton *SS_Menu_Button2 = nullptr;
    QToolButton *SS_Menu_Button3 = nullptr;
    QToolButton *SS_Menu_Button4 = nullptr;
    QLabel *Info_Label1 = nullptr;
    QToolButton *Logo_Image1 = nullptr;
    QWidget *PersSel_Panel = nullptr;
    QLabel *PersSel_Label2 = nullptr;
    QLabel *PersSel_Label4 = nullptr;
    QToolButton *PersSelClose_Button = nullptr;
    HelpPane *Help_Panel = nullptr;
    LogViewer *LogFile_Panel = nullptr;
    // Status bar panels 0 to 4.
    QLabel *StatusPanel0 = nullptr;
    mainwin::BatteryGaugeWidget *StatusPanel1 = nullptr;
    QLabel *StatusPanel2 = nullptr;
    QLabel *StatusPanel3 = nullptr;
    QLabel *StatusPanel4 = nullptr;
    QLabel *StatusPanelData = nullptr; // shown for a station of a club: which tables it works on

public Q_SLOTS:
    void Beenden1Click();
    void Einstellungen1Click();
    void Online1Click();
    void Offline1Click();
    void bersicht1Click();
    void Hinzufgen1Click();
    void Bearbeiten1Click();
    void Lschen1Click();
    void Auswhlen1Click();
    void mitVorgabe1Click();
    void Blindserie1Click();
    void Plateau1Click();
    void Abzugsgewicht1Click();
    void Wiederholen1Click();
    void Auswertung1Click();
    void Bestenliste1Click();
    void Schnellstartleisteanzeigen1Click();
    void Schnellstart_Menu_CloseButtonClick();
    void AkkuLadestandanzeigen1Click();
    void Logfileeinsehen1Click();
    void Log_OK_ButtonClick();
    void Log_Del_ButtonClick();
    void Inhalt1Click();
    void Help_Close_Button1Click();
    void Homepage1Click();
    void FAQ1Click();
    void Updates1Click();
    void EMail1Click();
    void Produktinformationen1Click();
    void PersSelClose_ButtonClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildClientArea();
    void buildStatusBar();
    QMenu *addMenu(QMenu *parent, const QString &name, const QString &caption, int helpContext, const QString &hint);
    QAction *addItem(QMenu *menu, const QString &name, const QString &caption, const QKeySequence &shortcut, int helpContext,
                     const QString &hint);
    mainwin::LaunchOutcome launch(mainwin::Exercise exercise);
    void setStatusPanel(QLabel *panel, const QString &text);
    // Panels 2 to 4 and the gauge from the link's state.
    void showLinkState();
    void tellControllerLost();
    void setActivityLabel(const QString &text);

    bool shooterTableEmpty();

    device::ControllerLink &m_link;
    QActionGroup *m_modeGroup = nullptr;
    // The idle pass runs at every wake of the event loop (every 5 ms during a measurement);
    // the table is asked again only after a change or once a second.
    QObject *m_watchedTable = nullptr;
    bool m_tableEmptyKnown = false;
    bool m_tableEmpty = true;
    qint64 m_tableCheckedAt = 0;
    bool m_activated = false;
    bool m_closed = false;
    bool m_creationSucceeded = false;
    bool m_inIdlePass = false;
};

} // namespace velm
