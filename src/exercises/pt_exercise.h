#pragma once

#include "exercises/attempt_engine.h"
#include "exercises/plateau_chart.h"

namespace velm {

// The plateau test as the attempt engine runs it: attempts of 2000 samples (10 s) whose course
// is kept column by column on the chart, judged by its distance to the reference in three
// phases, and the band all attempts of the series covered. The window draws from it.
namespace plateau {

class PlateauExercise : public exercises::AttemptRules {
public:
    // A new showing: the chart, the reference for the plateau height, no rows.
    void reset(const ChartGeometry &g, int plateauPercent, int triggerWeight, int seriesLength, double sensorFactor);

    const ChartGeometry &geometry() const { return m_geometry; }
    int plateauPercent() const { return m_plateauPercent; }
    int triggerWeight() const { return m_triggerWeight; }
    int seriesLength() const { return m_seriesLength; }
    const QVector<int> &referenceCurve() const { return m_reference; }
    // The running (or last) attempt's course.
    const Course &course() const { return m_course; }
    const Envelope &envelope() const { return m_envelope; }
    const QVector<Attempt> &attempts() const { return m_attempts; }

    // exercises::AttemptRules
    int attemptLength() const override { return kSamplesPerAttempt; }
    // The whole course is drawn into the band, so every sample of it must be real.
    int lastJudgedSample() const override { return kSamplesPerAttempt; }
    int attemptsPerSeries() const override { return m_seriesLength; }
    void beginSeries() override;
    void beginAttempt(int number) override;
    // The first sample counts as no force, so every course starts at the origin.
    void keepSample(const exercises::Sample &sample) override;
    void judgeAttempt(int rowNumber) override;

private:
    ChartGeometry m_geometry = ChartGeometry::forPaintBox(475, 220);
    int m_plateauPercent = 65;
    int m_triggerWeight = 100;
    int m_seriesLength = 1;
    double m_sensorFactor = 6.0;
    QVector<int> m_reference;
    Course m_course;
    velm_d::CourseRecorder m_grams;
    Envelope m_envelope;
    QVector<Attempt> m_attempts;
};

} // namespace plateau

} // namespace velm
