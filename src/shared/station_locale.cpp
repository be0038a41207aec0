#include "shared/station_locale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace velm {

QLocale StationLocale(const QLocale &system)
{
    if (system.language() == QLocale::C)
        return QLocale(QLocale::German, QLocale::Germany);
    return system;
}

void UseStationLocale()
{
    const QLocale locale = StationLocale();
    QLocale::setDefault(locale);
    if (!QCoreApplication::instance())
        return;
    // "qt_de" holds the texts of every Qt module the program uses; missing files leave English.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace velm
