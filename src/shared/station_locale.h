#pragma once

#include <QLocale>

namespace velm {

// The locale whose dates and numbers the station shows: the user's own, except where the
// system names none (the "C" or POSIX locale of a bare installation or a service), which
// would put English month names into a German program; there it is German (Germany).
QLocale StationLocale(const QLocale &system = QLocale::system());

// Makes StationLocale() the default of every QLocale() the program creates, and lets Qt's
// own dialogs and buttons (file and print dialogs, edit menus) speak its language when
// Qt's translations are installed. Needs the application object.
void UseStationLocale();

// The command-line tools (velm-cli, velm-sim) speak German whatever LANG or LC_ALL says, as
// their output goes into scripts, protocols and support mails of a German club: dates as
// "19.11.2026", decimals with a comma, and Qt's own texts (the help's "Aufruf:" and
// "Optionen:", file errors) from Qt's German translations. Call before the application
// object exists: every application object the tool makes then gets them.
void UseGermanInTools();

} // namespace velm
