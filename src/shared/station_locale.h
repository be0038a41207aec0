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

} // namespace velm
