#pragma once

#include "data/result_queries.h"

#include <QDate>
#include <QPageLayout>
#include <QString>
#include <functional>

class QPagedPaintDevice;

namespace velm {

// The measurement protocols ("Meßprotokoll") of a shooter's results: the ZF report (with
// and without display), the plateau report and the trigger-weight report. They draw on
// any paged device in millimetres, so a printer, a PDF file and a test see the same pages.
namespace reports {

// What the title band shows.
struct ReportTitle {
    QString exercise; // "ZF Messung mit Anzeige" ...
    QString shooter;  // first name, a blank, surname
    QString date;     // the day of printing, short format with the full year
};

// "ZF Messung mit Anzeige", "ZF Messung ohne Anzeige", "Plateautest", "AZG Bestimmung".
QString ExerciseName(velm_d::ResultKind kind);
// The print job's title: "ZF Messung", "Plateautest", "AZG Bestimmung".
QString JobTitle(velm_d::ResultKind kind);
// The title band of a shooter's protocol printed on the given day.
ReportTitle TitleFor(velm_d::ResultKind kind, const QString &name, const QString &vorname, const QDate &today);
// The fixed caption at the left of every page footer.
QString FooterCaption();
// A4 portrait, 15 mm at top and bottom, 25 mm at left and right.
QPageLayout PageLayout();

// Called after each page is drawn, with its number (1 for the first).
using Progress = std::function<void(int page)>;

// Draws the protocol of every row of the open query (reading further pages as it goes)
// onto the device, after setting its page layout. Returns the number of pages; a query
// without rows draws none. Throws velm::Error when the device cannot be painted on.
int Render(QPagedPaintDevice &device, velm_d::ResultQuery &query, const ReportTitle &title, const Progress &progress = {});

// The same pages as a PDF file, which is replaced only once it is complete. Returns the
// number of pages; a query without rows writes no file and returns 0. Throws velm::Error
// with a German text when the file cannot be written.
int WritePdf(const QString &fileName, velm_d::ResultQuery &query, const ReportTitle &title, const Progress &progress = {});

} // namespace reports

} // namespace velm
