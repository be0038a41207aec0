/*
 * Measures the contrast between colours from their sRGB luminance, and moves a wished colour
 * towards black or white in small blends until its contrast suffices.
 */
#include "shared/readable_colour.h"

#include <cmath>

namespace velm {

namespace {

double channel(double value)
{
    // Linearises one sRGB channel in 0..1: a straight line at the dark end, a 2.4 power curve
    // above it.
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor blend(const QColor &from, const QColor &to, double share)
{
    const auto mix = [share](double a, double b) { return a + (b - a) * share; };
    return QColor::fromRgbF(static_cast<float>(mix(from.redF(), to.redF())),
                            static_cast<float>(mix(from.greenF(), to.greenF())),
                            static_cast<float>(mix(from.blueF(), to.blueF())));
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 offset keeps the ratio finite: black on black gives 0.05/0.05 = 1, and white on
    // black gives 1.05/0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor &wished, const QColor &background, double minimum)
{
    const QColor opaque = wished.toRgb();
    if (ContrastRatio(opaque, background) >= minimum)
        return opaque;
    // Towards the end of the scale that stands furthest from the background.
    const QColor end = ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                                    : QColor(Qt::white);
    // Steps of 2.5 percent each; the first blend that reaches the minimum is the smallest change,
    // and when none does, the end colour itself is returned.
    for (int step = 1; step <= 40; ++step) {
        const QColor candidate = blend(opaque, end, step / 40.0);
        if (ContrastRatio(candidate, background) >= minimum)
            return candidate;
    }
    return end;
}

} // namespace velm
