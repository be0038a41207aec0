/*
 * Checks each setting against its range, loads the settings from the program's store, writes them
 * back, and implements the setters of the four concern objects. A load goes through CheckedReader.
 * It turns each stored text into a value or its default, and notes one SettingReplacement for each
 * value it could not take. Only after every value is decided does load pass them to the setters,
 * and then it logs the replacements. The setters share the change and changeChecked helpers: a
 * signal fires only on a real change, and an out-of-range value is refused with a warning. save
 * writes the in-memory values back, and resetToDefaults runs the same setters with the defaults.
 */
#include "shared/settings.h"

#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/registry.h"

#include <QLocale>
#include <QLoggingCategory>
#include <cmath>
#include <optional>

namespace velm {

// Category of both the refused-setter warnings and the replacement lines of load; the action log
// gets the replacement lines separately through globalf::WriteLog.
Q_LOGGING_CATEGORY(lcSettings, "velm.settings")


// ---- Ranges -----------------------------------------------------------------------------------

bool IsValidSensorFactor(double factor)
{
    // NaN and both infinities are refused here, whatever the bounds.
    return std::isfinite(factor) && factor >= limits::SensorFactorMin && factor <= limits::SensorFactorMax;
}

bool IsValidSensorZero(int zero)
{
    // -1 is the only negative that passes, as the marker isCalibrated tests; -2 is refused.
    return zero == limits::SensorZeroNeverCalibrated || (zero >= 0 && zero <= limits::SensorZeroMax);
}

bool IsValidPauseSeconds(int seconds)
{
    return seconds >= limits::PauseSecondsMin && seconds <= limits::PauseSecondsMax;
}

bool IsValidSensitivity(int sensitivity)
{
    return sensitivity >= limits::SensitivityMin && sensitivity <= limits::SensitivityMax;
}

bool IsValidPortIndex(int index)
{
    return index >= 0 && index <= limits::PortIndexMax;
}

bool IsValidModelIndex(int index)
{
    return index >= 0 && index <= limits::ModelIndexMax;
}

bool IsValidClubPort(int port)
{
    return port >= limits::ClubPortMin && port <= limits::ClubPortMax;
}

namespace {
// Printable code points only: no control characters, no line breaks, nothing a damaged file
// turned into the replacement character.
bool hasOnlyPrintable(const QString &text)
{
    // toUcs4 joins surrogate pairs, so a character outside the basic plane is tested as one code
    // point. An empty text passes.
    for (const char32_t c : text.toUcs4())
        if (!QChar::isPrint(c) || c == QChar::ReplacementCharacter)
            return false;
    return true;
}
} // namespace

bool IsValidClubText(const QString &text)
{
    // Length is measured after trimming. For example, 260 characters with 10 surrounding blanks
    // pass as 250, the form the setters and load keep.
    const QString trimmed = text.trimmed();
    return trimmed.size() <= limits::ClubTextMaxLength && hasOnlyPrintable(trimmed);
}

QString CheckClubDatabaseInput(const ClubDatabaseInput &input, ClubDatabaseValues &values, ClubDatabaseField *field)
{
    // Returns an empty string for an acceptable text, else the message naming the field by its
    // caption.
    auto textProblem = [](const QString &text, const QString &caption) -> QString {
        const QString trimmed = text.trimmed();
        if (trimmed.size() > limits::ClubTextMaxLength)
            return QStringLiteral("\r\nDer Eintrag „%1“ der Vereinsdatenbank ist zu lang (höchstens %2 Zeichen).")
                .arg(caption)
                .arg(limits::ClubTextMaxLength);
        if (!hasOnlyPrintable(trimmed))
            return QStringLiteral("\r\nDer Eintrag „%1“ der Vereinsdatenbank enthält Steuerzeichen.").arg(caption);
        return {};
    };
    bool isNumber = false;
    // Trimmed first, so " 5432 " gives 5432; "54a" and a number beyond int range leave isNumber
    // false and get the port message.
    const int port = input.port.trimmed().toInt(&isNumber);
    QString problem;
    ClubDatabaseField at = ClubDatabaseField::None;
    // The checks run host, port, database, user and stop at the first problem, so only that field
    // is reported; values is written only when every check passes, otherwise the caller's values
    // stay as they were.
    if (problem = textProblem(input.host, QStringLiteral("Server")); !problem.isEmpty()) {
        at = ClubDatabaseField::Host;
    } else if (!isNumber || !IsValidClubPort(port)) {
        problem = QStringLiteral("\r\nDer Port der Vereinsdatenbank muss eine ganze Zahl von %1 bis %2 sein.")
                      .arg(limits::ClubPortMin)
                      .arg(limits::ClubPortMax);
        at = ClubDatabaseField::Port;
    } else if (problem = textProblem(input.database, QStringLiteral("Datenbank")); !problem.isEmpty()) {
        at = ClubDatabaseField::Database;
    } else if (input.enabled && input.database.trimmed().isEmpty()) {
        problem = QStringLiteral("\r\nBitte den Namen der Vereinsdatenbank unter „Datenbank“ angeben.");
        at = ClubDatabaseField::Database;
    } else if (problem = textProblem(input.user, QStringLiteral("Benutzer")); !problem.isEmpty()) {
        at = ClubDatabaseField::User;
    } else {
        // The same rules as ClubDatabaseSettings::setValues, so values filled here are accepted by
        // it.
        values = {input.enabled, input.host.trimmed(), port, input.database.trimmed(), input.user.trimmed()};
    }
    // field may be null; on success it is set to None.
    if (field)
        *field = at;
    return problem;
}

QString SettingReplacement::logText() const
{
    // The four-argument arg fills %1 to %4 in one pass, so a percent sign followed by a digit
    // inside the stored text is not taken as a placeholder.
    return QStringLiteral("Ausführen : [Fehler] Einstellung %1 = \"%2\" ungültig (%3), verwendet: %4")
        .arg(key, found, reason, used);
}

namespace {

// Section names in the store; CheckedReader starts in the first and load switches it to the
// second.
const QString kConfig = QStringLiteral("Config");
const QString kClubDatabase = QStringLiteral("Vereinsdatenbank");

// Stored text as it may appear in one log line: binary junk escaped, a long text shortened.
QString printable(const QString &text)
{
    // Counts UTF-16 units: a 100-unit text shows its first 40 followed by "… (100 Zeichen)".
    constexpr int MaxShown = 40;
    QString shown;
    int count = 0;
    for (const QChar c : text) {
        if (count == MaxShown) {
            shown += QStringLiteral("… (%1 Zeichen)").arg(text.size());
            break;
        }
        if (c.isPrint() && c != QChar::ReplacementCharacter) {
            shown += c;
        } else {
            const bool byte = c.unicode() <= 0xFF;
            shown += (byte ? QStringLiteral("\\x") : QStringLiteral("\\u"))
                     + QString::number(c.unicode(), 16).toUpper().rightJustified(byte ? 2 : 4, QLatin1Char('0'));
        }
        ++count;
    }
    return shown;
}

QString rangeText(int low, int high)
{
    return QStringLiteral("erlaubt %1 bis %2").arg(low).arg(high);
}

// Stores a new value and signals it; nothing happens when the value is the same.
template <typename Owner, typename T>
void change(Owner *owner, T &member, T value, void (Owner::*signal)(T))
{
    // This early return keeps load and resetToDefaults from emitting anything for values that did
    // not change.
    if (member == value)
        return;
    member = value;
    // Emitted after the member is stored, so a slot that calls the getter sees the new value.
    Q_EMIT(owner->*signal)(value);
}

// The same for a value with a range: one outside it is refused and the value kept.
template <typename Owner, typename T>
bool changeChecked(Owner *owner, T &member, T value, bool (*valid)(T), const char *what, void (Owner::*signal)(T))
{
    if (!valid(value)) {
        // On refusal neither the member nor the signal is touched.
        qCWarning(lcSettings) << "refused" << what << value;
        return false;
    }
    change(owner, member, value, signal);
    return true;
}

// Reads one section's values and notes every one it could not take.
class CheckedReader {
public:
    // Filled in read order; load logs these and returns them.
    QVector<SettingReplacement> replaced;
    // load switches this to the club database section before its five values, and key() follows.
    QString section = kConfig;

    std::optional<QString> text(const QString &name) const
    {
        // A missing value gives nullopt, so callers take their default without an entry; a present
        // value goes on to checking.
        if (!registry::hasValue(registry::Key::Program, section, name))
            return std::nullopt;
        return registry::readString(registry::Key::Program, section, name, QString());
    }

    // The name a replacement is logged under: "Config" values by their own, others with
    // their section in front.
    QString key(const QString &name) const { return section == kConfig ? name : section + QLatin1Char('/') + name; }

    // A name of the club database: trimmed; one that is too long or holds control
    // characters is left empty.
    QString clubText(const QString &name)
    {
        // Missing gives empty without an entry; an invalid name gives empty with an entry whose
        // used value is "(leer)".
        const std::optional<QString> stored = text(name);
        if (!stored)
            return {};
        if (IsValidClubText(*stored))
            return stored->trimmed();
        replaced.push_back({key(name), printable(*stored),
                            QStringLiteral("höchstens %1 Zeichen, keine Steuerzeichen").arg(limits::ClubTextMaxLength),
                            QStringLiteral("(leer)")});
        return {};
    }

    bool flag(const QString &name, bool defaultValue)
    {
        const std::optional<QString> stored = text(name);
        if (!stored)
            return defaultValue;
        // Only a text that does not parse is logged; a stored 2 is simply on.
        const std::optional<int> value = registry::parseInteger(*stored);
        if (!value) {
            replaced.push_back({key(name), printable(*stored), QStringLiteral("erlaubt 0 oder 1"),
                                defaultValue ? QStringLiteral("1") : QStringLiteral("0")});
            return defaultValue;
        }
        // Every integer other than 0 is on, as the store has always read flags.
        return *value != 0;
    }

    int integer(const QString &name, int defaultValue, bool (*valid)(int), const QString &allowed,
                const QString &usedText = QString())
    {
        const std::optional<QString> stored = text(name);
        if (!stored)
            return defaultValue;
        const std::optional<int> value = registry::parseInteger(*stored);
        // The reason gets "keine ganze Zahl, " only when parsing failed. Time_Paused "100000" logs
        // "erlaubt 1 bis 10", while "abc" logs "keine ganze Zahl, erlaubt 1 bis 10".
        if (value && valid(*value))
            return *value;
        replaced.push_back({key(name), printable(*stored), value ? allowed : QStringLiteral("keine ganze Zahl, ") + allowed,
                            usedText.isEmpty() ? QString::number(defaultValue) : usedText});
        return defaultValue;
    }
};

// The used text logged whenever the zero point falls back to -1.
const QString kNeverCalibrated = QStringLiteral("-1 (nicht kalibriert)");

} // namespace

// ---- GeneralSettings --------------------------------------------------------------------------

void GeneralSettings::setUserName(const QString &name)
{
    // Written out rather than through change(), whose signal must take the member's own type,
    // while this signal takes const QString &. Any text is accepted, the empty one included.
    if (name == m_userName)
        return;
    m_userName = name;
    Q_EMIT userNameChanged(name);
}

void GeneralSettings::setStartOffline(bool on)
{
    change(this, m_startOffline, on, &GeneralSettings::startOfflineChanged);
}

void GeneralSettings::setBackupEnabled(bool on)
{
    change(this, m_backupEnabled, on, &GeneralSettings::backupEnabledChanged);
}

void GeneralSettings::setReorgEnabled(bool on)
{
    change(this, m_reorgEnabled, on, &GeneralSettings::reorgEnabledChanged);
}

void GeneralSettings::setLogEnabled(bool on)
{
    change(this, m_logEnabled, on, &GeneralSettings::logEnabledChanged);
}

void GeneralSettings::setSoundEnabled(bool on)
{
    change(this, m_soundEnabled, on, &GeneralSettings::soundEnabledChanged);
}

bool GeneralSettings::setPauseSeconds(int seconds)
{
    return changeChecked(this, m_pauseSeconds, seconds, IsValidPauseSeconds, "pause seconds",
                         &GeneralSettings::pauseSecondsChanged);
}

// ---- SensorSettings ---------------------------------------------------------------------------

bool SensorSettings::setZero(int zero)
{
    // -1 passes, so setting it marks the sensor as never calibrated.
    return changeChecked(this, m_zero, zero, IsValidSensorZero, "sensor zero", &SensorSettings::zeroChanged);
}

bool SensorSettings::setFactor(double factor)
{
    return changeChecked(this, m_factor, factor, IsValidSensorFactor, "sensor factor", &SensorSettings::factorChanged);
}

bool SensorSettings::setSensitivity(int sensitivity)
{
    return changeChecked(this, m_sensitivity, sensitivity, IsValidSensitivity, "sensitivity",
                         &SensorSettings::sensitivityChanged);
}

// ---- ControllerSettings -----------------------------------------------------------------------

bool ControllerSettings::setPortIndex(int index)
{
    return changeChecked(this, m_portIndex, index, IsValidPortIndex, "port index", &ControllerSettings::portIndexChanged);
}

bool ControllerSettings::setModelIndex(int index)
{
    return changeChecked(this, m_modelIndex, index, IsValidModelIndex, "model index",
                         &ControllerSettings::modelIndexChanged);
}

// ---- ClubDatabaseSettings ---------------------------------------------------------------------

bool ClubDatabaseSettings::setValues(const ClubDatabaseValues &values)
{
    // Trimmed before checking and comparing, so " db " and then "db" count as equal and the second
    // call emits nothing.
    const ClubDatabaseValues trimmed{values.enabled, values.host.trimmed(), values.port, values.database.trimmed(),
                                     values.user.trimmed()};
    // One failing part refuses the whole set: m_values stays and no signal fires.
    if (!IsValidClubText(trimmed.host) || !IsValidClubPort(trimmed.port) || !IsValidClubText(trimmed.database)
        || !IsValidClubText(trimmed.user) || (trimmed.enabled && trimmed.database.isEmpty())) {
        qCWarning(lcSettings) << "refused club database" << trimmed.enabled << trimmed.host << trimmed.port
                              << trimmed.database << trimmed.user;
        return false;
    }
    // Identical values count as success, only without a signal.
    if (trimmed == m_values)
        return true;
    m_values = trimmed;
    Q_EMIT valuesChanged(m_values);
    return true;
}

// ---- Settings ---------------------------------------------------------------------------------

Settings &Settings::instance()
{
    // A function-local static: built on first call and destroyed at program exit.
    static Settings settings;
    return settings;
}

QVector<SettingReplacement> Settings::load()
{
    CheckedReader r;
    // Without group separators, the allowed range of the factor reads "1000", not "1,000" or
    // "1.000".
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);

    // The user name is taken as stored, unchecked; a missing one is empty.
    const QString userName = r.text(QStringLiteral("Benutzer")).value_or(QString());
    const bool startOffline = r.flag(QStringLiteral("Offline"), defaults::StartOffline);
    const bool backup = r.flag(QStringLiteral("Backup"), defaults::BackupEnabled);
    const bool reorg = r.flag(QStringLiteral("Reorg"), defaults::ReorgEnabled);
    const bool log = r.flag(QStringLiteral("Logfile"), defaults::LogEnabled);
    const bool sound = r.flag(QStringLiteral("Sound"), defaults::SoundEnabled);
    // Not const: an unusable factor below can still reset it to -1.
    int zero = r.integer(QStringLiteral("KS_Zero"), defaults::SensorZero, IsValidSensorZero,
                         QStringLiteral("erlaubt -1 oder 0 bis %1").arg(limits::SensorZeroMax), kNeverCalibrated);

    double factor = defaults::SensorFactor;
    // A missing KS_KL takes the default silently and leaves the zero point as read.
    if (const std::optional<QString> stored = r.text(QStringLiteral("KS_KL"))) {
        const QString allowed = QStringLiteral("erlaubt %1 bis %2")
                                    .arg(locale.toString(limits::SensorFactorMin), locale.toString(limits::SensorFactorMax));
        std::optional<double> parsed;
        // A ConversionError counts as no result, so an unparseable factor and an out-of-range one
        // share the replacement path, differing only by "keine Zahl, ".
        try {
            parsed = globalf::ParseSensorFactor(*stored, locale);
        } catch (const ConversionError &) {
        }
        if (parsed && IsValidSensorFactor(*parsed)) {
            factor = *parsed;
        } else {
            // factor still holds the default here, so that is what the entry shows as used.
            r.replaced.push_back({QStringLiteral("KS_KL"), printable(*stored),
                                  parsed ? allowed : QStringLiteral("keine Zahl, ") + allowed,
                                  globalf::FormatSensorFactor(factor, locale)});
            // A zero point without its factor gives no grams that could be trusted: the sensor
            // counts as never calibrated, so the start asks for the configuration.
            if (zero != limits::SensorZeroNeverCalibrated) {
                // With KS_Zero 2000 and KS_KL "abc", two entries result: KS_KL with the default
                // factor, and KS_Zero 2000 replaced by -1. A zero already at -1 adds no second
                // entry.
                r.replaced.push_back({QStringLiteral("KS_Zero"), QString::number(zero),
                                      QStringLiteral("Kennlinie KS_KL unbrauchbar"), kNeverCalibrated});
                zero = limits::SensorZeroNeverCalibrated;
            }
        }
    }

    const int sensitivity = r.integer(QStringLiteral("SS_Sense"), defaults::SensorSensitivity, IsValidSensitivity,
                                      rangeText(limits::SensitivityMin, limits::SensitivityMax));
    const int pause = r.integer(QStringLiteral("Time_Paused"), defaults::PauseSeconds, IsValidPauseSeconds,
                                rangeText(limits::PauseSecondsMin, limits::PauseSecondsMax));
    const int port = r.integer(QStringLiteral("COM_Index"), defaults::ComPortIndex, IsValidPortIndex,
                               QStringLiteral("erlaubt 0 (COM1) oder 1 (COM2)"));
    const int model = r.integer(QStringLiteral("Controller"), defaults::ControllerModelIndex, IsValidModelIndex,
                                QStringLiteral("erlaubt 0 (Rarivo98) oder 1 (Zoduda99)"));

    // From here reads come from the club section, and key() puts the section in front.
    r.section = kClubDatabase;
    ClubDatabaseValues club;
    club.enabled = r.flag(QStringLiteral("Aktiv"), defaults::ClubDatabaseEnabled);
    club.host = r.clubText(QStringLiteral("Server"));
    club.port = r.integer(QStringLiteral("Port"), defaults::ClubPort, IsValidClubPort,
                          rangeText(limits::ClubPortMin, limits::ClubPortMax));
    club.database = r.clubText(QStringLiteral("Datenbank"));
    club.user = r.clubText(QStringLiteral("Benutzer"));
    // Checked after all five are read, so a database name that clubText dropped as too long also
    // ends here, giving two entries.
    if (club.enabled && club.database.isEmpty()) {
        // No database to ask for: the station keeps to its own tables rather than guess.
        r.replaced.push_back({r.key(QStringLiteral("Aktiv")), printable(r.text(QStringLiteral("Aktiv")).value_or(QString())),
                              QStringLiteral("ohne Datenbankname"), QStringLiteral("0 (lokale Tabellen)")});
        club.enabled = false;
    }

    // The setters run only after every value is decided, so listeners never see a zero point whose
    // factor is refused later. The checked setters' results go unused because each value was
    // checked while reading.
    m_general.setUserName(userName);
    m_general.setStartOffline(startOffline);
    m_general.setBackupEnabled(backup);
    m_general.setReorgEnabled(reorg);
    m_general.setLogEnabled(log);
    m_general.setSoundEnabled(sound);
    m_general.setPauseSeconds(pause);
    m_sensor.setZero(zero);
    m_sensor.setFactor(factor);
    m_sensor.setSensitivity(sensitivity);
    m_controller.setPortIndex(port);
    m_controller.setModelIndex(model);
    // setValues trims again; the already-trimmed values pass unchanged.
    m_clubDatabase.setValues(club);

    // Logged once every value is in place, so the action log follows the stored "Logfile".
    for (const SettingReplacement &replacement : std::as_const(r.replaced)) {
        const QString line = replacement.logText();
        qCWarning(lcSettings).noquote() << line;
        globalf::WriteLog(line);
    }
    // An empty result means every stored value was either taken or missing.
    return r.replaced;
}

void Settings::save() const
{
    using registry::Key;
    // Flags are written as the text "1" or "0", which flag() reads back as integers.
    auto writeFlag = [](const QString &name, bool on) {
        registry::writeString(Key::Program, kConfig, name, on ? QStringLiteral("1") : QStringLiteral("0"));
    };
    auto writeInt = [](const QString &name, int value) { registry::writeInt(Key::Program, kConfig, name, value); };
    registry::writeString(Key::Program, kConfig, QStringLiteral("Benutzer"), m_general.userName());
    writeFlag(QStringLiteral("Offline"), m_general.startOffline());
    writeFlag(QStringLiteral("Backup"), m_general.backupEnabled());
    writeFlag(QStringLiteral("Reorg"), m_general.reorgEnabled());
    writeFlag(QStringLiteral("Logfile"), m_general.logEnabled());
    writeFlag(QStringLiteral("Sound"), m_general.soundEnabled());
    // Written even when -1, so the next load keeps the sensor uncalibrated.
    writeInt(QStringLiteral("KS_Zero"), m_sensor.zero());
    registry::writeString(Key::Program, kConfig, QStringLiteral("KS_KL"), globalf::FormatSensorFactor(m_sensor.factor()));
    writeInt(QStringLiteral("SS_Sense"), m_sensor.sensitivity());
    writeInt(QStringLiteral("COM_Index"), m_controller.portIndex());
    writeInt(QStringLiteral("Controller"), m_controller.modelIndex());
    writeInt(QStringLiteral("Time_Paused"), m_general.pauseSeconds());

    const ClubDatabaseValues &club = m_clubDatabase.values();
    // All club values are written even while it is off, so they are kept for a later switch-on.
    registry::writeString(Key::Program, kClubDatabase, QStringLiteral("Aktiv"),
                          club.enabled ? QStringLiteral("1") : QStringLiteral("0"));
    registry::writeString(Key::Program, kClubDatabase, QStringLiteral("Server"), club.host);
    registry::writeInt(Key::Program, kClubDatabase, QStringLiteral("Port"), club.port);
    registry::writeString(Key::Program, kClubDatabase, QStringLiteral("Datenbank"), club.database);
    registry::writeString(Key::Program, kClubDatabase, QStringLiteral("Benutzer"), club.user);
}

void Settings::resetToDefaults()
{
    // Each setter emits only for values that differ, so resetting an object already at its
    // defaults emits nothing.
    m_general.setUserName(QString());
    m_general.setStartOffline(defaults::StartOffline);
    m_general.setBackupEnabled(defaults::BackupEnabled);
    m_general.setReorgEnabled(defaults::ReorgEnabled);
    m_general.setLogEnabled(defaults::LogEnabled);
    m_general.setSoundEnabled(defaults::SoundEnabled);
    m_general.setPauseSeconds(defaults::PauseSeconds);
    m_sensor.setZero(defaults::SensorZero);
    m_sensor.setFactor(defaults::SensorFactor);
    m_sensor.setSensitivity(defaults::SensorSensitivity);
    m_controller.setPortIndex(defaults::ComPortIndex);
    m_controller.setModelIndex(defaults::ControllerModelIndex);
    // A default ClubDatabaseValues is off with empty names and the default port, so setValues
    // accepts it.
    m_clubDatabase.setValues(ClubDatabaseValues{});
}

} // namespace velm
