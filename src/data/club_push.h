#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVector>

namespace velm {

// Rows a station stored on its own tables while the club's server was away reach the club
// database through one push. The push copies what the club lacks and nothing twice: a shooter
// is matched by name and first name, a result row by shooter, date, time and values, so it
// can run again (or after a push cut short) without making duplicates. The station keeps its
// own rows; nothing measured is deleted by a push.
namespace velm_d::club {

struct PushReport {
    int shootersAdded = 0;
    int rowsCopied = 0;  // result rows, all three exercises
    int rowsSkipped = 0; // already in the club database
    int coursesCopied = 0;
    int roundsAdded = 0; // training rounds counted on the station, added to the club's count
    // "3 Meßergebnisse übertragen, 7 bereits vorhanden, 1 Schütze neu angelegt."
    QString summary() const;
};

// Copies the station's shooters and result rows (with their courses) into the club database
// in one transaction: all or nothing. Throws velm::Error with a German text.
PushReport pushLocalRows(QSqlDatabase local, QSqlDatabase club);

// A training round of a shooter counted on this station while the club's count could not be
// reached: a line of the mark, so that the push that clears the line adds it to the club once.
struct KeptRound {
    QString name;
    QString vorname;
};
bool markTrainingRound(const QString &dataDirectory, const QString &name, const QString &vorname);
QVector<KeptRound> keptRounds(const QByteArray &mark);
// The same push, adding the rounds in the same transaction to the shooters the club had before
// it (a shooter the push itself creates brings the station's count, which holds them already).
PushReport pushLocalRows(QSqlDatabase local, QSqlDatabase club, const QVector<KeptRound> &rounds);

// The mark that rows wait on this station for the club database: a file in the data folder a
// coach can read, one line per series stored here while the server was away.
QString pendingMarkPath(const QString &dataDirectory);
bool hasPendingRows(const QString &dataDirectory);
// Adds a line; returns false when the file cannot be written.
bool markPendingRows(const QString &dataDirectory, const QString &line);
// The mark as it is now, to be cleared after a push that began with it.
QByteArray pendingMark(const QString &dataDirectory);
// Removes the lines a push began with; lines a station added meanwhile (a series stored while
// the push ran, perhaps too late for it) stay, so that the next push still looks for them.
void clearPendingRows(const QString &dataDirectory, const QByteArray &pushedMark);

} // namespace velm_d::club

} // namespace velm
