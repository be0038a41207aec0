#pragma once

#include "calibration/config_tabs.h"
#include "shared/ui/positioned_dialog.h"

class QFile;
class QTabWidget;

namespace velm {

// "Einstellungen": program settings, port and controller, device test, calibration, live
// test data and the two debug recordings (F10, F11). Each tab is a widget class of its
// own (config_tabs.h); the dialog holds the buttons, the status line, the tab lock and
// the recordings, and names every control and handler of its tabs as before.
class TConfig_Form : public PositionedDialog, public ConfigDialogContext {
    Q_OBJECT
public:
    explicit TConfig_Form(device::ControllerLink &link, QWidget *parent = nullptr);
    ~TConfig_Form() override;

    void FormCreate();
    // Each showing: settings from the store into the controls, status cleared.
    void FormActivate() override;
    void FormClose() override;
    // Fills the controls from the settings after loading the store.
    void ShowSettingsInDialog();
    // Takes the controls into the settings (port and model included).
    void TakeSettingsFromDialog();

    // ConfigDialogContext
    void setCalibrationControlsEnabled(bool enabled) override;
    void SetCalibrationControlsEnabled(bool enabled) { setCalibrationControlsEnabled(enabled); }
    void setStatusText(const QString &text) override;
    void setPageChangeAllowed(bool allowed) override;
    void enableCharacteristicItem() override;
    void setDialogButtonsEnabled(bool enabled) override;
    void storeDialogSettings() override;
    bool busy() const override;

    bool PageChangeAllowed() const { return m_pageChangeAllowed; }
    bool Options_PageControlChanging() const { return m_pageChangeAllowed; }

    // Where the debug recordings go; the program's folder unless a test says otherwise.
    static QString DebugFilePath(const QString &fileName);

private:
    // Made first: the names below refer into them.
    ConfigGeneralTab *m_generalTab;
    ConfigControllerTab *m_controllerTab;
    ConfigSensorTab *m_sensorTab;
    ConfigShotSensorTab *m_shotSensorTab;
    ConfigInformationTab *m_informationTab;

public:
    // Live test state.
    double &TestPlotScale;
    int &TestPlotX;
    int &TestPlotHeight;
    std::uint16_t &TestRawLevel;
    std::uint16_t &TestNetLevel;
    // The characteristic's weight dialog; the program's TSKL_Form once created.
    TSKL_Form *&SKL_Form;

    QTabWidget *Options_PageControl = nullptr;
    QGroupBox *Allg_GroupBox = nullptr;
    QLineEdit *Ben_Edit = nullptr;
    QSpinBox *Pause_SpinEdit1 = nullptr;
    QCheckBox *CB_Offline = nullptr;
    QCheckBox *CB_Backup = nullptr;
    QCheckBox *CB_Reorg = nullptr;
    QCheckBox *CB_LogFile = nullptr;
    QCheckBox *CB_Sound = nullptr;
    ConfigClubDatabaseGroup *Club_GroupBox = nullptr;
    QLabel *Hinweis_Label = nullptr;
    QRadioButton *COM1_RadioButton = nullptr;
    QRadioButton *COM2_RadioButton = nullptr;
    QComboBox *COM1_DeviceComboBox = nullptr;
    QComboBox *COM2_DeviceComboBox = nullptr;
    QLabel *Controller_Label = nullptr;
    QComboBox *CT_Combobox = nullptr;
    QPushButton *CT_Check_Button = nullptr;
    QLabel *HRev_Label = nullptr;
    QLabel *SRev_Label = nullptr;
    QLabel *Serial_Label = nullptr;
    QLabel *ContrTyp_Label = nullptr;
    QLabel *ContrRev_Label = nullptr;
    QLabel *VELMTyp_Label = nullptr;
    QLabel *HerstID_Label = nullptr;
    QLabel *Hinweis_Label2 = nullptr;
    TestPaintBox *MW_PaintBox = nullptr;
    QLabel *SBitAnz_Label = nullptr;
    QLabel *SDezAnz_Label = nullptr;
    QLabel *SDezN_Label = nullptr;
    QLabel *SDezO_Label = nullptr;
    QLabel *SNormAnz_Label = nullptr;
    QLabel *SMSAnz_Label = nullptr;
    QLabel *Gramm_Label = nullptr;
    QPushButton *KAL_KS_Button = nullptr;
    QMenu *KS_PopupMenu = nullptr;
    QAction *Nullpunkt1 = nullptr;
    QAction *Kennlinie1 = nullptr;
    QAction *Starten1 = nullptr;
    QAction *Beenden1 = nullptr;
    QAction *Information1 = nullptr;
    QWidget *ShotSensor_TabSheet = nullptr;
    QLabel *SensAnz_Label = nullptr;
    QLabel *RSAnz_Label = nullptr;
    QLabel *Info_WWWLabel = nullptr;
    QLabel *Info_ProblemMailLabel = nullptr;
    QLabel *TestStatus_Label = nullptr;
    QPushButton *OK_Button = nullptr;
    QPushButton *Cancel_Button = nullptr;
    TFastTimer *Messtimer = nullptr;
    TFastTimer *Datentimer = nullptr;

public Q_SLOTS:
    void OK_ButtonClick();
    void COM1_RadioButtonClick();
    void COM2_RadioButtonClick();
    void CT_Check_ButtonClick();
    void Nullpunkt1Click();
    void Kennlinie1Click();
    void Information1Click();
    void Starten1Click();
    void Beenden1Click();
    void MesstimerTimer();
    void DatentimerTimer();
    void Info_WWWLabelClick();
    void Info_ProblemMailLabelClick();
    void Allg_GroupBoxClick();
    // F10 / F11: raw samples into "test0.dat" / "Test1.dat".
    void DebugRecording0();
    void DebugRecording1();

protected:
    void done(int result) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The common start of both debug recordings; false when the recording must not or cannot run.
    bool beginDebugRecording(QFile &file, const QString &infoText, const QString &status);

    device::ControllerLink &m_link;
    bool m_pageChangeAllowed = true;
};

} // namespace velm
