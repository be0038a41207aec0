#include "exercises/exercise_window.h"

#include "exercises/exercise_widgets.h"
#include "exercises/zf_exercise.h"
#include "shared/fast_timer.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const QString kFinish = QStringLiteral("&Fertig");
const QString kAbort = QStringLiteral("&Abbruch");

} // namespace

using exercises::AttemptEngine;
using exercises::Phase;

ExerciseWindow::ExerciseWindow(exercises::AttemptRules &rules, device::SampleSource *source, const QString &formCode,
                               const QString &exerciseName, QWidget *parent)
    : QDialog(parent)
    , m_engine(rules)
    , m_formCode(formCode)
    , m_exerciseName(exerciseName)
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden ") + formCode);
    setModal(true);
    Light_Imagelist = exercises::LampPixmaps();

    // Left column: the value and the bar.
    m_forceColumn = new QWidget(this);
    auto *valueBox = new QGroupBox(QStringLiteral("Meßwert"), m_forceColumn);
    auto *valueCaption = new QLabel(QStringLiteral("Aktueller Meßwert"), valueBox);
    valueCaption->setFont(exercises::LargeFont(font()));
    Messwert_Label = new QLabel(QStringLiteral("0"), valueBox);
    Messwert_Label->setFont(exercises::LargeFont(font()));
    Messwert_Label->setAccessibleName(QStringLiteral("Aktueller Meßwert"));
    auto *valueLayout = new QVBoxLayout(valueBox);
    valueLayout->addWidget(valueCaption);
    valueLayout->addWidget(Messwert_Label, 0, Qt::AlignRight);

    Anzeige_GroupBox = new QGroupBox(QStringLiteral("Anzeige"), m_forceColumn);
    MaxLabel = new QLabel(Anzeige_GroupBox);
    MaxLabel->setWordWrap(true); // "Sollmarke 1000 g" beside the bar
    Min_Label = new QLabel(QStringLiteral("0"), Anzeige_GroupBox);
    auto *Shape1 = new QFrame(Anzeige_GroupBox);
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setFixedSize(102, 252);
    MW_Paintbox = new TZFBar(Shape1);
    MW_Paintbox->move(1, 1);
    auto *scaleLayout = new QVBoxLayout;
    scaleLayout->addWidget(MaxLabel);
    scaleLayout->addStretch();
    scaleLayout->addWidget(Min_Label);
    auto *barLayout = new QHBoxLayout(Anzeige_GroupBox);
    barLayout->addLayout(scaleLayout);
    barLayout->addWidget(Shape1);

    auto *left = new QVBoxLayout(m_forceColumn);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(valueBox);
    left->addWidget(Anzeige_GroupBox);
    left->addStretch();
    m_forceColumn->setFixedWidth(215);

    // Bottom bar: lamps, status, buttons.
    const exercises::LampPanel bottom = exercises::MakeLampPanel(this);
    m_lampPanel = bottom.panel;
    Red_Image = bottom.red;
    Yellow_Image = bottom.yellow;
    Green_image = bottom.green;
    StatusInfo_Label = bottom.status;
    OK_Button = new QPushButton(QStringLiteral("&Start"), bottom.panel);
    OK_Button->setDefault(true);
    OK_Button->setStatusTip(QStringLiteral("Meßwertaufnahme beginnen"));
    Cancel_Button = new QPushButton(kAbort, bottom.panel);
    Cancel_Button->setStatusTip(QStringLiteral("Meßwertaufnahme abbrechen"));
    Cancel_Button->setAutoDefault(false);
    bottom.buttons->addWidget(OK_Button);
    bottom.buttons->addWidget(Cancel_Button);

    Messtimer = new TFastTimer(this);
    Messtimer->setInterval(5);
    Messtimer->setResolution(1);
    // An attempt is 400 steps of 5 ms of real time, also when a tick arrives late.
    Messtimer->setCatchUp(true);
    Messtimer->setOnTimer([this](TFastTimer *) { MesstimerTimer(); });

    connect(OK_Button, &QPushButton::clicked, this, &ExerciseWindow::OK_ButtonClick);
    connect(Cancel_Button, &QPushButton::clicked, this, &ExerciseWindow::Cancel_ButtonClick);

    m_engine.setSource(source);
    connect(&m_engine, &AttemptEngine::phaseChanged, this, [this](Phase phase) { phaseChanged(phase); });
    connect(&m_engine, &AttemptEngine::lampChanged, this, &ExerciseWindow::SetTrafficLight);
    connect(&m_engine, &AttemptEngine::statusChanged, StatusInfo_Label, &QLabel::setText);
    connect(&m_engine, &AttemptEngine::seriesStarted, this, [this] {
        globalf::WriteLog(QStringLiteral("Ausführen : [Run] ") + m_exerciseName);
        PrepareSeries();
    });
    connect(&m_engine, &AttemptEngine::sampleTaken, this, [this](const exercises::Sample &s) { showSample(s); });
    connect(&m_engine, &AttemptEngine::attemptJudged, this, [this] {
        attemptJudged();
        if (barShown())
            MW_Paintbox->setLevel(0);
    });
    connect(&m_engine, &AttemptEngine::seriesEnded, this, [this] { ShowSeriesSummary(); });

    SetTrafficLight(exercises::Red);
}

ExerciseWindow::~ExerciseWindow()
{
    Messtimer->setEnabled(false);
    m_engine.disconnect(this);
}

void ExerciseWindow::finishCreation(QWidget *content, int defaultLeft, int defaultTop)
{
    auto *top = new QHBoxLayout;
    top->addWidget(m_forceColumn);
    top->addWidget(content, 1);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    main->addLayout(top, 1);
    main->addWidget(m_lampPanel);
    globalf::RestoreFormPosition(*this, m_formCode + QLatin1Char('X'), m_formCode + QLatin1Char('Y'), defaultLeft,
                                 defaultTop);
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden ") + m_formCode);
}

// ---- Showing and closing ----------------------------------------------------------------------

void ExerciseWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Once per showing, not again when a box opened from the window closes: that would start
    // the exercise afresh in the middle of a run.
    if (!event->spontaneous())
        FormActivate();
}

void ExerciseWindow::beginActivation()
{
    m_closing = false;
    Messtimer->setEnabled(false);
    OK_Button->setFocus();
}

void ExerciseWindow::endActivation()
{
    Messwert_Label->setText(QStringLiteral("0"));
    OK_Button->setText(QStringLiteral("&Start"));
    MW_Paintbox->setLevel(0);
    phaseChanged(m_engine.phase());
}

void ExerciseWindow::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        globalf::SaveFormPosition(m_formCode + QLatin1Char('X'), m_formCode + QLatin1Char('Y'), x(), y());
    QDialog::hideEvent(event);
}

void ExerciseWindow::closeEvent(QCloseEvent *event)
{
    // The close box ends the window through the button's path (stop sampling, keep results).
    if (isVisible() && !m_closing) {
        event->ignore();
        Cancel_ButtonClick();
        return;
    }
    QDialog::closeEvent(event);
}

void ExerciseWindow::reject()
{
    if (m_closing) {
        QDialog::reject();
        return;
    }
    Cancel_ButtonClick();
}

// ---- Start --------------------------------------------------------------------------------

void ExerciseWindow::OK_ButtonClick()
{
    if (m_engine.phase() != Phase::Ready || !canStart())
        return;
    if (globalv::OfflineMode) {
        if (globalf::MainWindowPort *main = globalf::MainWindow())
            main->goOnline();
        if (globalv::OfflineMode)
            return;
    }
    globalv::ActivityText = QStringLiteral("Meßwerterfassung");
    m_engine.start(); // "Meßbeginn...", red lamp, the countdown runs on the timer's ticks
    globalf::ProcessPendingEvents();
    if (!m_engine.running())
        return; // closed meanwhile
    try {
        Messtimer->setEnabled(true);
    } catch (...) {
        m_engine.stop(); // back to Ready: the user may try again
        throw;
    }
}

void ExerciseWindow::SetTrafficLight(int lamp)
{
    m_litLamp = lamp;
    exercises::LightLamp({Red_Image, Yellow_Image, Green_image}, Light_Imagelist, lamp);
    update();
}

// ---- What the engine reports ------------------------------------------------------------------

void ExerciseWindow::MesstimerTimer()
{
    m_engine.tick();
}

bool ExerciseWindow::resultsToKeep() const
{
    switch (m_engine.phase()) {
    case Phase::Done:
        return true;
    case Phase::DeviceLost:
        return m_engine.judgedAttempts() > 0;
    default:
        return false;
    }
}

void ExerciseWindow::phaseChanged(Phase phase)
{
    if (!m_engine.running())
        Messtimer->setEnabled(false);
    OK_Button->setEnabled(phase == Phase::Ready && canStart());
    Cancel_Button->setText(resultsToKeep() ? kFinish : kAbort);
    if (phase == Phase::StartDelay)
        globalv::ActivityText = QStringLiteral("Meßwerterfassung");
    phaseEntered(phase);
    if (phase == Phase::DeviceLost)
        deviceLost();
}

void ExerciseWindow::showSample(const exercises::Sample &sample)
{
    if (sample.index % 2 == 0)
        Messwert_Label->setText(QString::number(sample.grams));
    // The bar of an attempt starts from the bottom, whatever the first sample says.
    if (barShown())
        MW_Paintbox->setLevel(sample.index == 1 ? 0 : sample.level);
}

void ExerciseWindow::deviceLost()
{
    ShowSeriesSummary();
    if (barShown())
        MW_Paintbox->setLevel(0); // the last level shown is not the force any more
    globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] ") + m_exerciseName);
    globalf::ShowError(QStringLiteral("\r\nDas Gerät liefert keine Meßwerte. Bitte prüfen Sie die Verbindung zum Gerät."));
}

// ---- Closing ------------------------------------------------------------------------------

void ExerciseWindow::Cancel_ButtonClick()
{
    if (m_closing)
        return;
    const bool unattended = globalf::UnattendedClose();
    // Decided by what the user saw: the run goes on behind the question, and a run that comes
    // to its end meanwhile is still dropped when the user confirms.
    const bool complete = resultsToKeep();
    if (!complete && m_engine.judgedAttempts() > 0 && !unattended
        && !globalf::AskYesNo(QStringLiteral("\r\nDie Meßreihe ist noch nicht beendet. Die bisher gemessenen Versuche "
                                             "werden nicht gespeichert.\r\n\r\nMessung wirklich abbrechen ?")))
        return; // the run goes on
    if (m_closing)
        return; // closed while the question was open
    m_closing = true;
    Messtimer->setEnabled(false);
    m_engine.stop();
    OK_Button->setEnabled(true);
    finish(complete, unattended);
}
