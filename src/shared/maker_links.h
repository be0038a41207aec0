#pragma once

#include <QString>
#include <QUrl>

namespace velm {

// The maker's addresses, shared by the main window's "&Brelt im WWW" menu and the settings
// dialog's information tab.
namespace maker {

inline QString Name()
{
    return QStringLiteral("Brelt");
}
// The maker's notice of the splash and the about dialog.
inline QString Notice()
{
    return QStringLiteral("© Brelt Sportgeräte – alle Rechte vorbehalten");
}
inline QUrl Homepage()
{
    return QUrl(QStringLiteral("https://www.brelt.de/"));
}
inline QUrl FaqPage()
{
    return QUrl(QStringLiteral("https://www.brelt.de/velm/faq.html"));
}
inline QUrl DownloadPage()
{
    return QUrl(QStringLiteral("https://www.brelt.de/velm/download.html"));
}
inline QString InfoMailAddress()
{
    return QStringLiteral("info@brelt.de");
}
inline QString SupportMailAddress()
{
    return QStringLiteral("support@brelt.de");
}
inline QUrl MailTo(const QString &address)
{
    return QUrl(QStringLiteral("mailto:") + address);
}

} // namespace maker

} // namespace velm
