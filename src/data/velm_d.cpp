/*
 * Holds the program's storage session. TData chooses the data directory, opens either a club
 * server connection or the station's own SQLite table files, writes measured series and training
 * rounds, and backs the tables up. Series writes go through storeSeries(), which tries the club
 * connection, reconnects once, and otherwise writes to the station's tables and marks the series
 * for a later push. writeSeries() puts one series into one transaction on whatever connection it
 * is given. SqlShooterTable reads and writes the shooter table on TData's connection and keeps a
 * current shooter by its key.
 */
#include "data/velm_d.h"

#include "data/sql_error.h"

#include "data/backup_generations.h"
#include "data/club_connection.h"
#include "data/club_guard.h"
#include "data/club_push.h"
#include "data/club_settings.h"
#include "data/postgres_store.h"
#include "data/sqlite_store.h"

#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/log_categories.h"
#include "shared/registry.h"
#include "shared/seams.h"
#include "shared/settings.h"
#include "shared/station_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cmath>
#include <limits>

namespace velm {

namespace velm_d {

namespace {

// Set by the newest TData; the destructor clears it only when it still points to that object.
TData *g_instance = nullptr;
// Gives each TData its own connection names, so two sessions never share a QSqlDatabase
// registration.
int g_connectionCounter = 0;

const QString kMakerSection = QStringLiteral("Config");
const QString kAliasSection = QStringLiteral("Aliases");
const QString kAliasName = QStringLiteral("VELM");

QString isoDate(const QDate &date)
{
    // An invalid date gives an empty string; bindFields binds a null value instead of calling this
    // with one.
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

QString isoTime(const QTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("HH:mm:ss")) : QString();
}

// A failed statement, with the server's own code for it: a club server that ran out of time
// (SQLSTATE 57014, 55P03) is treated like one that is away.
class SqlFailure : public velm::Error {
public:
    // nativeErrorCode() carries the server's SQLSTATE, which club::isTimeout and the duplicate
    // check read later.
    SqlFailure(const QSqlError &error, const QString &text) : velm::Error(text), m_state(error.nativeErrorCode()) {}
    const QString &sqlState() const { return m_state; }

private:
    QString m_state;
};

QString sqlStateOf(const velm::Error &e)
{
    // A plain velm::Error has no state, so only a SqlFailure can be classed as a time-out.
    const auto *failure = dynamic_cast<const SqlFailure *>(&e);
    return failure ? failure->sqlState() : QString();
}

// The text of the exception being handled, for a diagnostic line; only inside a catch block.
QString currentErrorText()
{
    // Re-throwing the exception being handled lets each kind be caught and turned into text.
    // Called outside a handler, the bare throw would end the program.
    try {
        throw;
    } catch (const velm::Error &e) {
        return e.text().simplified();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("(unknown exception)");
    }
}

bool isShort(int value)
{
    // The accepted range is -32768 to 32767. The writers refuse values outside it per row with
    // "außerhalb des Wertebereichs".
    return value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max();
}

// Refuses texts the table cannot keep instead of cutting them.
void checkShooterTexts(const Shooter &s)
{
    // The three texts are checked in this order, and the first problem found is thrown; the length
    // and number checks follow only after all three pass.
    for (const auto &[title, text] :
         {std::pair{QStringLiteral("Name"), &s.name}, std::pair{QStringLiteral("Vorname"), &s.vorname},
          std::pair{QStringLiteral("Sportverein"), &s.sportverein}})
        if (const QString problem = ShooterTextProblem(title, *text); !problem.isEmpty())
            throw velm::Error(problem);
    if (s.name.size() > kMaxNameLength)
        throw velm::Error(QStringLiteral("\r\nDer Name darf höchstens %1 Zeichen lang sein.").arg(kMaxNameLength));
    if (s.vorname.size() > kMaxNameLength)
        throw velm::Error(QStringLiteral("\r\nDer Vorname darf höchstens %1 Zeichen lang sein.").arg(kMaxNameLength));
    if (s.sportverein.size() > kMaxClubLength)
        throw velm::Error(QStringLiteral("\r\nDer Sportverein darf höchstens %1 Zeichen lang sein.").arg(kMaxClubLength));
    // A NaN or an infinity in any of the three limits refuses the whole shooter.
    if (!std::isfinite(s.anzeigewert) || !std::isfinite(s.obereSchranke) || !std::isfinite(s.untereSchranke))
        throw velm::Error(QStringLiteral("\r\nUngültiger Zahlenwert für den Schützen."));
}

bool isUsableDirectory(const QString &directory)
{
    // mkpath also succeeds for a folder that already exists, so the probe file is what proves the
    // folder is writable.
    if (directory.isEmpty() || !QDir().mkpath(directory))
        return false;
    // A QTemporaryFile removes its file when it is destroyed, so the probe leaves nothing behind.
    QTemporaryFile probe(QDir(directory).filePath(QStringLiteral("velm_probe_XXXXXX")));
    return probe.open();
}

QString writeError(const QString &reason)
{
    return QStringLiteral("\r\nFehler beim Schreiben der Daten !\r\n") + reason;
}

// A shooter write the storage refused; a second shooter with the same name pair (stored by
// another station meanwhile) is said as the dialog says it.
QString shooterWriteError(const QSqlError &error, const QSqlDatabase &db)
{
    // SQLSTATE 23505 is a unique violation: here, a second row with the same Name and Vorname.
    if (error.nativeErrorCode() == QLatin1String("23505"))
        return QStringLiteral("\r\nEin Schütze mit diesem Namen und Vornamen ist bereits vorhanden.");
    return writeError(SqlWriteErrorText(error, db));
}

} // namespace

QString ShooterTextProblem(const QString &fieldTitle, const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Covers the C0 and C1 control ranges and the Unicode line and paragraph separators.
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
        // Covers the Arabic letter mark, LRM and RLM, the embeddings and overrides from 202A to
        // 202E, and the isolates from 2066 to 2069.
        const bool direction = u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E)
                               || (u >= 0x2066 && u <= 0x2069);
        if (control || direction)
            return QStringLiteral("\r\nDas Feld \"%1\" enthält ein unzulässiges Zeichen (Steuerzeichen wie Tabulator "
                                  "oder Zeilenumbruch, oder ein Zeichen für die Schreibrichtung).")
                .arg(fieldTitle);
    }
    return {};
}

// ---- Data directory ---------------------------------------------------------------------------

QStringList TableFileNames()
{
    // The names come in sqlite::tableFiles() order.
    QStringList names;
    for (const sqlite::TableFile &t : sqlite::tableFiles())
        names << t.file;
    return names;
}

QString DefaultDataDirectory(const QString &programDirectory)
{
    // Works on the text, as the folder names of both platforms may reach it from the
    // settings: "C:\\Programme\\VELM\\" gives "C:/Programme/Daten", "/opt/velm" "/opt/Daten".
    QString clean = QDir::cleanPath(QString(programDirectory).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // A single "/" is kept, so the root check below can recognise it.
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    const int cut = clean.lastIndexOf(QLatin1Char('/'));
    // A root ("/", "C:\\", "C:") has no folder beside it.
    if (clean.isEmpty() || clean == QLatin1String("/") || clean.endsWith(QLatin1Char(':')) || cut < 0)
        return {};
    return clean.left(cut) + QStringLiteral("/Daten");
}

QString UserDataDirectory()
{
    // writableLocation returns an empty string when no such location is known, so the home folder
    // is used instead.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir::cleanPath(base + QStringLiteral("/Brelt/Daten"));
}

DataDirectoryDecision DecideDataDirectory(const QString &programDirectory, const QString &installDir,
                                          const QString &userDataDirectory)
{
    DataDirectoryDecision d;
    // A blank value names no folder at all; taken unchanged it would put the tables into
    // whatever the current directory happens to be.
    if (installDir != QLatin1String("empty") && !installDir.trimmed().isEmpty()) {
        d.directory = installDir;
        d.fromSettings = true;
        return d;
    }
    const QString beside = DefaultDataDirectory(programDirectory);
    // An empty beside (the program sits in a root) fails this test as well. It then falls back
    // with an empty rejected, which the constructor words as "no folder beside the program".
    if (isUsableDirectory(beside)) {
        d.directory = beside;
        return d;
    }
    d.fellBack = true;
    d.rejected = beside;
    d.directory = userDataDirectory;
    return d;
}

DataDirectoryDecision CurrentDataDirectory()
{
    const QString installDir = registry::readString(registry::Key::Maker, kMakerSection, QStringLiteral("DBInstallDir"),
                                                    QStringLiteral("empty"));
    return DecideDataDirectory(globalf::DataAnchorDirectory(), installDir, UserDataDirectory());
}

// ---- The shooter table ---------------------------------------------------------------------

class SqlShooterTable : public ShooterTable {
public:
    explicit SqlShooterTable(TData &data) : m_data(data) {}

    QVector<Shooter> rows() const override
    {
        QVector<Shooter> result;
        // This is the same ordering that moveToEnd uses, so first() and last() match the ends of
        // this list.
        const QString sql = selectSql() + QStringLiteral(" ORDER BY Name, Vorname, Nummer");
        std::optional<QSqlQuery> q;
        // The query is rebuilt on each attempt, so a retry runs on the connection that
        // m_data.database() returns after reconnecting.
        auto read = [&] {
            q.emplace(m_data.database());
            q->setForwardOnly(true);
            return m_data.isOpen() && q->exec(sql);
        };
        // A club server that went away and came back serves the list again; one still away is
        // reported once instead of leaving the coach with a silently empty list. A server that
        // answers nothing is cut by the guard (the rows may come row by row, so it spans them).
        std::optional<club::StatementGuard> guard(std::in_place, m_data.database());
        if (!read()) {
            // Both are dropped before reconnectClub, so neither still refers to the connection it
            // removes.
            q.reset();
            guard.reset();
            // On a station session, or when the server is still away, the list comes back empty.
            if (!m_data.reconnectClub())
                return result;
            guard.emplace(m_data.database());
            if (!read())
                return result;
        }
        while (q->next())
            result << fromQuery(*q);
        return result;
    }

    bool isEmpty() const override
    {
        club::StatementGuard guard(m_data.database());
        if (!m_data.isOpen())
            return true;
        QSqlQuery q(m_data.database());
        // At most one row is read. A failed statement also counts as empty.
        return !(q.exec(QStringLiteral("SELECT 1 FROM PersData LIMIT 1")) && q.next());
    }

    std::optional<Shooter> current() const override
    {
        // No current key, or no open session, gives nullopt without any query.
        if (!m_current || !m_data.isOpen())
            return std::nullopt;
        return byNumber(*m_current);
    }

    bool setCurrent(qint64 nummer) override
    {
        // An unknown key leaves the current shooter unchanged and returns false.
        if (!byNumber(nummer))
            return false;
        // changed() fires only on an actual change of the key.
        if (m_current != nummer) {
            m_current = nummer;
            Q_EMIT changed();
        }
        return true;
    }

    void first() override { moveToEnd(true); }
    void last() override { moveToEnd(false); }

    qint64 append(const Shooter &shooter) override
    {
        club::StatementGuard guard(m_data.database());
        // Texts are checked before any statement is prepared, so a bad name never reaches the
        // server.
        checkShooterTexts(shooter);
        QSqlQuery q = prepared(QStringLiteral(
            "INSERT INTO PersData (Name, Vorname, Geburtsdatum, Sportverein, Anzeigewert, \"Obere Schranke\", "
            "\"Untere Schranke\", Trainingsrunden) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING Nummer"));
        bindFields(q, shooter);
        // The key comes back with the row: on a shared server another station may insert at
        // the same moment, so nothing but the statement itself can say which key is ours.
        if (!q.exec() || !q.next())
            throw velm::Error(shooterWriteError(q.lastError(), m_data.database()));
        const qint64 nummer = q.value(0).toLongLong();
        // The statement is freed before changed() lets listeners query the same connection.
        q.finish();
        m_current = nummer;
        Q_EMIT changed();
        return nummer;
    }

    void update(const Shooter &shooter) override
    {
        club::StatementGuard guard(m_data.database());
        checkShooterTexts(shooter);
        // Read first for two reasons: to refuse a shooter that another station deleted meanwhile,
        // and to compare the old name pair with the new one.
        const std::optional<Shooter> before = byNumber(shooter.nummer);
        if (!before)
            throw velm::Error(writeError(QStringLiteral("Der Schütze ist nicht mehr gespeichert.")));
        QSqlDatabase db = m_data.database();
        // One transaction covers the row and the moved results, so a rename never stands without
        // its results or the other way round.
        if (!db.transaction())
            throw velm::Error(writeError(SqlErrorText(db.lastError())));
        try {
            QSqlQuery q = prepared(QStringLiteral(
                "UPDATE PersData SET Name = ?, Vorname = ?, Geburtsdatum = ?, Sportverein = ?, Anzeigewert = ?, "
                "\"Obere Schranke\" = ?, \"Untere Schranke\" = ?, Trainingsrunden = ? WHERE Nummer = ?"));
            bindFields(q, shooter);
            q.addBindValue(shooter.nummer);
            if (!q.exec())
                throw velm::Error(shooterWriteError(q.lastError(), db));
            if (before->name != shooter.name || before->vorname != shooter.vorname)
                moveResults(*before, shooter);
            if (!db.commit())
                throw velm::Error(writeError(SqlErrorText(db.lastError())));
        } catch (...) {
            db.rollback();
            throw;
        }
        Q_EMIT changed();
    }

    void remove(qint64 nummer) override
    {
        club::StatementGuard guard(m_data.database());
        // The row after the deleted one becomes current (or the one before at the end).
        std::optional<qint64> next;
        const QVector<Shooter> all = rows();
        for (int i = 0; i < all.size(); ++i) {
            if (all[i].nummer == nummer) {
                if (i + 1 < all.size())
                    next = all[i + 1].nummer;
                else if (i > 0)
                    next = all[i - 1].nummer;
            }
        }
        QSqlQuery q = prepared(QStringLiteral("DELETE FROM PersData WHERE Nummer = ?"));
        q.addBindValue(nummer);
        if (!q.exec())
            throw velm::Error(QStringLiteral("\r\nFehler beim Löschen !\r\n") + SqlErrorText(q.lastError()));
        // Also moves away from a current shooter that has disappeared otherwise. When there was no
        // current shooter, it stays empty.
        if (m_current == nummer || (m_current && !byNumber(*m_current)))
            m_current = next;
        Q_EMIT changed();
    }

    void setTrainingRounds(qint64 nummer, int rounds) override
    {
        club::StatementGuard guard(m_data.database());
        QSqlQuery q = prepared(QStringLiteral("UPDATE PersData SET Trainingsrunden = ? WHERE Nummer = ?"));
        q.addBindValue(rounds);
        q.addBindValue(nummer);
        if (!q.exec())
            throw velm::Error(writeError(SqlWriteErrorText(q.lastError(), m_data.database())));
        // A statement that ran but changed no row means the key no longer exists.
        if (q.numRowsAffected() != 1)
            throw velm::Error(writeError(QStringLiteral("Der Schütze ist nicht mehr gespeichert.")));
        Q_EMIT changed();
    }

    int addTrainingRound(qint64 nummer) override
    {
        // Counted on what is stored, never written from this station's copy: another station
        // may have counted a round of the same shooter meanwhile.
        QSqlQuery q = prepared(QStringLiteral("UPDATE PersData SET Trainingsrunden = COALESCE(Trainingsrunden, 0) + 1 "
                                              "WHERE Nummer = ? RETURNING Trainingsrunden"));
        q.addBindValue(nummer);
        if (!q.exec())
            throw SqlFailure(q.lastError(), writeError(SqlErrorText(q.lastError())));
        if (!q.next())
            throw velm::Error(writeError(QStringLiteral("Der Schütze ist nicht mehr gespeichert.")));
        // The value is read as a double and rounded, as fromQuery does for the same column.
        const int rounds = int(std::lround(q.value(0).toDouble()));
        q.finish();
        Q_EMIT changed();
        return rounds;
    }

    void forgetCurrent() { m_current.reset(); }

private:
    // Results are keyed by the name pair: a renamed shooter takes their results along, so
    // the evaluation and best list still find them. Not when another shooter row still
    // carries the old pair, as those results may be theirs.
    void moveResults(const Shooter &before, const Shooter &after)
    {
        // Nummer <> ? leaves out the renamed shooter's own row.
        QSqlQuery others = prepared(
            QStringLiteral("SELECT COUNT(*) FROM PersData WHERE Name = ? AND Vorname = ? AND Nummer <> ?"));
        others.addBindValue(before.name);
        others.addBindValue(before.vorname);
        others.addBindValue(before.nummer);
        if (!others.exec() || !others.next())
            throw velm::Error(writeError(SqlErrorText(others.lastError())));
        if (others.value(0).toInt() > 0)
            return;
        for (const char *table : {"ZF", "PT", "AZG"}) {
            // The table name comes only from the three literals above.
            QSqlQuery q = prepared(QStringLiteral("UPDATE %1 SET Name = ?, Vorname = ? WHERE Name = ? AND Vorname = ?")
                                       .arg(QLatin1String(table)));
            q.addBindValue(after.name);
            q.addBindValue(after.vorname);
            q.addBindValue(before.name);
            q.addBindValue(before.vorname);
            if (!q.exec())
                throw velm::Error(writeError(SqlErrorText(q.lastError())));
        }
    }

    static QString selectSql()
    {
        return QStringLiteral("SELECT Nummer, Name, Vorname, Geburtsdatum, Sportverein, Anzeigewert, "
                              "\"Obere Schranke\", \"Untere Schranke\", Trainingsrunden FROM PersData");
    }

    static Shooter fromQuery(const QSqlQuery &q)
    {
        Shooter s;
        s.nummer = q.value(0).toLongLong();
        s.name = q.value(1).toString();
        s.vorname = q.value(2).toString();
        // The date is stored as ISO text; a NULL or unreadable value gives an invalid date.
        s.geburtsdatum = QDate::fromString(q.value(3).toString(), Qt::ISODate);
        s.sportverein = q.value(4).toString();
        s.anzeigewert = q.value(5).toDouble();
        s.obereSchranke = q.value(6).toDouble();
        s.untereSchranke = q.value(7).toDouble();
        s.trainingsrunden = int(std::lround(q.value(8).toDouble()));
        return s;
    }

    static void bindFields(QSqlQuery &q, const Shooter &s)
    {
        q.addBindValue(s.name);
        q.addBindValue(s.vorname);
        // A typed null string makes the column NULL instead of an empty text.
        q.addBindValue(s.geburtsdatum.isValid() ? QVariant(isoDate(s.geburtsdatum))
                                                : QVariant(QMetaType::fromType<QString>()));
        q.addBindValue(s.sportverein);
        q.addBindValue(s.anzeigewert);
        q.addBindValue(s.obereSchranke);
        q.addBindValue(s.untereSchranke);
        // The order matches the placeholders of both INSERT and UPDATE; update appends Nummer
        // after these eight.
        q.addBindValue(s.trainingsrunden);
    }

    QSqlQuery prepared(const QString &sql) const
    {
        // Every write through this throws when the session is closed, instead of preparing on an
        // invalid connection.
        if (!m_data.isOpen())
            throw velm::Error(QStringLiteral("\r\nDie Schützendaten sind nicht geöffnet."));
        QSqlQuery q(m_data.database());
        if (!q.prepare(sql))
            throw velm::Error(writeError(SqlErrorText(q.lastError())));
        return q;
    }

    std::optional<Shooter> byNumber(qint64 nummer) const
    {
        club::StatementGuard guard(m_data.database());
        if (!m_data.isOpen())
            return std::nullopt;
        QSqlQuery q(m_data.database());
        q.prepare(selectSql() + QStringLiteral(" WHERE Nummer = ?"));
        q.addBindValue(nummer);
        if (!q.exec() || !q.next())
            return std::nullopt;
        return fromQuery(q);
    }

    void moveToEnd(bool toFirst)
    {
        club::StatementGuard guard(m_data.database());
        if (!m_data.isOpen())
            return;
        QSqlQuery q(m_data.database());
        // Descending on all three keys gives the last row of the ordering used by rows().
        const QString order = toFirst ? QStringLiteral(" ORDER BY Name, Vorname, Nummer LIMIT 1")
                                      : QStringLiteral(" ORDER BY Name DESC, Vorname DESC, Nummer DESC LIMIT 1");
        std::optional<qint64> target;
        if (q.exec(QStringLiteral("SELECT Nummer FROM PersData") + order) && q.next())
            target = q.value(0).toLongLong();
        // An empty table gives nullopt, which clears the current shooter, and changed() fires only
        // if that is a change.
        if (target != m_current) {
            m_current = target;
            Q_EMIT changed();
        }
    }

    TData &m_data;
    std::optional<qint64> m_current;
};

// ---- TData ------------------------------------------------------------------------------------

struct TData::StartupState {
    QVector<sqlite::TableOpening> tables; // empty until the tables were opened once
    QVector<bool> keepNewestCopy;         // far fewer rows than the newest good copy at start
    QVector<qint64> deletedRows;          // rows deleted by the program during the run
    bool notesShown = false;
    backup::DataDirectoryLock lock;
};

TData::TData(QObject *parent) : QObject(parent), m_startup(std::make_unique<StartupState>())
{
    g_instance = this;
    // There are two names: the session's main connection, and the station's own tables opened
    // beside a club session.
    m_connectionName = QStringLiteral("DataSession_%1").arg(++g_connectionCounter);
    m_localConnectionName = m_connectionName + QStringLiteral("_Station");
    m_pers = std::make_unique<SqlShooterTable>(*this);
    // One ResultQuery per kind, indexed by int(kind) and owned by this object as its parent.
    for (ResultKind kind : {ResultKind::ZF, ResultKind::ZFB, ResultKind::PT, ResultKind::AZG})
        m_queries[int(kind)] = new ResultQuery(kind, this);

    // DataSessionStartup.
    const DataDirectoryDecision d = CurrentDataDirectory();
    m_dataDirectory = d.directory;
    m_dataDirectoryFromSettings = d.fromSettings;
    qCDebug(velm::lcStorage).noquote() << "data directory" << QDir::toNativeSeparators(d.directory)
                                       << (d.fromSettings ? "(DBInstallDir)"
                                           : d.fellBack   ? "(fallback)"
                                                          : "(beside the program)");
    if (d.fellBack) {
        const QString used = QDir::toNativeSeparators(d.directory);
        // An empty rejected means the program folder has no folder beside it; otherwise the folder
        // beside it was not writable.
        m_pendingLogLine = d.rejected.isEmpty()
                               ? QStringLiteral(
                                     "Ausführen : [Fehler] kein Datenverzeichnis neben dem Programmordner, verwende %1")
                                     .arg(used)
                               : QStringLiteral("Ausführen : [Fehler] Datenverzeichnis %1 nicht beschreibbar, verwende %2")
                                     .arg(QDir::toNativeSeparators(d.rejected), used);
        // Kept for openLocalTables, which shows it in its one warning box.
        m_fallbackNote =
            d.rejected.isEmpty()
                ? QStringLiteral("Neben dem Programmordner kann kein Datenverzeichnis liegen. Die Tabellen werden in "
                                 "\"%1\" geführt.")
                      .arg(used)
                : QStringLiteral("Das Datenverzeichnis \"%1\" kann nicht benutzt werden (nicht beschreibbar). Die Tabellen "
                                 "werden bei diesem Start im Ersatzverzeichnis \"%2\" geführt.")
                      .arg(QDir::toNativeSeparators(d.rejected), used);
        // The log settings are usually loaded only by the main window; until then the line waits.
        if (velm::settings().general().logEnabled()) {
            globalf::WriteLog(m_pendingLogLine);
            m_pendingLogLine.clear();
        }
    }
    // Registry value names ignore case; the settings file does not, so an old "DataDir"
    // would linger beside "Datadir" as a second, stale value.
    if (registry::hasValue(registry::Key::Maker, kMakerSection, QStringLiteral("DataDir")))
        registry::deleteValue(registry::Key::Maker, kMakerSection, QStringLiteral("DataDir"));
    // The chosen directory is written back on every start, including a fallback one.
    registry::writeString(registry::Key::Maker, kMakerSection, QStringLiteral("Datadir"),
                          QDir::toNativeSeparators(m_dataDirectory));
}

TData::~TData()
{
    // The session is closed before the pointer is cleared, so instance() still names this object
    // while its connections are removed.
    CloseSession();
    if (g_instance == this)
        g_instance = nullptr;
}

TData *TData::instance()
{
    return g_instance;
}

QString TData::dataDirectory() const
{
    return m_dataDirectory;
}

QString TData::tableFilePath(const QString &fileName) const
{
    return QDir(m_dataDirectory).filePath(fileName);
}

void TData::PrepareAlias()
{
    // The fallback line that the constructor could not log yet is written here, once.
    if (!m_pendingLogLine.isEmpty()) {
        globalf::WriteLog(m_pendingLogLine);
        m_pendingLogLine.clear();
    }
    const QString pathKey = kAliasName + QStringLiteral("/PATH");
    const QString driverKey = kAliasName + QStringLiteral("/DEFAULT DRIVER");
    // Either value counts as an existing alias. The whole alias is then deleted and both values
    // are written fresh.
    const bool exists = registry::hasValue(registry::Key::Maker, kAliasSection, pathKey)
                        || registry::hasValue(registry::Key::Maker, kAliasSection, driverKey);
    if (exists) {
        globalf::ShowSplashStatus(QStringLiteral("Datenbank-Alias überprüfen..."));
        globalf::WriteLog(QStringLiteral("Ausführen : Datenbank-Alias überprüfen"));
        registry::deleteValue(registry::Key::Maker, kAliasSection, kAliasName);
    } else {
        globalf::ShowSplashStatus(QStringLiteral("Datenbank-Alias neu anlegen..."));
        globalf::WriteLog(QStringLiteral("Ausführen : Datenbank-Alias neu anlegen"));
    }
    const QString path = QDir::toNativeSeparators(m_dataDirectory);
    registry::writeString(registry::Key::Maker, kAliasSection, pathKey, path);
    registry::writeString(registry::Key::Maker, kAliasSection, driverKey, QStringLiteral("SQLITE"));
    // Reading the path back confirms the settings file really took the write.
    if (registry::readString(registry::Key::Maker, kAliasSection, pathKey, QString()) != path)
        throw velm::Error(QStringLiteral("\r\nDer Datenbank-Alias \"VELM\" kann nicht gespeichert werden (%1).")
                              .arg(registry::fileName(registry::Key::Maker)));
}

TData::OpenOutcome TData::OpenTables()
{
    globalf::ShowSplashStatus(QStringLiteral("Datenbanken öffnen..."));
    globalf::WriteLog(QStringLiteral("Ausführen : Datenbanken öffnen"));
    // Every open starts from no connection and as a station session; only a successful club open
    // changes that.
    CloseSession();
    m_onClub = false;
    setSeriesGoToClub(false);
    // A server set beforehand is kept; otherwise it comes from the club database settings, and
    // none means a station-only session.
    if (!m_clubServerSet)
        m_clubServer = club::configuredServer(velm::settings().clubDatabase());
    OpenOutcome outcome;
    if (m_clubServer) {
        try {
            openClubTables();
            setSeriesGoToClub(true);
            m_pers->first();
            // The club tables are open, and the outcome says whether series are still waiting on
            // this station to be pushed.
            outcome.pushWaiting = club::hasPendingRows(m_dataDirectory);
            return outcome;
        } catch (const velm::Error &e) {
            qCInfo(velm::lcClub).noquote()
                << "club database" << m_clubServer->shown() << "not opened:" << e.text().simplified();
            globalf::WriteLog(
                QStringLiteral("Ausführen : [Fehler] Vereinsdatenbank %1 nicht erreichbar").arg(m_clubServer->shown()));
            // No tables are opened on this path; the text goes back in clubAway, and
            // OpenStationTables opens the station's tables when called.
            outcome.clubAway = e.text();
            return outcome;
        }
    }
    openLocalTables();
    return outcome;
}

void TData::OpenStationTables()
{
    qCInfo(velm::lcClub) << "the session runs on the station's tables";
    globalf::WriteLog(QStringLiteral("Ausführen : Sitzung mit den Tabellen dieser Station"));
    openLocalTables();
}

void TData::openClubTables()
{
    // The schema is prepared only on a connection that opened.
    QString error = club::openConnection(m_connectionName, *m_clubServer);
    if (error.isEmpty()) {
        QSqlDatabase db = database();
        error = postgres::prepareSchema(db);
    }
    if (!error.isEmpty()) {
        // A connection that opened but whose schema failed is removed before throwing.
        CloseSession();
        throw velm::Error(error);
    }
    m_onClub = true;
    qCDebug(velm::lcClub).noquote() << "club database" << m_clubServer->shown() << "opened";
    globalf::WriteLog(QStringLiteral("Ausführen : Vereinsdatenbank %1 geöffnet").arg(m_clubServer->shown()));
}

QSqlDatabase TData::localDatabase()
{
    // Opened lazily once and then reused while the name stays registered.
    if (!QSqlDatabase::contains(m_localConnectionName)) {
        QString error;
        if (!QDir().mkpath(m_dataDirectory))
            error = QStringLiteral("\r\nDas Datenverzeichnis \"%1\" kann nicht angelegt werden.")
                        .arg(QDir::toNativeSeparators(m_dataDirectory));
        if (error.isEmpty())
            error = sqlite::openConnection(m_localConnectionName, m_dataDirectory);
        if (error.isEmpty()) {
            QSqlDatabase db = QSqlDatabase::database(m_localConnectionName, false);
            error = sqlite::openTables(db, m_dataDirectory).error;
        }
        if (!error.isEmpty()) {
            qCInfo(velm::lcClub).noquote() << "the station's tables for the club session not opened:" << error.simplified();
            QSqlDatabase::database(m_localConnectionName, false).close();
            // On failure the name is removed, so the next call tries again from the start.
            QSqlDatabase::removeDatabase(m_localConnectionName);
            throw velm::Error(error);
        }
        qCDebug(velm::lcClub).noquote() << "the station's tables opened beside the club database in"
                                        << QDir::toNativeSeparators(m_dataDirectory);
    }
    return QSqlDatabase::database(m_localConnectionName, false);
}

club::PushReport TData::PushPendingRows()
{
    if (!m_onClub || !isOpen())
        throw velm::Error(QStringLiteral("\r\nDie Vereinsdatenbank ist nicht geöffnet."));
    // The result queries are closed before the push runs on the same connection.
    closeQueries();
    // A server that stops answering mid-push ends it (nothing is committed, the mark stays).
    club::StatementGuard guard(database());
    const QByteArray mark = club::pendingMark(m_dataDirectory);
    // The mark read before the push: rounds counted after it wait for the next one.
    const club::PushReport report = club::pushLocalRows(localDatabase(), database(), club::keptRounds(mark));
    club::clearPendingRows(m_dataDirectory, mark);
    globalf::WriteLog(QStringLiteral("Ausführen : [Erfolg] Übertragung in die Vereinsdatenbank: ") + report.summary());
    return report;
}

bool TData::reconnectClub(bool tellWhenAway)
{
    // Only a club session can reconnect.
    if (!m_onClub || !m_clubServer)
        return false;
    // The program is being ended: a login could take the whole connect time-out.
    if (club::terminationRequested() || globalf::UnattendedClose())
        return false;
    closeQueries();
    // The old connection is fully removed before a new one opens under the same name.
    if (QSqlDatabase::contains(m_connectionName)) {
        club::releaseConnection(QSqlDatabase::database(m_connectionName, false));
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    const QString error = club::openConnection(m_connectionName, *m_clubServer);
    qCInfo(velm::lcClub).noquote() << "reconnect to" << m_clubServer->shown()
                                   << (error.isEmpty() ? QStringLiteral("succeeded")
                                                       : QStringLiteral("failed: ") + error.simplified());
    if (error.isEmpty()) {
        // A success resets the flag, so a later outage warns again.
        m_toldClubAway = false;
        globalf::WriteLog(QStringLiteral("Ausführen : Vereinsdatenbank %1 wieder verbunden").arg(m_clubServer->shown()));
        return true;
    }
    // Only the first failure of an outage shows the box; later failures stay quiet until a
    // reconnect succeeds.
    if (tellWhenAway && !m_toldClubAway) {
        m_toldClubAway = true;
        globalf::WriteLog(
            QStringLiteral("Ausführen : [Fehler] Vereinsdatenbank %1 nicht erreichbar").arg(m_clubServer->shown()));
        globalf::ShowMessage({globalf::MessageKind::Warning, globalf::MessageButtons::Ok,
                              error
                                  + QStringLiteral("\r\n\r\nDie Schützen der Vereinsdatenbank können erst wieder "
                                                   "gezeigt werden, wenn der Server erreichbar ist. Meßreihen werden "
                                                   "bis dahin auf dieser Station gespeichert."),
                              QStringLiteral("Warnung")});
    }
    return false;
}

void TData::storedOnClub()
{
    // The server takes series again: what waited on the station this session can follow now.
    if (m_offerPushAfterStore) {
        m_offerPushAfterStore = false;
        if (club::hasPendingRows(m_dataDirectory))
            Q_EMIT pushWaiting();
    }
}

void TData::setSeriesGoToClub(bool toClub)
{
    // dataTargetChanged fires only on an actual change of the target.
    if (m_seriesToClub == toClub)
        return;
    m_seriesToClub = toClub;
    Q_EMIT dataTargetChanged();
}

void TData::storeSeries(const QString &table, int rows, const std::function<void(QSqlDatabase, const QString &)> &write)
{
    // For example, ZF with 12 rows gives "ZF Meßreihe mit 12 Zeilen", which is used in the pending
    // mark and in the log.
    const QString series = QStringLiteral("%1 Meßreihe mit %2 Zeilen").arg(table).arg(rows);
    if (!m_onClub) {
        if (m_clubServer)
            qCDebug(velm::lcClub).noquote() << table << "series to the station's tables: the session runs on them";
        // A station session writes with an empty lock clause, so no row-lock clause is added to
        // the shooter read.
        write(database(), QString());
        // A club station on its own tables for now: the club database still lacks the series.
        if (m_clubServer)
            club::markPendingRows(m_dataDirectory, series);
        return;
    }
    // This text stays when the connection was already closed and no club attempt ran.
    QString lost = QStringLiteral("Die Verbindung zum Server ist getrennt.");
    bool timedOut = false;
    // True when the server took the series; false when the connection is gone or the server
    // did not finish in time (said in `lost`). Anything else the server refused is thrown.
    auto storeOnClub = [&] {
        club::StatementGuard guard(database());
        try {
            write(database(), postgres::shooterLockClause());
            return true;
        } catch (const velm::Error &e) {
            // A cut connection is not probed again: on a server that answers nothing the probe
            // would wait as long as the statement did.
            timedOut = guard.fired() || club::terminationRequested() || club::isTimeout(sqlStateOf(e));
            if (!timedOut && !club::isConnectionLost(database(), e.text()))
                throw;
            qCInfo(velm::lcClub).noquote()
                << table << "series not taken by the club database:"
                << (guard.fired()                  ? QStringLiteral("cut by the watchdog")
                    : club::terminationRequested() ? QStringLiteral("the program is being ended")
                    : timedOut                     ? QStringLiteral("server time-out (SQLSTATE %1)").arg(sqlStateOf(e))
                                                   : QStringLiteral("connection lost"))
                << "-" << e.text().simplified();
            lost = e.text();
            return false;
        }
    };
    // A connection gone since an earlier series goes straight to reconnecting.
    bool stored = database().isOpen() && storeOnClub();
    // A server that was restarted takes the series on a new connection at once. The store
    // says itself what became of the series, so the reconnect stays quiet. Not after a
    // time-out (the same lock or the same silent server would hold the series again), and not
    // while the program is being ended: a reconnect could take the whole connect time-out.
    if (!stored && !timedOut && !club::terminationRequested() && !globalf::UnattendedClose())
        stored = reconnectClub(false) && storeOnClub();
    if (stored) {
        qCDebug(velm::lcClub).noquote() << table << "series stored on the club database";
        setSeriesGoToClub(true);
        // After a successful store, series kept on the station earlier may now be offered for a
        // push.
        storedOnClub();
        return;
    }
    qCInfo(velm::lcClub).noquote() << table
                                   << (timedOut ? "series fails over to the station's tables, no reconnect after a time-out"
                                                : "series fails over to the station's tables");
    // Nothing measured is lost: the series goes to this station's tables, marked for the club.
    write(localDatabase(), QString());
    // The next series that reaches the club emits pushWaiting through storedOnClub.
    m_offerPushAfterStore = true;
    setSeriesGoToClub(false);
    const bool marked = club::markPendingRows(m_dataDirectory, series);
    globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Vereinsdatenbank %1 %2, %3 auf dieser Station gespeichert")
                          .arg(m_clubServer->shown(),
                               timedOut ? QStringLiteral("antwortet nicht rechtzeitig") : QStringLiteral("nicht erreichbar"),
                               series));
    // The %2 value is the statement time-out in whole seconds, the millisecond constant divided by
    // 1000 with the remainder dropped.
    const QString why = timedOut ? QStringLiteral(
                                       "\r\nDie Vereinsdatenbank %1 hat nicht innerhalb von %2 Sekunden geantwortet.\r\n%3")
                                       .arg(m_clubServer->shown())
                                       .arg(club::kStatementTimeoutMs / 1000)
                                       .arg(lost.trimmed())
                                 : QStringLiteral("\r\nDie Vereinsdatenbank %1 ist nicht erreichbar.\r\n%2")
                                       .arg(m_clubServer->shown(), lost.trimmed());
    QString text = why
                   + QStringLiteral("\r\n\r\nDie Meßreihe wurde auf dieser Station gespeichert und ist nicht verloren. "
                                    "Sobald der Server wieder erreichbar ist, bietet das Programm bei der nächsten "
                                    "Meßreihe und beim nächsten Start an, sie in die Vereinsdatenbank zu übertragen; "
                                    "\"velm-cli db push\" tut dasselbe.");
    if (!marked)
        text += QStringLiteral("\r\nDie Markierung \"%1\" konnte nicht geschrieben werden.")
                    .arg(QDir::toNativeSeparators(club::pendingMarkPath(m_dataDirectory)));
    // The program is being ended from outside: nobody reads a box, the error output gets it.
    if (club::terminationRequested()) {
        qCWarning(velm::lcClub).noquote() << text.trimmed();
        return;
    }
    globalf::ShowMessage({globalf::MessageKind::Warning, globalf::MessageButtons::Ok, text, QStringLiteral("Warnung")});
}

void TData::keepTrainingRound(const QString &name, const QString &vorname)
{
    // The station's own row of the shooter counts too (its copy); the club's count gets the
    // round from the mark, once, with the push.
    try {
        // The station's own count is raised only when its shooter file exists. A failure,
        // including one thrown by localDatabase, is only logged and never stops the mark below.
        if (QFileInfo::exists(tableFilePath(QStringLiteral("PersData.DB")))) {
            QSqlQuery q(localDatabase());
            q.prepare(QStringLiteral("UPDATE PersData SET Trainingsrunden = COALESCE(Trainingsrunden, 0) + 1 "
                                     "WHERE Name = ? AND Vorname = ?"));
            q.addBindValue(name);
            q.addBindValue(vorname);
            if (!q.exec())
                globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Trainingsrunde auf dieser Station: ")
                                  + SqlErrorText(q.lastError()));
        }
    } catch (const velm::Error &e) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Trainingsrunde auf dieser Station: ") + e.text().trimmed());
    }
    // The mark is what carries the round to the club, so failing to write it throws.
    if (!club::markTrainingRound(m_dataDirectory, name, vorname))
        throw velm::Error(QStringLiteral("\r\nDie Trainingsrunde konnte nicht vorgemerkt werden: \"%1\" ist nicht "
                                         "beschreibbar.")
                              .arg(QDir::toNativeSeparators(club::pendingMarkPath(m_dataDirectory))));
    globalf::WriteLog(QStringLiteral("Ausführen : Trainingsrunde auf dieser Station vorgemerkt"));
}

std::optional<int> TData::CountTrainingRound(qint64 nummer, const QString &name, const QString &vorname)
{
    // On a station session the round is counted directly. A club station that is on its own tables
    // for now also marks the round for the club.
    if (!m_onClub) {
        m_pers->addTrainingRound(nummer);
        // A club station on its own tables for the session: the club's count still lacks it.
        if (m_clubServer && !club::markTrainingRound(m_dataDirectory, name, vorname))
            throw velm::Error(QStringLiteral("\r\nDie Trainingsrunde konnte nicht vorgemerkt werden: \"%1\" ist nicht "
                                             "beschreibbar.")
                                  .arg(QDir::toNativeSeparators(club::pendingMarkPath(m_dataDirectory))));
        return std::nullopt;
    }
    // The round goes where its series went: a series kept on the station keeps its round there
    // too, and a server that just held a series is not waited for a second time.
    if (m_seriesToClub && isOpen() && !club::terminationRequested() && !globalf::UnattendedClose()) {
        club::StatementGuard guard(database());
        try {
            return m_pers->addTrainingRound(nummer);
        } catch (const velm::Error &e) {
            const bool timedOut = guard.fired() || club::terminationRequested() || club::isTimeout(sqlStateOf(e));
            // Any other failure is passed on; a time-out or lost connection falls through to
            // keeping the round locally.
            if (!timedOut && !club::isConnectionLost(database(), e.text()))
                throw;
            qCInfo(velm::lcClub).noquote()
                << "training round kept on the station:" << (timedOut ? "time-out" : "connection lost") << "-"
                << e.text().simplified();
            // Later rounds and series of this session go to the station without waiting for the
            // server again.
            setSeriesGoToClub(false);
        }
    }
    keepTrainingRound(name, vorname);
    return std::nullopt;
}

void TData::openLocalTables()
{

    // What a user must hear about this start, not only the log: in one box, once.
    QStringList notes;
    if (!m_fallbackNote.isEmpty())
        notes << m_fallbackNote;
    auto tell = [&] {
        // The box appears at most once per TData, even when the tables are opened again.
        if (notes.isEmpty() || m_startup->notesShown)
            return;
        m_startup->notesShown = true;
        globalf::ShowMessage({globalf::MessageKind::Warning, globalf::MessageButtons::Ok,
                              QStringLiteral("\r\n") + notes.join(QStringLiteral("\r\n\r\n")), QStringLiteral("Warnung")});
    };

    const QString shownDirectory = QDir::toNativeSeparators(m_dataDirectory);
    // Checked before mkpath, so that a folder created just now can be reported.
    const bool existed = QFileInfo(m_dataDirectory).isDir();
    if (!QDir().mkpath(m_dataDirectory)) {
        // The notes are shown before throwing, so the fallback note is not lost when the folder
        // cannot be created.
        tell();
        throw velm::Error(QStringLiteral("\r\nDas Datenverzeichnis \"%1\" kann nicht angelegt werden.").arg(shownDirectory));
    }
    if (!existed && m_dataDirectoryFromSettings) {
        // A folder named in the settings that is not there is more likely an unplugged drive
        // or a typing error than a new installation.
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Datenverzeichnis %1 (DBInstallDir) fehlte, neu angelegt")
                              .arg(shownDirectory));
        notes << QStringLiteral("Das Datenverzeichnis \"%1\" aus den Einstellungen (DBInstallDir) war nicht vorhanden "
                                "und wurde neu angelegt. Ist ein Laufwerk nicht angeschlossen?")
                     .arg(shownDirectory);
    }
    // The lock is taken only on the first open; later reopenings keep the lock already held.
    if (!m_startup->lock.held()) {
        // A restore of the tables (velm-cli restore) waits for the program and the other way round.
        using Lock = backup::DataDirectoryLock;
        if (backup::restoreWasInterrupted(m_dataDirectory)) {
            // A restore cut short is finished or undone before any table is opened, alone.
            Lock::Result alone = m_startup->lock.acquire(m_dataDirectory, Lock::Mode::Exclusive);
            // The tries are 200 ms apart and at most 50 more, about ten seconds in all, before the
            // recovery is left for later.
            for (int i = 0; i < 50 && alone == Lock::Result::HeldElsewhere; ++i) {
                globalf::Wait(200);
                alone = m_startup->lock.acquire(m_dataDirectory, Lock::Mode::Exclusive);
            }
            if (alone != Lock::Result::Acquired)
                qCInfo(velm::lcBackup).noquote()
                    << "interrupted restore in" << shownDirectory << "left for later: the data directory is held elsewhere";
            if (alone == Lock::Result::Acquired) {
                const backup::RecoveryOutcome recovered = backup::recoverInterruptedRestore(m_dataDirectory);
                if (recovered.kind == backup::RecoveryOutcome::Kind::Failed) {
                    // Tables half of one generation and half of another are never opened.
                    m_startup->lock.release();
                    tell();
                    throw velm::Error(QStringLiteral("\r\n") + recovered.message);
                }
                if (!recovered.message.isEmpty())
                    notes << recovered.message;
            }
            m_startup->lock.release();
        }
        // The shared lock is held for the rest of the session.
        Lock::Result locked = m_startup->lock.acquire(m_dataDirectory, Lock::Mode::Shared);
        for (int i = 0; i < 50 && locked == Lock::Result::HeldElsewhere; ++i) {
            globalf::Wait(200);
            locked = m_startup->lock.acquire(m_dataDirectory, Lock::Mode::Shared);
        }
        // Without the lock the tables are still opened; the missing lock is only logged.
        if (locked != Lock::Result::Acquired) {
            qCInfo(velm::lcStorage).noquote()
                << "data directory" << shownDirectory << "used without its lock:"
                << (locked == Lock::Result::HeldElsewhere ? "held elsewhere" : "lock file unavailable");
            globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Datenverzeichnis %1 nicht gesperrt").arg(shownDirectory));
        }
    }

    QString error = sqlite::openConnection(m_connectionName, m_dataDirectory);
    if (error.isEmpty()) {
        QSqlDatabase db = database();
        // A table file untouched since its newest good copy was made from it and checked holds
        // that copy's pages and rows: a million rows then cost the start nothing.
        const QString backupDirectory = backup::BackupDirectory();
        QVector<bool> unchanged;
        // One flag per table file, in tableFiles() order, the same index as opened.tables below.
        for (const sqlite::TableFile &t : sqlite::tableFiles())
            unchanged << backup::unchangedSinceNewestCopy(backupDirectory, t.file, tableFilePath(t.file));
        const sqlite::OpenResult opened = sqlite::openTables(db, m_dataDirectory, unchanged);
        error = opened.error;
        m_startup->tables = opened.tables;
        const int n = sqlite::tableFiles().size();
        // The keep flags are rebuilt on each open. Deleted-row counts survive reopenings as long
        // as the table count matches, so deletions from earlier connections of this run still
        // reach the backup.
        m_startup->keepNewestCopy = QVector<bool>(n, false);
        if (m_startup->deletedRows.size() != n)
            m_startup->deletedRows = QVector<qint64>(n, 0);
        bool tableNotes = false;
        for (int i = 0; i < n; ++i) {
            const sqlite::TableFile &t = sqlite::tableFiles()[i];
            const sqlite::TableOpening &o = opened.tables[i];
            // A table that failed its checks gets no notes here; BackupTables skips it as well.
            if (!o.passed)
                continue;
            QStringList sentences;
            if (o.createdAnew && backup::hasCopyOf(backupDirectory, t.file)) {
                globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] %1 neu angelegt, obwohl Sicherungen vorhanden sind")
                                      .arg(t.component));
                sentences << QStringLiteral("Die Tabelle \"%1\" fehlte in \"%2\" oder war leer und wurde neu angelegt, "
                                            "obwohl es Sicherungen von ihr gibt.")
                                 .arg(t.file, shownDirectory);
            }
            // Otherwise the copy's rows are counted; its pages are checked at the close, before
            // anything relies on it.
            const backup::NewestCopy newest = unchanged[i] ? backup::NewestCopy{}
                                                           : backup::newestGoodCopy(backupDirectory, t.file,
                                                                                    sqlite::CheckDepth::Fields);
            // The row count is compared only with a usable copy; an unchanged file skips reading
            // that copy altogether.
            if (newest.check.usable && backup::farFewerRows(o.rows, newest.check.rows)) {
                qCInfo(velm::lcBackup).noquote() << t.file << "has" << o.rows << "rows, its newest copy" << newest.check.rows
                                                 << "- that copy is kept at the close";
                m_startup->keepNewestCopy[i] = true;
                globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] %1 hat %2 Zeilen, die Sicherung %3 %4; sie wird "
                                                 "beim Beenden nicht ersetzt")
                                      .arg(t.component)
                                      .arg(o.rows)
                                      .arg(QDir::toNativeSeparators(newest.path))
                                      .arg(newest.check.rows));
                sentences << QStringLiteral("Die Tabelle \"%1\" enthält %2 Zeilen, ihre neueste Sicherung \"%3\" vom %4 "
                                            "aber %5. Diese Sicherung wird beim Beenden nicht ersetzt.")
                                 .arg(t.file)
                                 .arg(o.rows)
                                 .arg(QDir::toNativeSeparators(newest.path))
                                 .arg(QLocale().toString(newest.when, QLocale::ShortFormat))
                                 .arg(newest.check.rows);
            }
            if (!sentences.isEmpty()) {
                notes << sentences.join(QLatin1Char(' '));
                tableNotes = true;
            }
        }
        if (tableNotes)
            notes << QStringLiteral("Bei beendetem Programm zeigt \"velm-cli backups\" die Sicherungen, und "
                                    "\"velm-cli restore\" spielt eine davon zurück.");
    }
    // The notes are shown before any error is thrown, so nothing gathered so far is lost.
    tell();
    if (!error.isEmpty()) {
        CloseSession();
        throw velm::Error(error);
    }
    // The first shooter in list order becomes current.
    m_pers->first();
}

void TData::ReorganiseTables()
{
    globalf::ShowSplashStatus(QStringLiteral("Datenbanken reorganisieren..."));
    globalf::WriteLog(QStringLiteral("Ausführen : Datenbanken reorganisieren"));
    if (!isOpen())
        throw velm::Error(QStringLiteral("\r\nDie Datenbanken sind nicht geöffnet."));
    // The club's server reclaims the space of deleted rows itself, while stations work.
    if (m_onClub)
        return;
    // VACUUM refuses to run while any statement of the connection is active.
    closeQueries();
    QSqlDatabase db = database();
    for (const sqlite::TableFile &t : sqlite::tableFiles()) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Run] Reorg ") + t.component);
        // The tables are packed in order, and the first problem stops the rest.
        const QString problem = sqlite::pack(db, t);
        if (!problem.isEmpty())
            throw velm::Error(QStringLiteral("\r\nFehler beim Reorganisieren der Tabellendatei \"%1\".\r\n%2")
                                  .arg(QDir::toNativeSeparators(tableFilePath(t.file)), problem));
    }
}

void TData::closeQueries()
{
    for (ResultQuery *q : m_queries)
        if (q)
            q->close();
}

void TData::CloseSession()
{
    closeQueries();
    // The station's tables beside a club session are removed first.
    if (QSqlDatabase::contains(m_localConnectionName)) {
        QSqlDatabase::database(m_localConnectionName, false).close();
        QSqlDatabase::removeDatabase(m_localConnectionName);
    }
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        // Both club and station connections are released before closing.
        club::releaseConnection(db);
        if (db.isOpen() && !m_onClub) {
            // Only a station session counts deleted rows; they add up over the run for the backup
            // writer.
            const QVector<qint64> deleted = sqlite::deletedRows(db);
            for (int i = 0; i < deleted.size() && i < m_startup->deletedRows.size(); ++i)
                m_startup->deletedRows[i] += deleted[i];
            db.close();
        }
    }
    // The QSqlDatabase handle lives in the inner block, so it is gone before the name is removed;
    // removing a name with a handle still alive makes Qt warn that the connection is still in use.
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool TData::isOpen() const
{
    // contains() is checked first, so a missing name is never looked up.
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
}

QSqlDatabase TData::database() const
{
    if (!QSqlDatabase::contains(m_connectionName))
        return {};
    return QSqlDatabase::database(m_connectionName, false);
}

void TData::BackupTables(const QString &backupDirectory)
{
    // The i-th text is shown while the i-th table file is copied.
    static const char *const texts[] = {
        "Bitte warten...Sichere Schützendaten.",           "Bitte warten...Sichere Messdaten (ZF Messung).",
        "Bitte warten...Sichere Messdaten (Plateautest).", "Bitte warten...Sichere Messdaten (Abzugsgewicht).",
        "Bitte warten...Sichere Kraftverläufe.",
    };
    globalf::WriteLog(QStringLiteral("Ausführen : Sicherung Datenbanken"));
    closeQueries();
    if (m_onClub) {
        // One station's copy of a shared database would be out of date at once; the club backs
        // its database up as a whole, with "velm-cli backup".
        globalf::WriteLog(
            QStringLiteral("Ausführen : Sicherung entfällt, die Vereinsdatenbank sichert \"velm-cli backup\""));
        return;
    }
    const QVector<sqlite::TableFile> &defs = sqlite::tableFiles();
    backup::GenerationWriter writer(backupDirectory, QDateTime::currentDateTime());
    QStringList kept;
    try {
        for (int i = 0; i < defs.size(); ++i) {
            const sqlite::TableFile &t = defs[i];
            // Only a table that came through the start-up checks is copied: a damaged, foreign
            // or unchecked file must never become a backup.
            if (i >= m_startup->tables.size() || !m_startup->tables[i].passed) {
                qCInfo(velm::lcBackup).noquote() << t.file << "skipped: it did not pass the checks at the start";
                globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Sicherung %1 ausgelassen, die Tabelle hat die "
                                                 "Prüfung beim Start nicht bestanden")
                                      .arg(t.component));
                continue;
            }
            globalf::ShowInfoMessage(QString::fromUtf8(texts[i]));
            // value(i) gives false and 0 for an index beyond the vectors, so a table without
            // start-up data is saved plainly.
            const backup::SavedTable saved = writer.save(t, tableFilePath(t.file), m_startup->keepNewestCopy.value(i),
                                                         m_startup->deletedRows.value(i));
            // promoted false: the writer kept the newest copy as the newest good one, and the
            // table went only into this generation's folder.
            if (!saved.promoted) {
                const QString newest = QDir::toNativeSeparators(saved.kept.path);
                globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Sicherung %1: %2 Zeilen, die Sicherung %3 mit %4 "
                                                 "Zeilen bleibt erhalten")
                                      .arg(t.component)
                                      .arg(saved.rows)
                                      .arg(newest)
                                      .arg(saved.kept.check.rows));
                kept << QStringLiteral("Die Tabelle \"%1\" enthält nur %2 Zeilen. Ihre neueste Sicherung \"%3\" vom %4 "
                                       "mit %5 Zeilen bleibt erhalten; die Tabelle wurde nur nach \"%6\" gesichert.")
                            .arg(t.file)
                            .arg(saved.rows)
                            .arg(newest)
                            .arg(QLocale().toString(saved.kept.when, QLocale::ShortFormat))
                            .arg(saved.kept.check.rows)
                            .arg(QDir::toNativeSeparators(writer.folder()));
            }
        }
        // Names the generation and makes its copies the newest good ones: may fail as well.
        writer.prune();
    } catch (...) {
        // What was copied before the failure is kept as a generation of its own; the first
        // failure is the one to tell.
        try {
            // A failure of this second prune is swallowed, so the first exception is the one
            // rethrown.
            writer.prune();
        } catch (...) {
        }
        globalf::HideInfoMessage();
        throw;
    }
    globalf::HideInfoMessage();
    if (!kept.isEmpty())
        globalf::ShowMessage({globalf::MessageKind::Warning, globalf::MessageButtons::Ok,
                              QStringLiteral("\r\n") + kept.join(QStringLiteral("\r\n\r\n")), QStringLiteral("Warnung")});
}

ShooterTable &TData::PersTable()
{
    return *m_pers;
}

ResultQuery &TData::query(ResultKind kind)
{
    // The queries were created for all four kinds in the constructor.
    return *m_queries[int(kind)];
}

// ---- Writers ----------------------------------------------------------------------------------

namespace {

// Runs one series in one transaction: every row is checked and inserted, and the series
// is committed only when all of them went in. Anything less is rolled back, so a series
// is never stored in part.
template <typename Row, typename Bind>
void writeSeries(QSqlDatabase db, const QString &shooterLock, const Shooter &shooter, const QVector<Row> &rows,
                 const QString &table, const QString &sql, Bind bindRow)
{
    if (!db.transaction())
        throw SqlFailure(db.lastError(), writeError(SqlErrorText(db.lastError())));
    // The statements outlive the transaction: a server frees them only after the rollback.
    QSqlQuery current(db);
    QSqlQuery q(db);
    QSqlQuery course(db);
    QSqlQuery noCourse(db);
    try {
        // The rows go under the shooter's names as stored now: a rename on another station
        // since the shooter was chosen must not leave this series behind under the old names.
        // The read holds the row, so a rename waits until the series is in and then takes it along.
        QString name = shooter.name;
        QString vorname = shooter.vorname;
        // Only a stored shooter (key above 0) is read again. When the row is gone, the names as
        // given are used.
        if (shooter.nummer > 0) {
            current.prepare(QStringLiteral("SELECT Name, Vorname FROM PersData WHERE Nummer = ?") + shooterLock);
            current.addBindValue(shooter.nummer);
            if (!current.exec())
                throw SqlFailure(current.lastError(), writeError(SqlErrorText(current.lastError())));
            if (current.next()) {
                name = current.value(0).toString();
                vorname = current.value(1).toString();
            }
        }
        // The read statement is finished before the inserts run on the same connection.
        current.finish();
        // RETURNING Nr gives each row's key for its course row.
        if (!q.prepare(sql + QStringLiteral(" RETURNING Nr")))
            throw SqlFailure(q.lastError(), writeError(SqlErrorText(q.lastError())));
        // A course is written with its row; a row without one clears whatever a course file
        // from another time might hold under its key, so that no row shows a stranger's course.
        if (!course.prepare(QStringLiteral("INSERT INTO Verlauf (Tabelle, Nr, Takt, Werte) VALUES (?, ?, ?, ?) "
                                           "ON CONFLICT (Tabelle, Nr) DO UPDATE SET Takt = excluded.Takt, "
                                           "Werte = excluded.Werte"))
            || !noCourse.prepare(QStringLiteral("DELETE FROM Verlauf WHERE Tabelle = ? AND Nr = ?")))
            throw velm::Error(writeError(SqlErrorText(course.lastError().isValid() ? course.lastError()
                                                                                   : noCourse.lastError())));
        for (int i = 0; i < rows.size(); ++i) {
            // Name and Vorname come first; bindRow adds the rest in the order of the statement's
            // placeholders.
            q.addBindValue(name);
            q.addBindValue(vorname);
            const QString problem = bindRow(q, rows[i]);
            if (!problem.isEmpty())
                throw velm::Error(writeError(QStringLiteral("Zeile %1: %2").arg(i + 1).arg(problem)));
            if (!q.exec() || !q.next())
                throw SqlFailure(
                    q.lastError(),
                    writeError(QStringLiteral("Zeile %1: %2").arg(i + 1).arg(SqlWriteErrorText(q.lastError(), db))));
            const qint64 key = q.value(0).toLongLong();
            q.finish();
            // The delete statement takes only table and key; the upsert takes the step and the
            // encoded values as well.
            QSqlQuery &c = rows[i].course.isEmpty() ? noCourse : course;
            c.addBindValue(table);
            c.addBindValue(key);
            if (!rows[i].course.isEmpty()) {
                c.addBindValue(kCourseStepMs);
                c.addBindValue(EncodeCourse(rows[i].course));
            }
            if (!c.exec())
                throw SqlFailure(
                    c.lastError(),
                    writeError(QStringLiteral("Zeile %1: %2").arg(i + 1).arg(SqlWriteErrorText(c.lastError(), db))));
        }
        q.finish();
        course.finish();
        noCourse.finish();
        if (!db.commit())
            throw SqlFailure(db.lastError(), writeError(SqlWriteErrorText(db.lastError(), db)));
    } catch (...) {
        // The rollback's result is only logged; the original exception is always passed on.
        const bool rolledBack = db.rollback();
        qCInfo(velm::lcStorage).noquote() << table << "series of" << rows.size() << "rows on" << db.connectionName()
                                          << (rolledBack ? "rolled back:" : "not stored, its rollback failed too:")
                                          << currentErrorText();
        throw;
    }
    qCDebug(velm::lcStorage).noquote() << table << "series of" << rows.size() << "rows committed on" << db.connectionName();
}

void checkSeries(const TData &data, const Shooter &shooter)
{
    // A club session whose server went away reconnects when it stores.
    if (!data.isOpen() && !data.onClubDatabase())
        throw velm::Error(writeError(QStringLiteral("Die Datenbanken sind nicht geöffnet.")));
    // Only both names empty counts as no shooter; one empty name is accepted.
    if (shooter.name.isEmpty() && shooter.vorname.isEmpty())
        throw velm::Error(writeError(QStringLiteral("Es ist kein Schütze ausgewählt.")));
    if (shooter.name.size() > kMaxNameLength || shooter.vorname.size() > kMaxNameLength)
        throw velm::Error(
            writeError(QStringLiteral("Name und Vorname dürfen höchstens %1 Zeichen lang sein.").arg(kMaxNameLength)));
}

QString checkDateTime(const QDate &date, const QTime &time)
{
    if (!date.isValid())
        return QStringLiteral("ungültiges Datum");
    if (!time.isValid())
        return QStringLiteral("ungültige Uhrzeit");
    return {};
}

} // namespace

void TData::AppendZfRows(const Shooter &shooter, const QVector<ZfRow> &rows)
{
    // An empty series does nothing: no transaction, no mark and no warning.
    if (rows.isEmpty())
        return;
    checkSeries(*this, shooter);
    // storeSeries may run this lambda up to three times (club, club after a reconnect, station),
    // each time in a fresh transaction.
    storeSeries(QStringLiteral("ZF"), rows.size(), [&](QSqlDatabase db, const QString &lock) {
        writeSeries(db, lock, shooter, rows, QStringLiteral("ZF"),
                    QStringLiteral("INSERT INTO ZF (Name, Vorname, Ergebnis, Mittelwert, ZF_AZG, ZFMin, ZFB, Datum, Zeit) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    [](QSqlQuery &q, const ZfRow &r) -> QString {
                        if (QString p = checkDateTime(r.datum, r.zeit); !p.isEmpty())
                            return p;
                        if (!std::isfinite(r.mittelwert) || !std::isfinite(r.zfMin))
                            return QStringLiteral("ungültiger Zahlenwert");
                        // zfAzg must fit the 16-bit range that isShort checks.
                        if (!isShort(r.zfAzg))
                            return QStringLiteral("Vorgabe außerhalb des Wertebereichs");
                        q.addBindValue(r.ergebnis);
                        q.addBindValue(r.mittelwert);
                        q.addBindValue(r.zfAzg);
                        q.addBindValue(r.zfMin);
                        q.addBindValue(r.zfb);
                        q.addBindValue(isoDate(r.datum));
                        q.addBindValue(isoTime(r.zeit));
                        return {};
                    });
    });
}

void TData::AppendPtRows(const Shooter &shooter, const QVector<PtRow> &rows)
{
    if (rows.isEmpty())
        return;
    checkSeries(*this, shooter);
    storeSeries(QStringLiteral("PT"), rows.size(), [&](QSqlDatabase db, const QString &lock) {
        writeSeries(db, lock, shooter, rows, QStringLiteral("PT"),
                    QStringLiteral("INSERT INTO PT (Name, Vorname, PT1Min, PT2Min, PT3Min, PTHoehe, PT_AZG, Datum, Zeit) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    [](QSqlQuery &q, const PtRow &r) -> QString {
                        if (QString p = checkDateTime(r.datum, r.zeit); !p.isEmpty())
                            return p;
                        if (!std::isfinite(r.pt1Min) || !std::isfinite(r.pt2Min) || !std::isfinite(r.pt3Min))
                            return QStringLiteral("ungültiger Zahlenwert");
                        if (!isShort(r.ptHoehe) || !isShort(r.ptAzg))
                            return QStringLiteral("Höhe oder Abzugsgewicht außerhalb des Wertebereichs");
                        q.addBindValue(r.pt1Min);
                        q.addBindValue(r.pt2Min);
                        q.addBindValue(r.pt3Min);
                        q.addBindValue(r.ptHoehe);
                        q.addBindValue(r.ptAzg);
                        q.addBindValue(isoDate(r.datum));
                        q.addBindValue(isoTime(r.zeit));
                        return {};
                    });
    });
}

void TData::AppendAzgRows(const Shooter &shooter, const QVector<AzgRow> &rows)
{
    if (rows.isEmpty())
        return;
    checkSeries(*this, shooter);
    storeSeries(QStringLiteral("AZG"), rows.size(), [&](QSqlDatabase db, const QString &lock) {
        writeSeries(db, lock, shooter, rows, QStringLiteral("AZG"),
                    QStringLiteral("INSERT INTO AZG (Name, Vorname, AZGMin, AZG, Datum, Zeit, Bemerkung, Ergebnis) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    [](QSqlQuery &q, const AzgRow &r) -> QString {
                        if (QString p = checkDateTime(r.datum, r.zeit); !p.isEmpty())
                            return p;
                        if (!std::isfinite(r.azgMin))
                            return QStringLiteral("ungültiger Zahlenwert");
                        if (!isShort(r.azg))
                            return QStringLiteral("Vorgabe außerhalb des Wertebereichs");
                        // The remark is refused rather than cut when it exceeds the limit.
                        if (r.bemerkung.size() > kMaxRemarkLength)
                            return QStringLiteral("die Bemerkung ist länger als %1 Zeichen").arg(kMaxRemarkLength);
                        q.addBindValue(r.azgMin);
                        q.addBindValue(r.azg);
                        q.addBindValue(isoDate(r.datum));
                        q.addBindValue(isoTime(r.zeit));
                        q.addBindValue(r.bemerkung);
                        q.addBindValue(r.ergebnis);
                        return {};
                    });
    });
}

std::optional<Course> TData::ReadCourse(ResultKind kind, qint64 key) const
{
    if (!isOpen())
        throw velm::Error(QStringLiteral("\r\nDie Datenbanken sind nicht geöffnet."));
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT Werte FROM Verlauf WHERE Tabelle = ? AND Nr = ?"));
    // The course table is keyed by the kind's table name and the row key, the same pair that
    // writeSeries stores.
    q.addBindValue(CourseTable(kind));
    q.addBindValue(key);
    if (!q.exec())
        throw velm::Error(QStringLiteral("\r\nDer Kraftverlauf kann nicht gelesen werden.\r\n")
                          + SqlErrorText(q.lastError()));
    // No course row gives nullopt, for example a row written without a course.
    if (!q.next())
        return std::nullopt;
    return DecodeCourse(q.value(0).toByteArray());
}

// ---- Active shooter ---------------------------------------------------------------------------

void ActivateSelectedShooter()
{
    TData *data = TData::instance();
    if (!data)
        return;
    const std::optional<Shooter> shooter = data->PersTable().current();
    // Without a current shooter, the active-shooter globals stay as they were and nothing is
    // logged.
    if (!shooter)
        return;
    globalv::ActiveShooterName = shooter->name;
    globalv::ActiveShooterFirstName = shooter->vorname;
    globalv::ActiveShooterRounds = shooter->trainingsrunden;
    globalv::ActiveShooterNumber = shooter->nummer;
    // The main window, when there is one, shows the new active shooter.
    if (globalf::MainWindowPort *main = globalf::MainWindow())
        main->showActiveShooter();
    globalf::WriteLog(QStringLiteral("Ausführen : [Start] aktiven Schützen wählen"));
}

} // namespace velm_d

} // namespace velm
