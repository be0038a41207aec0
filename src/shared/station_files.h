#pragma once

#include <QString>

namespace velm {

// Where the files of a station live. On a station PC the program keeps its log, its
// "Backup" folder and the debug recordings beside the executable, and its help pages in
// "HtmlHelp" there. A program installed system-wide (…/bin/velm with …/share/velm beside
// it) or in a folder the user cannot write keeps them in the user's data folder instead,
// ~/.local/share/Brelt/VELM Basis, with the tables in ~/.local/share/Brelt/Daten beside it.
namespace globalf {

// The folder for "logfile.txt", "Backup" and the debug recordings.
QString StationDirectory();

// A demo station keeps its log, backups, recordings and (beside it) its tables under a
// folder of its own, so that it never writes into a real station's files. Empty ends it.
void SetDemoStationDirectory(const QString &directory);
bool IsDemoStation();
// The folder beside which the tables' folder "Daten" is looked for: the program's folder
// on a station, the station folder for a system-wide installation.
QString DataAnchorDirectory();

// ~/.local/share/Brelt/VELM Basis (honours XDG_DATA_HOME).
QString UserStationDirectory();
// True for an installed layout: the program in a folder "bin" and its shared files in
// "../share/velm". Writing beside such a program is never right, also not as root.
bool IsInstalledLayout(const QString &programDirectory);
// The decision itself, for a given program folder: the program folder when it is a
// station's folder and writable, else the user's station folder.
QString DecideStationDirectory(const QString &programDirectory, const QString &userStationDirectory);
// "HtmlHelp" beside the program, or the installed help folder when the program has none.
QString HelpRootFor(const QString &programDirectory);

// Started without HOME (a service, "env -i", some cron jobs), Qt would put the settings into
// "/.config" and the user's data into "/.local/share", or fail to. Sets HOME to the home of
// the account's passwd entry when it is unset or empty, before anything reads it: velm and
// velm-cli call it first thing. Returns the home folder in use (empty when none is known).
QString EnsureUserHome();

// Files the program creates hold personal data (tables, the log, rescue files, exports,
// backups): they are the account's own (umask 077), or its group's when the data folder named
// in "DBInstallDir" is a setgid folder shared by several accounts of one station PC (007).
// RestrictNewFiles() sets 077 and reads nothing: velm and velm-cli call it first thing.
// ShareNewFilesInDataGroup() then reads "DBInstallDir" and opens the mask to the group for a
// setgid folder; it is called once the settings files are settled (a demo station routes
// them elsewhere, and Qt keeps the settings folder it saw first). Both return the mask.
unsigned RestrictNewFiles();
unsigned ShareNewFilesInDataGroup();
// The mask for a data folder: 007 for a setgid folder, else 077.
unsigned FileMaskFor(const QString &dataDirectory);

} // namespace globalf

} // namespace velm
