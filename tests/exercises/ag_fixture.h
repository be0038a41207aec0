#pragma once

#include "exercises/zf_exercise.h"
#include "zf_fixture.h"

#include <QVector>

namespace velmtest {

// One stored row of "AZG.db", read back through a connection of its own.
struct StoredAzgRow {
    QString name;
    QString vorname;
    bool ergebnis = false;
    int azg = 0;
    double azgMin = 0.0;
    QString datum;
    QString zeit;
    QString bemerkung;
};

// A trigger weight station in a sandbox: the ZF station's tables, controller and shooters,
// with the trigger weight table read back, and the generator as at a program start.
class AgFixture : public ZfFixture {
public:
    AgFixture();
    QVector<StoredAzgRow> storedAzgRows() const;
    // Runs a statement on "AZG.db" through a connection of its own (to plant faults).
    bool execOnAzgFile(const QString &sql) const;
};

// The judged attempt as the evaluation shows it (mean and deviation from the tail sum).
zf::Attempt attemptAt(int rowNumber, int target, int tailSum);

} // namespace velmtest
