#include "data/progress.h"

#include "shared/errors.h"

#include <QMap>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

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

QString ProgressStatement(ResultKind kind)
{
    // Grouped in the order of the day indexes (shooter, [blind flag,] target, day), so that
    // SQLite walks the index once and sorts nothing.
    switch (kind) {
    case ResultKind::ZF:
    case ResultKind::ZFB:
        return QStringLiteral("SELECT ZF_AZG, Datum, count(*), total(ZFMin), total(Ergebnis <> 0) FROM ZF "
                              "WHERE Name = ? AND Vorname = ? AND ZFB = %1 GROUP BY ZF_AZG, Datum ORDER BY ZF_AZG, Datum")
            .arg(kind == ResultKind::ZFB ? 1 : 0);
    case ResultKind::PT:
        return QStringLiteral("SELECT PT_AZG, Datum, count(*), total((PT1Min + PT2Min + PT3Min) / 3.0), 0 FROM PT "
                              "WHERE Name = ? AND Vorname = ? GROUP BY PT_AZG, Datum ORDER BY PT_AZG, Datum");
    case ResultKind::AZG:
        return QStringLiteral("SELECT AZG, Datum, count(*), total(AZGMin), total(Ergebnis <> 0) FROM AZG "
                              "WHERE Name = ? AND Vorname = ? GROUP BY AZG, Datum ORDER BY AZG, Datum");
    }
    return {};
}

QVector<TargetDay> ReadTargetDays(const QSqlDatabase &database, ResultKind kind, const QString &name,
                                  const QString &vorname)
{
    const QString sql = ProgressStatement(kind);
    QSqlQuery q(database);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw velm::Error(QStringLiteral("\r\nDer Verlauf kann nicht gelesen werden.\r\n") + q.lastError().text());
    q.addBindValue(name);
    q.addBindValue(vorname);
    if (!q.exec())
        throw velm::Error(QStringLiteral("\r\nDer Verlauf kann nicht gelesen werden.\r\n") + q.lastError().text());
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
    for (const TargetDay &d : sums)
        if (targets.isEmpty() || targets.last() != d.target)
            targets << d.target;
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    return targets;
}

QVector<DayProgress> DaysOf(const QVector<TargetDay> &sums, std::optional<int> target)
{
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
        p.meanDeviation = it->attempts > 0 ? it->deviationSum / it->attempts : 0.0;
        p.valid = it->valid;
        days << p;
    }
    return days;
}

} // namespace velm_d
