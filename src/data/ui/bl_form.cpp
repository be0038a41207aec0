/*
 * Builds the best-list dialog with three tabs, each a row of drop-down filters above a grid bound
 * to one of the data module's queries (ZF, ZFB, PT). A change in any drop-down reopens only its
 * own tab's query, using a statement built from the chosen weight and, on the PT tab, the chosen
 * phase. FormActivate resets the drop-downs while m_activating blocks their change handlers, then
 * opens each query once. FormClose closes the three queries again, and a failure while opening is
 * reported rather than passed on.
 */
#include "data/ui/bl_form.h"

#include "data/ui/result_grid.h"
#include "data/velm_d.h"
#include "shared/globalf.h"
#include "shared/seams.h"
#include "shared/slot_guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velm {

using velm_d::ResultKind;

namespace {

QComboBox *dropDownList(QWidget *parent, const char *name, const QStringList &entries)
{
    // The box is not editable, so currentText is always one of the given entries and
    // openBestList's toInt reads a listed weight.
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(false);
    box->addItems(entries);
    return box;
}

QVector<GridColumn> zfColumns()
{
    return {
        {QStringLiteral("GridNr"), QStringLiteral("Platz"), 40},
        // Widths the list leaves open: room for 15 characters of a name.
        {QStringLiteral("NAME"), {}, 110, Qt::AlignLeft},
        {QStringLiteral("VORNAME"), {}, 110, Qt::AlignLeft},
        {QStringLiteral("ZF_AZG"), QStringLiteral("AZG"), 45},
        {QStringLiteral("DATUM"), {}, 70},
        {QStringLiteral("ZEIT"), {}, 70},
        {QStringLiteral("ZFMIN"), QStringLiteral("Abweichung in %"), 100},
    };
}

// A page: the filter row above its grid.
QWidget *page(QWidget *parent, const QList<QPair<QString, QComboBox *>> &filters, ResultGrid *grid)
{
    auto *widget = new QWidget(parent);
    auto *row = new QHBoxLayout;
    for (const auto &[caption, box] : filters) {
        auto *label = new QLabel(caption, widget);
        label->setBuddy(box);
        row->addWidget(label);
        row->addWidget(box);
        row->addSpacing(16);
    }
    row->addStretch();
    auto *layout = new QVBoxLayout(widget);
    layout->addLayout(row);
    layout->addWidget(grid, 1);
    return widget;
}

} // namespace

TBL_Form::TBL_Form(QWidget *parent) : PositionedDialog(QStringLiteral("BLF"), {180, 150}, parent)
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden BLF"));
    setObjectName(QStringLiteral("BL_Form"));
    setWindowTitle(QStringLiteral("Bestenliste"));
    setModal(true);
    resize(680, 400);

    velm_d::TData *data = velm_d::TData::instance();
    Q_ASSERT(data);
    // Both ZF tabs offer the same three weights, so each gets its own box from one list.
    const QStringList zfWeights = {QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("200")};
    AZG_ComboBox = dropDownList(this, "AZG_ComboBox", zfWeights);
    AZG_Combobox2 = dropDownList(this, "AZG_Combobox2", zfWeights);
    QStringList ptWeights;
    // Ten PT weights, from 100 to 1000 in steps of 100.
    for (int g = 100; g <= 1000; g += 100)
        ptWeights << QString::number(g);
    AZG_ComboBox3 = dropDownList(this, "AZG_ComboBox3", ptWeights);
    MIN_ComboBox = dropDownList(this, "MIN_ComboBox",
                                {QStringLiteral("Phase 1"), QStringLiteral("Phase 2"), QStringLiteral("Phase 3")});

    // Both ZF grids share one column set and highlight the deviation field ZFMIN; the PT grid's
    // highlight is set per phase in AZG_ComboBox3Change.
    ZFQ_DBGrid = new ResultGrid(data->ZFQuery(), zfColumns(), this);
    ZFQ_DBGrid->setObjectName(QStringLiteral("ZFQ_DBGrid"));
    ZFQ_DBGrid->setHighlightedField(QStringLiteral("ZFMIN"));
    ZFBQ_DBGrid = new ResultGrid(data->ZFBQuery(), zfColumns(), this);
    ZFBQ_DBGrid->setObjectName(QStringLiteral("ZFBQ_DBGrid"));
    ZFBQ_DBGrid->setHighlightedField(QStringLiteral("ZFMIN"));
    PT_DBGrid = new ResultGrid(data->PTQuery(),
                               {{QStringLiteral("GridNr"), QStringLiteral("Platz"), 40},
                                {QStringLiteral("NAME"), QStringLiteral("Name"), 110, Qt::AlignLeft},
                                {QStringLiteral("VORNAME"), QStringLiteral("Vorname"), 110, Qt::AlignLeft},
                                {QStringLiteral("PT1MIN"), QStringLiteral("Phase 1"), 45},
                                {QStringLiteral("PT2MIN"), QStringLiteral("Phase 2"), 45},
                                {QStringLiteral("PT3MIN"), QStringLiteral("Phase 3"), 45},
                                {QStringLiteral("PTHOEHE"), {}, 40},
                                {QStringLiteral("PT_AZG"), {}, 30},
                                {QStringLiteral("DATUM"), {}, 70},
                                {QStringLiteral("ZEIT"), {}, 70}},
                               this);
    PT_DBGrid->setObjectName(QStringLiteral("PT_DBGrid"));

    BL_PageControl = new QTabWidget(this);
    BL_PageControl->setObjectName(QStringLiteral("BL_PageControl"));
    const QString weightCaption = QStringLiteral("&Abzugsgewicht in g");
    // The tabs are added in the order TabSheet2, TabSheet1, TabSheet3, so index 0, which
    // FormActivate brings to the front, is "ZF mit Anzeige".
    QWidget *tabSheet2 = page(this, {{weightCaption, AZG_ComboBox}}, ZFQ_DBGrid);
    tabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    QWidget *tabSheet1 = page(this, {{weightCaption, AZG_Combobox2}}, ZFBQ_DBGrid);
    tabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    QWidget *tabSheet3 = page(this, {{weightCaption, AZG_ComboBox3}, {QStringLiteral("Minimum"), MIN_ComboBox}}, PT_DBGrid);
    tabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    BL_PageControl->addTab(tabSheet2, QStringLiteral("ZF mit Anzeige"));
    BL_PageControl->addTab(tabSheet1, QStringLiteral("ZF ohne Anzeige"));
    BL_PageControl->addTab(tabSheet3, QStringLiteral("Plateautest"));
    ZFQ_DBGrid->setAccessibleName(QStringLiteral("ZF mit Anzeige"));
    ZFBQ_DBGrid->setAccessibleName(QStringLiteral("ZF ohne Anzeige"));
    PT_DBGrid->setAccessibleName(QStringLiteral("Plateautest"));

    OK_Button = new QPushButton(QStringLiteral("&OK"), this);
    OK_Button->setObjectName(QStringLiteral("OK_Button"));
    OK_Button->setDefault(true);
    connect(OK_Button, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK_Button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(BL_PageControl, 1);
    layout->addLayout(buttons);

    // Each box's change signal runs its handler only while m_activating is false, so the resets in
    // FormActivate do not open a query once per reset.
    const auto onChange = [this](QComboBox *box, void (TBL_Form::*handler)()) {
        connect(box, &QComboBox::currentIndexChanged, this, globalf::guarded([this, handler] {
                    if (!m_activating)
                        (this->*handler)();
                }));
    };
    onChange(AZG_ComboBox, &TBL_Form::AZG_ComboBoxChange);
    onChange(AZG_Combobox2, &TBL_Form::AZG_Combobox2Change);
    onChange(AZG_ComboBox3, &TBL_Form::AZG_ComboBox3Change);
    onChange(MIN_ComboBox, &TBL_Form::MIN_ComboBoxChange);

    // Runs after the layout is built, so the stored position is applied to the finished dialog.
    restorePosition();
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden BLF"));
}

void TBL_Form::FormActivate()
{
    BL_PageControl->setCurrentIndex(0);
    // setCurrentIndex only signals when the index actually changes, so the handlers are called
    // directly below whether or not a reset changed anything.
    m_activating = true;
    AZG_ComboBox->setCurrentIndex(0);
    AZG_Combobox2->setCurrentIndex(0);
    AZG_ComboBox3->setCurrentIndex(0);
    // Index 1 is "Phase 2", which matches openBestList's default phase.
    MIN_ComboBox->setCurrentIndex(1);
    m_activating = false;
    // Each of the three lists is opened exactly once here; MIN_ComboBoxChange is not called
    // because AZG_ComboBox3Change already reads the phase.
    AZG_ComboBoxChange();
    AZG_Combobox2Change();
    AZG_ComboBox3Change();
}

void TBL_Form::FormClose()
{
    // The lists read all shooters' rows; nothing of them is kept once the window closes.
    if (velm_d::TData *data = velm_d::TData::instance()) {
        data->ZFQuery().close();
        data->ZFBQuery().close();
        data->PTQuery().close();
    }
}

namespace {

// Reopens the query that the grid of the given kind shows. The ZF lists pass the default phase 2,
// and only the PT list passes a chosen one. If no data module exists, nothing happens.
void openBestList(ResultKind kind, const QComboBox &weight, int phase = 2)
{
    velm_d::TData *data = velm_d::TData::instance();
    if (!data)
        return;
    try {
        // A weight of "200" becomes 200 in the statement, and a failure here is reported instead
        // of leaving this slot.
        data->query(kind).open(data->database(), velm_d::BestListStatement(kind, weight.currentText().toInt(), phase));
    } catch (const std::exception &e) {
        globalf::ReportException(e);
    }
}

} // namespace

void TBL_Form::AZG_ComboBoxChange()
{
    openBestList(ResultKind::ZF, *AZG_ComboBox);
}

void TBL_Form::AZG_Combobox2Change()
{
    openBestList(ResultKind::ZFB, *AZG_Combobox2);
}

void TBL_Form::AZG_ComboBox3Change()
{
    // The phase follows the Minimum box: "Phase 3" is at index 2, giving phase 3, so PT3MIN is
    // highlighted and the list is built for phase 3.
    const int phase = MIN_ComboBox->currentIndex() + 1;
    // The highlight is set before the reopen, so the reloaded rows already show the chosen phase's
    // column.
    PT_DBGrid->setHighlightedField(QStringLiteral("PT%1MIN").arg(phase));
    openBestList(ResultKind::PT, *AZG_ComboBox3, phase);
}

void TBL_Form::MIN_ComboBoxChange()
{
    // A phase change reuses the PT handler, which reads both the current weight and the new phase.
    AZG_ComboBox3Change();
}

} // namespace velm
