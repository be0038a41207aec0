#pragma once

#include "data/progress.h"

#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
namespace velm {

class ProgressChart;

// The tab "Verlauf" of the evaluation window: one shooter's progress per training day in one
// exercise, for one target weight or all of them, over a period that ends on the shooter's last
// training day in that exercise (the last twelve months unless chosen otherwise).
class ProgressPage : public QWidget {
    Q_OBJECT
public:
    explicit ProgressPage(QWidget *parent = nullptr);

    // The shooter whose days are shown; read when the page is next shown (at once when it is
    // in view).
    void setShooter(const QString &name, const QString &vorname);
    // Reads the days of the chosen exercise and target again and draws them.
    void refresh();

    velm_d::ResultKind kind() const;
    std::optional<int> target() const; // nullopt: all target weights
    // The first day shown; invalid: every day.
    QDate firstDay() const { return m_from; }
    const QVector<velm_d::DayProgress> &days() const { return m_days; }

    QComboBox *Uebung_ComboBox = nullptr;
    QComboBox *Vorgabe_ComboBox = nullptr;
    QComboBox *Zeitraum_ComboBox = nullptr;
    QLabel *Summe_Label = nullptr;
    ProgressChart *Chart = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void exerciseChanged();
    void targetChanged();
    void showDays();

    QString m_name;
    QString m_vorname;
    bool m_stale = true;
    QDate m_from;
    QVector<velm_d::TargetDay> m_sums;
    QVector<velm_d::DayProgress> m_days;
};

} // namespace velm
