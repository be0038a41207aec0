#include "exercises/ag_form.h"

#include "exercises/ag_params.h"
#include "exercises/aga_form.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

TAG_Form::TAG_Form(device::SampleSource *source, TAGA_Form *evaluation, QWidget *parent)
    : ExerciseWindow(m_ag, source, QStringLiteral("AGF"), QStringLiteral("AG Messung"), parent)
    , m_evaluation(evaluation)
{
    setObjectName(QStringLiteral("AG_Form"));
    setWindowTitle(QStringLiteral("Abzugsgewicht Messung"));
    setMinimumSize(478, 413);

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

    finishCreation(infoBox, 200, 120);
}

void TAG_Form::FormActivate()
{
    beginActivation();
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
    if (m_evaluation)
        m_evaluation->clearRows();
    endActivation();
}

void TAG_Form::showTarget()
{
    // The drawn target is shown from the end of its countdown on (and before the first one).
    const QString text = QStringLiteral("%1 g").arg(m_ag.currentTarget());
    MaxLabel->setText(text);
    Sollwert_Label->setText(text);
    Sollwert_Label->setAccessibleName(QStringLiteral("Sollwertvorgabe ") + text);
}

void TAG_Form::PrepareSeries()
{
    MW_Paintbox->setScale(zf::BarScaleFor(MW_Paintbox->height(), globalv::SensorFactor, m_ag.currentTarget()));
    MW_Paintbox->setLevel(0);
    showTarget();
}

void TAG_Form::attemptJudged()
{
    const zf::Attempt &a = m_ag.attempts().last();
    if (m_evaluation)
        m_evaluation->addRow(a);
    globalf::PlayWaveResource(a.valid ? QStringLiteral("Treffer") : QStringLiteral("Fehler"));
}

void TAG_Form::ShowSeriesSummary()
{
    if (m_evaluation)
        m_evaluation->ShowSeriesSummary();
}

void TAG_Form::finish(bool complete, bool unattended)
{
    if (m_evaluation && !m_ag.attempts().isEmpty()) {
        if (unattended)
            // Nobody is there to look at the evaluation: the run is kept as "&OK" keeps it,
            // or beside the tables when it is not complete.
            m_evaluation->keepUnattended(complete);
        else if (complete)
            globalf::ExecModal(*m_evaluation);
    }
    done(QDialog::Rejected);
}
