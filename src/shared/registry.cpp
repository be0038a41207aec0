#include "shared/registry.h"

#include "shared/seams.h"

#include <QSettings>

namespace velm {

namespace registry {

namespace {

class OpenKey {
public:
    OpenKey(Key key, const QString &section)
        : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brelt"),
                     key == Key::Program ? QStringLiteral("VELM Basis") : QString())
    {
        // The program key and the maker key are separate keys: no falling back from one
        // file to the other (or to system-wide files) when a value is missing.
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
    QSettings &operator*() { return m_settings; }
    QSettings *operator->() { return &m_settings; }
    void markWritten() { m_written = true; }

private:
    QSettings m_settings;
    bool m_written = false;
};

} // namespace

QString readString(Key key, const QString &section, const QString &name, const QString &defaultValue)
{
    OpenKey k(key, section);
    const QVariant v = k->value(name);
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
    k->setValue(name, value);
    k.markWritten();
}

bool hasValue(Key key, const QString &section, const QString &name)
{
    OpenKey k(key, section);
    return k->contains(name);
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
    return k->childKeys();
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
