#include "ag_fixture.h"

#include "exercises/ag_params.h"
#include "exercises/ag_exercise.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <functional>

namespace velmtest {

namespace {

void withAzgFile(const velm_d::TData &data, const std::function<void(QSqlDatabase &)> &work)
{
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(data.tableFilePath(QStringLiteral("AZG.db")));
        db.open();
        work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

AgFixture::AgFixture()
{
    ag::ResetProgramRandom();
    agparams::StartWeight = 50;
    agparams::EndWeight = 100;
    agparams::WeightStep = 10;
    agparams::AttemptsPerWeight = 10;
}

QVector<StoredAzgRow> AgFixture::storedAzgRows() const
{
    QVector<StoredAzgRow> rows;
    withAzgFile(*data, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral(
                "SELECT Name, Vorname, Ergebnis, AZG, AZGMin, Datum, Zeit, Bemerkung FROM AZG ORDER BY Nr")))
            qWarning() << q.lastError().text();
        while (q.next()) {
            StoredAzgRow r;
            r.name = q.value(0).toString();
            r.vorname = q.value(1).toString();
            r.ergebnis = q.value(2).toInt() != 0;
            r.azg = q.value(3).toInt();
            r.azgMin = q.value(4).toDouble();
            r.datum = q.value(5).toString();
            r.zeit = q.value(6).toString();
            r.bemerkung = q.value(7).toString();
            r.bemerkungNull = q.value(7).isNull();
            rows << r;
        }
    });
    return rows;
}

bool AgFixture::execOnAzgFile(const QString &sql) const
{
    bool ok = false;
    withAzgFile(*data, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        ok = q.exec(sql);
        if (!ok)
            qWarning() << q.lastError().text();
    });
    return ok;
}

int DefinedDrawing::draw(int m)
{
    state = state * 134775813u + 1u;
    return int((std::uint64_t(state) * std::uint64_t(m)) >> 32);
}

QVector<int> DefinedDrawing::order(int start, int end, int step)
{
    const int n = (end - start) / step;
    QVector<int> left;
    for (int i = 0; i <= n; ++i)
        left << start + i * step;
    QVector<int> drawn;
    for (;;) {
        const int count = int(std::count_if(left.begin(), left.end(), [](int w) { return w != 0; }));
        int i;
        do
            i = draw(n + 1);
        while (left[i] == 0 && count != 0);
        if (count == 0)
            return drawn;
        drawn << left[i];
        left[i] = 0;
    }
}

zf::Attempt attemptAt(int rowNumber, int target, int tailSum)
{
    std::array<int, zf::kTailCount> tail{};
    for (int i = 0; i < zf::kTailCount; ++i)
        tail[i] = tailSum / zf::kTailCount + (i < tailSum % zf::kTailCount ? 1 : 0);
    return zf::EvaluateTail(tail, target, rowNumber);
}

} // namespace velmtest
