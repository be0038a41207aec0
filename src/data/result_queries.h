#pragma once

#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QString>
#include <QVariant>
#include <QVariantList>

// The four result queries of the evaluation and the best list. Their statements keep the
// historic column lists and orders, but every value that comes from a user (a shooter's
// name, a target weight) is bound as a parameter and never pasted into the SQL text.
namespace velm_d {

enum class ResultKind { ZF, ZFB, PT, AZG };

// "ZFQuery", "ZFBQuery", "PTQuery", "AZGQuery": the names the log lines use.
QString queryName(ResultKind kind);

struct Statement {
    QString sql;
    QVariantList values; // bound in order to the "?" placeholders
};

// The rows of one shooter, in date and time order (the evaluation window).
Statement EvaluationStatement(ResultKind kind, const QString &name, const QString &vorname);
// The valid attempts of all shooters at one target weight, smallest deviation first
// (the best list). phase (1 to 3) chooses the sort column of the plateau test and is
// ignored otherwise. There is no best list of the trigger-weight results: AZG throws
// velm::Error.
Statement BestListStatement(ResultKind kind, int targetWeight, int phase = 2);
// The delete statement of the query's update object, with the named parameters :NAME,
// :ZEIT, :DATUM and :ZFMIN / :PT1MIN / :AZGMIN.
QString DeleteStatement(ResultKind kind);

// A read-only result query with the calculated column "GridNr" (1-based row number in
// the query's order) appended after the selected fields. Logical fields read "gültig" /
// "ungültig"; DATUM and ZEIT come back as QDate and QTime; deviations with the format
// "##0.0" show one decimal in the user's locale. Qt::UserRole gives the stored value.
class ResultQuery : public QSqlQueryModel {
    Q_OBJECT
public:
    explicit ResultQuery(ResultKind kind, QObject *parent = nullptr);

    ResultKind kind() const { return m_kind; }
    QString name() const { return queryName(m_kind); }

    // Closes the query, sets the statement and opens it on the given connection, fetching
    // every row so that rowCount() is the full count. Throws velm::Error with a German
    // text when the statement fails.
    void open(const QSqlDatabase &database, const Statement &statement);
    // Releases the rows and the statement (a pack or a backup needs no open query).
    void close();
    bool isOpen() const { return m_open; }
    QString statementText() const { return m_statement.sql; }

    // Column of a field by name, without regard to case; "GridNr" included. -1 if absent.
    int fieldIndex(const QString &field) const;
    int gridNrColumn() const;
    // The stored value of a field in a row (not the display text).
    QVariant storedValue(int row, const QString &field) const;

    // Runs the update object's delete statement with the parameters taken from the row
    // (NAME, ZEIT, DATUM and the deviation field) and returns the number of rows deleted.
    // The query is not re-run. Throws velm::Error when the engine refuses the statement.
    int deleteRow(int row);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString fieldName(int column) const;

    ResultKind m_kind;
    Statement m_statement;
    QSqlDatabase m_database;
    bool m_open = false;
};

} // namespace velm_d
