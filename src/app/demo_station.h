#pragma once

#include <QString>

namespace velm {

struct ProgramHooks;

// A demo station: the program on the simulator, with settings, tables, log and backups of
// its own under one folder, so that trying the program never touches a real station.
namespace demo {

struct Folders {
    QString root;    // ~/.local/share/Brelt/Demo (honours XDG_DATA_HOME)
    QString config;  // takes the place of ~/.config for the settings files
    QString station; // log, "Backup", recordings
    QString data;    // the tables ("Daten" beside the station folder)
};

Folders FoldersUnder(const QString &root);
QString DefaultRoot();

// Before the application object exists: starts from the demo's initial state unless keep
// is set (the folder is wiped and made anew), and routes the settings and every file of
// the station into the demo folders. Returns whether the demo is fresh and needs Seed().
bool Enter(const Folders &folders, bool keep);

// With the application's names set: the settings of a station calibrated to the
// simulator (slider zero 400, 6 levels per gram, a Zoduda99 on COM1, starting online) and
// two shooters with a few weeks of results in every exercise. Throws on a table failure.
void Seed(const Folders &folders);

// What "--demo" does, before the application object exists: enters the demo under
// DefaultRoot() and adds to the hooks the demo's own simulator (unless VELM_COM1 or
// VELM_COM2 name a port already), seeding and the first shooter's activation.
void Start(bool keep, ProgramHooks &hooks);

// ---- The demo's simulator ----------------------------------------------------------------
// velm-sim with its slider window as a Zoduda99, found beside the program first, then on
// PATH. Its first line is the device path; both ports are routed to it (VELM_COM1/VELM_COM2
// of this process). It ends with the program. False, with the German reason, when it could
// not be started.
bool StartSimulator(QString *error = nullptr);
// Ends the demo's simulator (at the program's end).
void StopSimulator();
// Whether the demo started a simulator whose pseudo-terminal has gone since: its window
// was closed (or it ended otherwise).
bool SimulatorWindowClosed();
// The question after a failure of the port, when SimulatorWindowClosed(): on Ja the
// simulator is started again (true when it runs); a failure to start is told.
bool OfferSimulatorRestart();

// With the main window up: the first demo shooter is active, so that the evaluation has
// something to show at once. Does nothing when the tables hold no shooter.
void ActivateFirstShooter();

} // namespace demo

} // namespace velm
