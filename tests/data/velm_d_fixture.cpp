#include "velm_d_fixture.h"

#include <QSqlQuery>

namespace velmtest {

DataFixture::DataFixture() : data(std::make_unique<velm_d::TData>())
{
    data->PrepareAlias();
    data->OpenTables();
}

DataFixture::~DataFixture()
{
    data.reset();
}

velm_d::Shooter DataFixture::addShooter(const QString &name, const QString &vorname, int rounds)
{
    velm_d::Shooter s;
    s.name = name;
    s.vorname = vorname;
    s.trainingsrunden = rounds;
    s.nummer = data->PersTable().append(s);
    return s;
}

int DataFixture::count(const QString &table) const
{
    QSqlQuery q(data->database());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM ") + table) || !q.next())
        return -1;
    return q.value(0).toInt();
}

} // namespace velmtest
