#include "exercises/pt_exercise.h"

namespace velm {

namespace plateau {

void PlateauExercise::reset(const ChartGeometry &g, int plateauPercent, int triggerWeight, int seriesLength,
                            double sensorFactor)
{
    m_geometry = g;
    m_plateauPercent = plateauPercent;
    m_triggerWeight = triggerWeight;
    m_seriesLength = seriesLength > 0 ? seriesLength : 1;
    m_sensorFactor = sensorFactor;
    m_reference = ReferenceCurve(g, plateauPercent);
    beginSeries();
}

void PlateauExercise::beginSeries()
{
    m_attempts.clear();
    m_envelope.reset(m_geometry);
    m_course.reset(m_geometry);
}

void PlateauExercise::beginAttempt(int)
{
    m_course.reset(m_geometry);
    m_grams.begin(kSamplesPerAttempt);
}

void PlateauExercise::keepSample(const exercises::Sample &sample)
{
    // The force as measured; that the chart starts every course at the origin is drawing.
    m_grams.keep(sample.index, sample.grams);
    const int level = sample.index == 1 ? 0 : sample.level;
    const int column = ColumnOfSample(m_geometry, sample.index);
    const int row = RowOfLevel(m_geometry, level, m_sensorFactor, m_triggerWeight);
    m_course.add(column, row);
}

void PlateauExercise::judgeAttempt(int rowNumber)
{
    // Only judged attempts widen the band: one the controller broke off is not part of it.
    m_envelope.merge(m_course.span());
    m_attempts.push_back(EvaluateCourse(m_geometry, m_course.curve(), m_reference, rowNumber, m_plateauPercent,
                                        m_triggerWeight));
    m_attempts.last().grams = m_grams.course();
}

} // namespace plateau

} // namespace velm
