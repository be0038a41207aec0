// One station of a club, as a process of its own, for the tests that run two stations on one
// club database at the same moment (tst_club_stations.cpp). It opens its tables when it reads
// "go" on stdin, so that two drivers started together also create the tables together.
//
//   club_station_driver HOST PORT DATABASE USER store STATION SERIES ROWS NAME/VORNAME...
//       stores SERIES series of ROWS ZF rows with courses, in turn for the shooters named
//       (found by name, created when missing). Every value of series s carries the marker
//       STATION * 1000 + s (Mittelwert, ZF_AZG, course samples), so a series can be told whole.
//   club_station_driver HOST PORT DATABASE USER edit RENAMES TOTAL NAME/VORNAME NAME/VORNAME NAME/VORNAME
//       while another station stores TOTAL rows: renames the first shooter RENAMES times (to Schulz1,
//       Schulz2, ...), deletes the second shooter's row and deletes five result rows of the
//       third, each step once the ZF table has grown by another 50 rows since the start.
//
//   club_station_driver HOST PORT DATABASE USER rounds COUNT NAME/VORNAME
//       counts COUNT training rounds of the shooter (created when missing), as fast as it can.
//   club_station_driver HOST PORT DATABASE USER signal-store NAME/VORNAME
//       ends on SIGTERM with the program's own signal handler, which cuts the club statement in flight.
//       After "ready" it reads one more line ("store") and then stores one series of 5 ZF rows;
//       it prints "kept N" (the rows of the station's own ZF table) and "marked 0|1".
//
// Prints "ready" once its tables are open, what it did ("renamed NAME", "deleted-shooter", "deleted-rows N", "stored N",
// "overlap N": steps taken while the other station had not yet stored everything) and every
// message box the program showed ("box: ..."). Exit code 0 when all went through without a box.

#include "app/velm_application.h"
#include "data/club_guard.h"
#include "data/club_push.h"
#include "data/result_queries.h"
#include "data/ui/club_questions.h"
#include "data/velm_d.h"
#include "shared/errors.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>
#include <cstdio>
#include <iostream>
#include <string>

using namespace velm;

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

qint64 zfRows(velm_d::TData &data)
{
    QSqlQuery q(data.database());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM ZF")) || !q.next())
        throw velm::Error(QStringLiteral("cannot count the ZF rows"));
    return q.value(0).toLongLong();
}

velm_d::Shooter shooterFor(velm_d::TData &data, const QString &pair, bool create)
{
    const QString name = pair.section(QLatin1Char('/'), 0, 0);
    const QString vorname = pair.section(QLatin1Char('/'), 1);
    for (const velm_d::Shooter &s : data.PersTable().rows())
        if (s.name == name && s.vorname == vorname)
            return s;
    if (!create)
        throw velm::Error(QStringLiteral("no shooter %1").arg(pair));
    velm_d::Shooter s;
    s.name = name;
    s.vorname = vorname;
    s.nummer = data.PersTable().append(s);
    return s;
}

void store(velm_d::TData &data, int station, int series, int rows, const QStringList &pairs)
{
    QVector<velm_d::Shooter> shooters;
    for (const QString &pair : pairs)
        shooters << shooterFor(data, pair, true);
    int stored = 0;
    for (int s = 0; s < series; ++s) {
        const int marker = station * 1000 + s;
        QVector<velm_d::ZfRow> batch;
        for (int i = 0; i < rows; ++i) {
            velm_d::ZfRow r;
            r.ergebnis = i % 3 != 0;
            r.mittelwert = marker;
            r.zfAzg = marker;
            r.zfMin = i / 10.0;
            r.datum = QDate(2026, 1, 1).addDays(s);
            r.zeit = QTime(8, 0).addSecs(station * 3600 + i * 4);
            r.course = velm_d::Course(400, quint16(marker));
            batch << r;
        }
        data.AppendZfRows(shooters[s % shooters.size()], batch);
        stored += rows;
    }
    say(QStringLiteral("stored %1").arg(stored));
}

void edit(velm_d::TData &data, int renames, const QStringList &pairs, qint64 otherStationsRows)
{
    const velm_d::Shooter renamed = shooterFor(data, pairs.value(0), false);
    const velm_d::Shooter removed = shooterFor(data, pairs.value(1), false);
    const velm_d::Shooter thinned = shooterFor(data, pairs.value(2), false);
    const qint64 start = zfRows(data);
    int overlap = 0;
    int step = 0;
    // Each step once the other station has stored another 50 rows (or has finished).
    auto waitForStep = [&] {
        ++step;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const qint64 now = zfRows(data);
            if (now - start >= step * 50 || now >= otherStationsRows || clock.elapsed() > 30000) {
                if (now < otherStationsRows)
                    ++overlap;
                return;
            }
            QThread::msleep(2);
        }
    };
    velm_d::Shooter s = renamed;
    for (int i = 1; i <= renames; ++i) {
        waitForStep();
        s.name = QStringLiteral("Schulz%1").arg(i);
        data.PersTable().update(s);
        say(QStringLiteral("renamed %1").arg(s.name));
    }
    waitForStep();
    data.PersTable().remove(removed.nummer);
    say(QStringLiteral("deleted-shooter"));
    waitForStep();
    velm_d::ResultQuery &query = data.ZFQuery();
    query.open(data.database(), velm_d::EvaluationStatement(velm_d::ResultKind::ZF, thinned.name, thinned.vorname));
    QVector<qint64> keys;
    for (int row = 0; row < 5 && row < query.rowCount(); ++row)
        keys << query.rowKey(row);
    int deleted = 0;
    for (qint64 key : keys)
        deleted += query.deleteRow(key);
    query.close();
    say(QStringLiteral("deleted-rows %1").arg(deleted));
    say(QStringLiteral("overlap %1").arg(overlap));
}

void countRounds(velm_d::TData &data, int count, const QString &pair)
{
    const velm_d::Shooter s = shooterFor(data, pair, true);
    std::optional<int> last;
    for (int i = 0; i < count; ++i)
        last = data.CountTrainingRound(s.nummer, s.name, s.vorname);
    say(QStringLiteral("counted %1, last %2").arg(count).arg(last.value_or(-1)));
}

void storeUntilSignalled(velm_d::TData &data, const QString &pair)
{
    const velm_d::Shooter s = shooterFor(data, pair, true);
    // The program's own handler, as main() installs it.
    VelmApplication::catchTerminationSignals();
    say(QStringLiteral("ready"));
    std::string line;
    std::getline(std::cin, line);
    QVector<velm_d::ZfRow> batch;
    for (int i = 0; i < 5; ++i) {
        velm_d::ZfRow r;
        r.mittelwert = 100 + i;
        r.zfAzg = 100;
        r.datum = QDate(2026, 12, 13);
        r.zeit = QTime(9, 0).addSecs(i * 4);
        batch << r;
    }
    data.AppendZfRows(s, batch);
    QSqlQuery q(data.localDatabase());
    say(QStringLiteral("kept %1").arg(q.exec(QStringLiteral("SELECT count(*) FROM ZF")) && q.next() ? q.value(0).toInt()
                                                                                                    : -1));
    say(QStringLiteral("marked %1").arg(velm_d::club::hasPendingRows(data.dataDirectory()) ? 1 : 0));
    say(QStringLiteral("terminated %1").arg(velm_d::club::terminationRequested() ? 1 : 0));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7) {
        std::fprintf(stderr, "usage: club_station_driver HOST PORT DATABASE USER store|edit ...\n");
        return 2;
    }
    int status = 0;
    {
        // A sandbox of its own: settings, program folder, message boxes recorded.
        velmtest::TestEnvironment env;
        std::string line;
        std::getline(std::cin, line);
        if (line != "go")
            return 2;
        try {
            velm_d::TData data;
            data.setClubServer(velm_d::club::ServerAddress{args[1], args[2].toInt(), args[3], args[4]});
            velm_d::club::openTablesAsking(data);
            if (!data.onClubDatabase())
                throw velm::Error(QStringLiteral("not on the club database"));
            const QString mode = args[5];
            if (mode != QLatin1String("signal-store"))
                say(QStringLiteral("ready"));
            if (mode == QLatin1String("signal-store") && args.size() >= 7)
                storeUntilSignalled(data, args[6]);
            else if (mode == QLatin1String("rounds") && args.size() >= 8)
                countRounds(data, args[6].toInt(), args[7]);
            else if (mode == QLatin1String("store") && args.size() >= 10)
                store(data, args[6].toInt(), args[7].toInt(), args[8].toInt(), args.mid(9));
            else if (mode == QLatin1String("edit") && args.size() >= 11)
                edit(data, args[6].toInt(), args.mid(8, 3), args[7].toLongLong());
            else
                throw velm::Error(QStringLiteral("unknown command"));
            data.CloseSession();
        } catch (const velm::Error &e) {
            say(QStringLiteral("error: ") + e.text().trimmed());
            status = 1;
        } catch (const std::exception &e) {
            say(QStringLiteral("error: ") + QString::fromLocal8Bit(e.what()));
            status = 1;
        }
        for (const auto &m : env.messages) {
            say(QStringLiteral("box: ") + QString(m.text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).trimmed());
            status = 1;
        }
    }
    return status;
}
