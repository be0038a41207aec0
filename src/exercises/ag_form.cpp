#include "exercises/ag_form.h"

#include "exercises/ag_params.h"
#include "exercises/aga_form.h"
#include "exercises/exercise_widgets.h"
#include "shared/fast_timer.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const QString kFinish = QStringLiteral("&Fertig");
const QString kAbort = QStringLiteral("&Abbruch");

} // namespace

TAG_Form::TAG_Form(device::SampleSource *source, TAGA_Form *evaluation, QWidget *parent)
    : QDialog(parent)
    , m_engine(m_ag)
    , m_evaluation(evaluation)
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden AGF"));
    setObjectName(QStringLiteral("AG_Form"));
    setWindowTitle(QStringLiteral("Abzugsgewicht Messung"));
    setModal(true);
    setMinimumSize(478, 413);
    Light_Imagelist = exercises::LampPixmaps();

    // Left: the value and the bar.
    auto *valueBox = new QGroupBox(QStringLiteral("Meßwert"), this);
    auto *valueCaption = new QLabel(QStringLiteral("Aktueller Meßwert"), valueBox);
    Messwert_Label = new QLabel(QStringLiteral("0"), valueBox);
    Messwert_Label->setFont(exercises::LargeFont(font()));
    Messwert_Label->setAccessibleName(QStringLiteral("Aktueller Meßwert"));
    valueCaption->setBuddy(Messwert_Label);
    auto *valueLayout = new QVBoxLayout(valueBox);
    valueLayout->addWidget(valueCaption);
    valueLayout->addWidget(Messwert_Label, 0, Qt::AlignRight);

    Anzeige_GroupBox = new QGroupBox(QStringLiteral("Anzeige"), this);
    MaxLabel = new QLabel(Anzeige_GroupBox);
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
    Anzeige_GroupBox->setVisible(true);

    auto *left = new QVBoxLayout;
    left->addWidget(valueBox);
    left->addWidget(Anzeige_GroupBox, 1);

    // Right: the target weight.
    auto *infoBox = new QGroupBox(QStringLiteral("Information"), this);
    auto *targetCaption = new QLabel(QStringLiteral("Sollwertvorgabe"), infoBox);
    Sollwert_Label = new QLabel(infoBox);
    Sollwert_Label->setFont(exercises::LargeFont(font()));
    targetCaption->setBuddy(Sollwert_Label);
    auto *infoLayout = new QVBoxLayout(infoBox);
    infoLayout->addWidget(targetCaption);
    infoLayout->addWidget(Sollwert_Label, 0, Qt::AlignRight);
    infoLayout->addStretch();

    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(infoBox, 1);

    // Bottom: lamps, status, buttons.
    const exercises::LampPanel bottom = exercises::MakeLampPanel(this);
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

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    main->addLayout(top, 1);
    main->addWidget(bottom.panel);

    Messtimer = new TFastTimer(this);
    Messtimer->setInterval(5);
    Messtimer->setResolution(1);
    // An attempt is 400 steps of 5 ms of real time, also when a tick arrives late.
    Messtimer->setCatchUp(true);
    Messtimer->setOnTimer([this](TFastTimer *) { MesstimerTimer(); });

    connect(OK_Button, &QPushButton::clicked, this, &TAG_Form::OK_ButtonClick);
    connect(Cancel_Button, &QPushButton::clicked, this, &TAG_Form::Cancel_ButtonClick);

    using exercises::AttemptEngine;
    m_engine.setSource(source);
    connect(&m_engine, &AttemptEngine::phaseChanged, this, [this](exercises::Phase phase) { phaseChanged(phase); });
    connect(&m_engine, &AttemptEngine::lampChanged, this, &TAG_Form::SetTrafficLight);
    connect(&m_engine, &AttemptEngine::statusChanged, StatusInfo_Label, &QLabel::setText);
    connect(&m_engine, &AttemptEngine::seriesStarted, this, &TAG_Form::seriesStarted);
    connect(&m_engine, &AttemptEngine::sampleTaken, this, &TAG_Form::sampleTaken);
    connect(&m_engine, &AttemptEngine::attemptJudged, this, &TAG_Form::attemptJudged);
    connect(&m_engine, &AttemptEngine::seriesEnded, this, &TAG_Form::ShowSeriesSummary);

    SetTrafficLight(exercises::Red);
    globalf::RestoreFormPosition(*this, QStringLiteral("AGFX"), QStringLiteral("AGFY"), 200, 120);
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden AGF"));
}

TAG_Form::~TAG_Form()
{
    Messtimer->setEnabled(false);
    m_engine.disconnect(this);
}

// ---- Showing and closing ----------------------------------------------------------------------

void TAG_Form::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Once per showing: run again after a box opened from the window, it would draw a new
    // order of targets in the middle of a run.
    if (!event->spontaneous())
        FormActivate();
}

void TAG_Form::FormActivate()
{
    m_closing = false;
    Messtimer->setEnabled(false);
    OK_Button->setFocus();
    Anzeige_GroupBox->setVisible(true);
    if (globalv::RepeatMode) {
        // The step is not handed over: it stays as the setup dialog last set it.
        int p1 = 0, p2 = 0, p3 = 0;
        globalf::FetchExerciseSetup(p1, p2, p3);
        agparams::StartWeight = p1;
        agparams::EndWeight = p2;
        agparams::AttemptsPerWeight = p3;
    } else {
        globalf::StoreExerciseSetup(4, agparams::StartWeight, agparams::EndWeight, agparams::AttemptsPerWeight);
    }
    m_ag.reset(agparams::StartWeight, agparams::EndWeight, agparams::WeightStep, agparams::AttemptsPerWeight);
    m_engine.reset(globalv::PauseSeconds, globalv::SensorZero, globalv::SensorFactor);

    showTarget();
    Messwert_Label->setText(QStringLiteral("0"));
    if (m_evaluation)
        m_evaluation->clearRows();
    OK_Button->setText(QStringLiteral("&Start"));
    MW_Paintbox->setLevel(0);
    phaseChanged(m_engine.phase());
}

void TAG_Form::showTarget()
{
    const QString text = QStringLiteral("%1 g").arg(m_ag.currentTarget());
    MaxLabel->setText(text);
    Sollwert_Label->setText(text);
    Sollwert_Label->setAccessibleName(QStringLiteral("Sollwertvorgabe ") + text);
}

void TAG_Form::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        globalf::SaveFormPosition(QStringLiteral("AGFX"), QStringLiteral("AGFY"), x(), y());
    QDialog::hideEvent(event);
}

void TAG_Form::closeEvent(QCloseEvent *event)
{
    // The close box ends the window through the button's path (stop sampling, evaluation).
    if (isVisible() && !m_closing) {
        event->ignore();
        Cancel_ButtonClick();
        return;
    }
    QDialog::closeEvent(event);
}

void TAG_Form::reject()
{
    if (m_closing) {
        QDialog::reject();
        return;
    }
    Cancel_ButtonClick();
}

// ---- Start --------------------------------------------------------------------------------

void TAG_Form::OK_ButtonClick()
{
    if (m_engine.phase() != exercises::Phase::Ready || m_ag.currentTarget() < 0)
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

// The countdown of a target weight is over; the next target of a run starts by itself.
void TAG_Form::seriesStarted()
{
    globalf::WriteLog(QStringLiteral("Ausführen : [Run] AG Messung"));
    PrepareSeries();
}

void TAG_Form::PrepareSeries()
{
    MW_Paintbox->setScale(zf::BarScaleFor(MW_Paintbox->height(), globalv::SensorFactor, m_ag.currentTarget()));
    MW_Paintbox->setLevel(0);
    showTarget();
}

void TAG_Form::SetTrafficLight(int lamp)
{
    m_litLamp = lamp;
    exercises::LightLamp({Red_Image, Yellow_Image, Green_image}, Light_Imagelist, lamp);
    update();
}

// ---- What the engine reports ------------------------------------------------------------------

void TAG_Form::MesstimerTimer()
{
    m_engine.tick();
}

bool TAG_Form::runToEvaluate() const
{
    switch (m_engine.phase()) {
    case exercises::Phase::Done:
        return true;
    case exercises::Phase::DeviceLost:
        return !m_ag.attempts().isEmpty();
    default:
        return false;
    }
}

void TAG_Form::phaseChanged(exercises::Phase phase)
{
    if (!m_engine.running())
        Messtimer->setEnabled(false);
    OK_Button->setEnabled(phase == exercises::Phase::Ready && m_ag.currentTarget() >= 0);
    Cancel_Button->setText(runToEvaluate() ? kFinish : kAbort);
    switch (phase) {
    case exercises::Phase::StartDelay:
        globalv::ActivityText = QStringLiteral("Meßwerterfassung");
        break;
    case exercises::Phase::DeviceLost:
        deviceLost();
        break;
    default:
        break;
    }
}

void TAG_Form::sampleTaken(const exercises::Sample &sample)
{
    if (sample.index % 2 == 0)
        Messwert_Label->setText(QString::number(sample.grams));
    // The bar of an attempt starts from the bottom, whatever the first sample says.
    MW_Paintbox->setLevel(sample.index == 1 ? 0 : sample.level);
}

void TAG_Form::attemptJudged()
{
    const zf::Attempt &a = m_ag.attempts().last();
    if (m_evaluation)
        m_evaluation->addRow(a);
    globalf::PlayWaveResource(a.valid ? QStringLiteral("Treffer") : QStringLiteral("Fehler"));
    MW_Paintbox->setLevel(0);
}

void TAG_Form::ShowSeriesSummary()
{
    if (m_evaluation)
        m_evaluation->ShowSeriesSummary();
}

void TAG_Form::deviceLost()
{
    ShowSeriesSummary();
    globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] AG Messung"));
    globalf::ShowError(QStringLiteral("\r\nDas Gerät liefert keine Meßwerte. Bitte prüfen Sie die Verbindung zum Gerät."));
}

// ---- Closing ------------------------------------------------------------------------------

void TAG_Form::Cancel_ButtonClick()
{
    if (m_closing)
        return;
    const bool unattended = globalf::UnattendedClose();
    if (!runToEvaluate() && !m_ag.attempts().isEmpty() && !unattended
        && !globalf::AskYesNo(QStringLiteral("\r\nDie Meßreihe ist noch nicht beendet. Die bisher gemessenen Versuche "
                                             "werden nicht gespeichert.\r\n\r\nMessung wirklich abbrechen ?")))
        return; // the run goes on
    if (m_closing)
        return; // closed while the question was open
    m_closing = true;
    // Decided now: the run may have come to its end while the question was open.
    const bool evaluate = runToEvaluate();
    Messtimer->setEnabled(false);
    m_engine.stop();
    OK_Button->setEnabled(true);
    if (m_evaluation) {
        if (evaluate && !unattended)
            globalf::ExecModal(*m_evaluation);
        else if (unattended && !m_ag.attempts().isEmpty())
            // Nobody is there to look at the evaluation: the run is kept as "&OK" would keep it,
            // or beside the tables when it is not complete.
            m_evaluation->keepUnattended(evaluate);
    }
    done(QDialog::Rejected);
}
