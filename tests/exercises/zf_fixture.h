#pragma once

#include "data/velm_d.h"
#include "device/controller_link.h"
#include "exercises/attempt_engine.h"
#include "simulator/simulated_controller.h"
#include "support/simulator_fixture.h"

#include <QVector>
#include <functional>
#include <memory>

class QTreeWidget;
namespace velm {
class TZF_Form;
}

namespace velmtest {

// One stored row of "ZF.db", read back through a connection of its own.
struct StoredZfRow {
    QString name;
    QString vorname;
    bool ergebnis = false;
    double mittelwert = 0.0;
    int zfAzg = 0;
    double zfMin = 0.0;
    bool zfb = false;
    QString datum;
    QString zeit;
};

// One stored row of "PT.db".
struct StoredPtRow {
    QString name;
    QString vorname;
    QVector<double> phases; // PT1Min, PT2Min, PT3Min
    int hoehe = 0;
    int azg = 0;
    QString datum;
    QString zeit;
};

// One stored row of "AZG.db".
struct StoredAzgRow {
    QString name;
    QString vorname;
    bool ergebnis = false;
    int azg = 0;
    double azgMin = 0.0;
    QString datum;
    QString zeit;
    QString bemerkung;
    bool bemerkungNull = false; // NULL in the table rather than a text
};

// A station in a sandbox (ZF, plateau and trigger weight windows): open tables in a temporary data folder, the in-process
// controller holding a steady 100 g (raw 599 with the default calibration), German number
// format, sound off.
class ZfFixture : public SimulatorFixture, public velm::globalf::MainWindowPort {
public:
    ZfFixture();
    ~ZfFixture() override;

    std::unique_ptr<velm::velm_d::TData> data;
    // What the ZF window reads from and goes online through: the program's controller link,
    // here to the simulated controller.
    velm::device::ControllerLink link;
    int goOnlineCalls = 0;
    int shownShooter = 0;

    // MainWindowPort: connects to the simulated controller as the main window would.
    void goOnline() override;
    void showHelpPage(const QString &) override {}
    void showActiveShooter() override { ++shownShooter; }

    velm::velm_d::Shooter addShooter(const QString &name, const QString &vorname, int rounds = 0);
    // Chooses the shooter as the shooter selection does.
    void activate(const velm::velm_d::Shooter &shooter);
    QVector<StoredZfRow> storedZfRows() const;
    int storedRounds(qint64 nummer) const;
    QVector<StoredPtRow> storedPtRows() const;
    QVector<StoredAzgRow> storedAzgRows() const;
    // The course of every stored row of the kind's table in row order; empty for a row without.
    QVector<velm::velm_d::Course> storedCourses(velm::velm_d::ResultKind kind) const;
    // Runs a statement on "ZF.db" through a connection of its own (to plant faults).
    bool execOnZfFile(const QString &sql) const;
    // The same on another table's file ("PT.db").
    bool execOnTableFile(const QString &fileName, const QString &sql) const;
    // Closes the window as when the program is ended from outside (logout, shutdown): the
    // window goes, and nothing of it may ask a question nobody is there to answer.
    void closeUnattended(QWidget &window);
    // The lines of the one rescue file of the kind ("ZF", "PT", "AZG") in the data folder; empty
    // when there is none.
    QStringList rescueFileLines(const QString &shortName) const;
};

// The grams of each attempt as the engine takes them, one course per attempt, from now on.
std::shared_ptr<QVector<velm::velm_d::Course>> WatchCourses(const velm::exercises::AttemptEngine &engine);

// The texts of one row of a results list, column by column.
QStringList rowTexts(const QTreeWidget &list, int row);

// Ticks the window's timer until it stops (series end) or maxTicks; returns the ticks run.
int tickUntilStopped(velm::TZF_Form &form, int maxTicks = 100000);
// Start pressed and ticks run until every target of the series is done.
void runWholeSeries(velm::TZF_Form &form);

} // namespace velmtest
