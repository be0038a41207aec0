/*
 * Copies a station's rows into the club's PostgreSQL database as one transaction, and keeps the
 * mark file that lists what still waits for such a copy. pushLocalRows opens the transaction and
 * takes an advisory lock. It then adds the shooters the club lacks, copies each ZF, PT and AZG row
 * the club does not hold yet along with its force course, and counts the training rounds it is
 * given; the first failure rolls everything back and throws velm::Error. The mark file grows
 * through markPendingRows and markTrainingRound; pendingMark and keptRounds read it before a push,
 * and clearPendingRows afterwards removes only the part that push read.
 */
#include "data/club_push.h"

#include "data/club_guard.h"
#include "data/sql_error.h"

#include "shared/errors.h"
#include "shared/log_categories.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

namespace velm {

namespace velm_d::club {

namespace {

// Rolls back before the statements go: the server frees them only outside a failed transaction.
[[noreturn]] void fail(QSqlDatabase club, const QString &what, const QSqlError &error)
{
    // The rollback's own result is only logged; the throw follows either way, and since the whole
    // push is one transaction, the message can say nothing was changed.
    const bool rolledBack = club.rollback();
    qCInfo(velm::lcClub).noquote() << "push" << (rolledBack ? "rolled back" : "failed, and its rollback too,") << "at"
                                   << what << ":" << SqlErrorText(error);
    throw velm::Error(QStringLiteral("\r\nDie Übertragung in die Vereinsdatenbank ist fehlgeschlagen (%1).\r\n%2\r\n"
                                     "In der Vereinsdatenbank wurde nichts geändert.")
                          .arg(what, SqlErrorText(error)));
}

// One result table: its value fields (after Name, Vorname) and which of them are flags.
struct ResultTable {
    // The table's name, put into the SQL text as it stands.
    const char *table;
    // The order here is the order of the read columns after Name, Vorname and of the insert's
    // placeholders.
    QStringList fields;
    // A subset of fields whose 0/1 values clubValue turns into booleans.
    QStringList flags;
};

// Each row is read as Name, Vorname, these fields, then Verlauf's Takt and Werte, and is compared
// and inserted in the same order.
const ResultTable kResultTables[] = {
    {"ZF",
     {QStringLiteral("Ergebnis"), QStringLiteral("Mittelwert"), QStringLiteral("ZF_AZG"), QStringLiteral("ZFMin"),
      QStringLiteral("ZFB"), QStringLiteral("Datum"), QStringLiteral("Zeit")},
     {QStringLiteral("Ergebnis"), QStringLiteral("ZFB")}},
    {"PT",
     {QStringLiteral("PT1Min"), QStringLiteral("PT2Min"), QStringLiteral("PT3Min"), QStringLiteral("PTHoehe"),
      QStringLiteral("PT_AZG"), QStringLiteral("Datum"), QStringLiteral("Zeit")},
     {}},
    {"AZG",
     {QStringLiteral("AZGMin"), QStringLiteral("AZG"), QStringLiteral("Datum"), QStringLiteral("Zeit"),
      QStringLiteral("Bemerkung"), QStringLiteral("Ergebnis")},
     {QStringLiteral("Ergebnis")}},
};

// Placeholders for a prepared statement: marks(3) gives "?, ?, ?", marks(0) an empty text.
QString marks(int n)
{
    QStringList m;
    for (int i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QStringLiteral(", "));
}

// A station's flags are stored as 0 and 1; the club's server keeps true and false.
QVariant clubValue(const QVariant &local, bool flag)
{
    // For example, 2 becomes true and 0 false; a null stays null, so "IS NOT DISTINCT FROM" still
    // matches a missing flag.
    if (flag && !local.isNull())
        return QVariant(local.toInt() != 0);
    return local;
}

// Follows the timestamp in a mark line; keptRounds looks for it anywhere in the line.
const QLatin1String kRoundTag("Trainingsrunde\t");

QString pairKey(const QVariant &name, const QVariant &vorname)
{
    // The NUL separator keeps "Ab"/"c" and "A"/"bc" apart.
    return name.toString() + QChar(0) + vorname.toString();
}

// A shooter is matched on Name and Vorname alone. When the station has the pair twice, the first
// row in Nummer order is inserted, and the later one finds it inside the same transaction and is
// skipped.
void pushShooters(QSqlDatabase local, QSqlDatabase club, PushReport &report, QSet<QString> &added)
{
    const QString fields = QStringLiteral("Name, Vorname, Geburtsdatum, Sportverein, Anzeigewert, \"Obere Schranke\", "
                                          "\"Untere Schranke\", Trainingsrunden");
    QSqlQuery read(local);
    read.setForwardOnly(true);
    if (!read.exec(QStringLiteral("SELECT %1 FROM PersData ORDER BY Name, Vorname, Nummer").arg(fields)))
        fail(club, QStringLiteral("Schützen lesen"), read.lastError());
    QSqlQuery known(club);
    QSqlQuery insert(club);
    if (!known.prepare(QStringLiteral("SELECT 1 FROM PersData WHERE Name = ? AND Vorname = ? LIMIT 1")))
        fail(club, QStringLiteral("Schützen suchen"), known.lastError());
    if (!insert.prepare(QStringLiteral("INSERT INTO PersData (%1) VALUES (%2)").arg(fields, marks(8))))
        fail(club, QStringLiteral("Schützen anlegen"), insert.lastError());
    while (read.next()) {
        // Every row gives the guard a fresh deadline, so a long list is cut only when one row
        // stalls.
        extendArmedGuard();
        known.addBindValue(read.value(0));
        known.addBindValue(read.value(1));
        if (!known.exec())
            fail(club, QStringLiteral("Schützen suchen"), known.lastError());
        const bool there = known.next();
        // Releases the result so that the prepared query can be bound again for the next row.
        known.finish();
        if (there)
            continue;
        for (int i = 0; i < 8; ++i)
            insert.addBindValue(read.value(i));
        if (!insert.exec())
            fail(club, QStringLiteral("Schützen anlegen"), insert.lastError());
        // Remembered so that pushRounds does not count rounds for a shooter created by this push.
        added.insert(pairKey(read.value(0), read.value(1)));
        ++report.shootersAdded;
    }
}

void pushResults(QSqlDatabase local, QSqlDatabase club, const ResultTable &t, PushReport &report)
{
    const QString table = QLatin1String(t.table);
    const QString fields = t.fields.join(QStringLiteral(", "));
    QSqlQuery read(local);
    read.setForwardOnly(true);
    // The course comes along in the same read, so that a row and its course are one step.
    if (!read.exec(QStringLiteral("SELECT r.Name, r.Vorname, %1, v.Takt, v.Werte FROM %2 r LEFT JOIN Verlauf v "
                                  "ON v.Tabelle = '%2' AND v.Nr = r.Nr ORDER BY r.Nr")
                       .arg(QStringList(t.fields)
                                .replaceInStrings(QRegularExpression(QStringLiteral("^")), QStringLiteral("r."))
                                .join(QStringLiteral(", ")),
                            table)))
        fail(club, QStringLiteral("%1 lesen").arg(table), read.lastError());
    // Every value must agree, a missing one with a missing one.
    QStringList same{QStringLiteral("Name = ?"), QStringLiteral("Vorname = ?")};
    // Name and Vorname use "=", so a row with a null name never counts as present.
    for (const QString &f : t.fields)
        same << QStringLiteral("%1 IS NOT DISTINCT FROM ?").arg(f);
    QSqlQuery known(club);
    QSqlQuery insert(club);
    QSqlQuery course(club);
    if (!known.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(table, same.join(QStringLiteral(" AND ")))))
        fail(club, QStringLiteral("%1 vergleichen").arg(table), known.lastError());
    // The local Nr is not sent; RETURNING gives the club's own key, under which the course is then
    // stored.
    if (!insert.prepare(QStringLiteral("INSERT INTO %1 (Name, Vorname, %2) VALUES (%3) RETURNING Nr")
                            .arg(table, fields, marks(t.fields.size() + 2))))
        fail(club, QStringLiteral("%1 schreiben").arg(table), insert.lastError());
    // A course already stored under that table and key is overwritten rather than failing the
    // push.
    if (!course.prepare(
            QStringLiteral("INSERT INTO Verlauf (Tabelle, Nr, Takt, Werte) VALUES (?, ?, ?, ?) "
                           "ON CONFLICT (Tabelle, Nr) DO UPDATE SET Takt = excluded.Takt, Werte = excluded.Werte")))
        fail(club, QStringLiteral("Kraftverläufe schreiben"), course.lastError());
    const int n = t.fields.size();
    // The rows of one series share their date and time, and attempts can agree in every value:
    // equal rows are told apart by how often they occur. The k-th equal row here is there
    // already when the club holds at least k of them (rows copied by this push included).
    QHash<QString, int> occurrences;
    while (read.next()) {
        extendArmedGuard();
        QVariantList values{read.value(0), read.value(1)};
        QStringList identity;
        for (int i = 0; i < n; ++i)
            values << clubValue(read.value(2 + i), t.flags.contains(t.fields[i]));
        for (const QVariant &v : values)
            identity << (v.isNull() ? QStringLiteral("\x01") : v.toString());
        const int occurrence = ++occurrences[identity.join(QChar(0))];
        for (const QVariant &v : values)
            known.addBindValue(v);
        if (!known.exec() || !known.next())
            fail(club, QStringLiteral("%1 vergleichen").arg(table), known.lastError());
        // The count runs inside this transaction, so it includes rows this push inserted earlier.
        const bool there = known.value(0).toLongLong() >= occurrence;
        known.finish();
        if (there) {
            ++report.rowsSkipped;
            continue;
        }
        for (const QVariant &v : values)
            insert.addBindValue(v);
        if (!insert.exec() || !insert.next())
            fail(club, QStringLiteral("%1 schreiben").arg(table), insert.lastError());
        const qint64 key = insert.value(0).toLongLong();
        insert.finish();
        ++report.rowsCopied;
        // Column layout: 0 and 1 are the names, 2 to 1+n the fields, 2+n Takt and 2+n+1 Werte; for
        // ZF (n = 7), Takt is at 9 and Werte at 10.
        const QVariant werte = read.value(2 + n + 1);
        // A null Werte means the join found no course for this row, so only the row is copied.
        if (werte.isNull())
            continue;
        course.addBindValue(table);
        course.addBindValue(key);
        course.addBindValue(read.value(2 + n));
        course.addBindValue(werte.toByteArray());
        if (!course.exec())
            fail(club, QStringLiteral("Kraftverläufe schreiben"), course.lastError());
        ++report.coursesCopied;
    }
}

// Each kept round adds 1, and a null count starts from 0. A pair listed twice counts twice. A pair
// the club does not know changes no row and is not reported.
void pushRounds(QSqlDatabase club, const QVector<KeptRound> &rounds, const QSet<QString> &added, PushReport &report)
{
    QSqlQuery count(club);
    if (!count.prepare(QStringLiteral("UPDATE PersData SET Trainingsrunden = COALESCE(Trainingsrunden, 0) + 1 "
                                      "WHERE Name = ? AND Vorname = ?")))
        fail(club, QStringLiteral("Trainingsrunden"), count.lastError());
    for (const KeptRound &r : rounds) {
        if (added.contains(pairKey(r.name, r.vorname)))
            continue;
        count.addBindValue(r.name);
        count.addBindValue(r.vorname);
        if (!count.exec())
            fail(club, QStringLiteral("Trainingsrunden"), count.lastError());
        // Only rounds that reached an existing shooter go into the report.
        if (count.numRowsAffected() > 0)
            ++report.roundsAdded;
    }
}

} // namespace

// Example: 1 copied, 0 skipped, no shooters and no rounds gives "1 Meßergebnis übertragen, 0
// bereits vorhanden."
QString PushReport::summary() const
{
    QString text = (rowsCopied == 1 ? QStringLiteral("1 Meßergebnis übertragen")
                                    : QStringLiteral("%1 Meßergebnisse übertragen").arg(rowsCopied))
                   + QStringLiteral(", %1 bereits vorhanden").arg(rowsSkipped);
    if (shootersAdded == 1)
        text += QStringLiteral(", 1 Schütze neu angelegt");
    else if (shootersAdded > 1)
        text += QStringLiteral(", %1 Schützen neu angelegt").arg(shootersAdded);
    if (roundsAdded == 1)
        text += QStringLiteral(", 1 Trainingsrunde gezählt");
    else if (roundsAdded > 1)
        text += QStringLiteral(", %1 Trainingsrunden gezählt").arg(roundsAdded);
    return text + QLatin1Char('.');
}

// Pushes without counting any training rounds.
PushReport pushLocalRows(QSqlDatabase local, QSqlDatabase club)
{
    return pushLocalRows(local, club, {});
}

PushReport pushLocalRows(QSqlDatabase local, QSqlDatabase club, const QVector<KeptRound> &rounds)
{
    PushReport report;
    QSet<QString> added;
    // A transaction that cannot start also goes through fail, whose rollback then simply fails and
    // is logged.
    if (!club.transaction())
        fail(club, QStringLiteral("Transaktion"), club.lastError());
    try {
        // One push at a time: two stations pushing the same rows would each find them missing.
        QSqlQuery lock(club);
        // The lock belongs to the transaction and is released by its commit or rollback; every
        // station uses the same key, so pushes queue behind one another.
        if (!lock.exec(QStringLiteral("SELECT pg_advisory_xact_lock(1447382349)")))
            fail(club, QStringLiteral("Sperre"), lock.lastError());
        pushShooters(local, club, report, added);
        for (const ResultTable &t : kResultTables)
            pushResults(local, club, t, report);
        pushRounds(club, rounds, added, report);
        if (!club.commit())
            fail(club, QStringLiteral("Abschluß"), club.lastError());
    } catch (const velm::Error &) {
        // velm::Error comes only from fail here, which has already rolled back.
        throw; // rolled back where it failed
    } catch (...) {
        // Any other exception would leave the transaction open, so it is rolled back here before
        // being passed on.
        const bool rolledBack = club.rollback();
        qCInfo(velm::lcClub) << "push" << (rolledBack ? "rolled back" : "failed, and its rollback too,")
                             << "on an unexpected error";
        throw;
    }
    qCInfo(velm::lcClub).noquote() << "push committed:" << report.summary();
    return report;
}

QString pendingMarkPath(const QString &dataDirectory)
{
    return QDir(dataDirectory).filePath(QStringLiteral("Vereinsdatenbank ausstehend.txt"));
}

bool hasPendingRows(const QString &dataDirectory)
{
    return QFile::exists(pendingMarkPath(dataDirectory));
}

// Appends one timestamped line. It returns false when the file cannot be opened or the line is not
// written and flushed in full.
bool markPendingRows(const QString &dataDirectory, const QString &line)
{
    QFile file(pendingMarkPath(dataDirectory));
    if (!file.open(QIODevice::Append | QIODevice::Text)) {
        qCInfo(velm::lcClub).noquote() << "pending mark" << QDir::toNativeSeparators(file.fileName())
                                       << "not opened:" << file.errorString();
        return false;
    }
    const QByteArray text = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + line
                             + QLatin1Char('\n'))
                                .toUtf8();
    return file.write(text) == text.size() && file.flush();
}

bool markTrainingRound(const QString &dataDirectory, const QString &name, const QString &vorname)
{
    // Tabs cannot be typed into a name field, so the line splits back into its pair.
    return markPendingRows(dataDirectory, kRoundTag + name + QLatin1Char('\t') + vorname);
}

// Lines without the tag are skipped, and so is a line whose remainder does not split into exactly
// two parts at its tabs; an empty mark gives no rounds.
QVector<KeptRound> keptRounds(const QByteArray &mark)
{
    QVector<KeptRound> rounds;
    for (const QString &line : QString::fromUtf8(mark).split(QLatin1Char('\n'))) {
        const int at = line.indexOf(kRoundTag);
        if (at < 0)
            continue;
        const QStringList pair = line.mid(at + kRoundTag.size()).split(QLatin1Char('\t'));
        if (pair.size() == 2)
            rounds << KeptRound{pair[0], pair[1]};
    }
    return rounds;
}

// A missing or unreadable file reads as empty, the same as nothing pending.
QByteArray pendingMark(const QString &dataDirectory)
{
    QFile file(pendingMarkPath(dataDirectory));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Example: the push read two lines and a third was appended since. The file still starts with the
// two, so only the third is written back.
void clearPendingRows(const QString &dataDirectory, const QByteArray &pushedMark)
{
    const QByteArray now = pendingMark(dataDirectory);
    // Any change other than an append to what the push read leaves the whole file in place.
    if (!now.startsWith(pushedMark)) {
        qCInfo(velm::lcClub).noquote() << "pending mark" << QDir::toNativeSeparators(pendingMarkPath(dataDirectory))
                                       << "rewritten since the push read it: left for the next push";
        return; // rewritten by someone else: leave it for the next push
    }
    // Lines appended while the push ran; the prefix check guarantees they are new.
    const QByteArray later = now.mid(pushedMark.size());
    if (later.isEmpty()) {
        // No mark at all (nothing was pending) is no failure.
        if (!QFile::remove(pendingMarkPath(dataDirectory)) && QFile::exists(pendingMarkPath(dataDirectory)))
            qCWarning(velm::lcClub).noquote() << "pending mark" << QDir::toNativeSeparators(pendingMarkPath(dataDirectory))
                                              << "not removed after its push: its rows will be offered again";
        return;
    }
    QFile file(pendingMarkPath(dataDirectory));
    qCDebug(velm::lcClub) << "pending mark keeps" << later.count('\n') << "lines written during the push";
    // Truncates and writes the remainder; a failure is only logged, so the pushed lines may be
    // offered again.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(later) != later.size())
        qCWarning(velm::lcClub).noquote() << "pending mark" << QDir::toNativeSeparators(pendingMarkPath(dataDirectory))
                                          << "not rewritten after its push:" << file.errorString();
}

} // namespace velm_d::club

} // namespace velm
