#include "exercises/ag_form.h"

#include "data/velm_d.h"
#include "exercises/ag_params.h"
#include "exercises/aga_form.h"
#include "exercises/zf_form.h"
#include "shared/fast_timer.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"
#include "shared/settings.h"
#include "shared/slot_guard.h"
#include "shared/ui/accessible_value.h"
#include "shared/ui/globalf_ui.h"
#include "shared/ui/user_doors.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velm {

TAG_Form::TAG_Form(device::SampleSource *source, TAGA_Form &evaluation, QWidget *parent)
    : ExerciseWindow(m_ag, source,
                     {QStringLiteral("AGF"),
                      {150, 100},
                      QStringLiteral("AG Messung"),
                      QStringLiteral("AZG_Table"),
                      QStringLiteral("AZG")},
                     parent)
    , m_evaluation(evaluation)
{
    setObjectName(QStringLiteral("AG_Form"));
    setWindowTitle(QStringLiteral("Abzugsgewicht Messung"));

    const zf::ForceColumn force = zf::MakeForceColumn(this, largeFont(font()));
    Messwert_Label = force.value;
    Anzeige_GroupBox = force.display;
    MaxLabel = force.maxLabel;
    Min_Label = force.minLabel;
    MW_Paintbox = force.bar;

    auto *infoBox = new QGroupBox(QStringLiteral("Information"), this);
    auto *targetCaption = new QLabel(QStringLiteral("Sollwertvorgabe"), infoBox);
    targetCaption->setFont(largeFont(font()));
    Sollwert_Label = new QLabel(infoBox);
    QFont targetFont = largeFont(font());
    targetFont.setPixelSize(32);
    targetFont.setBold(true);
    Sollwert_Label->setFont(targetFont);
    targetCaption->setBuddy(Sollwert_Label);
    velm::SetValueCaption(Sollwert_Label, QStringLiteral("Sollwertvorgabe"));
    auto *infoLayout = new QVBoxLayout(infoBox);
    infoLayout->addWidget(targetCaption);
    infoLayout->addWidget(Sollwert_Label, 0, Qt::AlignRight);
    infoLayout->addStretch();

    // Room for the longest status from the start, so the window does not widen in a run.
    StatusInfo_Label->setMinimumWidth(
        QFontMetrics(StatusInfo_Label->font()).horizontalAdvance(QStringLiteral("Versuch (20/20) läuft...")));

    auto *top = new QHBoxLayout;
    top->addWidget(force.widget);
    top->addWidget(infoBox, 1);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    main->addLayout(top, 1);
    main->addWidget(bottomBar());
    resize(478, 413);

    Messtimer = timer();
    Messtimer->setOnTimer([this](TFastTimer *) { MesstimerTimer(); });

    using exercises::AttemptEngine;
    connect(&attemptEngine(), &AttemptEngine::seriesStarted, this, globalf::guarded(this, &TAG_Form::PrepareSeries));
    connect(&attemptEngine(), &AttemptEngine::sampleTaken, this, globalf::guarded(this, &TAG_Form::sampleTaken));
    connect(&attemptEngine(), &AttemptEngine::attemptJudged, this, globalf::guarded(this, &TAG_Form::attemptJudged));
    connect(&attemptEngine(), &AttemptEngine::seriesEnded, this, globalf::guarded(this, &TAG_Form::ShowSeriesSummary));

    // The evaluation's "&OK" stores through this window, the one path every exercise stores by;
    // a run that cannot be written stays in the evaluation instead of going to a rescue file.
    m_evaluation.setStore([this] {
        if (!storeRows(false))
            return false;
        countTrainingRound();
        return true;
    });

    finishCreation();
}

// ---- Showing --------------------------------------------------------------------------------

void TAG_Form::FormActivate()
{
    Anzeige_GroupBox->setVisible(true);
    // The step is not handed over: on a repeat it stays as the setup dialog last set it.
    handOverSetup(4, agparams::StartWeight, agparams::EndWeight, agparams::AttemptsPerWeight);
    // The exercise draws the first target itself; the setup values stay as the setup dialog
    // set them, so a repeated exercise starts from the same range.
    m_ag.reset(agparams::StartWeight, agparams::EndWeight, agparams::WeightStep, agparams::AttemptsPerWeight);

    showTarget();
    Messwert_Label->setText(QStringLiteral("0"));
    MW_Paintbox->setLevel(0);
    m_evaluation.clearRows();
    resetRun();
}

void TAG_Form::showTarget()
{
    const QString text = QStringLiteral("%1 g").arg(m_ag.currentTarget());
    MaxLabel->setText(text);
    Sollwert_Label->setText(text);
}

// ---- What the engine reports ------------------------------------------------------------------

void TAG_Form::MesstimerTimer()
{
    attemptEngine().tick();
}

void TAG_Form::PrepareSeries()
{
    // A new target is shown from the end of its countdown on.
    MW_Paintbox->startSeries(m_ag.currentTarget());
    showTarget();
}

void TAG_Form::sampleTaken(const exercises::Sample &sample)
{
    zf::ShowSampleValue(Messwert_Label, sample);
    MW_Paintbox->showSample(sample);
}

void TAG_Form::attemptJudged()
{
    const zf::Attempt &a = m_ag.attempts().last();
    m_evaluation.addRow(a);
    globalf::PlayWaveResource(a.valid ? QStringLiteral("Treffer") : QStringLiteral("Fehler"));
    MW_Paintbox->setLevel(0);
}

void TAG_Form::ShowSeriesSummary()
{
    m_evaluation.ShowSeriesSummary();
}

void TAG_Form::deviceLost()
{
    ShowSeriesSummary();
    MW_Paintbox->setLevel(0); // the last level shown is not the force any more
}

// ---- Closing and storing ------------------------------------------------------------------------

bool TAG_Form::hasJudgedAttempts() const
{
    return !m_evaluation.rows().isEmpty();
}

void TAG_Form::finishRun()
{
    globalf::ExecModal(m_evaluation);
}

QVector<velm_d::AzgRow> TAG_Form::tableRows(const QDateTime &now) const
{
    // The rows as the evaluation shows them, with their marks (also when it was never shown).
    m_evaluation.markMinimum();
    QVector<velm_d::AzgRow> rows;
    const QVector<zf::Attempt> &attempts = m_evaluation.rows();
    for (int i = 0; i < attempts.size(); ++i) {
        velm_d::AzgRow r;
        r.ergebnis = attempts[i].valid;
        r.azg = attempts[i].target;
        r.azgMin = attempts[i].deviation;
        exercises::StampRow(r, now);
        r.bemerkung = m_evaluation.remark(i);
        r.course = attempts[i].course;
        rows << r;
    }
    return rows;
}

void TAG_Form::appendRows(velm_d::TData &data, const velm_d::Shooter &shooter, const QDateTime &now)
{
    // The whole run in one transaction: all rows or none.
    data.AppendAzgRows(shooter, tableRows(now));
}

exercises::RescueTable TAG_Form::rescueTable(const QDateTime &now) const
{
    exercises::RescueTable table = exercises::RescueTable::ofActiveShooter(
        {QStringLiteral("Ergebnis"), QStringLiteral("Vorgabe in g"), QStringLiteral("Abweichung in %"),
         QStringLiteral("Bemerkung")});
    for (const velm_d::AzgRow &r : tableRows(now))
        table.addRow({zf::VerdictText(r.ergebnis), QString::number(r.azg), oneDecimal(r.azgMin), r.bemerkung}, r.datum,
                     r.zeit);
    return table;
}

} // namespace velm
