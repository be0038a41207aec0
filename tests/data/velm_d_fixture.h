#pragma once

#include "data/velm_d.h"
#include "support/pg_test_database.h"
#include "support/test_environment.h"

#include <memory>

namespace velmtest {

// A data module with its tables open, in a sandbox of its own: the program folder and
// settings of a TestEnvironment, the table files in the folder "Daten" beside it.
// Where a fixture keeps its tables: the station's own files, or a club database on the
// tests' PostgreSQL server (a fresh database per fixture).
enum class Storage { Station, Club };

class DataFixture {
public:
    explicit DataFixture(Storage storage = Storage::Station);
    ~DataFixture();

    TestEnvironment env;
    std::unique_ptr<PgTestDatabase> pg; // the club database, for Storage::Club
    std::unique_ptr<velm::velm_d::TData> data;
    // Empty when the tables are open; otherwise why not (no server for a club fixture).
    QString problem;

    // Stores a shooter and makes it the current row.
    velm::velm_d::Shooter addShooter(const QString &name, const QString &vorname, int rounds = 0);
    // Number of rows of a table (PersData, ZF, PT, AZG).
    int count(const QString &table) const;
};

// A judged ZF attempt with its mean `dev` percent above the target.
velm::velm_d::ZfRow zfRow(double dev, const QDate &date, const QTime &time, bool valid = true, int target = 100,
                          bool blind = false);
// For the kill tests: a series of `size` rows in the table chosen by `table` % 3 (ZF, PT, AZG),
// each row carrying the series number and the size, so a check finds a series whole or not at
// all. Returns the table's short name ("zf", "pt", "azg").
QString appendNumberedSeries(velm::velm_d::TData &data, const velm::velm_d::Shooter &shooter, int table, int series,
                             int size);
// A column of a result query as shown (or in another role), top to bottom.
QStringList column(const velm::velm_d::ResultQuery &q, const QString &field, int role = Qt::DisplayRole);

// Rows of a table in a table file as an independent reader sees them; -1 when the file is
// missing or holds no readable table of that name.
int rowsInFile(const QString &path, const QString &table);

} // namespace velmtest
