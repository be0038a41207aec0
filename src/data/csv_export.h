#pragma once

#include "data/progress.h"
#include "data/result_queries.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QFileDevice;
class QIODevice;

namespace velm {

// Results as a text file a German spreadsheet opens as it is: UTF-8 (with the byte order mark
// such programs look for), one header row, fields separated by semicolons, decimal commas,
// lines ending in CR LF. The evaluation window and velm-cli write the same files.
namespace velm_d::csv {

// One field: in double quotes (doubled inside) when it holds a semicolon, a quote or a break.
QString Field(const QString &text);
// Text from people (names, a club, a remark) as a spreadsheet takes it for text: a leading
// apostrophe when it begins with = + - @, a tab or a carriage return, so that a name like
// "=1+1" is never run as a formula. Only for text: the program's own numbers stay as they are.
QString NeutralisedText(const QString &text);
// A number as the spreadsheet reads it back exactly: decimal comma, no grouping, no more
// digits than the value needs.
QString Number(double value);

// The header of a result export: the fields of the evaluation tab ("Nr", "Datum", "Zeit" ...),
// then, for courses, one column per 5 ms step ("5 ms", "10 ms" ...).
QStringList ResultHeader(ResultKind kind, int courseSteps);

// Writes the rows of one shooter in the evaluation's order, numbered from 1 as the tab does;
// with courses, each row's gram values follow in further columns (empty for a row that has
// none). progress is told the rows written so far now and then. Returns the rows written.
// Throws velm::Error with a German text.
int WriteResults(QIODevice &out, const QSqlDatabase &database, ResultKind kind, const QString &name, const QString &vorname,
                 bool withCourses, const std::function<void(int)> &progress = {});

// Whether any row of the shooter in this exercise has a course.
bool HasCourses(const QSqlDatabase &database, ResultKind kind, const QString &name, const QString &vorname);

// The training days as the "Verlauf" tab shows them.
QStringList ProgressHeader(ResultKind kind);
void WriteProgress(QIODevice &out, ResultKind kind, const QVector<DayProgress> &days);

// Writes a file through a temporary copy, so that a failed export leaves the older file as it
// was and no half a file. Throws velm::Error naming the file.
void SaveFile(const QString &path, const std::function<void(QIODevice &)> &write);
// fsync of an open file, so that a file about to replace another is on the disk first; the
// reason when the disk refused it, empty when all is there.
QString SyncToDisk(QFileDevice &file);

} // namespace velm_d::csv

} // namespace velm
