/*
 * Shows one result query in a read-only QTableView through a QIdentityProxyModel. The proxy
 * replaces the column titles and alignment, paints the highlighted field's column, and draws an
 * arrow in the vertical header for the current row. Columns are looked up by field name in the
 * query on every call, so they follow the query's field positions after a reset. applyColumns()
 * hides every section and then shows, orders and sizes only the listed ones. The selection helpers
 * turn the selection model's ranges into row numbers.
 */
#include "data/ui/result_grid.h"
#include "shared/slot_guard.h"

#include <QHeaderView>
#include <QIdentityProxyModel>

#include <algorithm>

namespace velm {

namespace {

// Titles, alignment and the highlight of the grid's columns over the query's own look.
class ColumnLook : public QIdentityProxyModel {
public:
    ColumnLook(velm_d::ResultQuery &query, QVector<GridColumn> columns, QObject *parent)
        : QIdentityProxyModel(parent), m_query(query), m_columns(std::move(columns))
    {
        setSourceModel(&query);
    }

    // This is a linear search on each call. It maps a section to its listed column through the
    // query's fieldIndex and returns nullptr for a field that is not listed. A listed field that
    // the query lacks gets index -1, which never equals a section.
    const GridColumn *columnAt(int section) const
    {
        for (const GridColumn &c : m_columns)
            if (m_query.fieldIndex(c.field) == section)
                return &c;
        return nullptr;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::TextAlignmentRole) {
            const GridColumn *c = columnAt(index.column());
            // Unlisted columns are left-aligned and listed ones use their own alignment; vertical
            // centring is added in both cases.
            return QVariant::fromValue(Qt::Alignment((c ? c->alignment : Qt::AlignLeft) | Qt::AlignVCenter));
        }
        if (role == Qt::BackgroundRole) {
            // An empty name highlights nothing. Other cells return an empty QVariant, which also
            // hides any background the query itself would give.
            if (!highlighted.isEmpty() && index.column() == m_query.fieldIndex(highlighted))
                return ResultGrid::highlightColour();
            return {};
        }
        return QIdentityProxyModel::data(index, role);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // A row indicator (the current row's arrow), not a second row number.
        if (orientation == Qt::Vertical && role == Qt::DisplayRole)
            return section == currentRow ? QStringLiteral("▶") : QString();
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            // A listed column with an empty title falls back to the query's own header text.
            if (const GridColumn *c = columnAt(section); c && !c->title.isEmpty())
                return c->title;
        }
        if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    const QVector<GridColumn> &columns() const { return m_columns; }

    QString highlighted;
    // -1 until a row becomes current, so no arrow is drawn before that.
    int currentRow = -1;

private:
    velm_d::ResultQuery &m_query;
    QVector<GridColumn> m_columns;
};

} // namespace

ResultGrid::ResultGrid(velm_d::ResultQuery &query, QVector<GridColumn> columns, QWidget *parent)
    : QTableView(parent), m_query(query)
{
    m_look = new ColumnLook(query, std::move(columns), this);
    setModel(m_look);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(false);
    setWordWrap(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are a fixed 6 pixels taller than the font, for example 13 + 6 = 19 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The vertical header only holds the arrow, so it has a fixed narrow width.
    verticalHeader()->setFixedWidth(16);
    verticalHeader()->setHighlightSections(true);
    // After the header has taken the new fields, choose and order the columns again.
    connect(m_look, &QAbstractItemModel::modelReset, this, globalf::guarded([this] {
                applyColumns();
                // A reset with no rows selects nothing, so selectedRow() gives -1.
                if (model()->rowCount() > 0)
                    selectRow(0); // an open query stands on its first row
            }));
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            globalf::guarded([this](const QModelIndex &current, const QModelIndex &previous) {
                // m_look is always the ColumnLook created in the constructor, so the cast matches
                // the object.
                auto *look = static_cast<ColumnLook *>(m_look);
                look->currentRow = current.row();
                // Only the two sections whose arrow changes are repainted. previous is invalid on
                // the first selection.
                if (previous.isValid())
                    Q_EMIT look->headerDataChanged(Qt::Vertical, previous.row(), previous.row());
                if (current.isValid())
                    Q_EMIT look->headerDataChanged(Qt::Vertical, current.row(), current.row());
            }));
    // This first pass orders the columns of an already open query; later resets are handled by the
    // connection above.
    applyColumns();
}

void ResultGrid::applyColumns()
{
    QHeaderView *header = horizontalHeader();
    const int count = model()->columnCount();
    // Hiding every section first keeps any field that is not listed out of view.
    for (int i = 0; i < count; ++i)
        header->setSectionHidden(i, true);
    // In the listed order: each shown field moves to the next visual position.
    int position = 0;
    for (const GridColumn &c : static_cast<const ColumnLook *>(m_look)->columns()) {
        const int section = m_query.fieldIndex(c.field);
        if (section < 0)
            continue;
        header->setSectionHidden(section, false);
        // Positions are filled 0, 1, 2, … in list order, so each listed field is moved behind the
        // ones placed before it. Fields the query lacks are skipped without using up a position.
        header->moveSection(header->visualIndex(section), position++);
        // The given width, but never so narrow that a date with its full year or the
        // column's title is cut.
        int width = c.width > 0 ? c.width : header->sectionSize(section);
        const QString title = model()->headerData(section, Qt::Horizontal).toString();
        // The title text plus a 16-pixel margin is the lower bound, whatever width was given.
        width = std::max(width, header->fontMetrics().horizontalAdvance(title) + 16);
        if (c.field.compare(QLatin1String("DATUM"), Qt::CaseInsensitive) == 0)
            width = std::max(width, fontMetrics().horizontalAdvance(velm_d::DateText(QDate(2000, 12, 28))) + 12);
        if (c.field.compare(QLatin1String("ZEIT"), Qt::CaseInsensitive) == 0)
            width = std::max(width, fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 12);
        header->resizeSection(section, width);
    }
}

void ResultGrid::setHighlightedField(const QString &field)
{
    auto *look = static_cast<ColumnLook *>(m_look);
    look->highlighted = field;
    viewport()->update();
}

QString ResultGrid::highlightedField() const
{
    return static_cast<const ColumnLook *>(m_look)->highlighted;
}

int ResultGrid::selectedRow() const
{
    // With no selection model there is nothing selected.
    if (!selectionModel())
        return -1;
    const QModelIndex current = selectionModel()->currentIndex();
    // The current row counts only while it is also selected; a current row left outside a
    // ctrl-deselect is passed over.
    if (current.isValid() && selectionModel()->isRowSelected(current.row()))
        return current.row();
    // Otherwise this is the lowest selected row, taken from at most one entry.
    const QVector<int> rows = selectedRows(1);
    return rows.isEmpty() ? -1 : rows.first();
}

QVector<int> ResultGrid::selectedRows(int limit, int *total) const
{
    QVector<QPair<int, int>> ranges;
    if (selectionModel())
        for (const QItemSelectionRange &r : selectionModel()->selection())
            ranges << qMakePair(r.top(), r.bottom());
    // Pairs sort by top first and then by bottom, which the overlap skip below relies on.
    std::sort(ranges.begin(), ranges.end());
    QVector<int> rows;
    int count = 0;
    int last = -1; // ranges of whole rows may overlap, one per column
    for (const auto &[top, bottom] : ranges) {
        // For example, the ranges (2,5), (2,5) and (4,8) give 2–5 (4 rows). The second range is
        // skipped because from = 6 > 5, and the third adds 6–8 (3 rows), for a total of 7.
        const int from = std::max(top, last + 1);
        if (from > bottom)
            continue;
        count += bottom - from + 1;
        // limit caps the list only; count keeps adding every row, so *total can exceed the
        // returned size.
        for (int row = from; row <= bottom && rows.size() < limit; ++row)
            rows << row;
        last = bottom;
    }
    if (total)
        *total = count;
    return rows;
}

QString ResultGrid::columnTitle(const QString &field) const
{
    const int section = m_query.fieldIndex(field);
    // An unknown field (-1) or a hidden column gives an empty title.
    if (section < 0 || horizontalHeader()->isSectionHidden(section))
        return {};
    return model()->headerData(section, Qt::Horizontal).toString();
}

} // namespace velm
