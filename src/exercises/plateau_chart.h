#pragma once

#include "data/courses.h"

#include <QPoint>
#include <QVector>
#include <array>

namespace velm {

// The plateau test without a window: the chart's geometry, the reference course, where a
// sample lands on the chart, the three phase deviations and the band of all attempts.
//
// Everything is measured in pixels of the chart, so stored deviations mean "share of the
// chart's 100 % height". A sample is placed on the chart's own axes: the trigger weight on
// the 100 % grid line and the ten seconds of an attempt on the ten one-second steps of the
// time axis, so that a shooter who presses the drawn course in grams and seconds lies on it.
namespace plateau {

inline constexpr int kSamplesPerAttempt = 2000; // 10 s of 5 ms steps
inline constexpr int kSeconds = 10;
inline constexpr int kPhaseCount = 3;

// Pixel positions of the chart in a paint box of the given size.
struct ChartGeometry {
    int width = 0;
    int height = 0;
    int x0 = 25;   // x of the time axis origin
    int y0 = 0;    // y of the zero-force baseline: height - 20
    int xStep = 0; // pixels per second: width div 11
    int yStep = 0; // pixels per 10 %: (height - 20) div 11

    static ChartGeometry forPaintBox(int width, int height);
    // Columns 0 to columns() carry a reference row; the last second ends at columns().
    int columns() const { return kSeconds * xStep; }
    // Row of the 100 % grid line, where the trigger weight is drawn.
    int fullRow() const { return y0 - 10 * yStep; }
    // Pixels from the baseline up to the 100 % line.
    int fullHeight() const { return 10 * yStep; }
};

// The reference polyline in paint-box coordinates: no force for 1 s, the rise to the
// plateau at 2 s, the plateau to 8 s, the rise to the trigger weight at 10 s.
std::array<QPoint, 5> ReferencePolyline(const ChartGeometry &g, int plateauPercent);

// The row of the polyline's upper edge in each column 0 to columns(), relative to the
// paint box: where the line leaves the column at its right side, the topmost point it
// reaches there (the course is non-decreasing in force, so that is the column's end).
QVector<int> ReferenceCurve(const ChartGeometry &g, int plateauPercent);

// Column of sample 1 to 2000 of an attempt: sample n stands for the time (n - 1) x 5 ms,
// and one second spans xStep columns. -1 outside the attempt.
int ColumnOfSample(const ChartGeometry &g, int sampleIndex);

// Row of a net level (sensor units) with the trigger weight on the 100 % line; clipped to
// the paint box (0 at the top, never below the baseline).
int RowOfLevel(const ChartGeometry &g, int level, double sensorFactor, int triggerWeight);

// The columns each phase sums and the divisor it uses (kept as they always were, though
// they differ from the number of columns summed).
struct PhaseSpan {
    int first = 0;
    int last = 0;
    int divisor = 1;
};
std::array<PhaseSpan, kPhaseCount> PhaseSpans(const ChartGeometry &g);

// A value as the list shows it ("%3.1f") and as it is stored: rounded to one decimal.
double RoundToOneDecimal(double value);

// One judged attempt: the row of the results list and of "PT.db".
struct Attempt {
    int rowNumber = 0;
    std::array<double, kPhaseCount> phase{}; // percent of the 100 % height, one decimal
    double mean = 0.0;                       // percent, one decimal (not stored)
    int plateauPercent = 0;
    int triggerWeight = 0;
    velm_d::Course grams{}; // the force of every sample in grams, kept with the stored row
};

// Mean pixel distance per phase between course and reference, in percent of the 100 %
// height. Both curves are rows per column 0 to columns().
Attempt EvaluateCourse(const ChartGeometry &g, const QVector<int> &attemptCurve, const QVector<int> &referenceCurve,
                       int rowNumber, int plateauPercent, int triggerWeight);

// Means of the shown phase values over all rows, one decimal each.
std::array<double, kPhaseCount> PhaseMeans(const QVector<Attempt> &attempts);

// The band all judged attempts of a series covered: per column the highest force (smallest
// row) and the lowest force (largest row) any of their samples reached.
class Envelope {
public:
    void reset(const ChartGeometry &g);
    void add(int column, int row);
    // Takes in the span of another band, column by column.
    void merge(const Envelope &other);
    const QVector<int> &upper() const { return m_upper; }
    const QVector<int> &lower() const { return m_lower; }

private:
    QVector<int> m_upper;
    QVector<int> m_lower;
};

// The course of the running attempt: its row per column (the last sample in the column), the
// span its samples covered in each column, and every drawn point, so that a repaint can draw
// it again.
class Course {
public:
    void reset(const ChartGeometry &g);
    // A sample's row in its column; returns false when the column lies outside the chart.
    bool add(int column, int row);
    const QVector<int> &curve() const { return m_curve; }
    const Envelope &span() const { return m_span; }
    const QVector<QPoint> &points() const { return m_points; }

private:
    QVector<int> m_curve;
    Envelope m_span;
    QVector<QPoint> m_points; // paint-box coordinates, from the origin on
    int m_x0 = 25;
};

} // namespace plateau

} // namespace velm
