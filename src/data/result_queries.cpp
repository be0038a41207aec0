#include "data/result_queries.h"

#include "shared/errors.h"

#include <QDate>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>

namespace velm_d {

namespace {

const QString kOrderByDateTime = QStringLiteral(" ORDER BY Datum,Zeit");

struct FieldLook {
    const char *label;   // display label
    bool logical;        // shown as "gültig;ungültig"
    bool oneDecimal;     // display format "##0.0"
};

// Display labels and formats of the fields, per query.
FieldLook lookOf(ResultKind kind, const QString &upperField)
{
    const bool zf = kind == ResultKind::ZF || kind == ResultKind::ZFB;
    if (upperField == QLatin1String("NAME")) return {"Name", false, false};
    if (upperField == QLatin1String("VORNAME")) return {"Vorname", false, false};
    if (upperField == QLatin1String("DATUM")) return {"Datum", false, false};
    if (upperField == QLatin1String("ZEIT")) return {"Zeit", false, false};
    if (upperField == QLatin1String("ERGEBNIS")) return {"Ergebnis", true, false};
    if (upperField == QLatin1String("ZFB")) return {"ZFB", false, false};
    if (upperField == QLatin1String("BEMERKUNG")) return {"Bemerkung", false, false};
    if (zf && upperField == QLatin1String("ZF_AZG")) return {"Vorgabe", false, false};
    if (zf && upperField == QLatin1String("ZFMIN")) return {"Minimum", false, kind == ResultKind::ZF};
    if (upperField == QLatin1String("PT1MIN")) return {"Min Ph.1", false, true};
    if (upperField == QLatin1String("PT2MIN")) return {"Min Ph.2", false, true};
    if (upperField == QLatin1String("PT3MIN")) return {"Min Ph.3", false, true};
    if (upperField == QLatin1String("PTHOEHE")) return {"Höhe", false, false};
    if (upperField == QLatin1String("PT_AZG")) return {"AZG", false, false};
    if (upperField == QLatin1String("AZGMIN")) return {"Minimum", false, false};
    if (upperField == QLatin1String("AZG")) return {"Vorgabe", false, false};
    return {nullptr, false, false};
}

QString evaluationHead(ResultKind kind)
{
    switch (kind) {
    case ResultKind::ZF:
        return QStringLiteral("SELECT NAME,VORNAME,ZF_AZG,ERGEBNIS,DATUM,ZEIT, ZFMIN FROM ZF WHERE ZFB=FALSE AND NAME=");
    case ResultKind::ZFB:
        return QStringLiteral("SELECT NAME,VORNAME,ZFB,ZF_AZG,ERGEBNIS,DATUM,ZEIT, ZFMIN FROM ZF WHERE ZFB=TRUE AND NAME=");
    case ResultKind::PT:
        return QStringLiteral("SELECT NAME,VORNAME,PT1MIN,PT2MIN,PT3MIN,PTHOEHE,PT_AZG,DATUM,ZEIT FROM PT WHERE NAME=");
    case ResultKind::AZG:
        return QStringLiteral("SELECT NAME,VORNAME,AZG,AZGMIN,DATUM,ZEIT,ERGEBNIS, BEMERKUNG FROM AZG WHERE NAME=");
    }
    return {};
}

QString dbError(const QSqlError &error)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    return text;
}

} // namespace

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
    return {evaluationHead(kind) + QStringLiteral("? AND VORNAME=?") + kOrderByDateTime, {name, vorname}};
}

Statement BestListStatement(ResultKind kind, int targetWeight, int phase)
{
    switch (kind) {
    case ResultKind::ZF:
        return {QStringLiteral("SELECT NAME,VORNAME,ERGEBNIS,ZF_AZG,DATUM,ZEIT, ZFMIN FROM ZF WHERE ZFB=FALSE "
                               "AND ERGEBNIS=TRUE AND ZF_AZG=? ORDER BY ZFMIN"),
                {targetWeight}};
    case ResultKind::ZFB:
        return {QStringLiteral("SELECT NAME,VORNAME,ERGEBNIS,ZF_AZG,DATUM,ZEIT, ZFMIN FROM ZF WHERE ZFB=TRUE "
                               "AND ERGEBNIS=TRUE AND ZF_AZG=? ORDER BY ZFMIN"),
                {targetWeight}};
    case ResultKind::PT: {
        // The sort column is one of three fixed names, never text from outside.
        const int p = phase < 1 || phase > 3 ? 2 : phase;
        return {QStringLiteral("SELECT NAME,VORNAME,PT1MIN,PT2MIN,PT3MIN,PTHOEHE,PT_AZG,DATUM,ZEIT FROM PT "
                               "WHERE PT_AZG=? ORDER BY PT%1MIN")
                    .arg(p),
                {targetWeight}};
    }
    case ResultKind::AZG:
        break;
    }
    throw velm::Error(QStringLiteral("\r\nFür die Abzugsgewicht-Bestimmung gibt es keine Bestenliste."));
}

QString DeleteStatement(ResultKind kind)
{
    switch (kind) {
    case ResultKind::ZF:
        return QStringLiteral("DELETE FROM ZF WHERE NAME=:NAME AND ZEIT=:ZEIT AND DATUM=:DATUM AND ZFMIN=:ZFMIN AND ZFB=FALSE");
    case ResultKind::ZFB:
        return QStringLiteral("DELETE FROM ZF WHERE NAME=:NAME AND ZEIT=:ZEIT AND DATUM=:DATUM AND ZFMIN=:ZFMIN AND ZFB=TRUE");
    case ResultKind::PT:
        return QStringLiteral("DELETE FROM PT WHERE NAME=:NAME AND ZEIT=:ZEIT AND DATUM=:DATUM AND PT1MIN=:PT1MIN");
    case ResultKind::AZG:
        return QStringLiteral("DELETE FROM AZG WHERE NAME=:NAME AND ZEIT=:ZEIT AND DATUM=:DATUM AND AZGMIN=:AZGMIN");
    }
    return {};
}

// ---- ResultQuery --------------------------------------------------------------------------

ResultQuery::ResultQuery(ResultKind kind, QObject *parent) : QSqlQueryModel(parent), m_kind(kind) {}

void ResultQuery::open(const QSqlDatabase &database, const Statement &statement)
{
    close();
    if (!database.isOpen())
        throw velm::Error(QStringLiteral("\r\nDie Datenbank ist nicht geöffnet."));
    QSqlQuery query(database);
    query.setForwardOnly(false);
    if (!query.prepare(statement.sql))
        throw velm::Error(QStringLiteral("\r\nFehler in der Abfrage %1:\r\n%2").arg(name(), dbError(query.lastError())));
    for (const QVariant &v : statement.values)
        query.addBindValue(v);
    if (!query.exec())
        throw velm::Error(QStringLiteral("\r\nFehler in der Abfrage %1:\r\n%2").arg(name(), dbError(query.lastError())));
    m_statement = statement;
    m_database = database;
    setQuery(std::move(query));
    while (canFetchMore())
        fetchMore();
    m_open = true;
}

void ResultQuery::close()
{
    if (!m_open && m_statement.sql.isEmpty())
        return;
    clear();
    m_open = false;
    m_statement = {};
    m_database = QSqlDatabase();
}

QString ResultQuery::fieldName(int column) const
{
    if (column == gridNrColumn())
        return QStringLiteral("GridNr");
    return record().fieldName(column);
}

int ResultQuery::gridNrColumn() const
{
    return m_open ? record().count() : -1;
}

int ResultQuery::fieldIndex(const QString &field) const
{
    if (!m_open)
        return -1;
    if (field.compare(QLatin1String("GridNr"), Qt::CaseInsensitive) == 0)
        return gridNrColumn();
    const QSqlRecord r = record();
    for (int i = 0; i < r.count(); ++i)
        if (r.fieldName(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant ResultQuery::storedValue(int row, const QString &field) const
{
    const int column = fieldIndex(field);
    if (column < 0 || row < 0 || row >= rowCount())
        return {};
    if (column == gridNrColumn())
        return row + 1;
    return QSqlQueryModel::data(QSqlQueryModel::index(row, column), Qt::DisplayRole);
}

int ResultQuery::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_open)
        return 0;
    return QSqlQueryModel::columnCount() + 1;
}

QVariant ResultQuery::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_open)
        return {};
    const int column = index.column();
    if (column == gridNrColumn()) {
        if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::UserRole)
            return index.row() + 1;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    const QVariant stored = QSqlQueryModel::data(QSqlQueryModel::index(index.row(), column), Qt::DisplayRole);
    if (role == Qt::UserRole)
        return stored;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QSqlQueryModel::data(QSqlQueryModel::index(index.row(), column), role);
    if (stored.isNull())
        return stored;
    const QString upper = fieldName(column).toUpper();
    const FieldLook look = lookOf(m_kind, upper);
    if (look.logical)
        return stored.toInt() != 0 ? QStringLiteral("gültig") : QStringLiteral("ungültig");
    if (upper == QLatin1String("DATUM"))
        return QDate::fromString(stored.toString(), Qt::ISODate);
    if (upper == QLatin1String("ZEIT"))
        return QTime::fromString(stored.toString(), Qt::ISODate);
    if (look.oneDecimal && role == Qt::DisplayRole)
        return QLocale().toString(stored.toDouble(), 'f', 1);
    return stored;
}

QVariant ResultQuery::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_open && section >= 0
        && section < columnCount()) {
        if (section == gridNrColumn())
            return QStringLiteral("Nr");
        const FieldLook look = lookOf(m_kind, fieldName(section).toUpper());
        if (look.label)
            return QString::fromUtf8(look.label);
        return fieldName(section);
    }
    return QSqlQueryModel::headerData(section, orientation, role);
}

int ResultQuery::deleteRow(int row)
{
    if (!m_open || row < 0 || row >= rowCount())
        return 0;
    const QString deviation = m_kind == ResultKind::PT    ? QStringLiteral("PT1MIN")
                              : m_kind == ResultKind::AZG ? QStringLiteral("AZGMIN")
                                                          : QStringLiteral("ZFMIN");
    QSqlQuery query(m_database);
    if (!query.prepare(DeleteStatement(m_kind)))
        throw velm::Error(QStringLiteral("\r\nFehler beim Löschen !\r\n%1").arg(dbError(query.lastError())));
    query.bindValue(QStringLiteral(":NAME"), storedValue(row, QStringLiteral("NAME")));
    query.bindValue(QStringLiteral(":ZEIT"), storedValue(row, QStringLiteral("ZEIT")));
    query.bindValue(QStringLiteral(":DATUM"), storedValue(row, QStringLiteral("DATUM")));
    query.bindValue(QLatin1Char(':') + deviation, storedValue(row, deviation));
    if (!query.exec())
        throw velm::Error(QStringLiteral("\r\nFehler beim Löschen !\r\n%1").arg(dbError(query.lastError())));
    return query.numRowsAffected();
}

} // namespace velm_d
