#pragma once

#include "data/result_queries.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <optional>

namespace velm {

// A shooter's progress per training day: how many attempts, their mean deviation and the
// share of valid ones, per exercise and target weight. Read through an index that holds every
// field the sums need in day order, so that a period's figures touch only that period's
// entries and never the table's rows.
namespace velm_d {

// The sums of one target weight on one day.
struct TargetDay {
    int target = 0; // ZF and trigger weight: the target; plateau test: the trigger weight
    QDate day;
    int attempts = 0;
    double deviationSum = 0; // plateau test: the sums of the mean of the three phases
    int valid = 0;
};

// One training day as the chart and the export show it.
struct DayProgress {
    QDate day;
    int attempts = 0;
    double meanDeviation = 0; // percent
    int valid = 0;            // valid attempts (none for the plateau test, which judges none)
    double validShare() const { return attempts > 0 ? 100.0 * valid / attempts : 0.0; }
};

// Whether the exercise judges attempts valid or invalid (the plateau test does not).
bool HasValidity(ResultKind kind);
// The title of the deviation in the chart and the export.
QString DeviationTitle(ResultKind kind);

// The statement behind ReadTargetDays: the shooter's name and first name and the first day are
// bound.
QString ProgressStatement(ResultKind kind);
// Every target weight and day of one shooter in one exercise from the given day on (all days
// for an invalid date), ordered by day and target. Throws velm::Error with a German text when
// the table cannot be read.
QVector<TargetDay> ReadTargetDays(const QSqlDatabase &database, ResultKind kind, const QString &name, const QString &vorname,
                                  const QDate &from = {});
// The statement behind LastTrainingDay, bound as ProgressStatement without the day.
QString LastDayStatement(ResultKind kind);
// The shooter's last day with results in the exercise; invalid when there is none.
QDate LastTrainingDay(const QSqlDatabase &database, ResultKind kind, const QString &name, const QString &vorname);
// The target weights that occur, in increasing order.
QVector<int> TargetsOf(const QVector<TargetDay> &sums);
// The days, in date order, of one target weight or (nullopt) of all of them together.
QVector<DayProgress> DaysOf(const QVector<TargetDay> &sums, std::optional<int> target);

} // namespace velm_d

} // namespace velm
