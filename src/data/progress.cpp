/*
 * Sums a shooter's results per day and target weight in SQL, then folds those sums into the
 * per-day figures the chart and the export show. sourceOf picks, per exercise, the table, the
 * shooter filter and the expressions that are summed. ProgressStatement and LastDayStatement build
 * their statements from it, and run prepares and executes them under a club::StatementGuard.
 * ReadTargetDays turns the rows into TargetDay values, and TargetsOf and DaysOf reduce those
 * values without touching the database again.
 */
#include "data/progress.h"

#include "data/club_guard.h"
#include "shared/errors.h"

#include <QMap>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace velm {

namespace velm_d {

bool HasValidity(ResultKind kind)
{
    return kind != ResultKind::PT;
}

QString DeviationTitle(ResultKind kind)
{
    return kind == ResultKind::PT ? QStringLiteral("Mittlere Abweichung der drei Phasen in %")
                                  : QStringLiteral("Mittlere Abweichung in %");
}

namespace {

// The table, the shooter's filter and the fields summed, per exercise.
struct Source {
    QString table;
    QString filter;
    QString target;
    QString deviation;
    QString valid;
};

Source sourceOf(ResultKind kind)
{
    switch (kind) {
    case ResultKind::ZF:
    case ResultKind::ZFB:
        // The ZFB flag is written into the filter as a literal TRUE or FALSE, so only the name,
        // the first name and (for the progress) the day are bound.
        return {QStringLiteral("ZF"),
                QStringLiteral("Name = ? AND Vorname = ? AND ZFB = %1")
                    .arg(kind == ResultKind::ZFB ? QStringLiteral("TRUE") : QStringLiteral("FALSE")),
                QStringLiteral("ZF_AZG"), QStringLiteral("ZFMin"), QStringLiteral("CASE WHEN Ergebnis THEN 1 ELSE 0 END")};
    case ResultKind::PT:
        // The mean of the three phase minima per attempt, so minima of 4, 5 and 6 add 5.0; the 3.0
        // keeps the division in floating point. valid is a constant 0 because the plateau test
        // judges no attempt.
        return {QStringLiteral("PT"), QStringLiteral("Name = ? AND Vorname = ?"), QStringLiteral("PT_AZG"),
                QStringLiteral("(PT1Min + PT2Min + PT3Min) / 3.0"), QStringLiteral("0")};
    case ResultKind::AZG:
        return {QStringLiteral("AZG"), QStringLiteral("Name = ? AND Vorname = ?"), QStringLiteral("AZG"),
                QStringLiteral("AZGMin"), QStringLiteral("CASE WHEN Ergebnis THEN 1 ELSE 0 END")};
    }
    return {};
}

QSqlQuery run(const QSqlDatabase &database, const QString &sql, const QVariantList &values)
{
    // A club server that answers nothing must not hold the window (the driver prepares on the
    // server too).
    const club::StatementGuard guard(database);
    QSqlQuery q(database);
    q.setForwardOnly(true);
    // Prepare and exec failures raise the same German text, followed by the driver's message.
    if (!q.prepare(sql))
        throw velm::Error(QStringLiteral("\r\nDer Verlauf kann nicht gelesen werden.\r\n") + q.lastError().text());
    // Values are bound in the order of the ? marks: name, first name, then the first day when
    // there is one.
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw velm::Error(QStringLiteral("\r\nDer Verlauf kann nicht gelesen werden.\r\n") + q.lastError().text());
    return q;
}

} // namespace

QString ProgressStatement(ResultKind kind)
{
    // Grouped in the order of the day indexes (shooter, [blind flag,] day, target), so that
    // SQLite walks the period's part of the index once and sorts nothing.
    const Source s = sourceOf(kind);
    // One row per day and target, so targets 10 and 12 on the same day give two rows. coalesce
    // turns a NULL sum into 0.
    return QStringLiteral(
               "SELECT %1, Datum, count(*), coalesce(sum(%2), 0), coalesce(sum(%3), 0) FROM %4 WHERE %5 AND Datum >= ? "
               "GROUP BY Datum, %1 ORDER BY Datum, %1")
        .arg(s.target, s.deviation, s.valid, s.table, s.filter);
}

QString LastDayStatement(ResultKind kind)
{
    const Source s = sourceOf(kind);
    // ISO date text sorts like the dates themselves, so max gives the latest day; with no rows it
    // returns one row holding NULL.
    return QStringLiteral("SELECT max(Datum) FROM %1 WHERE %2").arg(s.table, s.filter);
}

QDate LastTrainingDay(const QSqlDatabase &database, ResultKind kind, const QString &name, const QString &vorname)
{
    QSqlQuery q = run(database, LastDayStatement(kind), {name, vorname});
    // A NULL or empty value parses to an invalid QDate, so "no day" and "no rows" both give an
    // invalid date.
    return q.next() ? QDate::fromString(q.value(0).toString(), Qt::ISODate) : QDate();
}

QVector<TargetDay> ReadTargetDays(const QSqlDatabase &database, ResultKind kind, const QString &name, const QString &vorname,
                                  const QDate &from)
{
    // Dates are stored as ISO text: the empty text is before every day.
    QSqlQuery q = run(database, ProgressStatement(kind),
                      {name, vorname, from.isValid() ? from.toString(Qt::ISODate) : QString(QLatin1String(""))});
    QVector<TargetDay> sums;
    while (q.next()) {
        TargetDay d;
        d.target = q.value(0).toInt();
        d.day = QDate::fromString(q.value(1).toString(), Qt::ISODate);
        d.attempts = q.value(2).toInt();
        d.deviationSum = q.value(3).toDouble();
        d.valid = int(q.value(4).toDouble());
        sums << d;
    }
    return sums;
}

QVector<int> TargetsOf(const QVector<TargetDay> &sums)
{
    QVector<int> targets;
    // This skips only adjacent repeats; the rows are ordered by day first, so sort and unique do
    // the real deduplication: 10,12,10,12 becomes 10,10,12,12 and then 10,12.
    for (const TargetDay &d : sums)
        if (targets.isEmpty() || targets.last() != d.target)
            targets << d.target;
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    return targets;
}

QVector<DayProgress> DaysOf(const QVector<TargetDay> &sums, std::optional<int> target)
{
    // QMap keeps its keys sorted, so the days come out in date order; operator[] starts a new day
    // at zero.
    QMap<QDate, TargetDay> byDay;
    for (const TargetDay &d : sums) {
        if (target && d.target != *target)
            continue;
        TargetDay &day = byDay[d.day];
        day.attempts += d.attempts;
        day.deviationSum += d.deviationSum;
        day.valid += d.valid;
    }
    QVector<DayProgress> days;
    days.reserve(byDay.size());
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
        DayProgress p;
        p.day = it.key();
        p.attempts = it->attempts;
        // Weighted by attempts, not a mean of means: 3 attempts with sum 15 and 2 with sum 10 give
        // 25 / 5 = 5.0. A day with no attempts shows 0.
        p.meanDeviation = it->attempts > 0 ? it->deviationSum / it->attempts : 0.0;
        p.valid = it->valid;
        days << p;
    }
    return days;
}

} // namespace velm_d

} // namespace velm
