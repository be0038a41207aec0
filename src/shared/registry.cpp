#include "shared/registry.h"

#include "shared/seams.h"

#include <QDir>
#include <QSettings>

#include <memory>
#include <vector>

namespace velm {

namespace registry {

namespace {

// Administrators' defaults for every account of a PC: the same key's file in each folder of
// XDG_CONFIG_DIRS (default /etc/xdg), an earlier folder before a later one. Qt 6.4 looks only
// into its own settings folder and, with its fallbacks on, would also let a value missing from
// the program key be found in the maker key, whose sections share names ("Config") but not
// meanings; so the files are read here, each key from its own files only.
std::vector<std::unique_ptr<QSettings>> systemStores(Key key)
{
    std::vector<std::unique_ptr<QSettings>> stores;
#ifdef Q_OS_UNIX
    QString folders = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (folders.trimmed().isEmpty())
        folders = QStringLiteral("/etc/xdg");
    const QString file = key == Key::Program ? QStringLiteral("Brelt/VELM Basis.conf") : QStringLiteral("Brelt.conf");
    for (const QString &folder : folders.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Relative entries in XDG_CONFIG_DIRS are ignored, as the XDG base directories require.
        if (!QDir::isAbsolutePath(folder))
            continue;
        auto store = std::make_unique<QSettings>(QDir(folder).filePath(file), QSettings::IniFormat);
        store->setFallbacksEnabled(false);
        stores.push_back(std::move(store));
    }
#else
    auto store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Brelt"),
                                             key == Key::Program ? QStringLiteral("VELM Basis") : QString());
    store->setFallbacksEnabled(false);
    stores.push_back(std::move(store));
#endif
    return stores;
}

class OpenKey {
public:
    OpenKey(Key key, const QString &section)
        : m_key(key)
        , m_section(section)
        , m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brelt"),
                     key == Key::Program ? QStringLiteral("VELM Basis") : QString())
    {
        // The program key and the maker key are separate keys: no falling back from one
        // file to the other. The administrators' files of the same key are asked below.
        m_settings.setFallbacksEnabled(false);
        m_settings.beginGroup(section);
    }
    ~OpenKey()
    {
        m_settings.endGroup();
        m_settings.sync();
        if (m_written && m_settings.status() != QSettings::NoError)
            globalf::ShowError(
                QStringLiteral("\r\nFehler beim Speichern der Einstellungen in \"%1\".").arg(m_settings.fileName()));
    }
    // Writes go to the user's own file only; an administrator's default stays as it is.
    QSettings &operator*() { return m_settings; }
    QSettings *operator->() { return &m_settings; }
    void markWritten() { m_written = true; }

    // The user's value, else the first administrators' default.
    QVariant value(const QString &name)
    {
        if (m_settings.contains(name))
            return m_settings.value(name);
        return systemValue(name);
    }
    QVariant systemValue(const QString &name)
    {
        for (QSettings *store : systemStoresOfSection())
            if (store->contains(name))
                return store->value(name);
        return {};
    }
    bool contains(const QString &name) { return value(name).isValid(); }
    QStringList childKeys()
    {
        QStringList names = m_settings.childKeys();
        for (QSettings *store : systemStoresOfSection())
            for (const QString &name : store->childKeys())
                if (!names.contains(name))
                    names << name;
        return names;
    }

private:
    std::vector<QSettings *> systemStoresOfSection()
    {
        if (!m_systemOpened) {
            m_system = systemStores(m_key);
            for (const auto &store : m_system)
                store->beginGroup(m_section);
            m_systemOpened = true;
        }
        std::vector<QSettings *> stores;
        for (const auto &store : m_system)
            stores.push_back(store.get());
        return stores;
    }

    Key m_key;
    QString m_section;
    QSettings m_settings;
    bool m_written = false;
    bool m_systemOpened = false;
    std::vector<std::unique_ptr<QSettings>> m_system;
};

} // namespace

QString readString(Key key, const QString &section, const QString &name, const QString &defaultValue)
{
    OpenKey k(key, section);
    const QVariant v = k.value(name);
    if (!v.isValid())
        return defaultValue;
    // A list-valued entry (a hand-edited file with commas) reads back joined, as text.
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

void writeString(Key key, const QString &section, const QString &name, const QString &value)
{
    OpenKey k(key, section);
    // Saving the settings writes every value; one the user never changed from the
    // administrator's default stays out of the user's file, so that a later change of the
    // default still reaches this account.
    if (!k->contains(name)) {
        const QVariant byAdministrator = k.systemValue(name);
        if (byAdministrator.isValid() && byAdministrator.toString() == value)
            return;
    }
    k->setValue(name, value);
    k.markWritten();
}

bool hasValue(Key key, const QString &section, const QString &name)
{
    OpenKey k(key, section);
    return k.contains(name);
}

void deleteValue(Key key, const QString &section, const QString &name)
{
    OpenKey k(key, section);
    k->remove(name);
    k.markWritten();
}

QStringList valueNames(Key key, const QString &section)
{
    OpenKey k(key, section);
    return k.childKeys();
}

std::optional<int> parseInteger(const QString &text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    }
    if (i >= n)
        return std::nullopt;
    qint64 value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * base + digit;
        if (value > 0x100000000LL)
            return std::nullopt;
    }
    if (base == 16 && !negative && value <= 0xFFFFFFFFLL)
        return static_cast<int>(static_cast<quint32>(value)); // "$FFFFFFFF" is -1, as a 32-bit pattern
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

int readInt(Key key, const QString &section, const QString &name, int defaultValue)
{
    const QString text = readString(key, section, name, QString());
    return parseInteger(text).value_or(defaultValue);
}

void writeInt(Key key, const QString &section, const QString &name, int value)
{
    writeString(key, section, name, QString::number(value));
}

QString fileName(Key key)
{
    OpenKey k(key, QString());
    return k->fileName();
}

} // namespace registry

} // namespace velm
