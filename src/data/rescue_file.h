#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

namespace velm {

// Results that could not reach their table are not dropped: they go to a plain text file
// (semicolon-separated, one header line, UTF-8, numbers in the user's locale) that a coach can
// open in a spreadsheet and from which the rows can be entered again.
namespace velm_d {

// "Nicht gespeicherte Meßreihe <exercise> <yyyy-MM-dd hh-mm-ss>.csv"; a suffix " (2)", " (3)"
// ... keeps an existing file.
QString RescueFileName(const QString &exercise, const QDateTime &when);

// Writes the file into directory (created when missing); returns its path, or an empty
// string when it could not be written whole, with the reason in *why. A file that could not
// be written whole is removed, so that no cut file is ever named. A text cell that a
// spreadsheet would read as a formula is written with a leading apostrophe; the numbers of
// the program stay numbers.
QString WriteRescueFile(const QString &directory, const QString &exercise, const QDateTime &when, const QStringList &header,
                        const QVector<QStringList> &rows, QString *why = nullptr);

struct RescueOutcome {
    QString path;       // the file that holds every row; empty when no place took it
    QStringList failed; // "<folder>: <reason>" for each place that did not take it
};
// Tries the directories in turn (the same one only once) until one holds the whole file.
RescueOutcome WriteRescueFileSomewhere(const QStringList &directories, const QString &exercise, const QDateTime &when,
                                       const QStringList &header, const QVector<QStringList> &rows);

} // namespace velm_d

} // namespace velm
