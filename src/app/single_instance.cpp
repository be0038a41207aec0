/*
 * Lets only one program work on a given table folder at a time. claim takes a lock file in the
 * folder. The owner then listens on a local socket named from the user id and the folder. A later
 * start that finds the lock asks the owner over that socket to raise its window, and
 * AlreadyRunningText turns the owner's answer into a message. release closes the socket and drops
 * the lock.
 */
#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace velm {

namespace {
// Each message ends in a newline, so the owner waits for a full line and the asker reads until one
// arrives.
const QByteArray kRaiseRequest = "raise\n";
const QByteArray kRaised = "raised\n";
const QByteArray kNoWindow = "starting\n";
} // namespace

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFileName(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("velm.lock"));
}

QString SingleInstance::socketName(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // The canonical path makes two spellings of the same folder give one name. cleanPath is used
    // when the canonical path is empty, as for a folder that does not exist. Sixteen hex digits
    // keep 64 bits of the SHA-1 digest.
    const QByteArray digest = QCryptographicHash::hash((canonical.isEmpty() ? QDir::cleanPath(folder) : canonical).toUtf8(),
                                                       QCryptographicHash::Sha1)
                                  .toHex()
                                  .left(16);
    // The user id in the name keeps different users' programs on one folder apart.
    return QStringLiteral("velm-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
}

SingleInstance::Claim SingleInstance::claim(const QString &folder)
{
    m_folder = QDir::cleanPath(folder);
    if (!QDir().mkpath(m_folder)) {
        m_problem = QStringLiteral("der Ordner lässt sich nicht anlegen");
        return Claim::Unguarded;
    }
    m_lock = std::make_unique<QLockFile>(lockFileName(m_folder));
    // Held for the program's whole life: no age makes it stale, only a dead owner does.
    m_lock->setStaleLockTime(0);
    // A wait of 0 tries once and returns at once rather than waiting for the owner.
    if (m_lock->tryLock(0))
        return Claim::Owned;
    // LockFailedError means another process holds the lock.
    if (m_lock->error() == QLockFile::LockFailedError) {
        QString host, application;
        if (m_lock->getLockInfo(&m_ownerPid, &host, &application))
            return Claim::AlreadyRunning;
        // Written this instant by a program that is starting too: it is running all the same.
        m_ownerPid = 0;
        return Claim::AlreadyRunning;
    }
    m_problem = m_lock->error() == QLockFile::PermissionError ? QStringLiteral("keine Schreibrechte")
                                                              : QStringLiteral("unbekannter Fehler");
    // Dropped on any other error, so release has no lock to unlock.
    m_lock.reset();
    return Claim::Unguarded;
}

SingleInstance::RaiseReply SingleInstance::askOwnerToRaise(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(socketName(m_folder));
    if (!socket.waitForConnected(timeoutMs))
        return RaiseReply::NoAnswer;
    socket.write(kRaiseRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return RaiseReply::NoAnswer;
    QByteArray reply;
    // Each wait may take the full timeout. The loop ends once a newline arrives, or once no more
    // data comes within a timeout.
    while (!reply.endsWith('\n')) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
            break;
        reply += socket.readAll();
    }
    // The compare includes the newline, so extra or partial bytes count as no answer.
    if (reply == kRaised)
        return RaiseReply::Raised;
    if (reply == kNoWindow)
        return RaiseReply::NoWindowYet;
    return RaiseReply::NoAnswer;
}

void SingleInstance::answerLaterStarts(std::function<bool()> raise)
{
    const QString name = socketName(m_folder);
    // A socket file left behind by an owner that died; this program holds the lock, so the
    // name is its own.
    QLocalServer::removeServer(name);
    m_server = std::make_unique<QLocalServer>();
    // Only the same user may connect to the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        m_server.reset();
        return;
    }
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this, raise] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, raise] {
                if (!socket->canReadLine())
                    return;
                const QByteArray request = socket->readLine();
                // Any line other than the raise request closes the connection without an answer.
                if (request != kRaiseRequest) {
                    socket->disconnectFromServer();
                    return;
                }
                // The callback's false means the owner has no window yet, and the asker then shows
                // the "starting" text.
                socket->write(raise() ? kRaised : kNoWindow);
                socket->flush();
                socket->disconnectFromServer();
            });
        }
    });
}

void SingleInstance::release()
{
    // The server closes before the lock is released, so no new owner can hold the lock while this
    // program still listens on the name.
    m_server.reset();
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

QString AlreadyRunningText(qint64 ownerPid, const QString &folder, SingleInstance::RaiseReply reply)
{
    // The process id appears only when above 0; the lock info that could not be read leaves it at
    // 0.
    const QString process = ownerPid > 0 ? QStringLiteral(" (Prozess %1)").arg(ownerPid) : QString();
    QString text = QStringLiteral("VELM läuft bereits%1 mit den Tabellen in \"%2\".")
                       .arg(process, QDir::toNativeSeparators(folder));
    switch (reply) {
    case SingleInstance::RaiseReply::Raised: text += QStringLiteral(" Sein Fenster ist nach vorn geholt."); break;
    case SingleInstance::RaiseReply::NoWindowYet:
        text += QStringLiteral(" Es startet gerade; sein Fenster erscheint gleich.");
        break;
    case SingleInstance::RaiseReply::NoAnswer:
        text += QStringLiteral(" Es antwortet nicht; bitte sein Fenster auf dem Bildschirm suchen oder das Programm "
                               "beenden und neu starten.");
        break;
    }
    return text;
}

} // namespace velm
