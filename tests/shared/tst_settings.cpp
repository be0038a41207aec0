#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/registry.h"
#include "support/test_environment.h"

#include <QFile>
#include <QSettings>
#include <QtTest>

using registry::Key;

class SettingsTest : public QObject {
    Q_OBJECT

private:
    static void writeConfig(const QString &name, const QString &value)
    {
        registry::writeString(Key::Program, QStringLiteral("Config"), name, value);
    }
    static QString readConfig(const QString &name)
    {
        return registry::readString(Key::Program, QStringLiteral("Config"), name, QStringLiteral("<none>"));
    }

private Q_SLOTS:
    void freshStoreGivesDefaults()
    {
        velmtest::TestEnvironment env;
        globalv::StartOffline = false; // prove the load really sets every value
        globalv::SensorFactor = 9.0;
        globalf::LoadSettings();
        QCOMPARE(globalv::UserName, QString());
        QCOMPARE(globalv::StartOffline, true);
        QCOMPARE(globalv::BackupEnabled, true);
        QCOMPARE(globalv::ReorgEnabled, true);
        QCOMPARE(globalv::LogEnabled, false);
        QCOMPARE(globalv::SoundEnabled, true);
        QCOMPARE(globalv::SensorZero, -1);
        QCOMPARE(globalv::SensorFactor, 6.0);
        QCOMPARE(globalv::SensorSensitivity, 50);
        QCOMPARE(globalv::PauseSeconds, 2);
        QCOMPARE(globalv::ComPortIndex, 1);
        QCOMPARE(globalv::ControllerModelIndex, 0);
        QVERIFY(env.messages.isEmpty());
    }

    void integerReadingRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << "1234" << 1234;
        QTest::newRow("leading blanks") << "   77" << 77;
        QTest::newRow("plus sign") << "+5" << 5;
        QTest::newRow("minus sign") << "-1" << -1;
        QTest::newRow("hex") << "$1F" << 31;
        QTest::newRow("hex lower case") << "$ff" << 255;
        QTest::newRow("negative hex") << "-$10" << -16;
        QTest::newRow("garbage") << "abc" << 50;
        QTest::newRow("trailing garbage") << "12ab" << 50;
        QTest::newRow("empty") << "" << 50;
        QTest::newRow("blank only") << "   " << 50;
        QTest::newRow("decimal point") << "1.5" << 50;
        QTest::newRow("beyond 32 bits") << "4294967296" << 50;
        QTest::newRow("largest") << "2147483647" << 2147483647;
        QTest::newRow("hex dollar only") << "$" << 50;
    }
    void integerReadingRules()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        velmtest::TestEnvironment env;
        writeConfig(QStringLiteral("SS_Sense"), text);
        globalf::LoadSettings();
        QCOMPARE(globalv::SensorSensitivity, expected);
    }

    void flagsAreOnForEveryNonZeroInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("0") << "0" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("2") << "2" << true;
        QTest::newRow("-1") << "-1" << true;
        QTest::newRow("hex zero") << "$0" << false;
        QTest::newRow("garbage keeps default off") << "ja" << false;
    }
    void flagsAreOnForEveryNonZeroInteger()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        velmtest::TestEnvironment env;
        writeConfig(QStringLiteral("Logfile"), text);
        globalf::LoadSettings();
        QCOMPARE(globalv::LogEnabled, expected);
    }

    void portAndModelOutsideTheirRangeKeepTheChoice()
    {
        velmtest::TestEnvironment env;
        globalv::ComPortIndex = 0;
        globalv::ControllerModelIndex = 1;
        writeConfig(QStringLiteral("COM_Index"), QStringLiteral("7"));
        writeConfig(QStringLiteral("Controller"), QStringLiteral("-3"));
        globalf::LoadSettings();
        QCOMPARE(globalv::ComPortIndex, 0);
        QCOMPARE(globalv::ControllerModelIndex, 1);
    }

    void sensorFactorIsWrittenInTheLocaleFormat_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English") << "en_US" << 5.5 << "5.500";
        QTest::newRow("German") << "de_DE" << 5.5 << "5,500";
        QTest::newRow("German large") << "de_DE" << 1234.5678 << "1234,568";
        QTest::newRow("English small") << "en_US" << 0.0004 << "0.000";
    }
    void sensorFactorIsWrittenInTheLocaleFormat()
    {
        QFETCH(QString, localeName);
        QFETCH(double, factor);
        QFETCH(QString, expected);
        velmtest::TestEnvironment env;
        QLocale::setDefault(QLocale(localeName));
        globalv::SensorFactor = factor;
        globalf::SaveSettings();
        QLocale::setDefault(QLocale::c());
        QCOMPARE(readConfig(QStringLiteral("KS_KL")), expected);
    }

    void sensorFactorIsReadUnderEitherSeparator_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("German reads its own") << "de_DE" << "5,500" << 5.5;
        QTest::newRow("English reads its own") << "en_US" << "5.500" << 5.5;
        // Written before the regional settings changed: still the same factor, not 5500.
        QTest::newRow("German reads English") << "de_DE" << "5.500" << 5.5;
        QTest::newRow("English reads German") << "en_US" << "5,500" << 5.5;
        QTest::newRow("plain default") << "de_DE" << "6" << 6.0;
    }
    void sensorFactorIsReadUnderEitherSeparator()
    {
        QFETCH(QString, localeName);
        QFETCH(QString, text);
        QFETCH(double, expected);
        velmtest::TestEnvironment env;
        QLocale::setDefault(QLocale(localeName));
        writeConfig(QStringLiteral("KS_KL"), text);
        globalf::LoadSettings();
        QLocale::setDefault(QLocale::c());
        QCOMPARE(globalv::SensorFactor, expected);
        QVERIFY(env.messages.isEmpty());
    }

    void garbledSensorFactorKeepsTheFactorAndLoadsTheRest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("letters") << "abc";
        QTest::newRow("two separators") << "1.234,5";
        QTest::newRow("zero would divide by zero") << "0,000";
        QTest::newRow("negative") << "-2.5";
    }
    void garbledSensorFactorKeepsTheFactorAndLoadsTheRest()
    {
        QFETCH(QString, text);
        velmtest::TestEnvironment env;
        env.expectError(QStringLiteral("Der gespeicherte Sensorfaktor"));
        globalv::SensorFactor = 4.25;
        writeConfig(QStringLiteral("KS_KL"), text);
        writeConfig(QStringLiteral("Time_Paused"), QStringLiteral("7"));
        globalf::LoadSettings();
        QCOMPARE(globalv::SensorFactor, 4.25);
        QCOMPARE(globalv::PauseSeconds, 7);
        QCOMPARE(env.messages.size(), 1);
        QVERIFY(env.messages[0].text.startsWith(QStringLiteral("\r\nDer gespeicherte Sensorfaktor")));
        QCOMPARE(env.messages[0].kind, globalf::MessageKind::Error);
    }

    void saveWritesAllTwelveValuesAndLoadsBack()
    {
        velmtest::TestEnvironment env;
        globalv::UserName = QStringLiteral("Trainer \"Max\" / Müller");
        globalv::StartOffline = false;
        globalv::BackupEnabled = false;
        globalv::ReorgEnabled = true;
        globalv::LogEnabled = true;
        globalv::SoundEnabled = false;
        globalv::SensorZero = 1000;
        globalv::SensorFactor = 6.0;
        globalv::SensorSensitivity = 42;
        globalv::PauseSeconds = 10;
        globalv::ComPortIndex = 0;
        globalv::ControllerModelIndex = 1;
        globalf::SaveSettings();

        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brelt"), QStringLiteral("VELM Basis"));
        raw.beginGroup(QStringLiteral("Config"));
        QCOMPARE(raw.childKeys().size(), 12);
        QCOMPARE(raw.value(QStringLiteral("Offline")).toString(), QStringLiteral("0"));
        QCOMPARE(raw.value(QStringLiteral("Logfile")).toString(), QStringLiteral("1"));
        QCOMPARE(raw.value(QStringLiteral("KS_Zero")).toString(), QStringLiteral("1000"));
        QVERIFY(raw.fileName().endsWith(QStringLiteral("Brelt/VELM Basis.conf")));
        raw.endGroup();

        globalv::resetToDefaults();
        globalf::LoadSettings();
        QCOMPARE(globalv::UserName, QStringLiteral("Trainer \"Max\" / Müller"));
        QCOMPARE(globalv::StartOffline, false);
        QCOMPARE(globalv::BackupEnabled, false);
        QCOMPARE(globalv::LogEnabled, true);
        QCOMPARE(globalv::SoundEnabled, false);
        QCOMPARE(globalv::SensorZero, 1000);
        QCOMPARE(globalv::SensorSensitivity, 42);
        QCOMPARE(globalv::PauseSeconds, 10);
        QCOMPARE(globalv::ComPortIndex, 0);
        QCOMPARE(globalv::ControllerModelIndex, 1);
    }

    void windowPositionsRoundTripAndFallBack()
    {
        velmtest::TestEnvironment env;
        QWidget window;
        globalf::SaveFormPosition(QStringLiteral("ZFFX"), QStringLiteral("ZFFY"), 120, 80);
        globalf::RestoreFormPosition(window, QStringLiteral("ZFFX"), QStringLiteral("ZFFY"), 5, 6);
        QCOMPARE(window.pos(), QPoint(120, 80));

        registry::writeString(Key::Program, QStringLiteral("FormData"), QStringLiteral("PFX"), QStringLiteral("links"));
        globalf::RestoreFormPosition(window, QStringLiteral("PFX"), QStringLiteral("PFY"), 33, 44);
        QCOMPARE(window.pos(), QPoint(33, 44));
    }

    void makerKeyIsItsOwnFile()
    {
        velmtest::TestEnvironment env;
        registry::writeString(Key::Maker, QStringLiteral("Config"), QStringLiteral("Datadir"), QStringLiteral("/srv/Daten"));
        QVERIFY(registry::fileName(Key::Maker).endsWith(QStringLiteral("/Brelt.conf")));
        QVERIFY(QFile::exists(env.configDirectory() + QStringLiteral("/Brelt.conf")));
        QCOMPARE(registry::readString(Key::Program, QStringLiteral("Config"), QStringLiteral("Datadir"), QStringLiteral("none")),
                 QStringLiteral("none"));
    }
};

QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
