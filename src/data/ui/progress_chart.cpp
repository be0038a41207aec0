/*
 * Draws each training day's progress: the mean deviation as a line on the left scale, optionally
 * the share of valid attempts on a 0 to 100 % right scale, and attempt counts as bars below.
 * setDays or showMessage replace the content, and makePoints groups days into points so that each
 * point gets at least three pixels; it runs again on resize because the width changes the
 * grouping. Painting and the hover readout both work on these points, and mouse movement stores
 * the point under the cursor in m_hover.
 */
#include "data/ui/progress_chart.h"

#include "data/result_queries.h"
#include "shared/readable_colour.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velm {

namespace {

// One decimal in the user's locale, e.g. 12.34 gives "12,3 %" under a German locale.
QString percent(double value)
{
    return QLocale().toString(value, 'f', 1) + QStringLiteral(" %");
}

} // namespace

ProgressChart::ProgressChart(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Fortschritt_Chart"));
    setAccessibleName(QStringLiteral("Verlauf je Trainingstag"));
    setMouseTracking(true);
    setMinimumHeight(220);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

// Clears any message so the chart is drawn, and drops the hover because the point indices change.
void ProgressChart::setDays(const QVector<velm_d::DayProgress> &days, bool withValidity, const QString &deviationTitle)
{
    m_days = days;
    m_withValidity = withValidity;
    m_deviationTitle = deviationTitle;
    m_message.clear();
    m_hover = -1;
    makePoints();
    update();
}

// Clearing the days leaves no points, so paintEvent draws only this text.
void ProgressChart::showMessage(const QString &text)
{
    m_days.clear();
    m_message = text;
    m_hover = -1;
    makePoints();
    update();
}

void ProgressChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    makePoints();
}

// Example: a lines area 300 px wide gives room for 100 points; 250 days then give daysPerPoint =
// (250 + 99) / 100 = 3, so 84 points, the last holding a single day.
void ProgressChart::makePoints()
{
    // At least three pixels per point: ten years of training days would otherwise be drawn
    // over each other, and take long to draw.
    const int room = std::max(1, linesRect().width() / 3);
    m_daysPerPoint = std::max(1, int((m_days.size() + room - 1) / room));
    m_points.clear();
    for (int i = 0; i < m_days.size(); ++i) {
        const velm_d::DayProgress &d = m_days[i];
        // A new point starts on every daysPerPoint-th day and takes that day as its first; the
        // following days are added to it.
        if (i % m_daysPerPoint == 0) {
            m_points << Point{};
            m_points.last().first = d.day;
        }
        Point &p = m_points.last();
        p.last = d.day;
        ++p.days;
        p.attempts += d.attempts;
        // The deviation sum is weighted by each day's attempts, and attempts and valid counts are
        // summed across the point's days.
        p.deviationSum += d.meanDeviation * d.attempts;
        p.valid += d.valid;
    }
    // A hover index past the new number of points is dropped.
    if (m_hover >= m_points.size())
        m_hover = -1;
}

// The margins come from the font: room for a left label such as "000,0", a right label "100", two
// legend lines above, and below two text lines plus a bar area of at least 50 px or a quarter of
// the remaining height; width and height never drop below 10 px.
QRect ProgressChart::linesRect() const
{
    const QFontMetrics fm = fontMetrics();
    const int left = fm.horizontalAdvance(QStringLiteral("000,0")) + 14;
    const int right = fm.horizontalAdvance(QStringLiteral("100")) + 14;
    const int top = 2 * fm.height() + 10; // legend line above
    const int bottomArea = fm.height() * 2 + 12 + std::max(50, (height() - top) / 4);
    return QRect(left, top, std::max(10, width() - left - right), std::max(10, height() - top - bottomArea));
}

QRect ProgressChart::barsRect() const
{
    const QFontMetrics fm = fontMetrics();
    const QRect lines = linesRect();
    // Room between the two scales' end labels.
    const int top = lines.bottom() + fm.height();
    // Spans the same width as the lines area and ends two text lines above the bottom for the date
    // labels; the height is at least 10 px.
    return QRect(lines.left(), top, lines.width(), std::max(10, height() - top - 2 * fm.height() - 8));
}

double ProgressChart::pointX(int point) const
{
    const QRect r = linesRect();
    const int n = int(m_points.size());
    // The centre of the point's equal slot, e.g. a width of 300 and 3 points put point 1 at left +
    // 150.
    return r.left() + (point + 0.5) * r.width() / std::max(1, n);
}

int ProgressChart::pointAt(int x) const
{
    const QRect r = linesRect();
    if (m_points.isEmpty() || x < r.left() || x > r.right())
        return -1;
    // The inverse of pointX: with width 300 and 3 points, x = left + 150 gives 150 * 3 / 300 = 1;
    // the clamp keeps the result a valid index.
    const int point = int((x - r.left()) * m_points.size() / std::max(1, r.width()));
    return std::clamp(point, 0, int(m_points.size()) - 1);
}

QStringList ProgressChart::readOut(int point) const
{
    if (point < 0 || point >= m_points.size())
        return {};
    const Point &d = m_points[point];
    QStringList lines;
    // A single day shows its date; a grouped point shows its first and last day and how many days
    // it holds.
    if (d.days == 1)
        lines << velm_d::DateText(d.first);
    else
        lines << QStringLiteral("%1 bis %2 (%3 Trainingstage)")
                     .arg(velm_d::DateText(d.first), velm_d::DateText(d.last))
                     .arg(d.days);
    lines << QStringLiteral("%1 Versuche").arg(d.attempts);
    lines << QStringLiteral("Abweichung: ") + percent(d.meanDeviation());
    if (m_withValidity)
        lines << QStringLiteral("gültig: ") + percent(d.validShare())
                     + QStringLiteral(" (%1 von %2)").arg(d.valid).arg(d.attempts);
    return lines;
}

void ProgressChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    const QFontMetrics fm = fontMetrics();
    const QRect lines = linesRect();
    const QRect bars = barsRect();

    // With a message, or with no points, only the centred text is drawn, which is empty when no
    // message is set.
    if (!m_message.isEmpty() || m_points.isEmpty()) {
        painter.setPen(Qt::black);
        painter.drawText(rect().adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap, m_message);
        return;
    }

    // Legend above the lines.
    {
        int x = lines.left();
        int y = 2;
        auto entry = [&](const QColor &colour, const QString &text, bool bar) {
            // An entry that would be cut at the right goes to the second line.
            if (x > lines.left() && x + 18 + fm.horizontalAdvance(text) > width() - 4) {
                x = lines.left();
                y += fm.height() + 2;
            }
            if (bar)
                painter.fillRect(QRect(x, y, 14, fm.height() - 4), colour);
            else {
                painter.setPen(QPen(colour, 2));
                painter.drawLine(x, y + fm.height() / 2 - 2, x + 14, y + fm.height() / 2 - 2);
            }
            painter.setPen(Qt::black);
            painter.drawText(QRect(x + 18, y - 2, fm.horizontalAdvance(text) + 2, fm.height()), Qt::AlignVCenter, text);
            x += 18 + fm.horizontalAdvance(text) + 16;
        };
        entry(deviationColour(), m_deviationTitle + QStringLiteral(" (links)"), false);
        if (m_withValidity)
            entry(validColour(), QStringLiteral("Anteil gültiger Versuche in % (rechts)"), false);
        entry(attemptsColour(),
              m_daysPerPoint == 1 ? QStringLiteral("Versuche je Tag (unten)")
                                  : QStringLiteral("Versuche (unten); je Punkt bis zu %1 Trainingstage").arg(m_daysPerPoint),
              true);
    }

    // Scales.
    double topDeviation = 0;
    int mostAttempts = 0;
    for (const Point &d : m_points) {
        topDeviation = std::max(topDeviation, d.meanDeviation());
        mostAttempts = std::max(mostAttempts, d.attempts);
    }
    // The deviation scale reaches 10 % above the highest point and at least 1, with about one tick
    // per 35 px of height.
    const QVector<double> devTicks = charts::NiceTicks(0, std::max(1.0, topDeviation * 1.1),
                                                       std::max(2, lines.height() / 35));
    // At least the highest point, so its line never leaves the area even if the last tick is
    // lower.
    const double devTop = std::max(devTicks.isEmpty() ? 1.0 : devTicks.last(), topDeviation);
    const double devStep = devTicks.size() > 1 ? devTicks[1] - devTicks[0] : 1;
    const charts::Mapping dev(QRectF(0, 0, 1, devTop), lines);
    const charts::Mapping share(QRectF(0, 0, 1, 100), lines);
    // The bar scale has about one tick per 30 px and at least one attempt as its top.
    const QVector<double> barTicks = charts::NiceTicks(0, std::max(1, mostAttempts), std::max(1, bars.height() / 30));
    const double barTop = std::max(barTicks.isEmpty() ? 1.0 : barTicks.last(), double(mostAttempts));
    const charts::Mapping count(QRectF(0, 0, 1, barTop), bars);

    painter.setPen(QColor(230, 230, 230));
    for (double v : devTicks)
        painter.drawLine(QPointF(lines.left(), dev.y(v)), QPointF(lines.right(), dev.y(v)));
    painter.setPen(deviationColour().darker(120));
    for (double v : devTicks)
        painter.drawText(QRectF(0, dev.y(v) - fm.height() / 2.0, lines.left() - 6, fm.height()),
                         Qt::AlignRight | Qt::AlignVCenter, charts::TickText(v, devStep));
    if (m_withValidity) {
        painter.setPen(validColour().darker(130));
        for (double v : {0.0, 25.0, 50.0, 75.0, 100.0})
            painter.drawText(QRectF(lines.right() + 6, share.y(v) - fm.height() / 2.0, 40, fm.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, charts::TickText(v, 25));
    }
    painter.setPen(Qt::black);
    for (double v : barTicks)
        painter.drawText(QRectF(0, count.y(v) - fm.height() / 2.0, bars.left() - 6, fm.height()),
                         Qt::AlignRight | Qt::AlignVCenter, charts::TickText(v, 1));
    painter.setPen(ReadableOn(QColor(120, 120, 120), Qt::white));
    painter.drawRect(lines);
    painter.drawRect(bars);

    // Bars and date labels, as many labels as fit.
    const double slot = double(lines.width()) / m_points.size();
    // The label width is measured on one sample date plus 10 px of gap.
    const int labelWidth = fm.horizontalAdvance(velm_d::DateText(QDate(2000, 12, 28))) + 10;
    // Labels are thinned to every n-th point, e.g. 70 px labels on 8 px slots label every 9th
    // point.
    const int every = std::max(1, int(std::ceil(labelWidth / slot)));
    for (int i = 0; i < m_points.size(); ++i) {
        const double x = pointX(i);
        // Bars take 70 % of their slot but never less than one pixel.
        const double w = std::max(1.0, slot * 0.7);
        QColor bar = attemptsColour();
        if (i == m_hover)
            bar = bar.darker(130);
        // Each bar runs from its count's height down to the zero line of the bar scale.
        painter.fillRect(QRectF(x - w / 2, count.y(m_points[i].attempts), w, count.y(0) - count.y(m_points[i].attempts)),
                         bar);
        if (i % every == 0) {
            painter.setPen(Qt::black);
            painter.drawText(QRectF(x - labelWidth / 2.0, bars.bottom() + 4, labelWidth, fm.height()), Qt::AlignCenter,
                             velm_d::DateText(m_points[i].first));
        }
    }

    // The lines, with a dot per day while there is room for dots.
    auto drawSeries = [&](const charts::Mapping &map, const QColor &colour, auto value) {
        QPolygonF line;
        for (int i = 0; i < m_points.size(); ++i)
            line << QPointF(pointX(i), map.y(value(m_points[i])));
        painter.setPen(QPen(colour, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(line);
        // Dots are drawn only when each slot is at least 6 px wide; narrower slots get the bare
        // line.
        if (slot >= 6) {
            painter.setBrush(colour);
            for (const QPointF &p : line)
                painter.drawEllipse(p, 2.5, 2.5);
        }
    };
    drawSeries(dev, deviationColour(), [](const Point &d) { return d.meanDeviation(); });
    if (m_withValidity)
        drawSeries(share, validColour(), [](const Point &d) { return d.validShare(); });

    if (m_hover >= 0 && m_hover < m_points.size()) {
        const double x = pointX(m_hover);
        painter.setPen(QPen(QColor(90, 90, 90), 1, Qt::DotLine));
        painter.drawLine(QPointF(x, lines.top()), QPointF(x, bars.bottom()));
        // The swatches follow the readOut lines: none for the date line, then attempts, deviation
        // and, when shown, validity.
        QVector<QColor> swatches = {QColor(), attemptsColour(), deviationColour()};
        if (m_withValidity)
            swatches << validColour();
        charts::DrawTextBox(painter, QPoint(int(x) + 10, lines.top() + 4), readOut(m_hover), lines, swatches);
    }
}

// Repaints only when the cursor moves to another point, or off the lines area, where pointAt gives
// -1.
void ProgressChart::mouseMoveEvent(QMouseEvent *event)
{
    const int day = pointAt(event->position().toPoint().x());
    if (day != m_hover) {
        m_hover = day;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void ProgressChart::leaveEvent(QEvent *event)
{
    // Leaving the widget removes the hover line and readout box.
    m_hover = -1;
    update();
    QWidget::leaveEvent(event);
}

} // namespace velm
