#include "exercises/zf_form.h"

#include "data/velm_d.h"
#include "exercises/zf_params.h"
#include "shared/accessible_value.h"
#include "shared/fast_timer.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/settings.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>

// ---- Bar ------------------------------------------------------------------------------------

TZFBar::TZFBar(QWidget *parent) : QWidget(parent)
{
    setFixedSize(100, 250);
    setAccessibleName(QStringLiteral("Kraftanzeige"));
}

void TZFBar::setScale(double barScale)
{
    m_scale = barScale;
    update();
}

int TZFBar::redTop() const
{
    return qBound(0, zf::BarTop(height(), m_scale, m_level), height());
}

void TZFBar::setLevel(int level)
{
    if (level == m_level)
        return;
    // Only the band between the old and the new top changes.
    const int oldTop = redTop();
    m_level = level;
    const int newTop = redTop();
    if (oldTop != newTop)
        update(0, qMin(oldTop, newTop), width(), qAbs(oldTop - newTop) + 1);
}

void TZFBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int top = redTop();
    p.fillRect(0, 0, width(), top, Qt::white);
    p.fillRect(0, top, width(), height() - top, Qt::red);
}

// ---- Window ---------------------------------------------------------------------------------

TZF_Form::TZF_Form(device::SampleSource *source, QWidget *parent)
    : ExerciseWindow(m_zf, source,
                     {QStringLiteral("ZFF"), {150, 100},
                      QStringLiteral("ZF Messung"), QStringLiteral("ZF_Table"), QStringLiteral("ZF")},
                     parent)
{
    setObjectName(QStringLiteral("ZF_Form"));
    setWindowTitle(QStringLiteral("ZF Messung"));
    resize(720, 430);

    // Left column: value and bar.
    auto *valueBox = new QGroupBox(QStringLiteral("Meßwert"), this);
    auto *valueCaption = new QLabel(QStringLiteral("Aktueller Meßwert"), valueBox);
    valueCaption->setFont(largeFont(font()));
    Messwert_Label = new QLabel(QStringLiteral("0"), valueBox);
    Messwert_Label->setFont(largeFont(font()));
    velm::SetValueCaption(Messwert_Label, QStringLiteral("Aktueller Meßwert"));
    auto *valueLayout = new QVBoxLayout(valueBox);
    valueLayout->addWidget(valueCaption);
    valueLayout->addWidget(Messwert_Label, 0, Qt::AlignRight);

    Anzeige_GroupBox = new QGroupBox(QStringLiteral("Anzeige"), this);
    MaxLabel = new QLabel(QStringLiteral("Sollwert 100"), Anzeige_GroupBox);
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

    auto *left = new QVBoxLayout;
    left->addWidget(valueBox);
    left->addWidget(Anzeige_GroupBox);
    left->addStretch();
    auto *leftWidget = new QWidget(this);
    leftWidget->setLayout(left);
    leftWidget->setFixedWidth(215);

    // Right: results.
    auto *resultBox = new QGroupBox(QStringLiteral("Auswertung"), this);
    Erg_ListView = new QTreeWidget(resultBox);
    Erg_ListView->setRootIsDecorated(false);
    Erg_ListView->setSortingEnabled(false);
    Erg_ListView->setAccessibleName(QStringLiteral("Auswertung"));
    Erg_ListView->setHeaderLabels({QStringLiteral("Messung Nr."), QStringLiteral("Ergebnis"),
                                   QStringLiteral("Mittelwert in g"), QStringLiteral("Vorgabe in g"),
                                   QStringLiteral("Abweichung in %")});
    const int widths[] = {80, 80, 100, 80, 100};
    for (int i = 0; i < 5; ++i) {
        Erg_ListView->setColumnWidth(i, widths[i]);
        Erg_ListView->headerItem()->setTextAlignment(i, i == 0 ? Qt::AlignLeft : Qt::AlignHCenter);
    }
    auto *countCaption = new QLabel(QStringLiteral("Messungen"), resultBox);
    AnzMess_Label = new QLabel(QStringLiteral("0"), resultBox);
    countCaption->setBuddy(AnzMess_Label);
    velm::SetValueCaption(AnzMess_Label, QStringLiteral("Messungen"));
    auto *diffCaption = new QLabel(QStringLiteral("Abweichung in %"), resultBox);
    Diff_Label = new QLabel(QStringLiteral("0"), resultBox);
    diffCaption->setBuddy(Diff_Label);
    velm::SetValueCaption(Diff_Label, QStringLiteral("Abweichung in %"));
    auto *tfCaption = new QLabel(QStringLiteral("gültig / ungültig"), resultBox);
    AnzTF_Label = new QLabel(QStringLiteral("0 / 0"), resultBox);
    tfCaption->hide();
    AnzTF_Label->hide();
    auto *summary = new QGridLayout;
    summary->addWidget(countCaption, 0, 0);
    summary->addWidget(AnzMess_Label, 0, 1);
    summary->addWidget(diffCaption, 1, 0);
    summary->addWidget(Diff_Label, 1, 1);
    summary->addWidget(tfCaption, 2, 0);
    summary->addWidget(AnzTF_Label, 2, 1);
    summary->setColumnStretch(2, 1);
    auto *resultLayout = new QVBoxLayout(resultBox);
    resultLayout->addWidget(Erg_ListView);
    resultLayout->addLayout(summary);

    auto *top = new QHBoxLayout;
    top->addWidget(leftWidget);
    top->addWidget(resultBox, 1);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    main->addLayout(top, 1);
    main->addWidget(bottomBar());

    Messtimer = timer();
    Messtimer->setOnTimer([this](TFastTimer *) { MesstimerTimer(); });

    using exercises::AttemptEngine;
    connect(&attemptEngine(), &AttemptEngine::seriesStarted, this, &TZF_Form::seriesStarted);
    connect(&attemptEngine(), &AttemptEngine::sampleTaken, this, &TZF_Form::sampleTaken);
    connect(&attemptEngine(), &AttemptEngine::attemptJudged, this, &TZF_Form::attemptJudged);
    connect(&attemptEngine(), &AttemptEngine::seriesEnded, this, &TZF_Form::ShowSeriesSummary);

    finishCreation();
}

QString TZF_Form::targetCaption() const
{
    return QStringLiteral("Sollmarke %1 g").arg(m_zf.currentTarget());
}

// ---- Showing --------------------------------------------------------------------------------

void TZF_Form::FormActivate()
{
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

    MaxLabel->setText(targetCaption());
    Messwert_Label->setText(QStringLiteral("0"));
    AnzMess_Label->setText(QStringLiteral("0"));
    Diff_Label->setText(QStringLiteral("0"));
    AnzTF_Label->setText(QStringLiteral("0 / 0"));
    Erg_ListView->clear();
    MW_Paintbox->setLevel(0);
    resetRun();
}

// ---- What the engine reports ------------------------------------------------------------------

void TZF_Form::MesstimerTimer()
{
    attemptEngine().tick();
}

void TZF_Form::seriesStarted()
{
    globalf::WriteLog(QStringLiteral("Ausführen : [Run] ZF Messung"));
    PrepareSeries();
}

void TZF_Form::PrepareSeries()
{
    MW_Paintbox->setScale(zf::BarScaleFor(MW_Paintbox->height(), velm::settings().sensor().factor(), m_zf.currentTarget()));
    MW_Paintbox->setLevel(0);
    MaxLabel->setText(targetCaption());
}

void TZF_Form::phaseEntered(exercises::Phase phase)
{
    if (phase == exercises::Phase::Done && m_zf.targetChoice() == -1)
        zfparams::ZFTargetChoice = -1;
}

void TZF_Form::sampleTaken(const exercises::Sample &sample)
{
    if (sample.index % 2 == 0)
        Messwert_Label->setText(QString::number(sample.grams));
    // The bar of an attempt starts from the bottom.
    if (!globalv::BlindMode)
        MW_Paintbox->setLevel(sample.index == 1 ? 0 : sample.level);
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
    if (!globalv::BlindMode)
        MW_Paintbox->setLevel(0);
}

void TZF_Form::deviceLost()
{
    ShowSeriesSummary();
    if (!globalv::BlindMode)
        MW_Paintbox->setLevel(0); // the last level shown is not the force any more
}

void TZF_Form::ShowSeriesSummary()
{
    const zf::Summary s = zf::Summarise(m_zf.attempts());
    AnzMess_Label->setText(QString::number(s.rows));
    AnzTF_Label->setText(QStringLiteral("%1 / %2").arg(s.valid).arg(s.invalid));
    Diff_Label->setText(oneDecimal(s.meanDeviation));
}

// ---- Storing --------------------------------------------------------------------------------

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
        r.zeit = QTime(now.time().hour(), now.time().minute(), now.time().second());
        rows.push_back(r);
    }
    return rows;
}

} // namespace

void TZF_Form::appendRows(velm_d::TData &data, const velm_d::Shooter &shooter, const QDateTime &now)
{
    // The whole series in one transaction: all rows or none.
    data.AppendZfRows(shooter, rowsOf(m_zf.attempts(), now));
}

exercises::RescueTable TZF_Form::rescueTable(const QDateTime &now) const
{
    const QLocale locale;
    exercises::RescueTable table;
    table.header = {QStringLiteral("Name"),          QStringLiteral("Vorname"),
                    QStringLiteral("Ergebnis"),      QStringLiteral("Mittelwert in g"),
                    QStringLiteral("Vorgabe in g"),  QStringLiteral("Abweichung in %"),
                    QStringLiteral("Blindserie"),    QStringLiteral("Datum"),
                    QStringLiteral("Zeit")};
    for (const velm_d::ZfRow &r : rowsOf(m_zf.attempts(), now))
        table.rows << QStringList{globalv::ActiveShooterName,
                                  globalv::ActiveShooterFirstName,
                                  r.ergebnis ? QStringLiteral("gültig") : QStringLiteral("ungültig"),
                                  locale.toString(r.mittelwert, 'f', 1),
                                  QString::number(r.zfAzg),
                                  locale.toString(r.zfMin, 'f', 1),
                                  r.zfb ? QStringLiteral("ja") : QStringLiteral("nein"),
                                  r.datum.toString(Qt::ISODate),
                                  r.zeit.toString(QStringLiteral("hh:mm:ss"))};
    return table;
}
