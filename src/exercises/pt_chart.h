#pragma once

#include "exercises/pt_exercise.h"

#include <QWidget>

// The plateau test's paint box: axes with their labels, the phase lines, the reference
// course, and either the running attempt's course or, once the series has ended, the band
// of all attempts. Everything is drawn from the exercise, so a repaint loses nothing.
class TPTChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 475;
    static constexpr int kHeight = 220;

    explicit TPTChart(const plateau::PlateauExercise &exercise, QWidget *parent = nullptr);

    // Draw the running attempt's course (from the origin up to its newest sample).
    void setCourseVisible(bool visible);
    // Draw the band of the series instead of a course (ShowPlateauResults).
    void setResultsShown(bool shown);
    bool resultsShown() const { return m_resultsShown; }
    // The course grew: repaint only the part that changed.
    void courseGrew();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void DrawPlateauChart(class QPainter &p) const;
    void drawCourse(QPainter &p) const;
    void drawEnvelope(QPainter &p) const;

    const plateau::PlateauExercise &m_exercise;
    bool m_courseVisible = false;
    bool m_resultsShown = false;
    int m_drawnPoints = 0;
};
