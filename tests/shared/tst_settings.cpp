/*
 * Tests the settings layer: a key/section store kept in INI files below the test environment's
 * config directory, and the Settings object with its general, sensor, controller and club-database
 * parts. Most tests build a fresh velmtest::TestEnvironment, put values into the store (through
 * registry::writeString, or as raw file bytes), call load() and then check four things: the loaded
 * values, the SettingReplacement list returned for values that fell back to defaults, the expected
 * warnings and the action log. Setters are checked to return false and to leave both values and
 * signals untouched when given input outside their range. Saves are read back through QSettings or
 * the store. Order matters within each test: values must be in the store before load(), and a
 * changed default locale must be reset before any check that can return early.
 */
#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/registry.h"
#include "shared/settings.h"
#include "support/test_environment.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace velm;

using registry::Key;

// Needed so ClubDatabaseValues can be a QTest data column and be fetched with QFETCH in
// clubSetterRefusesTheWholeSet.
Q_DECLARE_METATYPE(velm::ClubDatabaseValues)

class SettingsTest : public QObject {
    Q_OBJECT

private:
    // Goes through the store's own writing, so the value is escaped as a saved setting would be;
    // it always lands in the Config section of the program key.
    static void writeConfig(const QString &name, const QString &value)
    {
        registry::writeString(Key::Program, QStringLiteral("Config"), name, value);
    }
    static QString readConfig(const QString &name)
    {
        return registry::readString(Key::Program, QStringLiteral("Config"), name, QStringLiteral("<none>"));
    }
    // The settings file as a damaged disk or a careless hand leaves it: raw bytes, not
    // what the store would have escaped.
    static void writeRawConfigFile(const QString &configDirectory, const QByteArray &lines)
    {
        // The vendor folder must exist before the file can be opened for writing.
        QDir().mkpath(configDirectory + QStringLiteral("/Brelt"));
        QFile file(configDirectory + QStringLiteral("/Brelt/VELM Basis.conf"));
        // QVERIFY inside this helper returns only from the helper, so a failed open shows as a
        // test failure while the caller still runs on.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Truncate plus the leading section header put the given lines in Config; a caller can
        // start a further section by including its own header line, as the club tests do.
        file.write("[Config]\n" + lines);
    }

private Q_SLOTS:
    // With nothing stored, load() must set every value to its default and report no replacement.
    void freshStoreGivesDefaults()
    {
        velmtest::TestEnvironment env;
        const velm::Settings &s = velm::settings();
        velm::settings().general().setStartOffline(false); // prove the load really sets every value
        velm::settings().sensor().setFactor(9.0);
        // An empty result means no stored value had to be replaced by its default.
        QVERIFY(velm::settings().load().isEmpty());
        QCOMPARE(s.general().userName(), QString());
        QCOMPARE(s.general().startOffline(), true);
        QCOMPARE(s.general().backupEnabled(), true);
        QCOMPARE(s.general().reorgEnabled(), true);
        QCOMPARE(s.general().logEnabled(), false);
        QCOMPARE(s.general().soundEnabled(), true);
        QCOMPARE(s.sensor().zero(), -1);
        QVERIFY(!s.sensor().isCalibrated());
        QCOMPARE(s.sensor().factor(), 6.0);
        QCOMPARE(s.sensor().sensitivity(), 50);
        QCOMPARE(s.general().pauseSeconds(), 2);
        QCOMPARE(s.controller().portIndex(), 1);
        QCOMPARE(s.controller().modelIndex(), 0);
        QCOMPARE(s.clubDatabase().values(), velm::ClubDatabaseValues{});
        QCOMPARE(s.clubDatabase().enabled(), false);
        QCOMPARE(s.clubDatabase().port(), 5432);
        // A fresh load collects nothing in the environment's message list.
        QVERIFY(env.messages.isEmpty());
    }

    // Table for registry::parseInteger: decimal with optional sign and leading blanks, "$" hex,
    // and rejection of anything else.
    void integerReadingRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // INT_MIN: not an integer
        // INT_MIN marks rows that must yield no value, so INT_MIN itself cannot serve as an
        // expected result here.
        const int none = std::numeric_limits<int>::min();
        QTest::newRow("decimal") << "1234" << 1234;
        QTest::newRow("leading blanks") << "   77" << 77;
        QTest::newRow("plus sign") << "+5" << 5;
        QTest::newRow("minus sign") << "-1" << -1;
        QTest::newRow("hex") << "$1F" << 31;
        QTest::newRow("hex lower case") << "$ff" << 255;
        QTest::newRow("negative hex") << "-$10" << -16;
        // Hex is read as a 32-bit pattern: all 32 bits set gives -1 in two's complement.
        QTest::newRow("hex as a 32-bit pattern") << "$FFFFFFFF" << -1;
        QTest::newRow("garbage") << "abc" << none;
        QTest::newRow("trailing garbage") << "12ab" << none;
        QTest::newRow("empty") << "" << none;
        QTest::newRow("blank only") << "   " << none;
        QTest::newRow("decimal point") << "1.5" << none;
        // This is 2^32, which needs 33 bits, so it is refused rather than wrapped.
        QTest::newRow("beyond 32 bits") << "4294967296" << none;
        QTest::newRow("largest") << "2147483647" << 2147483647;
        // A "$" with no digits after it is not a number.
        QTest::newRow("hex dollar only") << "$" << none;
    }
    void integerReadingRules()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        // An empty optional means the text was refused.
        const std::optional<int> value = registry::parseInteger(text);
        if (expected == std::numeric_limits<int>::min())
            QVERIFY(!value);
        else
            QCOMPARE(value.value_or(-999), expected);
    }

    // The integer rules apply to real settings too: " $3E8" is hex 3E8, which is 3*256 + 14*16 + 8
    // = 1000, and "+7" gives 7.
    void hexAndSignsReachTheSettings()
    {
        velmtest::TestEnvironment env;
        writeConfig(QStringLiteral("KS_Zero"), QStringLiteral(" $3E8"));
        writeConfig(QStringLiteral("Time_Paused"), QStringLiteral("+7"));
        QVERIFY(velm::settings().load().isEmpty());
        QCOMPARE(velm::settings().sensor().zero(), 1000);
        QCOMPARE(velm::settings().general().pauseSeconds(), 7);
    }

    // A stored flag counts as on for any nonzero integer, negative ones included, and a hex zero
    // counts as off.
    void flagsAreOnForEveryNonZeroInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("0") << "0" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("2") << "2" << true;
        QTest::newRow("-1") << "-1" << true;
        QTest::newRow("hex zero") << "$0" << false;
    }
    void flagsAreOnForEveryNonZeroInteger()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        velmtest::TestEnvironment env;
        // The Logfile key is the one behind logEnabled(), as the comparison below shows.
        writeConfig(QStringLiteral("Logfile"), text);
        QVERIFY(velm::settings().load().isEmpty());
        QCOMPARE(velm::settings().general().logEnabled(), expected);
    }

    // Every numeric value against what a damaged or hand-edited file may hold: each loads its
    // default, says so in the warning output and in the action log, and leaves the others alone.
    void badValuesLoadDefaultsWithALogLine_data()
    {
        // Each row gives a key, the bytes stored for it, and the text expected as the
        // replacement's "used" value.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("used");

        // The explicit length keeps all eleven bytes, including those after the embedded zero
        // byte.
        const QByteArray junk("\x01\xff\xfe\x7f\x00\x1b[2J\xc3", 11);
        // The text looks numeric but is far beyond any range, and it is long enough to test that
        // the log line gets shortened.
        const QByteArray overLong(5000, '9');
        // This local struct shadows registry::Key inside this function only; negativeIsBad says
        // whether "-5" counts as bad for that key.
        struct Key {
            const char *name;
            QString used;
            bool negativeIsBad;
        };
        // The expected text for the factor comes from the same formatter, so the rows match
        // however 6.0 is formatted.
        const QString factorDefault = globalf::FormatSensorFactor(6.0);
        const Key keys[] = {
            {"KS_Zero", QStringLiteral("-1 (nicht kalibriert)"), true},
            {"KS_KL", factorDefault, true},
            {"SS_Sense", QStringLiteral("50"), true},
            {"Time_Paused", QStringLiteral("2"), true},
            {"COM_Index", QStringLiteral("1"), true},
            {"Controller", QStringLiteral("0"), true},
            {"Offline", QStringLiteral("1"), false}, // a negative flag is on, as stored flags read
            {"Backup", QStringLiteral("1"), false},
            {"Reorg", QStringLiteral("1"), false},
            {"Sound", QStringLiteral("1"), false},
        };
        // Eight bad texts, crossed with each key. The four flags skip "-5", so the loop adds 6*8 +
        // 4*7 = 76 rows.
        const QList<QPair<const char *, QByteArray>> values = {
            {"non-numeric", "zwei"}, {"NaN", "NaN"},          {"inf", "inf"},
            {"1e-300", "1e-300"},    {"negative", "-5"},      {"huge", "99999999999999999999"},
            {"binary junk", junk},   {"over-long", overLong},
        };
        for (const Key &k : keys) {
            for (const auto &[label, text] : values) {
                // A negative number is a valid "on" for a flag, so that row would not be a fault.
                if (!k.negativeIsBad && text == "-5")
                    continue;
                // Row names are built from key and label, e.g. "KS_Zero NaN".
                QTest::addRow("%s %s", k.name, label) << QString::fromLatin1(k.name) << text << k.used;
            }
        }
        // These rows probe range edges that the generic texts miss. The zero point is refused at
        // 4096, as the setter test also shows.
        QTest::newRow("KS_Zero beyond 12 bits") << "KS_Zero" << QByteArray("4096") << "-1 (nicht kalibriert)";
        // A zero factor written with a comma separator is still out of range.
        QTest::newRow("KS_KL zero") << "KS_KL" << QByteArray("0,000") << factorDefault;
        QTest::newRow("KS_KL below 0.1") << "KS_KL" << QByteArray("0.05") << factorDefault;
        QTest::newRow("KS_KL above 1000") << "KS_KL" << QByteArray("1000.5") << factorDefault;
        // Mixing both separators is refused, not read as a grouped number.
        QTest::newRow("KS_KL two separators") << "KS_KL" << QByteArray("1.234,5") << factorDefault;
        QTest::newRow("Time_Paused 0") << "Time_Paused" << QByteArray("0") << "2";
        QTest::newRow("Time_Paused 100000") << "Time_Paused" << QByteArray("100000") << "2";
        QTest::newRow("SS_Sense 101") << "SS_Sense" << QByteArray("101") << "50";
        QTest::newRow("COM_Index 7") << "COM_Index" << QByteArray("7") << "1";
        QTest::newRow("Controller 2") << "Controller" << QByteArray("2") << "0";
        // An empty value counts as bad, not as absent.
        QTest::newRow("empty value") << "Time_Paused" << QByteArray("") << "2";
    }
    void badValuesLoadDefaultsWithALogLine()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        QFETCH(QString, used);
        velmtest::TestEnvironment env;
        // Logfile=1 switches the action log on and Benutzer sets the user name that the log line
        // carries; the key under test comes last.
        writeRawConfigFile(env.configDirectory(), "Logfile=1\nBenutzer=Trainer\n" + key.toLatin1() + '=' + stored + '\n');
        velm::Settings &s = velm::settings();
        const QString prefix = QStringLiteral("Ausführen : [Fehler] Einstellung %1 = \"").arg(key);
        // The prefix is escaped because its brackets are regex metacharacters. The test fails if
        // this warning is not emitted.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(prefix) + QStringLiteral(".*")));
        const QVector<velm::SettingReplacement> replaced = s.load();

        // Only the bad key is reported; keys that are absent take their defaults silently.
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(replaced[0].key, key);
        QCOMPARE(replaced[0].used, used);
        const QString line = replaced[0].logText();
        // The log line has the form: prefix, the stored text in quotes, then ", verwendet: " and
        // the value used.
        QVERIFY2(line.startsWith(prefix) && line.endsWith(QStringLiteral(", verwendet: ") + used), qPrintable(line));
        // With the 5000-digit row, this proves the stored text is cut short in the line.
        QVERIFY2(line.size() < 200, "a long stored text is shortened in the log");
        // Control and binary bytes must come out escaped, so every character of the line is
        // printable.
        for (const QChar c : line)
            QVERIFY2(c.isPrint(), "binary junk is escaped in the log");
        // The log file is read in the local 8-bit encoding, the way it is written.
        const QString log = QString::fromLocal8Bit(velmtest::logText());
        // Each log entry carries the user name from Benutzer and ends with CRLF.
        QVERIFY2(log.contains(QStringLiteral(" - Trainer --- ") + line + QStringLiteral("\r\n")), qPrintable(log));
        // A replacement is logged and warned about but puts nothing in the environment's message
        // list.
        QVERIFY(env.messages.isEmpty());

        // The bad value is its default, as are the absent ones; the good ones are as stored.
        QCOMPARE(s.sensor().zero(), -1);
        // The checks below show the rows leave no partial value behind: the bad key reads as its
        // default, like the absent ones.
        QCOMPARE(s.sensor().factor(), 6.0);
        QCOMPARE(s.sensor().sensitivity(), 50);
        QCOMPARE(s.general().pauseSeconds(), 2);
        QCOMPARE(s.controller().portIndex(), 1);
        QCOMPARE(s.controller().modelIndex(), 0);
        QCOMPARE(s.general().startOffline(), true);
        QCOMPARE(s.general().backupEnabled(), true);
        QCOMPARE(s.general().reorgEnabled(), true);
        QCOMPARE(s.general().soundEnabled(), true);
        QCOMPARE(s.general().logEnabled(), true);
        QCOMPARE(s.general().userName(), QStringLiteral("Trainer"));
    }

    // All values except Time_Paused are within range, so exactly one replacement is expected and
    // the rest load as stored.
    void oneBadValueLeavesTheOthersAsStored()
    {
        velmtest::TestEnvironment env;
        writeRawConfigFile(env.configDirectory(), "KS_Zero=1500\nKS_KL=4.000\nTime_Paused=100000\nSS_Sense=70\n"
                                                  "COM_Index=0\nController=1\nSound=0\n");
        // Only the warning for the out-of-range pause is expected.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".*Time_Paused.*")));
        QCOMPARE(velm::settings().load().size(), 1);
        const velm::Settings &s = velm::settings();
        QCOMPARE(s.general().pauseSeconds(), 2);
        QCOMPARE(s.sensor().zero(), 1500);
        // "4.000" with a point loads as 4.0 under the C locale that the tests restore.
        QCOMPARE(s.sensor().factor(), 4.0);
        QCOMPARE(s.sensor().sensitivity(), 70);
        QCOMPARE(s.controller().portIndex(), 0);
        QCOMPARE(s.controller().modelIndex(), 1);
        QCOMPARE(s.general().soundEnabled(), false);
    }

    // A zero point whose factor is unusable gives no trustworthy gram: the sensor counts as
    // never calibrated, which makes the start ask for the configuration.
    void unusableFactorMakesTheSensorUncalibrated_data()
    {
        // Each row pairs the valid zero point 1000 with a factor that cannot be used.
        QTest::addColumn<QString>("factor");
        QTest::newRow("1e-300") << "1e-300";
        QTest::newRow("letters") << "abc";
        QTest::newRow("negative") << "-2.5";
        QTest::newRow("inf") << "inf";
    }
    void unusableFactorMakesTheSensorUncalibrated()
    {
        QFETCH(QString, factor);
        velmtest::TestEnvironment env;
        // 1000 is valid on its own; it is refused only because the factor fails.
        writeConfig(QStringLiteral("KS_Zero"), QStringLiteral("1000"));
        writeConfig(QStringLiteral("KS_KL"), factor);
        writeConfig(QStringLiteral("Logfile"), QStringLiteral("1"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".*Einstellung KS_KL.*")));
        // The second replacement, for KS_Zero, names the factor as its cause and falls back to -1,
        // so two replacements come back in total.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".*Einstellung KS_Zero = \"1000\" ungültig "
                                                                             "\\(Kennlinie KS_KL unbrauchbar\\), "
                                                                             "verwendet: -1 \\(nicht kalibriert\\)")));
        const QVector<velm::SettingReplacement> replaced = velm::settings().load();
        QCOMPARE(replaced.size(), 2);
        // The zero point in use is -1, which is what isCalibrated() reports as false.
        QVERIFY(!velm::settings().sensor().isCalibrated());
        QCOMPARE(velm::settings().sensor().factor(), 6.0);
        // Load reports the problem only through warnings and the log.
        QVERIFY(env.messages.isEmpty());
        // The store is left as found: the next "&OK" or calibration writes good values.
        QCOMPARE(readConfig(QStringLiteral("KS_Zero")), QStringLiteral("1000"));
    }

    void settersRefuseValuesOutsideTheirRange_data()
    {
        QTest::addColumn<QString>("what");
        // A double column covers the factor; the integer setters get int(value), which is exact
        // for the whole numbers used here.
        QTest::addColumn<double>("value");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("factor 1e-300") << "factor" << 1e-300;
        // NaN and infinity are tried on the factor only, since int() of them would be undefined.
        QTest::newRow("factor NaN") << "factor" << std::nan("");
        QTest::newRow("factor inf") << "factor" << inf;
        QTest::newRow("factor 0.09") << "factor" << 0.09;
        QTest::newRow("factor 1000.1") << "factor" << 1000.1;
        QTest::newRow("zero -2") << "zero" << -2.0;
        QTest::newRow("zero 4096") << "zero" << 4096.0;
        QTest::newRow("pause 0") << "pause" << 0.0;
        QTest::newRow("pause 11") << "pause" << 11.0;
        QTest::newRow("sensitivity 101") << "sensitivity" << 101.0;
        // Port index 2 is refused, while the other tests use only 0 and 1.
        QTest::newRow("port 2") << "port" << 2.0;
        QTest::newRow("model -1") << "model" << -1.0;
    }
    void settersRefuseValuesOutsideTheirRange()
    {
        QFETCH(QString, what);
        QFETCH(double, value);
        velmtest::TestEnvironment env;
        velm::Settings &s = velm::settings();
        QSignalSpy factorSpy(&s.sensor(), &velm::SensorSettings::factorChanged);
        QSignalSpy zeroSpy(&s.sensor(), &velm::SensorSettings::zeroChanged);
        QSignalSpy pauseSpy(&s.general(), &velm::GeneralSettings::pauseSecondsChanged);
        // Every refusing setter is expected to emit a warning starting with "refused".
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused .*")));
        bool taken = true;
        if (what == QLatin1String("factor"))
            taken = s.sensor().setFactor(value);
        else if (what == QLatin1String("zero"))
            taken = s.sensor().setZero(int(value));
        else if (what == QLatin1String("pause"))
            taken = s.general().setPauseSeconds(int(value));
        else if (what == QLatin1String("sensitivity"))
            taken = s.sensor().setSensitivity(int(value));
        else if (what == QLatin1String("port"))
            taken = s.controller().setPortIndex(int(value));
        else
            taken = s.controller().setModelIndex(int(value));
        // A refusing setter returns false and must leave all six values at their defaults.
        QVERIFY(!taken);
        QCOMPARE(s.sensor().factor(), 6.0);
        QCOMPARE(s.sensor().zero(), -1);
        QCOMPARE(s.general().pauseSeconds(), 2);
        QCOMPARE(s.sensor().sensitivity(), 50);
        QCOMPARE(s.controller().portIndex(), 1);
        QCOMPARE(s.controller().modelIndex(), 0);
        // A refusal emits no change signal.
        QCOMPARE(factorSpy.count() + zeroSpy.count() + pauseSpy.count(), 0);
    }

    void changesAreSignalledOnce()
    {
        velmtest::TestEnvironment env;
        velm::SensorSettings &sensor = velm::settings().sensor();
        QSignalSpy zeroSpy(&sensor, &velm::SensorSettings::zeroChanged);
        QSignalSpy factorSpy(&sensor, &velm::SensorSettings::factorChanged);
        QSignalSpy logSpy(&velm::settings().general(), &velm::GeneralSettings::logEnabledChanged);
        // Setting an equal value returns true but emits nothing, so two calls give one signal.
        QVERIFY(sensor.setZero(1000));
        QVERIFY(sensor.setZero(1000));
        QCOMPARE(zeroSpy.count(), 1);
        // The signal's first argument is the new value.
        QCOMPARE(zeroSpy.at(0).at(0).toInt(), 1000);

        // A load signals what it changed, and only that.
        writeConfig(QStringLiteral("KS_Zero"), QStringLiteral("1000"));
        writeConfig(QStringLiteral("KS_KL"), QStringLiteral("5.5"));
        writeConfig(QStringLiteral("Logfile"), QStringLiteral("0"));
        velm::settings().load();
        QCOMPARE(zeroSpy.count(), 1);
        QCOMPARE(factorSpy.count(), 1);
        QCOMPARE(factorSpy.at(0).at(0).toDouble(), 5.5);
        QCOMPARE(logSpy.count(), 0);
    }

    // The factor is saved with three decimals, the locale's decimal separator and no digit
    // grouping.
    void sensorFactorIsWrittenInTheLocaleFormat_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English") << "en_US" << 5.5 << "5.500";
        QTest::newRow("German") << "de_DE" << 5.5 << "5,500";
        QTest::newRow("German largest, no grouping") << "de_DE" << 1000.0 << "1000,000";
        QTest::newRow("English smallest") << "en_US" << 0.1 << "0.100";
    }
    void sensorFactorIsWrittenInTheLocaleFormat()
    {
        QFETCH(QString, localeName);
        QFETCH(double, factor);
        QFETCH(QString, expected);
        velmtest::TestEnvironment env;
        // The locale must be set before saving, because the saved text follows the default locale.
        QLocale::setDefault(QLocale(localeName));
        QVERIFY(velm::settings().sensor().setFactor(factor));
        globalf::SaveSettings();
        // The locale is reset before the check, since a failing QCOMPARE returns at once and would
        // leave it set for later tests.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(readConfig(QStringLiteral("KS_KL")), expected);
    }

    void sensorFactorIsReadUnderEitherSeparator_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("German reads its own") << "de_DE"
                                              << "5,500" << 5.5;
        QTest::newRow("English reads its own") << "en_US"
                                               << "5.500" << 5.5;
        // Written before the regional settings changed: still the same factor, not 5500.
        QTest::newRow("German reads English") << "de_DE"
                                              << "5.500" << 5.5;
        QTest::newRow("English reads German") << "en_US"
                                              << "5,500" << 5.5;
        // A plain integer without any separator also reads as a factor.
        QTest::newRow("plain default") << "de_DE"
                                       << "6" << 6.0;
    }
    void sensorFactorIsReadUnderEitherSeparator()
    {
        QFETCH(QString, localeName);
        QFETCH(QString, text);
        QFETCH(double, expected);
        velmtest::TestEnvironment env;
        // Loading reads the factor under the default locale's separator and also under the other
        // one.
        QLocale::setDefault(QLocale(localeName));
        writeConfig(QStringLiteral("KS_KL"), text);
        const auto replaced = velm::settings().load();
        // Reset before any check can return early, as in the save test.
        QLocale::setDefault(QLocale::c());
        QVERIFY(replaced.isEmpty());
        QCOMPARE(velm::settings().sensor().factor(), expected);
        QVERIFY(env.messages.isEmpty());
    }

    // The twelve values are six flags, the user name, zero point, factor, sensitivity, pause and
    // the two controller indices.
    void saveWritesAllTwelveValuesAndLoadsBack()
    {
        velmtest::TestEnvironment env;
        velm::Settings &s = velm::settings();
        // Quotes, a slash and an umlaut in the name test that escaping survives a save and a load.
        s.general().setUserName(QStringLiteral("Trainer \"Max\" / Müller"));
        s.general().setStartOffline(false);
        s.general().setBackupEnabled(false);
        s.general().setReorgEnabled(true);
        s.general().setLogEnabled(true);
        s.general().setSoundEnabled(false);
        s.sensor().setZero(1000);
        s.sensor().setFactor(6.0);
        s.sensor().setSensitivity(42);
        s.general().setPauseSeconds(10);
        s.controller().setPortIndex(0);
        s.controller().setModelIndex(1);
        globalf::SaveSettings();

        // Opens the same file the store uses, to see the keys exactly as written.
        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brelt"), QStringLiteral("VELM Basis"));
        raw.beginGroup(QStringLiteral("Config"));
        // Config holds exactly the twelve values, nothing more.
        QCOMPARE(raw.childKeys().size(), 12);
        // Flags are stored as "0" and "1".
        QCOMPARE(raw.value(QStringLiteral("Offline")).toString(), QStringLiteral("0"));
        QCOMPARE(raw.value(QStringLiteral("Logfile")).toString(), QStringLiteral("1"));
        QCOMPARE(raw.value(QStringLiteral("KS_Zero")).toString(), QStringLiteral("1000"));
        QVERIFY(raw.fileName().endsWith(QStringLiteral("Brelt/VELM Basis.conf")));
        raw.endGroup();

        // Resetting the in-memory values first means every checked value must come back from the
        // file.
        globalv::resetToDefaults();
        QVERIFY(s.load().isEmpty());
        QCOMPARE(s.general().userName(), QStringLiteral("Trainer \"Max\" / Müller"));
        QCOMPARE(s.general().startOffline(), false);
        QCOMPARE(s.general().backupEnabled(), false);
        QCOMPARE(s.general().logEnabled(), true);
        QCOMPARE(s.general().soundEnabled(), false);
        QCOMPARE(s.sensor().zero(), 1000);
        QCOMPARE(s.sensor().sensitivity(), 42);
        QCOMPARE(s.general().pauseSeconds(), 10);
        QCOMPARE(s.controller().portIndex(), 0);
        QCOMPARE(s.controller().modelIndex(), 1);
    }

    // ---- The club database ------------------------------------------------------------------

    // What a damaged or hand-edited group "Vereinsdatenbank" may hold: each value loads its
    // default with a log line, the others stay as stored.
    void badClubValuesLoadDefaultsWithALogLine_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("used");
        // A complete, valid set; each row then adds or swaps one bad value.
        const QByteArray good("Server=vereinsserver\nDatenbank=velm\nBenutzer=trainer\n");
        QTest::newRow("port 0") << good + "Port=0\n"
                                << "Port"
                                << "5432";
        QTest::newRow("port 65536") << good + "Port=65536\n"
                                    << "Port"
                                    << "5432";
        QTest::newRow("port not a number") << good + "Port=fünf\n"
                                           << "Port"
                                           << "5432";
        QTest::newRow("switch not a number") << good + "Aktiv=ja\n"
                                             << "Aktiv"
                                             << "0";
        // 256 characters is one more than the limit of 255.
        QTest::newRow("server 256 characters") << "Datenbank=velm\nBenutzer=trainer\nServer=" + QByteArray(256, 'h') + '\n'
                                               << "Server"
                                               << "(leer)";
        // In a quoted INI value, the "\t" escape is read back as a real tab, which is a control
        // character.
        QTest::newRow("server with a tab")
            << QByteArray("Datenbank=velm\nBenutzer=trainer\nServer=\"vereins\\tserver\"\n") << "Server"
            << "(leer)";
        QTest::newRow("user with binary junk")
            << "Server=vereinsserver\nDatenbank=velm\nBenutzer=" + QByteArray("tr\x01\xff", 4) + '\n'
            << "Benutzer"
            << "(leer)";
        // Switched on without a database: the station keeps to its own tables.
        QTest::newRow("on without database") << QByteArray("Aktiv=1\nServer=vereinsserver\nBenutzer=trainer\n") << "Aktiv"
                                             << "0 (lokale Tabellen)";
        // The damaged database name is replaced first; that leaves the switch on with no database,
        // so it is replaced second, in that order.
        QTest::newRow("on, database damaged")
            << QByteArray("Aktiv=1\nServer=vereinsserver\nBenutzer=trainer\nDatenbank=\"v\\nelm\"\n") << "Datenbank+Aktiv"
            << "0 (lokale Tabellen)";
    }
    void badClubValuesLoadDefaultsWithALogLine()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, key);
        QFETCH(QString, used);
        velmtest::TestEnvironment env;
        // The Config lines switch the log on; the section header then puts the row's lines into
        // the club group.
        writeRawConfigFile(env.configDirectory(), "Logfile=1\nBenutzer=Trainer\n[Vereinsdatenbank]\n" + lines);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Ausführen : \\[Fehler\\] Einstellung "
                                                                             "Vereinsdatenbank/.*")));
        // A second replacement brings a second warning to expect.
        if (key.contains(QLatin1Char('+')))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".*Vereinsdatenbank/.*")));
        const QVector<velm::SettingReplacement> replaced = velm::settings().load();

        // "Datenbank+Aktiv" splits into the two keys in the order they are replaced; a single key
        // gives a list of one.
        const QStringList keys = key.split(QLatin1Char('+'));
        QCOMPARE(replaced.size(), keys.size());
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(replaced[i].key, QStringLiteral("Vereinsdatenbank/") + keys[i]);
        // Only the last replacement's value used is given in the table, so only that one is
        // compared.
        QCOMPARE(replaced.last().used, used);
        const QString line = replaced.last().logText();
        for (const QChar c : line)
            QVERIFY2(c.isPrint(), "binary junk is escaped in the log");
        const QString log = QString::fromLocal8Bit(velmtest::logText());
        // The club line reaches the action log like any other setting's line.
        QVERIFY2(log.contains(line + QStringLiteral("\r\n")), qPrintable(log));
        QVERIFY(env.messages.isEmpty());

        const velm::ClubDatabaseSettings &club = velm::settings().clubDatabase();
        QVERIFY(!club.enabled());
        QCOMPARE(club.port(), 5432);
        // A replaced host or user reads as empty; otherwise it keeps the stored text.
        QCOMPARE(club.host(), keys.contains(QStringLiteral("Server")) ? QString() : QStringLiteral("vereinsserver"));
        QCOMPARE(club.user(), keys.contains(QStringLiteral("Benutzer")) ? QString() : QStringLiteral("trainer"));
        // The group is left as found: only "&OK" writes it.
        QVERIFY(registry::hasValue(Key::Program, QStringLiteral("Vereinsdatenbank"), keys.first()));
    }

    void clubValuesAreSavedInTheirGroupAndLoadBack()
    {
        // Saving writes the club values to their own group, and loading trims them and accepts
        // boundary values.
        velmtest::TestEnvironment env;
        velm::Settings &s = velm::settings();
        QSignalSpy changed(&s.clubDatabase(), &velm::ClubDatabaseSettings::valuesChanged);
        // 255 is the longest accepted length. The trailing blank added below is trimmed away, so
        // the limit is checked after trimming.
        const QString longest(255, QLatin1Char('d'));
        // The fields are, in order: enabled, host, port, database, user. The host's blanks are
        // trimmed as it is taken.
        QVERIFY(s.clubDatabase().setValues({true, QStringLiteral("  vereinsserver "), 65535, longest + QStringLiteral(" "),
                                            QStringLiteral("Trainer Müller")}));
        // One signal for the whole set, not one per field.
        QCOMPARE(changed.count(), 1);
        globalf::SaveSettings();

        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brelt"), QStringLiteral("VELM Basis"));
        raw.beginGroup(QStringLiteral("Vereinsdatenbank"));
        // The group holds exactly its five values.
        QCOMPARE(raw.childKeys().size(), 5);
        QCOMPARE(raw.value(QStringLiteral("Aktiv")).toString(), QStringLiteral("1"));
        QCOMPARE(raw.value(QStringLiteral("Server")).toString(), QStringLiteral("vereinsserver"));
        QCOMPARE(raw.value(QStringLiteral("Port")).toString(), QStringLiteral("65535"));
        QCOMPARE(raw.value(QStringLiteral("Datenbank")).toString(), longest);
        raw.endGroup();
        // Club values never spill into the Config section.
        QVERIFY(!raw.contains(QStringLiteral("Config/Aktiv")));

        // Resetting to the default values in memory first means the load below must restore
        // everything from the file.
        QVERIFY(s.clubDatabase().setValues({}));
        QVERIFY(s.load().isEmpty());
        QCOMPARE(s.clubDatabase().values(), (velm::ClubDatabaseValues{true, QStringLiteral("vereinsserver"), 65535, longest,
                                                                      QStringLiteral("Trainer Müller")}));

        // Blanks around a hand-edited value are no fault.
        registry::writeString(Key::Program, QStringLiteral("Vereinsdatenbank"), QStringLiteral("Server"),
                              QStringLiteral("  10.0.0.5 "));
        // A value with blanks around it loads trimmed and is not reported as a replacement.
        QVERIFY(s.load().isEmpty());
        QCOMPARE(s.clubDatabase().host(), QStringLiteral("10.0.0.5"));
    }

    void clubSetterRefusesTheWholeSet_data()
    {
        QTest::addColumn<velm::ClubDatabaseValues>("values");
        // A database name of blanks only counts as missing once trimmed, so the switch-on is
        // refused.
        QTest::newRow("on without database")
            << velm::ClubDatabaseValues{true, QStringLiteral("h"), 5432, QStringLiteral("  "), {}};
        QTest::newRow("port 0") << velm::ClubDatabaseValues{false, {}, 0, {}, {}};
        QTest::newRow("port 65536") << velm::ClubDatabaseValues{false, {}, 65536, {}, {}};
        QTest::newRow("line break in user") << velm::ClubDatabaseValues{false, {}, 5432, {}, QStringLiteral("a\nb")};
        QTest::newRow("host 256") << velm::ClubDatabaseValues{false, QString(256, QLatin1Char('h')), 5432, {}, {}};
    }
    void clubSetterRefusesTheWholeSet()
    {
        QFETCH(velm::ClubDatabaseValues, values);
        velmtest::TestEnvironment env;
        velm::ClubDatabaseSettings &club = velm::settings().clubDatabase();
        // A known, valid set to compare against after the refusal.
        const velm::ClubDatabaseValues before{false, QStringLiteral("alt"), 5433, QStringLiteral("velm"), {}};
        QVERIFY(club.setValues(before));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused club database.*")));
        // A single bad field refuses the whole set, so no field changes.
        QVERIFY(!club.setValues(values));
        QCOMPARE(club.values(), before);
    }

    // The dialog's check of typed values: the message and the field it is about.
    void clubInputIsCheckedAsTyped_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("message"); // empty: taken
        QTest::addColumn<int>("field");
        // The message begins with CRLF, as every message in this table does.
        const QString portMessage = QStringLiteral(
            "\r\nDer Port der Vereinsdatenbank muss eine ganze Zahl von 1 bis 65535 sein.");
        // The field is stored as an int so it fits a plain data column.
        const int port = int(velm::ClubDatabaseField::Port);
        QTest::newRow("server, all given") << true << "vereinsserver"
                                           << "5432"
                                           << "velm"
                                           << "trainer"
                                           << "" << 0;
        // An empty host and user are accepted, leaving them to the client library's defaults.
        QTest::newRow("server, defaults of the client library") << true << ""
                                                                << "5432"
                                                                << "velm"
                                                                << ""
                                                                << "" << 0;
        // The port text is trimmed before it is read, so " 1 " gives 1.
        QTest::newRow("port 1 with blanks") << true << "h"
                                            << " 1 "
                                            << "velm"
                                            << ""
                                            << "" << 0;
        QTest::newRow("port 65535") << true << "h"
                                    << "65535"
                                    << "velm"
                                    << ""
                                    << "" << 0;
        QTest::newRow("port 0") << true << "h"
                                << "0"
                                << "velm"
                                << "" << portMessage << port;
        QTest::newRow("port 65536") << true << "h"
                                    << "65536"
                                    << "velm"
                                    << "" << portMessage << port;
        QTest::newRow("port empty") << true << "h"
                                    << ""
                                    << "velm"
                                    << "" << portMessage << port;
        QTest::newRow("port letters") << true << "h"
                                      << "54a"
                                      << "velm"
                                      << "" << portMessage << port;
        // The port is checked even when the club database is switched off.
        QTest::newRow("port of a switched-off server") << false << "h"
                                                       << "-1"
                                                       << ""
                                                       << "" << portMessage << port;
        QTest::newRow("server without database") << true << "h"
                                                 << "5432"
                                                 << "   "
                                                 << ""
                                                 << "\r\nBitte den Namen der Vereinsdatenbank unter „Datenbank“ angeben."
                                                 << int(velm::ClubDatabaseField::Database);
        // Switched off, an empty database name is no fault.
        QTest::newRow("local tables need no database") << false << ""
                                                       << "5432"
                                                       << ""
                                                       << ""
                                                       << "" << 0;
        QTest::newRow("tab in server") << true << "vereins\tserver"
                                       << "5432"
                                       << "velm"
                                       << ""
                                       << "\r\nDer Eintrag „Server“ der Vereinsdatenbank enthält Steuerzeichen."
                                       << int(velm::ClubDatabaseField::Host);
        QTest::newRow("user too long")
            << true << "h"
            << "5432"
            << "velm" << QString(256, QLatin1Char('u'))
            << "\r\nDer Eintrag „Benutzer“ der Vereinsdatenbank ist zu lang (höchstens 255 Zeichen)."
            << int(velm::ClubDatabaseField::User);
    }
    void clubInputIsCheckedAsTyped()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, message);
        QFETCH(int, field);
        // The values are preset with a marker host, to show that a refused input writes nothing
        // into them.
        velm::ClubDatabaseValues values{false, QStringLiteral("unchanged"), 1, {}, {}};
        velm::ClubDatabaseField at = velm::ClubDatabaseField::Host;
        // The function returns the message (empty when the input is taken) and reports the field
        // concerned through the pointer.
        QCOMPARE(velm::CheckClubDatabaseInput({enabled, host, port, database, user}, values, &at), message);
        QCOMPARE(int(at), field);
        if (message.isEmpty()) {
            // On success, the texts are stored trimmed and the port as an integer: " 1 " gives 1.
            QCOMPARE(values, (velm::ClubDatabaseValues{enabled, host.trimmed(), port.trimmed().toInt(), database.trimmed(),
                                                       user.trimmed()}));
        } else {
            QCOMPARE(values.host, QStringLiteral("unchanged"));
        }
    }

    // An administrator's defaults for every account (XDG_CONFIG_DIRS, /etc/xdg) apply where the
    // user's own file says nothing; an earlier folder counts before a later one, the user's
    // changes go to the user's file only, and each key reads only its own files.
    void administratorsDefaultsUnderTheUsersOwn()
    {
        velmtest::TestEnvironment env;
        QTemporaryDir first;
        QTemporaryDir later;
        // The old value is kept so the guard can put it back.
        const QByteArray oldDirs = qgetenv("XDG_CONFIG_DIRS");
        // A relative entry sits between the two absolute folders; only the absolute ones are
        // expected to count.
        qputenv("XDG_CONFIG_DIRS", (first.path() + QStringLiteral(":relative/ignored:") + later.path()).toLocal8Bit());
        // The scope guard restores the variable even when a check returns early.
        const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_DIRS", oldDirs); });
        // QVERIFY in the lambda returns only from the lambda.
        const auto write = [](const QString &file, const QByteArray &text) {
            QDir().mkpath(QFileInfo(file).path());
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        const QString firstProgram = first.filePath(QStringLiteral("Brelt/VELM Basis.conf"));
        const QString laterProgram = later.filePath(QStringLiteral("Brelt/VELM Basis.conf"));
        // The first folder sets COM_Index, Time_Paused and a club port.
        write(firstProgram, "[Config]\nCOM_Index=0\nTime_Paused=5\n[Vereinsdatenbank]\nPort=6543\n");
        // The later folder disagrees on COM_Index and adds SS_Sense.
        write(laterProgram, "[Config]\nCOM_Index=1\nSS_Sense=70\n");
        // The maker key's "Config" is another section than the program's of the same name.
        write(first.filePath(QStringLiteral("Brelt.conf")), "[Config]\nDBInstallDir=/srv/velm/Daten\nKS_Zero=1234\n");
        // The user's own value should win over both folders.
        writeConfig(QStringLiteral("Time_Paused"), QStringLiteral("3"));

        QVERIFY(velm::settings().load().isEmpty());
        const velm::Settings &s = velm::settings();
        QCOMPARE(s.controller().portIndex(), 0); // the first folder before the later one
        QCOMPARE(s.general().pauseSeconds(), 3); // the user's own before any default
        QCOMPARE(s.sensor().sensitivity(), 70);  // a later folder where the first says nothing
        QCOMPARE(s.clubDatabase().port(), 6543); // every section of the key
        QCOMPARE(s.sensor().zero(), -1);         // not the maker key's KS_Zero
        QCOMPARE(registry::readString(Key::Maker, QStringLiteral("Config"), QStringLiteral("DBInstallDir"), QString()),
                 QStringLiteral("/srv/velm/Daten"));
        QVERIFY(registry::hasValue(Key::Program, QStringLiteral("Config"), QStringLiteral("SS_Sense")));
        // The names merge the user's file and both folders without repeats; the club group's Port
        // is in another section and is not listed.
        QStringList names = registry::valueNames(Key::Program, QStringLiteral("Config"));
        names.sort();
        QCOMPARE(names, (QStringList{"COM_Index", "SS_Sense", "Time_Paused"}));

        QFile firstFile(firstProgram);
        QVERIFY(firstFile.open(QIODevice::ReadOnly));
        // The administrator's file is read before saving, so the comparison shows the save left it
        // byte for byte unchanged.
        const QByteArray firstBefore = firstFile.readAll();
        firstFile.close();
        velm::settings().controller().setPortIndex(1);
        velm::settings().save();
        QVERIFY(firstFile.open(QIODevice::ReadOnly));
        QCOMPARE(firstFile.readAll(), firstBefore);
        // The user's file is read directly as INI, apart from the store.
        QSettings user(env.configDirectory() + QStringLiteral("/Brelt/VELM Basis.conf"), QSettings::IniFormat);
        // The changed port index goes to the user's file.
        QCOMPARE(user.value(QStringLiteral("Config/COM_Index")).toString(), QStringLiteral("1"));
        // A default the user did not change stays the administrator's, to follow a later change.
        QVERIFY(!user.contains(QStringLiteral("Config/SS_Sense")));
        // The club port comes only from the administrator, so it is not copied either.
        QVERIFY(!user.contains(QStringLiteral("Vereinsdatenbank/Port")));
        // A value with no administrator default is written with its current value.
        QCOMPARE(user.value(QStringLiteral("Config/Backup")).toString(), QStringLiteral("1"));
        // Taking the user's own value away shows the administrator's again.
        registry::deleteValue(Key::Program, QStringLiteral("Config"), QStringLiteral("Time_Paused"));
        QCOMPARE(readConfig(QStringLiteral("Time_Paused")), QStringLiteral("5"));
    }

    void makerKeyIsItsOwnFile()
    {
        velmtest::TestEnvironment env;
        // The maker key writes to a file of its own directly under the config directory.
        registry::writeString(Key::Maker, QStringLiteral("Config"), QStringLiteral("Datadir"), QStringLiteral("/srv/Daten"));
        QVERIFY(registry::fileName(Key::Maker).endsWith(QStringLiteral("/Brelt.conf")));
        QVERIFY(QFile::exists(env.configDirectory() + QStringLiteral("/Brelt.conf")));
        // A value in the maker key is not visible through the program key, even under the same
        // section name.
        QCOMPARE(registry::readString(Key::Program, QStringLiteral("Config"), QStringLiteral("Datadir"),
                                      QStringLiteral("none")),
                 QStringLiteral("none"));
    }
};

// QTEST_MAIN creates the application object and runs every private slot. The .moc include is
// needed because Q_OBJECT is declared in this .cpp.
QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
