#pragma once

#include "calibration/calibration.h"

#include <QGroupBox>
#include <QPixmap>
#include <QVector>
#include <QWidget>
#include <cstdint>
#include <initializer_list>
#include <utility>

class QAction;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
namespace velm {

struct ClubDatabaseValues;
class TFastTimer;
class TSKL_Form;

namespace device {
class ControllerLink;
}

// The tabs of the settings dialog ("Einstellungen"), one class each. The dialog keeps the
// specified names of every control and handler on the outside; the tabs hold the logic.

// What a tab may ask of the dialog around it.
class ConfigDialogContext : public calibration::CalibrationHost {
public:
    // OK and Cancel together (the live test keeps the calibrate button for "Test &Beenden").
    virtual void setDialogButtonsEnabled(bool enabled) = 0;
    // The device test stores the dialog's current values before it connects.
    virtual void storeDialogSettings() = 0;
    // A calibration, a recording or the live test is reading from the controller.
    virtual bool busy() const = 0;
};

// Writes the hint of the control under the mouse into one label, where it stays.
class HintTracker : public QObject {
    Q_OBJECT
public:
    HintTracker(QLabel *label, QObject *parent);
    void track(QWidget *widget, const QString &hint);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_label;
};

// "Vereinsdatenbank" on the tab "Allgemein": this station's own tables or a club's PostgreSQL
// server, where it is, and a connection test with the values as typed. Passwords have no field:
// the server's client library takes them from the user's password or service file.
class ConfigClubDatabaseGroup : public QGroupBox {
    Q_OBJECT
public:
    ConfigClubDatabaseGroup(ConfigDialogContext &dialog, QWidget *parent = nullptr);
    void showSettings();
    // The values as typed, checked: empty when `values` holds them, else the German message
    // and in `faultyField` the field it is about.
    QString checkInput(velm::ClubDatabaseValues &values, QLineEdit **faultyField = nullptr);

    QRadioButton *ClubLocal_RadioButton = nullptr;
    QRadioButton *ClubServer_RadioButton = nullptr;
    QLineEdit *ClubHost_Edit = nullptr;
    QLineEdit *ClubPort_Edit = nullptr;
    QLineEdit *ClubDatabase_Edit = nullptr;
    QLineEdit *ClubUser_Edit = nullptr;
    QPushButton *ClubTest_Button = nullptr;
    QLabel *ClubPassword_Label = nullptr;

public Q_SLOTS:
    void ClubServer_RadioButtonToggled(bool on);
    void ClubTest_ButtonClick();

private:
    ConfigDialogContext &m_dialog;
};

// "Allgemein": user name, pause, the five program options and their hints, and where the
// tables are kept.
class ConfigGeneralTab : public QWidget {
    Q_OBJECT
public:
    explicit ConfigGeneralTab(ConfigDialogContext &dialog, QWidget *parent = nullptr);
    void showSettings();
    // The program options; the club database is taken by the dialog's "&OK" alone, once
    // checked (the device test stores the other settings before it).
    void takeSettings();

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

public Q_SLOTS:
    void Allg_GroupBoxClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// "Controller": port, device paths, model, the device test and its seven rows.
class ConfigControllerTab : public QWidget {
    Q_OBJECT
public:
    ConfigControllerTab(device::ControllerLink &link, ConfigDialogContext &dialog, QWidget *parent = nullptr);
    void showSettings();
    void takeSettings();
    void storeDevicePaths();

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

public Q_SLOTS:
    void COM1_RadioButtonClick();
    void COM2_RadioButtonClick();
    void CT_Check_ButtonClick();

private:
    void openPortAtOnce(int portIndex);
    void fillDeviceRows(const QStringList &values);
    void fillDevicePathChoices(QComboBox *combo, int portIndex);

    device::ControllerLink &m_link;
    ConfigDialogContext &m_dialog;
};

// The live plot's paint box: draws into a kept picture, so lines stay until it is cleared.
class TestPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TestPaintBox(QWidget *parent = nullptr);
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

// "Kraftsensor": the calibration menu and the live test with its plot and rows.
class ConfigSensorTab : public QWidget {
    Q_OBJECT
public:
    ConfigSensorTab(device::ControllerLink &link, ConfigDialogContext &dialog, QWidget *parent = nullptr);
    bool liveTestRunning() const;

    // Live test state.
    double TestPlotScale = 0.0;
    int TestPlotX = 0;
    int TestPlotHeight = 0;
    std::uint16_t TestRawLevel = 0;
    std::uint16_t TestNetLevel = 0;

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
    TFastTimer *Messtimer = nullptr;
    TFastTimer *Datentimer = nullptr;
    // The characteristic's weight dialog; the program's TSKL_Form once created.
    TSKL_Form *SKL_Form = nullptr;

public Q_SLOTS:
    void Nullpunkt1Click();
    void Kennlinie1Click();
    void Information1Click();
    void Starten1Click();
    void Beenden1Click();
    void MesstimerTimer();
    void DatentimerTimer();

private:
    device::ControllerLink &m_link;
    ConfigDialogContext &m_dialog;
};

// "Schußsensor": kept for a shot sensor the station does not have; hidden and inert.
class ConfigShotSensorTab : public QWidget {
    Q_OBJECT
public:
    explicit ConfigShotSensorTab(QWidget *parent = nullptr);
    void showSettings();

    QLabel *SensAnz_Label = nullptr;
    QLabel *RSAnz_Label = nullptr;
};

// "Information": the maker's web and support addresses.
class ConfigInformationTab : public QWidget {
    Q_OBJECT
public:
    explicit ConfigInformationTab(QWidget *parent = nullptr);

    QLabel *Info_WWWLabel = nullptr;
    QLabel *Info_ProblemMailLabel = nullptr;

public Q_SLOTS:
    void Info_WWWLabelClick();
    void Info_ProblemMailLabelClick();
};

namespace configwidgets {
// Bold value labels in the given colour with their captions, one grid row each, in the
// order given; the caption names its value for screen readers.
QVector<QLabel *> addValueRows(QWidget *parent, QGridLayout *grid, const QColor &color, const QString &initial,
                               std::initializer_list<std::pair<const char *, QString>> rows);
// "tooltip|status tip", as the hints are written.
void applyHint(QWidget *widget, const QString &hint);
} // namespace configwidgets

} // namespace velm
