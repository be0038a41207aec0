/*
 * Picks the locale the program shows and installs Qt's translations to match. A GUI program calls
 * UseStationLocale once the application object exists. A tool forces German and registers a
 * pre-routine, so that each later application object gets Qt's German texts. It also gets a
 * built-in translator for QCommandLineParser's texts, which answers before the file-based ones.
 */
#include "shared/station_locale.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

namespace velm {

QLocale StationLocale(const QLocale &system)
{
    // The C locale is what an unset LANG or a service environment yields.
    if (system.language() == QLocale::C)
        return QLocale(QLocale::German, QLocale::Germany);
    return system;
}

namespace {

// QCommandLineParser's own words, so that a tool's help and its complaints are German also
// where Qt's translations are not installed (a bare server) or lack one of them.
class CommandLineTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // An empty result means "not translated here", so the remaining translators or the English
        // source text apply.
        if (qstrcmp(context, "QCommandLineParser") != 0)
            return {};
        static const QHash<QByteArray, QString> german = {
            {"Displays version information.", QStringLiteral("Version ausgeben und beenden.")},
            {"Displays help on commandline options.", QStringLiteral("Diese Hilfe ausgeben und beenden.")},
            {"Displays help including Qt specific options.",
             QStringLiteral("Diese Hilfe mit den Optionen von Qt ausgeben und beenden.")},
            {"Unknown option '%1'.", QStringLiteral("Unbekannte Option: %1")},
            {"Unknown options: %1.", QStringLiteral("Unbekannte Optionen: %1")},
            {"Missing value after '%1'.", QStringLiteral("Der Option %1 fehlt ihr Wert.")},
            {"Unexpected value after '%1'.", QStringLiteral("Die Option %1 nimmt keinen Wert.")},
            {"[options]", QStringLiteral("[Optionen]")},
            {"Usage: %1", QStringLiteral("Aufruf: %1")},
            {"Options:", QStringLiteral("Optionen:")},
            {"Arguments:", QStringLiteral("Argumente:")},
        };
        // An unlisted text gives an empty QString and falls through in the same way.
        return german.value(QByteArray(sourceText));
    }
    // Nothing is loaded from a file, so the texts in code are the only reason to report content.
    bool isEmpty() const override { return false; }
};

// "qt_de" holds the texts of every Qt module the program uses; missing files leave English.
void installQtTranslations(const QLocale &locale)
{
    // Parented to the application, the translator is freed with it; a failed load deletes it at
    // once.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

void installGermanQtTexts()
{
    installQtTranslations(QLocale(QLocale::German, QLocale::Germany));
    // Installed last, asked first.
    QCoreApplication::installTranslator(new CommandLineTexts(QCoreApplication::instance()));
}

} // namespace

void UseGermanInTools()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The flag keeps a second call from registering the routine twice.
    static bool added = false;
    if (!added)
        qAddPreRoutine(installGermanQtTexts);
    added = true;
}

void UseStationLocale()
{
    const QLocale locale = StationLocale();
    QLocale::setDefault(locale);
    // Without an application object only the locale changes, since the translators need one.
    if (QCoreApplication::instance())
        installQtTranslations(locale);
}

} // namespace velm
