/*
 * Builds a data module with its tables open for the data tests, plus free helpers that make,
 * append and read rows. The constructor creates the module first. For Storage::Club it then gets a
 * fresh PostgreSQL test database and points the module at its address, and only after that opens
 * the tables. addShooter and count need that open module, while zfRow, appendNumberedSeries,
 * column and rowsInFile work on whatever module, query or file they are given.
 */
#include "velm_d_fixture.h"
#include "data/ui/club_questions.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace velm;

namespace velmtest {

DataFixture::DataFixture(Storage storage) : data(std::make_unique<velm_d::TData>())
{
    if (storage == Storage::Club) {
        pg = std::make_unique<PgTestDatabase>();
        // When the club server is not ready, construction ends here with problem set: PrepareAlias
        // and the opening of the tables are skipped, so a test must check problem before touching
        // data.
        if (!pg->isReady()) {
            problem = pg->error();
            return;
        }
        data->setClubServer(pg->address());
    }
    data->PrepareAlias();
    velm_d::club::openTablesAsking(*data);
}

DataFixture::~DataFixture()
{
    // Releases the data module before the club database it was pointed at; env goes only
    // afterwards, when the member destructors run.
    data.reset();
    pg.reset();
}

velm_d::Shooter DataFixture::addShooter(const QString &name, const QString &vorname, int rounds)
{
    velm_d::Shooter s;
    s.name = name;
    s.vorname = vorname;
    s.trainingsrunden = rounds;
    // nummer is known only after the append, so the returned copy carries it while the table
    // received s without it.
    s.nummer = data->PersTable().append(s);
    return s;
}

int DataFixture::count(const QString &table) const
{
    QSqlQuery q(data->database());
    // The table name is pasted into the SQL text, so it must be a bare table name; -1 stands for a
    // failed query or no result row.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM ") + table) || !q.next())
        return -1;
    return q.value(0).toInt();
}

velm_d::ZfRow zfRow(double dev, const QDate &date, const QTime &time, bool valid, int target, bool blind)
{
    velm_d::ZfRow r;
    r.ergebnis = valid;
    // The mean lies dev percent above the target: target 100 and dev 5 give 100 * 1.05 = 105, dev
    // -10 gives 90.
    r.mittelwert = target * (1 + dev / 100.0);
    r.zfAzg = target;
    r.zfMin = dev;
    r.zfb = blind;
    r.datum = date;
    r.zeit = time;
    return r;
}

QStringList column(const velm_d::ResultQuery &q, const QString &field, int role)
{
    QStringList values;
    const int c = q.fieldIndex(field);
    for (int row = 0; row < q.rowCount(); ++row)
        values << q.data(q.index(row, c), role).toString();
    return values;
}

int rowsInFile(const QString &path, const QString &table)
{
    if (!QFileInfo(path).isFile())
        return -1;
    // The counter gives every call a connection name of its own, so a call never picks up a
    // connection registered by an earlier one.
    static int n = 0;
    const QString name = QStringLiteral("rows_in_file_%1").arg(++n);
    int rows = -1;
    {
        // db and the query live only in this block so that no handle to the connection remains
        // when removeDatabase runs below; otherwise Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Read-only, so counting cannot change the file the module under test writes.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT count(*) FROM ") + table) && q.next())
                rows = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

QString appendNumberedSeries(velm_d::TData &data, const velm_d::Shooter &shooter, int table, int series, int size)
{
    const QDate day(2026, 1, 5);
    const QTime time(12, 0);
    // table % 3 is negative for a negative table, so -1 and -2 fall to the default branch and give
    // AZG rows.
    switch (table % 3) {
    case 0: {
        QVector<velm_d::ZfRow> rows;
        for (int i = 0; i < size; ++i)
            rows << velm_d::ZfRow{true, double(series), size, double(i), false, day, time};
        data.AppendZfRows(shooter, rows);
        return QStringLiteral("zf");
    }
    case 1: {
        QVector<velm_d::PtRow> rows;
        for (int i = 0; i < size; ++i)
            rows << velm_d::PtRow{double(series), double(i), 0.0, size, 100, day, time};
        data.AppendPtRows(shooter, rows);
        return QStringLiteral("pt");
    }
    default: {
        QVector<velm_d::AzgRow> rows;
        for (int i = 0; i < size; ++i)
            rows << velm_d::AzgRow{double(series), size, day, time, QString::number(i), true};
        data.AppendAzgRows(shooter, rows);
        return QStringLiteral("azg");
    }
    }
}

} // namespace velmtest
