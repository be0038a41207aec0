/*
 * Builds and drives the main window: the menu bar, the quick-start bar, the info strip with the
 * active shooter, the help and log panes, and the status bar with port, mode and controller
 * panels. Menu items and buttons go through globalf::guarded to click handlers, which mostly set
 * globalv::ActivityText and open a window from forms() modally or launch an exercise. The state
 * that decides the window's look lives in globalv and in the ControllerLink. UpdateMainWindowState
 * runs whenever the event loop is about to wait, passes that state to mainwin::ComputeIdleState
 * and applies the result, so handlers change globals and leave the widgets to the idle pass.
 * FormCreate opens the tables, FormActivate runs once at the first showing, and FormClose runs
 * once at the end.
 */
#include "app/main_form.h"

#include "app/battery_gauge.h"
#include "app/demo_station.h"
#include "app/forms.h"
#include "app/side_panels.h"
#include "data/backup_generations.h"
#include "data/ui/club_questions.h"
#include "data/velm_d.h"
#include "device/controller_link.h"
#include "device/serial_ports.h"
#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/maker_links.h"
#include "shared/settings.h"
#include "shared/slot_guard.h"
#include "shared/station_files.h"
#include "shared/ui/accessible_value.h"
#include "shared/ui/open_link.h"
#include "shared/ui/text_colours.h"
#include "shared/ui/user_doors.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velm {

namespace {

// Dynamic property with a positive help topic, set on menus, actions, quick-start buttons and the
// window itself; helpContextOf and eventFilter read it to choose the page F1 opens.
constexpr char kHelpContext[] = "helpContext";

// Quick-start icons, drawn here so that the program carries no image files of its own.
QIcon drawIcon(int kind)
{
    // 48 by 48 to match the icon size the quick-start buttons set; filled transparent so the
    // button's own background shows around the drawing.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor navy(0, 0, 128);
    // kind is the quick-start button's index, 0 to 3, handed out in array order by
    // buildClientArea; any value outside 0 to 2 draws the weight.
    switch (kind) {
    case 0: // ZF with display: a target bar with its force bar beside it
        p.fillRect(QRect(8, 6, 12, 36), QColor(200, 200, 200));
        p.fillRect(QRect(8, 18, 12, 24), QColor(0, 170, 0));
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(4, 18, 24, 18);
        p.setPen(QPen(navy, 2));
        p.drawRect(28, 6, 14, 36);
        p.fillRect(QRect(30, 24, 11, 17), navy);
        break;
    case 1: // blind series: the bar hidden behind a closed eye
        p.setPen(QPen(navy, 3));
        // Qt counts arc angles in sixteenths of a degree, positive counter-clockwise, so a span of
        // -180*16 starting at 3 o'clock sweeps the lower half of the ellipse.
        p.drawArc(QRect(6, 14, 36, 22), 0, -180 * 16);
        // x takes the values 10, 17, 24, 31 and 38: five strokes hanging below the arc, each
        // slanting 2 pixels to the left.
        for (int x = 10; x <= 38; x += 7)
            p.drawLine(x, 30, x - 2, 38);
        break;
    case 2: { // plateau test: rise, plateau, release
        QPainterPath path(QPointF(4, 42));
        path.lineTo(16, 12);
        path.lineTo(34, 12);
        path.lineTo(44, 42);
        p.setPen(QPen(QColor(0, 120, 0), 3));
        p.drawPath(path);
        p.setPen(QPen(Qt::red, 1, Qt::DashLine));
        p.drawLine(4, 12, 44, 12);
        break;
    }
    default: { // personal trigger weight: a weight with a gram mark
        QPainterPath weight;
        weight.moveTo(14, 16);
        weight.lineTo(34, 16);
        weight.lineTo(42, 42);
        weight.lineTo(6, 42);
        weight.closeSubpath();
        p.fillPath(weight, navy);
        p.setPen(QPen(navy, 3));
        p.drawEllipse(QRect(18, 4, 12, 12));
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(14);
        p.setFont(font);
        p.drawText(QRect(6, 20, 36, 22), Qt::AlignCenter, QStringLiteral("g"));
        break;
    }
    }
    return QIcon(pixmap);
}

QPixmap drawLogo()
{
    // 96 by 19 matches the icon size Logo_Image1 sets and the fixed height of Info_Label1, so the
    // logo fills the strip's height without being scaled.
    QPixmap pixmap(96, 19);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setBold(true);
    font.setItalic(true);
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(Qt::white);
    // Right-aligned so the text ends at the strip's right edge, where the layout puts the button.
    p.drawText(pixmap.rect(), Qt::AlignRight | Qt::AlignVCenter, maker::Name().toUpper());
    return pixmap;
}

// "short|long": the long part is the status bar text, a short part the tooltip.
void applyHint(QWidget *widget, const QString &hint)
{
    // Where the bar is decides the split. "Tip|Long text" gives the tooltip "Tip" and the status
    // tip "Long text". "|Long text" (bar at 0) sets only the status tip and leaves the tooltip as
    // it was. Text without a bar becomes both tooltip and status tip.
    const int bar = hint.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        widget->setToolTip(hint);
        widget->setStatusTip(hint);
        return;
    }
    if (bar > 0)
        widget->setToolTip(hint.left(bar));
    widget->setStatusTip(hint.mid(bar + 1));
}

int helpContextOf(const QObject *object)
{
    // Walks from the widget up through its parents, and the first positive topic wins. A label
    // inside the shooter panel therefore uses its nearest ancestor with a topic, which ends at the
    // window's own 1000.
    for (; object; object = object->parent()) {
        const QVariant value = object->property(kHelpContext);
        if (value.isValid() && value.toInt() > 0)
            return value.toInt();
    }
    // The same value the constructor puts on the window, for objects that are not inside it at
    // all.
    return 1000;
}

void openLink(const QUrl &url)
{
    globalf::OpenLink(url);
}

QDialog *dialogOrNull(QDialog *dialog)
{
    return dialog;
}

} // namespace

TMain_Form::TMain_Form(device::ControllerLink &link, QWidget *parent) : QMainWindow(parent), m_link(link)
{
    setObjectName(QStringLiteral("TMain_Form"));
    // A demo must never be taken for a station's real records.
    setWindowTitle(globalf::IsDemoStation() ? QStringLiteral("VELM 2.0 [Basisversion Einzelschuß] – Demo")
                                            : QStringLiteral("VELM 2.0 [Basisversion Einzelschuß]"));
    // The topic helpContextOf reaches last when nothing between the focus widget and the window
    // carries one.
    setProperty(kHelpContext, 1000);
    // All three builders run before the aboutToBlock connection below, because the idle pass uses
    // the actions, panels and status labels they create.
    buildMenus();
    buildClientArea();
    buildStatusBar();
    // Maximised is a window manager's hint; without one the window still covers the screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    // Undone in the destructor only while the registration still points at this window.
    globalf::RegisterMainWindow(this);
    // Whoever connected or lost the controller (F5, a calibration, the device test, a
    // controller gone quiet in an exercise), the status bar follows.
    connect(&m_link, &device::ControllerLink::stateChanged, this, globalf::guarded(this, &TMain_Form::showLinkState));
    connect(&m_link, &device::ControllerLink::stateChanged, this, globalf::guarded(this, &TMain_Form::tellControllerLost));
    // The idle pass: whenever the event loop is about to wait, also inside modal windows.
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                globalf::guarded(this, &TMain_Form::UpdateMainWindowState));
}

TMain_Form::~TMain_Form()
{
    // If another window has registered since, that registration is left alone.
    if (globalf::MainWindow() == this)
        globalf::RegisterMainWindow(nullptr);
}

// ---- Building -------------------------------------------------------------------------------

QMenu *TMain_Form::addMenu(QMenu *parent, const QString &name, const QString &caption, int helpContext, const QString &hint)
{
    // A null parent puts the menu on the menu bar; otherwise it becomes a submenu of parent.
    QMenu *menu = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name + QStringLiteral("_Action"));
    // Set on the menu and on its action. helpContextOf(menu) reads the menu. eventFilter reads the
    // action when the parent menu has the submenu's entry highlighted.
    menu->setProperty(kHelpContext, helpContext);
    menu->menuAction()->setProperty(kHelpContext, helpContext);
    menu->menuAction()->setStatusTip(hint);
    // Hints go to the status bar through the status tip, not as tooltips over the open menu.
    menu->setToolTipsVisible(false);
    // Lets eventFilter see an F1 pressed while this menu is open; the key goes to the menu, not to
    // the window.
    menu->installEventFilter(this);
    return menu;
}

QAction *TMain_Form::addItem(QMenu *menu, const QString &name, const QString &caption, const QKeySequence &shortcut,
                             int helpContext, const QString &hint)
{
    // Parented to the window, not the menu, so the action lives as long as the window and its
    // shortcut works while no menu is open.
    auto *action = new QAction(caption, this);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    action->setStatusTip(hint);
    // A topic of 0 leaves the property unset. For Homepage1, for example, eventFilter then reads 0
    // from the action and falls back to the topic of the submenu that holds it.
    if (helpContext > 0)
        action->setProperty(kHelpContext, helpContext);
    if (menu)
        menu->addAction(action);
    else
        menuBar()->addAction(action);
    return action;
}

void TMain_Form::buildMenus()
{
    Programm1 = addMenu(nullptr, QStringLiteral("Programm1"), QStringLiteral("&Programm"), 1100,
                        QStringLiteral("Modus wechseln / Programm beenden"));
    Programm1->addSeparator();
    Datensicherung1 = addItem(Programm1, QStringLiteral("Datensicherung1"), QStringLiteral("&Datenarchivierung"), {}, 1110,
                              {});
    Datenimportieren1 = addItem(Programm1, QStringLiteral("Datenimportieren1"), QStringLiteral("Daten &importieren..."), {},
                                1120, {});
    Datenexportieren1 = addItem(Programm1, QStringLiteral("Datenexportieren1"), QStringLiteral("Daten &exportieren..."), {},
                                1130, {});
    for (QAction *a : {Datensicherung1, Datenimportieren1, Datenexportieren1})
        a->setEnabled(false);
    Programm1->addSeparator();
    InOnlineModuswechseln1 = addMenu(Programm1, QStringLiteral("InOnlineModuswechseln1"),
                                     QStringLiteral("&Modus wechseln..."), 1141,
                                     QStringLiteral("Gerät verbinden / trennen"));
    Online1 = addItem(InOnlineModuswechseln1, QStringLiteral("Online1"), QStringLiteral("O&nline"), QKeySequence(Qt::Key_F5),
                      1141, QStringLiteral("Verbindung zum Gerät aufbauen"));
    Offline1 = addItem(InOnlineModuswechseln1, QStringLiteral("Offline1"), QStringLiteral("O&ffline"),
                       QKeySequence(Qt::Key_F6), 1141, QStringLiteral("Verbindung zum Gerät trennen"));
    // An exclusive group unchecks the other item whenever one is checked. Offline1 starts checked
    // to match the "Modus : Offline" panel, and the idle pass keeps the check in step from then
    // on.
    m_modeGroup = new QActionGroup(this);
    m_modeGroup->setExclusive(true);
    for (QAction *a : {Online1, Offline1}) {
        a->setCheckable(true);
        m_modeGroup->addAction(a);
    }
    Offline1->setChecked(true);
    Programm1->addSeparator();
    Beenden1 = addItem(Programm1, QStringLiteral("Beenden1"), QStringLiteral("&Beenden"),
                       QKeySequence(QStringLiteral("Ctrl+B")), 1150, QStringLiteral("Programm beenden"));

    Schtzen1 = addMenu(nullptr, QStringLiteral("Schtzen1"), QStringLiteral("&Schützen"), 1200,
                       QStringLiteral("Schützenverwaltung"));
    bersicht1 = addItem(Schtzen1, QStringLiteral("bersicht1"), QStringLiteral("Üb&ersicht"),
                        QKeySequence(QStringLiteral("Ctrl+U")), 1210, QStringLiteral("Schützenübersicht"));
    Hinzufgen1 = addItem(Schtzen1, QStringLiteral("Hinzufgen1"), QStringLiteral("&Hinzufügen"), QKeySequence(Qt::Key_F2),
                         1220, QStringLiteral("Neuen Schützen zur Datenbank hinzufügen"));
    Bearbeiten1 = addItem(Schtzen1, QStringLiteral("Bearbeiten1"), QStringLiteral("&Bearbeiten"), {}, 1230,
                          QStringLiteral("Schützendaten bearbeiten"));
    Lschen1 = addItem(Schtzen1, QStringLiteral("Lschen1"), QStringLiteral("&Löschen"), {}, 1240,
                      QStringLiteral("Schützen aus Datenbank entfernen"));
    Schtzen1->addSeparator();
    Auswhlen1 = addItem(Schtzen1, QStringLiteral("Auswhlen1"), QStringLiteral("&Auswählen..."),
                        QKeySequence(QStringLiteral("Ctrl+A")), 1250, QStringLiteral("Schützen für Messung auswählen"));
    Schtzen1->addSeparator();
    Listedrucken1 = addItem(Schtzen1, QStringLiteral("Listedrucken1"), QStringLiteral("Liste &drucken"), {}, 1260, {});
    Listedrucken1->setEnabled(false);

    Messung1 = addMenu(nullptr, QStringLiteral("Messung1"), QStringLiteral("&Messung"), 1300,
                       QStringLiteral("Versuchsauswahl"));
    ZFEmpfindlichkeit1 = addMenu(Messung1, QStringLiteral("ZFEmpfindlichkeit1"), QStringLiteral("&ZF Empfindlichkeit"), 1310,
                                 QStringLiteral("Zeigefingerempfindlichkeit bestimmen"));
    mitVorgabe1 = addItem(ZFEmpfindlichkeit1, QStringLiteral("mitVorgabe1"), QStringLiteral("mit &Vorgabe"), {}, 1310,
                          QStringLiteral("mit graphischer Sollvorgabe"));
    Blindserie1 = addItem(ZFEmpfindlichkeit1, QStringLiteral("Blindserie1"), QStringLiteral("&Blindserie"), {}, 1310,
                          QStringLiteral("ohne graphische Sollvorgabe"));
    Plateau1 = addItem(Messung1, QStringLiteral("Plateau1"), QStringLiteral("&Plateautest"), {}, 1320,
                       QStringLiteral("Plateautest durchführen"));
    Abzugsgewicht1 = addItem(Messung1, QStringLiteral("Abzugsgewicht1"), QStringLiteral("&Abzugsgewicht"), {}, 1330,
                             QStringLiteral("persönliches Abzugsgewicht bestimmen"));
    Messung1->addSeparator();
    Wiederholen1 = addItem(Messung1, QStringLiteral("Wiederholen1"), QStringLiteral("&wiederholen"),
                           QKeySequence(QStringLiteral("Ctrl+F3")), 1300, QStringLiteral("letzte Messung wiederholen"));
    // Starts disabled; the idle pass enables it from s.repeatEnabled.
    Wiederholen1->setEnabled(false);

    Auswertung1 = addItem(nullptr, QStringLiteral("Auswertung1"), QStringLiteral("&Auswertung"), {}, 1400,
                          QStringLiteral("Versuchsauswertung"));
    Einstellungen1 = addItem(nullptr, QStringLiteral("Einstellungen1"), QStringLiteral("&Einstellungen"), {}, 1500,
                             QStringLiteral("Programmeinstellungen"));

    Extras1 = addMenu(nullptr, QStringLiteral("Extras1"), QStringLiteral("E&xtras"), 1600,
                      QStringLiteral("Bestenliste / Logfile"));
    Bestenliste1 = addItem(Extras1, QStringLiteral("Bestenliste1"), QStringLiteral("&Bestenliste"), {}, 1600,
                           QStringLiteral("Bestenliste zusammenstellen"));
    Extras1->addSeparator();
    Schnellstartleisteanzeigen1 = addItem(Extras1, QStringLiteral("Schnellstartleisteanzeigen1"),
                                          QStringLiteral("&Schnellstartleiste anzeigen"), QKeySequence(Qt::Key_F10), 1600,
                                          QStringLiteral("Schnellstartleiste aktivieren"));
    AkkuLadestandanzeigen1 = addItem(Extras1, QStringLiteral("AkkuLadestandanzeigen1"),
                                     QStringLiteral("&Akkustand anzeigen"), QKeySequence(Qt::Key_F12), 1600,
                                     QStringLiteral("Akku-Restbetriebsdauer anzeigen"));
    Logfileeinsehen1 = addItem(Extras1, QStringLiteral("Logfileeinsehen1"), QStringLiteral("&Logfile einsehen"),
                               QKeySequence(QStringLiteral("Ctrl+L")), 1600, QStringLiteral("Logfile einsehen / löschen"));

    N1 = addMenu(nullptr, QStringLiteral("N1"), QStringLiteral("&?"), 1000, QStringLiteral("Hilfe"));
    Inhalt1 = addItem(N1, QStringLiteral("Inhalt1"), QStringLiteral("&Inhalt"), {}, 1000, QStringLiteral("Übersicht"));
    BreltimInternet1 = addMenu(N1, QStringLiteral("BreltimInternet1"), QStringLiteral("&Brelt im WWW"), 1000,
                               QStringLiteral("Verbindung zur Webseite"));
    Homepage1 = addItem(BreltimInternet1, QStringLiteral("Homepage1"), QStringLiteral("&Homepage"), {}, 0,
                        maker::Homepage().toString());
    FAQ1 = addItem(BreltimInternet1, QStringLiteral("FAQ1"), QStringLiteral("&FAQ"), {}, 0, maker::FaqPage().toString());
    Updates1 = addItem(BreltimInternet1, QStringLiteral("Updates1"), QStringLiteral("&Updates"), {}, 0,
                       maker::DownloadPage().toString());
    BreltimInternet1->addSeparator();
    EMail1 = addItem(BreltimInternet1, QStringLiteral("EMail1"), QStringLiteral("&E-Mail"), {}, 0, maker::InfoMailAddress());
    N1->addSeparator();
    Produktinformationen1 = addItem(N1, QStringLiteral("Produktinformationen1"), QStringLiteral("Info"), {}, 1000,
                                    QStringLiteral("Produktinformation"));

    // One table of action and handler pairs, so that every menu item gets its slot the same way.
    const std::initializer_list<std::pair<QAction *, void (TMain_Form::*)()>> handlers = {
        {Online1, &TMain_Form::Online1Click},
        {Offline1, &TMain_Form::Offline1Click},
        {Beenden1, &TMain_Form::Beenden1Click},
        {bersicht1, &TMain_Form::bersicht1Click},
        {Hinzufgen1, &TMain_Form::Hinzufgen1Click},
        {Bearbeiten1, &TMain_Form::Bearbeiten1Click},
        {Lschen1, &TMain_Form::Lschen1Click},
        {Auswhlen1, &TMain_Form::Auswhlen1Click},
        {mitVorgabe1, &TMain_Form::mitVorgabe1Click},
        {Blindserie1, &TMain_Form::Blindserie1Click},
        {Plateau1, &TMain_Form::Plateau1Click},
        {Abzugsgewicht1, &TMain_Form::Abzugsgewicht1Click},
        {Wiederholen1, &TMain_Form::Wiederholen1Click},
        {Auswertung1, &TMain_Form::Auswertung1Click},
        {Einstellungen1, &TMain_Form::Einstellungen1Click},
        {Bestenliste1, &TMain_Form::Bestenliste1Click},
        {Schnellstartleisteanzeigen1, &TMain_Form::Schnellstartleisteanzeigen1Click},
        {AkkuLadestandanzeigen1, &TMain_Form::AkkuLadestandanzeigen1Click},
        {Logfileeinsehen1, &TMain_Form::Logfileeinsehen1Click},
        {Inhalt1, &TMain_Form::Inhalt1Click},
        {Homepage1, &TMain_Form::Homepage1Click},
        {FAQ1, &TMain_Form::FAQ1Click},
        {Updates1, &TMain_Form::Updates1Click},
        {EMail1, &TMain_Form::EMail1Click},
        {Produktinformationen1, &TMain_Form::Produktinformationen1Click},
    };
    // Each slot runs wrapped in globalf::guarded, as does every other slot connected in this file.
    for (const auto &[action, handler] : handlers)
        connect(action, &QAction::triggered, this, globalf::guarded(this, handler));
}

void TMain_Form::buildClientArea()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Info strip: the activity text on the inactive caption colour, the logo at its right end.
    auto *strip = new QWidget(central);
    strip->setObjectName(QStringLiteral("Info_Panel"));
    strip->setAutoFillBackground(true);
    QPalette stripPalette = strip->palette();
    // Copies the window palette's inactive highlight colour into the strip's own palette;
    // setAutoFillBackground makes the strip paint it behind the label and the logo.
    stripPalette.setColor(QPalette::Window, palette().color(QPalette::Inactive, QPalette::Highlight));
    strip->setPalette(stripPalette);
    Info_Label1 = new QLabel(strip);
    Info_Label1->setObjectName(QStringLiteral("Info_Label1"));
    Info_Label1->setFixedHeight(19);
    SetReadableTextColour(Info_Label1, Qt::white);
    Logo_Image1 = new QToolButton(strip);
    Logo_Image1->setObjectName(QStringLiteral("Logo_Image1"));
    Logo_Image1->setAutoRaise(true);
    Logo_Image1->setIcon(QIcon(drawLogo()));
    Logo_Image1->setIconSize(QSize(96, 19));
    Logo_Image1->setCursor(Qt::PointingHandCursor);
    Logo_Image1->setAccessibleName(maker::Name());
    applyHint(Logo_Image1, maker::Homepage().toString());
    // Clicking the logo does the same as the Homepage1 menu item, and writes the same log line.
    connect(Logo_Image1, &QToolButton::clicked, this, globalf::guarded(this, &TMain_Form::Homepage1Click));
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(4, 0, 0, 0);
    stripLayout->addWidget(Info_Label1, 1);
    stripLayout->addWidget(Logo_Image1);
    outer->addWidget(strip);

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    outer->addLayout(body, 1);

    // Quick-start bar.
    Schnellstart_Panel1 = new QWidget(central);
    Schnellstart_Panel1->setObjectName(QStringLiteral("Schnellstart_Panel1"));
    // Fixed at 105 pixels. For that reason the button texts below carry their own line breaks.
    Schnellstart_Panel1->setFixedWidth(105);
    Schnellstart_Panel1->setAccessibleName(QStringLiteral("Schnellstart"));
    auto *barLayout = new QVBoxLayout(Schnellstart_Panel1);
    barLayout->setContentsMargins(2, 2, 2, 2);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Schnellstart"), Schnellstart_Panel1);
    QFont small = title->font();
    // The title is shrunk to three quarters of the default point size so it fits beside the two
    // 16-pixel buttons.
    small.setPointSizeF(small.pointSizeF() * 0.75);
    title->setFont(small);
    titleRow->setSpacing(0);
    Schnellstart_Menu_HelpButton = new QToolButton(Schnellstart_Panel1);
    Schnellstart_Menu_HelpButton->setObjectName(QStringLiteral("Schnellstart_Menu_HelpButton"));
    Schnellstart_Menu_HelpButton->setText(QStringLiteral("?"));
    Schnellstart_Menu_HelpButton->setAccessibleName(QStringLiteral("Hilfe"));
    Schnellstart_Menu_HelpButton->setAutoRaise(true);
    Schnellstart_Menu_HelpButton->setEnabled(false);
    Schnellstart_Menu_CloseButton = new QToolButton(Schnellstart_Panel1);
    Schnellstart_Menu_CloseButton->setObjectName(QStringLiteral("Schnellstart_Menu_CloseButton"));
    Schnellstart_Menu_CloseButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    Schnellstart_Menu_CloseButton->setAccessibleName(QStringLiteral("Schnellstartleiste verbergen"));
    Schnellstart_Menu_CloseButton->setAutoRaise(true);
    applyHint(Schnellstart_Menu_CloseButton, QStringLiteral("|Schnellstartleiste verbergen"));
    connect(Schnellstart_Menu_CloseButton, &QToolButton::clicked, this,
            globalf::guarded(this, &TMain_Form::Schnellstart_Menu_CloseButtonClick));
    for (QToolButton *b : {Schnellstart_Menu_HelpButton, Schnellstart_Menu_CloseButton})
        b->setFixedSize(16, 16);
    titleRow->addWidget(title, 1);
    titleRow->addWidget(Schnellstart_Menu_HelpButton);
    titleRow->addWidget(Schnellstart_Menu_CloseButton);
    barLayout->addLayout(titleRow);

    // member points at the field that receives the button, so the loop below can create all four
    // and still fill the named members.
    struct QuickButton {
        QToolButton **member;
        const char *name;
        QString caption;
        QString wrapped;
        void (TMain_Form::*handler)();
    };
    // caption is the accessible name and the status tip. wrapped is the visible text, with line
    // breaks chosen for the narrow bar.
    const QuickButton buttons[] = {
        {&SS_Menu_Button1, "SS_Menu_Button1", QStringLiteral("ZF Messung (mit Anzeige)"),
         QStringLiteral("ZF Messung\n(mit Anzeige)"), &TMain_Form::mitVorgabe1Click},
        {&SS_Menu_Button2, "SS_Menu_Button2", QStringLiteral("ZF Messung (ohne Anzeige)"),
         QStringLiteral("ZF Messung\n(ohne Anzeige)"), &TMain_Form::Blindserie1Click},
        {&SS_Menu_Button3, "SS_Menu_Button3", QStringLiteral("Plateautest"), QStringLiteral("Plateautest"),
         &TMain_Form::Plateau1Click},
        {&SS_Menu_Button4, "SS_Menu_Button4", QStringLiteral("Persönliches Abzugsgewicht bestimmen"),
         QStringLiteral("Persönliches\nAbzugsgewicht\nbestimmen"), &TMain_Form::Abzugsgewicht1Click},
    };
    int index = 0;
    for (const QuickButton &b : buttons) {
        auto *button = new QToolButton(Schnellstart_Panel1);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setText(b.wrapped);
        button->setAccessibleName(b.caption);
        // index++ passes 0 to 3 in array order, so each button gets the drawing made for its
        // exercise in drawIcon.
        button->setIcon(drawIcon(index++));
        button->setIconSize(QSize(48, 48));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setStatusTip(b.caption);
        connect(button, &QToolButton::clicked, this, globalf::guarded(this, b.handler));
        *b.member = button;
        barLayout->addWidget(button);
    }
    barLayout->addStretch();
    // The same topics as the matching menu items: 1310 for both ZF variants (mitVorgabe1,
    // Blindserie1), 1320 for Plateau1, 1330 for Abzugsgewicht1.
    SS_Menu_Button1->setProperty(kHelpContext, 1310);
    SS_Menu_Button2->setProperty(kHelpContext, 1310);
    SS_Menu_Button3->setProperty(kHelpContext, 1320);
    SS_Menu_Button4->setProperty(kHelpContext, 1330);
    body->addWidget(Schnellstart_Panel1);

    // Client area: the active shooter panel, then the help pane and the log viewer.
    auto *client = new QVBoxLayout;
    client->setContentsMargins(4, 4, 4, 4);
    body->addLayout(client, 1);

    PersSel_Panel = new QWidget(central);
    PersSel_Panel->setObjectName(QStringLiteral("PersSel_Panel"));
    auto *shooterLayout = new QHBoxLayout(PersSel_Panel);
    auto *caption1 = new QLabel(QStringLiteral("Aktiver Schütze"), PersSel_Panel);
    PersSel_Label2 = new QLabel(PersSel_Panel);
    PersSel_Label2->setObjectName(QStringLiteral("PersSel_Label2"));
    // The buddy ties each caption to the value label it names.
    caption1->setBuddy(PersSel_Label2);
    auto *caption3 = new QLabel(QStringLiteral("Trainingsrunden"), PersSel_Panel);
    PersSel_Label4 = new QLabel(PersSel_Panel);
    PersSel_Label4->setObjectName(QStringLiteral("PersSel_Label4"));
    caption3->setBuddy(PersSel_Label4);
    QFont bold = PersSel_Label2->font();
    bold.setBold(true);
    PersSel_Label2->setFont(bold);
    PersSel_Label4->setFont(bold);
    velm::SetValueCaption(PersSel_Label2, QStringLiteral("Aktiver Schütze"));
    velm::SetValueCaption(PersSel_Label4, QStringLiteral("Trainingsrunden"));
    PersSelClose_Button = new QToolButton(PersSel_Panel);
    PersSelClose_Button->setObjectName(QStringLiteral("PersSelClose_Button"));
    PersSelClose_Button->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    PersSelClose_Button->setAutoRaise(true);
    PersSelClose_Button->setAccessibleName(QStringLiteral("Aktiven Schützen deaktivieren"));
    applyHint(PersSelClose_Button, QStringLiteral("|Aktiven Schützen deaktivieren"));
    connect(PersSelClose_Button, &QToolButton::clicked, this, globalf::guarded(this, &TMain_Form::PersSelClose_ButtonClick));
    shooterLayout->addWidget(caption1);
    shooterLayout->addWidget(PersSel_Label2);
    shooterLayout->addSpacing(24);
    shooterLayout->addWidget(caption3);
    shooterLayout->addWidget(PersSel_Label4);
    shooterLayout->addStretch();
    shooterLayout->addWidget(PersSelClose_Button);
    // Hidden until the idle pass finds s.shooterPanelVisible set.
    PersSel_Panel->hide();
    client->addWidget(PersSel_Panel);

    // The help pane and the log viewer stay hidden until showHelpPage or Logfileeinsehen1Click
    // shows them; each offers a way to close itself, wired just below.
    Help_Panel = new HelpPane(central);
    Help_Panel->hide();
    connect(Help_Panel, &HelpPane::closeRequested, this, globalf::guarded(this, &TMain_Form::Help_Close_Button1Click));
    client->addWidget(Help_Panel, 1);
    LogFile_Panel = new LogViewer(central);
    LogFile_Panel->hide();
    // The viewer's OK_Button and Del_Button go to the window's handlers, which also clear
    // CaptionPinned.
    connect(LogFile_Panel->OK_Button, &QPushButton::clicked, this, globalf::guarded(this, &TMain_Form::Log_OK_ButtonClick));
    connect(LogFile_Panel->Del_Button, &QPushButton::clicked, this,
            globalf::guarded(this, &TMain_Form::Log_Del_ButtonClick));
    client->addWidget(LogFile_Panel, 1);
    client->addStretch();

    setCentralWidget(central);
}

void TMain_Form::buildStatusBar()
{
    auto *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    // Receives every status tip through event(); it takes the stretch so the permanent panels stay
    // on the right.
    StatusPanel0 = new QLabel(bar);
    StatusPanel0->setObjectName(QStringLiteral("StatusBar1_Panel0"));
    StatusPanel1 = new mainwin::BatteryGaugeWidget(bar);
    // makePanel builds one sunken, centred panel label with a minimum width.
    auto makePanel = [bar](const char *name, int width, const QString &text) {
        auto *label = new QLabel(text, bar);
        label->setObjectName(QString::fromLatin1(name));
        // At least the designed width; wider when a font needs it for "Port : COM1,9600".
        label->setMinimumWidth(width);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        return label;
    };
    StatusPanel2 = makePanel("StatusBar1_Panel2", 100, QStringLiteral("Port:unbekannt"));
    StatusPanel3 = makePanel("StatusBar1_Panel3", 100, QStringLiteral("Modus : Offline"));
    StatusPanel4 = makePanel("StatusBar1_Panel4", 110, QStringLiteral("PIC : unbekannt"));
    bar->addWidget(StatusPanel0, 1);
    bar->addPermanentWidget(StatusPanel1);
    bar->addPermanentWidget(StatusPanel2);
    bar->addPermanentWidget(StatusPanel3);
    bar->addPermanentWidget(StatusPanel4);
    // Hidden unless FormCreate finds a club server.
    StatusPanelData = makePanel("StatusBar1_PanelData", 110, QString());
    StatusPanelData->hide();
    // Added last, so it appears to the right of the PIC panel.
    bar->addPermanentWidget(StatusPanelData);
    setStatusBar(bar);
}

// ---- Creation, activation, closing ----------------------------------------------------------

void TMain_Form::FormCreate()
{
    // The settings are loaded first, since the reorganisation switch read below comes from them.
    // Any std::exception from the settings, the log or the tables goes to ReportException and
    // leaves m_creationSucceeded false.
    try {
        globalf::LoadSettings();
        globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden MF"));
        velm_d::TData &data = *velm_d::TData::instance();
        data.PrepareAlias();
        velm_d::club::openTablesAsking(data);
        // The data panel is used only when a club server is set up.
        if (data.clubServer()) {
            // A coach must see at a glance whether results go to the club or stay here, also
            // when the server goes away (or comes back) within the session.
            auto showTarget = [this, d = &data] {
                velm_d::TData &data = *d;
                if (!data.clubServer())
                    return;
                const QString server = data.clubServer()->shown();
                // Three cases. Series that go to the club show "Verein". Series kept at the
                // station show "Station", with a tooltip telling whether the club database refused
                // the last series (still on the club database) or was not reachable at start.
                StatusPanelData->setText(data.seriesGoToClub() ? QStringLiteral("Daten : Verein")
                                                               : QStringLiteral("Daten : Station"));
                StatusPanelData->setToolTip(
                    data.seriesGoToClub() ? QStringLiteral("Vereinsdatenbank %1").arg(server)
                    : data.onClubDatabase()
                        ? QStringLiteral("Tabellen dieser Station; die Vereinsdatenbank %1 hat die letzte Meßreihe "
                                         "nicht angenommen")
                              .arg(server)
                        : QStringLiteral("Tabellen dieser Station; die Vereinsdatenbank %1 war beim Start nicht "
                                         "erreichbar")
                              .arg(server));
            };
            showTarget();
            // StatusPanelData is the context object, so the connection ends when the label is
            // destroyed.
            connect(&data, &velm_d::TData::dataTargetChanged, StatusPanelData, globalf::guarded(showTarget));
            StatusPanelData->show();
        }
        // Runs only when the setting asks for it, and only after the tables are open.
        if (velm::settings().general().reorgEnabled())
            data.ReorganiseTables();
        globalv::CaptionPinned = false;
        globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden MF"));
        globalv::HelpVisible = false;
        // Reached only when every step above finished without throwing.
        m_creationSucceeded = true;
    } catch (const std::exception &error) {
        globalf::ReportException(error);
    }
}

void TMain_Form::FormActivate()
{
    // Once, at the first showing: repeating these steps each time a modal window closes
    // would drop a connection the user just made and ask the configuration question again
    // and again.
    if (m_activated)
        return;
    // Set before anything below, so a modal window opened here can close without running this
    // method again.
    m_activated = true;
    // The connection is made first, unless the settings say to start offline.
    if (!velm::settings().general().startOffline())
        goOnline();
    // The && stops early: the question comes only while the sensor is not calibrated, and the
    // configuration window opens only on a Yes.
    if (!velm::settings().sensor().isCalibrated()
        && globalf::AskYesNo(QStringLiteral(
            "Das VELM wurde noch nicht vollständig\r\nkonfiguriert. Bevor nicht alle Einstellungen vorgenommen\r\n"
            "worden sind, kann es zu fehlerhaften Meßergebnissen\r\nkommen.\r\n\r\nKonfiguration jetzt starten ?")))
        Einstellungen1Click();
}

void TMain_Form::FormClose()
{
    // A second closeEvent would close the session a second time and make another backup.
    if (m_closed)
        return;
    m_closed = true;
    const QString backupDirectory = velm_d::backup::BackupDirectory();
    velm_d::TData *data = velm_d::TData::instance();
    // The session is closed before the backup is taken.
    if (data)
        data->CloseSession();
    // A club database is backed up as a whole by the club (velm-cli backup), not by each station.
    if (data && velm::settings().general().backupEnabled()
        && (data->onClubDatabase() || globalf::CheckBackupDirectory(backupDirectory))) {
        try {
            data->BackupTables(backupDirectory);
        } catch (const std::exception &error) {
            globalf::ReportException(error);
        }
    }
    globalf::WriteLog(QStringLiteral("Ausführen : Programm beenden"));
    globalf::WriteLog(QString());
}

// ---- Online and offline -------------------------------------------------------------------

void TMain_Form::setStatusPanel(QLabel *panel, const QString &text)
{
    // Text is set only when it changed, and the battery gauge is refreshed with every panel
    // update.
    if (panel->text() != text)
        panel->setText(text);
    StatusPanel1->refresh();
}

void TMain_Form::setActivityLabel(const QString &text)
{
    if (Info_Label1->text() != text)
        Info_Label1->setText(text);
}

// Declared ahead of goOnline, which calls it; it is defined after goOnline.
static device::ConnectOutcome searchForController(device::ControllerLink &link, const device::ConnectOutcome &failed);

void TMain_Form::goOnline()
{
    // Pinned for the whole attempt; the idle pass receives it as captionPinned until the last line
    // of this method.
    globalv::CaptionPinned = true;
    globalv::ActivityText = QStringLiteral("Verbinden mit VELM...");
    setActivityLabel(globalv::ActivityText);
    // The repaint and the pending events put "Verbinden mit VELM..." on screen before
    // connectController can block.
    Info_Label1->repaint();
    globalf::ProcessPendingEvents();

    device::ConnectOutcome outcome = m_link.connectController();
    bool told = false;
    // told records whether the user has already heard about this failure. Example: in a demo whose
    // simulator window was closed, answering No keeps told true, so no second error follows.
    // Answering Yes retries once, and a failure of that retry is shown like any other.
    if (!outcome.online() && demo::SimulatorWindowClosed()) {
        // The demo's device went with the simulator's window: that, not the port, is the news.
        told = true;
        if (demo::OfferSimulatorRestart()) {
            outcome = m_link.connectController();
            told = false; // a failure of the new attempt is told as any other
        }
    } else if (device::ShouldOfferControllerSearch(outcome)) {
        told = true;
        outcome = searchForController(m_link, outcome);
    }
    // After PortFailed the port panel keeps its old text.
    if (outcome.result != device::ConnectResult::PortFailed)
        setStatusPanel(StatusPanel2,
                       QStringLiteral("Port : ") + m_link.portName() + QStringLiteral(",") + m_link.baudRateText());
    if (!outcome.online() && !told) {
        // The port's own text when it could not be opened; the link has logged the failure.
        globalf::ShowError(outcome.result == device::ConnectResult::PortFailed
                               ? outcome.portError
                               : QStringLiteral("\r\nFehler beim Verbindungsaufbau zum Gerät."));
    }
    StatusPanel1->refresh();
    globalv::CaptionPinned = false;
}

// A new station whose default ports are absent, with adapters present: the controller is looked
// for on them, and the user decides whether the one that answers becomes the port's device.
static device::ConnectOutcome searchForController(device::ControllerLink &link, const device::ConnectOutcome &failed)
{
    // The port and controller model come from the settings. The search covers only the adapters
    // listed by device::SearchCandidates.
    const int port = velm::settings().controller().portIndex();
    const int model = velm::settings().controller().modelIndex();
    const QString portName = Velm_IO::ComPortNames.value(port);
    // Each No, and a search that finds nothing, returns the original outcome unchanged, so
    // goOnline reports no further error.
    if (!globalf::AskYesNo(
            failed.portError
            + QStringLiteral("\r\n\r\nAuch an der anderen Schnittstelle ist kein Gerät vorhanden. Soll das Programm "
                             "an den angeschlossenen Adaptern nach dem Controller suchen ?")))
        return failed;
    globalf::ProcessPendingEvents();
    const QStringList candidates = device::SearchCandidates();
    const QString found = link.findController(port, model, candidates);
    if (found.isEmpty()) {
        globalf::ShowError(QStringLiteral("\r\nAn keinem der angeschlossenen Adapter (%1) antwortet ein Controller %2.\r\n"
                                          "Ist er eingeschaltet, und ist unter Einstellungen der richtige Controllertyp "
                                          "gewählt?")
                               .arg(candidates.join(QStringLiteral(", ")), Velm_IO::ControllerModelNames.value(model)));
        return failed;
    }
    if (!globalf::AskYesNo(QStringLiteral("\r\nDer Controller antwortet an %1.\r\n\r\nDiese Schnittstelle als %2 "
                                          "verwenden ?")
                               .arg(found, portName)))
        return failed;
    // The found path is stored as the port's device before the connection, so later starts use it
    // even if this attempt fails.
    Velm_IO::StoreDevicePath(port, found);
    const device::ConnectOutcome outcome = link.connectControllerAt(port, model, found);
    if (!outcome.online())
        globalf::ShowError(outcome.result == device::ConnectResult::PortFailed
                               ? outcome.portError
                               : QStringLiteral("\r\nFehler beim Verbindungsaufbau zum Gerät."));
    return outcome;
}

void TMain_Form::GoOffline()
{
    globalf::WriteLog(QStringLiteral("Ausführen : Verbindung abbauen (OFFLINE-Modus)"));
    m_link.disconnectController();
    // Updates the panels at once. If the link also emits stateChanged, showLinkState runs again
    // with the same texts, which setStatusPanel leaves as they are.
    showLinkState();
}

void TMain_Form::showLinkState()
{
    // Called on every stateChanged, so the panels follow the link whoever changed it.
    if (m_link.isOnline()) {
        // The gauge shows the controller that is connected, whoever connected it (F5, a
        // calibration, the device test); the link signals before anyone starts a stream.
        globalv::BatteryVoltage = Velm_IO::ReadBatteryVoltage();
        setStatusPanel(StatusPanel2,
                       QStringLiteral("Port : ") + m_link.portName() + QStringLiteral(",") + m_link.baudRateText());
        setStatusPanel(StatusPanel3, QStringLiteral("Modus : Online"));
        setStatusPanel(StatusPanel4, QStringLiteral("PIC : ") + m_link.serialNumber());
    } else {
        setStatusPanel(StatusPanel2, QStringLiteral("Port : unbekannt"));
        setStatusPanel(StatusPanel3, QStringLiteral("Modus : Offline"));
        setStatusPanel(StatusPanel4, QStringLiteral("PIC : unbekannt"));
    }
}

void TMain_Form::tellControllerLost()
{
    // A window that was using the controller (an exercise, a calibration, the device test)
    // tells the loss in its own words; an idle station must not lose it to the status bar.
    if (m_link.isOnline() || m_link.lastLoss() == device::LossReason::None || QApplication::activeModalWidget())
        return;
    // After the signal has gone round: the link finishes its own work before a box waits.
    QTimer::singleShot(0, this, globalf::guarded([this] {
                           // Checked again because the state can change between the signal and the
                           // timer: a reconnect, or a modal window opened in the meantime.
                           if (m_link.isOnline() || QApplication::activeModalWidget())
                               return;
                           // The demo's device went with the simulator's window: offered back at once.
                           if (demo::SimulatorWindowClosed()) {
                               // On Yes the connection is made again at once. Either way, the idle
                               // pass then sets the mode items from what happened.
                               if (demo::OfferSimulatorRestart())
                                   goOnline();
                               UpdateMainWindowState();
                               return;
                           }
                           globalf::ShowError(
                               m_link.lossMessage()
                               + QStringLiteral("\r\nDas Programm arbeitet offline weiter; mit F5 (Online) "
                                                "verbinden Sie neu, sobald das Gerät wieder angeschlossen ist."));
                       }));
}

void TMain_Form::Online1Click()
{
    // globalv::OfflineMode decides, not the item's check mark, which the exclusive group already
    // changed on the click.
    if (globalv::OfflineMode)
        goOnline();
    else
        globalf::ShowInformation(QStringLiteral("\r\nSie befinden sich bereits im ONLINE-Modus."));
    // Runs even when the connection failed, so the mode items and the enabled items are worked out
    // again from the state the click left.
    UpdateMainWindowState();
}

void TMain_Form::Offline1Click()
{
    if (globalv::OfflineMode)
        globalf::ShowInformation(QStringLiteral("\r\nSie befinden sich bereits im OFFLINE-Modus."));
    else
        GoOffline();
    UpdateMainWindowState();
}

// ---- Shooters -----------------------------------------------------------------------------

void TMain_Form::showActiveShooter()
{
    // First name, a space, then the name, as Auswertung1Click also builds it.
    PersSel_Label2->setText(globalv::ActiveShooterFirstName + QLatin1Char(' ') + globalv::ActiveShooterName);
    PersSel_Label4->setText(QString::number(globalv::ActiveShooterRounds));
}

void TMain_Form::bersicht1Click()
{
    globalv::ActivityText = QStringLiteral("Schützenübersicht");
    // A window not built yet stays null in forms() and is skipped.
    if (QDialog *d = forms().pers)
        globalf::ExecModal(*d);
}

void TMain_Form::Hinzufgen1Click()
{
    globalv::ActivityText = QStringLiteral("Neuen Schützen hinzufügen");
    if (QDialog *d = forms().persNeu)
        globalf::ExecModal(*d);
}

// The shooter commands of this menu mean the active shooter, wherever the shooter
// overview left the table's current row.
static void standOnActiveShooter(velm_d::TData &data)
{
    // Only with an active shooter whose number is positive; otherwise the table stays on the row
    // the overview left.
    if (globalv::ShooterActive && globalv::ActiveShooterNumber > 0)
        data.PersTable().setCurrent(globalv::ActiveShooterNumber);
}

void TMain_Form::Bearbeiten1Click()
{
    globalv::ActivityText = QStringLiteral("Aktiven Schützen bearbeiten...");
    if (velm_d::TData *data = velm_d::TData::instance())
        standOnActiveShooter(*data);
    // After the dialog, the selected row is made the active shooter again through
    // velm_d::ActivateSelectedShooter, but only while the data object still exists.
    if (QDialog *d = forms().persEdit) {
        globalf::ExecModal(*d);
        if (velm_d::TData::instance())
            velm_d::ActivateSelectedShooter();
    }
}

void TMain_Form::Lschen1Click()
{
    velm_d::TData *data = velm_d::TData::instance();
    if (!data)
        return;
    standOnActiveShooter(*data);
    // The row the delete acts on: the active shooter if there is one, else the overview's current
    // row. Nothing happens when no row is current.
    const std::optional<velm_d::Shooter> shooter = data->PersTable().current();
    if (!shooter)
        return;
    if (!globalf::AskYesNo(QStringLiteral("\r\nSchütze ") + shooter->vorname + QLatin1Char(' ') + shooter->name
                           + QStringLiteral(" wirklich löschen ?")))
        return;
    globalf::WriteLog(QStringLiteral("Ausführen : [Start] Datensatz löschen"));
    try {
        // A failed removal is only logged, with no message to the user.
        data->PersTable().remove(shooter->nummer);
    } catch (const std::exception &) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Datensatz löschen"));
    }
    // Cleared after both a removal and a logged failure; the idle pass then hides the shooter
    // panel as ComputeIdleState decides.
    globalv::ShooterActive = false;
    UpdateMainWindowState();
}

void TMain_Form::Auswhlen1Click()
{
    globalv::ActivityText = QStringLiteral("Schütze auswählen");
    if (QDialog *d = forms().persSel)
        globalf::ExecModal(*d);
}

void TMain_Form::PersSelClose_ButtonClick()
{
    globalv::ShooterActive = false;
    globalv::ActiveShooterName.clear();
    globalv::ActiveShooterFirstName.clear();
    // -1 together with the cleared names and labels leaves no trace of the deactivated shooter on
    // the panel.
    globalv::ActiveShooterRounds = -1;
    PersSel_Label2->clear();
    PersSel_Label4->clear();
    globalf::WriteLog(QStringLiteral("Ausführen : [Close] aktiven Schützen deaktivieren"));
    UpdateMainWindowState();
}

// ---- Exercises ----------------------------------------------------------------------------

mainwin::LaunchOutcome TMain_Form::launch(mainwin::Exercise exercise)
{
    Forms &f = forms();
    mainwin::LaunchWindows windows;
    // Every exercise gets the shooter selection window; the switch adds the setup and exercise
    // windows of the chosen kind.
    windows.shooterSelection = f.persSel;
    switch (exercise) {
    // Both ZF variants use the same pair of windows; globalv::BlindMode tells them apart.
    case mainwin::Exercise::Zf:
        windows.setup = f.zfSetup;
        windows.exercise = f.zf;
        break;
    case mainwin::Exercise::Plateau:
        windows.setup = f.ptSetup;
        windows.exercise = f.pt;
        break;
    case mainwin::Exercise::TriggerWeight:
        windows.setup = f.agSetup;
        windows.exercise = f.ag;
        break;
    }
    const mainwin::LaunchOutcome outcome = mainwin::LaunchExercise(exercise, windows);
    // After the launch, so the window reflects whatever the exercise changed.
    UpdateMainWindowState();
    return outcome;
}

void TMain_Form::mitVorgabe1Click()
{
    launch(mainwin::Exercise::Zf);
}

void TMain_Form::Blindserie1Click()
{
    // Set only for the length of the ZF launch, and reset whether the launch returns or throws;
    // the exception goes on to the caller.
    globalv::BlindMode = true;
    try {
        mitVorgabe1Click();
    } catch (...) {
        globalv::BlindMode = false;
        throw;
    }
    globalv::BlindMode = false;
}

void TMain_Form::Plateau1Click()
{
    launch(mainwin::Exercise::Plateau);
}

void TMain_Form::Abzugsgewicht1Click()
{
    launch(mainwin::Exercise::TriggerWeight);
}

void TMain_Form::Wiederholen1Click()
{
    globalv::RepeatMode = true;
    try {
        // Replays the last exercise from ExerciseSetup.kind: 1 is ZF with display, 2 the blind
        // series, 3 the plateau test, 4 the trigger weight, and any other value does nothing. For
        // kind 2, Blindserie1Click sets BlindMode, so RepeatMode and BlindMode are both true
        // during the launch.
        switch (globalv::ExerciseSetup.kind) {
        case 1: mitVorgabe1Click(); break;
        case 2: Blindserie1Click(); break;
        case 3: Plateau1Click(); break;
        case 4: Abzugsgewicht1Click(); break;
        default: break;
        }
    } catch (...) {
        // Reset on a throw as in Blindserie1Click, then rethrown.
        globalv::RepeatMode = false;
        throw;
    }
    globalv::RepeatMode = false;
}

void TMain_Form::Auswertung1Click()
{
    globalv::ActivityText = QStringLiteral("Meßergebnisse ") + globalv::ActiveShooterFirstName + QLatin1Char(' ')
                            + globalv::ActiveShooterName;
    if (QDialog *d = forms().aw)
        globalf::ExecModal(*d);
}

// ---- Extras, settings, help ---------------------------------------------------------------

void TMain_Form::Beenden1Click()
{
    // close() leads to closeEvent and so to FormClose, which closes the session and backs up.
    if (globalf::AskYesNo(QStringLiteral("\r\nProgramm wirklich beenden ?")))
        close();
}

void TMain_Form::Einstellungen1Click()
{
    globalv::ActivityText = QStringLiteral("Programmkonfiguration");
    if (forms().config)
        globalf::ExecModal(*forms().config);
}

void TMain_Form::Bestenliste1Click()
{
    globalv::ActivityText = QStringLiteral("Bestenliste");
    if (QDialog *d = forms().bl)
        globalf::ExecModal(*d);
}

void TMain_Form::Schnellstartleisteanzeigen1Click()
{
    globalf::WriteLog(QStringLiteral("Ausführen : [Start] Schnellstartleiste anzeigen"));
    // The idle pass sees the bar visible and sets the enabled state of the menu item that shows
    // it.
    Schnellstart_Panel1->show();
    UpdateMainWindowState();
}

void TMain_Form::Schnellstart_Menu_CloseButtonClick()
{
    globalf::WriteLog(QStringLiteral("Ausführen : [Close] Schnellstartleiste verbergen"));
    Schnellstart_Panel1->hide();
    UpdateMainWindowState();
}

void TMain_Form::AkkuLadestandanzeigen1Click()
{
    globalv::ActivityText = QStringLiteral("Restbetriebsdauer anzeigen");
    if (QDialog *d = forms().akku)
        globalf::ExecModal(*d);
}

void TMain_Form::Logfileeinsehen1Click()
{
    // Lines are loaded before the viewer is shown, so it never appears with stale content.
    LogFile_Panel->loadLines(globalf::ReadLogLines());
    // Stays pinned until Log_OK_ButtonClick or Log_Del_ButtonClick clears it.
    globalv::CaptionPinned = true;
    globalv::ActivityText = QStringLiteral("Logfile");
    LogFile_Panel->show();
    UpdateMainWindowState();
}

void TMain_Form::Log_OK_ButtonClick()
{
    LogFile_Panel->hide();
    globalv::CaptionPinned = false;
}

void TMain_Form::Log_Del_ButtonClick()
{
    // Nothing is hidden or deleted unless the user confirms.
    if (!globalf::AskYesNo(QStringLiteral("\r\nWollen Sie die Log-Datei wirklich löschen ?")))
        return;
    LogFile_Panel->hide();
    globalf::DeleteLogFile();
    globalv::CaptionPinned = false;
}

void TMain_Form::showHelpPage(const QString &fileName)
{
    // On the first showing, the activity text is set and the pane is shown. While the pane is
    // already up, only the page changes.
    if (!globalv::HelpVisible) {
        globalv::HelpVisible = true;
        globalv::ActivityText = QStringLiteral("Online-Hilfe");
        Help_Panel->loadPage(fileName);
        Help_Panel->show();
    } else {
        Help_Panel->loadPage(fileName);
    }
    UpdateMainWindowState();
}

void TMain_Form::Inhalt1Click()
{
    // While help is showing, the contents item leaves the current page alone.
    if (globalv::HelpVisible)
        return;
    showHelpPage(globalf::HelpFileName(1000));
}

void TMain_Form::Help_Close_Button1Click()
{
    globalv::HelpVisible = false;
    Help_Panel->hide();
}

void TMain_Form::FormHelp(int helpContext)
{
    // The topic comes from the focus chain (event) or from the highlighted menu item
    // (eventFilter).
    globalf::ShowHelpTopic(helpContext);
}

void TMain_Form::Homepage1Click()
{
    globalf::WriteLog(QStringLiteral("Ausführen : Verbinden mit Webseite"));
    // Every web item writes its log line before the link opens.
    openLink(maker::Homepage());
}

void TMain_Form::FAQ1Click()
{
    globalf::WriteLog(QStringLiteral("Ausführen : Verbinden mit Webseite (FAQ)"));
    openLink(maker::FaqPage());
}

void TMain_Form::Updates1Click()
{
    globalf::WriteLog(QStringLiteral("Ausführen : Verbinden mit Webseite (Updates)"));
    openLink(maker::DownloadPage());
}

void TMain_Form::EMail1Click()
{
    globalf::WriteLog(QStringLiteral("Ausführen : Senden E-Mail"));
    // The address is wrapped by maker::MailTo, not opened directly.
    openLink(maker::MailTo(maker::InfoMailAddress()));
}

void TMain_Form::Produktinformationen1Click()
{
    globalv::ActivityText = maker::Name();
    if (QDialog *d = dialogOrNull(forms().about))
        globalf::ExecModal(*d);
}

// ---- Idle pass ----------------------------------------------------------------------------

void TMain_Form::UpdateMainWindowState()
{
    // m_inIdlePass keeps a pass from starting while another is still running.
    if (m_inIdlePass)
        return;
    m_inIdlePass = true;
    setActivityLabel(globalv::ActivityText);

    mainwin::IdleInputs in;
    in.offline = globalv::OfflineMode;
    in.shooterActive = globalv::ShooterActive;
    in.shooterTableEmpty = shooterTableEmpty();
    // Focused means the main window is active, with no modal window and no popup open over it.
    in.mainWindowFocused = isActiveWindow() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
    in.captionPinned = globalv::CaptionPinned;
    in.quickStartBarVisible = !Schnellstart_Panel1->isHidden();
    in.exerciseKind = globalv::ExerciseSetup.kind;
    const mainwin::IdleState s = mainwin::ComputeIdleState(in);

    // Skips null actions. An action findChild did not find stays untouched, and an unchanged state
    // causes no update.
    const auto setEnabled = [](QAction *action, bool enabled) {
        if (action && action->isEnabled() != enabled)
            action->setEnabled(enabled);
    };
    setEnabled(Auswhlen1, s.selectEnabled);
    // The overview window's own actions with these object names are found among its children only,
    // so the window's same-named actions are not affected; those follow s.selectEnabled and
    // s.shooterItemsEnabled.
    if (QDialog *overview = forms().pers) {
        for (const char *name : {"Bearbeiten1", "Lschen1", "Auswhlen1"})
            setEnabled(overview->findChild<QAction *>(QString::fromLatin1(name)), s.overviewEditEnabled);
    }
    if (s.clearActivityText)
        globalv::ActivityText.clear();
    // Checking one item is enough; the exclusive group unchecks the other.
    if (s.onlineChecked) {
        if (!Online1->isChecked())
            Online1->setChecked(true);
    } else if (!Offline1->isChecked()) {
        Offline1->setChecked(true);
    }
    setEnabled(Messung1->menuAction(), s.measurementEnabled);
    setEnabled(AkkuLadestandanzeigen1, s.batteryItemEnabled);
    // isHidden() equal to the wanted visibility means the two disagree. Example: hidden with
    // s.shooterPanelVisible true, so setVisible(true) is called; hidden with false, so nothing
    // changes.
    if (PersSel_Panel->isHidden() == s.shooterPanelVisible)
        PersSel_Panel->setVisible(s.shooterPanelVisible);
    setEnabled(Bearbeiten1, s.shooterItemsEnabled);
    setEnabled(Lschen1, s.shooterItemsEnabled);
    setEnabled(Auswertung1, s.shooterItemsEnabled);
    // Rounds are refreshed on every pass while the panel shows, since an exercise can change
    // ActiveShooterRounds without going through showActiveShooter.
    if (s.shooterPanelVisible) {
        const QString rounds = QString::number(globalv::ActiveShooterRounds);
        if (PersSel_Label4->text() != rounds)
            PersSel_Label4->setText(rounds);
    }
    setEnabled(Schnellstartleisteanzeigen1, s.showQuickStartItemEnabled);
    setEnabled(Wiederholen1, s.repeatEnabled);
    StatusPanel1->refresh();
    m_inIdlePass = false;
}

bool TMain_Form::shooterTableEmpty()
{
    velm_d::TData *data = velm_d::TData::instance();
    // Without a data object, or with the tables closed, the table counts as empty.
    if (!data || !data->isOpen())
        return true;
    velm_d::ShooterTable &table = data->PersTable();
    // When the data object hands out a different table, the new one is watched. Its changed signal
    // drops the cached answer, and its destruction clears the pointer.
    if (m_watchedTable != &table) {
        m_watchedTable = &table;
        m_tableEmptyKnown = false;
        connect(&table, &velm_d::ShooterTable::changed, this, globalf::guarded([this] { m_tableEmptyKnown = false; }));
        connect(&table, &QObject::destroyed, this, globalf::guarded([this] { m_watchedTable = nullptr; }));
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Asks the table again after a change or once the answer is over 1000 ms old. Example: checked
    // at 0 ms, a pass at 400 ms uses the cache, a pass at 1200 ms asks again.
    if (!m_tableEmptyKnown || now - m_tableCheckedAt > 1000) {
        m_tableEmpty = table.isEmpty();
        m_tableEmptyKnown = true;
        m_tableCheckedAt = now;
    }
    return m_tableEmpty;
}

// ---- Events -------------------------------------------------------------------------------

void TMain_Form::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Deferred to a zero-delay timer so FormActivate runs after the show has finished. Several
    // shows before it runs are harmless, since FormActivate sets m_activated and returns on later
    // calls.
    if (!m_activated)
        QTimer::singleShot(0, this, &TMain_Form::FormActivate);
}

void TMain_Form::closeEvent(QCloseEvent *event)
{
    // The close is always accepted, once FormClose has run.
    FormClose();
    event->accept();
}

bool TMain_Form::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::StatusTip: {
        // The hint of the control under the mouse or the highlighted menu item goes to panel 0.
        const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        if (StatusPanel0 && StatusPanel0->text() != tip)
            StatusPanel0->setText(tip);
        return true;
    }
    case QEvent::ShortcutOverride: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override keeps any shortcut from taking F1, so the key arrives below as a
        // KeyPress.
        if (key->key() == Qt::Key_F1) {
            key->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1) {
            // The topic comes from the focus widget and its parents, or from the window when no
            // widget has focus.
            FormHelp(helpContextOf(QApplication::focusWidget() ? static_cast<QObject *>(QApplication::focusWidget())
                                                               : this));
            return true;
        }
        break;
    default: break;
    }
    return QMainWindow::event(event);
}

bool TMain_Form::eventFilter(QObject *watched, QEvent *event)
{
    // F1 on a highlighted menu item opens that item's help page.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1) {
        // Only menus have this window as their filter, through addMenu. The highlighted action's
        // topic is used first; an action without one, or none highlighted, falls back to the
        // menu's chain.
        if (auto *menu = qobject_cast<QMenu *>(watched)) {
            int context = 0;
            if (QAction *active = menu->activeAction())
                context = active->property(kHelpContext).toInt();
            if (context <= 0)
                context = helpContextOf(menu);
            QMenu *top = menu;
            // Climbs to the outermost menu so that closing it closes the whole cascade before the
            // help pane opens.
            while (auto *parentMenu = qobject_cast<QMenu *>(top->parentWidget()))
                top = parentMenu;
            top->close();
            // Clears the menu bar's highlighted entry, so no menu is left highlighted after the
            // cascade has closed.
            if (menuBar()->activeAction())
                menuBar()->setActiveAction(nullptr);
            FormHelp(context);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace velm
