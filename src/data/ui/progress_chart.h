#pragma once

#include "data/progress.h"
#include "data/ui/chart_axes.h"

#include <QWidget>
#include <optional>

namespace velm {

// The progress of one shooter, one training day beside the other: above, the mean deviation
// (left scale) and the share of valid attempts (right scale); below, the number of attempts
// of each day. The pointer reads out the day under it.
class ProgressChart : public QWidget {
    Q_OBJECT
public:
    explicit ProgressChart(QWidget *parent = nullptr);

    // withValidity: draw the share of valid attempts (not for the plateau test).
    void setDays(const QVector<velm_d::DayProgress> &days, bool withValidity, const QString &deviationTitle);
    void showMessage(const QString &text);

    const QVector<velm_d::DayProgress> &days() const { return m_days; }
    bool withValidity() const { return m_withValidity; }
    QString message() const { return m_message; }

    // What one point of the chart stands for: a training day, or where there are more days
    // than the width shows apart, several neighbouring days together.
    struct Point {
        QDate first, last;
        int days = 0;
        int attempts = 0;
        double deviationSum = 0;
        int valid = 0;
        double meanDeviation() const { return attempts > 0 ? deviationSum / attempts : 0.0; }
        double validShare() const { return attempts > 0 ? 100.0 * valid / attempts : 0.0; }
    };
    // The points for the chart's present width; daysPerPoint is 1 unless days are combined.
    const QVector<Point> &points() const { return m_points; }
    int daysPerPoint() const { return m_daysPerPoint; }
    // The point drawn at a widget x position, or -1.
    int pointAt(int x) const;
    // The read-out of one point.
    QStringList readOut(int point) const;

    static QColor deviationColour() { return charts::SeriesColour(0); }
    static QColor validColour() { return charts::SeriesColour(2); }
    static QColor attemptsColour() { return QColor(150, 150, 150); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRect linesRect() const;
    QRect barsRect() const;
    double pointX(int point) const;
    void makePoints();

    QVector<velm_d::DayProgress> m_days;
    QVector<Point> m_points;
    int m_daysPerPoint = 1;
    bool m_withValidity = true;
    QString m_deviationTitle;
    QString m_message;
    int m_hover = -1;
};

} // namespace velm
