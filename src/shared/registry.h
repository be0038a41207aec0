#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace velm {

// The portable stand-in for the per-user registry: QSettings in its native format.
// The program key "Software\Brelt\VELM Basis" is organisation "Brelt", application
// "VELM Basis"; the maker key "Software\Brelt" is organisation "Brelt" alone. On Linux
// these are "Brelt/VELM Basis.conf" and "Brelt.conf" under $XDG_CONFIG_HOME.
// A value the user's file lacks is taken from the same file in the administrators' folders
// ($XDG_CONFIG_DIRS, default /etc/xdg), as the machine-wide key on Windows; writes and
// deletes touch the user's file only, so a deleted value shows the administrator's default
// again, and a value written unchanged from that default is not copied into the user's file. Every call opens the key, does
// its work and closes it again.
namespace registry {

enum class Key { Program, Maker };

QString readString(Key key, const QString &section, const QString &name, const QString &defaultValue);
void writeString(Key key, const QString &section, const QString &name, const QString &value);
bool hasValue(Key key, const QString &section, const QString &name);
void deleteValue(Key key, const QString &section, const QString &name);
QStringList valueNames(Key key, const QString &section);

// Integer values: decimal text; "$" starts hexadecimal; leading blanks and a sign are
// allowed; anything else (or a value beyond 32 bits) gives the default.
int readInt(Key key, const QString &section, const QString &name, int defaultValue);
void writeInt(Key key, const QString &section, const QString &name, int value);

// The reading rule above, on its own.
std::optional<int> parseInteger(const QString &text);

// The file behind a key, for messages and tests.
QString fileName(Key key);

} // namespace registry

} // namespace velm
