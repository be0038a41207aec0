/*
 * Builds the SELECT and DELETE statements for the evaluation, the best lists and deletion, and
 * ResultQuery, a table model that reads one statement's rows page by page. open reads the first
 * page, learns the field names and finds the columns of the ORDER BY key. fetchMore reads each
 * next page after the key of the previous page's last row, and it remembers that key as an anchor.
 * page() reads an evicted page again from its anchor and keeps at most m_keptPages pages, dropping
 * the one used longest ago. The row key NR is always the last field; its column shows a running
 * number, GridNr, and data formats flags, dates, times and numbers for display.
 */
#include "data/result_queries.h"

#include "data/club_guard.h"
#include "shared/errors.h"

#include <QDate>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>

namespace velm {

namespace velm_d {

namespace {

// How one field is labelled and formatted in the header and the cells.
struct FieldLook {
    const char *label; // display label
    bool logical;      // shown as "gültig;ungültig"
    bool oneDecimal;   // display format "##0.0"
};

// Display labels and formats of the fields, per query.
FieldLook lookOf(ResultKind kind, const QString &upperField)
{
    // ZF_AZG and ZFMIN get their labels only in the two ZF exercises; ZFMIN is shown with one
    // decimal only for ZF, not for ZFB.
    const bool zf = kind == ResultKind::ZF || kind == ResultKind::ZFB;
    if (upperField == QLatin1String("NAME"))
        return {"Name", false, false};
    if (upperField == QLatin1String("VORNAME"))
        return {"Vorname", false, false};
    if (upperField == QLatin1String("DATUM"))
        return {"Datum", false, false};
    if (upperField == QLatin1String("ZEIT"))
        return {"Zeit", false, false};
    if (upperField == QLatin1String("ERGEBNIS"))
        return {"Ergebnis", true, false};
    if (upperField == QLatin1String("ZFB"))
        return {"ZFB", false, false};
    if (upperField == QLatin1String("BEMERKUNG"))
        return {"Bemerkung", false, false};
    if (zf && upperField == QLatin1String("ZF_AZG"))
        return {"Vorgabe", false, false};
    if (zf && upperField == QLatin1String("ZFMIN"))
        return {"Minimum", false, kind == ResultKind::ZF};
    if (upperField == QLatin1String("PT1MIN"))
        return {"Min Ph.1", false, true};
    if (upperField == QLatin1String("PT2MIN"))
        return {"Min Ph.2", false, true};
    if (upperField == QLatin1String("PT3MIN"))
        return {"Min Ph.3", false, true};
    if (upperField == QLatin1String("PTHOEHE"))
        return {"Höhe", false, false};
    if (upperField == QLatin1String("PT_AZG"))
        return {"AZG", false, false};
    if (upperField == QLatin1String("AZGMIN"))
        return {"Minimum", false, false};
    if (upperField == QLatin1String("AZG"))
        return {"Vorgabe", false, false};
    // A null label makes headerData show the stored field name.
    return {nullptr, false, false};
}

// The selected fields of the evaluation statements, after "SELECT " (the historic lists).
QString evaluationFields(ResultKind kind)
{
    switch (kind) {
    // The order of these fields is the column order of the model; ZFB adds the ZFB column.
    case ResultKind::ZF: return QStringLiteral("NAME,VORNAME,ZF_AZG,ERGEBNIS,DATUM,ZEIT, ZFMIN");
    case ResultKind::ZFB: return QStringLiteral("NAME,VORNAME,ZFB,ZF_AZG,ERGEBNIS,DATUM,ZEIT, ZFMIN");
    case ResultKind::PT: return QStringLiteral("NAME,VORNAME,PT1MIN,PT2MIN,PT3MIN,PTHOEHE,PT_AZG,DATUM,ZEIT");
    case ResultKind::AZG: return QStringLiteral("NAME,VORNAME,AZG,AZGMIN,DATUM,ZEIT,ERGEBNIS, BEMERKUNG");
    }
    return {};
}

// The row key rides along as the last field, and closes every ORDER BY: rows that agree
// in the historic order keep the order in which they were stored.
Statement makeStatement(const QString &fields, ResultKind kind, const QString &filter, const QStringList &order,
                        const QVariantList &values)
{
    Statement s;
    // The head is kept without ORDER BY so that PageSql can append the key condition and the
    // LIMIT. For ZF the head ends in "FROM ZF WHERE ZFB=FALSE AND NAME=? AND VORNAME=?".
    s.head = QStringLiteral("SELECT %1, NR FROM %2 WHERE %3").arg(fields, ResultTable(kind), filter);
    s.order = order;
    // With the unique NR last, the order key is unique, so paging by key neither skips nor repeats
    // rows that tie on DATUM and ZEIT.
    s.order << QStringLiteral("NR");
    s.values = values;
    s.sql = s.head + QStringLiteral(" ORDER BY ") + s.order.join(QLatin1Char(','));
    return s;
}

QString dbError(const QSqlError &error)
{
    // The server's own text is preferred; Qt's combined text is the fallback.
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    return text;
}

QLocale numberLocale()
{
    QLocale locale;
    // Without a group separator, 1234.5 shows as "1234,5" in a German locale rather than
    // "1.234,5".
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

} // namespace

QString ResultTable(ResultKind kind)
{
    switch (kind) {
    case ResultKind::ZF:
    case ResultKind::ZFB: return QStringLiteral("ZF");
    case ResultKind::PT: return QStringLiteral("PT");
    case ResultKind::AZG: return QStringLiteral("AZG");
    }
    return {};
}

QString queryName(ResultKind kind)
{
    switch (kind) {
    case ResultKind::ZF: return QStringLiteral("ZFQuery");
    case ResultKind::ZFB: return QStringLiteral("ZFBQuery");
    case ResultKind::PT: return QStringLiteral("PTQuery");
    case ResultKind::AZG: return QStringLiteral("AZGQuery");
    }
    return {};
}

Statement EvaluationStatement(ResultKind kind, const QString &name, const QString &vorname)
{
    QString filter = QStringLiteral("NAME=? AND VORNAME=?");
    // Only ZF and ZFB share a table, so only they need the blind flag in the filter.
    if (kind == ResultKind::ZF)
        filter.prepend(QStringLiteral("ZFB=FALSE AND "));
    else if (kind == ResultKind::ZFB)
        filter.prepend(QStringLiteral("ZFB=TRUE AND "));
    return makeStatement(evaluationFields(kind), kind, filter, {QStringLiteral("DATUM"), QStringLiteral("ZEIT")},
                         {name, vorname});
}

Statement BestListStatement(ResultKind kind, int targetWeight, int phase)
{
    const QString zfFields = QStringLiteral("NAME,VORNAME,ERGEBNIS,ZF_AZG,DATUM,ZEIT, ZFMIN");
    switch (kind) {
    case ResultKind::ZF:
        return makeStatement(zfFields, kind, QStringLiteral("ZFB=FALSE AND ERGEBNIS=TRUE AND ZF_AZG=?"),
                             {QStringLiteral("ZFMIN")}, {targetWeight});
    case ResultKind::ZFB:
        return makeStatement(zfFields, kind, QStringLiteral("ZFB=TRUE AND ERGEBNIS=TRUE AND ZF_AZG=?"),
                             {QStringLiteral("ZFMIN")}, {targetWeight});
    case ResultKind::PT: {
        // The sort column is one of three fixed names, never text from outside.
        const int p = phase < 1 || phase > 3 ? 2 : phase;
        return makeStatement(evaluationFields(kind), kind, QStringLiteral("PT_AZG=?"), {QStringLiteral("PT%1MIN").arg(p)},
                             {targetWeight});
    }
    case ResultKind::AZG: break;
    }
    // Reached for AZG, which has no best list.
    throw velm::Error(QStringLiteral("\r\nFür die Abzugsgewicht-Bestimmung gibt es keine Bestenliste."));
}

QString DeleteStatement(ResultKind kind)
{
    switch (kind) {
    // :NR is bound in deleteRow; the ZFB condition limits the delete to rows of the exercise
    // shown.
    case ResultKind::ZF: return QStringLiteral("DELETE FROM ZF WHERE NR=:NR AND ZFB=FALSE");
    case ResultKind::ZFB: return QStringLiteral("DELETE FROM ZF WHERE NR=:NR AND ZFB=TRUE");
    case ResultKind::PT: return QStringLiteral("DELETE FROM PT WHERE NR=:NR");
    case ResultKind::AZG: return QStringLiteral("DELETE FROM AZG WHERE NR=:NR");
    }
    return {};
}

QString DateText(const QDate &date)
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // A two-digit year is widened, so "dd.MM.yy" becomes "dd.MM.yyyy"; a format that already holds
    // "yyyy" is left as it is.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return QLocale().toString(date, format);
}

// ---- ResultQuery --------------------------------------------------------------------------

ResultQuery::ResultQuery(ResultKind kind, QObject *parent) : QAbstractTableModel(parent), m_kind(kind) {}

void ResultQuery::setPaging(int pageRows, int keptPages)
{
    // At least 1, so that row / m_pageRows never divides by zero and every page can hold a row.
    m_pageRows = qMax(1, pageRows);
    m_keptPages = qMax(1, keptPages);
}

QString PageSql(const Statement &statement, bool afterKey)
{
    const QString order = statement.order.join(QLatin1Char(','));
    QString sql = statement.head;
    if (afterKey) {
        QStringList marks;
        for (int i = 0; i < statement.order.size(); ++i)
            marks << QStringLiteral("?");
        // A row-value comparison, which fits because every order column is ascending:
        // DATUM,ZEIT,NR gives " AND (DATUM,ZEIT,NR) > (?,?,?)".
        sql += QStringLiteral(" AND (%1) > (%2)").arg(order, marks.join(QLatin1Char(',')));
    }
    return sql + QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT ?");
}

ResultQuery::Page ResultQuery::readPage(const QVariantList &after) const
{
    // A club server that answers nothing must not hold the evaluation or the best list (the
    // driver prepares on the server too).
    const club::StatementGuard guard(m_database);
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    if (!query.prepare(PageSql(m_statement, !after.isEmpty())))
        throw velm::Error(QStringLiteral("\r\nFehler in der Abfrage %1:\r\n%2").arg(name(), dbError(query.lastError())));
    // The binding order follows the marks: the filter values in the head, then the anchor's key,
    // then the LIMIT.
    for (const QVariant &v : m_statement.values)
        query.addBindValue(v);
    for (const QVariant &v : after)
        query.addBindValue(v);
    query.addBindValue(m_pageRows);
    if (!query.exec())
        throw velm::Error(QStringLiteral("\r\nFehler in der Abfrage %1:\r\n%2").arg(name(), dbError(query.lastError())));
    Page rows;
    rows.reserve(m_pageRows);
    // Before the first read no field names are known, so the width comes from the result record.
    const int fields = m_fields.isEmpty() ? query.record().count() : int(m_fields.size());
    while (query.next()) {
        Row row(fields);
        for (int i = 0; i < fields; ++i) {
            row[i] = query.value(i);
            // Flags read as 0 and 1 from either storage (a club server keeps true and false).
            if (row[i].typeId() == QMetaType::Bool)
                row[i] = int(row[i].toBool());
        }
        rows << row;
    }
    if (m_fields.isEmpty()) {
        // The first read names the fields, also when it finds no row.
        auto *self = const_cast<ResultQuery *>(this);
        const QSqlRecord r = query.record();
        for (int i = 0; i < r.count(); ++i)
            self->m_fields << r.fieldName(i);
    }
    return rows;
}

QVariantList ResultQuery::keyOf(const Row &row) const
{
    QVariantList key;
    for (int c : m_keyColumns)
        key << row.value(c);
    return key;
}

const ResultQuery::Page &ResultQuery::page(int index) const
{
    // A cache miss reads the page again from the anchor of the page before it; page 0 starts
    // without a key.
    auto found = m_pages.find(index);
    if (found == m_pages.end()) {
        Page rows = readPage(index == 0 ? QVariantList() : m_anchors.value(index - 1));
        found = m_pages.insert(index, std::move(rows));
    }
    // m_recent runs from the least to the most recently used page; the page just asked for is
    // never dropped.
    m_recent.removeOne(index);
    m_recent << index;
    while (m_recent.size() > m_keptPages) {
        const int oldest = m_recent.takeFirst();
        if (oldest != index)
            m_pages.remove(oldest);
    }
    // Looked up again after the removals above rather than through found.
    return m_pages.find(index).value();
}

void ResultQuery::open(const QSqlDatabase &database, const Statement &statement)
{
    // Close first so that no key columns, anchors or pages of the previous statement remain.
    close();
    if (!database.isOpen())
        throw velm::Error(QStringLiteral("\r\nDie Datenbank ist nicht geöffnet."));
    beginResetModel();
    m_statement = statement;
    m_database = database;
    Page first;
    // On a failure the model is left empty and the reset is ended before the error is rethrown, so
    // every beginResetModel is matched.
    try {
        first = readPage({});
    } catch (...) {
        m_statement = {};
        m_database = QSqlDatabase();
        m_fields.clear();
        endResetModel();
        throw;
    }
    // The key columns come in ORDER BY order to match PageSql's marks. For the ZF best list,
    // ZFMIN,NR gives columns 6 and 7.
    for (const QString &key : m_statement.order) {
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_fields[i].compare(key, Qt::CaseInsensitive) == 0)
                m_keyColumns << i;
    }
    m_open = true;
    m_known = int(first.size());
    // A short first page means the end. A full page leaves m_atEnd false even when no row follows;
    // the next fetch then comes back empty and sets it.
    m_atEnd = first.size() < m_pageRows;
    if (!first.isEmpty())
        m_anchors << keyOf(first.last());
    m_pages.insert(0, std::move(first));
    m_recent << 0;
    endResetModel();
}

void ResultQuery::close()
{
    // Nothing is open and no statement is held, so no reset signals are needed.
    if (!m_open && m_statement.sql.isEmpty())
        return;
    beginResetModel();
    m_open = false;
    m_statement = {};
    m_database = QSqlDatabase();
    m_fields.clear();
    m_keyColumns.clear();
    m_known = 0;
    m_atEnd = true;
    m_anchors.clear();
    m_pages.clear();
    m_recent.clear();
    endResetModel();
}

bool ResultQuery::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_open && !m_atEnd;
}

void ResultQuery::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // When not at the end, m_known is a whole number of pages: with 100 rows per page and 200
    // known, page 2 is read after m_anchors[1], the key of row 200.
    const int index = m_known / m_pageRows;
    Page rows = readPage(m_anchors.value(index - 1));
    if (rows.size() < m_pageRows)
        m_atEnd = true;
    // An empty page only marks the end; nothing is inserted and no anchor is added.
    if (rows.isEmpty())
        return;
    m_anchors << keyOf(rows.last());
    const int added = int(rows.size());
    beginInsertRows(QModelIndex(), m_known, m_known + added - 1);
    m_pages.insert(index, std::move(rows));
    m_known += added;
    endInsertRows();
    page(index); // counts as used, so the oldest page goes first
}

int ResultQuery::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_known;
}

QString ResultQuery::fieldName(int column) const
{
    // The GridNr column sits where NR is in the stored row.
    if (column == gridNrColumn())
        return QStringLiteral("GridNr");
    return m_fields.value(column);
}

int ResultQuery::gridNrColumn() const
{
    // The row key (the last field) is not shown; GridNr takes its place.
    return m_open ? int(m_fields.size()) - 1 : -1;
}

int ResultQuery::fieldIndex(const QString &field) const
{
    if (!m_open)
        return -1;
    if (field.compare(QLatin1String("GridNr"), Qt::CaseInsensitive) == 0)
        return gridNrColumn();
    // The search stops before the GridNr column, so NR itself cannot be found by name.
    for (int i = 0; i < gridNrColumn(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ResultQuery::storedValue(int row, const QString &field) const
{
    const int column = fieldIndex(field);
    if (column < 0 || row < 0 || row >= m_known)
        return {};
    if (column == gridNrColumn())
        return row + 1;
    // Row 250 with 100 rows per page is page 2, position 50; value() gives an empty QVariant for a
    // position that a page read again no longer holds.
    return page(row / m_pageRows).value(row % m_pageRows).value(column);
}

qint64 ResultQuery::rowKey(int row) const
{
    if (!m_open || row < 0 || row >= m_known)
        return 0;
    // 0 for a closed model or a row out of range, which deleteRow refuses as a key.
    return page(row / m_pageRows).value(row % m_pageRows).value(int(m_fields.size()) - 1).toLongLong();
}

int ResultQuery::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_open)
        return 0;
    // The count includes NR's column, which shows GridNr.
    return int(m_fields.size()); // the fields without NR, and GridNr
}

QVariant ResultQuery::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_open || index.row() >= m_known)
        return {};
    const int column = index.column();
    // Alignment is left to the view's default.
    if (role == Qt::TextAlignmentRole)
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::UserRole)
        return {};
    if (column == gridNrColumn())
        return index.row() + 1;
    const QVariant stored = storedValue(index.row(), m_fields.value(column));
    // UserRole gives the stored value as read: flags as 0 or 1, dates and times as ISO text.
    if (role == Qt::UserRole || stored.isNull())
        return stored;
    const QString upper = fieldName(column).toUpper();
    const FieldLook look = lookOf(m_kind, upper);
    if (look.logical)
        return stored.toInt() != 0 ? QStringLiteral("gültig") : QStringLiteral("ungültig");
    if (upper == QLatin1String("DATUM")) {
        const QDate date = QDate::fromString(stored.toString(), Qt::ISODate);
        // EditRole gives a real QDate for editors and sorting; DisplayRole gives the locale text
        // from DateText.
        return role == Qt::EditRole ? QVariant(date) : QVariant(DateText(date));
    }
    if (upper == QLatin1String("ZEIT")) {
        const QTime time = QTime::fromString(stored.toString(), Qt::ISODate);
        return role == Qt::EditRole ? QVariant(time) : QVariant(QLocale().toString(time, QStringLiteral("HH:mm:ss")));
    }
    if (role == Qt::EditRole)
        return stored;
    if (stored.typeId() == QMetaType::Double) {
        // With one decimal, 12.34 shows as "12,3" in a German locale; otherwise the shortest form
        // is used, so 12.5 shows as "12,5".
        if (look.oneDecimal)
            return numberLocale().toString(stored.toDouble(), 'f', 1);
        return numberLocale().toString(stored.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    if (stored.typeId() == QMetaType::LongLong || stored.typeId() == QMetaType::Int)
        return QString::number(stored.toLongLong());
    return stored.toString();
}

QVariant ResultQuery::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_open && section >= 0 && section < columnCount()) {
        if (section == gridNrColumn())
            return QStringLiteral("Nr");
        const FieldLook look = lookOf(m_kind, fieldName(section).toUpper());
        // A field without a label in lookOf is headed by its own name.
        if (look.label)
            return QString::fromUtf8(look.label);
        return fieldName(section);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

int ResultQuery::deleteRow(qint64 key)
{
    if (!m_open || key <= 0)
        return 0;
    QSqlDatabase db = m_database;
    auto fail = [](const QSqlError &error) {
        return velm::Error(QStringLiteral("\r\nFehler beim Löschen !\r\n%1").arg(dbError(error)));
    };
    // The guard is taken before the transaction so that an unanswering server cannot hold the
    // caller.
    const club::StatementGuard guard(db);
    if (!db.transaction())
        throw fail(db.lastError());
    int deleted = 0;
    {
        QSqlQuery query(db);
        bool ran = query.prepare(DeleteStatement(m_kind));
        if (ran) {
            query.bindValue(QStringLiteral(":NR"), key);
            ran = query.exec();
        }
        if (!ran) {
            const QSqlError error = query.lastError();
            query.finish();
            db.rollback();
            throw fail(error);
        }
        // Read inside the block, so the QSqlQuery is gone before the rollback or the commit.
        deleted = query.numRowsAffected();
    }
    // Anything but exactly the one row leaves the table as it was.
    if (deleted != 1) {
        db.rollback();
        // Returns 0 when no row has the key; the caller gets the count and the table stays
        // unchanged.
        return deleted;
    }
    if (!db.commit()) {
        const QSqlError error = db.lastError();
        // A failed commit is rolled back and raised with the server's text.
        db.rollback();
        throw fail(error);
    }
    return deleted;
}

} // namespace velm_d

} // namespace velm
