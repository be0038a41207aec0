#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVector>

namespace velm {

// The four result queries of the evaluation and the best list. Their statements keep the
// historic column lists and orders, but every value that comes from a user (a shooter's
// name, a target weight) is bound as a parameter and never pasted into the SQL text.
namespace velm_d {

enum class ResultKind { ZF, ZFB, PT, AZG };

// "ZFQuery", "ZFBQuery", "PTQuery", "AZGQuery": the names the log lines use.
QString queryName(ResultKind kind);
// The table a kind of result is stored in: "ZF" (both ZF kinds), "PT", "AZG".
QString ResultTable(ResultKind kind);

struct Statement {
    QString sql;         // the whole statement, ORDER BY included
    QVariantList values; // bound in order to the "?" placeholders
    // The same statement in the parts the paging needs: "SELECT <fields>, NR FROM <table>
    // WHERE <filter>" and the ORDER BY fields, which end with the row key NR so that the
    // order is total and a page can start after the last row of the one before.
    QString head;
    QStringList order;
};

// The rows of one shooter, in date and time order (the evaluation window).
Statement EvaluationStatement(ResultKind kind, const QString &name, const QString &vorname);
// The valid attempts of all shooters at one target weight, smallest deviation first
// (the best list); equal deviations stay in the order they were stored. phase (1 to 3)
// chooses the sort column of the plateau test and is ignored otherwise. There is no best
// list of the trigger-weight results: AZG throws velm::Error.
Statement BestListStatement(ResultKind kind, int targetWeight, int phase = 2);
// One page of the statement: its first rows, or (afterKey) the rows after a key, that is
// after the values of the ORDER BY fields bound after the statement's own values; the
// page size is bound last.
QString PageSql(const Statement &statement, bool afterKey);
// Deletes one result row by its row key (:NR); ZF and ZFB keep to their blind flag.
QString DeleteStatement(ResultKind kind);

// A short date with the full year, in the user's locale ("07.12.2026").
QString DateText(const QDate &date);

// A read-only result query with the calculated column "GridNr" (1-based position in the
// query's order) appended after the selected fields; the row key NR is fetched but not
// shown. Rows are read a page at a time as a view scrolls to them (fetchMore), so opening
// a query over a million rows costs one page; only a few pages are kept in memory, and a
// page that was dropped is read again from the key of the row before it.
// Display texts: logical fields read "gültig" / "ungültig", dates have the full year,
// deviations with the format "##0.0" one decimal in the user's locale. Qt::EditRole gives
// QDate / QTime for DATUM / ZEIT, Qt::UserRole the stored value.
class ResultQuery : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultQuery(ResultKind kind, QObject *parent = nullptr);

    ResultKind kind() const { return m_kind; }
    QString name() const { return queryName(m_kind); }

    // Closes the query, sets the statement and opens it on the given connection with its
    // first page read. Throws velm::Error with a German text when the statement fails.
    void open(const QSqlDatabase &database, const Statement &statement);
    // Releases the rows and the statement (a pack or a backup needs no open query).
    void close();
    bool isOpen() const { return m_open; }
    QString statementText() const { return m_statement.sql; }
    // True when the query has no rows at all (not only none read so far).
    bool isEmpty() const { return m_open && m_known == 0; }

    // Column of a field by name, without regard to case; "GridNr" included. -1 if absent.
    int fieldIndex(const QString &field) const;
    int gridNrColumn() const;
    // The stored value of a field in a row (not the display text); the row must have been
    // read (row < rowCount()).
    QVariant storedValue(int row, const QString &field) const;
    // The row key (NR) of a row that has been read; 0 for no such row.
    qint64 rowKey(int row) const;

    // Deletes exactly the row with this key, in a transaction that is rolled back unless
    // exactly one row went. Returns the number of rows the statement hit (1 on success;
    // 0 when the row is gone). The query is not re-run. Throws velm::Error when the engine
    // refuses the statement or the commit.
    int deleteRow(qint64 key);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex &parent = QModelIndex()) override;

    // Rows per page, and how many pages are kept at most (tests make them small).
    void setPaging(int pageRows, int keptPages);

private:
    using Row = QVector<QVariant>;
    using Page = QVector<Row>;
    // Reads the page that starts after the given key (empty: the first page).
    Page readPage(const QVariantList &after) const;
    const Page &page(int index) const;
    QVariantList keyOf(const Row &row) const;
    QString fieldName(int column) const;

    ResultKind m_kind;
    Statement m_statement;
    QSqlDatabase m_database;
    bool m_open = false;
    QStringList m_fields;      // selected fields, NR (the last one) included
    QVector<int> m_keyColumns; // columns of the ORDER BY fields, NR last
    int m_known = 0;           // rows read so far: the view's row count
    bool m_atEnd = true;
    // A page about fills a tall window: every row read before the first screen is a random
    // read in a big table (the indexes do not cover the shown fields), so a first page of a
    // few screens would cost several times the screen it shows.
    int m_pageRows = 64;
    int m_keptPages = 64;
    // The key of the last row of each page read so far: page p + 1 starts after m_anchors[p].
    QVector<QVariantList> m_anchors;
    mutable QHash<int, Page> m_pages;
    mutable QVector<int> m_recent; // pages kept, least recently used first
};

} // namespace velm_d

} // namespace velm
