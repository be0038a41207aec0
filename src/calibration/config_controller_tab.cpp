/*
 * Builds the controller tab: which of two serial ports the device uses, the device file behind
 * each port, the controller model, and a device test that fills seven information rows.
 * showSettings and takeSettings move port and model between the widgets and the controller
 * settings, while the device paths go separately through Velm_IO via storeDevicePaths. Clicking a
 * port button stores the paths and checks that port at once; the device test saves all dialog
 * settings, reconnects the link and reads the device information. Both actions do nothing while
 * the dialog reports busy.
 */
#include "calibration/config_tabs.h"

#include "device/controller_link.h"
#include "device/serial_ports.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"
#include "shared/settings.h"
#include "shared/slot_guard.h"
#include "shared/ui/accessible_value.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velm {

using configwidgets::applyHint;

namespace {
// Prefix of a port check error meaning the port is in use; openPortAtOnce replaces it with its own
// sentence and keeps the text after it.
const QString kPortBusy = QStringLiteral("COM Port bereits belegt !");
}

ConfigControllerTab::ConfigControllerTab(device::ControllerLink &link, ConfigDialogContext &dialog, QWidget *parent)
    : QWidget(parent), m_link(link), m_dialog(dialog)
{
    setObjectName(QStringLiteral("Controller_TabSheet"));

    auto *portGroup = new QGroupBox(QStringLiteral("&Schnittstelle"), this);
    COM1_RadioButton = new QRadioButton(QStringLiteral("COM &1"), portGroup);
    COM1_RadioButton->setObjectName(QStringLiteral("COM1_RadioButton"));
    COM2_RadioButton = new QRadioButton(QStringLiteral("COM &2"), portGroup);
    COM2_RadioButton->setObjectName(QStringLiteral("COM2_RadioButton"));
    // COM2 is the default until showSettings sets the stored port.
    COM2_RadioButton->setChecked(true);
    // clicked, unlike toggled, is not emitted by setChecked, so showSettings never opens a port;
    // only a click does.
    connect(COM1_RadioButton, &QRadioButton::clicked, this,
            globalf::guarded(this, &ConfigControllerTab::COM1_RadioButtonClick));
    connect(COM2_RadioButton, &QRadioButton::clicked, this,
            globalf::guarded(this, &ConfigControllerTab::COM2_RadioButtonClick));
    auto deviceCombo = [portGroup](const char *name, const QString &caption) {
        auto *combo = new QComboBox(portGroup);
        combo->setObjectName(QString::fromLatin1(name));
        // Editable so that a path can be typed; NoInsert keeps typed text out of the list, so the
        // entries stay the detected ports.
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

    auto *controllerGroup = new QGroupBox(QStringLiteral("Controller"), this);
    CT_Combobox = new QComboBox(controllerGroup);
    CT_Combobox->setObjectName(QStringLiteral("CT_Combobox"));
    CT_Combobox->addItems({QStringLiteral("Rarivo98"), QStringLiteral("Zoduda99")});
    applyHint(CT_Combobox, QStringLiteral("|Controllertyp auswählen"));
    Controller_Label = new QLabel(QStringLiteral("&Controller"), controllerGroup);
    Controller_Label->setBuddy(CT_Combobox);
    CT_Check_Button = new QPushButton(QStringLiteral("Gerätetest durchführen"), controllerGroup);
    CT_Check_Button->setObjectName(QStringLiteral("CT_Check_Button"));
    connect(CT_Check_Button, &QPushButton::clicked, this,
            globalf::guarded(this, &ConfigControllerTab::CT_Check_ButtonClick));
    auto *controllerLayout = new QHBoxLayout(controllerGroup);
    controllerLayout->addWidget(Controller_Label);
    controllerLayout->addWidget(CT_Combobox);
    controllerLayout->addWidget(CT_Check_Button);
    controllerLayout->addStretch();

    auto *infoGroup = new QGroupBox(QStringLiteral("Geräteinformation"), this);
    auto *grid = new QGridLayout(infoGroup);
    // addValueRows returns the value labels in the order given here, which the seven assignments
    // below and fillDeviceRows rely on.
    const QVector<QLabel *> rows = configwidgets::addValueRows(infoGroup, grid, QColor(0, 128, 0), QStringLiteral("-"),
                                                               {{"HRev_Label", QStringLiteral("Hardware Revision")},
                                                                {"SRev_Label", QStringLiteral("Software Revision")},
                                                                {"Serial_Label", QStringLiteral("Seriennummer")},
                                                                {"ContrTyp_Label", QStringLiteral("Controllertyp")},
                                                                {"ContrRev_Label", QStringLiteral("Controller Revision")},
                                                                {"VELMTyp_Label", QStringLiteral("Gerätetyp")},
                                                                {"HerstID_Label", QStringLiteral("Hersteller")}});
    HRev_Label = rows[0];
    SRev_Label = rows[1];
    Serial_Label = rows[2];
    ContrTyp_Label = rows[3];
    ContrRev_Label = rows[4];
    VELMTyp_Label = rows[5];
    HerstID_Label = rows[6];

    auto *hintGroup = new QGroupBox(QStringLiteral("Hinweis"), this);
    Hinweis_Label2 = new QLabel(hintGroup);
    Hinweis_Label2->setObjectName(QStringLiteral("Hinweis_Label2"));
    Hinweis_Label2->setWordWrap(true);
    Hinweis_Label2->setMinimumHeight(48);
    velm::SetValueCaption(Hinweis_Label2, QStringLiteral("Hinweis"));
    auto *hintLayout = new QVBoxLayout(hintGroup);
    hintLayout->addWidget(Hinweis_Label2);

    // The two port buttons share one hint text, the test button and the controller label another.
    auto *hints = new HintTracker(Hinweis_Label2, this);
    const QString portHint = QStringLiteral(
        "Wählen Sie die Schnittstelle aus, an dem Sie das VELM angeschlossen haben. Achten "
        "Sie darauf, das kein anderes Gerät diese Schnittstelle verwendet.");
    const QString controllerHint = QStringLiteral(
        "Wählen Sie hier den verwendetet Controllertyp aus. Um die Richtigkeit der "
        "Angaben zu überprüfen, führen Sie einen Controllertest durch.");
    hints->track(COM1_RadioButton, portHint);
    hints->track(COM2_RadioButton, portHint);
    hints->track(CT_Check_Button, controllerHint);
    hints->track(Controller_Label, controllerHint);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(portGroup);
    layout->addWidget(controllerGroup);
    layout->addWidget(infoGroup);
    layout->addWidget(hintGroup);
}

void ConfigControllerTab::showSettings()
{
    // A stored model 1 selects the second entry; any other value, out-of-range ones included,
    // selects the first.
    CT_Combobox->setCurrentIndex(velm::settings().controller().modelIndex() == 1 ? 1 : 0);
    // Port index 0 shows as COM1; every other value shows as COM2.
    if (velm::settings().controller().portIndex() == 0)
        COM1_RadioButton->setChecked(true);
    else
        COM2_RadioButton->setChecked(true);
    fillDevicePathChoices(COM1_DeviceComboBox, 0);
    fillDevicePathChoices(COM2_DeviceComboBox, 1);
}

void ConfigControllerTab::takeSettings()
{
    if (COM1_RadioButton->isChecked())
        velm::settings().controller().setPortIndex(0);
    else if (COM2_RadioButton->isChecked())
        velm::settings().controller().setPortIndex(1);
    // The model combo box is not editable, so its text is one of its two entries; if neither port
    // button were checked, the stored port index would stay as it was.
    if (CT_Combobox->currentText() == QLatin1String("Rarivo98"))
        velm::settings().controller().setModelIndex(0);
    else if (CT_Combobox->currentText() == QLatin1String("Zoduda99"))
        velm::settings().controller().setModelIndex(1);
}

void ConfigControllerTab::fillDevicePathChoices(QComboBox *combo, int portIndex)
{
    const QString current = Velm_IO::StoredDevicePath(portIndex);
    // Rebuilt on each showSettings, so adapters plugged in since the last time appear; each entry
    // shows a label and carries its path as item data.
    combo->clear();
    // An adapter by its stable name: /dev/ttyUSB0 may be /dev/ttyUSB1 after the next plug-in.
    for (const device::PortChoice &choice : device::AvailablePorts())
        combo->addItem(choice.label, choice.path);
    // A stored path shows as its entry where the list has one, else as it was typed.
    const int stored = current.isEmpty() ? -1 : combo->findData(current);
    if (stored >= 0)
        combo->setCurrentIndex(stored);
    combo->setEditText(stored >= 0 ? combo->itemText(stored) : current);
    // Empty means the path the program would open anyway (the standard device, or the one an
    // environment variable names).
    combo->lineEdit()->setPlaceholderText(Velm_IO::DevicePathForPort(portIndex));
}

namespace {
// The path behind what the combo box shows: an entry's label stands for its stable path.
QString chosenDevicePath(const QComboBox *combo)
{
    // Trimmed, so surrounding spaces neither stop a label from matching nor end up in a stored
    // path; empty text stays empty and stands for the default path.
    const QString text = combo->currentText().trimmed();
    const int entry = text.isEmpty() ? -1 : combo->findText(text);
    // A shown label found in the list gives that entry's path; any other text is taken as a typed
    // path.
    return entry >= 0 ? combo->itemData(entry).toString() : text;
}
} // namespace

void ConfigControllerTab::storeDevicePaths()
{
    // Index 0 is COM1 and 1 is COM2, as in showSettings.
    Velm_IO::StoreDevicePath(0, chosenDevicePath(COM1_DeviceComboBox));
    Velm_IO::StoreDevicePath(1, chosenDevicePath(COM2_DeviceComboBox));
}

// ---- Port buttons ---------------------------------------------------------------------------------

void ConfigControllerTab::openPortAtOnce(int portIndex)
{
    // Not while a calibration or the live test reads from the port.
    if (m_dialog.busy())
        return;
    // Stored before the check, so what the combo boxes show is kept even when the port then fails.
    storeDevicePaths();
    // An empty error means the port opened and took its settings; nothing is shown then.
    const QString error = m_link.checkPort(portIndex);
    if (error.isEmpty())
        return;
    // portIndex + 1 gives the port's number, index 0 logging COM1. Example: the busy prefix
    // followed by a line naming the holder becomes a line break, "Dieser Port wird bereits
    // verwendet." and that same holder line; any other error is shown after a leading line break.
    globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Init COM%1").arg(portIndex + 1));
    // A port that opens but refuses its settings is not "in use": it says what it is. Who
    // holds a port in use follows on its own line.
    globalf::ShowError(error.startsWith(kPortBusy)
                           ? QStringLiteral("\r\nDieser Port wird bereits verwendet.") + error.mid(kPortBusy.size())
                           : QStringLiteral("\r\n") + error);
}

void ConfigControllerTab::COM1_RadioButtonClick()
{
    // Both port buttons go through the same check and differ only in the index.
    openPortAtOnce(0);
}

void ConfigControllerTab::COM2_RadioButtonClick()
{
    openPortAtOnce(1);
}

// ---- Device test ----------------------------------------------------------------------------------

void ConfigControllerTab::fillDeviceRows(const QStringList &values)
{
    // Same order as the rows passed to addValueRows in the constructor.
    QLabel *rows[] = {HRev_Label, SRev_Label, Serial_Label, ContrTyp_Label, ContrRev_Label, VELMTyp_Label, HerstID_Label};
    // Missing values show "-": three values fill the first three rows and leave four dashes, and
    // an empty list resets all seven.
    for (int i = 0; i < 7; ++i)
        rows[i]->setText(i < values.size() ? values[i] : QStringLiteral("-"));
}

void ConfigControllerTab::CT_Check_ButtonClick()
{
    // busy() covers a running calibration, debug recording or live test, each of which reads from
    // the port.
    if (m_dialog.busy())
        return;
    const globalf::MessageAnswer answer = globalf::ShowMessage(
        {globalf::MessageKind::Information, globalf::MessageButtons::Ok,
         QStringLiteral(
             "Schalten Sie jetzt das VELM AUS\r\nund wieder EIN. Das Programm versucht den gewählten Controller\r\n"
             "zu erkennen. Ist dieser Test nicht erfolgreich, probieren\r\nSie einen anderen Typ aus und wiederholen "
             "Sie den Test."),
         QString()});
    // Any answer other than Ok aborts before anything is saved or the link is touched.
    if (answer != globalf::MessageAnswer::Ok)
        return;
    // Saving first puts the tab's port, model and device paths into the stored settings before the
    // link reconnects.
    m_dialog.storeDialogSettings();

    // The test connects the way going online does, so it finds exactly the controllers the
    // program (and velm-cli) can work with.
    const bool wasOnline = m_link.isOnline();
    // Dropped even when online, so the test always makes a fresh connection attempt.
    m_link.disconnectController();
    const device::ConnectOutcome outcome = m_link.connectController();
    // Port, baud rate and model joined by commas, the same tag on every log line of this test.
    const QString parts = m_link.portName() + QStringLiteral(",") + m_link.baudRateText() + QStringLiteral(",")
                          + m_link.modelName();
    globalf::WriteLog(QStringLiteral("Ausführen : [Setup] PIController ") + parts);
    switch (outcome.result) {
    case device::ConnectResult::Online: {
        globalf::WriteLog(QStringLiteral("Ausführen : [Erfolg] PIController ") + parts);
        globalf::ShowInformation(QStringLiteral("\r\nGewählter Controller wurde gefunden."));
        // Read only after a successful connection; incomplete information resets the rows and
        // shows why the link was lost.
        const device::DeviceInformation info = m_link.readDeviceInformation();
        if (info.complete) {
            fillDeviceRows(info.rows);
        } else {
            globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] PIController ") + parts);
            fillDeviceRows({});
            globalf::ShowError(m_link.lossMessage());
        }
        break;
    }
    case device::ConnectResult::NoController:
        // The " [?]" tag tells this case apart in the log from a port failure, which logs the same
        // line without it.
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] PIController ") + parts + QStringLiteral(" [?]"));
        globalf::ShowError(
            QStringLiteral("Gewählter Controller wurde nicht gefunden.\r\nBitte wählen Sie einen anderen Typ aus."));
        fillDeviceRows({});
        break;
    case device::ConnectResult::PortFailed:
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] PIController ") + parts);
        // The port's own error text is shown as it is.
        globalf::ShowError(outcome.portError);
        fillDeviceRows({});
        break;
    }
    // A test run from offline leaves the program offline, as it found it.
    if (!wasOnline && m_link.isOnline())
        m_link.disconnectController();
}

} // namespace velm
