/*
 * Helpers that read what a test run produced: the page texts of a PDF through the external
 * pdftotext tool, and the messages of the action log.
 */
#include "results_fixture.h"

#include "shared/globalf.h"

#include <QProcess>

using namespace velm;

namespace velmtest {

QStringList PdfPageTexts(const QString &file)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {};
    // Every page ends with a form feed.
    QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(QLatin1Char('\f'));
    // Trailing text after the last form feed is not a page.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QStringList LogMessages()
{
    QStringList messages;
    for (const QString &line : globalf::ReadLogLines()) {
        // Lines without the separator are skipped; 5 is its length.
        const int cut = line.indexOf(QLatin1String(" --- "));
        if (cut >= 0)
            messages << line.mid(cut + 5);
    }
    return messages;
}

} // namespace velmtest
