#pragma once

#include <QDate>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

#include "data/club_connection.h"
#include "data/club_push.h"
#include "data/courses.h"
#include "data/result_queries.h"

namespace velm {

// The data module: the only owner of tables and queries. One SQLite file per table
// ("PersData.DB", "ZF.db", "PT.db", "AZG.db") in the data directory, all attached to one
// connection so that unqualified table names (PersData, ZF, PT, AZG) resolve.
namespace velm_d {

// Longest texts the tables keep; longer input is refused, never cut.
inline constexpr int kMaxNameLength = 15;
inline constexpr int kMaxClubLength = 35;
inline constexpr int kMaxRemarkLength = 255;

// The German refusal of a shooter's text ("Name", "Vorname", "Sportverein") that holds a
// control character (TAB, line break, ESC ...) or a writing-direction mark, which would
// garble lists, log lines and exported files or show a name other than the stored one;
// empty when the text is fine.
QString ShooterTextProblem(const QString &fieldTitle, const QString &text);

// The data directory decision, apart from the settings and the file system state it reads.
struct DataDirectoryDecision {
    QString directory;         // where the table files live
    bool fellBack = false;     // the folder beside the program could not be used
    QString rejected;          // that folder (empty for a program in a root directory)
    bool fromSettings = false; // named by "DBInstallDir"
};
// "DBInstallDir" other than "empty" is taken unchanged. Otherwise the folder "Daten" beside
// the program's folder is used when it can be created and written; failing that (or for a
// program in a root directory, which has no folder beside it) the per-user folder.
DataDirectoryDecision DecideDataDirectory(const QString &programDirectory, const QString &installDir,
                                          const QString &userDataDirectory);
// The decision as the program makes it at start, from the settings and the program's folder
// (without writing "Datadir" back).
DataDirectoryDecision CurrentDataDirectory();
// The folder "Daten" beside the program's folder; empty for a program in a root directory.
QString DefaultDataDirectory(const QString &programDirectory);
// The per-user fallback: <generic data location>/Brelt/Daten.
QString UserDataDirectory();

// The table files, in the order tables are opened, packed and saved.
QStringList TableFileNames(); // "PersData.DB", "ZF.db", "PT.db", "AZG.db", "Verlauf.db"

struct Shooter {
    qint64 nummer = 0;           // `Nummer`, the running number; 0 for a row not yet stored
    QString name;                // `Name`, at most 15 characters
    QString vorname;             // `Vorname`, at most 15 characters
    QDate geburtsdatum;          // `Geburtsdatum`
    QString sportverein;         // `Sportverein`, at most 35 characters
    double anzeigewert = 0.0;    // `Anzeigewert`
    double obereSchranke = 0.0;  // `Obere Schranke`
    double untereSchranke = 0.0; // `Untere Schranke`
    int trainingsrunden = 0;     // `Trainingsrunden`
};

// One judged ZF attempt (`ZF_Table`).
struct ZfRow {
    bool ergebnis = false;   // valid
    double mittelwert = 0.0; // mean in grams
    int zfAzg = 0;           // target in grams
    double zfMin = 0.0;      // deviation in percent
    bool zfb = false;        // blind series
    QDate datum;
    QTime zeit;
    Course course{}; // the attempt's force course; empty: none kept
};

// One plateau attempt (`PT_Table`).
struct PtRow {
    double pt1Min = 0.0, pt2Min = 0.0, pt3Min = 0.0;
    int ptHoehe = 0;
    int ptAzg = 0;
    QDate datum;
    QTime zeit;
    Course course{};
};

// One judged trigger-weight attempt (`AZG_Table`).
struct AzgRow {
    double azgMin = 0.0;
    int azg = 0;
    QDate datum;
    QTime zeit;
    QString bemerkung; // at most 255 characters
    bool ergebnis = false;
    Course course{};
};

// The shooter table with a current row, as the shooter windows move it.
class ShooterTable : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual ~ShooterTable() = default;

    // Every shooter in index order (Name, Vorname, Nummer).
    virtual QVector<Shooter> rows() const = 0;
    virtual bool isEmpty() const = 0;
    virtual std::optional<Shooter> current() const = 0;
    virtual bool setCurrent(qint64 nummer) = 0;
    virtual void first() = 0;
    virtual void last() = 0;
    // Stores a new shooter and makes it the current row; returns its Nummer.
    // Throws velm::Error with a German text when it cannot be written.
    virtual qint64 append(const Shooter &shooter) = 0;
    // Writes every field of an existing shooter (by Nummer). Throws velm::Error.
    virtual void update(const Shooter &shooter) = 0;
    // Deletes the shooter row (its results stay). Throws velm::Error.
    virtual void remove(qint64 nummer) = 0;
    // Stores a new training count for one shooter. Throws velm::Error.
    virtual void setTrainingRounds(qint64 nummer, int rounds) = 0;
    // Counts one training round more for one shooter, in one statement on the stored count (two
    // stations counting at the same moment both count); returns the count now stored. Throws
    // velm::Error.
    virtual int addTrainingRound(qint64 nummer) = 0;

Q_SIGNALS:
    void changed();
};

class SqlShooterTable;

class TData : public QObject {
    Q_OBJECT
public:
    // Runs DataSessionStartup: decides the data directory.
    explicit TData(QObject *parent = nullptr);
    ~TData() override;
    static TData *instance(); // the one created at start; null before

    QString dataDirectory() const;

    // What opening the tables came to. The data module asks nobody: the window asks what
    // follows (data/ui/club_questions.h), a command-line tool decides for itself.
    struct OpenOutcome {
        // The club database is set up and could not be opened: no table is open, the text
        // says why. OpenStationTables() opens this station's tables for the session.
        QString clubAway;
        // Series kept on this station wait for the club database (PushPendingRows).
        bool pushWaiting = false;
    };

    // Start-up steps of the main window, in this order. Each throws velm::Error with a
    // German text when it fails.
    void PrepareAlias();
    OpenOutcome OpenTables();
    // A club station works on its own tables this session (the club database is away).
    void OpenStationTables();
    void ReorganiseTables();
    // Shutdown: closes every table and query.
    void CloseSession();
    bool isOpen() const;
    // Saves each table that passed its start-up checks as a new generation in the backup
    // folder, with the info window texts; see backup_generations.h. A table with far fewer
    // rows than its newest good copy leaves that copy in place, and the user is told. The
    // session is closed before. Throws velm::Error when a copy cannot be made.
    void BackupTables(const QString &backupDirectory);

    ShooterTable &PersTable();

    // Writers: every row of one series in one transaction, under the given shooter, each
    // with its course when it has one. All rows and courses or none; throws velm::Error with
    // a German text and leaves earlier rows as they were.
    void AppendZfRows(const Shooter &shooter, const QVector<ZfRow> &rows);
    void AppendPtRows(const Shooter &shooter, const QVector<PtRow> &rows);
    void AppendAzgRows(const Shooter &shooter, const QVector<AzgRow> &rows);

    QSqlDatabase database() const;

    // The club's server this station is configured for; nullopt for a station on its own
    // tables. Read from the settings by each OpenTables unless set here (tests, tools).
    const std::optional<club::ServerAddress> &clubServer() const { return m_clubServer; }
    void setClubServer(const std::optional<club::ServerAddress> &server)
    {
        m_clubServer = server;
        m_clubServerSet = true;
    }
    // The open session is on the club's server (not on this station's tables).
    bool onClubDatabase() const { return m_onClub; }
    // Opens this station's own tables beside the club session (for storing while the server
    // is away, and for moving such rows to it). Throws velm::Error with a German text.
    QSqlDatabase localDatabase();
    // Moves the rows this station stored while the club's server was away into the club
    // database (see club_push.h) and clears the mark. Throws velm::Error with a German text.
    club::PushReport PushPendingRows();
    // A club session whose connection broke opens a new one; false while the server stays away
    // (the user told once per outage, unless the caller tells it itself), and always for a
    // station's own tables.
    bool reconnectClub(bool tellWhenAway = true);

    // Series go to the club database now (the status bar says "Daten : Verein"): false on a
    // station's own tables and after a series had to be kept on the station, until the server
    // takes one again. dataTargetChanged() tells of each change.
    bool seriesGoToClub() const { return m_seriesToClub; }

    // Counts a finished series' training round for the shooter: on the club's server while it
    // takes series, else on this station (its row of the shooter, when it has one) and marked,
    // so that the push adds it to the club's count once. Returns the count the club holds now
    // when the club counted it. Throws velm::Error with a German text.
    std::optional<int> CountTrainingRound(qint64 nummer, const QString &name, const QString &vorname);

    // The course of a stored result row (by its row key); nullopt when the row has none.
    // Throws velm::Error when the course table cannot be read.
    std::optional<Course> ReadCourse(ResultKind kind, qint64 key) const;

    // The four result queries (evaluation and best list); closed by CloseSession, the pack
    // and the backup.
    ResultQuery &query(ResultKind kind);
    ResultQuery &ZFQuery() { return query(ResultKind::ZF); }
    ResultQuery &ZFBQuery() { return query(ResultKind::ZFB); }
    ResultQuery &PTQuery() { return query(ResultKind::PT); }
    ResultQuery &AZGQuery() { return query(ResultKind::AZG); }

    // The full path of a table file in the data directory.
    QString tableFilePath(const QString &fileName) const;

Q_SIGNALS:
    void dataTargetChanged();
    // A series reached the club database again while series kept on this station this
    // session still wait for it: the moment to offer PushPendingRows.
    void pushWaiting();

private:
    void closeQueries();
    void openLocalTables(); // the station's own files as the session (the part of OpenTables)
    void openClubTables();  // throws velm::Error when the server cannot be used
    void storedOnClub();
    void setSeriesGoToClub(bool toClub);
    // Where the server is away or too slow: the round counted on the station and marked.
    void keepTrainingRound(const QString &name, const QString &vorname);
    // Runs one series' writer on the session; on a club server that went away, once more
    // after reconnecting, and failing that on this station's own tables, marked for the club.
    void storeSeries(const QString &table, int rows, const std::function<void(QSqlDatabase, const QString &)> &write);

    struct StartupState;

    QString m_dataDirectory;
    bool m_dataDirectoryFromSettings = false;
    QString m_pendingLogLine;                // written once the log settings are loaded
    QString m_fallbackNote;                  // told once the tables are open
    std::unique_ptr<StartupState> m_startup; // what the start-up checks found, for the backup
    QString m_connectionName;
    QString m_localConnectionName; // this station's tables beside a club session
    std::optional<club::ServerAddress> m_clubServer;
    bool m_clubServerSet = false;
    bool m_onClub = false;
    bool m_toldClubAway = false;        // the outage was reported; quiet until the server is back
    bool m_offerPushAfterStore = false; // a series went to the station's tables this session
    bool m_seriesToClub = false;
    std::unique_ptr<SqlShooterTable> m_pers;
    ResultQuery *m_queries[4] = {};
};

// Makes the current row of the shooter table the active shooter (globalv), refreshes the
// main window's labels and logs "Ausführen : [Start] aktiven Schützen wählen".
// The caller sets ShooterActive.
void ActivateSelectedShooter();

} // namespace velm_d

} // namespace velm
