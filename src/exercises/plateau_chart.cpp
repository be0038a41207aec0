/*
 * Turns the plateau test into chart pixels. ChartGeometry derives the axes from the paint box,
 * ReferencePolyline and ReferenceCurve give the target row per column, and ColumnOfSample and
 * RowOfLevel place each sample, which Course and Envelope collect. EvaluateCourse compares an
 * attempt's curve with the reference over the PhaseSpans columns. Course and Envelope must be
 * reset with the geometry in use before any add.
 */
#include "exercises/plateau_chart.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace velm {

namespace plateau {

ChartGeometry ChartGeometry::forPaintBox(int width, int height)
{
    ChartGeometry g;
    g.width = width;
    g.height = height;
    // Integer division truncates: a 300 x 260 box gives y0 240, xStep 27, yStep 21, so fullRow is
    // 30 and columns() is 270.
    g.y0 = height - 20;
    g.xStep = width / 11;
    g.yStep = (height - 20) / 11;
    return g;
}

std::array<QPoint, 5> ReferencePolyline(const ChartGeometry &g, int plateauPercent)
{
    // At 50 % with yStep 21: trunc(50 x 0.1 x 21) = 105, so the plateau lies on row 135.
    const int plateauRow = g.y0 - static_cast<int>(std::trunc(plateauPercent * 0.1 * g.yStep));
    return {QPoint(g.x0, g.y0), QPoint(g.x0 + g.xStep, g.y0), QPoint(g.x0 + 2 * g.xStep, plateauRow),
            QPoint(g.x0 + 8 * g.xStep, plateauRow), QPoint(g.x0 + 10 * g.xStep, g.fullRow())};
}

namespace {

// Height in pixels above the baseline of the polyline at x pixels from the origin.
double polylineHeight(const std::array<QPoint, 5> &line, int y0, double x)
{
    for (std::size_t i = 1; i < line.size(); ++i) {
        const double xa = line[i - 1].x() - line[0].x();
        const double xb = line[i].x() - line[0].x();
        // The last segment also takes any x beyond its end, so the loop returns on its final pass
        // at the latest.
        if (x <= xb || i + 1 == line.size()) {
            const double ha = y0 - line[i - 1].y();
            const double hb = y0 - line[i].y();
            // A vertical segment would divide by zero, so it yields its upper end.
            if (xb <= xa)
                return hb;
            const double t = std::clamp((x - xa) / (xb - xa), 0.0, 1.0);
            return ha + t * (hb - ha);
        }
    }
    return 0.0;
}

} // namespace

QVector<int> ReferenceCurve(const ChartGeometry &g, int plateauPercent)
{
    const auto line = ReferencePolyline(g, plateauPercent);
    QVector<int> curve(g.columns() + 1);
    for (int c = 0; c <= g.columns(); ++c) {
        // The right edge of column c, capped at the last column; with xStep 27, column 27 takes x
        // 28 on the rise, 105 / 27 = 3.9 px up, so row 237.
        const double x = std::min(c + 1, g.columns());
        // A hair of slack so that a vertex computed as 116.99999 still lands on its row.
        curve[c] = g.y0 - static_cast<int>(std::floor(polylineHeight(line, g.y0, x) + 1e-9));
    }
    return curve;
}

int ColumnOfSample(const ChartGeometry &g, int sampleIndex)
{
    if (sampleIndex < 1 || sampleIndex > kSamplesPerAttempt)
        return -1;
    // qint64 keeps 1999 x columns from overflowing; with 270 columns, sample 2000 lands in column
    // 269, so the last column is never reached by a sample.
    return static_cast<int>((qint64(sampleIndex) - 1) * g.columns() / kSamplesPerAttempt);
}

int RowOfLevel(const ChartGeometry &g, int level, double sensorFactor, int triggerWeight)
{
    const double full = sensorFactor * triggerWeight;
    // A non-positive or NaN full scale, and any level at or below zero, lie on the baseline.
    if (!(full > 0.0) || level <= 0)
        return g.y0;
    // Clipped before the conversion, so a huge level cannot overflow the integer.
    const double pixels = std::min(double(level) * g.fullHeight() / full, double(g.y0));
    return g.y0 - static_cast<int>(std::trunc(pixels));
}

std::array<PhaseSpan, kPhaseCount> PhaseSpans(const ChartGeometry &g)
{
    const int x = g.xStep;
    // With xStep 27: columns 0 to 54 over 54, 55 to 216 over 161, 217 to 268 over 51.
    return {PhaseSpan{0, 2 * x, 2 * x}, PhaseSpan{2 * x + 1, 8 * x, 6 * x - 1}, PhaseSpan{8 * x + 1, 10 * x - 2, 2 * x - 3}};
}

double RoundToOneDecimal(double value)
{
    // The same conversion the list uses to show the value, so stored and shown agree.
    return QString::number(value, 'f', 1).toDouble();
}

Attempt EvaluateCourse(const ChartGeometry &g, const QVector<int> &attemptCurve, const QVector<int> &referenceCurve,
                       int rowNumber, int plateauPercent, int triggerWeight)
{
    Attempt a;
    a.rowNumber = rowNumber;
    a.plateauPercent = plateauPercent;
    a.triggerWeight = triggerWeight;
    const auto spans = PhaseSpans(g);
    // A zero chart height makes every deviation 0 instead of dividing by zero.
    const double toPercent = g.fullHeight() > 0 ? 100.0 / g.fullHeight() : 0.0;
    double pixelSum = 0.0;
    for (int p = 0; p < kPhaseCount; ++p) {
        qint64 sum = 0;
        for (int c = spans[p].first; c <= spans[p].last; ++c)
            sum += std::abs(attemptCurve.value(c) - referenceCurve.value(c));
        const double pixels = spans[p].divisor > 0 ? double(sum) / spans[p].divisor : 0.0;
        pixelSum += pixels;
        // Example: 1080 px over divisor 54 is 20 px, 20 x 100 / 210 = 9.52, shown and stored as
        // 9.5.
        a.phase[p] = RoundToOneDecimal(pixels * toPercent);
    }
    // Built from the unrounded pixel means, so it can differ from the mean of the three shown
    // values.
    a.mean = RoundToOneDecimal(pixelSum / kPhaseCount * toPercent);
    return a;
}

std::array<double, kPhaseCount> PhaseMeans(const QVector<Attempt> &attempts)
{
    std::array<double, kPhaseCount> means{};
    if (attempts.isEmpty())
        return means;
    for (int p = 0; p < kPhaseCount; ++p) {
        double sum = 0.0;
        for (const Attempt &a : attempts)
            sum += a.phase[p];
        // Averages the rounded phase values, as the list shows them, then rounds again.
        means[p] = RoundToOneDecimal(sum / attempts.size());
    }
    return means;
}

void Envelope::reset(const ChartGeometry &g)
{
    // Upper starts at the baseline and lower at the top, so an untouched column keeps this
    // inverted pair.
    m_upper = QVector<int>(g.columns() + 1, g.y0);
    m_lower = QVector<int>(g.columns() + 1, 0);
}

void Envelope::add(int column, int row)
{
    if (column < 0 || column >= m_upper.size())
        return;
    m_upper[column] = std::min(m_upper[column], row);
    m_lower[column] = std::max(m_lower[column], row);
}

void Envelope::merge(const Envelope &other)
{
    // Only the columns both bands have are merged.
    for (int c = 0; c < m_upper.size() && c < other.m_upper.size(); ++c) {
        m_upper[c] = std::min(m_upper[c], other.m_upper[c]);
        m_lower[c] = std::max(m_lower[c], other.m_lower[c]);
    }
}

void Course::reset(const ChartGeometry &g)
{
    m_x0 = g.x0;
    m_span.reset(g);
    // Columns no sample reaches stay at row 0, the top of the paint box, when EvaluateCourse
    // compares them.
    m_curve = QVector<int>(g.columns() + 1, 0);
    m_points = {QPoint(g.x0, g.y0)};
}

bool Course::add(int column, int row)
{
    // The last entry, column columns(), is never written here; ColumnOfSample never yields it
    // either.
    if (column < 0 || column >= m_curve.size() - 1)
        return false;
    m_curve[column] = row;
    m_span.add(column, row);
    const QPoint point(m_x0 + column, row);
    // Samples landing on the same pixel add no point, so the list grows with drawn pixels, not
    // samples.
    if (m_points.constLast() != point)
        m_points.push_back(point);
    return true;
}

} // namespace plateau

} // namespace velm
