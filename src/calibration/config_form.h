#pragma once

#include "calibration/calibration.h"
#include "device/velm_io.h"

#include <QDialog>

class QFile;
#include <QPixmap>
#include <array>
#include <cstdint>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TFastTimer;
class TSKL_Form;

// The live plot's paint box: draws into a kept picture, so lines stay until it is cleared.
class TTestPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TTestPaintBox(QWidget *parent = nullptr);
    void clear();
    void moveTo(const QPoint &point);
    void lineTo(const QPoint &point);
    const QPixmap &picture() const { return m_picture; }
    QPoint penPosition() const { return m_pen; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    QPoint m_pen;
};

// "Einstellungen": program settings, port and controller, device test, calibration, live
// test data and the two debug recordings (F10, F11).
class TConfig_Form : public QDialog, public calibration::CalibrationHost {
    Q_OBJECT
public:
    explicit TConfig_Form(QWidget *parent = nullptr);
    ~TConfig_Form() override;

    void FormCreate();
    // Each showing: settings from the store into the controls, status cleared.
    void FormActivate();
    void FormClose();
    // Fills the controls from globalv after loading the store.
    void ShowSettingsInDialog();
    // Takes the controls into globalv (port and model included).
    void TakeSettingsFromDialog();

    // CalibrationHost
    void setCalibrationControlsEnabled(bool enabled) override;
    void SetCalibrationControlsEnabled(bool enabled) { setCalibrationControlsEnabled(enabled); }
    void setStatusText(const QString &text) override;
    void setPageChangeAllowed(bool allowed) override;
    void enableCharacteristicItem() override;

    bool PageChangeAllowed() const { return m_pageChangeAllowed; }
    bool Options_PageControlChanging() const { return m_pageChangeAllowed; }

    // Where the debug recordings go; the program's folder unless a test says otherwise.
    static QString DebugFilePath(const QString &fileName);

    // Live test state.
    double TestPlotScale = 0.0;
    int TestPlotX = 0;
    int TestPlotHeight = 0;
    std::uint16_t TestRawLevel = 0;
    std::uint16_t TestNetLevel = 0;

    QTabWidget *Options_PageControl = nullptr;
    QGroupBox *Allg_GroupBox = nullptr;
    QLineEdit *Ben_Edit = nullptr;
    QSpinBox *Pause_SpinEdit1 = nullptr;
    QCheckBox *CB_Offline = nullptr;
    QCheckBox *CB_Backup = nullptr;
    QCheckBox *CB_Reorg = nullptr;
    QCheckBox *CB_LogFile = nullptr;
    QCheckBox *CB_Sound = nullptr;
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
    TTestPaintBox *MW_PaintBox = nullptr;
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
    // The characteristic's weight dialog; the program's TSKL_Form once created.
    TSKL_Form *SKL_Form = nullptr;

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
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildGeneralTab();
    void buildControllerTab();
    void buildSensorTab();
    void buildShotSensorTab();
    void buildInformationTab();
    void openPortAtOnce(int portIndex);
    void storeDevicePaths();
    void fillDeviceRows(const QStringList &values);
    // The common start of both debug recordings; false when the recording must not or cannot run.
    bool beginDebugRecording(QFile &file, const QString &infoText, const QString &status);
    void fillDevicePathChoices(QComboBox *combo, int portIndex);
    bool liveTestRunning() const;
    bool busy() const;

    bool m_pageChangeAllowed = true;
    Velm_IO::SampleBuffer m_testSample;
};
