#include "shared/station_locale.h"

#include <QDate>
#include <QFile>
#include <QLibraryInfo>
#include <QtTest>

using namespace velm;

// Dates and numbers of a German program: a system without a locale must not show English
// month names or decimal points, while a user's own locale is kept.
class StationLocaleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheUserUnlessThereIsNone_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("number");
        QTest::newRow("no locale") << "C"
                                   << "12.12.26"
                                   << "9,2";
        QTest::newRow("German") << "de_DE"
                                << "12.12.26"
                                << "9,2";
        QTest::newRow("Austrian") << "de_AT"
                                  << "12.12.26"
                                  << "9,2";
        QTest::newRow("English") << "en_GB"
                                 << "12/12/2026"
                                 << "9.2";
    }
    void followsTheUserUnlessThereIsNone()
    {
        QFETCH(QString, system);
        QFETCH(QString, date);
        QFETCH(QString, number);
        const QLocale station = velm::StationLocale(QLocale(system));
        QCOMPARE(station.toString(QDate(2026, 12, 12), QLocale::ShortFormat), date);
        QCOMPARE(station.toString(9.2, 'f', 1), number);
    }

    // Qt's own buttons in the dialogs the program opens (save as PDF, print).
    void qtsOwnTextsFollow()
    {
        if (velm::StationLocale().language() != QLocale::German)
            QSKIP("the user's locale is not German");
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qt_de.qm")))
            QSKIP("Qt's translations are not installed");
        velm::UseStationLocale();
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    }
};

QTEST_GUILESS_MAIN(StationLocaleTest)
#include "tst_station_locale.moc"
