#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// Results that could not reach their table are not dropped: they go to a plain text file
// (semicolon-separated, one header line, UTF-8, numbers in the user's locale) that a coach can
// open in a spreadsheet and from which the rows can be entered again.
namespace velm_d {

// "Nicht gespeicherte Meßreihe <exercise> <yyyy-MM-dd hh-mm-ss>.csv"; a suffix " (2)", " (3)"
// ... keeps an existing file.
QString RescueFileName(const QString &exercise, const QDateTime &when);

// Writes the file into directory (created when missing); returns its path, or an empty
// string when it could not be written.
QString WriteRescueFile(const QString &directory, const QString &exercise, const QDateTime &when,
                        const QStringList &header, const QVector<QStringList> &rows);

} // namespace velm_d
