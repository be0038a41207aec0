/*
 * A modal evaluation window for the active shooter's results. It shows one result grid per kind
 * (ZF, ZFB, PT, AZG) in tabs, followed by a "Verlauf" page, with a chart panel below that draws
 * the force course of each selected row. Every grid is bound to a query owned by the TData
 * singleton; RunEvaluationQueries reopens all four for the shooter in globalv, and deleting a row
 * runs it again. The "Meßergebnisse" menu sends each of the four kinds to printing, PDF or CSV.
 * The CSV export and the chart look at currentGrid(), which is null on the Verlauf tab.
 */
#include "data/ui/aw_form.h"

#include "data/csv_export.h"
#include "data/result_reports.h"
#include "data/ui/course_chart.h"
#include "data/ui/progress_page.h"
#include "data/ui/result_grid.h"
#include "data/velm_d.h"
#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"
#include "shared/slot_guard.h"
#include "shared/ui/user_doors.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velm {

using velm_d::ResultKind;

namespace {

// The window's page describes its tabs, the course view and the export; the button
// "Meßergebnisse" and its menu keep the topic they were given.
constexpr int kHelpContext = 1400;
// eventFilter uses this topic when F1 reaches the button or its open menu; every other watched
// object gets kHelpContext.
constexpr int kButtonHelpContext = 1200;

// The window "Drucken" while the pages are produced (or "Exportieren" while a file is
// written); it cannot be cancelled.
class PrintProgress {
public:
    // Shows itself at once in the constructor and closes when the object is destroyed, so a caller
    // ties the window's life to a scope around the blocking work.
    explicit PrintProgress(QWidget *parent, const QString &title = QStringLiteral("Drucken"),
                           const QString &text = QStringLiteral("Die Seiten werden erstellt..."))
        : m_dialog(parent)
    {
        m_dialog.setObjectName(QStringLiteral("PrintProgress"));
        m_dialog.setWindowTitle(title);
        m_dialog.setLabelText(text);
        // There is no cancel button, so the rendering or writing that follows always runs to its
        // end or to an exception.
        m_dialog.setCancelButton(nullptr);
        // A range of 0 to 0 makes the bar a busy indicator, because the number of pages or rows is
        // not known in advance.
        m_dialog.setRange(0, 0);
        // Without this, QProgressDialog would wait for its usual delay before it appears, and
        // short jobs would never show it.
        m_dialog.setMinimumDuration(0);
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.show();
        // Lets the window paint before the caller blocks the event loop with the actual work.
        globalf::ProcessPendingEvents();
    }

    // Called back once for each finished page. Processing events here keeps the label current
    // while the report loop holds the thread.
    void page(int number)
    {
        m_dialog.setLabelText(QStringLiteral("Seite %1 ist erstellt.").arg(number));
        globalf::ProcessPendingEvents();
    }

    // Called back by the CSV writer with the running count of rows written.
    void rows(int number)
    {
        m_dialog.setLabelText(QStringLiteral("%1 Zeilen sind geschrieben.").arg(number));
        globalf::ProcessPendingEvents();
    }

private:
    // A member by value, so the dialog is destroyed together with the PrintProgress at the end of
    // the caller's try block, also when an exception leaves it.
    QProgressDialog m_dialog;
};

// The field whose value the delete question names, with its column title.
QPair<QString, QString> namedValue(ResultKind kind)
{
    // ZF and ZFB share one field and caption. The ZFMIN caption matches the grid column title
    // "Abweichung", so the question names the value the way the grid shows it.
    switch (kind) {
    case ResultKind::ZF:
    case ResultKind::ZFB: return {QStringLiteral("ZFMIN"), QStringLiteral("Abweichung")};
    case ResultKind::PT: return {QStringLiteral("PT1MIN"), QStringLiteral("Min Ph.1")};
    case ResultKind::AZG: return {QStringLiteral("AZGMIN"), QStringLiteral("Minimum")};
    }
    // Reached only for a value outside the enum; the caller then gets an empty field name and
    // caption.
    return {};
}

// What a course is measured against, from its row.
velm_d::CourseGuide guideOf(const velm_d::ResultQuery &query, int row)
{
    // ZF, ZFB and AZG are drawn against one target value from their row. PT is drawn against a
    // reference built from the row's height and AZG. Each value goes through toInt, so a missing
    // value becomes 0.
    switch (query.kind()) {
    case ResultKind::ZF:
    case ResultKind::ZFB: return velm_d::TargetGuide(query.storedValue(row, QStringLiteral("ZF_AZG")).toInt());
    case ResultKind::AZG: return velm_d::TargetGuide(query.storedValue(row, QStringLiteral("AZG")).toInt());
    case ResultKind::PT:
        return velm_d::ReferenceGuide(query.storedValue(row, QStringLiteral("PTHOEHE")).toInt(),
                                      query.storedValue(row, QStringLiteral("PT_AZG")).toInt());
    }
    return {};
}

// Gives the legend label of a trace. The number is 1-based, so row 0 reads "Nr 1, " followed by
// the shown date and time.
QString rowText(const velm_d::ResultQuery &query, int row)
{
    return QStringLiteral("Nr %1, %2 %3")
        .arg(row + 1)
        .arg(query.data(query.index(row, query.fieldIndex(QStringLiteral("DATUM")))).toString(),
             query.data(query.index(row, query.fieldIndex(QStringLiteral("ZEIT")))).toString());
}

// Replaces each character that Windows does not allow in file names with '_'; for example "ZF 1/2"
// becomes "ZF 1_2". All other characters stay as they are.
QString fileNamePart(QString text)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : text)
        if (forbidden.contains(c))
            c = QLatin1Char('_');
    return text;
}

} // namespace

// Builds every widget and the menu but opens no query. The grids stay empty until
// RunEvaluationQueries has run.
TAW_Form::TAW_Form(QWidget *parent) : PositionedDialog(QStringLiteral("AWF"), {190, 160}, parent)
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden AWF"));
    setObjectName(QStringLiteral("AW_Form"));
    setWindowTitle(QStringLiteral("Auswertung"));
    setModal(true);
    // Room for the grid and, under it, the course of the selected rows.
    resize(720, 640);

    // The grids are bound to the singleton's query objects, so TData must exist before this window
    // is built.
    velm_d::TData *data = velm_d::TData::instance();
    Q_ASSERT(data);
    // The ZF and ZFB grids share these columns. A column without a title uses the default for its
    // field name, and the number is the width.
    const QVector<GridColumn> zfColumns = {
        {QStringLiteral("GridNr"), {}, 40},
        {QStringLiteral("DATUM"), {}, 70},
        {QStringLiteral("ZEIT"), {}, 70},
        {QStringLiteral("ZF_AZG"), {}, 80},
        {QStringLiteral("ZFMIN"), QStringLiteral("Abweichung"), 80},
        {QStringLiteral("ERGEBNIS"), {}, 65},
    };
    ZF_Grid = new ResultGrid(data->ZFQuery(), zfColumns, this);
    ZF_Grid->setObjectName(QStringLiteral("ZF_Grid"));
    ZFB_Grid = new ResultGrid(data->ZFBQuery(), zfColumns, this);
    ZFB_Grid->setObjectName(QStringLiteral("ZFB_Grid"));
    // PT columns without a width take the GridColumn default.
    PT_Grid = new ResultGrid(data->PTQuery(),
                             {{QStringLiteral("GridNr")},
                              {QStringLiteral("DATUM"), {}, 70},
                              {QStringLiteral("ZEIT"), {}, 70},
                              {QStringLiteral("PT1MIN")},
                              {QStringLiteral("PT2MIN")},
                              {QStringLiteral("PT3MIN")},
                              {QStringLiteral("PTHOEHE")},
                              {QStringLiteral("PT_AZG")}},
                             this);
    PT_Grid->setObjectName(QStringLiteral("PT_Grid"));
    AZG_Grid = new ResultGrid(data->AZGQuery(),
                              {{QStringLiteral("GridNr"), {}, 40},
                               {QStringLiteral("Datum"), {}, 70},
                               {QStringLiteral("Zeit"), {}, 70},
                               {QStringLiteral("AZG"), {}, 80},
                               {QStringLiteral("AZGMin"), {}, 70},
                               {QStringLiteral("Ergebnis"), {}, 70},
                               {QStringLiteral("Bemerkung"), {}, 150}},
                              this);
    AZG_Grid->setObjectName(QStringLiteral("AZG_Grid"));

    AW_PageControl = new QTabWidget(this);
    AW_PageControl->setObjectName(QStringLiteral("AW_PageControl"));
    // Titles and grids are matched by index, so tab i shows grids[i] under titles[i]; both lists
    // must keep the same order.
    const QStringList titles = {QStringLiteral("ZF mit Anzeige"), QStringLiteral("ZF ohne Anzeige"),
                                QStringLiteral("Plateautest"), QStringLiteral("AZG Bestimmung")};
    const QList<ResultGrid *> grids = {ZF_Grid, ZFB_Grid, PT_Grid, AZG_Grid};
    for (int i = 0; i < grids.size(); ++i) {
        grids[i]->setAccessibleName(titles[i]);
        // Several rows at once, to lay their courses over each other.
        grids[i]->setSelectionMode(QAbstractItemView::ExtendedSelection);
        AW_PageControl->addTab(grids[i], titles[i]);
        // A grid that is not on screen may change its selection without redrawing the chart. A tab
        // switch redraws it through currentChanged instead.
        connect(grids[i]->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                globalf::guarded([this, grid = grids[i]] {
                    if (grid == currentGrid())
                        ShowSelectedCourses();
                }));
    }
    // This page is not a ResultGrid, so currentGrid() returns null while it is shown. That hides
    // the chart panel and sends the CSV export down its "Verlauf" branch.
    Verlauf_Page = new ProgressPage(this);
    Verlauf_Page->setAccessibleName(QStringLiteral("Verlauf"));
    AW_PageControl->addTab(Verlauf_Page, QStringLiteral("Verlauf"));

    Kraft_Panel = new QWidget(this);
    Kraft_Panel->setObjectName(QStringLiteral("Kraft_Panel"));
    Kraft_Label = new QLabel(QStringLiteral("Kraftverlauf der ausgewählten Versuche (mehrere mit Strg oder Umschalt "
                                            "wählen; Mausrad oder Rahmen ziehen: vergrößern, Doppelklick: alles)"),
                             Kraft_Panel);
    Kraft_Label->setWordWrap(true);
    Kraft_Chart = new CourseChart(Kraft_Panel);
    auto *panelLayout = new QVBoxLayout(Kraft_Panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(Kraft_Label);
    // A stretch of 1 gives the chart all the height that the label, which wraps, leaves over.
    panelLayout->addWidget(Kraft_Chart, 1);
    // On a tab switch the panel is shown only for a grid, and the chart is redrawn from the new
    // grid's selection.
    connect(AW_PageControl, &QTabWidget::currentChanged, this, globalf::guarded([this] {
                Kraft_Panel->setVisible(currentGrid() != nullptr);
                ShowSelectedCourses();
            }));

    Mess_Button = new QPushButton(QStringLiteral("&Meßergebnisse"), this);
    Mess_Button->setObjectName(QStringLiteral("Mess_Button"));
    Mess_Button->setStatusTip(QStringLiteral("Daten hinzufügen, bearbeiten und löschen"));
    Mess_Button->setToolTip(Mess_Button->statusTip());
    Mess_Button->setAutoDefault(false);
    Mess_Menu = new QMenu(Mess_Button);
    // Adds the four report items to one submenu. The captions, names and kinds arrays are matched
    // by index, and items must have room for four. An object name is the base name plus the
    // suffix, for example "N3Plateautest" + "1" gives "N3Plateautest1".
    const auto addReportItems = [this](QMenu *menu, QAction **items, const char *suffix,
                                       const std::function<void(ResultKind)> &run) {
        const QStringList captions = {QStringLiteral("&1  ZF mit Anzeige"), QStringLiteral("&2  ZF ohne Anzeige"),
                                      QStringLiteral("&3  Plateautest"), QStringLiteral("&4  Optimales AZG")};
        const char *names[] = {"N1ZFmitAnzeige", "N2ZFohneAnzeige", "N3Plateautest", "N4OptimalesAZG"};
        const ResultKind kinds[] = {ResultKind::ZF, ResultKind::ZFB, ResultKind::PT, ResultKind::AZG};
        for (int i = 0; i < 4; ++i) {
            items[i] = menu->addAction(captions[i]);
            items[i]->setObjectName(QString::fromLatin1(names[i]) + QString::fromLatin1(suffix));
            const ResultKind kind = kinds[i];
            // run is captured by value because it refers to a temporary std::function that ends
            // with the call to addReportItems; kind is copied for each iteration.
            connect(items[i], &QAction::triggered, this, globalf::guarded([run, kind] { run(kind); }));
        }
    };
    Drucken1 = Mess_Menu->addMenu(QStringLiteral("&Drucken"));
    Drucken1->setObjectName(QStringLiteral("Drucken1"));
    // addReportItems fills these four, which are then kept in the named members.
    QAction *printItems[4] = {};
    addReportItems(Drucken1, printItems, "1", [this](ResultKind kind) { printReport(kind); });
    N1ZFmitAnzeige1 = printItems[0];
    N2ZFohneAnzeige1 = printItems[1];
    N3Plateautest1 = printItems[2];
    N4OptimalesAZG1 = printItems[3];
    // Many club PCs have no printer: the same protocol as a file.
    AlsPDFspeichern1 = Mess_Menu->addMenu(QStringLiteral("Als &PDF speichern..."));
    AlsPDFspeichern1->setObjectName(QStringLiteral("AlsPDFspeichern1"));
    QAction *pdfItems[4] = {};
    addReportItems(AlsPDFspeichern1, pdfItems, "2", [this](ResultKind kind) { SavePdfClick(kind); });
    N1ZFmitAnzeige2 = pdfItems[0];
    N2ZFohneAnzeige2 = pdfItems[1];
    N3Plateautest2 = pdfItems[2];
    N4OptimalesAZG2 = pdfItems[3];
    CsvExport1 = Mess_Menu->addAction(QStringLiteral("Als &CSV exportieren..."));
    CsvExport1->setObjectName(QStringLiteral("CsvExport1"));
    connect(CsvExport1, &QAction::triggered, this, globalf::guarded(this, &TAW_Form::CsvExportClick));
    Mess_Menu->addSeparator();
    Lschen1 = Mess_Menu->addAction(QStringLiteral("&Löschen"));
    Lschen1->setObjectName(QStringLiteral("Lschen1"));
    connect(Lschen1, &QAction::triggered, this, globalf::guarded(this, &TAW_Form::Lschen1Click));
    Mess_Button->setMenu(Mess_Menu);

    OK_Button = new QPushButton(QStringLiteral("&OK"), this);
    OK_Button->setObjectName(QStringLiteral("OK_Button"));
    OK_Button->setStatusTip(QStringLiteral("Infodialog schliessen"));
    OK_Button->setToolTip(OK_Button->statusTip());
    // Enter closes the window. Mess_Button has autoDefault off, so it cannot become the default
    // button while it has focus.
    OK_Button->setDefault(true);
    connect(OK_Button, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Mess_Button);
    buttons->addStretch();
    buttons->addWidget(OK_Button);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("AW_Splitter"));
    // Neither the grids nor the chart can be dragged down to zero height. The equal stretch
    // factors split extra height evenly between them.
    split->setChildrenCollapsible(false);
    split->addWidget(AW_PageControl);
    split->addWidget(Kraft_Panel);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    installEventFilter(this); // F1 anywhere in the window
    // An open popup menu receives key events itself rather than through the dialog, so it needs
    // its own filter for F1 to reach its topic.
    Mess_Menu->installEventFilter(this);
    Mess_Button->installEventFilter(this);
    // This is only the first proposal; askSaveFile replaces it with the folder of each file
    // chosen, for as long as the window lives.
    m_saveDirectory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);

    // Called after the layout is built, so the saved position applies to the finished window.
    restorePosition();
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden AWF"));
}

TAW_Form::~TAW_Form() = default;

bool TAW_Form::eventFilter(QObject *watched, QEvent *event)
{
    // F1 is consumed (true) and no other handler sees it. Every other event goes on to QDialog.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1) {
        globalf::ShowHelpTopic(watched == Mess_Button || watched == Mess_Menu ? kButtonHelpContext : kHelpContext);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAW_Form::FormActivate()
{
    // Runs when the window is shown, not when one of its boxes closes: the row chosen for
    // a delete stays the row the grid showed.
    try {
        RunEvaluationQueries();
    } catch (const std::exception &e) {
        // A query that fails to open is reported here instead of leaving the show event. The
        // queries opened before the failure stay open.
        globalf::ReportException(e);
    }
}

// Reopens the ZF, ZFB, PT and AZG queries, in that order, for the name and first name in globalv,
// and then points the Verlauf page at the same shooter. When TData is missing it does nothing. An
// exception stops the loop, so the later queries and the Verlauf page keep their old state;
// callers catch std::exception.
void TAW_Form::RunEvaluationQueries()
{
    velm_d::TData *data = velm_d::TData::instance();
    if (!data)
        return;
    for (ResultKind kind : {ResultKind::ZF, ResultKind::ZFB, ResultKind::PT, ResultKind::AZG}) {
        globalf::WriteLog(QStringLiteral("Ausführen : [RUN] SQL Abfrage ") + velm_d::queryName(kind));
        data->query(kind).open(data->database(), velm_d::EvaluationStatement(kind, globalv::ActiveShooterName,
                                                                             globalv::ActiveShooterFirstName));
    }
    Verlauf_Page->setShooter(globalv::ActiveShooterName, globalv::ActiveShooterFirstName);
}

ResultGrid *TAW_Form::currentGrid() const
{
    // Null on the Verlauf tab, because qobject_cast only accepts a ResultGrid.
    return qobject_cast<ResultGrid *>(AW_PageControl->currentWidget());
}

// Draws one trace for each selected row that has a stored course. When nothing can be drawn it
// shows a message instead, and notes name the rows left out or cut off.
void TAW_Form::ShowSelectedCourses()
{
    ResultGrid *grid = currentGrid();
    velm_d::TData *data = velm_d::TData::instance();
    if (!grid || !data)
        return;
    velm_d::ResultQuery &query = grid->query();
    int total = 0;
    // total receives the full number of selected rows, while rows may be capped by the number of
    // series colours. A closed query yields no rows.
    const QVector<int> rows = query.isOpen() ? grid->selectedRows(charts::kSeriesColours, &total) : QVector<int>();
    if (rows.isEmpty()) {
        // The message tells "nothing selected" apart from "no results", which covers both a closed
        // query and an empty one.
        Kraft_Chart->showMessage(query.isOpen() && !query.isEmpty() ? QStringLiteral("Keine Zeile ausgewählt.")
                                                                    : QStringLiteral("Keine Meßergebnisse vorhanden."));
        return;
    }
    QVector<CourseChart::Trace> traces;
    QStringList without;
    try {
        for (int row : rows) {
            // Courses are read by the row's key. A row without a stored course, or with an empty
            // one, is listed by its 1-based number and skipped.
            const std::optional<velm_d::Course> course = data->ReadCourse(query.kind(), query.rowKey(row));
            if (!course || course->isEmpty()) {
                without << QString::number(row + 1);
                continue;
            }
            traces << CourseChart::Trace{rowText(query, row), *course, guideOf(query, row)};
        }
    } catch (const velm::Error &e) {
        // A read error replaces the whole chart with the error text, including any traces
        // collected before it.
        Kraft_Chart->showMessage(e.text().trimmed());
        return;
    }
    if (traces.isEmpty()) {
        // A single selected row gets the longer text, which says that only trials measured with
        // this program version have a course.
        Kraft_Chart->showMessage(
            rows.size() == 1 ? QStringLiteral("Für diesen Versuch ist kein Kraftverlauf gespeichert.\n"
                                              "Kraftverläufe werden für Versuche gespeichert, die mit dieser "
                                              "Programmversion gemessen wurden.")
                             : QStringLiteral("Für die ausgewählten Versuche sind keine Kraftverläufe gespeichert."));
        return;
    }
    QStringList notes;
    if (!without.isEmpty())
        notes << QStringLiteral("Ohne gespeicherten Kraftverlauf: Nr ") + without.join(QStringLiteral(", "));
    // For example, with 5 rows selected and 3 shown, the note reads "Gezeigt: die ersten 3 von 5
    // ausgewählten Versuchen".
    if (total > rows.size())
        notes << QStringLiteral("Gezeigt: die ersten %1 von %2 ausgewählten Versuchen").arg(rows.size()).arg(total);
    Kraft_Chart->setTraces(traces, notes.join(QStringLiteral("; ")));
}

// Deletes one record of the current grid after a yes/no question. On the Verlauf tab, with a
// closed or empty query, or with no selected row, it returns without asking.
void TAW_Form::Lschen1Click()
{
    ResultGrid *grid = currentGrid();
    if (!grid)
        return;
    velm_d::ResultQuery &query = grid->query();
    if (!query.isOpen() || query.isEmpty())
        return;
    // The row is taken now, as the grid shows it, and named in the question.
    const int row = grid->selectedRow();
    if (row < 0)
        return;
    // The key is read before the question, so the delete hits the record that was described even
    // if the rows move while the box is open.
    const qint64 key = query.rowKey(row);
    const auto [field, caption] = namedValue(query.kind());
    const QString described = QStringLiteral("Nr %1 vom %2, %3 Uhr, %4 %5")
                                  .arg(row + 1)
                                  .arg(query.data(query.index(row, query.fieldIndex(QStringLiteral("DATUM")))).toString(),
                                       query.data(query.index(row, query.fieldIndex(QStringLiteral("ZEIT")))).toString(),
                                       caption, query.data(query.index(row, query.fieldIndex(field))).toString());
    if (!globalf::AskYesNo(QStringLiteral("Achtung - Datensatz wird gelöscht !\r\n\r\n") + described
                           + QStringLiteral("\r\n\r\nFortfahren ?")))
        return;
    const QString name = query.name();
    globalf::WriteLog(QStringLiteral("Ausführen : [Start] Datensatz löschen [%1]").arg(name));
    QString problem;
    try {
        // Any count other than 1, including 0 when the record is already gone, is treated as a
        // failed delete.
        if (query.deleteRow(key) != 1)
            problem = QStringLiteral("\r\nFehler beim Löschen !\r\nDer Datensatz ist nicht mehr gespeichert.");
    } catch (const velm::Error &e) {
        problem = e.text();
    }
    if (problem.isEmpty()) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Erfolg] Datensatz löschen [%1]").arg(name));
    } else {
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Datensatz löschen [%1]").arg(name));
        globalf::ShowError(problem);
    }
    // The queries are reopened whether or not the delete succeeded, so the grids show what is
    // actually stored.
    try {
        RunEvaluationQueries();
    } catch (const std::exception &e) {
        globalf::ReportException(e);
    }
}

// Returns false after showing the "Keine Meßergebnisse vorhanden." box when TData is missing or
// the query of that kind is closed or empty.
bool TAW_Form::checkHasResults(ResultKind kind)
{
    velm_d::TData *data = velm_d::TData::instance();
    if (data && data->query(kind).isOpen() && !data->query(kind).isEmpty())
        return true;
    globalf::ShowError(QStringLiteral("\r\nKeine Meßergebnisse vorhanden."));
    return false;
}

void TAW_Form::printReport(ResultKind kind)
{
    if (!checkHasResults(kind))
        return;
    // The printer and its dialog are created on first use and kept, so a printer chosen once stays
    // selected for later prints from this window.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!PSetupDialog) {
        PSetupDialog = new QPrintDialog(m_printer.get(), this);
        PSetupDialog->setObjectName(QStringLiteral("PSetupDialog"));
    }
    // The job name and page layout are set again before every dialog, so each print starts from
    // the report's layout.
    m_printer->setDocName(reports::JobTitle(kind));
    m_printer->setPageLayout(reports::PageLayout());
    if (globalf::ExecModal(*PSetupDialog) != QDialog::Accepted)
        return;
    try {
        PrintProgress progress(this);
        // instance() is not null here, because checkHasResults has just returned true for this
        // kind.
        reports::Render(*m_printer, velm_d::TData::instance()->query(kind),
                        reports::TitleFor(kind, globalv::ActiveShooterName, globalv::ActiveShooterFirstName,
                                          QDate::currentDate()),
                        [&progress](int page) { progress.page(page); });
    } catch (const velm::Error &e) {
        globalf::ShowError(e.text());
    }
}

void TAW_Form::SavePdfClick(ResultKind kind)
{
    if (!checkHasResults(kind))
        return;
    const reports::ReportTitle title = reports::TitleFor(kind, globalv::ActiveShooterName, globalv::ActiveShooterFirstName,
                                                         QDate::currentDate());
    // The proposal is the exercise and the shooter. askSaveFile strips the characters not allowed
    // in a file name and adds ".pdf".
    const QString file = askSaveFile(QStringLiteral("Als PDF speichern"), QStringLiteral("PDF-Dateien (*.pdf)"),
                                     QStringLiteral("pdf"), title.exercise + QLatin1Char(' ') + title.shooter);
    if (file.isEmpty())
        return;
    try {
        PrintProgress progress(this);
        reports::WritePdf(file, velm_d::TData::instance()->query(kind), title,
                          [&progress](int page) { progress.page(page); });
    } catch (const velm::Error &e) {
        globalf::ShowError(e.text());
    }
}

// Returns the chosen path, or an empty string when the dialog is cancelled or returns no file.
// Every accepted choice moves m_saveDirectory to that file's folder.
QString TAW_Form::askSaveFile(const QString &title, const QString &filter, const QString &suffix, const QString &proposal)
{
    QFileDialog dialog(this, title, m_saveDirectory, filter);
    dialog.setObjectName(suffix == QLatin1String("pdf") ? QStringLiteral("PdfDialog") : QStringLiteral("CsvDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets this suffix.
    dialog.setDefaultSuffix(suffix);
    // Qt's own captions, in German also where no translation of Qt is installed.
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Suchen in:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Dateiname:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Dateityp:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Speichern"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("&Abbrechen"));
    dialog.selectFile(fileNamePart(proposal) + QLatin1Char('.') + suffix);
    if (globalf::ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString file = dialog.selectedFiles().first();
    m_saveDirectory = QFileInfo(file).absolutePath();
    return file;
}

void TAW_Form::CsvExportClick()
{
    velm_d::TData *data = velm_d::TData::instance();
    if (!data)
        return;
    // First name before last name, used only in the proposed file names.
    const QString shooter = globalv::ActiveShooterFirstName + QLatin1Char(' ') + globalv::ActiveShooterName;
    ResultGrid *grid = currentGrid();
    if (!grid) {
        // "Verlauf": the days shown.
        const ResultKind kind = Verlauf_Page->kind();
        const QVector<velm_d::DayProgress> days = Verlauf_Page->days();
        if (days.isEmpty()) {
            globalf::ShowError(QStringLiteral("\r\nKeine Meßergebnisse vorhanden."));
            return;
        }
        const QString file = askSaveFile(QStringLiteral("Als CSV exportieren"), QStringLiteral("CSV-Dateien (*.csv)"),
                                         QStringLiteral("csv"),
                                         QStringLiteral("Verlauf ") + Verlauf_Page->Uebung_ComboBox->currentText()
                                             + QLatin1Char(' ') + Verlauf_Page->Vorgabe_ComboBox->currentText()
                                             + QLatin1Char(' ') + shooter);
        if (file.isEmpty())
            return;
        try {
            velm_d::csv::SaveFile(file, [&](QIODevice &out) { velm_d::csv::WriteProgress(out, kind, days); });
        } catch (const velm::Error &e) {
            globalf::ShowError(e.text());
        }
        return;
    }
    // From here on the export covers the current grid's kind for the active shooter, read from the
    // database by WriteResults rather than taken from the grid's rows.
    const ResultKind kind = grid->query().kind();
    if (!checkHasResults(kind))
        return;
    bool withCourses = false;
    try {
        // The question is asked only when courses exist for these results. A read error stops the
        // export before any file dialog opens.
        if (velm_d::csv::HasCourses(data->database(), kind, globalv::ActiveShooterName, globalv::ActiveShooterFirstName))
            withCourses = globalf::AskYesNo(QStringLiteral("\r\nSollen die Kraftverläufe der Versuche als weitere "
                                                           "Spalten angefügt werden (ein Wert je 5 ms)?"));
    } catch (const velm::Error &e) {
        globalf::ShowError(e.text());
        return;
    }
    const QString file = askSaveFile(QStringLiteral("Als CSV exportieren"), QStringLiteral("CSV-Dateien (*.csv)"),
                                     QStringLiteral("csv"),
                                     AW_PageControl->tabText(AW_PageControl->currentIndex()) + QLatin1Char(' ') + shooter);
    if (file.isEmpty())
        return;
    try {
        // The progress window is created only after the file has been chosen, so it is not on
        // screen over the file dialog.
        PrintProgress progress(this, QStringLiteral("Exportieren"), QStringLiteral("Die Datei wird geschrieben..."));
        velm_d::csv::SaveFile(file, [&](QIODevice &out) {
            velm_d::csv::WriteResults(out, data->database(), kind, globalv::ActiveShooterName,
                                      globalv::ActiveShooterFirstName, withCourses,
                                      [&progress](int rows) { progress.rows(rows); });
        });
    } catch (const velm::Error &e) {
        globalf::ShowError(e.text());
    }
}

// Prints the ZF report like the first print menu item. The menu built in the constructor calls
// printReport through its own lambdas, not through this slot or the three below.
void TAW_Form::N1ZFmitAnzeige1Click()
{
    printReport(ResultKind::ZF);
}

void TAW_Form::N2ZFohneAnzeige1Click()
{
    printReport(ResultKind::ZFB);
}

void TAW_Form::N3Plateautest1Click()
{
    printReport(ResultKind::PT);
}

void TAW_Form::N4OptimalesAZG1Click()
{
    printReport(ResultKind::AZG);
}

} // namespace velm
