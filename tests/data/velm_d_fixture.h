#pragma once

#include "data/velm_d.h"
#include "support/test_environment.h"

#include <memory>

namespace velmtest {

// A data module with its tables open, in a sandbox of its own: the program folder and
// settings of a TestEnvironment, the table files in the folder "Daten" beside it.
class DataFixture {
public:
    DataFixture();
    ~DataFixture();

    TestEnvironment env;
    std::unique_ptr<velm_d::TData> data;

    // Stores a shooter and makes it the current row.
    velm_d::Shooter addShooter(const QString &name, const QString &vorname, int rounds = 0);
    // Number of rows of a table (PersData, ZF, PT, AZG).
    int count(const QString &table) const;
};

// Rows of a table in a table file as an independent reader sees them; -1 when the file is
// missing or holds no readable table of that name.
int rowsInFile(const QString &path, const QString &table);

} // namespace velmtest
