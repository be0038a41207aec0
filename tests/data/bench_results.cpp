// By-hand benchmark of the best list and the evaluation window over a large ZF table (not
// run by CTest; no test depends on its timings).
//
//   data_bench_results DIRECTORY [ROWS]
//
// Fills DIRECTORY/ZF.db with ROWS generated attempts (default 1 000 000; kept between runs:
// a table that already holds rows is used as it is), then opens each page of the best
// list and the evaluation window of a shooter with many rows and of one with few, and
// prints how long the first screen took and how much memory the open page added.

#include "data/aw_form.h"
#include "data/bl_form.h"
#include "data/result_grid.h"
#include "data/velm_d.h"
#include "shared/globalv.h"
#include "shared/registry.h"
#include "shared/seams.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>

namespace {

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * 4096.0 / (1024.0 * 1024.0);
}

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// The time until the widget has painted its first screen, and the memory it added.
void measure(const QString &what, QWidget &shown, const std::function<void()> &open)
{
    const double before = residentMegabytes();
    QElapsedTimer clock;
    clock.start();
    open();
    shown.grab(); // paints every visible cell, as the first screen does
    const double ms = clock.nsecsElapsed() / 1e6;
    out() << QStringLiteral("%1: %2 ms, +%3 MB").arg(what, -46).arg(ms, 7, 'f', 1).arg(residentMegabytes() - before, 0, 'f', 2)
          << Qt::endl;
}

void generate(velm_d::TData &data, int rows)
{
    QSqlQuery q(data.database());
    if (q.exec(QStringLiteral("SELECT count(*) FROM ZF")) && q.next() && q.value(0).toInt() > 0) {
        out() << QStringLiteral("ZF holds %1 rows").arg(q.value(0).toInt()) << Qt::endl;
        return;
    }
    out() << QStringLiteral("generating %1 rows ...").arg(rows) << Qt::endl;
    // 30 % belong to one shooter (Meier, Anna); the rest to 200 others. Targets 50/100/200,
    // every seventh series blind, seven of ten attempts valid.
    q.prepare(QStringLiteral(
        "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < ? - 1) "
        "INSERT INTO ZF (Name, Vorname, Ergebnis, Mittelwert, ZF_AZG, ZFMin, ZFB, Datum, Zeit) "
        "SELECT CASE WHEN i < ? THEN 'Meier' ELSE 'Schuetze' || (i % 200) END, 'Anna', "
        "(abs(random()) % 10) < 7, 100.0, CASE i % 3 WHEN 0 THEN 50 WHEN 1 THEN 100 ELSE 200 END, "
        "(abs(random()) % 1000) / 10.0, (i / 7) % 2, "
        "date('2020-01-01', '+' || (i / 2000) || ' days'), "
        "printf('%02d:%02d:%02d', 8 + (i % 2000) / 180, (i % 180) / 3, (i % 3) * 20) FROM c"));
    q.addBindValue(rows);
    q.addBindValue(rows * 3 / 10);
    data.database().transaction();
    if (!q.exec())
        out() << q.lastError().text() << Qt::endl;
    data.database().commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        out() << QStringLiteral("Aufruf: data_bench_results VERZEICHNIS [ZEILEN]") << Qt::endl;
        return 1;
    }
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    globalf::SetMessageAnswerer([](const globalf::MessageRequest &r) {
        out() << r.text.trimmed() << Qt::endl;
        return globalf::MessageAnswer::Ok;
    });
    registry::writeString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DBInstallDir"), args[1]);
    velm_d::TData data;
    data.OpenTables();
    generate(data, args.size() > 2 ? args[2].toInt() : 1000000);

    TBL_Form best;
    best.show();
    out() << QStringLiteral("Best list (first opening runs all three pages):") << Qt::endl;
    best.hide();
    measure(QStringLiteral("  open the window (three pages)"), best, [&] { best.show(); });
    measure(QStringLiteral("  ZF mit Anzeige, 100 g"), best, [&] { best.AZG_ComboBox->setCurrentIndex(1); });
    best.BL_PageControl->setCurrentIndex(1);
    measure(QStringLiteral("  ZF ohne Anzeige, 200 g"), best, [&] { best.AZG_Combobox2->setCurrentIndex(2); });
    best.BL_PageControl->setCurrentIndex(0);
    measure(QStringLiteral("  ZF mit Anzeige, 50 g"), best, [&] { best.AZG_ComboBox->setCurrentIndex(0); });
    // For comparison: every matching row read at once, as a plain query model would.
    data.ZFQuery().setPaging(100000000, 1);
    measure(QStringLiteral("  ZF mit Anzeige, 50 g, every row at once"), best, [&] { best.AZG_ComboBoxChange(); });
    data.ZFQuery().setPaging(256, 16);
    best.AZG_ComboBoxChange();
    measure(QStringLiteral("  scroll to row 10 000 of ZF mit Anzeige"), best, [&] {
        best.ZFQ_DBGrid->scrollTo(best.ZFQ_DBGrid->model()->index(0, 0));
        while (best.ZFQ_DBGrid->model()->rowCount() < 10000 && best.ZFQ_DBGrid->model()->canFetchMore({}))
            best.ZFQ_DBGrid->model()->fetchMore({});
        best.ZFQ_DBGrid->scrollTo(best.ZFQ_DBGrid->model()->index(9999, 0));
    });
    best.hide();

    out() << QStringLiteral("Evaluation window:") << Qt::endl;
    TAW_Form evaluation;
    for (const auto &[name, rowsText] : {std::pair{QStringLiteral("Meier"), QStringLiteral("300 000 rows")},
                                         std::pair{QStringLiteral("Schuetze7"), QStringLiteral("3 500 rows")}}) {
        globalv::ActiveShooterName = name;
        globalv::ActiveShooterFirstName = QStringLiteral("Anna");
        measure(QStringLiteral("  open for a shooter with ") + rowsText, evaluation, [&] { evaluation.show(); });
        evaluation.hide();
    }
    return 0;
}
