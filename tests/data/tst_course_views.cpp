/*
 * Drives the results window, its course chart, the progress page and the CSV export against a
 * fixture database, with German number and date formats set for each test. The helpers build
 * courses from a seed, so a test can recompute the course a row should show. They also build
 * attempt rows with or without a course, and parse an exported CSV back into rows and fields.
 * Station adds one shooter and marks it active before any form is built. Tests that install a
 * global hook, such as a main-window port or a modal runner, remove it before they end, so it
 * cannot reach later tests.
 */
#include "velm_d_fixture.h"

#include "data/csv_export.h"
#include "data/ui/aw_form.h"
#include "data/ui/course_chart.h"
#include "data/ui/progress_chart.h"
#include "data/ui/progress_page.h"
#include "data/ui/result_grid.h"
#include "shared/globalv.h"
#include "shared/seams.h"
#include "shared/ui/user_doors.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>

using namespace velm;

using velm_d::AzgRow;
using velm_d::Course;
using velm_d::DayProgress;
using velm_d::PtRow;
using velm_d::ResultKind;
using velm_d::ZfRow;

namespace {

// Step i holds (seed*13 + i*7) mod 900, so every value stays below 900 and different seeds give
// different courses. For example, seed 10 at step 199 gives (130 + 1393) mod 900 = 623.
Course course(int length, int seed)
{
    Course c(length);
    for (int i = 0; i < length; ++i)
        c[i] = quint16((seed * 13 + i * 7) % 900);
    return c;
}

ZfRow zf(double deviation, const QDate &day, const QTime &time, bool valid, int target, bool blind = false,
         bool withCourse = true)
{
    ZfRow r = velmtest::zfRow(deviation, day, time, valid, target, blind);
    if (withCourse)
        r.course = course(400, int(deviation * 10));
    return r;
}

// One shooter with results on two days; the active one.
struct Station : velmtest::DataFixture {
    // Each test constructs this before its TAW_Form, so the global active-shooter state is already
    // set when the form is built.
    Station()
    {
        anna = addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        globalv::ActiveShooterName = anna.name;
        globalv::ActiveShooterFirstName = anna.vorname;
        globalv::ShooterActive = true;
    }
    velm_d::Shooter anna;
};

// Two consecutive days, so per-day grouping has two separate days and the period tests can count
// back from the later one.
const QDate kMonday(2026, 12, 7);
const QDate kTuesday(2026, 12, 8);

// A CSV file as a spreadsheet reads it: byte order mark, CR LF lines, semicolons, quotes.
QVector<QStringList> readCsv(const QByteArray &bytes)
{
    QByteArray body = bytes;
    // Without the three-byte mark the result is empty, so a file written without it fails every
    // comparison instead of being parsed.
    if (!body.startsWith("\xEF\xBB\xBF"))
        return {};
    const QString text = QString::fromUtf8(body.mid(3));
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    // A small state machine. Inside quotes, semicolons and line breaks are kept as text. Outside
    // quotes, a semicolon ends a field and CR LF ends a row. A lone LF, or a CR without LF, stays
    // in the field, and a last line without CR LF is not returned.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote inside quotes is one literal quote: "a""b" reads as a"b.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

} // namespace

class CourseViewsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected texts use the German decimal comma ("1,000 s") and day.month.year dates.
    // cleanup restores the C locale so the setting does not carry into other test binaries'
    // assumptions within this process.
    void init() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Each case gives a range, the most ticks allowed and the round ticks expected inside it. For
    // example, 0 to 230 with at most 5 gives a step of 50 and ticks 0 to 200. A range with no
    // width gives no ticks.
    void ticksAreRound_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<int>("most");
        QTest::addColumn<QVector<double>>("ticks");
        QTest::newRow("two seconds") << 0.0 << 2.0 << 8 << QVector<double>{0, 0.5, 1, 1.5, 2};
        QTest::newRow("grams") << 0.0 << 230.0 << 5 << QVector<double>{0, 50, 100, 150, 200};
        QTest::newRow("zoomed") << 1.93 << 2.0 << 4 << QVector<double>{1.94, 1.96, 1.98, 2.0};
        QTest::newRow("nothing to span") << 5.0 << 5.0 << 4 << QVector<double>{};
    }
    void ticksAreRound()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(int, most);
        QFETCH(QVector<double>, ticks);
        const QVector<double> got = charts::NiceTicks(low, high, most);
        QCOMPARE(got.size(), ticks.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(qAbs(got[i] - ticks[i]) < 1e-9, qPrintable(QString::number(got[i])));
    }

    // Selecting rows shows their courses laid over each other, each in its own colour, with
    // the target and the verdict's window; the read-out gives each course's value.
    void selectedRowsShowTheirCourses()
    {
        Station s;
        s.data->AppendZfRows(s.anna, {zf(1.0, kMonday, QTime(9, 0), true, 100), zf(2.0, kMonday, QTime(9, 1), true, 100),
                                      zf(3.0, kMonday, QTime(9, 2), false, 100, false, false)});
        TAW_Form form;
        form.show();
        QVERIFY(form.Kraft_Panel->isVisible());
        // The query stands on its first row: its course is shown.
        QCOMPARE(form.Kraft_Chart->traces().size(), 1);
        // The first row's deviation is 1.0, so its course is course(400, 10).
        QCOMPARE(form.Kraft_Chart->traces()[0].course, course(400, 10));
        QCOMPARE(form.Kraft_Chart->traces()[0].label, QStringLiteral("Nr 1, 07.12.2026 09:00:00"));

        // Select adds row 1 to the row already selected, so two traces follow. The guide's window
        // covers steps 390 to 399, the last ten of 400.
        form.ZF_Grid->selectionModel()->select(form.ZF_Grid->model()->index(1, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QVector<CourseChart::Trace> traces = form.Kraft_Chart->traces();
        QCOMPARE(traces.size(), 2);
        QCOMPARE(traces[1].course, course(400, 20));
        QCOMPARE(traces[1].guide.kind, velm_d::CourseGuide::Kind::Target);
        QCOMPARE(traces[1].guide.target, 100);
        QCOMPARE(traces[1].guide.tailFirst, 390);
        QCOMPARE(traces[1].guide.tailLast, 399);
        QVERIFY(CourseChart::traceColour(0) != CourseChart::traceColour(1));
        // 400 steps span 2.0 s, 5 ms a step, so step 200 (index 199) falls at 1.0 s in the
        // read-out below.
        QCOMPARE(form.Kraft_Chart->fullView(), QRectF(0, 0, 2.0, form.Kraft_Chart->fullView().height()));
        // Step 200 is at one second.
        QCOMPARE(form.Kraft_Chart->readOut(1.0),
                 (QStringList{"1,000 s", QStringLiteral("Nr 1, 07.12.2026 09:00:00: %1 g").arg(course(400, 10)[199]),
                              QStringLiteral("Nr 2, 07.12.2026 09:01:00: %1 g").arg(course(400, 20)[199]),
                              "Vorgabe: 100 g"}));

        // A row stored without its course is named, the others still shown.
        form.ZF_Grid->selectAll();
        // selectAll takes three rows, but the third was stored with withCourse false, so only two
        // traces remain and the note names that row.
        QCOMPARE(form.Kraft_Chart->traces().size(), 2);
        QCOMPARE(form.Kraft_Chart->note(), QStringLiteral("Ohne gespeicherten Kraftverlauf: Nr 3"));
        form.ZF_Grid->clearSelection();
        form.ZF_Grid->selectRow(2);
        QVERIFY(form.Kraft_Chart->traces().isEmpty());
        QVERIFY(
            form.Kraft_Chart->message().startsWith(QStringLiteral("Für diesen Versuch ist kein Kraftverlauf gespeichert.")));

        // Zoom: closer around a time, back to everything.
        form.ZF_Grid->selectRow(0);
        // With a factor of 4 the 2.0 s view narrows to 0.5 s and still holds the time it zoomed
        // around.
        form.Kraft_Chart->zoomTime(1.95, 4);
        QVERIFY(qAbs(form.Kraft_Chart->view().width() - 0.5) < 1e-9);
        QVERIFY(form.Kraft_Chart->view().contains(QPointF(1.95, 1)));
        form.Kraft_Chart->resetView();
        QCOMPARE(form.Kraft_Chart->view(), form.Kraft_Chart->fullView());

        // The plateau test's course has its reference, over ten seconds.
        PtRow pt{1.0, 2.0, 3.0, 60, 500, kMonday, QTime(11, 0)};
        // 2000 steps at 5 ms give the 10 s full view. At 5.0 s the reference reads 60 % of 500 g =
        // 300 g.
        pt.course = course(2000, 5);
        s.data->AppendPtRows(s.anna, {pt});
        form.RunEvaluationQueries();
        form.AW_PageControl->setCurrentWidget(form.PT_Grid);
        QCOMPARE(form.Kraft_Chart->traces().size(), 1);
        QCOMPARE(form.Kraft_Chart->traces()[0].guide.kind, velm_d::CourseGuide::Kind::Reference);
        QCOMPARE(form.Kraft_Chart->traces()[0].guide.plateauPercent, 60);
        QCOMPARE(form.Kraft_Chart->fullView().width(), 10.0);
        QCOMPARE(form.Kraft_Chart->readOut(5.0).last(), QStringLiteral("Vorgabekurve: 300 g"));

        // A trigger-weight attempt is judged as a ZF one: its target, band and window.
        AzgRow azg{2.0, 150, kMonday, QTime(12, 0), QString(), true};
        // Row seed 8 and target 150 differ from the ZF rows, so the checks show the trace comes
        // from this tab's row.
        azg.course = course(400, 8);
        s.data->AppendAzgRows(s.anna, {azg});
        form.RunEvaluationQueries();
        form.AW_PageControl->setCurrentWidget(form.AZG_Grid);
        QCOMPARE(form.Kraft_Chart->traces().size(), 1);
        QCOMPARE(form.Kraft_Chart->traces()[0].course, course(400, 8));
        QCOMPARE(form.Kraft_Chart->traces()[0].guide.target, 150);
        QCOMPARE(form.Kraft_Chart->traces()[0].guide.tailFirst, 390);
        QCOMPARE(form.Kraft_Chart->traces()[0].guide.tailLast, 399);

        // "Verlauf" has no rows to show a course of.
        form.AW_PageControl->setCurrentWidget(form.Verlauf_Page);
        QVERIFY(!form.Kraft_Panel->isVisible());
        QVERIFY(!form.currentGrid());
        // With no grid in front the delete finds no row, so no message is recorded.
        form.Lschen1Click(); // nothing to delete, nothing asked
        QVERIFY(s.env.messages.isEmpty());
    }

    // F1 opens the window's own page; on the button "Meßergebnisse" the page it was given.
    void helpKeyOpensTheEvaluationPage()
    {
        // Records only the last path segment of each requested help page, so the test compares
        // file names independent of the help directory.
        struct Main : globalf::MainWindowPort {
            QStringList pages;
            void goOnline() override {}
            void showHelpPage(const QString &fileName) override { pages << fileName.section(QLatin1Char('/'), -1); }
            void showActiveShooter() override {}
        } main;
        Station s;
        globalf::RegisterMainWindow(&main);
        TAW_Form form;
        form.show();
        QTest::keyClick(form.ZF_Grid, Qt::Key_F1);
        form.AW_PageControl->setCurrentWidget(form.Verlauf_Page);
        QTest::keyClick(form.Verlauf_Page->Uebung_ComboBox, Qt::Key_F1);
        QTest::keyClick(form.Mess_Button, Qt::Key_F1);
        globalf::RegisterMainWindow(nullptr);
        // The grid and the progress page's combo box request the same page; the button requests
        // its own.
        QCOMPARE(main.pages, (QStringList{"1400.htm", "1400.htm", "1200.htm"}));
    }

    // Without a mouse: Tab leaves a grid instead of walking its cells, Ctrl+Tab / Ctrl+PgDn
    // and their backward keys walk the tabs round, also from the buttons below them, and every
    // item of the results menu has a key of its own.
    void keyboardReachesEveryTab()
    {
        Station s;
        s.data->AppendZfRows(s.anna, {zf(1.0, kMonday, QTime(9, 0), true, 100), zf(2.0, kMonday, QTime(9, 1), true, 100)});
        TAW_Form form;
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Each key goes to whichever widget holds focus at that moment, so every step follows
        // where the previous one left the focus.
        const auto press = [](int key, Qt::KeyboardModifiers modifiers) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
        };
        form.ZF_Grid->setFocus();
        const QModelIndex cell = form.ZF_Grid->currentIndex();
        press(Qt::Key_Tab, Qt::NoModifier);
        QVERIFY(QApplication::focusWidget() != form.ZF_Grid);
        QCOMPARE(form.ZF_Grid->currentIndex(), cell);

        form.ZF_Grid->setFocus();
        // Five tabs, indexed 0 to 4. Ctrl+PgDn from 4 wraps to 0, and Ctrl+Shift+Backtab from 0
        // wraps back to 4.
        const struct {
            int key;
            Qt::KeyboardModifiers modifiers;
            int tab;
        } steps[] = {
            {Qt::Key_Tab, Qt::ControlModifier, 1},      {Qt::Key_PageDown, Qt::ControlModifier, 2},
            {Qt::Key_PageDown, Qt::ControlModifier, 3}, {Qt::Key_Tab, Qt::ControlModifier, 4},
            {Qt::Key_PageDown, Qt::ControlModifier, 0}, {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 4},
            {Qt::Key_PageUp, Qt::ControlModifier, 3},
        };
        for (const auto &step : steps) {
            press(step.key, step.modifiers);
            QCOMPARE(form.AW_PageControl->currentIndex(), step.tab);
            // The keys stay with the page in front, not with a hidden grid.
            QVERIFY(form.AW_PageControl->currentWidget()->isAncestorOf(QApplication::focusWidget())
                    || form.AW_PageControl->currentWidget() == QApplication::focusWidget());
        }
        form.OK_Button->setFocus();
        // The loop ended on tab 3; the same key from a button below the tabs moves on to 4.
        press(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(form.AW_PageControl->currentIndex(), 4);

        // In each menu, the character after the first '&' of every non-separator item,
        // lower-cased, must be present and differ from all the others in that menu.
        for (QMenu *menu : {form.Mess_Menu, form.Drucken1, form.AlsPDFspeichern1}) {
            QSet<QChar> keys;
            for (QAction *item : menu->actions()) {
                if (item->isSeparator())
                    continue;
                const int amp = item->text().indexOf(QLatin1Char('&'));
                QVERIFY2(amp >= 0 && amp + 1 < item->text().size(), qPrintable(item->text()));
                const QChar key = item->text().at(amp + 1).toLower();
                QVERIFY2(!keys.contains(key), qPrintable(item->text()));
                keys << key;
            }
        }
    }

    // With several rows selected the delete takes the current row, the one it names.
    void deleteWithSeveralSelectedTakesTheCurrentRow()
    {
        Station s;
        s.data->AppendZfRows(s.anna, {zf(1.0, kMonday, QTime(9, 0), true, 100), zf(2.0, kMonday, QTime(9, 1), true, 100)});
        TAW_Form form;
        form.show();
        form.ZF_Grid->selectAll();
        // NoUpdate moves the current index to row 1 without touching the selection, so both rows
        // stay selected while the confirmation names row 2 and only that row goes.
        form.ZF_Grid->selectionModel()->setCurrentIndex(form.ZF_Grid->model()->index(1, 1), QItemSelectionModel::NoUpdate);
        form.Lschen1Click();
        QVERIFY(s.env.messageTexts().value(0).contains(QStringLiteral("Nr 2 vom 07.12.2026, 09:01:00 Uhr")));
        QCOMPARE(s.count(QStringLiteral("ZF")), 1);
        QCOMPARE(s.count(QStringLiteral("Verlauf")), 1);
    }

    // Per training day: attempts, mean deviation, share valid; per target or all together.
    void progressPerTrainingDay()
    {
        Station s;
        // Rows at 100 g and 50 g on the first day: deviations 2, 8 and 4 give a mean of 14/3, with
        // 2 of 3 valid. The blind row belongs to another exercise, so the summary counts 4
        // attempts over 2 days.
        s.data->AppendZfRows(s.anna, {zf(2.0, kMonday, QTime(9, 0), true, 100), zf(8.0, kMonday, QTime(9, 1), false, 100),
                                      zf(4.0, kMonday, QTime(9, 2), true, 50), zf(1.0, kTuesday, QTime(9, 0), true, 100)});
        s.data->AppendZfRows(s.anna, {zf(30.0, kTuesday, QTime(10, 0), false, 100, true)}); // blind: another exercise
        TAW_Form form;
        form.show();
        form.AW_PageControl->setCurrentWidget(form.Verlauf_Page);
        ProgressPage &page = *form.Verlauf_Page;
        QCOMPARE(page.kind(), ResultKind::ZF);
        QStringList targets;
        for (int i = 0; i < page.Vorgabe_ComboBox->count(); ++i)
            targets << page.Vorgabe_ComboBox->itemText(i);
        QCOMPARE(targets, (QStringList{"alle Vorgaben", "50 g", "100 g"}));
        QCOMPARE(page.days().size(), 2);
        QCOMPARE(page.days()[0].day, kMonday);
        QCOMPARE(page.days()[0].attempts, 3);
        QVERIFY(qAbs(page.days()[0].meanDeviation - 14.0 / 3) < 1e-9);
        QCOMPARE(page.days()[0].valid, 2);
        QCOMPARE(page.Summe_Label->text(), QStringLiteral("2 Trainingstage, 4 Versuche"));

        // At 100 g only deviations 2 and 8 remain on the first day: mean 5.0 and 1 valid of 2,
        // that is 50 %.
        page.Vorgabe_ComboBox->setCurrentIndex(2); // 100 g
        QCOMPARE(page.days().size(), 2);
        QCOMPARE(page.days()[0].attempts, 2);
        QCOMPARE(page.days()[0].meanDeviation, 5.0);
        QCOMPARE(page.days()[0].validShare(), 50.0);
        QCOMPARE(page.Chart->readOut(0),
                 (QStringList{"07.12.2026", "2 Versuche", "Abweichung: 5,0 %", "gültig: 50,0 % (1 von 2)"}));

        // The period ends on the last training day: a day thirteen months before it is left
        // out of the last twelve months and shown with every day; it brings its target along.
        s.data->AppendZfRows(s.anna, {zf(9.0, kTuesday.addMonths(-13), QTime(9, 0), false, 100),
                                      zf(6.0, kTuesday.addMonths(-12).addDays(1), QTime(9, 0), true, 70)});
        // The period counts back from the last training day. The day 13 months back falls outside
        // "letzte 12 Monate", while the day 12 months plus one day back falls inside. That day's
        // 70 g target leaves the 100 g filter at 2 days but gives 3 with all targets. "alle
        // Trainingstage" shows all 4, and "letzter Monat" shows 2.
        page.refresh();
        QCOMPARE(page.Zeitraum_ComboBox->currentText(), QStringLiteral("letzte 12 Monate"));
        QCOMPARE(page.firstDay(), kTuesday.addMonths(-12).addDays(1));
        QCOMPARE(page.days().size(), 2); // still 100 g
        page.Vorgabe_ComboBox->setCurrentIndex(0);
        QCOMPARE(page.days().size(), 3);
        QCOMPARE(page.days()[0].day, kTuesday.addMonths(-12).addDays(1));
        page.Zeitraum_ComboBox->setCurrentIndex(page.Zeitraum_ComboBox->findText(QStringLiteral("alle Trainingstage")));
        QVERIFY(!page.firstDay().isValid());
        QCOMPARE(page.days().size(), 4);
        QCOMPARE(page.days()[0].day, kTuesday.addMonths(-13));
        page.Zeitraum_ComboBox->setCurrentIndex(page.Zeitraum_ComboBox->findText(QStringLiteral("letzter Monat")));
        QCOMPARE(page.days().size(), 2);
        QCOMPARE(page.Summe_Label->text(), QStringLiteral("2 Trainingstage, 4 Versuche"));

        // The blind exercise has only the 30.0 attempt on the second day.
        page.Uebung_ComboBox->setCurrentIndex(1); // ohne Anzeige
        QCOMPARE(page.days().size(), 1);
        QCOMPARE(page.days()[0].meanDeviation, 30.0);
        page.Uebung_ComboBox->setCurrentIndex(2); // Plateautest: no rows
        QVERIFY(page.days().isEmpty());
        QCOMPARE(page.Chart->message(), QStringLiteral("Keine Meßergebnisse vorhanden."));

        // The plateau test judges no attempt: the mean of its three phases, no share.
        s.data->AppendPtRows(s.anna, {PtRow{3.0, 6.0, 9.0, 60, 500, kMonday, QTime(11, 0)},
                                      PtRow{1.0, 2.0, 3.0, 60, 500, kMonday, QTime(11, 1)}});
        // Phase means are (3+6+9)/3 = 6 and (1+2+3)/3 = 2; their mean for the day is 4.0, and no
        // validity share is shown.
        page.refresh();
        QCOMPARE(page.days().size(), 1);
        QCOMPARE(page.days()[0].meanDeviation, 4.0);
        QVERIFY(!page.Chart->withValidity());
    }

    // From the window: the tab in front, courses when asked, into the file chosen; the
    // "Verlauf" tab exports its days.
    void windowExportsTheTabInFront()
    {
        Station s;
        s.data->AppendZfRows(s.anna, {zf(1.0, kMonday, QTime(9, 0), true, 100), zf(7.0, kTuesday, QTime(9, 0), false, 100)});
        QTemporaryDir out;
        QStringList chosen = {out.filePath(QStringLiteral("zf.csv")), out.filePath(QStringLiteral("verlauf.csv"))};
        QStringList dialogs;
        // Stands in for running each modal dialog. It rejects anything that is not a file dialog.
        // For a file dialog it records the title with the proposed file name, then takes the next
        // path from chosen, so the first export goes to zf.csv and the second to verlauf.csv.
        globalf::SetModalRunner([&](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            if (!files)
                return int(QDialog::Rejected);
            dialogs << files->windowTitle() + QLatin1Char('|')
                           + files->selectedFiles().value(0).section(QLatin1Char('/'), -1);
            files->selectFile(chosen.takeFirst());
            return int(QDialog::Accepted);
        });
        TAW_Form form;
        form.show();
        form.CsvExportClick();
        QCOMPARE(s.env.messageTexts(), QStringList{"\r\nSollen die Kraftverläufe der Versuche als weitere Spalten angefügt "
                                                   "werden (ein Wert je 5 ms)?"});
        QFile zfFile(out.filePath(QStringLiteral("zf.csv")));
        QVERIFY(zfFile.open(QIODevice::ReadOnly));
        const QVector<QStringList> rows = readCsv(zfFile.readAll());
        // One header line plus one line for each of the two attempts.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].size(), 407);

        form.AW_PageControl->setCurrentWidget(form.Verlauf_Page);
        form.CsvExportClick();
        QCOMPARE(dialogs, (QStringList{"Als CSV exportieren|ZF mit Anzeige Anna Meier.csv",
                                       "Als CSV exportieren|Verlauf ZF mit Anzeige alle Vorgaben Anna Meier.csv"}));
        QFile days(out.filePath(QStringLiteral("verlauf.csv")));
        QVERIFY(days.open(QIODevice::ReadOnly));
        // Per day: mean deviations 1 and 7, valid 1 and 0, shares 100 and 0. Whole numbers are
        // written without decimals.
        QCOMPARE(readCsv(days.readAll()), (QVector<QStringList>{{"Datum", "Versuche", "Mittlere Abweichung in %",
                                                                 "Gültige Versuche", "Anteil gültig in %"},
                                                                {"07.12.2026", "1", "1", "1", "100"},
                                                                {"08.12.2026", "1", "7", "0", "0"}}));
        // Cleared so later tests run dialogs normally again.
        globalf::SetModalRunner({});
    }
};

// A full application rather than a GUI-less one, because the tests show widgets and send them
// keys.
QTEST_MAIN(CourseViewsTest)
#include "tst_course_views.moc"
