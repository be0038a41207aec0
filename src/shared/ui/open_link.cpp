#include "shared/ui/open_link.h"

#include "shared/seams.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace velm {

namespace globalf {

namespace {

LinkOpener g_opener;

void openWithSystem(const QUrl &url, std::function<void()> failed)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Qt hands the address to xdg-open and forgets it, so a desktop without a browser or
    // mail program fails without a word. Running xdg-open ourselves shows its verdict:
    // it ends with a non-zero status when it found nothing to open the address with.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        failed();
        return;
    }
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            process->deleteLater();
            failed();
        }
    });
    QObject::connect(process, &QProcess::finished, process, [process, failed](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status != QProcess::NormalExit || exitCode != 0)
            failed();
    });
    process->start();
#else
    if (!QDesktopServices::openUrl(url))
        failed();
#endif
}

} // namespace

QString LinkFailureText(const QUrl &url)
{
    if (url.scheme() == QLatin1String("mailto"))
        return QStringLiteral("\r\nDas System konnte kein E-Mail-Programm öffnen.\r\n"
                              "Bitte schreiben Sie an:\r\n\r\n")
               + url.path();
    return QStringLiteral("\r\nDas System konnte die Webseite nicht öffnen.\r\n"
                          "Bitte rufen Sie die Adresse in Ihrem Browser auf:\r\n\r\n")
           + url.toString();
}

void OpenLink(const QUrl &url)
{
    auto failed = [url] { ShowInformation(LinkFailureText(url)); };
    if (g_opener)
        g_opener(url, failed);
    else
        openWithSystem(url, failed);
}

void SetLinkOpener(LinkOpener opener)
{
    g_opener = std::move(opener);
}

} // namespace globalf

} // namespace velm
