#include "data/result_queries.h"
#include "results_fixture.h"
#include "velm_d_fixture.h"

#include "shared/registry.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// velm-cli with the test's settings (and so its data directory), in German.
Run cli(const velmtest::DataFixture &f, const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), f.env.configDirectory());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELM_CLI_PATH), arguments);
    Run r;
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class ReportCliTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void writesTheProtocolOfOneShooter()
    {
        velmtest::DataFixture f;
        registry::writeString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DBInstallDir"),
                              f.data->dataDirectory());
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        const velm_d::Shooter bert = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Bert"));
        // Stored out of order, and a second day before the first.
        f.data->AppendZfRows(anna, {velm_d::ZfRow{true, 101.5, 100, 1.5, false, QDate(2026, 3, 2), QTime(8, 0)},
                                    velm_d::ZfRow{false, 93.0, 100, 7.0, false, QDate(2026, 3, 1), QTime(9, 30)},
                                    velm_d::ZfRow{true, 102.0, 100, 2.0, false, QDate(2026, 3, 1), QTime(9, 5)}});
        f.data->AppendZfRows(bert, {velm_d::ZfRow{true, 104.4, 100, 4.4, false, QDate(2026, 3, 1), QTime(9, 6)}});
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("anna.pdf"));

        const Run r = cli(f, {"report", "zf", "--shooter", "Meier,Anna", "--pdf", pdf});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString text = velmtest::PdfPageTexts(pdf).join(QString());
        QVERIFY2(text.contains(QStringLiteral("Anna Meier")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("ZF Messung mit Anzeige")));
        QVERIFY(text.contains(velm_d::DateText(QDate::currentDate())));
        QVERIFY(text.contains(QStringLiteral("Seite 1")));
        QVERIFY(text.contains(QStringLiteral("VELM Basis")));
        QStringList rows;
        for (const auto &m : QRegularExpression(QStringLiteral("(\\d\\d\\.\\d\\d\\.\\d{4})\\s+(\\d\\d:\\d\\d:\\d\\d)\\s+100\\s+(\\S+)"))
                                 .globalMatch(text))
            rows << m.captured(1) + QLatin1Char(' ') + m.captured(2) + QLatin1Char(' ') + m.captured(3);
        QCOMPARE(rows, (QStringList{"01.03.2026 09:05:00 2,0", "01.03.2026 09:30:00 7,0", "02.03.2026 08:00:00 1,5"}));
    }

    void shooterWithoutResultsIsAnError_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no plateau results") << QStringList{"report", "pt", "--shooter", "Meier,Anna"} << 1
                                            << "Keine Meßergebnisse vorhanden.";
        QTest::newRow("unknown shooter") << QStringList{"report", "zf", "--shooter", "Nobody,Here"} << 1
                                         << "Keine Meßergebnisse vorhanden.";
        QTest::newRow("no first name") << QStringList{"report", "zf", "--shooter", "Meier"} << 1
                                       << "--shooter erwartet \"NAME,VORNAME\".";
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
        const Run r = cli(f, arguments << "--pdf" << pdf);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(pdf));
    }

    // export: the file the evaluation window writes, from a script; --days the "Verlauf" tab.
    void exportWritesTheCsvOfOneShooter()
    {
        velmtest::DataFixture f;
        registry::writeString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DBInstallDir"),
                              f.data->dataDirectory());
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        velm_d::PtRow first{1.5, 2.25, 3.0, 60, 500, QDate(2026, 3, 2), QTime(8, 0)};
        first.course = velm_d::Course(2000, 7);
        f.data->AppendPtRows(anna, {first, velm_d::PtRow{4.0, 5.0, 6.0, 60, 500, QDate(2026, 3, 1), QTime(9, 0)}});
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("pt.csv"));

        Run r = cli(f, {"export", "pt", "--shooter", "Meier,Anna", "--csv", csv, "--courses"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF")); // UTF-8, as spreadsheets recognise it
        QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 4); // header, two rows, the end of the last line
        QVERIFY2(lines[0].startsWith(QStringLiteral("Nr;Datum;Zeit;Abw. Phase 1 in %;Abw. Phase 2 in %;Abw. Phase 3 in %;"
                                                   "Höhe in %;AZG in g;5 ms;10 ms;")),
                 qPrintable(lines[0].left(120)));
        QVERIFY(lines[0].endsWith(QStringLiteral(";10000 ms")));
        QCOMPARE(lines[1], QStringLiteral("1;01.03.2026;09:00:00;4;5;6;60;500") + QString(2000, QLatin1Char(';')));
        QCOMPARE(lines[2], QStringLiteral("2;02.03.2026;08:00:00;1,5;2,25;3;60;500") + QStringLiteral(";7").repeated(2000));

        r = cli(f, {"export", "pt", "--shooter", "Meier,Anna", "--csv", "-", "--days"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out, QStringLiteral("Datum;Versuche;Mittlere Abweichung der drei Phasen in %\r\n"
                                       "01.03.2026;1;5\r\n02.03.2026;1;2,25\r\n"));

        r = cli(f, {"export", "zf", "--shooter", "Meier,Anna", "--csv", csv});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Keine Meßergebnisse vorhanden.")), qPrintable(r.err));
        QVERIFY(QFile::exists(csv)); // the earlier file stays as it was
    }
};

QTEST_MAIN(ReportCliTest)
#include "tst_report_cli.moc"
