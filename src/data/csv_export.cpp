/*
 * Writes one shooter's result rows, optionally with each row's force course, or a per-day progress
 * summary. The output is semicolon-separated UTF-8 with a byte order mark, CRLF line ends and
 * German dates and numbers. runRows builds and runs the query behind both HasCourses and
 * WriteResults. SaveFile hands a QSaveFile to a writer function, so the target appears only after
 * everything has been written, flushed, synced and committed. A velm::Error from writing discards
 * the temporary file and rethrows with the file's name.
 */
#include "data/csv_export.h"

#include "data/club_guard.h"
#include "data/courses.h"
#include "shared/errors.h"

#include <QDate>
#include <QDir>
#include <QLocale>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <unistd.h>
namespace velm {

#endif

namespace velm_d::csv {

namespace {

// The locale is built once on first use. Group separators are off, so 1234.5 becomes "1234,5", not
// "1.234,5".
const QLocale &german()
{
    static const QLocale locale = [] {
        QLocale l(QLocale::German, QLocale::Germany);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return locale;
}

// Every field is quoted by Field. A short write throws, and SaveFile then cancels the whole file.
void writeLine(QIODevice &out, const QStringList &fields)
{
    QString line;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(';');
        line += Field(fields[i]);
    }
    line += QStringLiteral("\r\n");
    const QByteArray bytes = line.toUtf8();
    if (out.write(bytes) != bytes.size())
        throw velm::Error(QStringLiteral("\r\nDie Datei kann nicht geschrieben werden.\r\n") + out.errorString());
}

void writeByteOrderMark(QIODevice &out)
{
    // The UTF-8 byte order mark is written only at position 0, so a device that already holds
    // content gets none.
    if (out.pos() == 0 && out.write("\xEF\xBB\xBF", 3) != 3)
        throw velm::Error(QStringLiteral("\r\nDie Datei kann nicht geschrieben werden.\r\n") + out.errorString());
}

QString dateText(const QVariant &stored)
{
    // The stored date is read as ISO text. Text that does not parse gives an invalid date, which
    // prints as an empty cell.
    return QDate::fromString(stored.toString(), Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
}

QString validText(const QVariant &stored)
{
    // Any nonzero value counts as valid. Null or non-numeric values read as 0, so they give
    // "ungültig".
    return stored.toInt() != 0 ? QStringLiteral("gültig") : QStringLiteral("ungültig");
}

// The stored fields of one kind, in the order of the header (after Nr), and how to show them.
struct Column {
    // field is the column in the result table and title is the CSV header text. look picks the
    // formatting WriteResults applies.
    const char *field;
    const char *title;
    enum { Date, Time, Number, Valid, Text } look;
};

// WriteResults reads values by position, so this order is both the select list and the header
// order. ZF and ZFB share one layout.
QVector<Column> columnsOf(ResultKind kind)
{
    switch (kind) {
    case ResultKind::ZF:
    case ResultKind::ZFB:
        return {{"Datum", "Datum", Column::Date},
                {"Zeit", "Zeit", Column::Time},
                {"ZF_AZG", "Vorgabe in g", Column::Number},
                {"Mittelwert", "Mittelwert in g", Column::Number},
                {"ZFMin", "Abweichung in %", Column::Number},
                {"Ergebnis", "Ergebnis", Column::Valid}};
    case ResultKind::PT:
        return {{"Datum", "Datum", Column::Date},
                {"Zeit", "Zeit", Column::Time},
                {"PT1Min", "Abw. Phase 1 in %", Column::Number},
                {"PT2Min", "Abw. Phase 2 in %", Column::Number},
                {"PT3Min", "Abw. Phase 3 in %", Column::Number},
                {"PTHoehe", "Höhe in %", Column::Number},
                {"PT_AZG", "AZG in g", Column::Number}};
    case ResultKind::AZG:
        return {{"Datum", "Datum", Column::Date},        {"Zeit", "Zeit", Column::Time},
                {"AZG", "Vorgabe in g", Column::Number}, {"AZGMin", "Abweichung in %", Column::Number},
                {"Ergebnis", "Ergebnis", Column::Valid}, {"Bemerkung", "Bemerkung", Column::Text}};
    }
    return {};
}

// The shooter's rows of the kind in the evaluation's order (served by its index), with the
// given fields of the result table r and of the course table v.
QSqlQuery runRows(const QSqlDatabase &database, ResultKind kind, const QString &name, const QString &vorname,
                  const QString &fields, bool joinCourses, const QString &tail = {})
{
    // ZF and ZFB rows live in one table and are told apart by its ZFB column. Name and first name
    // are bound as parameters. The LEFT JOIN keeps rows that have no course, and for those v.Werte
    // is NULL.
    const QString table = CourseTable(kind);
    QString filter = QStringLiteral("r.Name = ? AND r.Vorname = ?");
    if (kind == ResultKind::ZF || kind == ResultKind::ZFB)
        filter += kind == ResultKind::ZFB ? QStringLiteral(" AND r.ZFB = TRUE") : QStringLiteral(" AND r.ZFB = FALSE");
    QString sql = QStringLiteral("SELECT %1 FROM %2 r").arg(fields, table);
    if (joinCourses)
        sql += QStringLiteral(" LEFT JOIN Verlauf v ON v.Tabelle = '%1' AND v.Nr = r.Nr").arg(table);
    sql += QStringLiteral(" WHERE ") + filter + tail;
    const club::StatementGuard guard(database);
    QSqlQuery q(database);
    // Forward-only is enough because every caller reads the rows once, in order.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw velm::Error(QStringLiteral("\r\nDie Meßergebnisse können nicht gelesen werden.\r\n") + q.lastError().text());
    q.addBindValue(name);
    q.addBindValue(vorname);
    if (!q.exec())
        throw velm::Error(QStringLiteral("\r\nDie Meßergebnisse können nicht gelesen werden.\r\n") + q.lastError().text());
    return q;
}

} // namespace

QString Field(const QString &text)
{
    // Text without ';', '"', CR or LF passes unchanged. Otherwise it is wrapped in quotes with
    // inner quotes doubled: a"b;c becomes "a""b;c".
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString NeutralisedText(const QString &text)
{
    // A leading apostrophe on text that starts with =, +, -, @, tab or CR makes spreadsheets show
    // it as text instead of evaluating it. Only the free-text Bemerkung column goes through this.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        return QLatin1Char('\'') + text;
    return text;
}

QString Number(double value)
{
    // Gives the shortest exact form with a decimal comma: 2.5 becomes "2,5" and 3.0 becomes "3".
    return german().toString(value, 'g', QLocale::FloatingPointShortest);
}

QStringList ResultHeader(ResultKind kind, int courseSteps)
{
    // Each course step gets a column named by its time: step 1 is "5 ms", and step 400 is "2000
    // ms".
    QStringList header{QStringLiteral("Nr")};
    for (const Column &c : columnsOf(kind))
        header << QString::fromUtf8(c.title);
    for (int i = 1; i <= courseSteps; ++i)
        header << QStringLiteral("%1 ms").arg(i * kCourseStepMs);
    return header;
}

bool HasCourses(const QSqlDatabase &database, ResultKind kind, const QString &name, const QString &vorname)
{
    // The query selects a constant and stops at the first row whose course is present.
    QSqlQuery q = runRows(database, kind, name, vorname, QStringLiteral("1"), true,
                          QStringLiteral(" AND v.Werte IS NOT NULL LIMIT 1"));
    return q.next();
}

int WriteResults(QIODevice &out, const QSqlDatabase &database, ResultKind kind, const QString &name, const QString &vorname,
                 bool withCourses, const std::function<void(int)> &progress)
{
    // The column count comes from the longest stored blob, at two bytes per value. One 2000-step
    // plateau course gives 2000 step columns, and shorter courses leave their trailing cells
    // empty. If the shooter has no course, max() is NULL and reads as 0, so no join is made.
    int steps = 0;
    if (withCourses) {
        QSqlQuery longest = runRows(database, kind, name, vorname, QStringLiteral("max(length(v.Werte))"), true);
        if (longest.next())
            steps = longest.value(0).toInt() / 2;
    }
    const QVector<Column> columns = columnsOf(kind);
    QStringList fields;
    for (const Column &c : columns)
        fields << QStringLiteral("r.") + QString::fromLatin1(c.field);
    if (steps > 0)
        fields << QStringLiteral("v.Werte");
    // Nr breaks ties between rows that share a date and time.
    QSqlQuery q = runRows(database, kind, name, vorname, fields.join(QStringLiteral(", ")), steps > 0,
                          QStringLiteral(" ORDER BY r.Datum, r.Zeit, r.Nr"));

    writeByteOrderMark(out);
    writeLine(out, ResultHeader(kind, steps));
    int written = 0;
    while (q.next()) {
        // Nr in the file is a running count from 1, not the stored key.
        QStringList line{QString::number(written + 1)};
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant v = q.value(i);
            switch (columns[i].look) {
            case Column::Date: line << dateText(v); break;
            case Column::Time: line << v.toString(); break;
            // A NULL number becomes an empty cell, not 0.
            case Column::Number: line << (v.isNull() ? QString() : Number(v.toDouble())); break;
            case Column::Valid: line << validText(v); break;
            case Column::Text: line << NeutralisedText(v.toString()); break;
            }
        }
        if (steps > 0) {
            // The course is the column right after the kind's columns. A NULL reads as an empty
            // blob and decodes to an empty course. An odd-length blob decodes to nothing. Either
            // way those step cells stay empty.
            const std::optional<Course> course = DecodeCourse(q.value(int(columns.size())).toByteArray());
            for (int s = 0; s < steps; ++s)
                line << (course && s < course->size() ? QString::number((*course)[s]) : QString());
        }
        writeLine(out, line);
        ++written;
        // progress is called every 1000 rows. A final count that is not a multiple of 1000 only
        // comes back as the return value.
        if (progress && written % 1000 == 0)
            progress(written);
    }
    return written;
}

QStringList ProgressHeader(ResultKind kind)
{
    // WriteProgress applies the same HasValidity test, so its lines keep this column count.
    QStringList header{QStringLiteral("Datum"), QStringLiteral("Versuche"), DeviationTitle(kind)};
    if (HasValidity(kind))
        header << QStringLiteral("Gültige Versuche") << QStringLiteral("Anteil gültig in %");
    return header;
}

void WriteProgress(QIODevice &out, ResultKind kind, const QVector<DayProgress> &days)
{
    writeByteOrderMark(out);
    writeLine(out, ProgressHeader(kind));
    for (const DayProgress &d : days) {
        QStringList line{d.day.toString(QStringLiteral("dd.MM.yyyy")), QString::number(d.attempts), Number(d.meanDeviation)};
        if (HasValidity(kind))
            line << QString::number(d.valid) << Number(d.validShare());
        writeLine(out, line);
    }
}

void SaveFile(const QString &path, const std::function<void(QIODevice &)> &write)
{
    const QString shown = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw velm::Error(
            QStringLiteral("\r\nDie Datei \"%1\" kann nicht angelegt werden.\r\n%2").arg(shown, file.errorString()));
    try {
        write(file);
    } catch (const velm::Error &e) {
        file.cancelWriting();
        throw velm::Error(e.text() + QStringLiteral("\r\nDie Datei \"%1\" wurde nicht geschrieben.").arg(shown));
    }
    // QSaveFile::commit() does not notice a failed flush of its buffer (a full disk would leave
    // a cut or empty file under the name): the flush and the sync are checked here.
    // Qt keeps no text for a failed flush; the system's is what the user can act on.
    QString reason = file.flush() ? SyncToDisk(file) : QString::fromLocal8Bit(std::strerror(errno));
    if (!reason.isEmpty()) {
        file.cancelWriting();
        throw velm::Error(QStringLiteral("\r\nDie Datei \"%1\" kann nicht geschrieben werden.\r\n%2").arg(shown, reason));
    }
    // commit replaces the target with the temporary file, so a cancelled save leaves any earlier
    // file at the path as it was.
    if (!file.commit())
        throw velm::Error(
            QStringLiteral("\r\nDie Datei \"%1\" kann nicht geschrieben werden.\r\n%2").arg(shown, file.errorString()));
}

QString SyncToDisk(QFileDevice &file)
{
#ifdef Q_OS_UNIX
    // An empty result means success. Platforms other than Unix do nothing here and always report
    // success.
    if (::fsync(file.handle()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
#else
    Q_UNUSED(file);
#endif
    return {};
}

} // namespace velm_d::csv

} // namespace velm
