/*
 * Assembles the settings dialog from its tabs, one of them hidden and disabled, plus a status line
 * and OK and Cancel, and passes itself to three tabs as their context for busy state, status text
 * and button locking. Settings come in through ShowSettingsInDialog on activation and go out
 * through storeDialogSettings, which OK reaches only after the club database input passes. While a
 * procedure or recording runs, setCalibrationControlsEnabled and setPageChangeAllowed lock buttons
 * and tabs, and busy() reads that lock back to refuse a second reader of the port. F10 and F11
 * start two raw debug recordings written to the station directory.
 */
#include "calibration/config_form.h"

#include "calibration/live_test.h"
#include "device/controller_link.h"
#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"
#include "shared/settings.h"
#include "shared/slot_guard.h"
#include "shared/station_files.h"
#include "shared/ui/accessible_value.h"
#include "shared/ui/text_colours.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>

namespace velm {

TConfig_Form::TConfig_Form(device::ControllerLink &link, QWidget *parent)
    : PositionedDialog(QStringLiteral("CF"), {120, 80}, parent)
    , m_generalTab(new ConfigGeneralTab(*this))
    , m_controllerTab(new ConfigControllerTab(link, *this))
    , m_sensorTab(new ConfigSensorTab(link, *this))
    , m_shotSensorTab(new ConfigShotSensorTab)
    , m_informationTab(new ConfigInformationTab)
    , TestPlotScale(m_sensorTab->TestPlotScale)
    , TestPlotX(m_sensorTab->TestPlotX)
    , TestPlotHeight(m_sensorTab->TestPlotHeight)
    , TestRawLevel(m_sensorTab->TestRawLevel)
    , TestNetLevel(m_sensorTab->TestNetLevel)
    , SKL_Form(m_sensorTab->SKL_Form)
    , m_link(link)
{
    setObjectName(QStringLiteral("TConfig_Form"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    setModal(true);

    Options_PageControl = new QTabWidget(this);
    Options_PageControl->setObjectName(QStringLiteral("Options_PageControl"));
    Options_PageControl->addTab(m_generalTab, QStringLiteral("Allgemein"));
    Options_PageControl->addTab(m_controllerTab, QStringLiteral("Controller"));
    Options_PageControl->addTab(m_sensorTab, QStringLiteral("Kraftsensor"));
    // The shot sensor tab is created and filled but kept hidden and disabled; setPageChangeAllowed
    // skips it, so it is never enabled.
    const int shotIndex = Options_PageControl->addTab(m_shotSensorTab, QStringLiteral("Schußsensor"));
    Options_PageControl->setTabVisible(shotIndex, false);
    Options_PageControl->setTabEnabled(shotIndex, false);
    Options_PageControl->addTab(m_informationTab, QStringLiteral("Information"));
    // The filter lets eventFilter swallow wheel and key events on the tab bar while page changes
    // are locked.
    Options_PageControl->tabBar()->installEventFilter(this);

    // The tabs' widgets are mirrored under the dialog's names, so code addressing the dialog finds
    // them without knowing which tab owns them.
    Allg_GroupBox = m_generalTab->Allg_GroupBox;
    Ben_Edit = m_generalTab->Ben_Edit;
    Pause_SpinEdit1 = m_generalTab->Pause_SpinEdit1;
    CB_Offline = m_generalTab->CB_Offline;
    CB_Backup = m_generalTab->CB_Backup;
    CB_Reorg = m_generalTab->CB_Reorg;
    CB_LogFile = m_generalTab->CB_LogFile;
    CB_Sound = m_generalTab->CB_Sound;
    Club_GroupBox = m_generalTab->Club_GroupBox;
    Hinweis_Label = m_generalTab->Hinweis_Label;
    COM1_RadioButton = m_controllerTab->COM1_RadioButton;
    COM2_RadioButton = m_controllerTab->COM2_RadioButton;
    COM1_DeviceComboBox = m_controllerTab->COM1_DeviceComboBox;
    COM2_DeviceComboBox = m_controllerTab->COM2_DeviceComboBox;
    Controller_Label = m_controllerTab->Controller_Label;
    CT_Combobox = m_controllerTab->CT_Combobox;
    CT_Check_Button = m_controllerTab->CT_Check_Button;
    HRev_Label = m_controllerTab->HRev_Label;
    SRev_Label = m_controllerTab->SRev_Label;
    Serial_Label = m_controllerTab->Serial_Label;
    ContrTyp_Label = m_controllerTab->ContrTyp_Label;
    ContrRev_Label = m_controllerTab->ContrRev_Label;
    VELMTyp_Label = m_controllerTab->VELMTyp_Label;
    HerstID_Label = m_controllerTab->HerstID_Label;
    Hinweis_Label2 = m_controllerTab->Hinweis_Label2;
    MW_PaintBox = m_sensorTab->MW_PaintBox;
    SBitAnz_Label = m_sensorTab->SBitAnz_Label;
    SDezAnz_Label = m_sensorTab->SDezAnz_Label;
    SDezN_Label = m_sensorTab->SDezN_Label;
    SDezO_Label = m_sensorTab->SDezO_Label;
    SNormAnz_Label = m_sensorTab->SNormAnz_Label;
    SMSAnz_Label = m_sensorTab->SMSAnz_Label;
    Gramm_Label = m_sensorTab->Gramm_Label;
    KAL_KS_Button = m_sensorTab->KAL_KS_Button;
    KS_PopupMenu = m_sensorTab->KS_PopupMenu;
    Nullpunkt1 = m_sensorTab->Nullpunkt1;
    Kennlinie1 = m_sensorTab->Kennlinie1;
    Starten1 = m_sensorTab->Starten1;
    Beenden1 = m_sensorTab->Beenden1;
    Information1 = m_sensorTab->Information1;
    Messtimer = m_sensorTab->Messtimer;
    Datentimer = m_sensorTab->Datentimer;
    ShotSensor_TabSheet = m_shotSensorTab;
    SensAnz_Label = m_shotSensorTab->SensAnz_Label;
    RSAnz_Label = m_shotSensorTab->RSAnz_Label;
    Info_WWWLabel = m_informationTab->Info_WWWLabel;
    Info_ProblemMailLabel = m_informationTab->Info_ProblemMailLabel;

    auto *statusPanel = new QFrame(this);
    statusPanel->setObjectName(QStringLiteral("TestStatus_Panel"));
    statusPanel->setAutoFillBackground(true);
    QPalette statusPalette = statusPanel->palette();
    // The panel's background is the palette's inactive highlight colour.
    statusPalette.setColor(QPalette::Window, palette().color(QPalette::Inactive, QPalette::Highlight));
    statusPanel->setPalette(statusPalette);
    TestStatus_Label = new QLabel(statusPanel);
    TestStatus_Label->setObjectName(QStringLiteral("TestStatus_Label"));
    velm::SetValueCaption(TestStatus_Label, QStringLiteral("Status"));
    QFont big = TestStatus_Label->font();
    // 1.4 times the default size, for example 9 pt becomes 12.6 pt.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    TestStatus_Label->setFont(big);
    SetReadableTextColour(TestStatus_Label, Qt::white);
    TestStatus_Label->setMinimumHeight(28);
    auto *statusLayout = new QHBoxLayout(statusPanel);
    statusLayout->setContentsMargins(6, 2, 6, 2);
    statusLayout->addWidget(TestStatus_Label);

    OK_Button = new QPushButton(QStringLiteral("&OK"), this);
    OK_Button->setObjectName(QStringLiteral("OK_Button"));
    OK_Button->setDefault(true);
    configwidgets::applyHint(OK_Button, QStringLiteral("|Beenden und Einstellungen übernehmen"));
    Cancel_Button = new QPushButton(QStringLiteral("&Abbrechen"), this);
    Cancel_Button->setObjectName(QStringLiteral("Cancel_Button"));
    configwidgets::applyHint(Cancel_Button, QStringLiteral("|Abbrechen und Einstellungen verwerfen"));
    connect(OK_Button, &QPushButton::clicked, this, globalf::guarded(this, &TConfig_Form::OK_ButtonClick));
    connect(Cancel_Button, &QPushButton::clicked, this, globalf::guarded([this] { QDialog::done(QDialog::Rejected); }));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK_Button);
    buttons->addWidget(Cancel_Button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Options_PageControl, 1);
    layout->addWidget(statusPanel);
    layout->addLayout(buttons);

    // Every key of the dialog passes here first, whichever control has the focus.
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f10, &QShortcut::activated, this, globalf::guarded(this, &TConfig_Form::DebugRecording0));
    auto *f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
    f11->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f11, &QShortcut::activated, this, globalf::guarded(this, &TConfig_Form::DebugRecording1));

    // Runs last, once every widget exists, since it sizes the dialog to them.
    FormCreate();
}

TConfig_Form::~TConfig_Form() = default;

// ---- Opening and closing --------------------------------------------------------------------

void TConfig_Form::FormCreate()
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden CF"));
    // Sized before restorePosition, so the restored position applies to the final size.
    adjustSize();
    restorePosition();
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden CF"));
}

void TConfig_Form::FormClose()
{
    savePosition();
}

void TConfig_Form::FormActivate()
{
    // Each activation starts unlocked, with every tab but the shot sensor tab enabled.
    setPageChangeAllowed(true);
    // A failure while loading or showing the settings is reported and does not stop the dialog
    // from opening.
    try {
        ShowSettingsInDialog();
    } catch (const std::exception &error) {
        globalf::ReportException(error);
    }
    TestStatus_Label->clear();
    // The characteristic item is offered only when the stored sensor settings report a
    // calibration; enableCharacteristicItem turns it on after a zero point measurement.
    Kennlinie1->setEnabled(velm::settings().sensor().isCalibrated());
}

void TConfig_Form::ShowSettingsInDialog()
{
    // The settings are loaded again before each tab reads them.
    globalf::LoadSettings();
    m_generalTab->showSettings();
    Club_GroupBox->showSettings();
    m_controllerTab->showSettings();
    m_shotSensorTab->showSettings();
}

// Only the general and controller tabs take values here; the club values go through checkInput in
// OK_ButtonClick.
void TConfig_Form::TakeSettingsFromDialog()
{
    m_generalTab->takeSettings();
    m_controllerTab->takeSettings();
}

void TConfig_Form::storeDialogSettings()
{
    // Order: widgets into the settings, the settings saved, then the device paths stored on their
    // own.
    TakeSettingsFromDialog();
    globalf::SaveSettings();
    m_controllerTab->storeDevicePaths();
}

void TConfig_Form::OK_ButtonClick()
{
    velm::ClubDatabaseValues club;
    QLineEdit *faulty = nullptr;
    // Checked before anything is stored, so a refused club entry leaves every setting untouched.
    const QString problem = Club_GroupBox->checkInput(club, &faulty);
    if (!problem.isEmpty()) {
        // The club group sits on the general tab, which is brought to the front so the focused
        // field is visible.
        Options_PageControl->setCurrentWidget(m_generalTab);
        if (faulty)
            faulty->setFocus();
        globalf::ShowError(problem);
        return;
    }
    velm::ClubDatabaseSettings &stored = velm::settings().clubDatabase();
    // The tables are chosen once at start; a station already working on one database keeps
    // it until then.
    const bool otherDatabase = club.enabled != stored.enabled() || (club.enabled && club != stored.values());
    // otherDatabase was computed against the values stored before this call. Example: local before
    // and after gives no notice even if the server fields changed; server before and after with a
    // different host does.
    stored.setValues(club); // checked above
    storeDialogSettings();
    globalf::WriteLog(QStringLiteral("Ausführen : Einstellungen speichern"));
    if (otherDatabase)
        globalf::ShowInformation(QStringLiteral("Die Änderung der Datenbank wird beim nächsten Programmstart wirksam."));
    // Goes through this class's done, which stops a running live test and saves the position.
    QDialog::done(QDialog::Accepted);
}

bool TConfig_Form::busy() const
{
    // The calibrate button is disabled by setCalibrationControlsEnabled(false), which the debug
    // recordings call and the calibration host interface offers, so its state serves as the busy
    // flag.
    return !KAL_KS_Button->isEnabled() || m_sensorTab->liveTestRunning();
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
    // A live test still running is stopped before closing, whichever button or path calls this
    // done.
    if (m_sensorTab->liveTestRunning())
        m_sensorTab->Beenden1Click();
    FormClose();
    QDialog::done(result);
}

// ---- What the tabs ask of the dialog ----------------------------------------------------------

void TConfig_Form::setCalibrationControlsEnabled(bool enabled)
{
    setDialogButtonsEnabled(enabled);
    KAL_KS_Button->setEnabled(enabled);
}

void TConfig_Form::setDialogButtonsEnabled(bool enabled)
{
    OK_Button->setEnabled(enabled);
    Cancel_Button->setEnabled(enabled);
}

void TConfig_Form::setStatusText(const QString &text)
{
    TestStatus_Label->setText(text);
    // repaint paints at once, so the text shows even when a blocking measurement or recording
    // follows without returning to the event loop.
    TestStatus_Label->repaint();
}

void TConfig_Form::setPageChangeAllowed(bool allowed)
{
    m_pageChangeAllowed = allowed;
    // The current tab stays enabled even when locked, so the tab bar is not moved off the page
    // being worked on; locked on tab 2, only tab 2 stays enabled.
    const int current = Options_PageControl->currentIndex();
    for (int i = 0; i < Options_PageControl->count(); ++i) {
        // Skipped so that unlocking never enables the hidden shot sensor tab.
        if (Options_PageControl->widget(i) == ShotSensor_TabSheet)
            continue;
        Options_PageControl->setTabEnabled(i, allowed || i == current);
    }
}

void TConfig_Form::enableCharacteristicItem()
{
    Kennlinie1->setEnabled(true);
}

bool TConfig_Form::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows the event before the tab bar sees it.
    if (watched == Options_PageControl->tabBar() && !m_pageChangeAllowed) {
        // Belt and braces beside the disabled tabs: no wheel or key switches the page either.
        if (event->type() == QEvent::Wheel || event->type() == QEvent::KeyPress)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- The tabs' handlers under their specified names ---------------------------------------------

void TConfig_Form::COM1_RadioButtonClick()
{
    // Each of these handlers forwards to the tab that owns the control, keeping the handler names
    // on the dialog.
    m_controllerTab->COM1_RadioButtonClick();
}
void TConfig_Form::COM2_RadioButtonClick()
{
    m_controllerTab->COM2_RadioButtonClick();
}
void TConfig_Form::CT_Check_ButtonClick()
{
    m_controllerTab->CT_Check_ButtonClick();
}
void TConfig_Form::Nullpunkt1Click()
{
    m_sensorTab->Nullpunkt1Click();
}
void TConfig_Form::Kennlinie1Click()
{
    m_sensorTab->Kennlinie1Click();
}
void TConfig_Form::Information1Click()
{
    m_sensorTab->Information1Click();
}
void TConfig_Form::Starten1Click()
{
    m_sensorTab->Starten1Click();
}
void TConfig_Form::Beenden1Click()
{
    m_sensorTab->Beenden1Click();
}
void TConfig_Form::MesstimerTimer()
{
    m_sensorTab->MesstimerTimer();
}
void TConfig_Form::DatentimerTimer()
{
    m_sensorTab->DatentimerTimer();
}
void TConfig_Form::Info_WWWLabelClick()
{
    m_informationTab->Info_WWWLabelClick();
}
void TConfig_Form::Info_ProblemMailLabelClick()
{
    m_informationTab->Info_ProblemMailLabelClick();
}
void TConfig_Form::Allg_GroupBoxClick()
{
    m_generalTab->Allg_GroupBoxClick();
}

// ---- Debug recordings -------------------------------------------------------------------------

QString TConfig_Form::DebugFilePath(const QString &fileName)
{
    // Recordings go to the station directory under a fixed name and replace the previous one.
    return QDir(globalf::StationDirectory()).filePath(fileName);
}

bool TConfig_Form::beginDebugRecording(QFile &file, const QString &infoText, const QString &status)
{
    // F10 and F11 reach the dialog also while a calibration lets events through or the live
    // test runs; a second reader on the same stream would corrupt both.
    if (busy())
        return false;
    globalf::WriteLog(QStringLiteral("Ausführen : Debug Mode"));
    globalf::ShowInformation(infoText);
    // Truncate replaces an earlier recording of the same name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        globalf::ShowError(QStringLiteral("\r\nFehler beim Öffnen der Testdatei."));
        return false;
    }
    // On failure the connection has already shown its message; the controls are not locked yet, so
    // nothing needs undoing.
    if (!calibration::ConnectForMeasurement(m_link))
        return false;
    // From here the caller holds the lock and must re-enable the controls when it finishes.
    setCalibrationControlsEnabled(false);
    setStatusText(status);
    return true;
}

void TConfig_Form::DebugRecording0()
{
    QFile file(DebugFilePath(QStringLiteral("test0.dat")));
    if (!beginDebugRecording(file, QStringLiteral("Debug Mode\r\nFile = test0.dat"),
                             QStringLiteral("Debug Test 0 läuft...bitte warten")))
        return;
    // Raw reads, failed ones included: the recording shows what the wire delivers.
    m_link.startSampling();
    // Two bytes per read, the first one high: 0x01 and 0x02 give 258, written as "TRUE258" and a
    // line break.
    std::array<std::uint8_t, 2> bytes{0, 0};
    QByteArray text;
    // At most 12 characters per line: "FALSE", up to five digits and the two line break
    // characters.
    text.reserve(5000 * 12);
    for (int i = 0; i < 5000; ++i) {
        const bool ok = m_link.readRawBytes(bytes.data(), 2);
        // A failed read still writes whatever the buffer holds, the previous value or the initial
        // zeros.
        text += ok ? "TRUE" : "FALSE";
        text += QByteArray::number(bytes[0] * 256 + bytes[1]);
        text += "\r\n";
    }
    // Written in one piece after all reads, so the loop does no file output between reads.
    file.write(text);
    file.close();
    m_link.stopSampling();
    m_link.checkPortHealth();
    setStatusText(QStringLiteral("Debug beendet."));
    setCalibrationControlsEnabled(true);
}

void TConfig_Form::DebugRecording1()
{
    QFile file(DebugFilePath(QStringLiteral("Test1.dat")));
    if (!beginDebugRecording(file, QStringLiteral("Debug Mode\r\nFile = TEST1.dat"),
                             QStringLiteral("Debug Test 1 läuft...bitte warten")))
        return;
    m_link.startAlternateSampling();
    std::array<std::uint8_t, 2> bytes{0, 0};
    int written = 0;
    // Stops at 256 good values or 25000 reads, whichever comes first; failed reads are skipped and
    // count only toward the 25000.
    for (int i = 0; i < 25000 && written < 256; ++i) {
        if (!m_link.readRawBytes(bytes.data(), 2))
            continue;
        file.write((calibration::Hex4(std::uint16_t(bytes[0] * 256 + bytes[1])) + QLatin1Char(' ')).toLatin1());
        // Flushed after each value, so the file grows as values arrive.
        file.flush();
        ++written;
    }
    file.close();
    m_link.checkPortHealth();
    // Fewer than 256 values means the reads ran out first.
    if (written < 256)
        globalf::ShowError(QStringLiteral("\r\nTimeout !"));
    setStatusText(QStringLiteral("Debug 1 beendet."));
    setCalibrationControlsEnabled(true);
}

} // namespace velm
