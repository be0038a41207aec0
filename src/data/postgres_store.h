#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

namespace velm {

// What only the club's PostgreSQL database needs: its table definitions (the same tables,
// fields and meanings as a station's files), creating them once for every station, and the
// server's own way of keeping a result row's course with it. The statements that read and
// write rows are the same for both storages; this is the one place for what differs.
namespace velm_d::postgres {

struct Table {
    QString table;       // "ZF"
    QString component;   // name in the log lines ("ZF_Table")
    QStringList columns; // column definitions, in the stored order
    QStringList indexes; // "<name> (<fields>)"
};

// The five tables in the order a station's files are opened: PersData, ZF, PT, AZG, Verlauf.
const QVector<Table> &tables();

// Creates what is missing (tables, indexes, the course triggers) under a lock that every
// station takes, so that two stations starting together create nothing twice; checks that an
// existing table holds every field and never alters it. Returns the German error text, empty
// when the database is ready.
QString prepareSchema(QSqlDatabase &db);

// For "velm-cli db init", run once with the role that owns the tables: makes `role` (created
// as a group role without login when it is missing) able to read and write rows of the five
// tables and use their sequences, and no more: it cannot drop, empty or alter them. Each
// station then logs in with a role of its own that is a member of it. Returns the German
// error text, empty when done.
QString grantStationRole(QSqlDatabase &db, const QString &role);
// A role name used as it is written: lower-case letters, digits and '_'.
bool isRoleName(const QString &role);

// The clause that makes a read of a shooter row hold it until the transaction ends, so that a
// rename on another station waits for a series being stored (and the other way round).
QString shooterLockClause();

} // namespace velm_d::postgres

} // namespace velm
