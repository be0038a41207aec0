/*
 * Shows a modal window with four tabs of evaluation results for the active shooter: ZF with
 * display, ZF without display, plateau test and AZG. Each tab is a ResultGrid over one of the
 * TData queries. FormActivate opens all four queries through RunEvaluationQueries, using
 * statements built from the active shooter's name. The menu button's items then print, save as PDF
 * or delete a row from whatever those queries hold. Printing and PDF export first check that there
 * are results, then show a non-cancellable PrintProgress while the reports module renders, and
 * show any velm::Error as an error box.
 */
#include "data/aw_form.h"

#include "data/result_grid.h"
#include "data/result_reports.h"
#include "data/velm_d.h"
#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

using velm_d::ResultKind;

namespace {

// Help topic number passed to globalf::ShowHelpTopic when F1 is pressed in the window or in its
// popup menu.
constexpr int kHelpContext = 1200;

// The window "Drucken" while the pages are produced; it cannot be cancelled.
class PrintProgress {
public:
    explicit PrintProgress(QWidget *parent) : m_dialog(parent)
    {
        m_dialog.setObjectName(QStringLiteral("PrintProgress"));
        m_dialog.setWindowTitle(QStringLiteral("Drucken"));
        m_dialog.setLabelText(QStringLiteral("Die Seiten werden erstellt..."));
        m_dialog.setCancelButton(nullptr);
        // A range of 0 to 0 makes QProgressDialog show a busy indicator instead of a percentage,
        // since the page count is not known in advance.
        m_dialog.setRange(0, 0);
        m_dialog.setMinimumDuration(0);
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.show();
        // Pending events are processed after show() and after each label change, because the
        // rendering that follows runs on this same thread.
        globalf::ProcessPendingEvents();
    }

    // Called from the render callback with the number of each finished page.
    void page(int number)
    {
        m_dialog.setLabelText(QStringLiteral("Seite %1 ist erstellt.").arg(number));
        globalf::ProcessPendingEvents();
    }

private:
    // Held by value, so the dialog goes away when the PrintProgress leaves scope, also when
    // rendering throws.
    QProgressDialog m_dialog;
};

// The field whose value the delete question names, with its column title.
QPair<QString, QString> namedValue(ResultKind kind)
{
    // Returns the field read for the value and the caption printed before it. ZF and ZFB share one
    // pair because both grids use the same column list, where ZFMIN is captioned "Abweichung". A
    // kind not listed gives an empty pair.
    switch (kind) {
    case ResultKind::ZF:
    case ResultKind::ZFB: return {QStringLiteral("ZFMIN"), QStringLiteral("Abweichung")};
    case ResultKind::PT: return {QStringLiteral("PT1MIN"), QStringLiteral("Min Ph.1")};
    case ResultKind::AZG: return {QStringLiteral("AZGMIN"), QStringLiteral("Minimum")};
    }
    return {};
}

QString fileNamePart(QString text)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : text)
        if (forbidden.contains(c))
            c = QLatin1Char('_');
    return text;
}

} // namespace

// Builds the grids, the tabs, the menu and the buttons. The queries are only bound to the grids
// here; they are opened in FormActivate.
TAW_Form::TAW_Form(QWidget *parent) : PositionedDialog(QStringLiteral("AWF"), {190, 160}, parent)
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden AWF"));
    setObjectName(QStringLiteral("AW_Form"));
    setWindowTitle(QStringLiteral("Auswertung"));
    setModal(true);
    resize(617, 345);

    velm_d::TData *data = velm_d::TData::instance();
    // Checked only in debug builds.
    Q_ASSERT(data);
    // One column list serves both ZF grids. Each entry is a field name, an optional caption and a
    // width.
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
    // Most PT columns give only a field name, so GridColumn's defaults apply to the rest.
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
    const QStringList titles = {QStringLiteral("ZF mit Anzeige"), QStringLiteral("ZF ohne Anzeige"),
                                QStringLiteral("Plateautest"), QStringLiteral("AZG Bestimmung")};
    // Titles and grids line up by index with the tab order. currentGrid relies on every tab page
    // being one of these ResultGrids.
    const QList<ResultGrid *> grids = {ZF_Grid, ZFB_Grid, PT_Grid, AZG_Grid};
    for (int i = 0; i < grids.size(); ++i) {
        grids[i]->setAccessibleName(titles[i]);
        AW_PageControl->addTab(grids[i], titles[i]);
    }

    Mess_Button = new QPushButton(QStringLiteral("&Meßergebnisse"), this);
    Mess_Button->setObjectName(QStringLiteral("Mess_Button"));
    Mess_Button->setStatusTip(QStringLiteral("Daten hinzufügen, bearbeiten und löschen"));
    Mess_Button->setToolTip(Mess_Button->statusTip());
    Mess_Button->setAutoDefault(false);
    Mess_Menu = new QMenu(Mess_Button);
    // Adds the four report items to a menu in the order ZF, ZFB, PT, AZG. It stores them in items,
    // which needs room for four, and names each one from its base name plus the suffix;
    // N3Plateautest with "1" gives N3Plateautest1. Each item calls run with its own kind, captured
    // by value on each pass.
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
            connect(items[i], &QAction::triggered, this, [run, kind] { run(kind); });
        }
    };
    Drucken1 = Mess_Menu->addMenu(QStringLiteral("&Drucken"));
    Drucken1->setObjectName(QStringLiteral("Drucken1"));
    QAction *printItems[4] = {};
    // The print items use suffix "1" and call printReport.
    addReportItems(Drucken1, printItems, "1", [this](ResultKind kind) { printReport(kind); });
    N1ZFmitAnzeige1 = printItems[0];
    N2ZFohneAnzeige1 = printItems[1];
    N3Plateautest1 = printItems[2];
    N4OptimalesAZG1 = printItems[3];
    // Many club PCs have no printer: the same protocol as a file.
    AlsPDFspeichern1 = Mess_Menu->addMenu(QStringLiteral("Als PDF speichern..."));
    AlsPDFspeichern1->setObjectName(QStringLiteral("AlsPDFspeichern1"));
    QAction *pdfItems[4] = {};
    // The PDF items use suffix "2" and call SavePdfClick with the same four kinds.
    addReportItems(AlsPDFspeichern1, pdfItems, "2", [this](ResultKind kind) { SavePdfClick(kind); });
    N1ZFmitAnzeige2 = pdfItems[0];
    N2ZFohneAnzeige2 = pdfItems[1];
    N3Plateautest2 = pdfItems[2];
    N4OptimalesAZG2 = pdfItems[3];
    Mess_Menu->addSeparator();
    Lschen1 = Mess_Menu->addAction(QStringLiteral("&Löschen"));
    Lschen1->setObjectName(QStringLiteral("Lschen1"));
    connect(Lschen1, &QAction::triggered, this, &TAW_Form::Lschen1Click);
    Mess_Button->setMenu(Mess_Menu);

    OK_Button = new QPushButton(QStringLiteral("&OK"), this);
    OK_Button->setObjectName(QStringLiteral("OK_Button"));
    OK_Button->setStatusTip(QStringLiteral("Infodialog schliessen"));
    OK_Button->setToolTip(OK_Button->statusTip());
    // OK is the default button and Mess_Button has autoDefault off, so Enter closes the window
    // instead of opening the menu.
    OK_Button->setDefault(true);
    connect(OK_Button, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Mess_Button);
    buttons->addStretch();
    buttons->addWidget(OK_Button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(AW_PageControl, 1);
    layout->addLayout(buttons);

    installEventFilter(this); // F1 anywhere in the window
    // The popup menu is a window of its own, so its key presses need the filter as well.
    Mess_Menu->installEventFilter(this);
    // Start folder of the first PDF save dialog. SavePdfClick replaces it with the folder of each
    // file chosen.
    m_pdfDirectory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);

    restorePosition();
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden AWF"));
}

TAW_Form::~TAW_Form() = default;

// An F1 key press opens the help topic and is consumed. Every other event goes on to QDialog's own
// handling.
bool TAW_Form::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1) {
        globalf::ShowHelpTopic(kHelpContext);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAW_Form::FormActivate()
{
    // Runs when the window is shown, not when one of its boxes closes: the row chosen for
    // a delete stays the row the grid showed.
    try {
        // Errors are reported and not passed on. Queries opened before the one that threw stay
        // open.
        RunEvaluationQueries();
    } catch (const std::exception &e) {
        globalf::ReportException(e);
    }
}

// Reopens the four queries in turn with statements built from the active shooter's name and first
// name. A throw from one of them ends the loop, leaves the later queries as they were, and is
// handled by the caller. With no TData instance the method does nothing.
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
}

ResultGrid *TAW_Form::currentGrid() const
{
    // The static_cast holds only because every page added in the constructor is a ResultGrid.
    return static_cast<ResultGrid *>(AW_PageControl->currentWidget());
}

// Deletes the selected row of the visible tab after a yes/no question that names it, then reopens
// all four queries so every grid shows the new state.
void TAW_Form::Lschen1Click()
{
    ResultGrid *grid = currentGrid();
    velm_d::ResultQuery &query = grid->query();
    // Nothing is deleted when the query is closed or empty, or, in the next check, when no row is
    // selected.
    if (!query.isOpen() || query.isEmpty())
        return;
    // The row is taken now, as the grid shows it, and named in the question.
    const int row = grid->selectedRow();
    if (row < 0)
        return;
    // The delete goes by this key, not by the row's position.
    const qint64 key = query.rowKey(row);
    const auto [field, caption] = namedValue(query.kind());
    // For row index 2 of a ZF query the text reads "Nr 3 vom <DATUM>, <ZEIT> Uhr, Abweichung
    // <ZFMIN>". The number shown is row + 1.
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
    // deleteRow must report exactly one row. Zero or several rows count as a failure and are shown
    // as one, and so is the text of a velm::Error.
    try {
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
    // The queries are reopened whether the delete succeeded or not.
    try {
        RunEvaluationQueries();
    } catch (const std::exception &e) {
        globalf::ReportException(e);
    }
}

// Returns true only when TData exists and the query of this kind is open and has rows. Otherwise
// it shows the "no results" message, and the caller simply returns.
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
    // The printer and the print dialog are made once and kept, so choices made in the dialog carry
    // over to later prints from the same window.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!PSetupDialog) {
        PSetupDialog = new QPrintDialog(m_printer.get(), this);
        PSetupDialog->setObjectName(QStringLiteral("PSetupDialog"));
    }
    // The document name and page layout are set again before each dialog, for the kind being
    // printed.
    m_printer->setDocName(reports::JobTitle(kind));
    m_printer->setPageLayout(reports::PageLayout());
    // Cancelling the dialog prints nothing.
    if (globalf::ExecModal(*PSetupDialog) != QDialog::Accepted)
        return;
    try {
        // The progress window lives while Render runs. Render calls back with each finished page
        // number, and a velm::Error it throws is shown as an error box.
        PrintProgress progress(this);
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
    // The title is built once and used both for the suggested file name and for the report itself.
    const reports::ReportTitle title = reports::TitleFor(kind, globalv::ActiveShooterName,
                                                         globalv::ActiveShooterFirstName, QDate::currentDate());
    QFileDialog dialog(this, QStringLiteral("Als PDF speichern"), m_pdfDirectory,
                       QStringLiteral("PDF-Dateien (*.pdf)"));
    dialog.setObjectName(QStringLiteral("PdfDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // Qt's own captions, in German also where no translation of Qt is installed.
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Suchen in:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Dateiname:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Dateityp:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Speichern"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("&Abbrechen"));
    // The suggested name is the exercise, a space and the shooter, with forbidden characters
    // replaced. An exercise "A/B" and a shooter "X" give "A_B X.pdf".
    dialog.selectFile(fileNamePart(title.exercise + QLatin1Char(' ') + title.shooter) + QStringLiteral(".pdf"));
    // Cancelling, or a dialog that returns no file, ends here without writing anything.
    if (globalf::ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().first();
    // The folder is remembered before writing, so the next dialog opens there even if writing
    // fails.
    m_pdfDirectory = QFileInfo(file).absolutePath();
    try {
        PrintProgress progress(this);
        reports::WritePdf(file, velm_d::TData::instance()->query(kind), title,
                          [&progress](int page) { progress.page(page); });
    } catch (const velm::Error &e) {
        globalf::ShowError(e.text());
    }
}

// Each numbered Click handler prints one fixed kind. The menu items built in the constructor call
// printReport directly instead.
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
