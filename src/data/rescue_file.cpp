#include "data/rescue_file.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace velm_d {

namespace {

QString csvLine(const QStringList &cells)
{
    QStringList quoted;
    for (QString cell : cells) {
        // A cell holding the separator, a quote or a line break is quoted, quotes doubled.
        if (cell.contains(QLatin1Char(';')) || cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char('\n'))
            || cell.contains(QLatin1Char('\r')))
            cell = QLatin1Char('"') + cell.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        quoted << cell;
    }
    return quoted.join(QLatin1Char(';')) + QStringLiteral("\r\n");
}

} // namespace

QString RescueFileName(const QString &exercise, const QDateTime &when)
{
    return QStringLiteral("Nicht gespeicherte Meßreihe %1 %2.csv")
        .arg(exercise, when.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")));
}

QString WriteRescueFile(const QString &directory, const QString &exercise, const QDateTime &when,
                        const QStringList &header, const QVector<QStringList> &rows)
{
    QDir dir(directory);
    if (directory.isEmpty() || !dir.mkpath(QStringLiteral(".")))
        return QString();
    const QString name = RescueFileName(exercise, when);
    QString path = dir.filePath(name);
    for (int n = 2; QFile::exists(path); ++n)
        path = dir.filePath(QString(name).replace(QStringLiteral(".csv"), QStringLiteral(" (%1).csv").arg(n)));

    QString text = csvLine(header);
    for (const QStringList &row : rows)
        text += csvLine(row);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(text.toUtf8());
    return file.commit() ? path : QString();
}

} // namespace velm_d
