#pragma once

#include <QColor>

class QWidget;

namespace velm {

// Gives a widget's text the wished colour (navy values, green readings, white on a coloured
// strip) as far as it reads on the widget's own background, and keeps it readable when the
// desktop's theme changes while the program runs. Everything else of the palette stays the
// theme's.
void SetReadableTextColour(QWidget *widget, const QColor &wished);

} // namespace velm
