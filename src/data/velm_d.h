#pragma once

#include <QDate>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTime>
#include <QVector>
#include <optional>

// The data module: the only owner of tables and queries. One SQLite file per table
// ("PersData.DB", "ZF.db", "PT.db", "AZG.db") in the data directory, all attached to one
// connection so that unqualified table names (PersData, ZF, PT, AZG) resolve.
namespace velm_d {

struct Shooter {
    qint64 nummer = 0;            // `Nummer`, the running number; 0 for a row not yet stored
    QString name;                 // `Name`, at most 15 characters
    QString vorname;              // `Vorname`, at most 15 characters
    QDate geburtsdatum;           // `Geburtsdatum`
    QString sportverein;          // `Sportverein`, at most 35 characters
    double anzeigewert = 0.0;     // `Anzeigewert`
    double obereSchranke = 0.0;   // `Obere Schranke`
    double untereSchranke = 0.0;  // `Untere Schranke`
    int trainingsrunden = 0;      // `Trainingsrunden`
};

// One judged ZF attempt (`ZF_Table`).
struct ZfRow {
    bool ergebnis = false;        // valid
    double mittelwert = 0.0;      // mean in grams
    int zfAzg = 0;                // target in grams
    double zfMin = 0.0;           // deviation in percent
    bool zfb = false;             // blind series
    QDate datum;
    QTime zeit;
};

// One plateau attempt (`PT_Table`).
struct PtRow {
    double pt1Min = 0.0, pt2Min = 0.0, pt3Min = 0.0;
    int ptHoehe = 0;
    int ptAzg = 0;
    QDate datum;
    QTime zeit;
};

// One judged trigger-weight attempt (`AZG_Table`).
struct AzgRow {
    double azgMin = 0.0;
    int azg = 0;
    QDate datum;
    QTime zeit;
    QString bemerkung;            // at most 255 characters
    bool ergebnis = false;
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

Q_SIGNALS:
    void changed();
};

class TData : public QObject {
    Q_OBJECT
public:
    // Runs DataSessionStartup: decides the data directory.
    explicit TData(QObject *parent = nullptr);
    ~TData() override;
    static TData *instance(); // the one created at start; null before

    QString dataDirectory() const;

    // Start-up steps of the main window, in this order. Each throws velm::Error with a
    // German text when it fails.
    void PrepareAlias();
    void OpenTables();
    void ReorganiseTables();
    // Shutdown: closes every table and query.
    void CloseSession();
    bool isOpen() const;
    // Copies each table file into the directory (replacing older copies), with the info
    // window texts. The session is closed before.
    void BackupTables(const QString &backupDirectory);

    ShooterTable &PersTable();

    // Writers: every row of one series in one transaction, under the given shooter.
    // All rows or none; throws velm::Error with a German text and leaves earlier rows as
    // they were.
    void AppendZfRows(const Shooter &shooter, const QVector<ZfRow> &rows);
    void AppendPtRows(const Shooter &shooter, const QVector<PtRow> &rows);
    void AppendAzgRows(const Shooter &shooter, const QVector<AzgRow> &rows);

    QSqlDatabase database() const;
};

// Makes the current row of the shooter table the active shooter (globalv), refreshes the
// main window's labels and logs "Ausführen : [Start] aktiven Schützen wählen".
// The caller sets ShooterActive.
void ActivateSelectedShooter();

} // namespace velm_d
