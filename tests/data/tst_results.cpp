/*
 * Drives the evaluation window TAW_Form and the best-list window TBL_Form on a fixture database,
 * and calls reports::WritePdf directly. The tests check columns, sorting, deletion and printed
 * pages. Station stores rows for two shooters with the surname Meier and makes Anna the active
 * shooter through globalv. Tests answer message boxes and modal dialogs through globalf hooks or
 * the fixture's scripted answers, read grid cells through the query's field indexes, and read PDFs
 * back as page texts. init sets the German locale and a fresh temporary directory for each test,
 * and cleanup removes that directory.
 */
#include "data/result_reports.h"
#include "data/ui/aw_form.h"
#include "data/ui/bl_form.h"
#include "data/ui/result_grid.h"
#include "results_fixture.h"
#include "velm_d_fixture.h"

#include "shared/globalv.h"
#include "shared/seams.h"
#include "shared/settings.h"
#include "shared/ui/user_doors.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>

using namespace velm;

using velm_d::AzgRow;
using velm_d::PtRow;
using velm_d::ResultKind;
using velm_d::ZfRow;

namespace {

// Every row stored through zf() and store() falls on this day unless a day is passed.
const QDate kDay(2026, 12, 7);

ZfRow zf(double deviation, const QTime &time, bool valid = true, int target = 100, bool blind = false,
         const QDate &day = kDay)
{
    // The measured value is derived from the deviation. zf(2.0, t) stores 100 × (1 + 2 / 100) =
    // 102 with target 100; target 350 with 0.3 stores 351.05.
    return ZfRow{valid, target * (1 + deviation / 100.0), target, deviation, blind, day, time};
}

// Two shooters with the same surname; Anna is the active one.
struct Station : velmtest::DataFixture {
    Station()
    {
        anna = addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        bert = addShooter(QStringLiteral("Meier"), QStringLiteral("Bert"));
        // The evaluation grids show the active shooter set here. A test switches to Bert by
        // changing ActiveShooterFirstName alone, since the surname is shared.
        globalv::ActiveShooterName = anna.name;
        globalv::ActiveShooterFirstName = anna.vorname;
        globalv::ShooterActive = true;
    }

    // One row of the kind's table with the given value in its first deviation field.
    void store(ResultKind kind, const velm_d::Shooter &who, double value, const QTime &time)
    {
        // ZF and ZFB differ only in the blind flag. PT puts value in its first phase and AZG in
        // its first field; the other fields are fixed.
        switch (kind) {
        case ResultKind::ZF:
        case ResultKind::ZFB: data->AppendZfRows(who, {zf(value, time, true, 100, kind == ResultKind::ZFB)}); break;
        case ResultKind::PT: data->AppendPtRows(who, {PtRow{value, 5, 6, 80, 500, kDay, time}}); break;
        case ResultKind::AZG: data->AppendAzgRows(who, {AzgRow{value, 300, kDay, time, QString(), true}}); break;
        }
    }

    bool rowExists(ResultKind kind, qint64 key) const
    {
        QSqlQuery q(data->database());
        // ZF and ZFB rows both live in table ZF.
        q.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE Nr = ?")
                      .arg(kind == ResultKind::PT    ? "PT"
                           : kind == ResultKind::AZG ? "AZG"
                                                     : "ZF"));
        q.addBindValue(key);
        // True only when exactly one row has this key; a failed query counts as absent.
        return q.exec() && q.next() && q.value(0).toInt() == 1;
    }

    velm_d::Shooter anna;
    velm_d::Shooter bert;
};

// The titles a grid shows, left to right.
QStringList visibleTitles(const ResultGrid &grid)
{
    QStringList titles;
    const QHeaderView *header = grid.horizontalHeader();
    // Walks visual positions, so moved sections are listed where the user sees them, and skips
    // hidden ones.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            titles << grid.model()->headerData(logical, Qt::Horizontal).toString();
    }
    return titles;
}

// The texts of one field in every row the grid has read.
QStringList cells(const ResultGrid &grid, const QString &field)
{
    QStringList texts;
    // The column comes from the query's field index, so tests name fields such as ZFMIN rather
    // than titles.
    const int column = grid.query().fieldIndex(field);
    // Only rows the model has fetched are listed.
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        texts << grid.model()->data(grid.model()->index(row, column)).toString();
    return texts;
}

QStringList deleteLog(const QStringList &messages)
{
    // Keeps only the delete command's log lines, so other entries do not disturb the comparisons.
    return messages.filter(QStringLiteral("Datensatz löschen"));
}

ResultGrid *gridOf(TAW_Form &form, ResultKind kind)
{
    switch (kind) {
    case ResultKind::ZF: return form.ZF_Grid;
    case ResultKind::ZFB: return form.ZFB_Grid;
    case ResultKind::PT: return form.PT_Grid;
    case ResultKind::AZG: return form.AZG_Grid;
    }
    // Reached only for a value outside the four kinds.
    return nullptr;
}

} // namespace

class ResultsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // A new temporary directory for each test; cleanup destroys it together with the PDFs
        // written there.
        m_dir.emplace();
    }
    void cleanup() { m_dir.reset(); }

    void evaluationTabsShowTheirColumns()
    {
        Station s;
        TAW_Form form;
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("Auswertung"));
        const QStringList zfTitles = {"Nr", "Datum", "Zeit", "Vorgabe", "Abweichung", "Ergebnis"};
        QCOMPARE(visibleTitles(*form.ZF_Grid), zfTitles);
        // Both ZF tabs show the same columns.
        QCOMPARE(visibleTitles(*form.ZFB_Grid), zfTitles);
        QCOMPARE(visibleTitles(*form.PT_Grid),
                 (QStringList{"Nr", "Datum", "Zeit", "Min Ph.1", "Min Ph.2", "Min Ph.3", "Höhe", "AZG"}));
        QCOMPARE(visibleTitles(*form.AZG_Grid),
                 (QStringList{"Nr", "Datum", "Zeit", "Vorgabe", "Minimum", "Ergebnis", "Bemerkung"}));
        QStringList tabs;
        for (int i = 0; i < form.AW_PageControl->count(); ++i)
            tabs << form.AW_PageControl->tabText(i);
        // Tab index follows ResultKind order ZF, ZFB, PT, AZG, then Verlauf;
        // deleteRemovesExactlyTheSelectedRow selects tabs by int(kind).
        QCOMPARE(tabs, (QStringList{"ZF mit Anzeige", "ZF ohne Anzeige", "Plateautest", "AZG Bestimmung", "Verlauf"}));
    }

    void tabInFrontIsRemembered()
    {
        Station s;
        TAW_Form form;
        form.show();
        QCOMPARE(form.AW_PageControl->currentIndex(), 0);
        form.AW_PageControl->setCurrentIndex(2);
        form.hide();
        // Showing the same form again keeps tab 2. The best-list window, by contrast, resets when
        // shown.
        form.show();
        QCOMPARE(form.AW_PageControl->currentIndex(), 2);
    }

    void deleteOnAnEmptyTabAsksNothing()
    {
        Station s;
        velm::settings().general().setLogEnabled(true);
        s.store(ResultKind::ZF, s.anna, 1.0, QTime(9, 0));
        TAW_Form form;
        form.show();
        // Tab 2 is the plateau test, which has no rows; only ZF has one.
        form.AW_PageControl->setCurrentIndex(2);
        // The delete command acts on the tab in front, so it finds nothing: no question, no log
        // entry, and the ZF row stays.
        form.Lschen1Click();
        QVERIFY(s.env.messages.isEmpty());
        QVERIFY(deleteLog(velmtest::LogMessages()).isEmpty());
        QCOMPARE(s.count(QStringLiteral("ZF")), 1);
    }

    // The selected row goes, and only it: not a twin with equal date, time and value, not
    // another shooter's equal row under the same surname.
    void deleteRemovesExactlyTheSelectedRow_data()
    {
        QTest::addColumn<ResultKind>("kind");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("left");
        const QString head = QStringLiteral(
            "Achtung - Datensatz wird gelöscht !\r\n\r\nNr 3 vom 07.12.2026, 09:01:00 Uhr, ");
        const QString tail = QStringLiteral("\r\n\r\nFortfahren ?");
        QTest::newRow("ZF mit Anzeige") << ResultKind::ZF << head + "Abweichung 2,0" + tail << "ZFMIN"
                                        << QStringList{"1,0", "2,0", "3,0"};
        QTest::newRow("ZF ohne Anzeige") << ResultKind::ZFB << head + "Abweichung 2" + tail << "ZFMIN"
                                         << QStringList{"1", "2", "3"};
        QTest::newRow("Plateautest") << ResultKind::PT << head + "Min Ph.1 2,0" + tail << "PT1MIN"
                                     << QStringList{"1,0", "2,0", "3,0"};
        QTest::newRow("AZG Bestimmung") << ResultKind::AZG << head + "Minimum 2" + tail << "AZGMIN"
                                        << QStringList{"1", "2", "3"};
    }
    void deleteRemovesExactlyTheSelectedRow()
    {
        QFETCH(ResultKind, kind);
        QFETCH(QString, question);
        QFETCH(QString, field);
        QFETCH(QStringList, left);
        Station s;
        velm::settings().general().setLogEnabled(true);
        // In grid order Anna's rows are 1, 2, its twin 2 and 3. Bert's equal row is filtered out
        // by the active first name.
        s.store(kind, s.anna, 1.0, QTime(9, 0));
        s.store(kind, s.anna, 2.0, QTime(9, 1));
        s.store(kind, s.anna, 2.0, QTime(9, 1)); // its twin
        s.store(kind, s.anna, 3.0, QTime(9, 2));
        s.store(kind, s.bert, 2.0, QTime(9, 1)); // same surname, date, time and value
        TAW_Form form;
        form.show();
        form.AW_PageControl->setCurrentIndex(int(kind));
        ResultGrid *grid = gridOf(form, kind);
        QCOMPARE(form.currentGrid(), grid);
        // Grid rows 1 and 2 are the equal pair; only their keys tell them apart.
        const qint64 twin = grid->query().rowKey(1);
        const qint64 chosen = grid->query().rowKey(2);
        // The second of the pair, shown as Nr 3 in the question.
        grid->selectRow(2);

        form.Lschen1Click();
        // The question names Nr 3, the day and the time. ZF and PT values show one decimal, ZFB
        // and AZG none.
        QCOMPARE(s.env.messageTexts(), QStringList{question});
        QVERIFY(!s.rowExists(kind, chosen));
        QVERIFY(s.rowExists(kind, twin));
        // What is left is 1, the twin 2 and 3, and GridNr is renumbered 1 to 3 without a gap.
        QCOMPARE(cells(*grid, field), left);
        QCOMPARE(cells(*grid, QStringLiteral("GridNr")), (QStringList{"1", "2", "3"}));
        // The log names the kind's query, ZFQuery for ZF.
        const QString name = velm_d::queryName(kind);
        QCOMPARE(deleteLog(velmtest::LogMessages()),
                 (QStringList{QStringLiteral("Ausführen : [Start] Datensatz löschen [%1]").arg(name),
                              QStringLiteral("Ausführen : [Erfolg] Datensatz löschen [%1]").arg(name)}));
        // Bert's row is still there for Bert.
        globalv::ActiveShooterFirstName = s.bert.vorname;
        // With Bert active, re-running the queries finds his untouched row.
        form.RunEvaluationQueries();
        QCOMPARE(grid->query().rowCount(), 1);
    }

    // A box that re-activates the window (and so re-runs the queries) does not move the
    // delete to the first row: the row chosen is the row deleted.
    void deleteActsOnTheRowSelectedWhenChosen()
    {
        Station s;
        s.data->AppendZfRows(s.anna, {zf(1.0, QTime(9, 0)), zf(2.0, QTime(9, 1)), zf(3.0, QTime(9, 2))});
        TAW_Form form;
        form.show();
        form.ZF_Grid->selectRow(2);
        // While the question is open, the answerer runs FormActivate and so re-runs the queries,
        // then answers yes.
        globalf::SetMessageAnswerer([&](const globalf::MessageRequest &) {
            form.FormActivate();
            return globalf::MessageAnswer::Yes;
        });
        form.Lschen1Click();
        // The third row, 3,0, is the one removed, not the first.
        QCOMPARE(cells(*form.ZF_Grid, QStringLiteral("ZFMIN")), (QStringList{"1,0", "2,0"}));
    }

    void noIsNoDelete()
    {
        Station s;
        s.data->AppendZfRows(s.anna, {zf(1.0, QTime(9, 0))});
        TAW_Form form;
        form.show();
        // The fixture's scripted answers give No to the question.
        s.env.scriptedAnswers = {globalf::MessageAnswer::No};
        form.Lschen1Click();
        QCOMPARE(s.count(QStringLiteral("ZF")), 1);
    }

    // A row that went meanwhile (another station, another window) is reported, logged as a
    // failure only, and the grid shows what is stored.
    void deleteOfARowGoneMeanwhileIsReported()
    {
        Station s;
        velm::settings().general().setLogEnabled(true);
        s.data->AppendZfRows(s.anna, {zf(1.0, QTime(9, 0)), zf(2.0, QTime(9, 1))});
        TAW_Form form;
        form.show();
        form.ZF_Grid->selectRow(1);
        // The answerer needs the selected row's key to delete exactly that row behind the form's
        // back.
        const qint64 key = form.ZF_Grid->query().rowKey(1);
        globalf::SetMessageAnswerer([&](const globalf::MessageRequest &request) {
            s.env.messages << request;
            // Only the yes/no question deletes the row, after the form has chosen it and before it
            // acts; the error box that follows gets Ok.
            if (request.buttons == globalf::MessageButtons::YesNo) {
                QSqlQuery q(s.data->database());
                q.exec(QStringLiteral("DELETE FROM ZF WHERE Nr = %1").arg(key));
                return globalf::MessageAnswer::Yes;
            }
            return globalf::MessageAnswer::Ok;
        });
        s.env.expectError(QStringLiteral("Fehler beim Löschen !"));
        form.Lschen1Click();
        // Two boxes: the question and the error.
        QCOMPARE(s.env.messages.size(), 2);
        QCOMPARE(s.env.messages[1].kind, globalf::MessageKind::Error);
        QCOMPARE(s.env.messages[1].text,
                 QStringLiteral("\r\nFehler beim Löschen !\r\nDer Datensatz ist nicht mehr gespeichert."));
        QCOMPARE(deleteLog(velmtest::LogMessages()),
                 (QStringList{QStringLiteral("Ausführen : [Start] Datensatz löschen [ZFQuery]"),
                              QStringLiteral("Ausführen : [Fehler] Datensatz löschen [ZFQuery]")}));
        // The grid was read again, so only the 1,0 row is shown.
        QCOMPARE(cells(*form.ZF_Grid, QStringLiteral("ZFMIN")), QStringList{"1,0"});
    }

    // Only valid rows of the chosen weight and blind flag, smallest deviation first.
    void bestListRanksValidRowsOfTheChoice()
    {
        Station s;
        // At weight 100 Anna has one row that counts, 3,0: the 0.5 row is invalid, 0.2 is blind
        // and 0.3 has target 350. Bert's 1,0 counts, while 0.1 has target 200 and 0.9 is invalid.
        s.data->AppendZfRows(s.anna, {zf(3.0, QTime(9, 0)), zf(0.5, QTime(9, 1), false),
                                      zf(0.2, QTime(9, 2), true, 100, true), zf(0.3, QTime(9, 3), true, 350)});
        s.data->AppendZfRows(s.bert, {zf(1.0, QTime(10, 0)), zf(0.1, QTime(10, 1), true, 200),
                                      zf(0.9, QTime(10, 2), false, 100, true)});
        TBL_Form form;
        form.show();
        QCOMPARE(form.BL_PageControl->currentIndex(), 0);
        // The first choice, 50, matches no row, so the grid starts empty.
        QCOMPARE(form.AZG_ComboBox->currentText(), QStringLiteral("50"));
        QCOMPARE(form.ZFQ_DBGrid->model()->rowCount(), 0);
        QCOMPARE(visibleTitles(*form.ZFQ_DBGrid),
                 (QStringList{"Platz", "Name", "Vorname", "AZG", "Datum", "Zeit", "Abweichung in %"}));

        form.AZG_ComboBox->setCurrentText(QStringLiteral("100"));
        // Smallest deviation first puts Bert's 1,0 above Anna's 3,0, as places 1 and 2.
        QCOMPARE(cells(*form.ZFQ_DBGrid, QStringLiteral("GridNr")), (QStringList{"1", "2"}));
        QCOMPARE(cells(*form.ZFQ_DBGrid, QStringLiteral("VORNAME")), (QStringList{"Bert", "Anna"}));
        QCOMPARE(cells(*form.ZFQ_DBGrid, QStringLiteral("ZFMIN")), (QStringList{"1,0", "3,0"}));
        // The blind tab has its own choice. At 100 only Anna's valid blind 0,2 counts, because
        // Bert's blind row is invalid.
        form.AZG_Combobox2->setCurrentText(QStringLiteral("100"));
        QCOMPARE(cells(*form.ZFBQ_DBGrid, QStringLiteral("ZFMIN")), QStringList{"0,2"});
        // At 200 only Bert's 0.1 row remains.
        form.AZG_ComboBox->setCurrentText(QStringLiteral("200"));
        QCOMPARE(cells(*form.ZFQ_DBGrid, QStringLiteral("VORNAME")), QStringList{"Bert"});
        const QModelIndex deviation = form.ZFQ_DBGrid->model()->index(0, s.data->ZFQuery().fieldIndex("ZFMIN"));
        // The deviation cell of the first row carries the highlight background.
        QCOMPARE(deviation.data(Qt::BackgroundRole).value<QColor>(), QColor(213, 230, 255));
    }

    void phaseChoiceResortsAndMovesTheHighlight()
    {
        Station s;
        // Anna has phases 3,1,2 and 1,3,3 at 500 and 0,0,0 at 550; Bert has 2,2,1 at 500.
        s.data->AppendPtRows(s.anna, {PtRow{3, 1, 2, 80, 500, kDay, QTime(9, 0)}, PtRow{1, 3, 3, 80, 500, kDay, QTime(9, 1)},
                                      PtRow{0, 0, 0, 80, 550, kDay, QTime(9, 3)}});
        s.data->AppendPtRows(s.bert, {PtRow{2, 2, 1, 80, 500, kDay, QTime(9, 2)}});
        TBL_Form form;
        form.show();
        QCOMPARE(form.MIN_ComboBox->currentText(), QStringLiteral("Phase 2"));
        QCOMPARE(visibleTitles(*form.PT_DBGrid),
                 (QStringList{"Platz", "Name", "Vorname", "Phase 1", "Phase 2", "Phase 3", "Höhe", "AZG", "Datum", "Zeit"}));
        form.BL_PageControl->setCurrentIndex(2);
        // At 500 the 550 row drops out. Sorted by phase 2 the order is 1 for Anna, 2 for Bert, 3
        // for Anna.
        form.AZG_ComboBox3->setCurrentText(QStringLiteral("500"));
        QCOMPARE(cells(*form.PT_DBGrid, QStringLiteral("PT2MIN")), (QStringList{"1,0", "2,0", "3,0"}));
        QCOMPARE(form.PT_DBGrid->highlightedField(), QStringLiteral("PT2MIN"));

        // Sorted by phase 3 the order becomes Bert 1, Anna 2, Anna 3.
        form.MIN_ComboBox->setCurrentText(QStringLiteral("Phase 3"));
        QCOMPARE(cells(*form.PT_DBGrid, QStringLiteral("PT3MIN")), (QStringList{"1,0", "2,0", "3,0"}));
        QCOMPARE(cells(*form.PT_DBGrid, QStringLiteral("VORNAME")), (QStringList{"Bert", "Anna", "Anna"}));
        QCOMPARE(form.PT_DBGrid->highlightedField(), QStringLiteral("PT3MIN"));
        const int phase3 = s.data->PTQuery().fieldIndex(QStringLiteral("PT3MIN"));
        const int phase2 = s.data->PTQuery().fieldIndex(QStringLiteral("PT2MIN"));
        // Only the column sorted on is highlighted; phase 2 has lost its background.
        QCOMPARE(form.PT_DBGrid->model()->index(0, phase3).data(Qt::BackgroundRole).value<QColor>(), QColor(213, 230, 255));
        QVERIFY(!form.PT_DBGrid->model()->index(0, phase2).data(Qt::BackgroundRole).isValid());

        // The next opening starts again from the first choices.
        form.hide();
        form.show();
        // The defaults come back, and 100 matches none of the rows, which are all at 500 or 550.
        QCOMPARE(form.BL_PageControl->currentIndex(), 0);
        QCOMPARE(form.AZG_ComboBox3->currentText(), QStringLiteral("100"));
        QCOMPARE(form.MIN_ComboBox->currentText(), QStringLiteral("Phase 2"));
        QCOMPARE(form.PT_DBGrid->model()->rowCount(), 0);
    }

    // Header and column titles on every page, the title band once, a footer with the page
    // number on each; every row once, in date and time order.
    void longReportRepeatsItsBands()
    {
        Station s;
        QVector<ZfRow> rows;
        // Rows are stored from 09:59 back to 09:00. The deviation cycles 0,0 to 0,9, and each
        // minute with i divisible by 3 is invalid.
        for (int i = 59; i >= 0; --i)
            rows << zf(i % 10 / 10.0, QTime(9, 0).addSecs(i * 60), i % 3 != 0);
        s.data->AppendZfRows(s.anna, rows);
        velm_d::ResultQuery &q = s.data->ZFQuery();
        q.setPaging(16, 2); // the report reads on beyond what was read, and back
        q.open(s.data->database(), velm_d::EvaluationStatement(ResultKind::ZF, s.anna.name, s.anna.vorname));
        const QString file = m_dir->filePath(QStringLiteral("zf.pdf"));
        QVector<int> progress;
        // The callback receives page numbers once per page, ending with the count that WritePdf
        // returns.
        const int pages = reports::WritePdf(file, q, reports::TitleFor(ResultKind::ZF, "Meier", "Anna", kDay),
                                            [&](int page) { progress << page; });
        const QStringList texts = velmtest::PdfPageTexts(file);
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
        QCOMPARE(texts.size(), pages);
        QCOMPARE(progress.size(), pages);
        QCOMPARE(progress.last(), pages);
        const QRegularExpression columns(QStringLiteral("Nr\\s+Datum\\s+Zeit\\s+Vorgabe\\s+Abweichung\\s+Ergebnis"));
        QStringList times;
        for (int i = 0; i < texts.size(); ++i) {
            const QString &page = texts[i];
            QVERIFY2(page.contains(QStringLiteral("Meßprotokoll")), qPrintable(page));
            QVERIFY(page.contains(columns));
            QVERIFY(page.contains(reports::FooterCaption()));
            QVERIFY2(page.contains(QRegularExpression(QStringLiteral("Seite %1\\s*$").arg(i + 1))), qPrintable(page));
            QCOMPARE(page.contains(QStringLiteral("ZF Messung mit Anzeige")), i == 0);
            QCOMPARE(page.contains(QStringLiteral("Anna Meier")), i == 0);
            QCOMPARE(page.contains(QStringLiteral("07.12.2026")), true); // the rows' date
            // Every time on every page is collected. The list must equal 09:00:00 to 09:59:00,
            // once each, so no row is lost, repeated or out of order at a page break, and no other
            // time is printed.
            for (const auto &m : QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d")).globalMatch(page))
                times << m.captured();
        }
        QStringList expected;
        for (int i = 0; i < 60; ++i)
            expected << QTime(9, 0).addSecs(i * 60).toString(QStringLiteral("HH:mm:ss"));
        QCOMPARE(times, expected);
        // Nr 1 is 09:00, i = 0: deviation 0,0, invalid, printed as "ungültig".
        QVERIFY(texts[0].contains(
            QRegularExpression(QStringLiteral("\\b1\\s+07\\.12\\.2026\\s+09:00:00\\s+100\\s+0,0\\s+ungültig"))));
    }

    void eachReportHasItsColumns_data()
    {
        QTest::addColumn<ResultKind>("kind");
        QTest::addColumn<QString>("exercise");
        QTest::addColumn<QString>("columns");
        QTest::newRow("ZF ohne Anzeige") << ResultKind::ZFB << "ZF Messung ohne Anzeige"
                                         << "Nr Datum Zeit Vorgabe Abweichung Ergebnis";
        QTest::newRow("Plateautest") << ResultKind::PT << "Plateautest"
                                     << "Nr Datum Zeit Min Phase 1 Min Phase 2 Min Phase 3 Höhe AZG";
        QTest::newRow("AZG Bestimmung") << ResultKind::AZG << "AZG Bestimmung"
                                        << "Nr Datum Zeit Vorgabe Minimum Ergebnis Bemerkung";
    }
    void eachReportHasItsColumns()
    {
        QFETCH(ResultKind, kind);
        QFETCH(QString, exercise);
        QFETCH(QString, columns);
        Station s;
        s.store(kind, s.anna, 1.5, QTime(9, 0));
        velm_d::ResultQuery &q = s.data->query(kind);
        q.open(s.data->database(), velm_d::EvaluationStatement(kind, s.anna.name, s.anna.vorname));
        const QString file = m_dir->filePath(QStringLiteral("one.pdf"));
        // One row fits on one page, so WritePdf returns 1.
        QCOMPARE(reports::WritePdf(file, q, reports::TitleFor(kind, "Meier", "Anna", kDay)), 1);
        const QStringList texts = velmtest::PdfPageTexts(file);
        QCOMPARE(texts.size(), 1);
        // simplified() collapses the spacing between column titles, whatever the layout.
        QVERIFY2(texts[0].simplified().contains(columns), qPrintable(texts[0]));
        QVERIFY(texts[0].contains(exercise));
        QVERIFY(texts[0].contains(QStringLiteral("Seite 1")));
    }

    void emptyReportWritesNothing()
    {
        Station s;
        velm_d::ResultQuery &q = s.data->PTQuery();
        q.open(s.data->database(), velm_d::EvaluationStatement(ResultKind::PT, s.anna.name, s.anna.vorname));
        const QString file = m_dir->filePath(QStringLiteral("none.pdf"));
        // No rows gives 0 pages and no file at all, not an empty PDF.
        QCOMPARE(reports::WritePdf(file, q, reports::TitleFor(ResultKind::PT, "Meier", "Anna", kDay)), 0);
        QVERIFY(!QFileInfo::exists(file));
    }

    // The window's print commands: no results, no dialog; a cancelled printer setup prints
    // nothing; "&2" after "&1" prints the blind rows; the PDF item writes the same pages.
    void printCommandsOfTheWindow()
    {
        Station s;
        s.data->AppendZfRows(s.anna, {zf(1.5, QTime(9, 0)), zf(2.5, QTime(9, 1))});
        s.data->AppendZfRows(s.anna, {zf(7.25, QTime(10, 0), true, 100, true)});
        TAW_Form form;
        form.show();
        QStringList dialogs;
        QString target;
        bool accept = true;
        // Every modal dialog goes through this runner, which records its object name. With accept
        // false it cancels; otherwise it points a print dialog's printer at the target PDF or
        // selects the target in a file dialog.
        globalf::SetModalRunner([&](QDialog &dialog) {
            dialogs << dialog.objectName();
            if (!accept)
                return int(QDialog::Rejected);
            if (auto *print = qobject_cast<QPrintDialog *>(&dialog)) {
                print->printer()->setOutputFormat(QPrinter::PdfFormat);
                print->printer()->setOutputFileName(target);
            } else if (auto *files = qobject_cast<QFileDialog *>(&dialog)) {
                files->selectFile(target);
            }
            return int(QDialog::Accepted);
        });

        s.env.expectError(QStringLiteral("Keine Meßergebnisse vorhanden."));
        // There are no plateau rows, so an error box appears and no dialog is opened.
        form.N3Plateautest1Click();
        QCOMPARE(s.env.messageTexts(), QStringList{QStringLiteral("\r\nKeine Meßergebnisse vorhanden.")});
        QVERIFY(dialogs.isEmpty());

        accept = false;
        target = m_dir->filePath(QStringLiteral("cancelled.pdf"));
        form.N1ZFmitAnzeige1Click();
        // The cancelled setup was the only dialog, and no file was written.
        QCOMPARE(dialogs, QStringList{QStringLiteral("PSetupDialog")});
        QVERIFY(!QFileInfo::exists(target));

        accept = true;
        target = m_dir->filePath(QStringLiteral("sighted.pdf"));
        form.N1ZFmitAnzeige1Click();
        const QString sighted = velmtest::PdfPageTexts(target).join(QString());
        QVERIFY2(sighted.contains(QStringLiteral("ZF Messung mit Anzeige")), qPrintable(sighted));
        // The print with the display holds the unblind rows, 2,5 among them.
        QVERIFY(sighted.contains(QStringLiteral("2,5")));

        target = m_dir->filePath(QStringLiteral("blind.pdf"));
        // The blind print holds only the blind row, 7,25.
        form.N2ZFohneAnzeige1Click();
        const QString blind = velmtest::PdfPageTexts(target).join(QString());
        QVERIFY2(blind.contains(QStringLiteral("ZF Messung ohne Anzeige")), qPrintable(blind));
        QVERIFY(blind.contains(QStringLiteral("7,25")));
        QVERIFY(!blind.contains(QStringLiteral("2,5")));

        target = m_dir->filePath(QStringLiteral("saved.pdf"));
        // Saving the blind rows as PDF goes through the file dialog and must give the same text as
        // the printed blind pages.
        form.SavePdfClick(ResultKind::ZFB);
        QCOMPARE(dialogs.last(), QStringLiteral("PdfDialog"));
        QCOMPARE(velmtest::PdfPageTexts(target).join(QString()), blind);
        // Only the first error box was shown in the whole test.
        QCOMPARE(s.env.messages.size(), 1);
    }

private:
    // Emplaced in init and reset in cleanup, so each test writes into a directory of its own.
    std::optional<QTemporaryDir> m_dir;
};

QTEST_MAIN(ResultsTest)
#include "tst_results.moc"
