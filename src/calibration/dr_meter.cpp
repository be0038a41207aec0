/*
 * Draws a half-round panel meter whose state is Min, Max and Position. The setters keep the range
 * the right way round and the position inside it, and signal only a real change of position. After
 * every change the accessible description is refreshed to the text shown under the pivot.
 * paintEvent sizes the dial to the widget, measures the scale labels to reserve an outer ring for
 * them, and draws ticks, labels, pointer and position text inside that ring.
 */
#include "calibration/dr_meter.h"

#include <QPainter>
#include <QPainterPath>
#include <QVector>
#include <QtMath>
#include <utility>

namespace velm {

TDRMeter::TDRMeter(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TDRMeter"));
    // The minimum is the 233 × 129 size hint, and the policy keeps the widget at that size.
    setMinimumSize(sizeHint());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The dial sits on the button face colour of the dialog around it.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setAccessibleDescription(positionText());
}

void TDRMeter::normaliseRange()
{
    if (m_min > m_max)
        std::swap(m_min, m_max);
    // After a swap the position is clamped to the new ends; positionChanged is emitted only when
    // that moves it.
    const int clamped = qBound(m_min, m_position, m_max);
    if (clamped != m_position) {
        m_position = clamped;
        Q_EMIT positionChanged(m_position);
    }
    // The description and picture are refreshed even when the position stays, because the percent
    // text and the scale depend on the range.
    setAccessibleDescription(positionText());
    update();
}

void TDRMeter::setMin(int value)
{
    m_min = value;
    normaliseRange();
}

void TDRMeter::setMax(int value)
{
    m_max = value;
    normaliseRange();
}

void TDRMeter::setPosition(int value)
{
    // A rejected value neither repaints nor emits positionChanged.
    if (value < m_min || value > m_max || value == m_position)
        return;
    m_position = value;
    setAccessibleDescription(positionText());
    update();
    Q_EMIT positionChanged(m_position);
}

QString TDRMeter::positionText() const
{
    if (DisplayScale == DisplayScaleKind::Value)
        return QString::number(m_position);
    const int span = m_max - m_min;
    // Integer percent, truncated: range 10..13 at 12 gives 2 * 100 / 3 = 66 "%"; an empty range
    // gives "0 %".
    const int percent = span > 0 ? (m_position - m_min) * 100 / span : 0;
    return QString::number(percent) + QStringLiteral(" %");
}

QString TDRMeter::scaleLabel(int point) const
{
    // A ScalePoints below 1 counts as 1, which also prevents a division by zero.
    const int points = qMax(1, ScalePoints);
    if (DisplayScale == DisplayScaleKind::Percent)
        return QString::number(point * 100 / points);
    // Truncating integer steps: range 0..100 with 10 points labels point 3 as "30".
    return QString::number(m_min + (m_max - m_min) * point / points);
}

void TDRMeter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const int points = qMax(1, ScalePoints);
    const QRectF area = QRectF(rect()).adjusted(3, 3, -3, -3);
    const qreal textBand = ShowPosition ? 22.0 : 8.0;
    // For the 233 × 129 hint the area is 227 × 123, so the radius is min(113.5, 123 - 22) = 101.
    const qreal radius = qMin(area.width() / 2.0, area.height() - textBand);
    // The pivot lies one radius below the top, so the top of the arc touches the area's top edge.
    const QPointF pivot(area.center().x(), area.top() + radius);

    // The dial: a half disc with a band under the pivot for the position text.
    QPainterPath face;
    face.moveTo(pivot.x() - radius, pivot.y());
    // The arc starts at the left end (180°) and sweeps -180°, clockwise over the top, to the right
    // end; the two lines then close a rectangle under the pivot.
    face.arcTo(QRectF(pivot.x() - radius, pivot.y() - radius, 2 * radius, 2 * radius), 180, -180);
    face.lineTo(pivot.x() + radius, area.bottom());
    face.lineTo(pivot.x() - radius, area.bottom());
    face.closeSubpath();
    p.fillPath(face, FaceColor);

    // Angle 180° is the left end (Min), 0° the right end (Max).
    const auto pointAt = [&pivot](qreal degrees, qreal r) {
        const qreal a = qDegreesToRadians(degrees);
        return QPointF(pivot.x() + r * qCos(a), pivot.y() - r * qSin(a));
    };
    QFont font = p.font();
    // Scale font grows with the dial, radius 101 gives 11 px, never below 8 px.
    font.setPixelSize(qMax(8, int(radius / 9)));
    p.setFont(font);
    const QFontMetricsF metrics(font);
    // Labels on the outer ring, ticks inside them: the pointer ends at the ticks and never
    // covers a number. A label needs as much of the radius as it is wide at the ends of the
    // scale and as it is high at the top.
    struct Label {
        qreal degrees;
        QString text;
        QSizeF size;
        qreal reach;
    };
    QVector<Label> labels;
    qreal labelBand = 0;
    for (int i = 0; i <= points; ++i) {
        const qreal degrees = 180.0 - i * 180.0 / points;
        const QString text = scaleLabel(i);
        const QSizeF size(metrics.horizontalAdvance(text), metrics.height() * 0.8);
        const qreal a = qDegreesToRadians(degrees);
        // reach is half the label's extent along the radius: its width counts at the ends of the
        // scale, its height at the top. The widest reach, doubled, sets the ring kept for labels.
        const qreal reach = qAbs(qCos(a)) * size.width() / 2 + qAbs(qSin(a)) * size.height() / 2;
        labels.append({degrees, text, size, reach});
        labelBand = qMax(labelBand, 2 * reach);
    }
    // Tick ring: 4 px margin from the rim, the label ring, then a 3 px gap.
    const qreal tickRing = radius - 4 - labelBand - 3;
    p.setPen(QPen(ScaleColor, 1.5));
    // drawArc takes angles in sixteenths of a degree, so 180 * 16 is the upper half circle.
    p.drawArc(QRectF(pivot.x() - tickRing, pivot.y() - tickRing, 2 * tickRing, 2 * tickRing), 0, 180 * 16);
    // Twice as many ticks as intervals: even ticks are long and sit under the labels, odd ones are
    // short and halfway between.
    for (int i = 0; i <= 2 * points; ++i) {
        const qreal degrees = 180.0 - i * 90.0 / points;
        const bool major = i % 2 == 0;
        p.setPen(QPen(ScaleColor, major ? 2.0 : 1.0));
        p.drawLine(pointAt(degrees, tickRing), pointAt(degrees, tickRing - (major ? 9 : 5)));
    }
    p.setPen(FontColor);
    for (const Label &label : std::as_const(labels)) {
        // Each label's centre sits its own reach inside the rim margin, so its outer edge touches
        // radius - 4.
        const QPointF at = pointAt(label.degrees, radius - 4 - label.reach);
        p.drawText(QRectF(at - QPointF(label.size.width() / 2, metrics.height() / 2),
                          QSizeF(label.size.width(), metrics.height())),
                   Qt::AlignCenter, label.text);
    }

    // The pointer and its pivot.
    const int span = m_max - m_min;
    // 0 at Min and 1 at Max; an empty range leaves the pointer at the left end.
    const qreal fraction = span > 0 ? qreal(m_position - m_min) / span : 0.0;
    p.setPen(QPen(PointerColor, 3, Qt::SolidLine, Qt::RoundCap));
    // The pointer stops 2 px short of the tick ring, so it never reaches the labels.
    p.drawLine(pivot, pointAt(180.0 - 180.0 * fraction, tickRing - 2));
    p.setBrush(PointerColor);
    p.setPen(Qt::NoPen);
    p.drawEllipse(pivot, 5, 5);

    if (ShowPosition) {
        QFont bold = font;
        bold.setBold(true);
        bold.setPixelSize(qMax(10, int(textBand * 0.7)));
        p.setFont(bold);
        p.setPen(FontColor);
        // The position text is centred in the band from 4 px below the pivot to the bottom of the
        // area.
        p.drawText(QRectF(pivot.x() - radius, pivot.y() + 4, 2 * radius, area.bottom() - pivot.y() - 4), Qt::AlignCenter,
                   positionText());
    }
}

} // namespace velm
