#pragma once

namespace velm {

// The keyboard path through every window, for coaches who work without a mouse:
// Tab and Shift+Tab leave a grid for the next control instead of walking its cells (the
// arrow keys do that), and Ctrl+Tab / Ctrl+Shift+Tab and Ctrl+PgDn / Ctrl+PgUp switch the
// tabs of the nearest tab control even where a grid or an editor would take the keys for
// itself. One filter on the application does it for every window, present and future.
// Call once the QApplication exists.
void InstallKeyboardNavigation();

} // namespace velm
