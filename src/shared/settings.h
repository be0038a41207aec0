#pragma once

#include <QObject>
#include <QString>
#include <QVector>

namespace velm {

// The program's settings as one object, split by concern. Every value is checked against its
// range when it is read from the store and when it is set; a stored value outside its range
// never reaches the program: it is replaced by its default and the replacement is logged.
// Setters only change memory; save() writes the store (the settings dialog's "&OK").

namespace limits {
inline constexpr double SensorFactorMin = 0.1; // raw level units per gram
inline constexpr double SensorFactorMax = 1000.0;
inline constexpr int SensorZeroNeverCalibrated = -1;
inline constexpr int SensorZeroMax = 4095; // the converter's 12 bits
inline constexpr int PauseSecondsMin = 1;
inline constexpr int PauseSecondsMax = 10;
inline constexpr int SensitivityMin = 0;
inline constexpr int SensitivityMax = 100;
inline constexpr int PortIndexMax = 1;  // 0 COM1, 1 COM2
inline constexpr int ModelIndexMax = 1; // 0 Rarivo98, 1 Zoduda99
inline constexpr int ClubPortMin = 1;
inline constexpr int ClubPortMax = 65535;
inline constexpr int ClubTextMaxLength = 255; // server, database and user names
} // namespace limits

namespace defaults {
inline constexpr bool StartOffline = true;
inline constexpr bool BackupEnabled = true;
inline constexpr bool ReorgEnabled = true;
inline constexpr bool LogEnabled = false;
inline constexpr bool SoundEnabled = true;
inline constexpr int SensorZero = limits::SensorZeroNeverCalibrated;
inline constexpr double SensorFactor = 6.0;
inline constexpr int SensorSensitivity = 50;
inline constexpr int PauseSeconds = 2;
inline constexpr int ComPortIndex = 1;
inline constexpr int ControllerModelIndex = 0;
inline constexpr bool ClubDatabaseEnabled = false; // this station's own tables
inline constexpr int ClubPort = 5432;              // PostgreSQL's own
} // namespace defaults

// Finite and within 0.1 to 1000 units per gram.
bool IsValidSensorFactor(double factor);
// -1 (never calibrated) or a raw level of 0 to 4095.
bool IsValidSensorZero(int zero);
bool IsValidPauseSeconds(int seconds);
bool IsValidSensitivity(int sensitivity);
bool IsValidPortIndex(int index);
bool IsValidModelIndex(int index);
bool IsValidClubPort(int port);
// A server, database or user name: at most 255 characters, no control characters. Surrounding
// blanks do not count; the setters and the load trim them away.
bool IsValidClubText(const QString &text);

// One stored value that a load did not take.
struct SettingReplacement {
    QString key;    // the value's name in section "Config", e.g. "KS_KL", or "Vereinsdatenbank/Port"
    QString found;  // the stored text, shortened and with unprintable characters escaped
    QString reason; // why it was not taken, e.g. "erlaubt 1 bis 10"
    QString used;   // the value used instead
    // "Ausführen : [Fehler] Einstellung Time_Paused = "100000" ungültig (erlaubt 1 bis 10), verwendet: 2"
    QString logText() const;
};

// User name, start mode, backup, reorganisation, log, sound and the pause between attempts.
class GeneralSettings : public QObject {
    Q_OBJECT
public:
    QString userName() const { return m_userName; }
    bool startOffline() const { return m_startOffline; }
    bool backupEnabled() const { return m_backupEnabled; }
    bool reorgEnabled() const { return m_reorgEnabled; }
    bool logEnabled() const { return m_logEnabled; }
    bool soundEnabled() const { return m_soundEnabled; }
    int pauseSeconds() const { return m_pauseSeconds; }

    void setUserName(const QString &name);
    void setStartOffline(bool on);
    void setBackupEnabled(bool on);
    void setReorgEnabled(bool on);
    void setLogEnabled(bool on);
    void setSoundEnabled(bool on);
    // Refuses a value outside 1 to 10 (returns false, keeps the value).
    bool setPauseSeconds(int seconds);

Q_SIGNALS:
    void userNameChanged(const QString &name);
    void startOfflineChanged(bool on);
    void backupEnabledChanged(bool on);
    void reorgEnabledChanged(bool on);
    void logEnabledChanged(bool on);
    void soundEnabledChanged(bool on);
    void pauseSecondsChanged(int seconds);

private:
    QString m_userName;
    bool m_startOffline = defaults::StartOffline;
    bool m_backupEnabled = defaults::BackupEnabled;
    bool m_reorgEnabled = defaults::ReorgEnabled;
    bool m_logEnabled = defaults::LogEnabled;
    bool m_soundEnabled = defaults::SoundEnabled;
    int m_pauseSeconds = defaults::PauseSeconds;
};

// Zero point and factor that turn raw levels into grams, and the shot sensor's sensitivity.
class SensorSettings : public QObject {
    Q_OBJECT
public:
    int zero() const { return m_zero; }
    double factor() const { return m_factor; }
    int sensitivity() const { return m_sensitivity; }
    // False while the zero point has never been measured (-1).
    bool isCalibrated() const { return m_zero != limits::SensorZeroNeverCalibrated; }

    // Each refuses a value outside its range (returns false, keeps the value).
    bool setZero(int zero);
    bool setFactor(double factor);
    bool setSensitivity(int sensitivity);

Q_SIGNALS:
    void zeroChanged(int zero);
    void factorChanged(double factor);
    void sensitivityChanged(int sensitivity);

private:
    int m_zero = defaults::SensorZero;
    double m_factor = defaults::SensorFactor;
    int m_sensitivity = defaults::SensorSensitivity;
};

// The port and controller model the device link opens.
class ControllerSettings : public QObject {
    Q_OBJECT
public:
    int portIndex() const { return m_portIndex; }
    int modelIndex() const { return m_modelIndex; }

    // Each refuses an index other than 0 or 1 (returns false, keeps the value).
    bool setPortIndex(int index);
    bool setModelIndex(int index);

Q_SIGNALS:
    void portIndexChanged(int index);
    void modelIndexChanged(int index);

private:
    int m_portIndex = defaults::ComPortIndex;
    int m_modelIndex = defaults::ControllerModelIndex;
};

// Where a club keeps the tables of several stations: one PostgreSQL database. Off means this
// station's own tables. No password is part of it: the server's client library takes it from
// the user's password or service file. The program chooses its tables once, at start, so a
// change here takes effect at the next start; the open store, not this object, tells which
// tables are in use.
struct ClubDatabaseValues {
    bool enabled = defaults::ClubDatabaseEnabled;
    QString host; // empty: the client library's default (local socket or PGHOST)
    int port = defaults::ClubPort;
    QString database;
    QString user; // empty: the client library's default (PGUSER or the login name)

    bool operator==(const ClubDatabaseValues &) const = default;
};

// The values of the dialog's group "Vereinsdatenbank" as typed, port included as text.
struct ClubDatabaseInput {
    bool enabled = false;
    QString host;
    QString port;
    QString database;
    QString user;
};

enum class ClubDatabaseField { None, Host, Port, Database, User };

// Checks typed values: empty when they can be taken (`values` is then filled, texts trimmed),
// else the German message for the first one that cannot, and in `field` which one it is. The
// club database needs a database name; the other fields may stay empty for the client
// library's defaults. Fields of a switched-off club database are checked too, since they are
// kept for later.
QString CheckClubDatabaseInput(const ClubDatabaseInput &input, ClubDatabaseValues &values,
                               ClubDatabaseField *field = nullptr);

class ClubDatabaseSettings : public QObject {
    Q_OBJECT
public:
    bool enabled() const { return m_values.enabled; }
    QString host() const { return m_values.host; }
    int port() const { return m_values.port; }
    QString database() const { return m_values.database; }
    QString user() const { return m_values.user; }
    const ClubDatabaseValues &values() const { return m_values; }

    // Takes the values together, texts trimmed. Refuses the whole set (returns false, keeps
    // the values) when one of them is out of range or the club database is on without a
    // database name.
    bool setValues(const ClubDatabaseValues &values);

Q_SIGNALS:
    void valuesChanged(const velm::ClubDatabaseValues &values);

private:
    ClubDatabaseValues m_values;
};

class Settings : public QObject {
    Q_OBJECT
public:
    // The process-wide settings. New code is handed the concern it needs instead.
    static Settings &instance();

    GeneralSettings &general() { return m_general; }
    SensorSettings &sensor() { return m_sensor; }
    ControllerSettings &controller() { return m_controller; }
    ClubDatabaseSettings &clubDatabase() { return m_clubDatabase; }
    const GeneralSettings &general() const { return m_general; }
    const SensorSettings &sensor() const { return m_sensor; }
    const ControllerSettings &controller() const { return m_controller; }
    const ClubDatabaseSettings &clubDatabase() const { return m_clubDatabase; }

    // Reads the twelve "Config" values and the five of "Vereinsdatenbank", each checked; a
    // value that is missing takes its default silently, a value that is unreadable or out of
    // range takes its default and is logged (warning output always, the action log when it is
    // on). An unusable sensor factor makes the sensor count as never calibrated, so the
    // start-up question to configure appears; a club database without a database name is off.
    // Returns what was replaced.
    QVector<SettingReplacement> load();
    // Writes the twelve "Config" values in the stored order, then the club database's.
    void save() const;
    // The values of a fresh installation (tests).
    void resetToDefaults();

private:
    Settings() = default;
    GeneralSettings m_general;
    SensorSettings m_sensor;
    ControllerSettings m_controller;
    ClubDatabaseSettings m_clubDatabase;
};

inline Settings &settings()
{
    return Settings::instance();
}

} // namespace velm
