#pragma once

#include "data/result_queries.h"

#include <QColor>
#include <QTableView>
#include <QVector>

class QIdentityProxyModel;

namespace velm {

// A read-only grid over one result query: the listed fields in the listed order, with
// their titles, widths and alignment; whole rows are selected; rows are read from the
// query as the grid scrolls to them.
struct GridColumn {
    QString field;
    QString title; // empty: the field's display label
    int width = 0; // pixels; 0 keeps the default
    Qt::Alignment alignment = Qt::AlignCenter;
};

class ResultGrid : public QTableView {
    Q_OBJECT
public:
    ResultGrid(velm_d::ResultQuery &query, QVector<GridColumn> columns, QWidget *parent = nullptr);

    velm_d::ResultQuery &query() const { return m_query; }
    // The field drawn on the highlight colour (none when empty).
    void setHighlightedField(const QString &field);
    QString highlightedField() const;
    // The selected row (a row of the query): the current one when it is selected, else the
    // first selected; -1 when none is.
    int selectedRow() const;
    // The selected rows in the grid's order, at most limit of them (a selection of every row
    // of a long query is not spelled out), and how many are selected in all.
    QVector<int> selectedRows(int limit, int *total = nullptr) const;
    // The title shown above a field's column; empty when the field is not shown.
    QString columnTitle(const QString &field) const;

    // The best list's highlight, red 213, green 230, blue 255.
    static QColor highlightColour() { return QColor(213, 230, 255); }

private:
    void applyColumns();

    velm_d::ResultQuery &m_query;
    QIdentityProxyModel *m_look = nullptr;
};

} // namespace velm
