/*
 * Draws the measurement protocol of an open result query onto any paged device and writes it as a
 * PDF. Render pulls rows from the query, calling fetchMore as it goes, and fills each page from
 * the top: the header band, the title band (first page only), black column boxes, detail rows down
 * to the footer, then the footer with the page number. Page turns millimetres into device units
 * through the device's logical resolution, and columnsOf gives each kind its fixed column layout.
 * WritePdf runs Render into a QPdfWriter on a QSaveFile, then flushes, syncs and commits the file.
 */
#include "data/result_reports.h"

#include "data/csv_export.h"
#include "shared/errors.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velm {

namespace reports {

namespace {

using velm_d::ResultKind;

// Band heights in millimetres, from the top of the printable area down.
constexpr double kHeaderBand = 10.6;
// The column box sits at the bottom of its band: boxTop = y + 10.6 - 4.5, so 6.1 mm stay empty
// above the black boxes.
constexpr double kTitleBand = 22.0;
constexpr double kColumnBand = 10.6;
constexpr double kColumnBox = 4.5;
constexpr double kDetailBand = 4.5;
constexpr double kFooterBand = 12.7;
constexpr double kLineWidth = 0.2;
// A text is drawn down to this share of its size to fit its box.
constexpr double kSmallest = 0.7;

// left and width are millimetres from the printable area's left edge; field is looked up in the
// query by name without regard to case.
struct Column {
    const char *title;
    const char *field;
    double left; // from the band's left edge
    double width;
    bool closing; // a line at the right: the last box of a group
};

// ZF and ZFB share one layout; the last column of each kind ends inside the 160 mm printable width
// (ZF at 152.2 mm, PT at 155.3, AZG at 158.4). The final return is reached only with a value
// outside the enum.
const QVector<Column> &columnsOf(ResultKind kind)
{
    static const QVector<Column> zf = {
        {"Nr", "GridNr", 9.3, 10.6, false},         {"Datum", "DATUM", 19.8, 26.5, false},
        {"Zeit", "ZEIT", 46.3, 26.5, false},        {"Vorgabe", "ZF_AZG", 72.8, 26.5, false},
        {"Abweichung", "ZFMIN", 99.2, 26.5, false}, {"Ergebnis", "ERGEBNIS", 125.7, 26.5, true},
    };
    static const QVector<Column> pt = {
        {"Nr", "GridNr", 5.0, 10.6, false},           {"Datum", "DATUM", 15.6, 18.5, false},
        {"Zeit", "ZEIT", 34.1, 18.5, false},          {"Min Phase 1", "PT1MIN", 52.7, 23.8, false},
        {"Min Phase 2", "PT2MIN", 76.5, 23.8, false}, {"Min Phase 3", "PT3MIN", 100.3, 23.8, true},
        {"Höhe", "PTHOEHE", 123.8, 15.9, false},      {"AZG", "PT_AZG", 139.4, 15.9, true},
    };
    static const QVector<Column> azg = {
        {"Nr", "GridNr", 0.8, 10.6, false},
        {"Datum", "DATUM", 11.4, 18.5, false},
        {"Zeit", "ZEIT", 29.4, 18.5, false},
        {"Vorgabe", "AZG", 47.4, 26.5, false},
        {"Minimum", "AZGMIN", 73.8, 26.5, false},
        {"Ergebnis", "ERGEBNIS", 100.3, 21.2, false},
        {"Bemerkung", "BEMERKUNG", 121.4, 37.0, true},
    };
    switch (kind) {
    case ResultKind::ZF:
    case ResultKind::ZFB: return zf;
    case ResultKind::PT: return pt;
    case ResultKind::AZG: return azg;
    }
    return zf;
}

// The sans-serif style hint lets a system without Arial pick a similar font.
QFont reportFont(double points, bool bold = false)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A painter that takes millimetres from the top left of the printable area.
class Page {
public:
    // m_x and m_y are device units per millimetre: at 1200 dpi, 1200 / 25.4 ≈ 47.24.
    Page(QPainter &painter, const QPagedPaintDevice &device)
        : m_painter(painter), m_x(device.logicalDpiX() / 25.4), m_y(device.logicalDpiY() / 25.4)
    {
    }

    QRectF box(double left, double top, double width, double height) const
    {
        return {left * m_x, top * m_y, width * m_x, height * m_y};
    }

    void text(const QRectF &mm, const QString &text, const QFont &font, int align, const QColor &colour = Qt::black)
    {
        const QRectF r = box(mm.left(), mm.top(), mm.width(), mm.height());
        // The boxes were laid out for Arial: with a wider font a date or a title is drawn a
        // little smaller rather than cut; only a text far too long (a remark) ends in "…".
        QFont fitted = font;
        const double wide = QFontMetricsF(font, m_painter.device()).horizontalAdvance(text);
        // The font is scaled by the box-to-text ratio less 2 %, but never below 70 %: a 30 mm text
        // in a 26.5 mm box gives 26.5 / 30 × 0.98 ≈ 0.87, so 10 pt becomes 8.7 pt; a 50 mm text
        // hits the 0.7 floor at 7 pt and is then elided.
        if (wide > r.width() && wide > 0)
            fitted.setPointSizeF(font.pointSizeF() * std::max(kSmallest, r.width() / wide * 0.98));
        const QString shown = QFontMetricsF(fitted, m_painter.device()).elidedText(text, Qt::ElideRight, r.width());
        m_painter.setFont(fitted);
        m_painter.setPen(colour);
        m_painter.drawText(r, align | Qt::TextSingleLine, shown);
    }

    void line(double x1, double y1, double x2, double y2)
    {
        QPen pen(Qt::black);
        // The 0.2 mm pen width is scaled with the vertical factor only.
        pen.setWidthF(kLineWidth * m_y);
        m_painter.setPen(pen);
        m_painter.drawLine(QPointF(x1 * m_x, y1 * m_y), QPointF(x2 * m_x, y2 * m_y));
    }

    void fill(double left, double top, double width, double height, const QColor &colour)
    {
        m_painter.fillRect(box(left, top, width, height), colour);
    }

private:
    QPainter &m_painter;
    double m_x;
    double m_y;
};

} // namespace

QString ExerciseName(ResultKind kind)
{
    switch (kind) {
    case ResultKind::ZF: return QStringLiteral("ZF Messung mit Anzeige");
    case ResultKind::ZFB: return QStringLiteral("ZF Messung ohne Anzeige");
    case ResultKind::PT: return QStringLiteral("Plateautest");
    case ResultKind::AZG: return QStringLiteral("AZG Bestimmung");
    }
    return {};
}

QString JobTitle(ResultKind kind)
{
    switch (kind) {
    case ResultKind::ZF:
    case ResultKind::ZFB: return QStringLiteral("ZF Messung");
    case ResultKind::PT: return QStringLiteral("Plateautest");
    case ResultKind::AZG: return QStringLiteral("AZG Bestimmung");
    }
    return {};
}

ReportTitle TitleFor(ResultKind kind, const QString &name, const QString &vorname, const QDate &today)
{
    // The shooter reads first name, a blank, surname.
    return {ExerciseName(kind), vorname + QLatin1Char(' ') + name, velm_d::DateText(today)};
}

QString FooterCaption()
{
    return QStringLiteral("VELM Basis – Abzugstraining");
}

QPageLayout PageLayout()
{
    // On A4 (210 × 297 mm) these margins leave a printable area of 160 × 267 mm.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(25, 15, 25, 15), QPageLayout::Millimeter);
}

int Render(QPagedPaintDevice &device, velm_d::ResultQuery &query, const ReportTitle &title, const Progress &progress)
{
    // Returns before the page layout is set or a painter begins, so an empty query leaves the
    // device untouched.
    if (!query.isOpen() || query.isEmpty())
        return 0;
    device.setPageLayout(PageLayout());
    const QRectF area = device.pageLayout().paintRect(QPageLayout::Millimeter);
    const double width = area.width();
    // With the layout above, footerTop = 267 - 12.7 = 254.3 mm.
    const double footerTop = area.height() - kFooterBand;

    QPainter painter;
    if (!painter.begin(&device))
        throw velm::Error(QStringLiteral("\r\nDer Druck kann nicht beginnen."));
    Page p(painter, device);
    const QVector<Column> &columns = columnsOf(query.kind());
    QVector<int> fieldColumns;
    for (const Column &c : columns)
        fieldColumns << query.fieldIndex(QString::fromLatin1(c.field));

    const QFont detailFont = reportFont(10);
    int pageNumber = 0;
    int row = 0;
    // rowCount grows only as pages are fetched, so this fetches until the wanted row is read or
    // the query has no more; a page is started only when a row exists, so no empty page trails.
    const auto haveRow = [&] {
        while (row >= query.rowCount() && query.canFetchMore())
            query.fetchMore();
        return row < query.rowCount();
    };
    // One iteration per printed page; newPage is called only before the second and later pages.
    while (haveRow()) {
        if (pageNumber > 0)
            device.newPage();
        ++pageNumber;
        double y = 0;
        p.text(QRectF(0, y, width, kHeaderBand), QStringLiteral("Meßprotokoll"), reportFont(20, true), Qt::AlignCenter);
        y += kHeaderBand;
        if (pageNumber == 1) {
            p.text(QRectF(0, y + 1, width, 7), title.exercise, reportFont(14), Qt::AlignCenter);
            p.text(QRectF(0, y + 9, width, 6), title.shooter, reportFont(12), Qt::AlignLeft | Qt::AlignVCenter);
            p.text(QRectF(0, y + 9, width, 6), title.date, reportFont(12), Qt::AlignRight | Qt::AlignVCenter);
            p.line(0, y + 17, width, y + 17);
            y += kTitleBand;
        }
        const double boxTop = y + kColumnBand - kColumnBox;
        for (const Column &c : columns) {
            p.fill(c.left, boxTop, c.width, kColumnBox, Qt::black);
            p.text(QRectF(c.left, boxTop, c.width, kColumnBox), QString::fromUtf8(c.title), reportFont(10, true),
                   Qt::AlignCenter, Qt::white);
        }
        y += kColumnBand;
        // The space test comes first, so a full page triggers no fetch. Rows per page: the first
        // starts at y = 10.6 + 22 + 10.6 = 43.2 and takes 46 rows of 4.5 mm (the 47th would end at
        // 254.7 > 254.3); later pages start at 21.2 and take 51. The 1e-9 absorbs rounding in the
        // sums.
        while (y + kDetailBand <= footerTop + 1e-9 && haveRow()) {
            for (int i = 0; i < columns.size(); ++i) {
                const Column &c = columns[i];
                const QString cell = query.data(query.index(row, fieldColumns[i])).toString();
                p.text(QRectF(c.left, y, c.width, kDetailBand), cell, detailFont, Qt::AlignCenter);
                // Each cell draws its left and bottom edges; a right edge is drawn only for a
                // closing column, elsewhere the next column's left edge closes the box.
                p.line(c.left, y, c.left, y + kDetailBand);
                p.line(c.left, y + kDetailBand, c.left + c.width, y + kDetailBand);
                if (c.closing)
                    p.line(c.left + c.width, y, c.left + c.width, y + kDetailBand);
            }
            y += kDetailBand;
            ++row;
        }
        p.line(0, footerTop, width, footerTop);
        p.text(QRectF(0, footerTop + 1.5, width, 5), FooterCaption(), detailFont, Qt::AlignLeft | Qt::AlignVCenter);
        p.text(QRectF(0, footerTop + 1.5, width, 5), QStringLiteral("Seite %1").arg(pageNumber), detailFont,
               Qt::AlignRight | Qt::AlignVCenter);
        // The callback runs after the page's footer is drawn, with its 1-based number.
        if (progress)
            progress(pageNumber);
    }
    painter.end();
    return pageNumber;
}

int WritePdf(const QString &fileName, velm_d::ResultQuery &query, const ReportTitle &title, const Progress &progress)
{
    // Returns before the QSaveFile opens, so an existing file under the name stays as it is.
    if (!query.isOpen() || query.isEmpty())
        return 0;
    const QString shown = QDir::toNativeSeparators(fileName);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw velm::Error(
            QStringLiteral("\r\nDie Datei \"%1\" kann nicht geschrieben werden.\r\n%2").arg(shown, file.errorString()));
    int pages = 0;
    {
        // The writer lives in its own block, so it is gone before the file is flushed and
        // committed.
        QPdfWriter writer(&file);
        writer.setTitle(QStringLiteral("Meßprotokoll – ") + title.exercise + QStringLiteral(" – ") + title.shooter);
        writer.setCreator(FooterCaption());
        // If Render throws, the QSaveFile is destroyed uncommitted and its temporary file is
        // discarded, leaving any older file in place.
        pages = Render(writer, query, title, progress);
    }
    // commit() alone misses a failed flush of the last buffer (a full disk would leave a cut
    // file under the name).
    if (QString reason = file.flush() ? velm_d::csv::SyncToDisk(file) : QString::fromLocal8Bit(std::strerror(errno));
        !reason.isEmpty()) {
        // cancelWriting makes sure the following commit cannot replace the old file with a partial
        // one.
        file.cancelWriting();
        throw velm::Error(QStringLiteral("\r\nDie Datei \"%1\" kann nicht geschrieben werden.\r\n%2").arg(shown, reason));
    }
    // commit renames the temporary file over the target only now that every byte is flushed and
    // synced.
    if (!file.commit())
        throw velm::Error(
            QStringLiteral("\r\nDie Datei \"%1\" kann nicht geschrieben werden.\r\n%2").arg(shown, file.errorString()));
    return pages;
}

} // namespace reports

} // namespace velm
