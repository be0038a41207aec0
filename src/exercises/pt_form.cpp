/*
 * Builds the plateau test window and ties it to the attempt engine. A measuring page holds the
 * chart, and a results page holds one list row per judged attempt plus three phase means. The
 * timer only forwards ticks to the engine, and the engine's attemptStarted, sampleTaken and
 * attemptJudged signals then show the course, grow the chart and add a list row, all read from
 * m_pt. FormActivate must run before a series, since it resets m_pt from ptparams and the chart's
 * size. Storing and the rescue table both turn the same attempts into rows through rowsOf.
 */
#include "exercises/pt_form.h"

#include "data/velm_d.h"
#include "exercises/pt_params.h"
#include "shared/fast_timer.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/settings.h"
#include "shared/slot_guard.h"
#include "shared/ui/accessible_value.h"

#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velm {

namespace {

// Index of the "Ergebnisse" tab, which is added second.
constexpr int kResultsPage = 1;

// One row per judged attempt, in judging order; no attempts give no rows. The same now is handed
// to every row, so one call stamps a whole series alike.
QVector<velm_d::PtRow> rowsOf(const QVector<plateau::Attempt> &attempts, const QDateTime &now)
{
    QVector<velm_d::PtRow> rows;
    for (const plateau::Attempt &a : attempts) {
        velm_d::PtRow r;
        r.pt1Min = a.phase[0];
        r.pt2Min = a.phase[1];
        r.pt3Min = a.phase[2];
        r.ptHoehe = a.plateauPercent;
        r.ptAzg = a.triggerWeight;
        exercises::StampRow(r, now);
        r.course = a.grams;
        rows.push_back(r);
    }
    return rows;
}

} // namespace

TPT_Form::TPT_Form(device::SampleSource *source, QWidget *parent)
    : ExerciseWindow(
        m_pt, source,
        {QStringLiteral("PTF"), {150, 100}, QStringLiteral("PT Messung"), QStringLiteral("PT_Table"), QStringLiteral("PT")},
        parent)
{
    setObjectName(QStringLiteral("PT_Form"));
    setWindowTitle(QStringLiteral("Plateautest"));
    resize(608, 369);

    pt_PageControl = new QTabWidget(this);
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    pt_PageControl->addTab(TabSheet1, QStringLiteral("Messung"));
    pt_PageControl->addTab(TabSheet2, QStringLiteral("Ergebnisse"));

    Shape1 = new QFrame(TabSheet1);
    Shape1->setFrameShape(QFrame::Box);
    // The frame is 2 px larger than the chart each way and the chart sits at (1, 1), so the box
    // line runs just outside the 475 x 220 drawing.
    Shape1->setFixedSize(PTChart::kWidth + 2, PTChart::kHeight + 2);
    MW_PaintBox = new PTChart(m_pt, Shape1);
    MW_PaintBox->move(1, 1);
    auto *measureLayout = new QVBoxLayout(TabSheet1);
    measureLayout->addWidget(Shape1, 0, Qt::AlignCenter);

    Erg_ListView = new QTreeWidget(TabSheet2);
    Erg_ListView->setRootIsDecorated(false);
    Erg_ListView->setSortingEnabled(false);
    Erg_ListView->setAccessibleName(QStringLiteral("Ergebnisse"));
    Erg_ListView->setHeaderLabels({QStringLiteral("Nr."), QStringLiteral("Abw. Phase 1 in %"),
                                   QStringLiteral("Abw. Phase 2 in %"), QStringLiteral("Abw. Phase 3 in %"),
                                   QStringLiteral("Mittelwert in %"), QStringLiteral("Höhe in %"),
                                   QStringLiteral("AZG in g")});
    const int widths[] = {30, 100, 100, 100, 80, 80, 70};
    // Starts from the frame on both sides plus 4 px, then adds every column's final width, so the
    // minimum width shows all seven columns side by side.
    int listWidth = 2 * Erg_ListView->frameWidth() + 4;
    for (int i = 0; i < 7; ++i) {
        // At least wide enough for the caption, so no heading is cut off.
        const int caption = Erg_ListView->header()->fontMetrics().horizontalAdvance(Erg_ListView->headerItem()->text(i));
        // For example, column 0 asks for 30 px; if "Nr." measures 20 px it gets 36 px, the larger
        // of 30 and 20 + 16.
        Erg_ListView->setColumnWidth(i, qMax(widths[i], caption + 16));
        Erg_ListView->headerItem()->setTextAlignment(i, i == 0 ? Qt::AlignLeft : Qt::AlignHCenter);
        listWidth += Erg_ListView->columnWidth(i);
    }
    Erg_ListView->setMinimumWidth(listWidth);
    auto *means = new QGridLayout;
    // Pointers to the three member pointers let one loop create the value labels and store each in
    // its member.
    QLabel **values[] = {&Abw_Label1, &Abw_Label2, &Abw_Label3};
    for (int p = 0; p < 3; ++p) {
        const QString caption = QStringLiteral("Mittelwert Abweichung Phase %1").arg(p + 1);
        auto *captionLabel = new QLabel(caption, TabSheet2);
        *values[p] = new QLabel(QStringLiteral("0"), TabSheet2);
        captionLabel->setBuddy(*values[p]);
        velm::SetValueCaption(*values[p], caption);
        means->addWidget(captionLabel, p, 0);
        means->addWidget(*values[p], p, 1);
    }
    means->setColumnStretch(2, 1);
    auto *resultsLayout = new QVBoxLayout(TabSheet2);
    resultsLayout->addWidget(Erg_ListView, 1);
    resultsLayout->addLayout(means);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    main->addWidget(pt_PageControl, 1);
    main->addWidget(bottomBar());

    // The timer comes from the base window; its tick does nothing but drive the engine.
    MessTimer = timer();
    MessTimer->setOnTimer([this](TFastTimer *) { MessTimerTimer(); });

    using exercises::AttemptEngine;
    connect(&attemptEngine(), &AttemptEngine::attemptStarted, this, globalf::guarded(this, &TPT_Form::PrepareAttempt));
    // Samples go straight to the chart, not through the window, and the chart adds only the new
    // segments.
    connect(&attemptEngine(), &AttemptEngine::sampleTaken, MW_PaintBox, globalf::guarded(MW_PaintBox, &PTChart::courseGrew));
    connect(&attemptEngine(), &AttemptEngine::attemptJudged, this,
            globalf::guarded(this, &TPT_Form::EvaluatePlateauAttempt));

    finishCreation();
}

// ---- Showing --------------------------------------------------------------------------------

void TPT_Form::FormActivate()
{
    handOverSetup(3, ptparams::PTTriggerWeight, ptparams::PTPlateauHeight, ptparams::PTSeriesLength);
    // The geometry is taken from the chart's actual size, so the reference and the courses are
    // laid out in the pixels the chart paints. reset also clears the attempts, the course and the
    // band before the chart's flags change below.
    m_pt.reset(plateau::ChartGeometry::forPaintBox(MW_PaintBox->width(), MW_PaintBox->height()), ptparams::PTPlateauHeight,
               ptparams::PTTriggerWeight, ptparams::PTSeriesLength, velm::settings().sensor().factor());
    Erg_ListView->clear();
    for (QLabel *label : {Abw_Label1, Abw_Label2, Abw_Label3})
        label->setText(QStringLiteral("0"));
    MW_PaintBox->setResultsShown(false);
    MW_PaintBox->setCourseVisible(false);
    pt_PageControl->setCurrentIndex(0);
    resetRun();
}

bool TPT_Form::pt_PageControlChanging() const
{
    // phaseEntered uses this to lock or unlock the results tab.
    return resultsToStore();
}

void TPT_Form::phaseEntered(exercises::Phase phase)
{
    // The results page opens once the series is over; before that a click on it does nothing.
    const bool open = pt_PageControlChanging();
    pt_PageControl->setTabEnabled(kResultsPage, open);
    // If the tab is locked while it is on show, the view goes back to the measuring page.
    if (!open && pt_PageControl->currentIndex() == kResultsPage)
        pt_PageControl->setCurrentIndex(0);
    // The band and means are shown only when the series ended or the device was lost, and only if
    // there is something to store; other phases leave the chart as it is.
    if (open && (phase == exercises::Phase::Done || phase == exercises::Phase::DeviceLost))
        ShowPlateauResults();
}

// ---- The run ---------------------------------------------------------------------------------

void TPT_Form::MessTimerTimer()
{
    attemptEngine().tick();
}

void TPT_Form::PrepareAttempt()
{
    MW_PaintBox->setCourseVisible(true);
}

void TPT_Form::EvaluatePlateauAttempt()
{
    // Runs after the engine judged an attempt, so that attempt is the last entry of
    // m_pt.attempts(); the list row mirrors it column by column.
    const plateau::Attempt &a = m_pt.attempts().constLast();
    auto *item = new QTreeWidgetItem(Erg_ListView);
    item->setText(0, QString::number(a.rowNumber));
    item->setText(1, oneDecimal(a.phase[0]));
    item->setText(2, oneDecimal(a.phase[1]));
    item->setText(3, oneDecimal(a.phase[2]));
    item->setText(4, oneDecimal(a.mean));
    item->setText(5, QString::number(a.plateauPercent));
    item->setText(6, QString::number(a.triggerWeight));
    for (int i = 1; i < 7; ++i)
        item->setTextAlignment(i, Qt::AlignHCenter);
    Erg_ListView->scrollToItem(item);
}

void TPT_Form::ShowPlateauResults()
{
    MW_PaintBox->setResultsShown(true);
    // Results shown first makes the chart draw the band instead of a course; then the means over
    // all attempts fill the three labels.
    const auto means = plateau::PhaseMeans(m_pt.attempts());
    QLabel *labels[] = {Abw_Label1, Abw_Label2, Abw_Label3};
    for (int p = 0; p < 3; ++p)
        labels[p]->setText(oneDecimal(means[p]));
}

// ---- Storing --------------------------------------------------------------------------------

void TPT_Form::appendRows(velm_d::TData &data, const velm_d::Shooter &shooter, const QDateTime &now)
{
    // The whole series in one transaction: all rows or none.
    data.AppendPtRows(shooter, rowsOf(m_pt.attempts(), now));
}

exercises::RescueTable TPT_Form::rescueTable(const QDateTime &now) const
{
    // Five columns, unlike the list's seven: the number and the mean are not part of a stored row,
    // so the rescue file holds what the database would.
    exercises::RescueTable table = exercises::RescueTable::ofActiveShooter(
        {QStringLiteral("Abw. Phase 1 in %"), QStringLiteral("Abw. Phase 2 in %"), QStringLiteral("Abw. Phase 3 in %"),
         QStringLiteral("Höhe in %"), QStringLiteral("AZG in g")});
    for (const velm_d::PtRow &r : rowsOf(m_pt.attempts(), now))
        table.addRow({oneDecimal(r.pt1Min), oneDecimal(r.pt2Min), oneDecimal(r.pt3Min), QString::number(r.ptHoehe),
                      QString::number(r.ptAzg)},
                     r.datum, r.zeit);
    return table;
}

} // namespace velm
