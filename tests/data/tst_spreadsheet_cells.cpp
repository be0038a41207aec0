/*
 * Checks that text beginning with a character a spreadsheet would run as a formula is written as
 * text, with a leading apostrophe, both by WriteRescueFile and by csv::WriteResults. The negative
 * number -3,5 written next to it must stay a plain number. Each data row gives an input text and
 * the exact cell expected for it. A cell that also holds a carriage return or the ';' separator is
 * quoted as well, with the apostrophe inside the quotes.
 */
#include "velm_d_fixture.h"

#include "data/csv_export.h"
#include "data/rescue_file.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

using namespace velm;

// A cell a spreadsheet would run as a formula is written as text (a leading apostrophe), in
// the rescue file and in the export; the program's own numbers, negative ones included, stay
// numbers a coach can add up.
class SpreadsheetCellsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function; the German locale makes the program write "-3,5" and dates
    // like "01.03.2026".
    void init() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void formulaStartsAreText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cell");
        QTest::newRow("equals") << "=1+1"
                                << "'=1+1";
        QTest::newRow("plus") << "+49 170 1234"
                              << "'+49 170 1234";
        QTest::newRow("minus") << "-Anna"
                               << "'-Anna";
        QTest::newRow("at") << "@SUM(A1)"
                            << "'@SUM(A1)";
        QTest::newRow("tab") << "\tTab"
                             << "'\tTab";
        // A carriage return forces quoting, and the apostrophe goes inside the quotes.
        QTest::newRow("carriage return, quoted as well") << "\r=1"
                                                         << "\"'\r=1\"";
        QTest::newRow("separator, quoted after the apostrophe") << "=A;B"
                                                                << "\"'=A;B\"";
        // Only the first character counts: a sign later in the text leaves the cell as it is.
        QTest::newRow("sign inside the text") << "Anna=1"
                                              << "Anna=1";
        QTest::newRow("plain name") << "Meier"
                                    << "Meier";
    }
    void formulaStartsAreText()
    {
        QFETCH(QString, text);
        QFETCH(QString, cell);
        QTemporaryDir dir;
        // The rescue file has one header row and one data row, with ';' between fields and CRLF
        // after each row; the whole file is compared, so it has no byte-order mark.
        const QString rescue = velm_d::WriteRescueFile(dir.path(), QStringLiteral("AZG"), QDateTime::currentDateTime(),
                                                       {QStringLiteral("Name"), QStringLiteral("Abweichung in %")},
                                                       {{text, QStringLiteral("-3,5")}});
        QFile file(rescue);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QStringLiteral("Name;Abweichung in %\r\n") + cell + QStringLiteral(";-3,5\r\n"));

        velmtest::DataFixture f;
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        // The text goes into the AZG remark, which the export writes as the last column.
        f.data->AppendAzgRows(anna, {velm_d::AzgRow{-3.5, 150, QDate(2026, 3, 1), QTime(9, 0), text, true}});
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // WriteResults returns the number of data rows written, here 1.
        QCOMPARE(velm_d::csv::WriteResults(buffer, f.data->database(), velm_d::ResultKind::AZG, anna.name, anna.vorname,
                                           false),
                 1);
        // Section 1 of the CRLF-split output skips the header line.
        const QString line = QString::fromUtf8(buffer.data()).section(QStringLiteral("\r\n"), 1, 1);
        // The negative deviation "-3,5" is written without an apostrophe.
        QCOMPARE(line, QStringLiteral("1;01.03.2026;09:00:00;150;-3,5;gültig;") + cell);
    }
};

QTEST_MAIN(SpreadsheetCellsTest)
#include "tst_spreadsheet_cells.moc"
