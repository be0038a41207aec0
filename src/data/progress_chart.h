#pragma once

#include "data/chart_axes.h"
#include "data/progress.h"

#include <QWidget>
#include <optional>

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

    // The day drawn at a widget x position, or -1.
    int dayAt(int x) const;
    // The read-out of one day.
    QStringList readOut(int day) const;

    static QColor deviationColour() { return charts::SeriesColour(0); }
    static QColor validColour() { return charts::SeriesColour(2); }
    static QColor attemptsColour() { return QColor(150, 150, 150); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRect linesRect() const;
    QRect barsRect() const;
    double dayX(int day) const;

    QVector<velm_d::DayProgress> m_days;
    bool m_withValidity = true;
    QString m_deviationTitle;
    QString m_message;
    int m_hover = -1;
};
