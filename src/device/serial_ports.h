#pragma once

#include "device/velm_io.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace velm {

// The serial ports this machine offers, who holds one, and why one would not open. Kept apart
// from the transport so that the settings dialog and the search for the controller see the
// same list, and tests can point it at folders of their own.
namespace device {

// Where the ports are looked for. A USB adapter's /dev/ttyUSBn changes its number from one
// plug-in to the next; its name under /dev/serial/by-id stays.
struct PortFolders {
    QString byId = QStringLiteral("/dev/serial/by-id");
    QString dev = QStringLiteral("/dev"); // ttyUSB*, ttyACM*
    // The system's folders, or those the environment variables VELM_SERIAL_BY_ID and
    // VELM_SERIAL_DEV name (tests fake them with links to pseudo-terminals).
    static PortFolders system();
};

struct PortChoice {
    QString label; // what the list shows: the stable name and where it points now
    QString path;  // what is stored: the stable path
};

// The adapters by their stable names, then /dev/ttyS0 and /dev/ttyS1, then every other port
// present that no stable name already stands for.
QVector<PortChoice> AvailablePorts(const PortFolders &folders = PortFolders::system());

// Where a controller may be plugged in, in the order to try them: the stable names, then the
// ttyUSB and ttyACM devices that none of them stands for.
QStringList SearchCandidates(const PortFolders &folders = PortFolders::system());

// The other programs that hold the device open, as "name (PID n)"; what cannot be read is
// skipped, as another user's processes are.
QStringList PortHolders(const QString &devicePath);

// The failure of a port that did not open, by its cause as the system reports it now.
// refusedAsPermission: the port said it was refused (a lock file, an exclusive mode or the
// file's permissions); systemReason is its own account, used when the cause is none of the
// known ones.
Velm_IO::TComException DescribeOpenFailure(const QString &devicePath, bool refusedAsPermission, const QString &systemReason);

// The texts, for the help page's sake in one place.
QString MissingDeviceText(const QString &devicePath);
QString NoPermissionText(const QString &devicePath, const QString &userName);
QString BusyText(const QStringList &holders);

} // namespace device

} // namespace velm
