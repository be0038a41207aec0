#pragma once

#include "exercises/pt_exercise.h"

#include <QPixmap>
#include <QWidget>

class QPainter;

namespace velm {

// The plateau test's paint box: axes with their labels, the phase lines, the reference
// course, and either the running attempt's course or, once the series has ended, the band
// of all attempts. Everything is drawn from the exercise, so a repaint loses nothing.
//
// The picture is kept in a canvas: the chart is drawn once per attempt and each new sample
// only adds its segment, so that 200 samples a second cost little while the timer runs.
class PTChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 475;
    static constexpr int kHeight = 220;

    explicit PTChart(const plateau::PlateauExercise &exercise, QWidget *parent = nullptr);

    // Draw the running attempt's course (from the origin up to its newest sample).
    void setCourseVisible(bool visible);
    // Draw the band of the series instead of a course (ShowPlateauResults).
    void setResultsShown(bool shown);
    bool resultsShown() const { return m_resultsShown; }
    // The course grew: its new segments are added to the picture.
    void courseGrew();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Axes, labels, phase lines and the reference polyline on a white ground.
    void DrawPlateauChart(QPainter &p) const;
    // The whole picture again from the exercise.
    void redraw();
    void drawCourse(QPainter &p, int fromPoint) const;
    void drawEnvelope(QPainter &p) const;

    const plateau::PlateauExercise &m_exercise;
    QPixmap m_canvas;
    bool m_courseVisible = false;
    bool m_resultsShown = false;
    int m_drawnPoints = 0;
};

} // namespace velm
