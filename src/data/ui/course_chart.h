#pragma once

#include "data/courses.h"
#include "data/ui/chart_axes.h"

#include <QPoint>
#include <QRectF>
#include <QWidget>
#include <optional>

class QRubberBand;

namespace velm {

// Force over time of one or more stored attempts, overlaid in distinct colours with a legend;
// with what they were measured against: the target with its ±5 % band and the window the
// verdict is taken from (ZF, trigger weight), or the reference course (plateau test).
// The mouse wheel zooms the time axis around the pointer, dragging a frame zooms into it, a
// double click shows everything again; under the pointer the values of every course are read
// out.
class CourseChart : public QWidget {
    Q_OBJECT
public:
    struct Trace {
        QString label; // legend text ("Nr 3, 07.12.2026 10:15:02")
        velm_d::Course course;
        velm_d::CourseGuide guide;
    };

    explicit CourseChart(QWidget *parent = nullptr);

    // Shows these courses (the first kSeriesColours) and the note under the legend (e.g. which
    // selected rows have no course); the whole course is in view again.
    void setTraces(const QVector<Trace> &traces, const QString &note = {});
    // No course: the text in the middle of the chart.
    void showMessage(const QString &text);

    const QVector<Trace> &traces() const { return m_traces; }
    QString note() const { return m_note; }
    QString message() const { return m_message; }
    static QColor traceColour(int index) { return charts::SeriesColour(index); }

    // Seconds and grams in view.
    QRectF fullView() const;
    QRectF view() const { return m_view; }
    void setView(const QRectF &view);
    void resetView();
    // Zooms the time axis by factor (> 1 closer) around a time.
    void zoomTime(double seconds, double factor);

    // What the read-out shows for a time: the time and each course's value there.
    QStringList readOut(double seconds) const;
    // The plot area in widget pixels and the mapping of the view onto it.
    charts::Mapping mapping() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRect plotRect() const;
    void drawGuides(QPainter &painter, const charts::Mapping &map) const;
    void drawLegend(QPainter &painter, const QRect &plot) const;

    QVector<Trace> m_traces;
    QString m_note;
    QString m_message;
    QRectF m_view;
    std::optional<QPoint> m_pointer; // the read-out follows it
    QPoint m_dragStart;
    QRubberBand *m_band = nullptr;
};

} // namespace velm
