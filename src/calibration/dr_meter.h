#pragma once

#include <QColor>
#include <QWidget>

namespace velm {

// An analogue panel meter: a half-round dial with a scale and a pointer that stands at
// Position within Min to Max, and the position as text under the pivot.
class TDRMeter : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Min READ Min WRITE setMin)
    Q_PROPERTY(int Max READ Max WRITE setMax)
    Q_PROPERTY(int Position READ Position WRITE setPosition NOTIFY positionChanged)
public:
    // Percent labels the scale 0 to 100 whatever the range; Value labels it with the range.
    enum class DisplayScaleKind { Value, Percent };

    explicit TDRMeter(QWidget *parent = nullptr);

    int Min() const { return m_min; }
    int Max() const { return m_max; }
    // A range the wrong way round is taken as given with its ends swapped; the position
    // is kept inside it.
    void setMin(int value);
    void setMax(int value);

    int Position() const { return m_position; }
    // Ignores values outside Min..Max and the current value; otherwise moves the pointer.
    void setPosition(int value);

    DisplayScaleKind DisplayScale = DisplayScaleKind::Percent;
    bool ShowPosition = true; // the position as text under the pivot
    int ScalePoints = 10;     // labelled intervals of the scale
    QColor ScaleColor = Qt::white;
    QColor PointerColor = Qt::red;
    QColor FontColor = Qt::white;
    QColor FaceColor = QColor(0, 0, 96); // the dial, under the white scale and text

    // The text shown under the pivot, "96 %" on the percent scale.
    QString positionText() const;

    QSize sizeHint() const override { return {233, 129}; }

Q_SIGNALS:
    void positionChanged(int position);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString scaleLabel(int point) const;
    void normaliseRange();

    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
};

} // namespace velm
