/*
 * Sets up a sandboxed station for the ZF, plateau and trigger weight windows and reads back what
 * they stored. The constructor sets the German locale, turns sound off, opens the tables, sets the
 * simulated force and registers the fixture as the main window port; the destructor undoes these
 * steps in reverse. The table readers open each table file through a separate, uniquely named
 * SQLite connection, so the program's own connection is left alone. Free helpers run the form's
 * timer through a series and read results lists and rescue files.
 */
#include "zf_fixture.h"

#include "exercises/zf_form.h"
#include "shared/fast_timer.h"
#include "shared/globalv.h"
#include "shared/seams.h"
#include "shared/settings.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>
#include <QUuid>
#include <optional>
#include <utility>

using namespace velm;

namespace velmtest {

namespace {

// Names the connection with a fresh UUID so it cannot collide with any other named connection. The
// inner block destroys the QSqlDatabase handle before removeDatabase, which Qt needs to drop the
// connection without a still-in-use warning. The optional lets a result type without a default
// constructor be held until after the block.
template <typename F>
auto withTableFile(const velm_d::TData &data, const QString &fileName, F work)
{
    const QString name = QUuid::createUuid().toString();
    std::optional<decltype(work(std::declval<QSqlDatabase &>()))> result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(data.tableFilePath(fileName));
        db.open();
        result = work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return *result;
}

} // namespace

ZfFixture::ZfFixture()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    velm::settings().general().setSoundEnabled(false);
    data = std::make_unique<velm_d::TData>();
    data->PrepareAlias();
    data->OpenTables();
    sim->setForceLevel(599); // 100 g with zero point -1 and factor 6
    // From here on, goOnline and showActiveShooter calls from the windows reach this fixture's
    // counters.
    globalf::RegisterMainWindow(this);
}

ZfFixture::~ZfFixture()
{
    // Unregisters the port before the tables close, and resets the locale to C so later tests
    // start from the default.
    globalf::RegisterMainWindow(nullptr);
    Velm_IO::CloseComPort();
    data.reset();
    QLocale::setDefault(QLocale::c());
}

void ZfFixture::goOnline()
{
    // Counts the calls so a test can check how often a window asked to go online.
    ++goOnlineCalls;
    link.connectController(velm::settings().controller().portIndex(), 1);
}

velm_d::Shooter ZfFixture::addShooter(const QString &name, const QString &vorname, int rounds)
{
    velm_d::Shooter s;
    s.name = name;
    s.vorname = vorname;
    s.sportverein = QStringLiteral("SV Test");
    s.geburtsdatum = QDate(1990, 1, 1);
    s.trainingsrunden = rounds;
    // The number that append returns is stored in the copy, so activate and storedRounds can find
    // the row again.
    s.nummer = data->PersTable().append(s);
    return s;
}

void ZfFixture::activate(const velm_d::Shooter &shooter)
{
    // The current row and the active flag are set before ActivateSelectedShooter runs, matching
    // the shooter selection's order.
    data->PersTable().setCurrent(shooter.nummer);
    globalv::ShooterActive = true;
    velm_d::ActivateSelectedShooter();
}

QVector<StoredZfRow> ZfFixture::storedZfRows() const
{
    return withTableFile(*data, QStringLiteral("ZF.db"), [](QSqlDatabase &db) {
        QVector<StoredZfRow> rows;
        QSqlQuery q(db);
        // A failing query only logs a warning; the loop then finds no rows, and the test gets an
        // empty vector.
        if (!q.exec(QStringLiteral(
                "SELECT Name, Vorname, Ergebnis, Mittelwert, ZF_AZG, ZFMin, ZFB, Datum, Zeit FROM ZF ORDER BY Nr")))
            qWarning() << q.lastError().text();
        while (q.next()) {
            StoredZfRow r;
            r.name = q.value(0).toString();
            r.vorname = q.value(1).toString();
            // A nonzero integer column reads as true.
            r.ergebnis = q.value(2).toInt() != 0;
            r.mittelwert = q.value(3).toDouble();
            r.zfAzg = q.value(4).toInt();
            r.zfMin = q.value(5).toDouble();
            r.zfb = q.value(6).toInt() != 0;
            r.datum = q.value(7).toString();
            r.zeit = q.value(8).toString();
            rows << r;
        }
        return rows;
    });
}

int ZfFixture::storedRounds(qint64 nummer) const
{
    // Searches the in-memory rows in order; -1 means no shooter has that number.
    for (const velm_d::Shooter &s : data->PersTable().rows())
        if (s.nummer == nummer)
            return s.trainingsrunden;
    return -1;
}

QVector<StoredPtRow> ZfFixture::storedPtRows() const
{
    return withTableFile(*data, QStringLiteral("PT.db"), [](QSqlDatabase &db) {
        QVector<StoredPtRow> rows;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral(
                "SELECT Name, Vorname, PT1Min, PT2Min, PT3Min, PTHoehe, PT_AZG, Datum, Zeit FROM PT ORDER BY Nr")))
            qWarning() << q.lastError().text();
        while (q.next()) {
            StoredPtRow r;
            r.name = q.value(0).toString();
            r.vorname = q.value(1).toString();
            r.phases = {q.value(2).toDouble(), q.value(3).toDouble(), q.value(4).toDouble()};
            r.hoehe = q.value(5).toInt();
            r.azg = q.value(6).toInt();
            r.datum = q.value(7).toString();
            r.zeit = q.value(8).toString();
            rows << r;
        }
        return rows;
    });
}

QVector<velm_d::Course> ZfFixture::storedCourses(velm_d::ResultKind kind) const
{
    QVector<velm_d::Course> courses;
    // Uses the program's own connection, not a file connection. A row whose course cannot be read
    // still adds an empty Course, so there is one entry per row.
    QSqlQuery keys(data->database());
    keys.exec(QStringLiteral("SELECT Nr FROM %1 ORDER BY Nr").arg(velm_d::ResultTable(kind)));
    while (keys.next())
        courses << data->ReadCourse(kind, keys.value(0).toLongLong()).value_or(velm_d::Course());
    return courses;
}

std::shared_ptr<QVector<velm_d::Course>> WatchCourses(const exercises::AttemptEngine &engine)
{
    auto seen = std::make_shared<QVector<velm_d::Course>>();
    // The lambda holds its own copy of the shared pointer, so the vector lives as long as the
    // connection does. Sample index 1 opens a new course, and grams are stored as quint16.
    QObject::connect(&engine, &exercises::AttemptEngine::sampleTaken, [seen](const exercises::Sample &s) {
        if (s.index == 1)
            *seen << velm_d::Course();
        seen->last() << quint16(s.grams);
    });
    return seen;
}

QVector<StoredAzgRow> ZfFixture::storedAzgRows() const
{
    return withTableFile(*data, QStringLiteral("AZG.db"), [](QSqlDatabase &db) {
        QVector<StoredAzgRow> rows;
        QSqlQuery q(db);
        if (!q.exec(
                QStringLiteral("SELECT Name, Vorname, Ergebnis, AZG, AZGMin, Datum, Zeit, Bemerkung FROM AZG ORDER BY Nr")))
            qWarning() << q.lastError().text();
        while (q.next()) {
            StoredAzgRow r;
            r.name = q.value(0).toString();
            r.vorname = q.value(1).toString();
            r.ergebnis = q.value(2).toInt() != 0;
            r.azg = q.value(3).toInt();
            r.azgMin = q.value(4).toDouble();
            r.datum = q.value(5).toString();
            r.zeit = q.value(6).toString();
            r.bemerkung = q.value(7).toString();
            // toString gives an empty text for both NULL and '', so isNull is read separately to
            // tell them apart.
            r.bemerkungNull = q.value(7).isNull();
            rows << r;
        }
        return rows;
    });
}

bool ZfFixture::execOnZfFile(const QString &sql) const
{
    return execOnTableFile(QStringLiteral("ZF.db"), sql);
}

bool ZfFixture::execOnTableFile(const QString &fileName, const QString &sql) const
{
    return withTableFile(*data, fileName, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning() << q.lastError().text();
        return ok;
    });
}

void ZfFixture::closeUnattended(QWidget &window)
{
    // Counts messages before closing, so only messages raised by this close are checked.
    // Unattended mode is on only around close().
    const auto before = env.messages.size();
    globalf::SetUnattendedClose(true);
    window.close();
    globalf::SetUnattendedClose(false);
    QVERIFY(!window.isVisible());
    for (const auto &m : env.messages.mid(before))
        QVERIFY2(m.buttons != globalf::MessageButtons::YesNo, qPrintable(m.text));
}

QStringList ZfFixture::rescueFileLines(const QString &shortName) const
{
    const QDir dir(data->dataDirectory());
    const QStringList files = dir.entryList({QStringLiteral("Nicht gespeicherte Meßreihe %1 *.csv").arg(shortName)},
                                            QDir::Files);
    // None or several matching files both give an empty list.
    if (files.size() != 1)
        return {};
    QFile file(dir.filePath(files[0]));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Splits on CRLF and drops empty lines, such as the one after a final line break.
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

QStringList rowTexts(const QTreeWidget &list, int row)
{
    QStringList texts;
    const QTreeWidgetItem *item = list.topLevelItem(row);
    // A row out of range gives a null item and so an empty list.
    for (int c = 0; item && c < list.columnCount(); ++c)
        texts << item->text(c);
    return texts;
}

int tickUntilStopped(TZF_Form &form, int maxTicks)
{
    int ticks = 0;
    // Stops at maxTicks even while the timer still runs. A return equal to maxTicks shows that the
    // series did not end.
    while (form.Messtimer->isRunning() && ticks < maxTicks) {
        form.Messtimer->tick();
        ++ticks;
    }
    return ticks;
}

void runWholeSeries(TZF_Form &form)
{
    form.OK_ButtonClick();
    tickUntilStopped(form);
}

} // namespace velmtest
