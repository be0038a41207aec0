/*
 * Builds the ZF measurement window and the pieces it shares with the trigger weight window: the
 * red force bar, the value-and-bar column, the result list with its summary labels, and the row
 * formatting. TZF_Form hands m_zf and the sample source to ExerciseWindow, ticks the attempt
 * engine from its fast timer, and answers the engine's signals by resetting the bar per series,
 * showing samples, adding a list row per judged attempt and showing the summary at series end.
 * FormActivate takes the setup, resets m_zf and clears the display; storing and the rescue table
 * both build ZfRow records through rowsOf.
 */
#include "exercises/zf_form.h"

#include "data/velm_d.h"
#include "exercises/zf_params.h"
#include "shared/fast_timer.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/settings.h"
#include "shared/slot_guard.h"
#include "shared/ui/accessible_value.h"
#include "shared/ui/globalf_ui.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velm {

// ---- Bar ------------------------------------------------------------------------------------

ZFBar::ZFBar(QWidget *parent) : QWidget(parent)
{
    // This fixed height is the H that BarScaleFor and BarTop work with.
    setFixedSize(100, 250);
    setAccessibleName(QStringLiteral("Kraftanzeige"));
}

void ZFBar::setScale(double barScale)
{
    m_scale = barScale;
    // A new scale moves every top, so the whole bar is repainted.
    update();
}

void ZFBar::startSeries(int target)
{
    // The scale comes from the current height and sensor factor, so that the target force reaches
    // the top; the level then returns to 0.
    setScale(zf::BarScaleFor(height(), velm::settings().sensor().factor(), target));
    setLevel(0);
}

int ZFBar::redTop() const
{
    // Clamping keeps the top inside the widget; example: height 250, scale 0.5, level 600 gives
    // 250 - 300 = -50, clamped to 0, a full red bar.
    return qBound(0, zf::BarTop(height(), m_scale, m_level), height());
}

void ZFBar::setLevel(int level)
{
    // An unchanged level needs no repaint.
    if (level == m_level)
        return;
    // Only the band between the old and the new top changes.
    const int oldTop = redTop();
    m_level = level;
    const int newTop = redTop();
    if (oldTop != newTop)
        update(0, qMin(oldTop, newTop), width(), qAbs(oldTop - newTop) + 1);
}

void ZFBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int top = redTop();
    // White above the top and red from the top down; a top of 0 makes the bar all red, a top equal
    // to the height all white.
    p.fillRect(0, 0, width(), top, Qt::white);
    p.fillRect(0, top, width(), height() - top, Qt::red);
}

// ---- Parts the ZF and trigger weight windows share ------------------------------------------

namespace zf {

ForceColumn MakeForceColumn(QWidget *parent, const QFont &largeFont)
{
    ForceColumn c;
    c.widget = new QWidget(parent);
    auto *valueBox = new QGroupBox(QStringLiteral("Meßwert"), c.widget);
    auto *valueCaption = new QLabel(QStringLiteral("Aktueller Meßwert"), valueBox);
    valueCaption->setFont(largeFont);
    c.value = new QLabel(QStringLiteral("0"), valueBox);
    c.value->setFont(largeFont);
    velm::SetValueCaption(c.value, QStringLiteral("Aktueller Meßwert"));
    auto *valueLayout = new QVBoxLayout(valueBox);
    valueLayout->addWidget(valueCaption);
    valueLayout->addWidget(c.value, 0, Qt::AlignRight);

    c.display = new QGroupBox(QStringLiteral("Anzeige"), c.widget);
    c.maxLabel = new QLabel(QStringLiteral("Sollwert 100"), c.display);
    c.maxLabel->setWordWrap(true); // "Sollmarke 1000 g" beside the bar
    c.minLabel = new QLabel(QStringLiteral("0"), c.display);
    auto *Shape1 = new QFrame(c.display);
    Shape1->setFrameShape(QFrame::Box);
    // The frame is two pixels larger each way than the 100 by 250 bar, which sits at (1, 1) inside
    // the border.
    Shape1->setFixedSize(102, 252);
    c.bar = new ZFBar(Shape1);
    c.bar->move(1, 1);
    auto *scaleLayout = new QVBoxLayout;
    scaleLayout->addWidget(c.maxLabel);
    scaleLayout->addStretch();
    scaleLayout->addWidget(c.minLabel);
    auto *barLayout = new QHBoxLayout(c.display);
    barLayout->addLayout(scaleLayout);
    barLayout->addWidget(Shape1);

    auto *left = new QVBoxLayout(c.widget);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(valueBox);
    left->addWidget(c.display);
    left->addStretch();
    // The fixed width holds the column beside the result list at the same size however the window
    // is resized.
    c.widget->setFixedWidth(215);
    return c;
}

ResultBox MakeResultBox(QWidget *parent, const QStringList &headers, const QVector<int> &widths,
                        const QVector<int> &leftAligned)
{
    ResultBox r;
    r.box = new QGroupBox(QStringLiteral("Auswertung"), parent);
    r.list = new QTreeWidget(r.box);
    r.list->setRootIsDecorated(false);
    r.list->setSortingEnabled(false);
    r.list->setAccessibleName(QStringLiteral("Auswertung"));
    r.list->setHeaderLabels(headers);
    // Every caption readable and every column in sight, also once a long run brings the
    // vertical scroll bar.
    const QFontMetrics metrics(r.list->header()->font());
    int total = 0;
    for (int i = 0; i < headers.size(); ++i) {
        // Each column gets the larger of its given width (80 when none is given) and the caption's
        // text width plus 16 pixels.
        const int width = qMax(widths.value(i, 80), metrics.horizontalAdvance(headers[i]) + 16);
        r.list->setColumnWidth(i, width);
        r.list->headerItem()->setTextAlignment(i, leftAligned.contains(i) ? Qt::AlignLeft : Qt::AlignHCenter);
        total += width;
    }
    // Both frame sides and a scroll bar's width are added, so no column is cut off once the scroll
    // bar appears.
    r.list->setMinimumWidth(total + 2 * r.list->frameWidth()
                            + r.list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, r.list) + 2);

    SummaryLabels &l = r.summary;
    auto *countCaption = new QLabel(QStringLiteral("Messungen"), r.box);
    l.count = new QLabel(QStringLiteral("0"), r.box);
    countCaption->setBuddy(l.count);
    velm::SetValueCaption(l.count, QStringLiteral("Messungen"));
    auto *diffCaption = new QLabel(QStringLiteral("Abweichung in %"), r.box);
    l.deviation = new QLabel(QStringLiteral("0"), r.box);
    diffCaption->setBuddy(l.deviation);
    velm::SetValueCaption(l.deviation, QStringLiteral("Abweichung in %"));
    auto *tfCaption = new QLabel(QStringLiteral("gültig / ungültig"), r.box);
    l.validInvalid = new QLabel(QStringLiteral("0 / 0"), r.box);
    // SummaryLabels::show still fills this count, but caption and value stay hidden.
    tfCaption->hide();
    l.validInvalid->hide();
    auto *summary = new QGridLayout;
    summary->addWidget(countCaption, 0, 0);
    summary->addWidget(l.count, 0, 1);
    summary->addWidget(diffCaption, 1, 0);
    summary->addWidget(l.deviation, 1, 1);
    summary->addWidget(tfCaption, 2, 0);
    summary->addWidget(l.validInvalid, 2, 1);
    summary->setColumnStretch(2, 1);
    auto *layout = new QVBoxLayout(r.box);
    layout->addWidget(r.list);
    layout->addLayout(summary);
    return r;
}

void ShowSampleValue(QLabel *value, const exercises::Sample &sample)
{
    // Every second sample: a number changing every 5 ms cannot be read.
    if (sample.index % 2 == 0)
        value->setText(QString::number(sample.grams));
}

QString VerdictText(bool valid)
{
    return valid ? QStringLiteral("gültig") : QStringLiteral("ungültig");
}

QTreeWidgetItem *AddAttemptRow(QTreeWidget *list, const Attempt &a, const QString &targetText)
{
    auto *item = new QTreeWidgetItem(list);
    item->setText(0, QString::number(a.rowNumber));
    item->setText(1, VerdictText(a.valid));
    item->setText(2, exercises::ExerciseWindow::oneDecimal(a.mean));
    item->setText(3, targetText);
    item->setText(4, exercises::ExerciseWindow::oneDecimal(a.deviation));
    // Column 0, the row number, keeps its default alignment; columns 1 to 4 are centred.
    for (int i = 1; i < 5; ++i)
        item->setTextAlignment(i, Qt::AlignHCenter);
    // Scrolling to each new row keeps the latest attempt in sight.
    list->scrollToItem(item);
    return item;
}

void SummaryLabels::show(const Summary &s) const
{
    count->setText(QString::number(s.rows));
    validInvalid->setText(QStringLiteral("%1 / %2").arg(s.valid).arg(s.invalid));
    // The mean deviation is shown with the current locale's decimal separator.
    deviation->setText(QLocale().toString(s.meanDeviation, 'f', 1));
}

} // namespace zf

// ---- Window ---------------------------------------------------------------------------------

TZF_Form::TZF_Form(device::SampleSource *source, QWidget *parent)
    : ExerciseWindow(
        m_zf, source,
        {QStringLiteral("ZFF"), {150, 100}, QStringLiteral("ZF Messung"), QStringLiteral("ZF_Table"), QStringLiteral("ZF")},
        parent)
{
    setObjectName(QStringLiteral("ZF_Form"));
    setWindowTitle(QStringLiteral("ZF Messung"));
    resize(720, 430);

    // Left column: value and bar.
    const zf::ForceColumn force = zf::MakeForceColumn(this, largeFont(font()));
    Messwert_Label = force.value;
    Anzeige_GroupBox = force.display;
    MaxLabel = force.maxLabel;
    Min_Label = force.minLabel;
    MW_Paintbox = force.bar;
    QWidget *leftWidget = force.widget;

    // Right: results.
    const zf::ResultBox results = zf::MakeResultBox(this,
                                                    {QStringLiteral("Messung Nr."), QStringLiteral("Ergebnis"),
                                                     QStringLiteral("Mittelwert in g"), QStringLiteral("Vorgabe in g"),
                                                     QStringLiteral("Abweichung in %")},
                                                    {80, 80, 100, 80, 100}, {0});
    QGroupBox *resultBox = results.box;
    Erg_ListView = results.list;
    m_summary = results.summary;
    AnzMess_Label = m_summary.count;
    Diff_Label = m_summary.deviation;
    AnzTF_Label = m_summary.validInvalid;

    auto *top = new QHBoxLayout;
    top->addWidget(leftWidget);
    top->addWidget(resultBox, 1);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    main->addLayout(top, 1);
    main->addWidget(bottomBar());

    // The window's own timer drives the engine: each timer call is one engine tick.
    Messtimer = timer();
    Messtimer->setOnTimer([this](TFastTimer *) { MesstimerTimer(); });

    using exercises::AttemptEngine;
    // seriesStarted sets the bar scale and caption for m_zf's current target; seriesEnded
    // refreshes the summary.
    connect(&attemptEngine(), &AttemptEngine::seriesStarted, this, globalf::guarded(this, &TZF_Form::PrepareSeries));
    connect(&attemptEngine(), &AttemptEngine::sampleTaken, this, globalf::guarded(this, &TZF_Form::sampleTaken));
    connect(&attemptEngine(), &AttemptEngine::attemptJudged, this, globalf::guarded(this, &TZF_Form::attemptJudged));
    connect(&attemptEngine(), &AttemptEngine::seriesEnded, this, globalf::guarded(this, &TZF_Form::ShowSeriesSummary));

    finishCreation();
}

QString TZF_Form::targetCaption() const
{
    return QStringLiteral("Sollmarke %1 g").arg(m_zf.currentTarget());
}

// ---- Showing --------------------------------------------------------------------------------

void TZF_Form::FormActivate()
{
    // In blind mode the bar and its labels are hidden, and sampleTaken, attemptJudged and
    // deviceLost leave the bar alone.
    Anzeige_GroupBox->setVisible(!globalv::BlindMode);
    int unused = 0; // the ZF setup has two values; the third is handed over as 0
    handOverSetup(globalv::BlindMode ? 2 : 1, zfparams::ZFTargetChoice, zfparams::ZFSeriesLength, unused);
    // A finished complete series leaves -1 behind; shown again without a new setup it
    // starts the complete series afresh.
    const int choice = zfparams::ZFTargetChoice < 0 ? 0 : zfparams::ZFTargetChoice;
    // m_zf starts again at 50 g for a complete series, or at the fixed target, with an empty
    // attempt list.
    m_zf.reset(choice, zfparams::ZFSeriesLength);

    MaxLabel->setText(targetCaption());
    Messwert_Label->setText(QStringLiteral("0"));
    AnzMess_Label->setText(QStringLiteral("0"));
    Diff_Label->setText(QStringLiteral("0"));
    AnzTF_Label->setText(QStringLiteral("0 / 0"));
    Erg_ListView->clear();
    // The bar drops to the bottom before a new run.
    MW_Paintbox->setLevel(0);
    resetRun();
}

// ---- What the engine reports ------------------------------------------------------------------

void TZF_Form::MesstimerTimer()
{
    attemptEngine().tick();
}

void TZF_Form::PrepareSeries()
{
    MW_Paintbox->startSeries(m_zf.currentTarget());
    MaxLabel->setText(targetCaption());
}

void TZF_Form::phaseEntered(exercises::Phase phase)
{
    // Only a complete series that ran through 200 g leaves -1 in m_zf; copying it to zfparams lets
    // FormActivate restart the complete series on the next showing.
    if (phase == exercises::Phase::Done && m_zf.targetChoice() == -1)
        zfparams::ZFTargetChoice = -1;
}

void TZF_Form::sampleTaken(const exercises::Sample &sample)
{
    zf::ShowSampleValue(Messwert_Label, sample);
    if (!globalv::BlindMode)
        MW_Paintbox->showSample(sample);
}

void TZF_Form::attemptJudged()
{
    // The newest attempt in m_zf is the one this row shows.
    const zf::Attempt &a = m_zf.attempts().last();
    zf::AddAttemptRow(Erg_ListView, a, QString::number(a.target));
    // The sound tells the verdict, which blind mode needs without the bar.
    globalf::PlayWaveResource(a.valid ? QStringLiteral("Treffer") : QStringLiteral("Fehler"));
    if (!globalv::BlindMode)
        MW_Paintbox->setLevel(0);
}

void TZF_Form::deviceLost()
{
    // A lost device still shows the summary of the attempts judged so far.
    ShowSeriesSummary();
    if (!globalv::BlindMode)
        MW_Paintbox->setLevel(0); // the last level shown is not the force any more
}

void TZF_Form::ShowSeriesSummary()
{
    m_summary.show(zf::Summarise(m_zf.attempts()));
}

// ---- Storing --------------------------------------------------------------------------------

namespace {

// Storing and the rescue table both build their rows here, so both carry the same values and the
// same stamp time.
QVector<velm_d::ZfRow> rowsOf(const QVector<zf::Attempt> &attempts, const QDateTime &now)
{
    QVector<velm_d::ZfRow> rows;
    for (const zf::Attempt &a : attempts) {
        velm_d::ZfRow r;
        r.ergebnis = a.valid;
        r.mittelwert = a.mean;
        r.zfAzg = a.target;
        // zfMin holds the deviation in percent.
        r.zfMin = a.deviation;
        // Every row takes the blind mode as it is when the rows are built.
        r.zfb = globalv::BlindMode;
        exercises::StampRow(r, now);
        r.course = a.course;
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
    // The rows are rebuilt by the same rowsOf with the same now as appendRows, so the table shows
    // what storing writes; the verdict becomes text and the blind flag "ja" or "nein".
    exercises::RescueTable table = exercises::RescueTable::ofActiveShooter(
        {QStringLiteral("Ergebnis"), QStringLiteral("Mittelwert in g"), QStringLiteral("Vorgabe in g"),
         QStringLiteral("Abweichung in %"), QStringLiteral("Blindserie")});
    for (const velm_d::ZfRow &r : rowsOf(m_zf.attempts(), now))
        table.addRow({zf::VerdictText(r.ergebnis), oneDecimal(r.mittelwert), QString::number(r.zfAzg), oneDecimal(r.zfMin),
                      r.zfb ? QStringLiteral("ja") : QStringLiteral("nein")},
                     r.datum, r.zeit);
    return table;
}

} // namespace velm
