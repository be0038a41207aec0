#pragma once

#include <QString>

class QWidget;

namespace velm {

// The services of globalf that need the windowing system: window places and sounds.
namespace globalf {

// ---- Window positions -----------------------------------------------------------------
// A window's place is the top-left corner of its client area, stored and restored alike: a
// window's frame is not known before it is first shown (X11), so a frame position read back
// as a client position moved every window up by its title bar at each start.
void SaveFormPosition(const QWidget &window, const QString &leftName, const QString &topName);
// Reads both values (a missing or unreadable one gives the designed position) and places
// the window there, kept on a screen that is there now.
void RestoreFormPosition(QWidget &window, const QString &leftName, const QString &topName, int defaultLeft, int defaultTop);
// ---- Sounds -----------------------------------------------------------------------------
// Starts the named sound ("TREFFER", "FEHLER"; any case) without waiting for its end.
// Returns false at once when sound is off, the name is unknown or no audio output exists.
bool PlayWaveResource(const QString &name);

} // namespace globalf

} // namespace velm
