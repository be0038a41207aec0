// The data figures of scripts/bench.sh, each through the program's own data module and
// windows, one figure per call so that every run starts in a fresh process:
//
//   velm-bench-data generate DIR ROWS   fills the tables in DIR: 201 shooters, ROWS ZF rows,
//                                       ROWS/10 plateau and ROWS/10 trigger-weight rows
//   velm-bench-data bestlist DIR        opens the best list: "ms <first screen> mb <added>"
//   velm-bench-data evaluation DIR      opens the evaluation of the busiest shooter (the same)
//   velm-bench-data progress DIR        turns that evaluation to its tab "Verlauf": "ms <first drawing>"
//   velm-bench-data store DIR           stores a series of 20 ZF rows with their courses: "ms <time>"
//   velm-bench-data delete DIR          deletes one ZF row from the evaluation: "ms <time>"
//   velm-bench-data rename DIR          renames a shooter (and back, untimed): "ms <time>"
//
// DIR may instead name a club database, postgresql://USER@HOST:PORT/DATABASE (password from
// PGPASSFILE, as for the program). There `generate` creates the database and fills it with
// the same rows in multi-row INSERTs of a thousand rows each: it is only the
// setup, which series by series through the writer would take many minutes.
//
// The generated data: 30 % of the ZF rows belong to one shooter (Meier, Anna), the rest to
// 200 others, in series of 20 rows over ten years; targets 50, 100, 200 g in turn, every
// seventh series blind, seven of ten attempts valid.

#include "data/club_connection.h"
#include "data/ui/aw_form.h"
#include "data/ui/bl_form.h"
#include "data/ui/progress_page.h"
#include "data/velm_d.h"
#include "shared/globalv.h"
#include "shared/registry.h"
#include "shared/seams.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>

using namespace velm;

namespace {

constexpr int kSeriesLength = 20;
constexpr int kOtherShooters = 200;
const QString kBusyName = QStringLiteral("Meier");
const QString kFirstName = QStringLiteral("Anna");
const QString kRenamed = QStringLiteral("Schuetze007");

QString otherName(int i)
{
    return QStringLiteral("Schuetze%1").arg(i, 3, 10, QLatin1Char('0'));
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * 4096.0 / (1024.0 * 1024.0);
}

double millisecondsOf(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

velm_d::Shooter shooterNamed(velm_d::TData &data, const QString &name)
{
    for (const velm_d::Shooter &s : data.PersTable().rows())
        if (s.name == name && s.vorname == kFirstName)
            return s;
    throw std::runtime_error(qPrintable(QStringLiteral("no shooter %1 in the tables").arg(name)));
}

velm_d::ZfRow zfRow(QRandomGenerator &random, int target, bool blind, const QDate &date, const QTime &time)
{
    velm_d::ZfRow r;
    r.ergebnis = random.bounded(10) < 7;
    // Valid attempts deviate up to 5 %, the others 5 to 40 %.
    r.zfMin = r.ergebnis ? random.bounded(50) / 10.0 : 5.1 + random.bounded(350) / 10.0;
    r.mittelwert = target * (1.0 + (random.bounded(2) ? r.zfMin : -r.zfMin) / 100.0);
    r.mittelwert = qRound(r.mittelwert * 10.0) / 10.0;
    r.zfAzg = target;
    r.zfb = blind;
    r.datum = date;
    r.zeit = time;
    return r;
}

// Rows written straight into a club database, a thousand to a statement; the values are
// bound as the writer binds them.
class BulkWriter {
public:
    BulkWriter(QSqlDatabase db, const QString &table, const QStringList &columns)
        : m_db(db), m_table(table), m_columns(columns)
    {
    }
    void add(const QVariantList &row)
    {
        m_rows << row;
        if (m_rows.size() == 1000)
            finish();
    }
    // Writes what is left.
    void finish()
    {
        if (m_rows.isEmpty())
            return;
        const QString marks = QStringLiteral("(") + QStringList(m_columns.size(), QStringLiteral("?")).join(QLatin1Char(','))
                              + QStringLiteral(")");
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                      .arg(m_table, m_columns.join(QLatin1Char(',')),
                           QStringList(m_rows.size(), marks).join(QLatin1Char(','))));
        for (const QVariantList &row : m_rows)
            for (const QVariant &v : row)
                q.addBindValue(v);
        if (!q.exec())
            throw std::runtime_error(qPrintable(q.lastError().text()));
        m_rows.clear();
    }

private:
    QSqlDatabase m_db;
    QString m_table;
    QStringList m_columns;
    QVector<QVariantList> m_rows;
};

int generate(velm_d::TData &data, int rows)
{
    if (!data.PersTable().isEmpty()) {
        std::fprintf(stderr, "the tables in %s hold data already\n", qPrintable(data.dataDirectory()));
        return 1;
    }
    const bool club = data.onClubDatabase();
    // Only the generator writes without waiting for the disk: it fills the tables once, and
    // the figures are measured with the program's own settings.
    QSqlQuery pragma(data.database());
    if (!club)
        for (const char *schema : {"pers_db", "zf_db", "pt_db", "azg_db"})
            pragma.exec(QStringLiteral("PRAGMA %1.synchronous = OFF").arg(QLatin1String(schema)));

    QVector<velm_d::Shooter> shooters;
    auto addShooter = [&](const QString &name) {
        velm_d::Shooter s;
        s.name = name;
        s.vorname = kFirstName;
        s.sportverein = QStringLiteral("SV Benchmark");
        s.geburtsdatum = QDate(1980, 1, 1).addDays(shooters.size() * 37);
        s.nummer = data.PersTable().append(s);
        shooters << s;
    };
    addShooter(kBusyName);
    for (int i = 1; i <= kOtherShooters; ++i)
        addShooter(otherName(i));

    const auto isoDate = [](const QDate &d) { return d.toString(Qt::ISODate); };
    const auto isoTime = [](const QTime &t) { return t.toString(QStringLiteral("HH:mm:ss")); };
    std::optional<BulkWriter> zfBulk, ptBulk, azgBulk;
    if (club) {
        zfBulk.emplace(data.database(), QStringLiteral("ZF"),
                       QStringList{QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("Ergebnis"),
                                   QStringLiteral("Mittelwert"), QStringLiteral("ZF_AZG"), QStringLiteral("ZFMin"),
                                   QStringLiteral("ZFB"), QStringLiteral("Datum"), QStringLiteral("Zeit")});
        ptBulk.emplace(data.database(), QStringLiteral("PT"),
                       QStringList{QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("PT1Min"),
                                   QStringLiteral("PT2Min"), QStringLiteral("PT3Min"), QStringLiteral("PTHoehe"),
                                   QStringLiteral("PT_AZG"), QStringLiteral("Datum"), QStringLiteral("Zeit")});
        azgBulk.emplace(data.database(), QStringLiteral("AZG"),
                        QStringList{QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("AZGMin"),
                                    QStringLiteral("AZG"), QStringLiteral("Datum"), QStringLiteral("Zeit"),
                                    QStringLiteral("Bemerkung"), QStringLiteral("Ergebnis")});
    }

    QRandomGenerator random(20240607);
    const QDate first(2015, 1, 1);
    const int days = 3650;
    const int series = (rows + kSeriesLength - 1) / kSeriesLength;
    const int targets[] = {50, 100, 200};
    int others = 0;
    for (int s = 0; s < series; ++s) {
        const velm_d::Shooter &shooter = s % 10 < 3 ? shooters[0] : shooters[1 + others++ % kOtherShooters];
        const QDate date = first.addDays(qint64(s) * days / qMax(series, 1));
        const QTime start = QTime(8, 0).addSecs((s % 400) * 90);
        const int target = targets[(s / 3) % 3];
        const bool blind = s % 7 == 6;
        QVector<velm_d::ZfRow> batch;
        const int n = qMin(kSeriesLength, rows - s * kSeriesLength);
        for (int i = 0; i < n; ++i)
            batch << zfRow(random, target, blind, date, start.addSecs(i * 3));
        if (!club) {
            data.AppendZfRows(shooter, batch);
            continue;
        }
        for (const velm_d::ZfRow &r : batch)
            zfBulk->add({shooter.name, shooter.vorname, r.ergebnis, r.mittelwert, r.zfAzg, r.zfMin, r.zfb, isoDate(r.datum),
                         isoTime(r.zeit)});
    }
    // Plateau and trigger-weight results: a tenth as many, in runs of ten.
    const int runs = rows / 10 / 10;
    for (int s = 0; s < runs; ++s) {
        const velm_d::Shooter &shooter = shooters[s % shooters.size()];
        const QDate day = first.addDays(qint64(s) * days / qMax(runs, 1));
        QVector<velm_d::PtRow> pt;
        QVector<velm_d::AzgRow> azg;
        for (int i = 0; i < 10; ++i) {
            velm_d::PtRow p;
            p.pt1Min = random.bounded(300) / 10.0;
            p.pt2Min = random.bounded(300) / 10.0;
            p.pt3Min = random.bounded(300) / 10.0;
            p.ptHoehe = 50 + 10 * (s % 4);
            p.ptAzg = targets[s % 3];
            p.datum = day;
            p.zeit = QTime(9, 0).addSecs(i * 20);
            pt << p;
            velm_d::AzgRow a;
            a.ergebnis = random.bounded(10) < 7;
            a.azgMin = random.bounded(200) / 10.0;
            a.azg = 60 + 10 * i;
            a.datum = day;
            a.zeit = QTime(10, 0).addSecs(i * 20);
            azg << a;
        }
        if (!club) {
            data.AppendPtRows(shooter, pt);
            data.AppendAzgRows(shooter, azg);
            continue;
        }
        for (const velm_d::PtRow &p : pt)
            ptBulk->add({shooter.name, shooter.vorname, p.pt1Min, p.pt2Min, p.pt3Min, p.ptHoehe, p.ptAzg, isoDate(p.datum),
                         isoTime(p.zeit)});
        for (const velm_d::AzgRow &a : azg)
            azgBulk->add({shooter.name, shooter.vorname, a.azgMin, a.azg, isoDate(a.datum), isoTime(a.zeit), a.bemerkung,
                          a.ergebnis});
    }
    if (club) {
        zfBulk->finish();
        ptBulk->finish();
        azgBulk->finish();
        // What the server's autovacuum would have done long before a club had ten years of rows.
        if (!pragma.exec(QStringLiteral("VACUUM ANALYZE PersData, ZF, PT, AZG, Verlauf")))
            throw std::runtime_error(qPrintable(pragma.lastError().text()));
    }
    std::printf("generated %d ZF rows, %d plateau and %d trigger-weight rows for %d shooters\n", rows, runs * 10, runs * 10,
                int(shooters.size()));
    return 0;
}

// A club database named as postgresql://USER@HOST:PORT/DATABASE; nullopt for a folder.
std::optional<velm_d::club::ServerAddress> clubAddress(const QString &argument)
{
    if (!argument.startsWith(QLatin1String("postgresql://")))
        return std::nullopt;
    const QUrl url(argument);
    return velm_d::club::ServerAddress{url.host(), url.port(5432), url.path().mid(1), url.userName()};
}

// Creates the club database when the server does not have it yet.
void createDatabase(const velm_d::club::ServerAddress &address)
{
    const QString name = QStringLiteral("bench_maintenance");
    {
        velm_d::club::ServerAddress maintenance = address;
        maintenance.database = QStringLiteral("postgres");
        const QString error = velm_d::club::openConnection(name, maintenance);
        if (!error.isEmpty())
            throw std::runtime_error(qPrintable(error.trimmed()));
        QSqlQuery q(QSqlDatabase::database(name, false));
        q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
        q.addBindValue(address.database);
        if (!q.exec())
            throw std::runtime_error(qPrintable(q.lastError().text()));
        // The name comes from the bench script, never from a user.
        if (!q.next() && !q.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(address.database)))
            throw std::runtime_error(qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
}

// Qt's fonts, style and first paint are paid by the main window long before a user opens a
// result window; a plain table shown once pays them here.
void warmUp()
{
    QStandardItemModel model(30, 8);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 8; ++c)
            model.setItem(r, c, new QStandardItem(QStringLiteral("%1,%2").arg(r).arg(c)));
    QTableView view;
    view.setModel(&model);
    view.resize(900, 600);
    view.show();
    view.grab();
    view.hide();
}

// The first screen: the window shown and every visible cell painted.
void measureOpening(QWidget &window)
{
    warmUp();
    const double before = residentMegabytes();
    const double ms = millisecondsOf([&] {
        window.show();
        window.grab();
    });
    std::printf("ms %.2f mb %.2f\n", ms, residentMegabytes() - before);
    window.hide();
}

void store(velm_d::TData &data)
{
    const velm_d::Shooter shooter = shooterNamed(data, kBusyName);
    QRandomGenerator random(7);
    QVector<velm_d::ZfRow> rows;
    const QTime now = QTime::currentTime();
    for (int i = 0; i < kSeriesLength; ++i) {
        rows << zfRow(random, 100, false, QDate::currentDate(), now);
        // The force course each attempt keeps: 400 samples of a pull to the target and held.
        velm_d::Course course(400);
        for (int s = 0; s < course.size(); ++s)
            course[s] = quint16(std::min(s, 200) / 2 + random.bounded(5));
        rows.last().course = course;
    }
    std::printf("ms %.2f\n", millisecondsOf([&] { data.AppendZfRows(shooter, rows); }));
}

void deleteOne(velm_d::TData &data)
{
    // As the evaluation window does: the grid shows a shooter's rows, one of them goes.
    velm_d::ResultQuery &query = data.ZFQuery();
    query.open(data.database(), velm_d::EvaluationStatement(velm_d::ResultKind::ZF, otherName(3), kFirstName));
    const qint64 key = query.rowKey(0);
    if (key == 0)
        throw std::runtime_error("no row to delete");
    std::printf("ms %.2f\n", millisecondsOf([&] {
                    if (query.deleteRow(key) != 1)
                        throw std::runtime_error("the row was not deleted");
                }));
    query.close();
}

void rename(velm_d::TData &data)
{
    const velm_d::Shooter before = shooterNamed(data, kRenamed);
    velm_d::Shooter after = before;
    after.name = kRenamed + QStringLiteral("b");
    std::printf("ms %.2f\n", millisecondsOf([&] { data.PersTable().update(after); }));
    data.PersTable().update(before);
}

int usage()
{
    std::fprintf(stderr, "usage: velm-bench-data generate|bestlist|evaluation|progress|store|delete|rename DIR [ROWS]\n");
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return usage();
    const QString command = args[1];
    // Settings of its own, so that the program's are never touched.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    globalf::SetMessageAnswerer([](const globalf::MessageRequest &r) {
        std::fprintf(stderr, "%s\n", qPrintable(r.text.trimmed()));
        return globalf::MessageAnswer::Ok;
    });
    const std::optional<velm_d::club::ServerAddress> club = clubAddress(args[2]);
    // A club session keeps nothing of its own in the data folder but may open it.
    QTemporaryDir clubFolder;
    registry::writeString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DBInstallDir"),
                          club ? clubFolder.path() : args[2]);
    try {
        if (club && command == QLatin1String("generate"))
            createDatabase(*club);
        velm_d::TData data;
        if (club)
            data.setClubServer(club);
        data.OpenTables();
        if (club && !data.onClubDatabase())
            throw std::runtime_error("the club database could not be opened");
        if (command == QLatin1String("generate")) {
            if (args.size() < 4)
                return usage();
            return generate(data, args[3].toInt());
        }
        if (command == QLatin1String("bestlist")) {
            TBL_Form best;
            measureOpening(best);
        } else if (command == QLatin1String("evaluation")) {
            globalv::ActiveShooterName = kBusyName;
            globalv::ActiveShooterFirstName = kFirstName;
            TAW_Form evaluation;
            measureOpening(evaluation);
        } else if (command == QLatin1String("progress")) {
            globalv::ActiveShooterName = kBusyName;
            globalv::ActiveShooterFirstName = kFirstName;
            TAW_Form evaluation;
            warmUp();
            evaluation.show();
            evaluation.grab();
            // Every training day of ten years summed from the index and drawn.
            std::printf("ms %.2f\n", millisecondsOf([&] {
                            evaluation.AW_PageControl->setCurrentWidget(evaluation.Verlauf_Page);
                            evaluation.grab();
                        }));
            evaluation.hide();
        } else if (command == QLatin1String("store")) {
            store(data);
        } else if (command == QLatin1String("delete")) {
            deleteOne(data);
        } else if (command == QLatin1String("rename")) {
            rename(data);
        } else {
            return usage();
        }
        data.CloseSession();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
