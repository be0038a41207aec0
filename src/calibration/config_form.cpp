#include "calibration/config_form.h"

#include "calibration/grams.h"
#include "calibration/live_test.h"
#include "calibration/maker_links.h"
#include "calibration/skl_form.h"
#include "device/velm_io.h"
#include "shared/fast_timer.h"
#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QShortcut>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr char kHint[] = "velmHint";

const QString kGeneralAdvice = QStringLiteral("Für nähere Informationen den Mousezeiger über das gewünschte Thema bewegen.");

QLabel *valueLabel(QWidget *parent, const char *name, const QString &text, const QColor &color)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A caption and its value label, the caption naming the value for screen readers.
void addRow(QGridLayout *grid, int row, const QString &caption, QLabel *value)
{
    auto *label = new QLabel(caption, value->parentWidget());
    label->setBuddy(value);
    value->setAccessibleName(caption);
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row, 1);
}

void applyHint(QWidget *widget, const QString &hint)
{
    const int bar = hint.indexOf(QLatin1Char('|'));
    if (bar > 0)
        widget->setToolTip(hint.left(bar));
    widget->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

} // namespace

// ---- Paint box ------------------------------------------------------------------------------

TTestPaintBox::TTestPaintBox(QWidget *parent)
    : QWidget(parent)
    , m_picture(385, 100)
{
    setObjectName(QStringLiteral("MW_PaintBox"));
    setFixedSize(385, 100);
    setAccessibleName(QStringLiteral("Werteverlauf"));
    clear();
}

void TTestPaintBox::clear()
{
    m_picture.fill(Qt::white);
    update();
}

void TTestPaintBox::moveTo(const QPoint &point)
{
    m_pen = point;
}

void TTestPaintBox::lineTo(const QPoint &point)
{
    QPainter painter(&m_picture);
    painter.setPen(QPen(Qt::red, 2));
    painter.drawLine(m_pen, point);
    m_pen = point;
    update();
}

void TTestPaintBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

// ---- The dialog ---------------------------------------------------------------------------

TConfig_Form::TConfig_Form(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TConfig_Form"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    setModal(true);

    Options_PageControl = new QTabWidget(this);
    Options_PageControl->setObjectName(QStringLiteral("Options_PageControl"));
    buildGeneralTab();
    buildControllerTab();
    buildSensorTab();
    buildShotSensorTab();
    buildInformationTab();
    Options_PageControl->tabBar()->installEventFilter(this);

    auto *statusPanel = new QFrame(this);
    statusPanel->setObjectName(QStringLiteral("TestStatus_Panel"));
    statusPanel->setAutoFillBackground(true);
    QPalette statusPalette = statusPanel->palette();
    statusPalette.setColor(QPalette::Window, palette().color(QPalette::Inactive, QPalette::Highlight));
    statusPanel->setPalette(statusPalette);
    TestStatus_Label = new QLabel(statusPanel);
    TestStatus_Label->setObjectName(QStringLiteral("TestStatus_Label"));
    TestStatus_Label->setAccessibleName(QStringLiteral("Status"));
    QFont big = TestStatus_Label->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    TestStatus_Label->setFont(big);
    QPalette labelPalette = TestStatus_Label->palette();
    labelPalette.setColor(QPalette::WindowText, Qt::white);
    TestStatus_Label->setPalette(labelPalette);
    TestStatus_Label->setMinimumHeight(28);
    auto *statusLayout = new QHBoxLayout(statusPanel);
    statusLayout->setContentsMargins(6, 2, 6, 2);
    statusLayout->addWidget(TestStatus_Label);

    OK_Button = new QPushButton(QStringLiteral("&OK"), this);
    OK_Button->setObjectName(QStringLiteral("OK_Button"));
    OK_Button->setDefault(true);
    applyHint(OK_Button, QStringLiteral("|Beenden und Einstellungen übernehmen"));
    Cancel_Button = new QPushButton(QStringLiteral("&Abbrechen"), this);
    Cancel_Button->setObjectName(QStringLiteral("Cancel_Button"));
    applyHint(Cancel_Button, QStringLiteral("|Abbrechen und Einstellungen verwerfen"));
    connect(OK_Button, &QPushButton::clicked, this, &TConfig_Form::OK_ButtonClick);
    connect(Cancel_Button, &QPushButton::clicked, this, [this] { QDialog::done(QDialog::Rejected); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK_Button);
    buttons->addWidget(Cancel_Button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Options_PageControl, 1);
    layout->addWidget(statusPanel);
    layout->addLayout(buttons);

    Messtimer = new TFastTimer(this);
    Messtimer->setObjectName(QStringLiteral("Messtimer"));
    Messtimer->setInterval(5);
    Messtimer->setResolution(1);
    Messtimer->setCatchUp(true);
    Messtimer->setOnTimer([this](TFastTimer *) { MesstimerTimer(); });
    Datentimer = new TFastTimer(this);
    Datentimer->setObjectName(QStringLiteral("Datentimer"));
    Datentimer->setInterval(70);
    Datentimer->setResolution(1);
    Datentimer->setOnTimer([this](TFastTimer *) { DatentimerTimer(); });

    // Every key of the dialog passes here first, whichever control has the focus.
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f10, &QShortcut::activated, this, &TConfig_Form::DebugRecording0);
    auto *f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
    f11->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f11, &QShortcut::activated, this, &TConfig_Form::DebugRecording1);

    FormCreate();
}

TConfig_Form::~TConfig_Form() = default;

void TConfig_Form::buildGeneralTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Allgemein_TabSheet"));
    Allg_GroupBox = new QGroupBox(QStringLiteral("Programm"), page);
    Allg_GroupBox->setObjectName(QStringLiteral("Allg_GroupBox"));
    Allg_GroupBox->installEventFilter(this);
    Ben_Edit = new QLineEdit(Allg_GroupBox);
    Ben_Edit->setObjectName(QStringLiteral("Ben_Edit"));
    applyHint(Ben_Edit, QStringLiteral("Benutzername eingeben"));
    auto *benLabel = new QLabel(QStringLiteral("&Benutzer"), Allg_GroupBox);
    benLabel->setBuddy(Ben_Edit);
    Pause_SpinEdit1 = new QSpinBox(Allg_GroupBox);
    Pause_SpinEdit1->setObjectName(QStringLiteral("Pause_SpinEdit1"));
    Pause_SpinEdit1->setRange(1, 10);
    Pause_SpinEdit1->setValue(2);
    auto *pauseLabel = new QLabel(QStringLiteral("&Versuchspause"), Allg_GroupBox);
    pauseLabel->setBuddy(Pause_SpinEdit1);
    auto check = [this](const char *name, const QString &caption) {
        auto *box = new QCheckBox(caption, Allg_GroupBox);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    CB_Offline = check("CB_Offline", QStringLiteral("im O&ffline Modus starten"));
    CB_Backup = check("CB_Backup", QStringLiteral("Datenbank-Ba&ckup anlegen"));
    CB_Reorg = check("CB_Reorg", QStringLiteral("Datenbanken &Reorganisieren"));
    CB_LogFile = check("CB_LogFile", QStringLiteral("Aktionen &protokollieren"));
    CB_Sound = check("CB_Sound", QStringLiteral("a&kustische Trefferanzeige"));

    auto *form = new QFormLayout(Allg_GroupBox);
    form->addRow(benLabel, Ben_Edit);
    form->addRow(pauseLabel, Pause_SpinEdit1);
    for (QCheckBox *box : {CB_Offline, CB_Backup, CB_Reorg, CB_LogFile, CB_Sound})
        form->addRow(box);

    const std::pair<QWidget *, QString> hints[] = {
        {CB_Offline, QStringLiteral("Wird das Programm im Offline-Modus gestartet, wird keine Prüfung vorgenommen, ob das VELM "
                                    "korrekt installiert und angeschlossen ist.")},
        {CB_Backup, QStringLiteral("Beim Beenden des Programms wird eine automatische Sicherung der Datenbanken vorgenommen. "
                                   "Diese Daten können dann im Fehlerfall wieder restauriert werden.")},
        {CB_Reorg, QStringLiteral("Beim Starten des Programms wird eine Reorganisation der Daten vorgenommen. Dies erhöht die "
                                  "Performance und beugt Datenfehlern vor.")},
        {CB_LogFile, QStringLiteral("Jede ausgeführte Aktion wird in der Datei LOGFILE.TXT protokolliert. Tritt ein Fehler auf, "
                                    "kann dieser anhand des Logfiles nachvollzogen werden.")},
        {CB_Sound, QStringLiteral("Ist diese Option aktiviert, erhält der Schütze ein akustisches Signal über das Ergebnis "
                                  "seines Versuches.")},
        {Ben_Edit, QStringLiteral("Der Benutzername erscheint auf den Ausdrucken des Messprotokolls. Ist die Option AKTIONEN "
                                  "PROTOKOLLIEREN aktiviert, wird der Benutzername bei allen Aktionen mitprotokolliert.")},
        {Pause_SpinEdit1, QStringLiteral("Diese Einstellung gibt die Anzahl der Sekunden an, die der Schütze zwischen den "
                                         "einzelnen Versuchen zur Verfügung hat.")},
    };
    for (const auto &[widget, text] : hints) {
        widget->setProperty(kHint, text);
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
    }

    auto *hintGroup = new QGroupBox(QStringLiteral("Hinweis"), page);
    Hinweis_Label = new QLabel(hintGroup);
    Hinweis_Label->setObjectName(QStringLiteral("Hinweis_Label"));
    Hinweis_Label->setWordWrap(true);
    Hinweis_Label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Hinweis_Label->setMinimumHeight(60);
    Hinweis_Label->setAccessibleName(QStringLiteral("Hinweis"));
    auto *hintLayout = new QVBoxLayout(hintGroup);
    hintLayout->addWidget(Hinweis_Label);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(Allg_GroupBox);
    layout->addWidget(hintGroup);
    layout->addStretch();
    Options_PageControl->addTab(page, QStringLiteral("Allgemein"));
}

void TConfig_Form::fillDevicePathChoices(QComboBox *combo, int portIndex)
{
    const QString current = Velm_IO::StoredDevicePath(portIndex);
    combo->clear();
    QStringList choices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        choices << info.systemLocation();
    choices.removeDuplicates();
    combo->addItems(choices);
    combo->setEditText(current);
    // Empty means the path the program would open anyway (the standard device, or the one an
    // environment variable names).
    combo->lineEdit()->setPlaceholderText(Velm_IO::DevicePathForPort(portIndex));
}

void TConfig_Form::buildControllerTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Controller_TabSheet"));

    auto *portGroup = new QGroupBox(QStringLiteral("&Schnittstelle"), page);
    COM1_RadioButton = new QRadioButton(QStringLiteral("COM &1"), portGroup);
    COM1_RadioButton->setObjectName(QStringLiteral("COM1_RadioButton"));
    COM2_RadioButton = new QRadioButton(QStringLiteral("COM &2"), portGroup);
    COM2_RadioButton->setObjectName(QStringLiteral("COM2_RadioButton"));
    COM2_RadioButton->setChecked(true);
    connect(COM1_RadioButton, &QRadioButton::clicked, this, &TConfig_Form::COM1_RadioButtonClick);
    connect(COM2_RadioButton, &QRadioButton::clicked, this, &TConfig_Form::COM2_RadioButtonClick);
    auto deviceCombo = [portGroup](const char *name, const QString &caption) {
        auto *combo = new QComboBox(portGroup);
        combo->setObjectName(QString::fromLatin1(name));
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMinimumWidth(160);
        combo->setAccessibleName(caption);
        combo->setToolTip(QStringLiteral("Leer lassen für die Standardschnittstelle"));
        return combo;
    };
    COM1_DeviceComboBox = deviceCombo("COM1_DeviceComboBox", QStringLiteral("Gerätedatei COM1"));
    COM2_DeviceComboBox = deviceCombo("COM2_DeviceComboBox", QStringLiteral("Gerätedatei COM2"));
    auto *com1Label = new QLabel(QStringLiteral("Gerätedatei COM1"), portGroup);
    com1Label->setBuddy(COM1_DeviceComboBox);
    auto *com2Label = new QLabel(QStringLiteral("Gerätedatei COM2"), portGroup);
    com2Label->setBuddy(COM2_DeviceComboBox);
    auto *portGrid = new QGridLayout(portGroup);
    portGrid->addWidget(COM1_RadioButton, 0, 0);
    portGrid->addWidget(com1Label, 0, 1);
    portGrid->addWidget(COM1_DeviceComboBox, 0, 2);
    portGrid->addWidget(COM2_RadioButton, 1, 0);
    portGrid->addWidget(com2Label, 1, 1);
    portGrid->addWidget(COM2_DeviceComboBox, 1, 2);

    auto *controllerGroup = new QGroupBox(QStringLiteral("Controller"), page);
    CT_Combobox = new QComboBox(controllerGroup);
    CT_Combobox->setObjectName(QStringLiteral("CT_Combobox"));
    CT_Combobox->addItems({QStringLiteral("Rarivo98"), QStringLiteral("Zoduda99")});
    applyHint(CT_Combobox, QStringLiteral("|Controllertyp auswählen"));
    Controller_Label = new QLabel(QStringLiteral("&Controller"), controllerGroup);
    Controller_Label->setBuddy(CT_Combobox);
    CT_Check_Button = new QPushButton(QStringLiteral("Gerätetest durchführen"), controllerGroup);
    CT_Check_Button->setObjectName(QStringLiteral("CT_Check_Button"));
    connect(CT_Check_Button, &QPushButton::clicked, this, &TConfig_Form::CT_Check_ButtonClick);
    auto *controllerLayout = new QHBoxLayout(controllerGroup);
    controllerLayout->addWidget(Controller_Label);
    controllerLayout->addWidget(CT_Combobox);
    controllerLayout->addWidget(CT_Check_Button);
    controllerLayout->addStretch();

    const QString portHint = QStringLiteral("Wählen Sie die Schnittstelle aus, an dem Sie das VELM angeschlossen haben. Achten "
                                            "Sie darauf, das kein anderes Gerät diese Schnittstelle verwendet.");
    const QString controllerHint = QStringLiteral("Wählen Sie hier den verwendetet Controllertyp aus. Um die Richtigkeit der "
                                                  "Angaben zu überprüfen, führen Sie einen Controllertest durch.");
    for (QWidget *w : {static_cast<QWidget *>(COM1_RadioButton), static_cast<QWidget *>(COM2_RadioButton)})
        w->setProperty(kHint, portHint);
    for (QWidget *w : {static_cast<QWidget *>(CT_Check_Button), static_cast<QWidget *>(Controller_Label)})
        w->setProperty(kHint, controllerHint);
    for (QWidget *w : {static_cast<QWidget *>(COM1_RadioButton), static_cast<QWidget *>(COM2_RadioButton),
                       static_cast<QWidget *>(CT_Check_Button), static_cast<QWidget *>(Controller_Label)}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }

    auto *infoGroup = new QGroupBox(QStringLiteral("Geräteinformation"), page);
    auto *grid = new QGridLayout(infoGroup);
    const QColor green(0, 128, 0);
    HRev_Label = valueLabel(infoGroup, "HRev_Label", QStringLiteral("-"), green);
    SRev_Label = valueLabel(infoGroup, "SRev_Label", QStringLiteral("-"), green);
    Serial_Label = valueLabel(infoGroup, "Serial_Label", QStringLiteral("-"), green);
    ContrTyp_Label = valueLabel(infoGroup, "ContrTyp_Label", QStringLiteral("-"), green);
    ContrRev_Label = valueLabel(infoGroup, "ContrRev_Label", QStringLiteral("-"), green);
    VELMTyp_Label = valueLabel(infoGroup, "VELMTyp_Label", QStringLiteral("-"), green);
    HerstID_Label = valueLabel(infoGroup, "HerstID_Label", QStringLiteral("-"), green);
    addRow(grid, 0, QStringLiteral("Hardware Revision"), HRev_Label);
    addRow(grid, 1, QStringLiteral("Software Revision"), SRev_Label);
    addRow(grid, 2, QStringLiteral("Seriennummer"), Serial_Label);
    addRow(grid, 3, QStringLiteral("Controllertyp"), ContrTyp_Label);
    addRow(grid, 4, QStringLiteral("Controller Revision"), ContrRev_Label);
    addRow(grid, 5, QStringLiteral("Gerätetyp"), VELMTyp_Label);
    addRow(grid, 6, QStringLiteral("Hersteller"), HerstID_Label);
    grid->setColumnStretch(1, 1);

    auto *hintGroup = new QGroupBox(QStringLiteral("Hinweis"), page);
    Hinweis_Label2 = new QLabel(hintGroup);
    Hinweis_Label2->setObjectName(QStringLiteral("Hinweis_Label2"));
    Hinweis_Label2->setWordWrap(true);
    Hinweis_Label2->setMinimumHeight(48);
    Hinweis_Label2->setAccessibleName(QStringLiteral("Hinweis"));
    auto *hintLayout = new QVBoxLayout(hintGroup);
    hintLayout->addWidget(Hinweis_Label2);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(portGroup);
    layout->addWidget(controllerGroup);
    layout->addWidget(infoGroup);
    layout->addWidget(hintGroup);
    Options_PageControl->addTab(page, QStringLiteral("Controller"));
}

void TConfig_Form::buildSensorTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Kraftsensor_TabSheet"));
    auto *group = new QGroupBox(QStringLiteral("Testdaten"), page);
    auto *shape = new QFrame(group);
    shape->setObjectName(QStringLiteral("Shape1"));
    shape->setFrameShape(QFrame::Box);
    MW_PaintBox = new TTestPaintBox(shape);
    applyHint(MW_PaintBox, QStringLiteral("|Werteverlauf "));
    auto *shapeLayout = new QVBoxLayout(shape);
    shapeLayout->setContentsMargins(1, 1, 1, 1);
    shapeLayout->addWidget(MW_PaintBox);

    const QColor navy(0, 0, 128);
    auto *grid = new QGridLayout;
    SBitAnz_Label = valueLabel(group, "SBitAnz_Label", QStringLiteral("0"), navy);
    SDezAnz_Label = valueLabel(group, "SDezAnz_Label", QStringLiteral("0"), navy);
    SDezN_Label = valueLabel(group, "SDezN_Label", QStringLiteral("0"), navy);
    SDezO_Label = valueLabel(group, "SDezO_Label", QStringLiteral("0"), navy);
    SNormAnz_Label = valueLabel(group, "SNormAnz_Label", QStringLiteral("0"), navy);
    SMSAnz_Label = valueLabel(group, "SMSAnz_Label", QStringLiteral("0"), navy);
    Gramm_Label = valueLabel(group, "Gramm_Label", QStringLiteral("0"), navy);
    addRow(grid, 0, QStringLiteral("Signalpegel 12 Bit"), SBitAnz_Label);
    addRow(grid, 1, QStringLiteral("Signalpegel dezimal (normal)"), SDezAnz_Label);
    addRow(grid, 2, QStringLiteral("Signalpegel dezimal (zentriert)"), SDezN_Label);
    addRow(grid, 3, QStringLiteral("Signalpegel dezimal (Offset)"), SDezO_Label);
    addRow(grid, 4, QStringLiteral("Signalpegel normiert"), SNormAnz_Label);
    addRow(grid, 5, QStringLiteral("Messwerte je Sekunde"), SMSAnz_Label);
    addRow(grid, 6, QStringLiteral("Abzugsgewicht in g"), Gramm_Label);
    grid->setColumnStretch(1, 1);

    KAL_KS_Button = new QPushButton(QStringLiteral("&Kalibrieren "), group);
    KAL_KS_Button->setObjectName(QStringLiteral("KAL_KS_Button"));
    KS_PopupMenu = new QMenu(KAL_KS_Button);
    KS_PopupMenu->setObjectName(QStringLiteral("KS_PopupMenu"));
    auto item = [this](const char *name, const QString &caption, void (TConfig_Form::*handler)()) {
        QAction *action = KS_PopupMenu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    Nullpunkt1 = item("Nullpunkt1", QStringLiteral("&Nullpunkt"), &TConfig_Form::Nullpunkt1Click);
    Kennlinie1 = item("Kennlinie1", QStringLiteral("&Kennlinie"), &TConfig_Form::Kennlinie1Click);
    KS_PopupMenu->addSeparator();
    Starten1 = item("Starten1", QStringLiteral("Test &Starten"), &TConfig_Form::Starten1Click);
    Beenden1 = item("Beenden1", QStringLiteral("Test &Beenden"), &TConfig_Form::Beenden1Click);
    Beenden1->setEnabled(false);
    KS_PopupMenu->addSeparator();
    Information1 = item("Information1", QStringLiteral("&Information"), &TConfig_Form::Information1Click);
    KAL_KS_Button->setMenu(KS_PopupMenu);

    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(shape, 0, Qt::AlignLeft);
    groupLayout->addLayout(grid);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(KAL_KS_Button);
    groupLayout->addLayout(buttonRow);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch();
    Options_PageControl->addTab(page, QStringLiteral("Kraftsensor"));
}

void TConfig_Form::buildShotSensorTab()
{
    // Kept for a shot sensor the station does not have: hidden and disabled, its menu inert.
    ShotSensor_TabSheet = new QWidget;
    ShotSensor_TabSheet->setObjectName(QStringLiteral("Schusssensor_TabSheet"));
    auto *sensGroup = new QGroupBox(QStringLiteral("Empfindlichkeit"), ShotSensor_TabSheet);
    SensAnz_Label = new QLabel(QStringLiteral("0"), sensGroup);
    SensAnz_Label->setObjectName(QStringLiteral("SensAnz_Label"));
    SensAnz_Label->setAccessibleName(QStringLiteral("Empfindlichkeit"));
    auto *spin = new QSpinBox(sensGroup);
    spin->setObjectName(QStringLiteral("SS_SpinButton"));
    spin->setButtonSymbols(QSpinBox::UpDownArrows);
    spin->setToolTip(QStringLiteral("Empfindlichkeit erhöhen / absenken"));
    spin->setAccessibleName(QStringLiteral("Empfindlichkeit erhöhen / absenken"));
    auto *sensLayout = new QHBoxLayout(sensGroup);
    sensLayout->addWidget(SensAnz_Label);
    sensLayout->addWidget(spin);
    auto *shotGroup = new QGroupBox(QStringLiteral("Registrierte Schüsse"), ShotSensor_TabSheet);
    RSAnz_Label = new QLabel(QStringLiteral("0"), shotGroup);
    RSAnz_Label->setObjectName(QStringLiteral("RSAnz_Label"));
    RSAnz_Label->setAccessibleName(QStringLiteral("Registrierte Schüsse"));
    auto *shotLayout = new QHBoxLayout(shotGroup);
    shotLayout->addWidget(RSAnz_Label);
    auto *calibrate = new QPushButton(QStringLiteral("Kali&brieren"), ShotSensor_TabSheet);
    calibrate->setObjectName(QStringLiteral("KAL_SS_Button"));
    auto *menu = new QMenu(calibrate);
    QMenu *sensitivity = menu->addMenu(QStringLiteral("&Empfindlichkeit"));
    sensitivity->addAction(QStringLiteral("&Speichern"));
    sensitivity->addAction(QStringLiteral("&Reset"));
    QMenu *test = menu->addMenu(QStringLiteral("&Test"));
    test->addAction(QStringLiteral("&Starten"));
    test->addAction(QStringLiteral("&Beenden"));
    menu->addAction(QStringLiteral("&Information"));
    calibrate->setMenu(menu);
    auto *layout = new QVBoxLayout(ShotSensor_TabSheet);
    layout->addWidget(sensGroup);
    layout->addWidget(shotGroup);
    layout->addWidget(calibrate, 0, Qt::AlignRight);
    layout->addStretch();
    const int index = Options_PageControl->addTab(ShotSensor_TabSheet, QStringLiteral("Schußsensor"));
    Options_PageControl->setTabVisible(index, false);
    Options_PageControl->setTabEnabled(index, false);
    ShotSensor_TabSheet->setEnabled(false);
}

void TConfig_Form::buildInformationTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Information_TabSheet"));
    auto *logo = new QLabel(page);
    logo->setObjectName(QStringLiteral("Logo_Image"));
    QFont logoFont = logo->font();
    logoFont.setBold(true);
    logoFont.setItalic(true);
    logoFont.setPointSizeF(logoFont.pointSizeF() * 2.5);
    logo->setFont(logoFont);
    logo->setText(maker::Name().toUpper());
    logo->setAccessibleName(maker::Name());
    auto *visit = new QLabel(QStringLiteral("Besuchen Sie uns im Internet"), page);
    const QString web = maker::Homepage().toString();
    Info_WWWLabel = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(web.toHtmlEscaped(), web.toHtmlEscaped()), page);
    Info_WWWLabel->setObjectName(QStringLiteral("Info_WWWLabel"));
    Info_WWWLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    Info_WWWLabel->setToolTip(QStringLiteral("Verbindung zu unserer Internetseite"));
    Info_WWWLabel->setAccessibleName(web);
    connect(Info_WWWLabel, &QLabel::linkActivated, this, &TConfig_Form::Info_WWWLabelClick);
    auto *problems = new QLabel(QStringLiteral("Bei Problemen oder Fragen zum Programm wenden Sie sich an"), page);
    const QString mail = maker::SupportMailAddress();
    Info_ProblemMailLabel = new QLabel(QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(mail.toHtmlEscaped()), page);
    Info_ProblemMailLabel->setObjectName(QStringLiteral("Info_ProblemMailLabel"));
    Info_ProblemMailLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    Info_ProblemMailLabel->setToolTip(QStringLiteral("Bei Fragen oder Problemen klicken Sie hier !"));
    Info_ProblemMailLabel->setAccessibleName(mail);
    connect(Info_ProblemMailLabel, &QLabel::linkActivated, this, &TConfig_Form::Info_ProblemMailLabelClick);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(visit, 0, Qt::AlignHCenter);
    layout->addWidget(Info_WWWLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(problems, 0, Qt::AlignHCenter);
    layout->addWidget(Info_ProblemMailLabel, 0, Qt::AlignHCenter);
    layout->addStretch();
    Options_PageControl->addTab(page, QStringLiteral("Information"));
}

// ---- Opening and closing --------------------------------------------------------------------

void TConfig_Form::FormCreate()
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden CF"));
    adjustSize();
    globalf::RestoreFormPosition(*this, QStringLiteral("CFX"), QStringLiteral("CFY"), 120, 80);
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden CF"));
}

void TConfig_Form::FormClose()
{
    globalf::SaveFormPosition(QStringLiteral("CFX"), QStringLiteral("CFY"), x(), y());
}

void TConfig_Form::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormActivate();
}

void TConfig_Form::FormActivate()
{
    setPageChangeAllowed(true);
    try {
        ShowSettingsInDialog();
    } catch (const std::exception &error) {
        globalf::ReportException(error);
    }
    TestStatus_Label->clear();
    Kennlinie1->setEnabled(globalv::SensorZero != -1);
}

void TConfig_Form::ShowSettingsInDialog()
{
    globalf::LoadSettings();
    Ben_Edit->setText(globalv::UserName);
    CT_Combobox->setCurrentIndex(globalv::ControllerModelIndex == 1 ? 1 : 0);
    CB_Offline->setChecked(globalv::StartOffline);
    CB_Backup->setChecked(globalv::BackupEnabled);
    CB_Reorg->setChecked(globalv::ReorgEnabled);
    CB_LogFile->setChecked(globalv::LogEnabled);
    CB_Sound->setChecked(globalv::SoundEnabled);
    Pause_SpinEdit1->setValue(globalv::PauseSeconds);
    SensAnz_Label->setText(QString::number(globalv::SensorSensitivity));
    if (globalv::ComPortIndex == 0)
        COM1_RadioButton->setChecked(true);
    else
        COM2_RadioButton->setChecked(true);
    fillDevicePathChoices(COM1_DeviceComboBox, 0);
    fillDevicePathChoices(COM2_DeviceComboBox, 1);
}

void TConfig_Form::TakeSettingsFromDialog()
{
    globalv::UserName = Ben_Edit->text();
    globalv::StartOffline = CB_Offline->isChecked();
    globalv::BackupEnabled = CB_Backup->isChecked();
    globalv::ReorgEnabled = CB_Reorg->isChecked();
    globalv::LogEnabled = CB_LogFile->isChecked();
    globalv::SoundEnabled = CB_Sound->isChecked();
    globalv::PauseSeconds = Pause_SpinEdit1->value();
    if (COM1_RadioButton->isChecked())
        globalv::ComPortIndex = 0;
    else if (COM2_RadioButton->isChecked())
        globalv::ComPortIndex = 1;
    if (CT_Combobox->currentText() == QLatin1String("Rarivo98"))
        globalv::ControllerModelIndex = 0;
    else if (CT_Combobox->currentText() == QLatin1String("Zoduda99"))
        globalv::ControllerModelIndex = 1;
}

void TConfig_Form::storeDevicePaths()
{
    Velm_IO::StoreDevicePath(0, COM1_DeviceComboBox->currentText());
    Velm_IO::StoreDevicePath(1, COM2_DeviceComboBox->currentText());
}

void TConfig_Form::OK_ButtonClick()
{
    TakeSettingsFromDialog();
    globalf::SaveSettings();
    storeDevicePaths();
    globalf::WriteLog(QStringLiteral("Ausführen : Einstellungen speichern"));
    QDialog::done(QDialog::Accepted);
}

bool TConfig_Form::busy() const
{
    return !KAL_KS_Button->isEnabled() || liveTestRunning();
}

bool TConfig_Form::liveTestRunning() const
{
    return Beenden1->isEnabled();
}

void TConfig_Form::reject()
{
    // Escape and the window's close button count as Cancel, but not while a procedure or the
    // live test holds the dialog.
    if (!Cancel_Button->isEnabled())
        return;
    QDialog::reject();
}

void TConfig_Form::done(int result)
{
    if (liveTestRunning())
        Beenden1Click();
    FormClose();
    QDialog::done(result);
}

void TConfig_Form::setCalibrationControlsEnabled(bool enabled)
{
    OK_Button->setEnabled(enabled);
    Cancel_Button->setEnabled(enabled);
    KAL_KS_Button->setEnabled(enabled);
}

void TConfig_Form::setStatusText(const QString &text)
{
    TestStatus_Label->setText(text);
    TestStatus_Label->repaint();
}

void TConfig_Form::setPageChangeAllowed(bool allowed)
{
    m_pageChangeAllowed = allowed;
    const int current = Options_PageControl->currentIndex();
    for (int i = 0; i < Options_PageControl->count(); ++i) {
        if (Options_PageControl->widget(i) == ShotSensor_TabSheet)
            continue;
        Options_PageControl->setTabEnabled(i, allowed || i == current);
    }
}

void TConfig_Form::enableCharacteristicItem()
{
    Kennlinie1->setEnabled(true);
}

// ---- Port buttons and device test -------------------------------------------------------------

void TConfig_Form::openPortAtOnce(int portIndex)
{
    // Not while a calibration or the live test reads from the port.
    if (busy())
        return;
    storeDevicePaths();
    try {
        Velm_IO::OpenDeviceLink(portIndex, 0, globalv::ControllerModelIndex);
    } catch (const Velm_IO::TComException &) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Init COM%1").arg(portIndex + 1));
        globalf::ShowError(QStringLiteral("\r\nDieser Port wird bereits verwendet."));
    }
}

void TConfig_Form::COM1_RadioButtonClick()
{
    openPortAtOnce(0);
}

void TConfig_Form::COM2_RadioButtonClick()
{
    openPortAtOnce(1);
}

void TConfig_Form::fillDeviceRows(const QStringList &values)
{
    QLabel *rows[] = {HRev_Label, SRev_Label, Serial_Label, ContrTyp_Label, ContrRev_Label, VELMTyp_Label, HerstID_Label};
    for (int i = 0; i < 7; ++i)
        rows[i]->setText(i < values.size() ? values[i] : QStringLiteral("-"));
}

void TConfig_Form::CT_Check_ButtonClick()
{
    if (busy())
        return;
    const globalf::MessageAnswer answer = globalf::ShowMessage(
        {globalf::MessageKind::Information, globalf::MessageButtons::Ok,
         QStringLiteral("Schalten Sie jetzt das VELM AUS\r\nund wieder EIN. Das Programm versucht den gewählten Controller\r\n"
                        "zu erkennen. Ist dieser Test nicht erfolgreich, probieren\r\nSie einen anderen Typ aus und wiederholen "
                        "Sie den Test."),
         QString()});
    if (answer != globalf::MessageAnswer::Ok)
        return;
    TakeSettingsFromDialog();
    globalf::SaveSettings();
    storeDevicePaths();

    const bool mainWasOnline = !globalv::OfflineMode;
    const auto parts = [] {
        return Velm_IO::ComPortName + QStringLiteral(",") + Velm_IO::BaudRateText + QStringLiteral(",")
               + Velm_IO::ControllerModelName;
    };
    try {
        Velm_IO::ControllerOffline();
        Velm_IO::OpenDeviceLink(globalv::ComPortIndex, 0, globalv::ControllerModelIndex);
        globalf::WriteLog(QStringLiteral("Ausführen : [Setup] PIController ") + parts());
        Velm_IO::ReadSerialNumber();
        if (calibration::ControllerFound(Velm_IO::ControllerModelName, Velm_IO::LastSerialNumber)) {
            globalf::WriteLog(QStringLiteral("Ausführen : [Erfolg] PIController ") + parts());
            globalf::ShowInformation(QStringLiteral("\r\nGewählter Controller wurde gefunden."));
            QStringList values;
            values << Velm_IO::ReadHardwareRevision();
            values << Velm_IO::ReadSoftwareRevision();
            values << Velm_IO::ReadSerialNumber();
            values << Velm_IO::ReadControllerType();
            values << Velm_IO::ReadControllerRevision();
            values << Velm_IO::ReadDeviceType();
            values << Velm_IO::ReadManufacturer();
            fillDeviceRows(values);
        } else {
            globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] PIController ") + parts() + QStringLiteral(" [?]"));
            globalf::ShowError(QStringLiteral("Gewählter Controller wurde nicht gefunden.\r\nBitte wählen Sie einen anderen Typ aus."));
            fillDeviceRows({});
        }
    } catch (const std::exception &) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] PIController ") + parts());
    }
    // The test left the controller offline; a main window that was online connects again
    // with the settings just stored, so the exercises find the device ready.
    if (mainWasOnline) {
        globalv::OfflineMode = true;
        if (globalf::MainWindowPort *mainWindow = globalf::MainWindow())
            mainWindow->goOnline();
    }
}

// ---- Calibration ------------------------------------------------------------------------------

void TConfig_Form::Nullpunkt1Click()
{
    calibration::RunZeroPoint(*this);
}

void TConfig_Form::Kennlinie1Click()
{
    globalf::WriteLog(QStringLiteral("Ausführen : Kennlinie einstellen"));
    if (!SKL_Form)
        SKL_Form = new TSKL_Form(this);
    SKL_Form->CalibrationWeight = 0;
    if (globalf::ExecModal(*SKL_Form) != QDialog::Accepted)
        return;
    calibration::RunCharacteristic(*this, SKL_Form->CalibrationWeight);
}

void TConfig_Form::Information1Click()
{
    globalf::ShowInformation(calibration::InformationText());
}

// ---- Live test --------------------------------------------------------------------------------

void TConfig_Form::Starten1Click()
{
    MW_PaintBox->clear();
    TestPlotScale = calibration::TestPlotScale(MW_PaintBox->height(), globalv::SensorFactor);
    MW_PaintBox->moveTo(QPoint(0, MW_PaintBox->height()));
    if (globalv::OfflineMode) {
        if (globalf::MainWindowPort *mainWindow = globalf::MainWindow())
            mainWindow->goOnline();
        if (globalv::OfflineMode)
            return;
    }
    setPageChangeAllowed(false);
    OK_Button->setEnabled(false);
    Cancel_Button->setEnabled(false);
    for (QAction *a : {Starten1, Nullpunkt1, Kennlinie1, Information1})
        a->setEnabled(false);
    Beenden1->setEnabled(true);
    setStatusText(QStringLiteral("Test läuft..."));
    globalf::ProcessPendingEvents();
    TestPlotX = 0;
    Velm_IO::StartSampling();
    Messtimer->setEnabled(true);
    Datentimer->setEnabled(true);
    globalf::WriteLog(QStringLiteral("Ausführen : [Start] Config KS_Test"));
}

void TConfig_Form::MesstimerTimer()
{
    globalf::ProcessPendingEvents();
    Velm_IO::ReadSample(m_testSample); // without a new sample the previous one is shown again
    TestRawLevel = m_testSample.rawLevel();
    TestNetLevel = calibration::NetLevel(TestRawLevel);
    const calibration::PlotStep step = calibration::NextPlotStep(TestPlotX, TestPlotScale, TestNetLevel,
                                                                 MW_PaintBox->width(), MW_PaintBox->height());
    TestPlotHeight = step.plotHeight;
    if (step.restart) {
        MW_PaintBox->moveTo(QPoint(0, MW_PaintBox->height()));
        MW_PaintBox->clear();
    } else {
        MW_PaintBox->lineTo(QPoint(step.x, step.y));
    }
}

void TConfig_Form::DatentimerTimer()
{
    const QStringList rows = calibration::TestDataRows(TestRawLevel, TestNetLevel, globalv::SensorZero, TestPlotHeight,
                                                       globalv::SensorFactor);
    QLabel *labels[] = {SBitAnz_Label, SDezAnz_Label, SDezN_Label, SDezO_Label, SNormAnz_Label, SMSAnz_Label, Gramm_Label};
    for (int i = 0; i < 7; ++i) {
        if (labels[i]->text() != rows[i])
            labels[i]->setText(rows[i]);
    }
    globalf::ProcessPendingEvents();
}

void TConfig_Form::Beenden1Click()
{
    setStatusText(QStringLiteral("Test beendet."));
    Velm_IO::StopSampling();
    Messtimer->setEnabled(false);
    Datentimer->setEnabled(false);
    OK_Button->setEnabled(true);
    Cancel_Button->setEnabled(true);
    globalf::WriteLog(QStringLiteral("Ausführen : [Ende] Config KS_Test"));
    setPageChangeAllowed(true);
    for (QAction *a : {Starten1, Nullpunkt1, Kennlinie1, Information1})
        a->setEnabled(true);
    Beenden1->setEnabled(false);
}

// ---- Links and hints --------------------------------------------------------------------------

void TConfig_Form::Info_WWWLabelClick()
{
    globalf::WriteLog(QStringLiteral("Ausführen : Verbinden mit Webseite"));
    QDesktopServices::openUrl(maker::Homepage());
}

void TConfig_Form::Info_ProblemMailLabelClick()
{
    globalf::WriteLog(QStringLiteral("Ausführen : Senden E-Mail"));
    QDesktopServices::openUrl(maker::MailTo(maker::SupportMailAddress()));
}

void TConfig_Form::Allg_GroupBoxClick()
{
    Hinweis_Label->setText(kGeneralAdvice);
}

bool TConfig_Form::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Options_PageControl->tabBar() && !m_pageChangeAllowed) {
        // Belt and braces beside the disabled tabs: no wheel or key switches the page either.
        if (event->type() == QEvent::Wheel || event->type() == QEvent::KeyPress)
            return true;
    }
    if (watched == Allg_GroupBox && event->type() == QEvent::MouseButtonPress) {
        Allg_GroupBoxClick();
        return false;
    }
    if ((event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) && watched->property(kHint).isValid()) {
        const QString text = watched->property(kHint).toString();
        QLabel *target = Options_PageControl->currentIndex() == 0 ? Hinweis_Label : Hinweis_Label2;
        if (auto *w = qobject_cast<QWidget *>(watched); w && Options_PageControl->indexOf(w) < 0) {
            QWidget *page = w;
            while (page && Options_PageControl->indexOf(page) < 0)
                page = page->parentWidget();
            if (page)
                target = Options_PageControl->indexOf(page) == 0 ? Hinweis_Label : Hinweis_Label2;
        }
        if (target->text() != text)
            target->setText(text);
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Debug recordings -------------------------------------------------------------------------

QString TConfig_Form::DebugFilePath(const QString &fileName)
{
    return QDir(globalf::ProgramDirectory()).filePath(fileName);
}

bool TConfig_Form::beginDebugRecording(QFile &file, const QString &infoText, const QString &status)
{
    // F10 and F11 reach the dialog also while a calibration lets events through or the live
    // test runs; a second reader on the same stream would corrupt both.
    if (busy())
        return false;
    globalf::WriteLog(QStringLiteral("Ausführen : Debug Mode"));
    globalf::ShowInformation(infoText);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        globalf::ShowError(QStringLiteral("\r\nFehler beim Öffnen der Testdatei."));
        return false;
    }
    if (!calibration::ConnectForMeasurement())
        return false;
    setCalibrationControlsEnabled(false);
    setStatusText(status);
    return true;
}

void TConfig_Form::DebugRecording0()
{
    QFile file(DebugFilePath(QStringLiteral("test0.dat")));
    if (!beginDebugRecording(file, QStringLiteral("Debug Mode\r\nFile = test0.dat"), QStringLiteral("Debug Test 0 läuft...bitte warten")))
        return;
    Velm_IO::StartSampling();
    std::array<std::uint8_t, 2> bytes{0, 0};
    QByteArray text;
    text.reserve(5000 * 12);
    for (int i = 0; i < 5000; ++i) {
        const bool ok = Velm_IO::ReadDeviceBytes(bytes.data(), 2);
        text += ok ? "TRUE" : "FALSE";
        text += QByteArray::number(bytes[0] * 256 + bytes[1]);
        text += "\r\n";
    }
    file.write(text);
    file.close();
    Velm_IO::StopSampling();
    setStatusText(QStringLiteral("Debug beendet."));
    setCalibrationControlsEnabled(true);
}

void TConfig_Form::DebugRecording1()
{
    QFile file(DebugFilePath(QStringLiteral("Test1.dat")));
    if (!beginDebugRecording(file, QStringLiteral("Debug Mode\r\nFile = TEST1.dat"), QStringLiteral("Debug Test 1 läuft...bitte warten")))
        return;
    Velm_IO::StartAlternateSampling();
    std::array<std::uint8_t, 2> bytes{0, 0};
    int written = 0;
    for (int i = 0; i < 25000 && written < 256; ++i) {
        if (!Velm_IO::ReadDeviceBytes(bytes.data(), 2))
            continue;
        file.write((calibration::Hex4(std::uint16_t(bytes[0] * 256 + bytes[1])) + QLatin1Char(' ')).toLatin1());
        file.flush();
        ++written;
    }
    file.close();
    if (written < 256)
        globalf::ShowError(QStringLiteral("\r\nTimeout !"));
    setStatusText(QStringLiteral("Debug 1 beendet."));
    setCalibrationControlsEnabled(true);
}
