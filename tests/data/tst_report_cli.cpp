/*
 * Runs the velm-cli program as a separate process against a fixture's database and checks what it
 * writes. It covers PDF protocols from "report", semicolon CSV from "export", and the German
 * messages with exit status 1 on bad input or a failed write. Each test builds a DataFixture,
 * points the Maker registry value DBInstallDir at the fixture's data directory and stores rows for
 * one or two shooters. It then starts the program through cli(). It reads back the PDF pages as
 * text, the CSV bytes, stdout and stderr, and the target file's presence, contents and
 * permissions.
 */
#include "data/result_queries.h"
#include "results_fixture.h"
#include "velm_d_fixture.h"

#include "shared/registry.h"
#include "support/small_disk.h"
#include "support/test_environment.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace velm;

namespace {

using Run = velmtest::ProgramRun;

// velm-cli with the test's settings (and so its data directory), in the bare "C" locale of a
// service or a script: its dates and decimals are German all the same.
Run cli(const velmtest::DataFixture &f, const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), f.env.configDirectory());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELM_CLI_PATH), arguments);
    // Returns the helper's record of the run; the tests read its status, out and err.
    return velmtest::WaitForProgram(p, 60000);
}

} // namespace

// Each slot builds its own DataFixture, so no test sees another's rows or settings.
class ReportCliTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The test process formats in German too, so DateText of today matches the date the program
    // prints.
    void init() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void writesTheProtocolOfOneShooter()
    {
        velmtest::DataFixture f;
        // The program finds its data through this setting; pointed at a folder that does not
        // exist, it fails as in the last test.
        registry::writeString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DBInstallDir"),
                              f.data->dataDirectory());
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        const velm_d::Shooter bert = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Bert"));
        // Stored out of order, and a second day before the first.
        f.data->AppendZfRows(anna, {velm_d::ZfRow{true, 101.5, 100, 1.5, false, QDate(2026, 3, 2), QTime(8, 0)},
                                    velm_d::ZfRow{false, 93.0, 100, 7.0, false, QDate(2026, 3, 1), QTime(9, 30)},
                                    velm_d::ZfRow{true, 102.0, 100, 2.0, false, QDate(2026, 3, 1), QTime(9, 5)}});
        // Bert shares the surname and a day with Anna, so the protocol must leave his row out: the
        // regex below finds only Anna's three rows.
        f.data->AppendZfRows(bert, {velm_d::ZfRow{true, 104.4, 100, 4.4, false, QDate(2026, 3, 1), QTime(9, 6)}});
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("anna.pdf"));

        const Run r = cli(f, {"report", "zf", "--shooter", "Meier,Anna", "--pdf", pdf});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const QString text = velmtest::PdfPageTexts(pdf).join(QString());
        QVERIFY2(text.contains(QStringLiteral("Anna Meier")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("ZF Messung mit Anzeige")));
        // Besides the days of the rows, the protocol carries the day it was printed, which is
        // today.
        QVERIFY(text.contains(velm_d::DateText(QDate::currentDate())));
        QVERIFY(text.contains(QStringLiteral("Seite 1")));
        QVERIFY(text.contains(QStringLiteral("VELM Basis")));
        // Each match is date, time, the target 100 and the deviation. The list must come out in
        // date and time order, 01.03 09:05, 01.03 09:30, 02.03 08:00, with decimal commas,
        // although the 02.03 row was stored first.
        QStringList rows;
        for (const auto &m :
             QRegularExpression(QStringLiteral("(\\d\\d\\.\\d\\d\\.\\d{4})\\s+(\\d\\d:\\d\\d:\\d\\d)\\s+100\\s+(\\S+)"))
                 .globalMatch(text))
            rows << m.captured(1) + QLatin1Char(' ') + m.captured(2) + QLatin1Char(' ') + m.captured(3);
        QCOMPARE(rows, (QStringList{"01.03.2026 09:05:00 2,0", "01.03.2026 09:30:00 7,0", "02.03.2026 08:00:00 1,5"}));
    }

    void shooterWithoutResultsIsAnError_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Anna has ZF rows only, so a plateau report finds none.
        QTest::newRow("no plateau results")
            << QStringList{"report", "pt", "--shooter", "Meier,Anna"} << 1 << "Keine Meßergebnisse vorhanden.";
        // A shooter who does not exist gets the same message as one without results.
        QTest::newRow("unknown shooter") << QStringList{"report", "zf", "--shooter", "Nobody,Here"} << 1
                                         << "Keine Meßergebnisse vorhanden.";
        // A value without a comma is refused with a hint at the NAME,VORNAME form.
        QTest::newRow("no first name") << QStringList{"report", "zf", "--shooter", "Meier"} << 1
                                       << "--shooter erwartet \"NAME,VORNAME\".";
        // An unknown kind prints the usage text.
        QTest::newRow("unknown kind") << QStringList{"report", "xy", "--shooter", "Meier,Anna"} << 1
                                      << "Aufruf: velm-cli report";
    }
    void shooterWithoutResultsIsAnError()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        velmtest::DataFixture f;
        registry::writeString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DBInstallDir"),
                              f.data->dataDirectory());
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        f.data->AppendZfRows(anna, {velm_d::ZfRow{true, 101.5, 100, 1.5, false, QDate(2026, 3, 2), QTime(8, 0)}});
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("none.pdf"));
        // --pdf and the target are appended after each case's own arguments.
        const Run r = cli(f, arguments << "--pdf" << pdf);
        QCOMPARE(r.status, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A failed run must leave no file under the target's name, not even an empty one.
        QVERIFY(!QFileInfo::exists(pdf));
    }

    // export: the file the evaluation window writes, from a script; --days the "Verlauf" tab.
    void exportWritesTheCsvOfOneShooter()
    {
        velmtest::DataFixture f;
        registry::writeString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DBInstallDir"),
                              f.data->dataDirectory());
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        // The first row gets a course of 2000 values, each 7; the second row has none.
        velm_d::PtRow first{1.5, 2.25, 3.0, 60, 500, QDate(2026, 3, 2), QTime(8, 0)};
        first.course = velm_d::Course(2000, 7);
        f.data->AppendPtRows(anna, {first, velm_d::PtRow{4.0, 5.0, 6.0, 60, 500, QDate(2026, 3, 1), QTime(9, 0)}});
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("pt.csv"));

        // --courses adds one column for each course value.
        Run r = cli(f, {"export", "pt", "--shooter", "Meier,Anna", "--csv", csv, "--courses"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        // Personal data: the tool's own mask makes the file private, whatever the caller's was.
        const QFile::Permissions ownerGroupOther(0x7077); // not the "user" bits, which depend on who asks
        QCOMPARE(QFileInfo(csv).permissions() & ownerGroupOther, QFile::ReadOwner | QFile::WriteOwner);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF")); // UTF-8, as spreadsheets recognise it
        // Three bytes skip the byte order mark; lines end in CR LF.
        QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 4); // header, two rows, the end of the last line
        // The header ends with 2000 course columns at 5 ms steps, from 5 ms up to 2000 × 5 = 10000
        // ms.
        QVERIFY2(lines[0].startsWith(QStringLiteral("Nr;Datum;Zeit;Abw. Phase 1 in %;Abw. Phase 2 in %;Abw. Phase 3 in %;"
                                                    "Höhe in %;AZG in g;5 ms;10 ms;")),
                 qPrintable(lines[0].left(120)));
        QVERIFY(lines[0].endsWith(QStringLiteral(";10000 ms")));
        // Rows are numbered in date order, so the 01.03 row is Nr 1. Whole numbers carry no
        // decimals, and its missing course leaves 2000 empty fields, one semicolon each.
        QCOMPARE(lines[1], QStringLiteral("1;01.03.2026;09:00:00;4;5;6;60;500") + QString(2000, QLatin1Char(';')));
        // Decimal commas for 1,5 and 2,25, then the 2000 course values of 7.
        QCOMPARE(lines[2], QStringLiteral("2;02.03.2026;08:00:00;1,5;2,25;3;60;500") + QStringLiteral(";7").repeated(2000));

        // "--csv -" writes to stdout. --days gives one line per day with the number of attempts
        // and the mean of the three phases: (4 + 5 + 6) / 3 = 5, and (1,5 + 2,25 + 3) / 3 = 2,25.
        r = cli(f, {"export", "pt", "--shooter", "Meier,Anna", "--csv", "-", "--days"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(r.out, QStringLiteral("Datum;Versuche;Mittlere Abweichung der drei Phasen in %\r\n"
                                       "01.03.2026;1;5\r\n02.03.2026;1;2,25\r\n"));

        // Anna has no ZF rows, so this export fails with status 1.
        r = cli(f, {"export", "zf", "--shooter", "Meier,Anna", "--csv", csv});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Keine Meßergebnisse vorhanden.")), qPrintable(r.err));
        QVERIFY(QFile::exists(csv)); // the earlier file stays as it was
    }

    // A surname with a comma is reached with --name and --vorname; "--shooter NAME, VORNAME"
    // works as before, and the two ways do not mix.
    void shooterByNameAndFirstName_data()
    {
        QTest::addColumn<QStringList>("shooter");
        QTest::addColumn<QString>("mean"); // of the one row written; empty: none
        // The surname "Graf, von" holds a comma, so only --name and --vorname can name it.
        QTest::newRow("surname with a comma") << QStringList{"--name", "Graf, von", "--vorname", "Anna"} << "101";
        QTest::newRow("--shooter with a blank") << QStringList{"--shooter", "Meier, Anna"} << "102";
        // --shooter splits at the first comma, into "Graf" and " von,Anna", which matches no
        // shooter, so the run fails.
        QTest::newRow("--shooter at the first comma") << QStringList{"--shooter", "Graf, von,Anna"} << "";
        // --name without --vorname is refused.
        QTest::newRow("--name alone") << QStringList{"--name", "Meier"} << "";
        // --name and --vorname together with --shooter are refused.
        QTest::newRow("--name with --shooter")
            << QStringList{"--name", "Meier", "--vorname", "Anna", "--shooter", "Meier,Anna"} << "";
    }
    void shooterByNameAndFirstName()
    {
        QFETCH(QStringList, shooter);
        QFETCH(QString, mean);
        velmtest::DataFixture f;
        registry::writeString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DBInstallDir"),
                              f.data->dataDirectory());
        // Both shooters are named Anna; their rows differ only in the stored 101.0 and 102.0,
        // which show whose row was exported.
        f.data->AppendZfRows(f.addShooter(QStringLiteral("Graf, von"), QStringLiteral("Anna")),
                             {velm_d::ZfRow{true, 101.0, 100, 1.0, false, QDate(2026, 3, 1), QTime(9, 0)}});
        f.data->AppendZfRows(f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")),
                             {velm_d::ZfRow{true, 102.0, 100, 2.0, false, QDate(2026, 3, 1), QTime(9, 0)}});
        const Run r = cli(f, QStringList{"export", "zf", "--csv", "-"} + shooter);
        // An empty expected value marks a case that must fail with status 1; its message is not
        // checked.
        if (mean.isEmpty()) {
            QCOMPARE(r.status, 1);
            return;
        }
        QVERIFY2(r.status == 0, qPrintable(r.err));
        // Header plus one row; SkipEmptyParts drops the empty piece after the last CR LF.
        const QStringList lines = r.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // The fifth field of the row must be 101 or 102, the stored value written without
        // decimals.
        QCOMPARE(lines[1].section(QLatin1Char(';'), 4, 4), mean);
    }

    // A full disk: exit status 1 with a German message, and under the target's name the
    // earlier file as it was, never a cut or empty one.
    void fullDiskFailsAndLeavesTheEarlierFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<qint64>("leftFree");
        // Smaller than Qt's write buffer: nothing reaches the disk before the file is closed.
        QTest::newRow("export, small file, disk full") << QStringList{"export", "pt", "--csv"} << qint64(0);
        // The same export with --courses, so each of the 20 rows carries 400 course columns.
        QTest::newRow("export, disk full") << QStringList{"export", "pt", "--courses", "--csv"} << qint64(0);
        // With 4096 bytes left, part of the file fits before the disk fills.
        QTest::newRow("export, 4 KB free") << QStringList{"export", "pt", "--courses", "--csv"} << qint64(4096);
        // The PDF report must fail in the same way and keep the earlier file too.
        QTest::newRow("report, 4 KB free") << QStringList{"report", "pt", "--pdf"} << qint64(4096);
    }
    void fullDiskFailsAndLeavesTheEarlierFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(qint64, leftFree);
        velmtest::DataFixture f;
        registry::writeString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DBInstallDir"),
                              f.data->dataDirectory());
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        QVector<velm_d::PtRow> rows;
        // Twenty rows, one second apart, each with a course of 400 values.
        for (int i = 0; i < 20; ++i) {
            velm_d::PtRow row{1.5, 2.25, 3.0, 60, 500, QDate(2026, 3, 2), QTime(8, 0, i)};
            row.course = velm_d::Course(400, 7 + i);
            rows << row;
        }
        f.data->AppendPtRows(anna, rows);
        QTemporaryDir dir;
        // The target sits in its own subfolder "voll". The small disk covers that folder only, and
        // the listing at the end sees only its files.
        const QString target = dir.filePath(QStringLiteral("voll/ergebnis"));
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        std::optional<velmtest::SmallDisk> disk;
        std::optional<velmtest::FileSizeLimit> limit;
        disk.emplace(QFileInfo(target).path(), leftFree + 4096); // a page for the earlier file
        {
            QFile earlier(target);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            QCOMPARE(earlier.write("alt"), qint64(3));
        }
        if (!disk->mounted()) // without root: a file size limit the program inherits
            limit.emplace(leftFree);
        // The shooter goes in after command and kind, which keeps the case's output option last so
        // that the target path follows it.
        arguments.insert(2, QStringLiteral("--shooter"));
        arguments.insert(3, QStringLiteral("Meier,Anna"));
        const Run r = cli(f, arguments << target);
        // The limit is lifted as soon as the program has ended.
        limit.reset();
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("kann nicht geschrieben werden")), qPrintable(r.err));
        QVERIFY2(!r.out.contains(QStringLiteral("Zeile")) && !r.out.contains(QStringLiteral("Seite")), qPrintable(r.out));
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("alt"));
        // Only the target remains: no second file sits beside it.
        const QStringList left = QDir(QFileInfo(target).path()).entryList(QDir::Files);
        QCOMPARE(left, QStringList{QStringLiteral("ergebnis")});
    }

    // A read on a station whose data folder is missing creates nothing: no folder, no tables.
    void missingDataFolderIsReportedAndNotCreated_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("report") << QStringList{"report", "zf", "--shooter", "Meier,Anna", "--pdf"};
        QTest::newRow("export") << QStringList{"export", "zf", "--shooter", "Meier,Anna", "--csv"};
    }
    void missingDataFolderIsReportedAndNotCreated()
    {
        QFETCH(QStringList, arguments);
        velmtest::DataFixture f;
        QTemporaryDir dir;
        // "Daten" is named in the settings but never created.
        const QString missing = dir.filePath(QStringLiteral("Daten"));
        registry::writeString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DBInstallDir"), missing);
        // The output path lies in the same temporary folder and must not appear either.
        arguments << dir.filePath(QStringLiteral("aus"));
        const Run r = cli(f, arguments);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Das Datenverzeichnis \"%1\" ist nicht vorhanden.").arg(missing)),
                 qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(missing));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("aus"))));

        // No folder in the settings: the one beside the program is not made either.
        velmtest::TestEnvironment env;
        // The program is copied into the environment's program directory, so the fallback data
        // folder beside it is taken from there.
        QVERIFY(QFile::copy(QStringLiteral(VELM_CLI_PATH),
                            QDir(env.programDirectory()).filePath(QStringLiteral("velm-cli"))));
        QTemporaryDir userData;
        // This is the folder the program falls back to when the settings name none.
        const QString beside = velm_d::DefaultDataDirectory(env.programDirectory());
        // The run gets userData.path(); the last check requires that folder to stay empty.
        const velmtest::ProgramRun run = velmtest::RunStationProgram(env, QStringLiteral("velm-cli"), userData.path(),
                                                                     arguments);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("Das Datenverzeichnis \"%1\" ist nicht vorhanden.").arg(beside)),
                 qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(beside));
        QVERIFY(QDir(userData.path()).isEmpty());
    }
};

// Creates the application object and runs every slot of ReportCliTest.
QTEST_MAIN(ReportCliTest)
#include "tst_report_cli.moc"
