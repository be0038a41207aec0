#pragma once

#include "data/result_queries.h"

#include "shared/ui/positioned_dialog.h"

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPrintDialog;
class QPrinter;
class QPushButton;
class QTabWidget;

namespace velm {

class CourseChart;
class ProgressPage;
class ResultGrid;

// "Auswertung": the stored results of the active shooter, one tab per exercise; single
// rows can be deleted and each exercise's protocol printed or saved as PDF.
class TAW_Form : public PositionedDialog {
    Q_OBJECT
public:
    explicit TAW_Form(QWidget *parent = nullptr);
    ~TAW_Form() override;

    // Per-showing set-up: the queries of the active shooter.
    void FormActivate() override;
    // Opens the four queries for the active shooter, each standing on its first row.
    void RunEvaluationQueries();

    QTabWidget *AW_PageControl = nullptr;
    ResultGrid *ZF_Grid = nullptr;
    ResultGrid *ZFB_Grid = nullptr;
    ResultGrid *PT_Grid = nullptr;
    ResultGrid *AZG_Grid = nullptr;
    QPushButton *Mess_Button = nullptr;
    QMenu *Mess_Menu = nullptr;
    QMenu *Drucken1 = nullptr;
    QAction *N1ZFmitAnzeige1 = nullptr;
    QAction *N2ZFohneAnzeige1 = nullptr;
    QAction *N3Plateautest1 = nullptr;
    QAction *N4OptimalesAZG1 = nullptr;
    QMenu *AlsPDFspeichern1 = nullptr;
    QAction *N1ZFmitAnzeige2 = nullptr;
    QAction *N2ZFohneAnzeige2 = nullptr;
    QAction *N3Plateautest2 = nullptr;
    QAction *N4OptimalesAZG2 = nullptr;
    QAction *Lschen1 = nullptr;
    QAction *CsvExport1 = nullptr;
    QPushButton *OK_Button = nullptr;
    // The tab "Verlauf": progress per training day.
    ProgressPage *Verlauf_Page = nullptr;
    // Under the grids: the force courses of the selected rows.
    QWidget *Kraft_Panel = nullptr;
    QLabel *Kraft_Label = nullptr;
    CourseChart *Kraft_Chart = nullptr;
    // The printer setup dialog; made at the first print command.
    QPrintDialog *PSetupDialog = nullptr;

    // The grid of the tab in front; null when "Verlauf" is in front.
    ResultGrid *currentGrid() const;

public Q_SLOTS:
    void Lschen1Click();
    void N1ZFmitAnzeige1Click();
    void N2ZFohneAnzeige1Click();
    void N3Plateautest1Click();
    void N4OptimalesAZG1Click();
    // "Als PDF speichern...": the same protocol into a PDF file.
    void SavePdfClick(velm_d::ResultKind kind);
    // "Als CSV exportieren...": the rows of the tab in front as a CSV file, on a results tab
    // with their courses when the user wants them.
    void CsvExportClick();
    // Shows the courses of the rows selected in the grid in front.
    void ShowSelectedCourses();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void printReport(velm_d::ResultKind kind);
    bool checkHasResults(velm_d::ResultKind kind);
    // Asks for the file to save into; empty when the user cancelled.
    QString askSaveFile(const QString &title, const QString &filter, const QString &suffix, const QString &proposal);

    std::unique_ptr<QPrinter> m_printer;
    QString m_saveDirectory;
};

} // namespace velm
