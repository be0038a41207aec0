#include "support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>


namespace velmtest {

SmallDisk::SmallDisk(const QString &directory, qint64 leftFree, qint64 size) : m_directory(directory)
{
    if (::geteuid() != 0) {
        m_why = QStringLiteral("not root");
        return;
    }
    QDir().mkpath(directory);
    QProcess mount;
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=%1,mode=0777").arg(size), QStringLiteral("tmpfs"), directory});
    if (!mount.waitForFinished(30000) || mount.exitCode() != 0) {
        m_why = QString::fromLocal8Bit(mount.readAllStandardError());
        return;
    }
    m_mounted = true;
    // tmpfs counts whole pages: the filler grows by small steps until the disk refuses, then
    // gives back what the test asked to leave free.
    QFile filler(QDir(directory).filePath(QStringLiteral(".filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(512, 'x');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    if (leftFree > 0)
        filler.resize(std::max<qint64>(0, filler.size() - leftFree));
}

SmallDisk::~SmallDisk()
{
    if (!m_mounted)
        return;
    // Lazy: a file the program under test still holds open must not keep the mount.
    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_directory});
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_soft = limit.rlim_cur;
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(m_soft);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_oldHandler);
}

} // namespace velmtest
