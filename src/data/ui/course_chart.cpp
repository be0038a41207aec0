/*
 * Draws force-over-time courses as a widget with its own pan and zoom state. setTraces or
 * showMessage replaces the content and resets the view to fullView, which is derived from the
 * data. setView and zoomTime clamp every change to that full window. Each paint builds a
 * charts::Mapping from the current view and plotRect. Grid, guides, lines, legend and pointer
 * read-out are all drawn through it, and the mouse handlers convert pixels back to values with the
 * same mapping. The pointer position is kept between events so the read-out can follow it.
 */
#include "data/ui/course_chart.h"

#include "shared/readable_colour.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRubberBand>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace velm {

using velm_d::CourseGuide;

namespace {

constexpr double kStepSeconds = velm_d::kCourseStepMs / 1000.0;

// Step i (1-based) is the value at the end of its 5 ms.
double secondsOfStep(int step)
{
    // Step 1 ends at one step length, so the course value c[s - 1] is plotted at secondsOfStep(s)
    // and time 0 has no sample.
    return step * kStepSeconds;
}

bool sameGuide(const CourseGuide &a, const CourseGuide &b)
{
    // Two guides count as the same when these five fields match. The chart then draws them once
    // and names them in the read-out.
    return a.kind == b.kind && a.target == b.target && a.plateauPercent == b.plateauPercent && a.tailFirst == b.tailFirst
           && a.tailLast == b.tailLast;
}

double guideTop(const CourseGuide &g)
{
    switch (g.kind) {
    // The top of the tolerance band: target 500 g with 5 % gives 525 g, so the band stays in view.
    case CourseGuide::Kind::Target: return g.target * (1 + g.bandPercent / 100.0);
    case CourseGuide::Kind::Reference: return g.target;
    case CourseGuide::Kind::None: break;
    }
    return 0;
}

QString grams(double value)
{
    // Rounded to whole grams in the user's locale.
    return QLocale().toString(qRound(value)) + QStringLiteral(" g");
}

QString seconds(double value)
{
    return QLocale().toString(value, 'f', 3) + QStringLiteral(" s");
}

} // namespace

CourseChart::CourseChart(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Verlauf_Chart"));
    setAccessibleName(QStringLiteral("Kraftverlauf"));
    setMouseTracking(true);
    setMinimumHeight(160);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    // Nothing is shown yet, so this is the default window of 400 steps and 120 g worked out in
    // fullView.
    m_view = fullView();
}

void CourseChart::setTraces(const QVector<Trace> &traces, const QString &note)
{
    // Only as many traces as there are distinct series colours are kept; the rest are dropped
    // silently.
    m_traces = traces.mid(0, charts::kSeriesColours);
    m_note = note;
    m_message.clear();
    resetView();
}

void CourseChart::showMessage(const QString &text)
{
    m_traces.clear();
    m_note.clear();
    m_message = text;
    resetView();
}

QRectF CourseChart::fullView() const
{
    int steps = 0;
    double top = 0;
    for (const Trace &t : m_traces) {
        steps = std::max(steps, int(t.course.size()));
        for (quint16 v : t.course)
            top = std::max(top, double(v));
        top = std::max(top, guideTop(t.guide));
    }
    // Without courses the window falls back to 400 steps, so empty charts still get a time axis.
    if (steps == 0)
        steps = 400;
    if (top <= 0)
        top = 100;
    // A little room above the highest value, up to a round number.
    const double step = charts::NiceCeiling(top * 1.08 / 6);
    top = std::ceil(top * 1.08 / step) * step;
    return QRectF(0, 0, secondsOfStep(steps), top);
}

void CourseChart::setView(const QRectF &view)
{
    const QRectF full = fullView();
    QRectF v = view.normalized();
    // Never closer than ten steps or a gram, never beyond the whole course.
    v.setWidth(std::max(v.width(), 10 * kStepSeconds));
    v.setHeight(std::max(v.height(), 1.0));
    v = v.intersected(full);
    // A frame entirely outside the data falls back to showing everything.
    if (v.isEmpty())
        v = full;
    m_view = v;
    update();
}

void CourseChart::resetView()
{
    m_view = fullView();
    update();
}

void CourseChart::zoomTime(double at, double factor)
{
    if (factor <= 0)
        return;
    const QRectF full = fullView();
    // The time under the pointer keeps its pixel. On a view from 0 to 10 s, zooming by 1.25 at 3 s
    // gives a width of 8 s and a left edge of 3 - 3 / 1.25 = 0.6. The point 3 s then still sits 30
    // % across. The width is clamped between ten steps and the whole course, and the left edge so
    // the view stays inside it.
    double width = std::clamp(m_view.width() / factor, 10 * kStepSeconds, full.width());
    double left = at - (at - m_view.left()) / factor;
    left = std::clamp(left, full.left(), full.right() - width);
    m_view = QRectF(left, m_view.top(), width, m_view.height());
    update();
}

QStringList CourseChart::readOut(double at) const
{
    QStringList lines;
    lines << seconds(at);
    // Rounds to the nearest step, so the read-out and the marker in paintEvent agree. Times before
    // step 1 or past a course's end show a dash for that course.
    const int step = int(std::lround(at / kStepSeconds));
    for (const Trace &t : m_traces) {
        if (step >= 1 && step <= t.course.size())
            lines << t.label + QStringLiteral(": ") + grams(t.course[step - 1]);
        else
            lines << t.label + QStringLiteral(": –");
    }
    // What the attempt was measured against at that moment, where all agree.
    if (!m_traces.isEmpty()) {
        const CourseGuide &g = m_traces.first().guide;
        // When the courses were measured against different guides, no single target line is added.
        const bool shared = std::all_of(m_traces.begin(), m_traces.end(),
                                        [&](const Trace &t) { return sameGuide(t.guide, g); });
        if (shared && g.kind == CourseGuide::Kind::Target)
            lines << QStringLiteral("Vorgabe: ") + grams(g.target);
        else if (shared && g.kind == CourseGuide::Kind::Reference)
            lines << QStringLiteral("Vorgabekurve: ") + grams(velm_d::PlateauReferenceGrams(at, g.plateauPercent, g.target));
    }
    return lines;
}

QRect CourseChart::plotRect() const
{
    const QFontMetrics fm = fontMetrics();
    // Room on the left for a five-digit gram label, on top for the "Kraft in g" caption, and below
    // for the tick labels and the "Zeit in s" caption. Both sizes are kept at 10 px or more in
    // tiny widgets.
    const int left = fm.horizontalAdvance(QStringLiteral("00000")) + 12;
    return QRect(left, fm.height() + 6, std::max(10, width() - left - 12),
                 std::max(10, height() - 2 * fm.height() - 16 - (fm.height() + 6)));
}

charts::Mapping CourseChart::mapping() const
{
    return charts::Mapping(m_view, plotRect());
}

void CourseChart::drawGuides(QPainter &painter, const charts::Mapping &map) const
{
    // Each different guide once; in the course's colour when the courses were measured
    // against different ones.
    QVector<QPair<CourseGuide, int>> guides;
    // Pairs each distinct guide with the first trace that uses it, so its colour can be borrowed.
    for (int i = 0; i < m_traces.size(); ++i) {
        const CourseGuide &g = m_traces[i].guide;
        if (g.kind == CourseGuide::Kind::None)
            continue;
        if (std::none_of(guides.begin(), guides.end(), [&](const auto &known) { return sameGuide(known.first, g); }))
            guides << qMakePair(g, i);
    }
    // With one guide the fixed greens and blue are used; the legend entries are drawn in those
    // colours.
    const bool single = guides.size() == 1;
    const QRect plot = map.pixels();
    for (const auto &[g, owner] : guides) {
        const QColor line = single ? QColor(0, 110, 0) : traceColour(owner).darker(130);
        if (g.kind == CourseGuide::Kind::Target) {
            const double low = g.target * (1 - g.bandPercent / 100.0);
            const double high = g.target * (1 + g.bandPercent / 100.0);
            QColor band = single ? QColor(60, 180, 75) : traceColour(owner);
            band.setAlpha(single ? 45 : 30);
            painter.fillRect(QRectF(QPointF(plot.left(), map.y(high)), QPointF(plot.right(), map.y(low))), band);
            painter.setPen(QPen(line, 1, Qt::DashLine));
            painter.drawLine(QPointF(plot.left(), map.y(g.target)), QPointF(plot.right(), map.y(g.target)));
            if (g.tailFirst > 0) {
                // The verdict window spans from the start of step tailFirst to the end of
                // tailLast. It is at least 2 px wide so a short window stays visible when zoomed
                // out.
                const double from = map.x(secondsOfStep(g.tailFirst - 1));
                const double to = map.x(secondsOfStep(g.tailLast));
                QRectF window(QPointF(from, plot.top()), QPointF(std::max(to, from + 2), plot.bottom()));
                painter.fillRect(window, QColor(255, 200, 0, 70));
                painter.setPen(QPen(ReadableOn(QColor(200, 140, 0), Qt::white), 1));
                painter.drawLine(QPointF(window.left(), plot.top()), QPointF(window.left(), plot.bottom()));
                painter.drawLine(QPointF(window.right(), plot.top()), QPointF(window.right(), plot.bottom()));
            }
        } else if (g.kind == CourseGuide::Kind::Reference) {
            // The phase limits at 2 s and 8 s, and the reference course.
            painter.setPen(QPen(QColor(220, 0, 0, 120), 1, Qt::DashLine));
            for (double s : {2.0, 8.0})
                painter.drawLine(QPointF(map.x(s), plot.top()), QPointF(map.x(s), plot.bottom()));
            QPainterPath path;
            // The reference course is drawn as straight segments between its values at these five
            // times.
            const double points[] = {0.0, 1.0, 2.0, 8.0, 10.0};
            for (int i = 0; i < 5; ++i) {
                const QPointF p(map.x(points[i]),
                                map.y(velm_d::PlateauReferenceGrams(points[i], g.plateauPercent, g.target)));
                i == 0 ? path.moveTo(p) : path.lineTo(p);
            }
            painter.setPen(QPen(single ? QColor(0, 0, 160) : line, 2, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
    }
}

void CourseChart::drawLegend(QPainter &painter, const QRect &plot) const
{
    QStringList lines;
    QVector<QColor> swatches;
    for (int i = 0; i < m_traces.size(); ++i) {
        lines << m_traces[i].label;
        swatches << traceColour(i);
    }
    // The guide entries are added once each, no matter how many traces use that kind of guide.
    bool target = false, reference = false;
    for (const Trace &t : m_traces) {
        target |= t.guide.kind == CourseGuide::Kind::Target;
        reference |= t.guide.kind == CourseGuide::Kind::Reference;
    }
    if (target) {
        lines << QStringLiteral("Vorgabe ±5 %") << QStringLiteral("Auswertung (Meßwerte 390 bis 399)");
        swatches << QColor(60, 180, 75, 110) << QColor(255, 200, 0, 140);
    }
    if (reference) {
        lines << QStringLiteral("Vorgabekurve");
        swatches << QColor(0, 0, 160);
    }
    if (!m_note.isEmpty()) {
        lines << m_note;
        // An invalid colour keeps the note's line without a swatch but in step with the other
        // lines.
        swatches << QColor();
    }
    const QFontMetrics fm = painter.fontMetrics();
    int width = 0;
    for (const QString &l : lines)
        width = std::max(width, fm.horizontalAdvance(l));
    // The anchor is about one box width left of the plot's right edge. DrawTextBox still clamps
    // the box into the plot if the estimate is off.
    charts::DrawTextBox(painter, QPoint(plot.right() - width - fm.height() - 20, plot.top() + 4), lines, plot, swatches);
}

void CourseChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect plot = plotRect();
    const charts::Mapping map = mapping();
    const QFontMetrics fm = fontMetrics();

    painter.fillRect(rect(), Qt::white);
    // Grid and axes.
    const QVector<double> yTicks = charts::NiceTicks(m_view.top(), m_view.bottom(), std::max(2, plot.height() / 40));
    const QVector<double> xTicks = charts::NiceTicks(m_view.left(), m_view.right(), std::max(2, plot.width() / 70));
    // Labels take their decimals from the actual tick spacing. With fewer than two ticks a step of
    // 1 gives whole numbers.
    const double yStep = yTicks.size() > 1 ? yTicks[1] - yTicks[0] : 1;
    const double xStep = xTicks.size() > 1 ? xTicks[1] - xTicks[0] : 1;
    painter.setPen(QColor(230, 230, 230));
    for (double v : yTicks)
        painter.drawLine(QPointF(plot.left(), map.y(v)), QPointF(plot.right(), map.y(v)));
    for (double v : xTicks)
        painter.drawLine(QPointF(map.x(v), plot.top()), QPointF(map.x(v), plot.bottom()));
    painter.setPen(Qt::black);
    for (double v : yTicks)
        painter.drawText(QRectF(0, map.y(v) - fm.height() / 2.0, plot.left() - 6, fm.height()),
                         Qt::AlignRight | Qt::AlignVCenter, charts::TickText(v, yStep));
    for (double v : xTicks)
        painter.drawText(QRectF(map.x(v) - 40, plot.bottom() + 4, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                         charts::TickText(v, xStep));
    painter.drawText(QRect(0, 0, plot.left() + 40, fm.height() + 4), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Kraft in g"));
    painter.drawText(QRect(plot.left(), plot.bottom() + fm.height() + 6, plot.width(), fm.height() + 4),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Zeit in s"));
    painter.drawRect(plot);

    // A message replaces the courses but keeps the axes drawn above, so the chart does not
    // collapse.
    if (!m_message.isEmpty()) {
        painter.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap, m_message);
        return;
    }

    painter.save();
    // The clip leaves the frame's top and left pixel lines uncovered by thick course lines and
    // guide fills.
    painter.setClipRect(plot.adjusted(1, 1, 0, 0));
    drawGuides(painter, map);
    for (int i = 0; i < m_traces.size(); ++i) {
        const velm_d::Course &c = m_traces[i].course;
        QPolygonF line;
        line.reserve(c.size());
        // Only the steps in view, and one before and after so the line reaches the edges.
        const int first = std::max(1, int(std::floor(m_view.left() / kStepSeconds)));
        const int last = std::min(int(c.size()), int(std::ceil(m_view.right() / kStepSeconds)) + 1);
        for (int s = first; s <= last; ++s)
            line << QPointF(map.x(secondsOfStep(s)), map.y(c[s - 1]));
        painter.setPen(QPen(traceColour(i), 1.6));
        painter.drawPolyline(line);
    }
    painter.restore();
    drawLegend(painter, plot);

    if (m_pointer && plot.contains(*m_pointer) && !m_traces.isEmpty()) {
        const double at = map.valueAtX(m_pointer->x());
        // The pointer snaps to the nearest step, so the dotted line and the dots sit on actual
        // samples.
        const int step = int(std::lround(at / kStepSeconds));
        const double x = map.x(secondsOfStep(step));
        painter.setPen(QPen(QColor(90, 90, 90), 1, Qt::DotLine));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        for (int i = 0; i < m_traces.size(); ++i) {
            const velm_d::Course &c = m_traces[i].course;
            if (step >= 1 && step <= c.size()) {
                painter.setPen(QPen(traceColour(i), 1.5));
                painter.setBrush(Qt::white);
                painter.drawEllipse(QPointF(x, map.y(c[step - 1])), 3.5, 3.5);
            }
        }
        // The first read-out line is the time, which takes no swatch; the traces' colours follow
        // in order.
        QVector<QColor> swatches = {QColor()};
        for (int i = 0; i < m_traces.size(); ++i)
            swatches << traceColour(i);
        charts::DrawTextBox(painter, QPoint(int(x) + 12, plot.top() + 4), readOut(secondsOfStep(step)), plot, swatches);
    }
}

void CourseChart::mousePressEvent(QMouseEvent *event)
{
    // Frames only start inside the plot, so a press on the axes does not zoom.
    if (event->button() == Qt::LeftButton && plotRect().contains(event->position().toPoint())) {
        m_dragStart = event->position().toPoint();
        if (!m_band)
            m_band = new QRubberBand(QRubberBand::Rectangle, this);
        m_band->setGeometry(QRect(m_dragStart, QSize()));
        m_band->show();
    }
    QWidget::mousePressEvent(event);
}

void CourseChart::mouseMoveEvent(QMouseEvent *event)
{
    m_pointer = event->position().toPoint();
    if (m_band && m_band->isVisible())
        m_band->setGeometry(QRect(m_dragStart, *m_pointer).normalized().intersected(plotRect()));
    update();
    QWidget::mouseMoveEvent(event);
}

void CourseChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_band && m_band->isVisible() && event->button() == Qt::LeftButton) {
        m_band->hide();
        const QRect frame = m_band->geometry();
        // A click is no frame.
        if (frame.width() > 4 && frame.height() > 4) {
            const charts::Mapping map = mapping();
            // The frame's bottom pixel gives the lower gram value and its top pixel the upper one,
            // because y grows upwards in value.
            setView(QRectF(QPointF(map.valueAtX(frame.left()), map.valueAtY(frame.bottom())),
                           QPointF(map.valueAtX(frame.right()), map.valueAtY(frame.top()))));
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void CourseChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    resetView();
    QWidget::mouseDoubleClickEvent(event);
}

void CourseChart::wheelEvent(QWheelEvent *event)
{
    // One wheel notch is 120 units. Forward zooms in by 1.25 and back zooms out by 0.8, around the
    // time under the pointer.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0) {
        zoomTime(mapping().valueAtX(event->position().x()), std::pow(1.25, notches));
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

void CourseChart::leaveEvent(QEvent *event)
{
    // Without a pointer the next paint draws no read-out.
    m_pointer.reset();
    update();
    QWidget::leaveEvent(event);
}

} // namespace velm
