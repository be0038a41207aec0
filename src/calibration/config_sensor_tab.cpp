/*
 * Runs the "Kraftsensor" tab: the zero point and characteristic calibration, and a live test that
 * plots and lists the sensor level. TestPaintBox draws into an off-screen pixmap that paintEvent
 * copies out, so the plot survives repaints. Starten1Click goes online if needed, locks the
 * dialog's pages and buttons, then starts sampling and both timers. Messtimer reads one sample per
 * tick and extends the plot, and Datentimer refreshes the seven value labels. Beenden1Click undoes
 * all of this, and the enabled state of Beenden1 serves as the running flag.
 */
#include "calibration/config_tabs.h"

#include "calibration/grams.h"
#include "calibration/live_test.h"
#include "calibration/skl_form.h"
#include "device/controller_link.h"
#include "shared/fast_timer.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/readable_colour.h"
#include "shared/seams.h"
#include "shared/settings.h"
#include "shared/slot_guard.h"
#include "shared/ui/user_doors.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm {

using configwidgets::applyHint;

// ---- Paint box ------------------------------------------------------------------------------

TestPaintBox::TestPaintBox(QWidget *parent) : QWidget(parent), m_picture(385, 100)
{
    setObjectName(QStringLiteral("MW_PaintBox"));
    // The widget's fixed size equals the 385 by 100 pixmap, so plot coordinates map one to one to
    // pixels.
    setFixedSize(385, 100);
    setAccessibleName(QStringLiteral("Werteverlauf"));
    // A QPixmap made with only a size has undefined content, so it is filled white before the
    // first paint.
    clear();
}

void TestPaintBox::clear()
{
    m_picture.fill(Qt::white);
    update();
}

void TestPaintBox::moveTo(const QPoint &point)
{
    // Only moves the start point; nothing is drawn until the next lineTo.
    m_pen = point;
}

void TestPaintBox::lineTo(const QPoint &point)
{
    QPainter painter(&m_picture);
    painter.setPen(QPen(ReadableOn(Qt::red, Qt::white), 2));
    // Each segment runs from the stored point to the new one, and the new point becomes the next
    // start, so successive calls form one connected line.
    painter.drawLine(m_pen, point);
    m_pen = point;
    update();
}

void TestPaintBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

// ---- "Kraftsensor" --------------------------------------------------------------------------

ConfigSensorTab::ConfigSensorTab(device::ControllerLink &link, ConfigDialogContext &dialog, QWidget *parent)
    : QWidget(parent), m_link(link), m_dialog(dialog)
{
    setObjectName(QStringLiteral("Kraftsensor_TabSheet"));
    auto *group = new QGroupBox(QStringLiteral("Testdaten"), this);
    auto *shape = new QFrame(group);
    shape->setObjectName(QStringLiteral("Shape1"));
    shape->setFrameShape(QFrame::Box);
    MW_PaintBox = new TestPaintBox(shape);
    applyHint(MW_PaintBox, QStringLiteral("|Werteverlauf "));
    auto *shapeLayout = new QVBoxLayout(shape);
    // The one-pixel margins place the paint box just inside the frame's box border.
    shapeLayout->setContentsMargins(1, 1, 1, 1);
    shapeLayout->addWidget(MW_PaintBox);

    auto *grid = new QGridLayout;
    // addValueRows returns the labels in the order listed. The assignments below and the label
    // array in DatentimerTimer both depend on this order of seven.
    const QVector<QLabel *> rows = configwidgets::addValueRows(
        group, grid, QColor(0, 0, 128), QStringLiteral("0"),
        {{"SBitAnz_Label", QStringLiteral("Signalpegel 12 Bit")},
         {"SDezAnz_Label", QStringLiteral("Signalpegel dezimal (normal)")},
         {"SDezN_Label", QStringLiteral("Signalpegel dezimal (zentriert)")},
         {"SDezO_Label", QStringLiteral("Signalpegel dezimal (Offset)")},
         {"SNormAnz_Label", QStringLiteral("Signalpegel normiert")},
         {"SMSAnz_Label", QStringLiteral("Messwerte je Sekunde")},
         {"Gramm_Label", QStringLiteral("Abzugsgewicht in g")}});
    SBitAnz_Label = rows[0];
    SDezAnz_Label = rows[1];
    SDezN_Label = rows[2];
    SDezO_Label = rows[3];
    SNormAnz_Label = rows[4];
    SMSAnz_Label = rows[5];
    Gramm_Label = rows[6];

    KAL_KS_Button = new QPushButton(QStringLiteral("&Kalibrieren "), group);
    KAL_KS_Button->setObjectName(QStringLiteral("KAL_KS_Button"));
    KS_PopupMenu = new QMenu(KAL_KS_Button);
    KS_PopupMenu->setObjectName(QStringLiteral("KS_PopupMenu"));
    auto item = [this](const char *name, const QString &caption, void (ConfigSensorTab::*handler)()) {
        QAction *action = KS_PopupMenu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        // Each menu action calls its handler through globalf::guarded, with the tab as the
        // receiver.
        connect(action, &QAction::triggered, this, globalf::guarded(this, handler));
        return action;
    };
    Nullpunkt1 = item("Nullpunkt1", QStringLiteral("&Nullpunkt"), &ConfigSensorTab::Nullpunkt1Click);
    Kennlinie1 = item("Kennlinie1", QStringLiteral("&Kennlinie"), &ConfigSensorTab::Kennlinie1Click);
    KS_PopupMenu->addSeparator();
    Starten1 = item("Starten1", QStringLiteral("Test &Starten"), &ConfigSensorTab::Starten1Click);
    Beenden1 = item("Beenden1", QStringLiteral("Test &Beenden"), &ConfigSensorTab::Beenden1Click);
    // Beenden1 starts disabled: while it is disabled, no test is running, and liveTestRunning
    // reads exactly this state.
    Beenden1->setEnabled(false);
    KS_PopupMenu->addSeparator();
    Information1 = item("Information1", QStringLiteral("&Information"), &ConfigSensorTab::Information1Click);
    KAL_KS_Button->setMenu(KS_PopupMenu);

    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(shape, 0, Qt::AlignLeft);
    groupLayout->addLayout(grid);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(KAL_KS_Button);
    groupLayout->addLayout(buttonRow);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();

    Messtimer = new TFastTimer(this);
    Messtimer->setObjectName(QStringLiteral("Messtimer"));
    // Messtimer runs at interval 5 and Datentimer at interval 70, so the plot advances many times
    // for each refresh of the value labels.
    Messtimer->setInterval(5);
    Messtimer->setResolution(1);
    Messtimer->setCatchUp(true);
    Messtimer->setOnTimer([this](TFastTimer *) { MesstimerTimer(); });
    Datentimer = new TFastTimer(this);
    Datentimer->setObjectName(QStringLiteral("Datentimer"));
    Datentimer->setInterval(70);
    Datentimer->setResolution(1);
    Datentimer->setOnTimer([this](TFastTimer *) { DatentimerTimer(); });
}

bool ConfigSensorTab::liveTestRunning() const
{
    return Beenden1->isEnabled();
}

// ---- Calibration ------------------------------------------------------------------------------

void ConfigSensorTab::Nullpunkt1Click()
{
    calibration::RunZeroPoint(m_link, m_dialog);
}

void ConfigSensorTab::Kennlinie1Click()
{
    globalf::WriteLog(QStringLiteral("Ausführen : Kennlinie einstellen"));
    // The weight dialog is created once, parented to the tab and reused. Its weight is reset to 0
    // before each showing, and the characteristic runs only when the dialog is accepted.
    if (!SKL_Form)
        SKL_Form = new TSKL_Form(this);
    SKL_Form->CalibrationWeight = 0;
    if (globalf::ExecModal(*SKL_Form) != QDialog::Accepted)
        return;
    calibration::RunCharacteristic(m_link, m_dialog, SKL_Form->CalibrationWeight);
}

void ConfigSensorTab::Information1Click()
{
    globalf::ShowInformation(calibration::InformationText());
}

// ---- Live test --------------------------------------------------------------------------------

void ConfigSensorTab::Starten1Click()
{
    // The plot is cleared and its scale set before the online check. The pen starts at the
    // bottom-left corner, at (0, height).
    MW_PaintBox->clear();
    TestPlotScale = calibration::TestPlotScale(MW_PaintBox->height(), velm::settings().sensor().factor());
    MW_PaintBox->moveTo(QPoint(0, MW_PaintBox->height()));
    // If the link is offline, the main window, when one exists, is asked to go online. If the link
    // is still offline afterwards, the method returns before anything is locked or started.
    if (!m_link.isOnline()) {
        if (globalf::MainWindowPort *mainWindow = globalf::MainWindow())
            mainWindow->goOnline();
        if (!m_link.isOnline())
            return;
    }
    // Pages, dialog buttons and the other menu actions are locked before sampling starts, so none
    // of them can run during the test.
    m_dialog.setPageChangeAllowed(false);
    m_dialog.setDialogButtonsEnabled(false);
    for (QAction *a : {Starten1, Nullpunkt1, Kennlinie1, Information1})
        a->setEnabled(false);
    Beenden1->setEnabled(true);
    m_dialog.setStatusText(QStringLiteral("Test läuft..."));
    // Pending events are processed so the status text and disabled controls are painted before
    // sampling begins.
    globalf::ProcessPendingEvents();
    TestPlotX = 0;
    m_link.startSampling();
    Messtimer->setEnabled(true);
    Datentimer->setEnabled(true);
    globalf::WriteLog(QStringLiteral("Ausführen : [Start] Config KS_Test"));
}

void ConfigSensorTab::MesstimerTimer()
{
    // Processing events here can run Beenden1Click, which disables Beenden1, so the running check
    // must come after it.
    globalf::ProcessPendingEvents();
    if (!liveTestRunning())
        return; // ended while the events ran
    const device::Reading reading = m_link.readSample();
    if (reading.lost) {
        // The plot would go on drawing the last level as if the sensor held it.
        Beenden1Click();
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Config KS_Test"));
        globalf::ShowError(m_link.lossMessage());
        return;
    }
    TestRawLevel = reading.rawLevel; // without a new sample the previous one is shown again
    TestNetLevel = calibration::NetLevel(TestRawLevel);
    // When the step asks for a restart, the plot starts over from the bottom-left corner on a
    // cleared picture. Otherwise a segment is drawn to the step's point.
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

void ConfigSensorTab::DatentimerTimer()
{
    // TestDataRows must return at least seven rows, one for each label in the array below and in
    // the same order.
    const QStringList rows = calibration::TestDataRows(TestRawLevel, TestNetLevel, velm::settings().sensor().zero(),
                                                       TestPlotHeight, velm::settings().sensor().factor());
    QLabel *labels[] = {SBitAnz_Label, SDezAnz_Label, SDezN_Label, SDezO_Label, SNormAnz_Label, SMSAnz_Label, Gramm_Label};
    for (int i = 0; i < 7; ++i) {
        // Only labels whose text changed are set again, so unchanged values cause no repaint.
        if (labels[i]->text() != rows[i])
            labels[i]->setText(rows[i]);
    }
    globalf::ProcessPendingEvents();
}

void ConfigSensorTab::Beenden1Click()
{
    // Undoes Starten1Click: sampling and both timers stop before the dialog is unlocked. Beenden1
    // is disabled last, which marks the test as ended. This runs both from the menu and from
    // MesstimerTimer when a sample is lost.
    m_dialog.setStatusText(QStringLiteral("Test beendet."));
    m_link.stopSampling();
    Messtimer->setEnabled(false);
    Datentimer->setEnabled(false);
    m_dialog.setDialogButtonsEnabled(true);
    globalf::WriteLog(QStringLiteral("Ausführen : [Ende] Config KS_Test"));
    m_dialog.setPageChangeAllowed(true);
    for (QAction *a : {Starten1, Nullpunkt1, Kennlinie1, Information1})
        a->setEnabled(true);
    Beenden1->setEnabled(false);
}

} // namespace velm
