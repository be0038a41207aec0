#pragma once

#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace velm {

// One running program per data folder: two programs on the same tables would each pack,
// back up and restore them under the other's feet. The lock file "velm.lock" in the folder
// holds the owner's process id; the lock of a program that died (kill -9, power cut) is taken
// over. A later start finds the lock held, asks the running program over a local socket named
// after the folder to bring its window to the front, says so and ends.
class SingleInstance {
public:
    enum class Claim {
        Owned,          // this program holds the lock and answers later starts
        AlreadyRunning, // another live program holds it: ownerPid() tells which
        Unguarded,      // no lock could be made (folder not writable): the program runs without one
    };

    SingleInstance();
    ~SingleInstance();

    // Takes the lock in the folder, creating the folder when it is missing.
    Claim claim(const QString &folder);
    qint64 ownerPid() const { return m_ownerPid; }
    QString folder() const { return m_folder; }
    // Why the lock could not be made (Unguarded), in German for the warning.
    QString problem() const { return m_problem; }

    // The owner's answer to a later start.
    enum class RaiseReply { Raised, NoWindowYet, NoAnswer };
    // Asks the running program to bring its window to the front; waits at most `timeoutMs`.
    RaiseReply askOwnerToRaise(int timeoutMs) const;
    // With the lock owned: answers every later start by calling `raise`, which returns whether
    // there was a window to bring to the front.
    void answerLaterStarts(std::function<bool()> raise);
    // Stops answering and gives the lock up.
    void release();

    // The socket's name: the user's id and a digest of the folder's canonical path, so that a
    // demo and a station, or two users, never meet on one socket.
    static QString socketName(const QString &folder);
    static QString lockFileName(const QString &folder);

private:
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    qint64 m_ownerPid = 0;
    QString m_problem;
};

// "VELM läuft bereits (Prozess 1234) …": what a later start tells the user.
QString AlreadyRunningText(qint64 ownerPid, const QString &folder, SingleInstance::RaiseReply reply);

} // namespace velm
