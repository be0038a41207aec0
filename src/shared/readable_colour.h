#pragma once

#include <QColor>

namespace velm {

// Text and chart colours on a coach's screen, whatever theme the desktop has: a wished colour
// (navy values, green readings) is kept where it reads well and moved towards black or white
// just far enough where it does not, so that its hue still says what it meant.

// The contrast ratio of two opaque colours as the accessibility guidelines define it
// (1 for equal colours, 21 for black on white).
double ContrastRatio(const QColor &a, const QColor &b);

// The least contrast for text of normal size.
inline constexpr double kTextContrast = 4.5;

// The wished colour, or the nearest blend of it towards black or white that reaches the
// minimum contrast on the background.
QColor ReadableOn(const QColor &wished, const QColor &background, double minimum = kTextContrast);

} // namespace velm
