#include "data/velm_d.h"

#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/registry.h"
#include "shared/seams.h"
#include "shared/settings.h"
#include "shared/station_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sqlite3.h>

namespace velm_d {

namespace {

TData *g_instance = nullptr;
int g_connectionCounter = 0;

const QString kMakerSection = QStringLiteral("Config");
const QString kAliasSection = QStringLiteral("Aliases");
const QString kAliasName = QStringLiteral("VELM");
const QString kSessionFileName = QStringLiteral("Sitzung.db");

// One table file: where it lives, how it is attached, what it must hold.
struct TableDef {
    QString file;       // file name in the data directory
    QString schema;     // name under which the file is attached
    QString table;      // table name used by every statement
    QString component;  // name in the log lines ("PersTable", "ZF_Table" ...)
    QStringList columns;  // column definitions, in the stored order
    QStringList indexes;  // "<name> (<fields>)"
};

const QVector<TableDef> &tables()
{
    static const QVector<TableDef> defs = {
        {QStringLiteral("PersData.DB"), QStringLiteral("pers_db"), QStringLiteral("PersData"), QStringLiteral("PersTable"),
         {QStringLiteral("Name TEXT"), QStringLiteral("Vorname TEXT"), QStringLiteral("Geburtsdatum TEXT"),
          QStringLiteral("Sportverein TEXT"), QStringLiteral("Anzeigewert REAL"), QStringLiteral("\"Obere Schranke\" REAL"),
          QStringLiteral("\"Untere Schranke\" REAL"), QStringLiteral("Trainingsrunden REAL"),
          QStringLiteral("Nummer INTEGER PRIMARY KEY AUTOINCREMENT")},
         {QStringLiteral("PersIndex (Name, Vorname, Nummer)")}},
        {QStringLiteral("ZF.db"), QStringLiteral("zf_db"), QStringLiteral("ZF"), QStringLiteral("ZF_Table"),
         {QStringLiteral("Nr INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("Name TEXT"), QStringLiteral("Vorname TEXT"),
          QStringLiteral("Ergebnis INTEGER"), QStringLiteral("Mittelwert REAL"), QStringLiteral("ZF_AZG INTEGER"),
          QStringLiteral("ZFMin REAL"), QStringLiteral("ZFB INTEGER"), QStringLiteral("Datum TEXT"), QStringLiteral("Zeit TEXT")},
         // The evaluation reads one shooter's rows per blind flag in date order; the best
         // list reads the valid rows of one target weight by deviation.
         {QStringLiteral("ZF_Index (Name, Vorname, ZFB, Datum, Zeit)"),
          QStringLiteral("ZF_BestIndex (ZF_AZG, ZFB, Ergebnis, ZFMin)"),
          // The progress per training day sums a shooter's rows from this index alone.
          QStringLiteral("ZF_DayIndex (Name, Vorname, ZFB, Datum, ZF_AZG, ZFMin, Ergebnis)")}},
        {QStringLiteral("PT.db"), QStringLiteral("pt_db"), QStringLiteral("PT"), QStringLiteral("PT_Table"),
         {QStringLiteral("Nr INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("Name TEXT"), QStringLiteral("Vorname TEXT"),
          QStringLiteral("PT1Min REAL"), QStringLiteral("PT2Min REAL"), QStringLiteral("PT3Min REAL"),
          QStringLiteral("PTHoehe INTEGER"), QStringLiteral("PT_AZG INTEGER"), QStringLiteral("Datum TEXT"),
          QStringLiteral("Zeit TEXT")},
         {QStringLiteral("PT_Index (Name, Vorname, Datum, Zeit)"), QStringLiteral("PT_Best1Index (PT_AZG, PT1Min)"),
          QStringLiteral("PT_Best2Index (PT_AZG, PT2Min)"), QStringLiteral("PT_Best3Index (PT_AZG, PT3Min)"),
          QStringLiteral("PT_DayIndex (Name, Vorname, Datum, PT_AZG, PT1Min, PT2Min, PT3Min)")}},
        {QStringLiteral("AZG.db"), QStringLiteral("azg_db"), QStringLiteral("AZG"), QStringLiteral("AZG_Table"),
         {QStringLiteral("Nr INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("Name TEXT"), QStringLiteral("Vorname TEXT"),
          QStringLiteral("AZGMin REAL"), QStringLiteral("AZG INTEGER"), QStringLiteral("Datum TEXT"), QStringLiteral("Zeit TEXT"),
          QStringLiteral("Bemerkung TEXT"), QStringLiteral("Ergebnis INTEGER")},
         {QStringLiteral("AZG_Index (Name, Vorname, Datum, Zeit)"),
          QStringLiteral("AZG_DayIndex (Name, Vorname, Datum, AZG, AZGMin, Ergebnis)")}},
        // The force course of a result row, by the row's table and key (see courses.h).
        {QStringLiteral("Verlauf.db"), QStringLiteral("verlauf_db"), QStringLiteral("Verlauf"),
         QStringLiteral("Verlauf_Table"),
         {QStringLiteral("Tabelle TEXT"), QStringLiteral("Nr INTEGER"), QStringLiteral("Takt INTEGER"),
          QStringLiteral("Werte BLOB")},
         {QStringLiteral("UNIQUE Verlauf_Index (Tabelle, Nr)")}},
    };
    return defs;
}

// "<name> (<fields>)", or "UNIQUE <name> (<fields>)" for an index that keeps its key unique.
QString indexStatement(const TableDef &t, QString index)
{
    const bool unique = index.startsWith(QLatin1String("UNIQUE "));
    if (unique)
        index = index.mid(7);
    return QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2.%3 ON %4 %5")
        .arg(unique ? QStringLiteral("UNIQUE ") : QString(), t.schema, index.section(QLatin1Char(' '), 0, 0), t.table,
             index.section(QLatin1Char(' '), 1, -1));
}

QString columnName(const QString &definition)
{
    if (definition.startsWith(QLatin1Char('"')))
        return definition.section(QLatin1Char('"'), 1, 1);
    return definition.section(QLatin1Char(' '), 0, 0);
}

QString dbError(const QSqlError &error)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    return text;
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant v = db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(v.constData());
    return nullptr;
}

QString isoDate(const QDate &date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

QString isoTime(const QTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("HH:mm:ss")) : QString();
}

bool isShort(int value)
{
    return value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max();
}

// Refuses texts the table cannot keep instead of cutting them.
void checkShooterTexts(const Shooter &s)
{
    if (s.name.size() > kMaxNameLength)
        throw velm::Error(QStringLiteral("\r\nDer Name darf höchstens %1 Zeichen lang sein.").arg(kMaxNameLength));
    if (s.vorname.size() > kMaxNameLength)
        throw velm::Error(QStringLiteral("\r\nDer Vorname darf höchstens %1 Zeichen lang sein.").arg(kMaxNameLength));
    if (s.sportverein.size() > kMaxClubLength)
        throw velm::Error(
            QStringLiteral("\r\nDer Sportverein darf höchstens %1 Zeichen lang sein.").arg(kMaxClubLength));
    if (!std::isfinite(s.anzeigewert) || !std::isfinite(s.obereSchranke) || !std::isfinite(s.untereSchranke))
        throw velm::Error(QStringLiteral("\r\nUngültiger Zahlenwert für den Schützen."));
}

bool isUsableDirectory(const QString &directory)
{
    if (directory.isEmpty() || !QDir().mkpath(directory))
        return false;
    QTemporaryFile probe(QDir(directory).filePath(QStringLiteral("velm_probe_XXXXXX")));
    return probe.open();
}

QString writeError(const QString &reason)
{
    return QStringLiteral("\r\nFehler beim Schreiben der Daten !\r\n") + reason;
}

} // namespace

// ---- Data directory ---------------------------------------------------------------------------

QStringList TableFileNames()
{
    QStringList names;
    for (const TableDef &t : tables())
        names << t.file;
    return names;
}

QString DefaultDataDirectory(const QString &programDirectory)
{
    // Works on the text, as the folder names of both platforms may reach it from the
    // settings: "C:\\Programme\\VELM\\" gives "C:/Programme/Daten", "/opt/velm" "/opt/Daten".
    QString clean = QDir::cleanPath(QString(programDirectory).replace(QLatin1Char('\\'), QLatin1Char('/')));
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
        return d;
    }
    const QString beside = DefaultDataDirectory(programDirectory);
    if (isUsableDirectory(beside)) {
        d.directory = beside;
        return d;
    }
    d.fellBack = true;
    d.rejected = beside;
    d.directory = userDataDirectory;
    return d;
}

// ---- The shooter table ---------------------------------------------------------------------

class SqlShooterTable : public ShooterTable {
public:
    explicit SqlShooterTable(TData &data) : m_data(data) {}

    QVector<Shooter> rows() const override
    {
        QVector<Shooter> result;
        if (!m_data.isOpen())
            return result;
        QSqlQuery q(m_data.database());
        q.setForwardOnly(true);
        if (!q.exec(selectSql() + QStringLiteral(" ORDER BY Name, Vorname, Nummer")))
            return result;
        while (q.next())
            result << fromQuery(q);
        return result;
    }

    bool isEmpty() const override
    {
        if (!m_data.isOpen())
            return true;
        QSqlQuery q(m_data.database());
        return !(q.exec(QStringLiteral("SELECT 1 FROM PersData LIMIT 1")) && q.next());
    }

    std::optional<Shooter> current() const override
    {
        if (!m_current || !m_data.isOpen())
            return std::nullopt;
        return byNumber(*m_current);
    }

    bool setCurrent(qint64 nummer) override
    {
        if (!byNumber(nummer))
            return false;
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
        checkShooterTexts(shooter);
        QSqlQuery q = prepared(QStringLiteral(
            "INSERT INTO PersData (Name, Vorname, Geburtsdatum, Sportverein, Anzeigewert, \"Obere Schranke\", "
            "\"Untere Schranke\", Trainingsrunden) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        bindFields(q, shooter);
        if (!q.exec())
            throw velm::Error(writeError(dbError(q.lastError())));
        const qint64 nummer = q.lastInsertId().toLongLong();
        m_current = nummer;
        Q_EMIT changed();
        return nummer;
    }

    void update(const Shooter &shooter) override
    {
        checkShooterTexts(shooter);
        const std::optional<Shooter> before = byNumber(shooter.nummer);
        if (!before)
            throw velm::Error(writeError(QStringLiteral("Der Schütze ist nicht mehr gespeichert.")));
        QSqlDatabase db = m_data.database();
        if (!db.transaction())
            throw velm::Error(writeError(dbError(db.lastError())));
        try {
            QSqlQuery q = prepared(QStringLiteral(
                "UPDATE PersData SET Name = ?, Vorname = ?, Geburtsdatum = ?, Sportverein = ?, Anzeigewert = ?, "
                "\"Obere Schranke\" = ?, \"Untere Schranke\" = ?, Trainingsrunden = ? WHERE Nummer = ?"));
            bindFields(q, shooter);
            q.addBindValue(shooter.nummer);
            if (!q.exec())
                throw velm::Error(writeError(dbError(q.lastError())));
            if (before->name != shooter.name || before->vorname != shooter.vorname)
                moveResults(*before, shooter);
            if (!db.commit())
                throw velm::Error(writeError(dbError(db.lastError())));
        } catch (...) {
            db.rollback();
            throw;
        }
        Q_EMIT changed();
    }

    void remove(qint64 nummer) override
    {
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
            throw velm::Error(QStringLiteral("\r\nFehler beim Löschen !\r\n") + dbError(q.lastError()));
        if (m_current == nummer || (m_current && !byNumber(*m_current)))
            m_current = next;
        Q_EMIT changed();
    }

    void setTrainingRounds(qint64 nummer, int rounds) override
    {
        QSqlQuery q = prepared(QStringLiteral("UPDATE PersData SET Trainingsrunden = ? WHERE Nummer = ?"));
        q.addBindValue(rounds);
        q.addBindValue(nummer);
        if (!q.exec())
            throw velm::Error(writeError(dbError(q.lastError())));
        if (q.numRowsAffected() != 1)
            throw velm::Error(writeError(QStringLiteral("Der Schütze ist nicht mehr gespeichert.")));
        Q_EMIT changed();
    }

    void forgetCurrent() { m_current.reset(); }

private:
    // Results are keyed by the name pair: a renamed shooter takes their results along, so
    // the evaluation and best list still find them. Not when another shooter row still
    // carries the old pair, as those results may be theirs.
    void moveResults(const Shooter &before, const Shooter &after)
    {
        QSqlQuery others = prepared(QStringLiteral(
            "SELECT COUNT(*) FROM PersData WHERE Name = ? AND Vorname = ? AND Nummer <> ?"));
        others.addBindValue(before.name);
        others.addBindValue(before.vorname);
        others.addBindValue(before.nummer);
        if (!others.exec() || !others.next())
            throw velm::Error(writeError(dbError(others.lastError())));
        if (others.value(0).toInt() > 0)
            return;
        for (const char *table : {"ZF", "PT", "AZG"}) {
            QSqlQuery q = prepared(QStringLiteral("UPDATE %1 SET Name = ?, Vorname = ? WHERE Name = ? AND Vorname = ?")
                                       .arg(QLatin1String(table)));
            q.addBindValue(after.name);
            q.addBindValue(after.vorname);
            q.addBindValue(before.name);
            q.addBindValue(before.vorname);
            if (!q.exec())
                throw velm::Error(writeError(dbError(q.lastError())));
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
        q.addBindValue(s.geburtsdatum.isValid() ? QVariant(isoDate(s.geburtsdatum)) : QVariant(QMetaType::fromType<QString>()));
        q.addBindValue(s.sportverein);
        q.addBindValue(s.anzeigewert);
        q.addBindValue(s.obereSchranke);
        q.addBindValue(s.untereSchranke);
        q.addBindValue(s.trainingsrunden);
    }

    QSqlQuery prepared(const QString &sql) const
    {
        if (!m_data.isOpen())
            throw velm::Error(QStringLiteral("\r\nDie Schützendaten sind nicht geöffnet."));
        QSqlQuery q(m_data.database());
        if (!q.prepare(sql))
            throw velm::Error(writeError(dbError(q.lastError())));
        return q;
    }

    std::optional<Shooter> byNumber(qint64 nummer) const
    {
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
        if (!m_data.isOpen())
            return;
        QSqlQuery q(m_data.database());
        const QString order = toFirst ? QStringLiteral(" ORDER BY Name, Vorname, Nummer LIMIT 1")
                                      : QStringLiteral(" ORDER BY Name DESC, Vorname DESC, Nummer DESC LIMIT 1");
        std::optional<qint64> target;
        if (q.exec(QStringLiteral("SELECT Nummer FROM PersData") + order) && q.next())
            target = q.value(0).toLongLong();
        if (target != m_current) {
            m_current = target;
            Q_EMIT changed();
        }
    }

    TData &m_data;
    std::optional<qint64> m_current;
};

// ---- TData ------------------------------------------------------------------------------------

TData::TData(QObject *parent) : QObject(parent)
{
    g_instance = this;
    m_connectionName = QStringLiteral("DataSession_%1").arg(++g_connectionCounter);
    m_pers = std::make_unique<SqlShooterTable>(*this);
    for (ResultKind kind : {ResultKind::ZF, ResultKind::ZFB, ResultKind::PT, ResultKind::AZG})
        m_queries[int(kind)] = new ResultQuery(kind, this);

    // DataSessionStartup.
    const QString installDir = registry::readString(registry::Key::Maker, kMakerSection,
                                                    QStringLiteral("DBInstallDir"), QStringLiteral("empty"));
    const DataDirectoryDecision d = DecideDataDirectory(globalf::DataAnchorDirectory(), installDir, UserDataDirectory());
    m_dataDirectory = d.directory;
    if (d.fellBack) {
        m_pendingLogLine = d.rejected.isEmpty()
            ? QStringLiteral("Ausführen : [Fehler] kein Datenverzeichnis neben dem Programmordner, verwende %1")
                  .arg(QDir::toNativeSeparators(d.directory))
            : QStringLiteral("Ausführen : [Fehler] Datenverzeichnis %1 nicht beschreibbar, verwende %2")
                  .arg(QDir::toNativeSeparators(d.rejected), QDir::toNativeSeparators(d.directory));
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
    registry::writeString(registry::Key::Maker, kMakerSection, QStringLiteral("Datadir"),
                          QDir::toNativeSeparators(m_dataDirectory));
}

TData::~TData()
{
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
    if (!m_pendingLogLine.isEmpty()) {
        globalf::WriteLog(m_pendingLogLine);
        m_pendingLogLine.clear();
    }
    const QString pathKey = kAliasName + QStringLiteral("/PATH");
    const QString driverKey = kAliasName + QStringLiteral("/DEFAULT DRIVER");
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
    if (registry::readString(registry::Key::Maker, kAliasSection, pathKey, QString()) != path)
        throw velm::Error(QStringLiteral("\r\nDer Datenbank-Alias \"VELM\" kann nicht gespeichert werden (%1).")
                              .arg(registry::fileName(registry::Key::Maker)));
}

namespace {

// Attaches every table file and creates what is missing. Returns the German error text,
// empty when all four tables are ready. A file that is no database, is locked or lacks
// fields is reported and left exactly as it was.
QString attachTables(QSqlDatabase &db, const QString &dataDirectory)
{
    for (const TableDef &t : tables()) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Open] ") + t.component);
        const QString path = QDir(dataDirectory).filePath(t.file);
        const QString shown = QDir::toNativeSeparators(path);
        auto damaged = [&](const QSqlError &error) {
            return QStringLiteral("\r\nDie Tabellendatei \"%1\" ist beschädigt oder gesperrt und kann nicht "
                                  "geöffnet werden.\r\n%2\r\nDie Datei wurde nicht verändert.")
                .arg(shown, dbError(error));
        };
        QSqlQuery q(db);
        q.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + t.schema);
        q.addBindValue(path);
        if (!q.exec())
            return damaged(q.lastError());
        // Reading the schema checks the file header: a file that is no database or is
        // locked by another program fails here, before anything is written to it.
        if (!q.exec(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND name = '%2' "
                                   "COLLATE NOCASE")
                        .arg(t.schema, t.table)))
            return damaged(q.lastError());
        const bool exists = q.next();
        q.finish();
        if (exists) {
            // An existing table must already hold every field; it is never altered.
            QStringList present;
            if (!q.exec(QStringLiteral("PRAGMA %1.table_info(%2)").arg(t.schema, t.table)))
                return damaged(q.lastError());
            while (q.next())
                present << q.value(1).toString().toLower();
            q.finish();
            QStringList missing;
            for (const QString &c : t.columns)
                if (!present.contains(columnName(c).toLower()))
                    missing << columnName(c);
            if (!missing.isEmpty())
                return QStringLiteral("\r\nIn der Tabellendatei \"%1\" fehlen die Felder %2.\r\n"
                                      "Die Datei wurde nicht verändert.")
                    .arg(shown, missing.join(QStringLiteral(", ")));
        }
        // A rollback journal per file (not WAL), so that a series is written all or nothing.
        if (!q.exec(QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(t.schema)))
            return damaged(q.lastError());
        q.finish();
        QStringList indexes;
        for (const QString &ix : t.indexes)
            indexes << indexStatement(t, ix);
        if (exists) {
            // Indexes only speed the queries up: a file that cannot take a missing one
            // (read-only medium) still opens.
            for (const QString &statement : indexes)
                q.exec(statement);
            q.finish();
            continue;
        }
        if (!db.transaction())
            return damaged(db.lastError());
        QStringList ddl;
        ddl << QStringLiteral("CREATE TABLE %1.%2 (%3)").arg(t.schema, t.table, t.columns.join(QStringLiteral(", ")));
        ddl << indexes;
        for (const QString &statement : ddl) {
            if (!q.exec(statement)) {
                const QString reason = dbError(q.lastError());
                q.finish();
                db.rollback();
                return QStringLiteral("\r\nDie Tabelle %1 kann in \"%2\" nicht angelegt werden.\r\n%3")
                    .arg(t.table, shown, reason);
            }
        }
        q.finish();
        if (!db.commit()) {
            const QString reason = dbError(db.lastError());
            db.rollback();
            return QStringLiteral("\r\nDie Tabelle %1 kann in \"%2\" nicht angelegt werden.\r\n%3")
                .arg(t.table, shown, reason);
        }
    }
    // A result row never leaves its course behind, whichever statement deletes it: the course
    // goes in the same statement, so in the same transaction. The triggers belong to this
    // connection only and touch no file.
    QSqlQuery q(db);
    for (const TableDef &t : tables()) {
        if (t.table != QLatin1String("ZF") && t.table != QLatin1String("PT") && t.table != QLatin1String("AZG"))
            continue;
        if (!q.exec(QStringLiteral("CREATE TEMP TRIGGER %2_Verlauf_Loeschen AFTER DELETE ON %1.%2 "
                                   "BEGIN DELETE FROM Verlauf WHERE Tabelle = '%2' AND Nr = old.Nr; END")
                        .arg(t.schema, t.table)))
            return QStringLiteral("\r\nDie Datenbank kann nicht geöffnet werden.\r\n%1").arg(dbError(q.lastError()));
    }
    return {};
}

} // namespace

void TData::OpenTables()
{
    globalf::ShowSplashStatus(QStringLiteral("Datenbanken öffnen..."));
    globalf::WriteLog(QStringLiteral("Ausführen : Datenbanken öffnen"));
    CloseSession();

    if (!QDir().mkpath(m_dataDirectory))
        throw velm::Error(QStringLiteral("\r\nDas Datenverzeichnis \"%1\" kann nicht angelegt werden.")
                              .arg(QDir::toNativeSeparators(m_dataDirectory)));

    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        // The connection's own file holds no table, but it must be a file in the data
        // directory: only then does SQLite commit a transaction over several table files
        // through a super-journal beside it, so that a crash leaves all of them or none
        // (a series with its courses, a renamed shooter with their results).
        db.setDatabaseName(QDir(m_dataDirectory).filePath(kSessionFileName));
        // A file locked by another program is reported after a short wait instead of hanging.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            error = QStringLiteral("\r\nDie Datenbank kann nicht geöffnet werden.\r\n%1").arg(dbError(db.lastError()));
        } else {
            // Double quotes name fields ("Obere Schranke"); they must never pass as text.
            if (sqlite3 *h = sqliteHandle(db)) {
                sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DML, 0, static_cast<int *>(nullptr));
                sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DDL, 0, static_cast<int *>(nullptr));
            }
            error = attachTables(db, m_dataDirectory);
        }
    }
    if (!error.isEmpty()) {
        CloseSession();
        throw velm::Error(error);
    }
    m_pers->first();
}

namespace {

// Packing rewrites the whole file, a second and more for a million rows, at every start. It
// only pays when deleted rows have left a good part of the file free: more than a tenth of
// its pages. Returns the engine's text when the table cannot be packed, empty otherwise.
QString packWhenWorthIt(QSqlDatabase &db, const QString &schema)
{
    QSqlQuery q(db);
    qint64 pages = 0;
    qint64 freePages = 0;
    if (!q.exec(QStringLiteral("PRAGMA %1.page_count").arg(schema)) || !q.next())
        return dbError(q.lastError());
    pages = q.value(0).toLongLong();
    if (!q.exec(QStringLiteral("PRAGMA %1.freelist_count").arg(schema)) || !q.next())
        return dbError(q.lastError());
    freePages = q.value(0).toLongLong();
    q.finish();
    if (freePages * 10 <= pages)
        return {};
    if (!q.exec(QStringLiteral("VACUUM ") + schema))
        return dbError(q.lastError());
    return {};
}

} // namespace

void TData::ReorganiseTables()
{
    globalf::ShowSplashStatus(QStringLiteral("Datenbanken reorganisieren..."));
    globalf::WriteLog(QStringLiteral("Ausführen : Datenbanken reorganisieren"));
    if (!isOpen())
        throw velm::Error(QStringLiteral("\r\nDie Datenbanken sind nicht geöffnet."));
    // VACUUM refuses to run while any statement of the connection is active.
    closeQueries();
    QSqlDatabase db = database();
    for (const TableDef &t : tables()) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Run] Reorg ") + t.component);
        const QString problem = packWhenWorthIt(db, t.schema);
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
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool TData::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
}

QSqlDatabase TData::database() const
{
    if (!QSqlDatabase::contains(m_connectionName))
        return {};
    return QSqlDatabase::database(m_connectionName, false);
}

namespace {

std::filesystem::path fsPath(const QString &path)
{
    const QByteArray utf8 = path.toUtf8();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t *>(utf8.constData()), utf8.size()));
}

// What tells whether a table file is still as it was: where it is, its size, the time of its
// last write, and the change counter SQLite raises in its header with every committed change.
QString fileStamp(const QString &path)
{
    const QFileInfo info(path);
    QFile file(path);
    QByteArray counter;
    if (file.open(QIODevice::ReadOnly) && file.seek(24))
        counter = file.read(4);
    return QStringLiteral("%1\t%2\t%3\t%4")
        .arg(info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(QString::fromLatin1(counter.toHex()));
}

// Beside each copy, hidden: the stamps of its table file when it was copied and of the copy.
QString stampFilePath(const QString &target)
{
    const QFileInfo info(target);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".stamp"));
}

QString readStamps(const QString &target)
{
    QFile file(stampFilePath(target));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Empty when the database passes SQLite's quick check, else why not.
QString checkCopy(sqlite3 *db)
{
    QString reason;
    sqlite3_stmt *check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) {
        reason = QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        if (sqlite3_step(check) != SQLITE_ROW
            || qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok") != 0)
            reason = QStringLiteral("Die Tabellendatei ist beschädigt.");
        sqlite3_finalize(check);
    }
    return reason;
}

// A copy made of the table file as it is now, untouched since and still sound, is the backup
// already: copying a million rows again would only cost the close most of a second.
bool copyIsCurrent(const QString &sourceStamp, const QString &target)
{
    if (!QFileInfo::exists(target) || readStamps(target) != sourceStamp + QLatin1Char('\n') + fileStamp(target))
        return false;
    sqlite3 *db = nullptr;
    const bool sound = sqlite3_open_v2(target.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
                       && checkCopy(db).isEmpty();
    sqlite3_close(db);
    return sound;
}

// A consistent copy of one table file through SQLite's online backup, written under a
// temporary name, checked, and only then put in place of the older copy: a failed or
// damaged copy never replaces a good one. A table unchanged since its last copy keeps that
// copy, once it has passed the same check.
void copyTableFile(const QString &source, const QString &target)
{
    const QString temporary = target + QStringLiteral(".part");
    QFile::remove(temporary);
    const QString shown = QDir::toNativeSeparators(source);
    auto fail = [&](const QString &reason) {
        QFile::remove(temporary);
        throw velm::Error(QStringLiteral("\r\nFehler beim Sichern der Tabellendatei \"%1\".\r\n%2").arg(shown, reason));
    };
    if (!QFileInfo::exists(source))
        fail(QStringLiteral("Die Datei ist nicht vorhanden."));
    // Taken before copying: a change made meanwhile makes the next close copy again.
    const QString sourceStamp = fileStamp(source);
    if (copyIsCurrent(sourceStamp, target))
        return;

    sqlite3 *from = nullptr;
    sqlite3 *to = nullptr;
    QString reason;
    if (sqlite3_open_v2(source.toUtf8().constData(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        reason = QString::fromUtf8(sqlite3_errmsg(from));
    } else if (sqlite3_open_v2(temporary.toUtf8().constData(), &to,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        reason = QString::fromUtf8(sqlite3_errmsg(to));
    } else {
        sqlite3_busy_timeout(from, 2000);
        sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
        if (!backup) {
            reason = QString::fromUtf8(sqlite3_errmsg(to));
        } else {
            const int rc = sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE)
                reason = QString::fromUtf8(sqlite3_errstr(rc));
        }
        if (reason.isEmpty())
            reason = checkCopy(to);
    }
    sqlite3_close(from);
    sqlite3_close(to);
    if (!reason.isEmpty())
        fail(reason);

    std::error_code ec;
    std::filesystem::rename(fsPath(temporary), fsPath(target), ec);
    if (ec)
        fail(QString::fromStdString(ec.message()));
    // Without its stamp the next close simply copies again.
    QFile stamp(stampFilePath(target));
    if (stamp.open(QIODevice::WriteOnly | QIODevice::Truncate))
        stamp.write((sourceStamp + QLatin1Char('\n') + fileStamp(target)).toUtf8());
}

} // namespace

void TData::BackupTables(const QString &backupDirectory)
{
    static const char *const texts[] = {
        "Bitte warten...Sichere Schützendaten.",
        "Bitte warten...Sichere Messdaten (ZF Messung).",
        "Bitte warten...Sichere Messdaten (Plateautest).",
        "Bitte warten...Sichere Messdaten (Abzugsgewicht).",
        "Bitte warten...Sichere Kraftverläufe.",
    };
    globalf::WriteLog(QStringLiteral("Ausführen : Sicherung Datenbanken"));
    closeQueries();
    try {
        for (int i = 0; i < tables().size(); ++i) {
            globalf::ShowInfoMessage(QString::fromUtf8(texts[i]));
            const QString file = tables()[i].file;
            copyTableFile(tableFilePath(file), QDir(backupDirectory).filePath(file));
        }
    } catch (...) {
        globalf::HideInfoMessage();
        throw;
    }
    globalf::HideInfoMessage();
}

ShooterTable &TData::PersTable()
{
    return *m_pers;
}

ResultQuery &TData::query(ResultKind kind)
{
    return *m_queries[int(kind)];
}

// ---- Writers ----------------------------------------------------------------------------------

namespace {

// Runs one series in one transaction: every row is checked and inserted, and the series
// is committed only when all of them went in. Anything less is rolled back, so a series
// is never stored in part.
template <typename Row, typename Bind>
void appendSeries(TData &data, const Shooter &shooter, const QVector<Row> &rows, const QString &table, const QString &sql,
                  Bind bindRow)
{
    if (rows.isEmpty())
        return;
    if (!data.isOpen())
        throw velm::Error(writeError(QStringLiteral("Die Datenbanken sind nicht geöffnet.")));
    if (shooter.name.isEmpty() && shooter.vorname.isEmpty())
        throw velm::Error(writeError(QStringLiteral("Es ist kein Schütze ausgewählt.")));
    if (shooter.name.size() > kMaxNameLength || shooter.vorname.size() > kMaxNameLength)
        throw velm::Error(writeError(QStringLiteral("Name und Vorname dürfen höchstens %1 Zeichen lang sein.")
                                         .arg(kMaxNameLength)));
    QSqlDatabase db = data.database();
    if (!db.transaction())
        throw velm::Error(writeError(dbError(db.lastError())));
    try {
        QSqlQuery q(db);
        if (!q.prepare(sql))
            throw velm::Error(writeError(dbError(q.lastError())));
        // A course is written with its row; a row without one clears whatever a course file
        // from another time might hold under its key, so that no row shows a stranger's course.
        QSqlQuery course(db);
        QSqlQuery noCourse(db);
        if (!course.prepare(QStringLiteral("INSERT OR REPLACE INTO Verlauf (Tabelle, Nr, Takt, Werte) VALUES (?, ?, ?, ?)"))
            || !noCourse.prepare(QStringLiteral("DELETE FROM Verlauf WHERE Tabelle = ? AND Nr = ?")))
            throw velm::Error(writeError(dbError(course.lastError().isValid() ? course.lastError() : noCourse.lastError())));
        for (int i = 0; i < rows.size(); ++i) {
            q.addBindValue(shooter.name);
            q.addBindValue(shooter.vorname);
            const QString problem = bindRow(q, rows[i]);
            if (!problem.isEmpty())
                throw velm::Error(writeError(QStringLiteral("Zeile %1: %2").arg(i + 1).arg(problem)));
            if (!q.exec())
                throw velm::Error(writeError(QStringLiteral("Zeile %1: %2").arg(i + 1).arg(dbError(q.lastError()))));
            const qint64 key = q.lastInsertId().toLongLong();
            QSqlQuery &c = rows[i].course.isEmpty() ? noCourse : course;
            c.addBindValue(table);
            c.addBindValue(key);
            if (!rows[i].course.isEmpty()) {
                c.addBindValue(kCourseStepMs);
                c.addBindValue(EncodeCourse(rows[i].course));
            }
            if (!c.exec())
                throw velm::Error(writeError(QStringLiteral("Zeile %1: %2").arg(i + 1).arg(dbError(c.lastError()))));
        }
        q.finish();
        course.finish();
        noCourse.finish();
        if (!db.commit())
            throw velm::Error(writeError(dbError(db.lastError())));
    } catch (...) {
        db.rollback();
        throw;
    }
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
    appendSeries(*this, shooter, rows, QStringLiteral("ZF"),
                 QStringLiteral("INSERT INTO ZF (Name, Vorname, Ergebnis, Mittelwert, ZF_AZG, ZFMin, ZFB, Datum, Zeit) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 [](QSqlQuery &q, const ZfRow &r) -> QString {
                     if (QString p = checkDateTime(r.datum, r.zeit); !p.isEmpty())
                         return p;
                     if (!std::isfinite(r.mittelwert) || !std::isfinite(r.zfMin))
                         return QStringLiteral("ungültiger Zahlenwert");
                     if (!isShort(r.zfAzg))
                         return QStringLiteral("Vorgabe außerhalb des Wertebereichs");
                     q.addBindValue(r.ergebnis ? 1 : 0);
                     q.addBindValue(r.mittelwert);
                     q.addBindValue(r.zfAzg);
                     q.addBindValue(r.zfMin);
                     q.addBindValue(r.zfb ? 1 : 0);
                     q.addBindValue(isoDate(r.datum));
                     q.addBindValue(isoTime(r.zeit));
                     return {};
                 });
}

void TData::AppendPtRows(const Shooter &shooter, const QVector<PtRow> &rows)
{
    appendSeries(*this, shooter, rows, QStringLiteral("PT"),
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
}

void TData::AppendAzgRows(const Shooter &shooter, const QVector<AzgRow> &rows)
{
    appendSeries(*this, shooter, rows, QStringLiteral("AZG"),
                 QStringLiteral("INSERT INTO AZG (Name, Vorname, AZGMin, AZG, Datum, Zeit, Bemerkung, Ergebnis) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 [](QSqlQuery &q, const AzgRow &r) -> QString {
                     if (QString p = checkDateTime(r.datum, r.zeit); !p.isEmpty())
                         return p;
                     if (!std::isfinite(r.azgMin))
                         return QStringLiteral("ungültiger Zahlenwert");
                     if (!isShort(r.azg))
                         return QStringLiteral("Vorgabe außerhalb des Wertebereichs");
                     if (r.bemerkung.size() > kMaxRemarkLength)
                         return QStringLiteral("die Bemerkung ist länger als %1 Zeichen").arg(kMaxRemarkLength);
                     q.addBindValue(r.azgMin);
                     q.addBindValue(r.azg);
                     q.addBindValue(isoDate(r.datum));
                     q.addBindValue(isoTime(r.zeit));
                     q.addBindValue(r.bemerkung);
                     q.addBindValue(r.ergebnis ? 1 : 0);
                     return {};
                 });
}

std::optional<Course> TData::ReadCourse(ResultKind kind, qint64 key) const
{
    if (!isOpen())
        throw velm::Error(QStringLiteral("\r\nDie Datenbanken sind nicht geöffnet."));
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT Werte FROM Verlauf WHERE Tabelle = ? AND Nr = ?"));
    q.addBindValue(CourseTable(kind));
    q.addBindValue(key);
    if (!q.exec())
        throw velm::Error(QStringLiteral("\r\nDer Kraftverlauf kann nicht gelesen werden.\r\n") + dbError(q.lastError()));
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
    if (!shooter)
        return;
    globalv::ActiveShooterName = shooter->name;
    globalv::ActiveShooterFirstName = shooter->vorname;
    globalv::ActiveShooterRounds = shooter->trainingsrunden;
    globalv::ActiveShooterNumber = shooter->nummer;
    if (globalf::MainWindowPort *main = globalf::MainWindow())
        main->showActiveShooter();
    globalf::WriteLog(QStringLiteral("Ausführen : [Start] aktiven Schützen wählen"));
}

} // namespace velm_d
