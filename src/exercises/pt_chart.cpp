/*
 * Draws the plateau chart into an off-screen pixmap, which paintEvent only copies to the screen.
 * redraw rebuilds the whole picture (grid, reference line, then either the series' band or the
 * running course), while courseGrew adds just the course's new segments during an attempt.
 * m_drawnPoints records how many course points the pixmap already holds, linking the two paths.
 */
#include "exercises/pt_chart.h"

#include "shared/readable_colour.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>

namespace velm {

namespace {

QPen coursePen()
{
    // Width 3 with round caps: courseGrew's 3-pixel margin covers its stroke.
    return QPen(ReadableOn(Qt::red, Qt::white), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

PTChart::PTChart(const plateau::PlateauExercise &exercise, QWidget *parent) : QWidget(parent), m_exercise(exercise)
{
    setFixedSize(kWidth, kHeight);
    setAccessibleName(QStringLiteral("Kraftverlauf"));
    // The pixmap covers the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Called after setFixedSize so the pixmap gets the final size.
    redraw();
}

void PTChart::setCourseVisible(bool visible)
{
    m_courseVisible = visible;
    redraw();
}

void PTChart::setResultsShown(bool shown)
{
    m_resultsShown = shown;
    redraw();
}

void PTChart::redraw()
{
    m_canvas = QPixmap(size());
    QPainter p(&m_canvas);
    DrawPlateauChart(p);
    // Once results are shown the band replaces the course.
    if (m_resultsShown)
        drawEnvelope(p);
    else if (m_courseVisible)
        drawCourse(p, 0);
    m_drawnPoints = int(m_exercise.course().points().size());
    update();
}

void PTChart::courseGrew()
{
    const QVector<QPoint> &points = m_exercise.course().points();
    if (!m_courseVisible || m_resultsShown || points.size() <= m_drawnPoints)
        return;
    // Starts at the last point already drawn so the new segment joins the old one.
    const int from = qMax(0, m_drawnPoints - 1);
    QPainter p(&m_canvas);
    drawCourse(p, from);
    // The new segments, with room for the pen's width.
    QRect changed(points[from], QSize(1, 1));
    for (int i = from + 1; i < points.size(); ++i)
        changed = changed.united(QRect(points[i], QSize(1, 1)));
    m_drawnPoints = int(points.size());
    update(changed.adjusted(-3, -3, 3, 3));
}

void PTChart::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.drawPixmap(event->rect(), m_canvas, event->rect());
}

void PTChart::DrawPlateauChart(QPainter &p) const
{
    // The geometry is derived from the widget's own size, as in
    // plateau::ChartGeometry::forPaintBox.
    const plateau::ChartGeometry g = plateau::ChartGeometry::forPaintBox(width(), height());
    p.fillRect(rect(), Qt::white);

    p.setPen(QPen(Qt::black, 2));
    p.drawLine(g.x0, 0, g.x0, g.y0);
    p.drawLine(g.x0, g.y0, width(), g.y0);

    QFont small = font();
    small.setPixelSize(10);
    p.setFont(small);
    p.setPen(QPen(Qt::black, 1));
    for (int n = 0; n <= 10; ++n) {
        const int row = g.y0 - n * g.yStep;
        p.drawText(QRect(0, row - 7, 17, 14), Qt::AlignRight | Qt::AlignVCenter, QString::number(n * 10));
        p.drawLine(20, row, 25, row);
        const int x = g.x0 + n * g.xStep;
        p.drawText(QRect(n * g.xStep + 20, height() - 15, 30, 15), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("%1s").arg(n));
        p.drawLine(x, g.y0, x, height() - 15);
    }

    p.setPen(QPen(ReadableOn(Qt::red, Qt::white), 1));
    // The phase boundaries at 2 s and 8 s, from the 100 % line down to the baseline.
    for (int second : {2, 8}) {
        const int x = g.x0 + second * g.xStep;
        p.drawLine(x, g.fullRow(), x, g.y0);
    }

    const auto line = plateau::ReferencePolyline(g, m_exercise.plateauPercent());
    p.setPen(QPen(Qt::blue, 2));
    p.drawPolyline(line.data(), int(line.size()));
}

void PTChart::drawCourse(QPainter &p, int fromPoint) const
{
    const QVector<QPoint> &points = m_exercise.course().points();
    // A polyline needs at least two points from the starting one.
    if (points.size() - fromPoint < 2)
        return;
    p.setPen(coursePen());
    p.drawPolyline(points.constData() + fromPoint, int(points.size()) - fromPoint);
}

void PTChart::drawEnvelope(QPainter &p) const
{
    const plateau::ChartGeometry &g = m_exercise.geometry();
    const plateau::Envelope &band = m_exercise.envelope();
    p.setPen(QPen(QColor(0, 128, 0), 2));
    for (const QVector<int> *edge : {&band.lower(), &band.upper()}) {
        QPolygon line;
        line << QPoint(g.x0, g.y0);
        // Column c lies at x0 + c, so each column contributes one pixel; the loop stops before
        // columns().
        for (int c = 0; c < g.columns() && c < edge->size(); ++c)
            line << QPoint(g.x0 + c, edge->at(c));
        p.drawPolyline(line);
    }
}

} // namespace velm
