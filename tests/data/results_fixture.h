#pragma once

#include <QString>
#include <QStringList>

namespace velmtest {

// The text of each page of a PDF file as pdftotext reads it (layout kept); empty when the
// file cannot be read.
QStringList PdfPageTexts(const QString &file);
// The messages of the action log (without date, time and user), oldest first.
QStringList LogMessages();

} // namespace velmtest
