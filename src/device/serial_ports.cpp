/*
 * Lists the serial ports for the settings dialog and for the controller search, finds the
 * processes that hold a device, and turns a port that would not open into a German user-facing
 * exception chosen by cause. Both listings start from the by-id links resolved to their current
 * devices, and they use those targets to drop any later path that leads to the same device, so an
 * adapter appears once, under its stable name. PortHolders searches the open descriptors under
 * /proc. DescribeOpenFailure asks the system again, with stat and a second open, for an error
 * number that decides the failure kind.
 */
#include "device/serial_ports.h"

#include "shared/log_categories.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velm {

namespace device {

namespace {

const QString kPortBusy = QStringLiteral("COM Port bereits belegt !");

// Entries of a folder whose names match, pattern by pattern, each naturally sorted (ttyUSB2
// before ttyUSB10).
QFileInfoList entries(const QString &folder, const QStringList &patterns)
{
    QCollator collator;
    collator.setNumericMode(true);
    QFileInfoList all;
    // An empty pattern list becomes one empty pattern, so the folder is listed once without a name
    // filter. Each pattern's matches are sorted on their own and appended, so every ttyUSB entry
    // comes before any ttyACM entry.
    for (const QString &pattern : patterns.isEmpty() ? QStringList{QString()} : patterns) {
        QDir dir(folder);
        // System is needed so that character devices such as ttyUSB0, and links that point
        // nowhere, are listed at all.
        dir.setFilter(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        if (!pattern.isEmpty())
            dir.setNameFilters({pattern});
        // The order comes from the collator below, not from QDir.
        dir.setSorting(QDir::NoSort);
        QFileInfoList list = dir.entryInfoList();
        std::sort(list.begin(), list.end(), [&collator](const QFileInfo &a, const QFileInfo &b) {
            return collator.compare(a.fileName(), b.fileName()) < 0;
        });
        all += list;
    }
    return all;
}

struct StableName {
    QString path;   // under by-id
    QString target; // the device it points to now
};

QVector<StableName> stableNames(const PortFolders &folders)
{
    QVector<StableName> names;
    for (const QFileInfo &info : entries(folders.byId, {})) {
        // A link left behind by an adapter that is gone points nowhere: nothing to offer.
        const QString target = info.canonicalFilePath();
        // A target is recorded only for a link that resolves to an existing device.
        if (!target.isEmpty())
            names.push_back({info.absoluteFilePath(), target});
    }
    return names;
}

QString currentUserName()
{
#ifdef Q_OS_UNIX
    // The effective user's account name comes first. USER is used only when the lookup fails or
    // gives an empty name, and BENUTZER is the last resort, so the adduser command text always has
    // a name in it.
    if (const passwd *entry = ::getpwuid(::geteuid()); entry && entry->pw_name && *entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
#endif
    const QString fromEnvironment = qEnvironmentVariable("USER");
    return fromEnvironment.isEmpty() ? QStringLiteral("BENUTZER") : fromEnvironment;
}

} // namespace

PortFolders PortFolders::system()
{
    PortFolders folders;
    // Each folder is overridden on its own; an unset or empty variable keeps the default.
    if (const QString byId = qEnvironmentVariable("VELM_SERIAL_BY_ID"); !byId.isEmpty())
        folders.byId = byId;
    if (const QString dev = qEnvironmentVariable("VELM_SERIAL_DEV"); !dev.isEmpty())
        folders.dev = dev;
    return folders;
}

QVector<PortChoice> AvailablePorts(const PortFolders &folders)
{
    QVector<PortChoice> choices;
    QSet<QString> offered; // devices already offered, by where they lead
    for (const StableName &name : stableNames(folders)) {
        // The label shows the link's own name with its current device, for example "name
        // (/dev/ttyUSB0)", while the stored path stays the by-id link.
        choices.push_back({QFileInfo(name.path).fileName() + QStringLiteral(" (") + name.target + QLatin1Char(')'),
                           name.path});
        offered.insert(name.target);
    }
    const auto offer = [&](const QString &path) {
        const QString target = QFileInfo(path).canonicalFilePath();
        // A path is skipped if it, or the device it resolves to, was already offered. For example,
        // /dev/ttyUSB0 is skipped when a by-id link points to it. A missing /dev/ttyS1 has an
        // empty target, so it is offered under its own path, and only that path blocks a repeat.
        if (offered.contains(path) || (!target.isEmpty() && offered.contains(target)))
            return;
        offered.insert(path);
        if (!target.isEmpty())
            offered.insert(target);
        choices.push_back({path, path});
    };
    // COM1 and COM2 of old, whether or not this machine has them: stations set up on them
    // find their choice again.
    offer(QStringLiteral("/dev/ttyS0"));
    offer(QStringLiteral("/dev/ttyS1"));
    for (const QFileInfo &info : entries(folders.dev, {QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")}))
        offer(info.absoluteFilePath());
    // The system's port list adds ports that the two folder patterns miss. Anything already
    // offered is dropped by offer.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        offer(info.systemLocation());
    return choices;
}

QStringList SearchCandidates(const PortFolders &folders)
{
    QStringList candidates;
    QSet<QString> reached;
    for (const StableName &name : stableNames(folders)) {
        // Two stable names for one device keep only the first, in natural order.
        if (reached.contains(name.target))
            continue;
        candidates << name.path;
        reached.insert(name.target);
    }
    for (const QFileInfo &info : entries(folders.dev, {QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")})) {
        const QString target = info.canonicalFilePath();
        // Unlike AvailablePorts, a path that resolves to nothing is left out, and ttyS ports are
        // never searched.
        if (target.isEmpty() || reached.contains(target))
            continue;
        candidates << info.absoluteFilePath();
        reached.insert(target);
    }
    return candidates;
}

QStringList PortHolders(const QString &devicePath)
{
    QStringList holders;
#ifdef Q_OS_UNIX
    // Descriptor links point at the real device, so a by-id path must be resolved before the
    // comparison.
    const QString device = QFileInfo(devicePath).canonicalFilePath();
    if (device.isEmpty())
        return holders;
    const QString self = QString::number(::getpid());
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        // Only numeric /proc entries are processes. This program's own descriptors are not
        // reported as another holder.
        if (!numeric || pid == self)
            continue;
        const QDir fds(QStringLiteral("/proc/") + pid + QStringLiteral("/fd"));
        const QStringList links = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        const bool holds = std::any_of(links.begin(), links.end(),
                                       [&](const QString &fd) { return QFile::symLinkTarget(fds.filePath(fd)) == device; });
        if (!holds)
            continue;
        QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
        // An unreadable or empty process name is shown as "?".
        const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        holders << QStringLiteral("%1 (PID %2)").arg(name.isEmpty() ? QStringLiteral("?") : name, pid);
    }
#endif
    return holders;
}

QString MissingDeviceText(const QString &devicePath)
{
    return QStringLiteral("Das Gerät %1 ist nicht vorhanden.\r\nIst der Controller angeschlossen und eingeschaltet? "
                          "Sonst wählen Sie unter Einstellungen die Schnittstelle, an der er angeschlossen ist.")
        .arg(devicePath);
}

QString NoPermissionText(const QString &devicePath, const QString &userName)
{
    return QStringLiteral("Keine Berechtigung für das Gerät %1.\r\nDer Benutzer muss zur Gruppe dialout gehören. "
                          "Dazu einmal im Terminal eingeben:\r\n\r\n    sudo adduser %2 dialout\r\n\r\n"
                          "Danach abmelden und neu anmelden; erst dann gilt die neue Gruppe.")
        .arg(devicePath, userName);
}

QString BusyText(const QStringList &holders)
{
    if (holders.isEmpty())
        return kPortBusy;
    return kPortBusy + QStringLiteral("\r\nBelegt von: ") + holders.join(QStringLiteral(", "));
}

Velm_IO::TComException DescribeOpenFailure(const QString &devicePath, bool refusedAsPermission, const QString &systemReason)
{
    using Velm_IO::PortFailure;
    using Velm_IO::TComException;
#ifndef Q_OS_UNIX
    // No error numbers to ask here: the port's own account decides.
    if (refusedAsPermission)
        return TComException(BusyText({}), PortFailure::Busy);
    return TComException(QStringLiteral("Das Gerät %1 lässt sich nicht öffnen: %2").arg(devicePath, systemReason),
                         PortFailure::Other);
#else
    const QByteArray path = QFile::encodeName(devicePath);
    struct stat status {};
    if (::stat(path.constData(), &status) != 0) {
        // errno is saved at once, before any other call can change it.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return TComException(MissingDeviceText(devicePath), PortFailure::Missing);
        return TComException(QStringLiteral("Das Gerät %1 lässt sich nicht öffnen: %2")
                                 .arg(devicePath, QString::fromLocal8Bit(std::strerror(error))),
                             PortFailure::Other);
    }
    // Opened once more, and at once closed, for the system's own reason: the port keeps no
    // error number of its own, and a lock file it could not take is not the device's refusal.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int error = fd < 0 ? errno : 0;
    // isatty tells a terminal device from, for example, a regular file that opens without error.
    const bool terminal = fd >= 0 && ::isatty(fd);
    if (fd >= 0)
        ::close(fd);
    switch (error) {
    case 0:
        if (!terminal)
            return TComException(QStringLiteral("%1 ist keine serielle Schnittstelle.").arg(devicePath), PortFailure::Other);
        // The device itself opens, and yet the port was refused: the lock file of another
        // program's port (or its exclusive mode, which a privileged user passes).
        if (refusedAsPermission)
            return TComException(BusyText(PortHolders(devicePath)), PortFailure::Busy);
        return TComException(QStringLiteral("Das Gerät %1 lässt sich nicht öffnen: %2").arg(devicePath, systemReason),
                             PortFailure::Other);
    // The device refused a second opener, so the other holders are named if they can be found.
    case EBUSY: return TComException(BusyText(PortHolders(devicePath)), PortFailure::Busy);
    case EACCES:
    // Both mean the user may not open the device node, so the text tells how to join the dialout
    // group.
    case EPERM: return TComException(NoPermissionText(devicePath, currentUserName()), PortFailure::NoPermission);
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EIO:
        // A serial port without its hardware (a /dev/ttyS1 the machine has no chip for) and a
        // pseudo-terminal whose other side has gone answer this way.
        return TComException(MissingDeviceText(devicePath), PortFailure::Missing);
    default: break;
    }
    // For an error number not handled above, the log keeps both accounts, while the user sees the
    // system's error text instead of the port's.
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    qCInfo(velm::lcDevice).noquote() << "port" << devicePath << "not opened:" << reason << "/" << systemReason;
    return TComException(QStringLiteral("Das Gerät %1 lässt sich nicht öffnen: %2").arg(devicePath, reason),
                         PortFailure::Other);
#endif
}

} // namespace device

} // namespace velm
