#include "data/rescue_file.h"

#include "data/csv_export.h"

#include "shared/log_categories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace velm {

namespace velm_d {

namespace {

// Names and remarks are text a shooter typed; the program's own cells (numbers, dates,
// "gültig") never start with a formula sign unless they are negative numbers, which must
// stay numbers for the coach's sums.
QString rescueCell(const QString &cell)
{
    bool number = false;
    QLocale().toDouble(cell, &number);
    return csv::Field(number ? cell : csv::NeutralisedText(cell));
}

QString csvLine(const QStringList &cells)
{
    QStringList quoted;
    for (const QString &cell : cells)
        quoted << rescueCell(cell);
    return quoted.join(QLatin1Char(';')) + QStringLiteral("\r\n");
}

} // namespace

QString RescueFileName(const QString &exercise, const QDateTime &when)
{
    return QStringLiteral("Nicht gespeicherte Meßreihe %1 %2.csv")
        .arg(exercise, when.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")));
}

QString WriteRescueFile(const QString &directory, const QString &exercise, const QDateTime &when, const QStringList &header,
                        const QVector<QStringList> &rows, QString *why)
{
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return QString();
    };
    QDir dir(directory);
    if (directory.isEmpty())
        return fail(QStringLiteral("kein Ordner"));
    if (!dir.mkpath(QStringLiteral(".")))
        return fail(QStringLiteral("Ordner kann nicht angelegt werden"));
    const QString name = RescueFileName(exercise, when);
    QString path = dir.filePath(name);
    for (int n = 2; QFile::exists(path); ++n)
        path = dir.filePath(QString(name).replace(QStringLiteral(".csv"), QStringLiteral(" (%1).csv").arg(n)));

    QString text = csvLine(header);
    for (const QStringList &row : rows)
        text += csvLine(row);
    const QByteArray bytes = text.toUtf8();
    // Written beside its final name and renamed only once every byte is on the disk: a full
    // disk leaves no cut file behind. QSaveFile::commit() alone does not notice a failed
    // flush of its buffer, so the flush and the sync are checked here.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Qt keeps no text for a failed flush; the system's is what the log line needs.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting(); // the temporary file goes with `file`
        return fail(reason);
    }
    if (const QString reason = csv::SyncToDisk(file); !reason.isEmpty()) {
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    if (QFileInfo(path).size() != bytes.size()) {
        QFile::remove(path);
        return fail(QStringLiteral("Datei unvollständig"));
    }
    return path;
}

RescueOutcome WriteRescueFileSomewhere(const QStringList &directories, const QString &exercise, const QDateTime &when,
                                       const QStringList &header, const QVector<QStringList> &rows)
{
    RescueOutcome outcome;
    QStringList tried;
    for (const QString &directory : directories) {
        const QString clean = directory.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
        if (clean.isEmpty() || tried.contains(clean))
            continue;
        tried << clean;
        QString why;
        outcome.path = WriteRescueFile(clean, exercise, when, header, rows, &why);
        if (!outcome.path.isEmpty()) {
            qCInfo(velm::lcStorage).noquote()
                << "rescue file of" << rows.size() << "rows written to" << QDir::toNativeSeparators(outcome.path);
            return outcome;
        }
        qCInfo(velm::lcStorage).noquote() << "rescue file not written into" << QDir::toNativeSeparators(clean) << ":" << why;
        outcome.failed << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(clean), why);
    }
    qCInfo(velm::lcStorage) << "rescue file written nowhere:" << tried.size() << "folders tried";
    return outcome;
}

} // namespace velm_d

} // namespace velm
