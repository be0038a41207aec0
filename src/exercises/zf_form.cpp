#include "exercises/zf_form.h"

#include "data/velm_d.h"
#include "exercises/zf_params.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"

#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString oneDecimal(double value)
{
    return QLocale().toString(value, 'f', 1);
}

} // namespace

TZF_Form::TZF_Form(device::SampleSource *source, QWidget *parent)
    : ExerciseWindow(m_zf, source, QStringLiteral("ZFF"), QStringLiteral("ZF Messung"), parent)
{
    setObjectName(QStringLiteral("ZF_Form"));
    setWindowTitle(QStringLiteral("ZF Messung"));
    MaxLabel->setText(QStringLiteral("Sollwert 100"));

    // Right: results.
    auto *resultBox = new QGroupBox(QStringLiteral("Auswertung"), this);
    int listWidth = 0;
    Erg_ListView = exercises::MakeResultList(resultBox,
                                             {QStringLiteral("Messung Nr."), QStringLiteral("Ergebnis"),
                                              QStringLiteral("Mittelwert in g"), QStringLiteral("Vorgabe in g"),
                                              QStringLiteral("Abweichung in %")},
                                             {80, 80, 100, 80, 100}, {0}, &listWidth);
    // Wide enough that every column shows beside the force column.
    resize(qMax(720, 215 + listWidth + 60), 430);
    const exercises::SummaryLabels summary = exercises::MakeSummaryLabels(resultBox);
    AnzMess_Label = summary.count;
    Diff_Label = summary.deviation;
    AnzTF_Label = summary.validInvalid;
    auto *resultLayout = new QVBoxLayout(resultBox);
    resultLayout->addWidget(Erg_ListView);
    resultLayout->addLayout(summary.layout);

    finishCreation(resultBox, 150, 100);
}

QString TZF_Form::targetCaption() const
{
    return QStringLiteral("Sollmarke %1 g").arg(m_zf.currentTarget());
}

void TZF_Form::FormActivate()
{
    beginActivation();
    Anzeige_GroupBox->setVisible(!globalv::BlindMode);
    if (globalv::RepeatMode) {
        int p1 = 0, p2 = 0, p3 = 0;
        globalf::FetchExerciseSetup(p1, p2, p3);
        zfparams::ZFTargetChoice = p1;
        zfparams::ZFSeriesLength = p2;
    } else {
        globalf::StoreExerciseSetup(globalv::BlindMode ? 2 : 1, zfparams::ZFTargetChoice, zfparams::ZFSeriesLength, 0);
    }
    // A finished complete series leaves -1 behind; shown again without a new setup it
    // starts the complete series afresh.
    const int choice = zfparams::ZFTargetChoice < 0 ? 0 : zfparams::ZFTargetChoice;
    m_zf.reset(choice, zfparams::ZFSeriesLength);
    m_engine.reset(globalv::PauseSeconds, globalv::SensorZero, globalv::SensorFactor);

    MaxLabel->setText(targetCaption());
    exercises::ShowSummary(AnzMess_Label, Diff_Label, AnzTF_Label, QVector<zf::Attempt>());
    Erg_ListView->clear();
    endActivation();
}

void TZF_Form::PrepareSeries()
{
    MW_Paintbox->setScale(zf::BarScaleFor(MW_Paintbox->height(), globalv::SensorFactor, m_zf.currentTarget()));
    MW_Paintbox->setLevel(0);
    MaxLabel->setText(targetCaption());
}

bool TZF_Form::barShown() const
{
    return !globalv::BlindMode;
}

void TZF_Form::phaseEntered(exercises::Phase phase)
{
    if (phase == exercises::Phase::Done && m_zf.targetChoice() == -1)
        zfparams::ZFTargetChoice = -1;
}

void TZF_Form::attemptJudged()
{
    const zf::Attempt &a = m_zf.attempts().last();
    auto *item = new QTreeWidgetItem(Erg_ListView);
    item->setText(0, QString::number(a.rowNumber));
    item->setText(1, a.valid ? QStringLiteral("gültig") : QStringLiteral("ungültig"));
    item->setText(2, oneDecimal(a.mean));
    item->setText(3, QString::number(a.target));
    item->setText(4, oneDecimal(a.deviation));
    for (int i = 1; i < 5; ++i)
        item->setTextAlignment(i, Qt::AlignHCenter);
    Erg_ListView->scrollToItem(item);
    globalf::PlayWaveResource(a.valid ? QStringLiteral("Treffer") : QStringLiteral("Fehler"));
}

void TZF_Form::ShowSeriesSummary()
{
    exercises::ShowSummary(AnzMess_Label, Diff_Label, AnzTF_Label, m_zf.attempts());
}

void TZF_Form::finish(bool complete, bool unattended)
{
    if (complete)
        storeRows();
    else if (unattended && !m_zf.attempts().isEmpty())
        // Nobody chose to drop them: an unfinished series is kept beside the tables.
        exercises::RescueSeries(rescueRows(), QStringLiteral("Programm von außen beendet, Meßreihe nicht abgeschlossen"));
    exercises::CountTrainingRound();
    done(QDialog::Accepted);
}

namespace {

QVector<velm_d::ZfRow> rowsOf(const QVector<zf::Attempt> &attempts, const QDateTime &now)
{
    QVector<velm_d::ZfRow> rows;
    for (const zf::Attempt &a : attempts) {
        velm_d::ZfRow r;
        r.ergebnis = a.valid;
        r.mittelwert = a.mean;
        r.zfAzg = a.target;
        r.zfMin = a.deviation;
        r.zfb = globalv::BlindMode;
        r.datum = now.date();
        r.zeit = now.time();
        rows.push_back(r);
    }
    return rows;
}

} // namespace

exercises::RescueRows TZF_Form::rescueRows() const
{
    const QLocale locale;
    exercises::RescueRows rescue;
    rescue.exercise = QStringLiteral("ZF");
    rescue.header = QStringList{QStringLiteral("Name"),         QStringLiteral("Vorname"),
                                QStringLiteral("Ergebnis"),     QStringLiteral("Mittelwert in g"),
                                QStringLiteral("Vorgabe in g"), QStringLiteral("Abweichung in %"),
                                QStringLiteral("Blindserie"),   QStringLiteral("Datum"),
                                QStringLiteral("Zeit")};
    for (const velm_d::ZfRow &r : rowsOf(m_zf.attempts(), exercises::StoringTime()))
        rescue.cells << QStringList{globalv::ActiveShooterName,
                                    globalv::ActiveShooterFirstName,
                                    r.ergebnis ? QStringLiteral("gültig") : QStringLiteral("ungültig"),
                                    locale.toString(r.mittelwert, 'f', 1),
                                    QString::number(r.zfAzg),
                                    locale.toString(r.zfMin, 'f', 1),
                                    r.zfb ? QStringLiteral("ja") : QStringLiteral("nein"),
                                    r.datum.toString(Qt::ISODate),
                                    r.zeit.toString(QStringLiteral("hh:mm:ss"))};
    return rescue;
}

void TZF_Form::storeRows()
{
    if (m_zf.attempts().isEmpty())
        return;
    const QVector<velm_d::ZfRow> rows = rowsOf(m_zf.attempts(), exercises::StoringTime());
    const velm_d::Shooter shooter = exercises::ActiveShooter();
    // What is still not written after the user gave up goes to a rescue file.
    exercises::StoreSeries(
        QStringLiteral("ZF_Table"), [&](velm_d::TData &data) { data.AppendZfRows(shooter, rows); },
        [this] { return rescueRows(); }, true);
}
