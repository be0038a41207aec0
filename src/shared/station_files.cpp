/*
 * Works out where a station's log, backups, recordings, tables and help live, sets HOME when it is
 * missing, and sets the umask for new files. Two pieces of state are shared: the demo folder,
 * which overrides every answer while it is set, and a cached decision that StationDirectory keys
 * on the program folder. Otherwise the program folder is used when it is not an installed layout
 * and can be written, else the user's data folder.
 */
#include "shared/station_files.h"

#include "shared/registry.h"
#include "shared/seams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velm {

namespace globalf {

namespace {

QString installedShareDirectory(const QString &programDirectory)
{
    // For "/opt/velm/bin", cleanPath resolves the ".." and gives "/opt/velm/share/velm".
    return QDir::cleanPath(programDirectory + QStringLiteral("/../share/velm"));
}

// Asks the file system rather than the permission bits: ACLs, read-only mounts and root
// all answer truthfully this way.
bool canWriteInto(const QString &directory)
{
    if (!QFileInfo(directory).isDir())
        return false;
    // The XXXXXX becomes unique characters, so parallel probes do not collide. The QTemporaryFile
    // removes its file when it goes out of scope, so the probe leaves nothing behind.
    QTemporaryFile probe(QDir(directory).filePath(QStringLiteral("velm_probe_XXXXXX")));
    return probe.open();
}

QString &demoStationDirectory()
{
    // A function-local static is built on first use, so it is ready before any other static asks
    // for it.
    static QString directory;
    return directory;
}

} // namespace

void SetDemoStationDirectory(const QString &directory)
{
    // Cleaning the path makes "demo/" and "demo" the same folder. An empty argument ends demo mode
    // and creates nothing.
    demoStationDirectory() = directory.isEmpty() ? QString() : QDir::cleanPath(directory);
    if (!directory.isEmpty())
        QDir().mkpath(demoStationDirectory());
}

bool IsDemoStation()
{
    return !demoStationDirectory().isEmpty();
}

QString UserStationDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Brelt/VELM Basis"));
}

bool IsInstalledLayout(const QString &programDirectory)
{
    const QString clean = QDir::cleanPath(programDirectory);
    // Both tests are needed: a build folder merely named "bin" stays a station folder unless
    // "../share/velm" exists beside it.
    return QFileInfo(clean).fileName() == QLatin1String("bin") && QFileInfo(installedShareDirectory(clean)).isDir();
}

QString DecideStationDirectory(const QString &programDirectory, const QString &userStationDirectory)
{
    // "/usr/bin" with "/usr/share/velm" gives the user folder even for root, who could write
    // there. A writable portable folder such as "/home/club/velm" is returned itself.
    if (!IsInstalledLayout(programDirectory) && canWriteInto(programDirectory))
        return programDirectory;
    return userStationDirectory;
}

QString StationDirectory()
{
    if (IsDemoStation())
        return demoStationDirectory();
    // Asked for every log line: the file system is probed once per program folder.
    static QString decidedFor;
    static QString decided;
    const QString program = ProgramDirectory();
    // The decision is redone whenever ProgramDirectory answers differently. Only the user folder
    // is created, since canWriteInto already found the program folder to exist.
    if (decided.isEmpty() || decidedFor != program) {
        decided = DecideStationDirectory(program, UserStationDirectory());
        decidedFor = program;
        if (decided != program)
            QDir().mkpath(decided);
    }
    return decided;
}

QString DataAnchorDirectory()
{
    if (IsDemoStation())
        return demoStationDirectory();
    const QString program = ProgramDirectory();
    // A station whose program folder cannot be written logs into the user folder, yet still looks
    // for "Daten" beside the program.
    return IsInstalledLayout(program) ? StationDirectory() : program;
}

QString HelpRootFor(const QString &programDirectory)
{
    const QString beside = QDir(programDirectory).filePath(QStringLiteral("HtmlHelp"));
    if (!QFileInfo(beside).isDir()) {
        const QString installed = installedShareDirectory(programDirectory) + QStringLiteral("/HtmlHelp");
        if (QFileInfo(installed).isDir())
            return installed;
    }
    // When neither folder exists, the path beside the program is still returned.
    return beside;
}

QString EnsureUserHome()
{
#ifdef Q_OS_UNIX
    if (!qEnvironmentVariableIsEmpty("HOME"))
        return qEnvironmentVariable("HOME");
    const struct passwd *entry = ::getpwuid(::getuid());
    // No passwd entry, or one with an empty home: HOME stays unset and the result is empty.
    if (!entry || !entry->pw_dir || !*entry->pw_dir)
        return {};
    // For the whole process, not only for our own paths: Qt's settings and standard paths, and
    // the club database's client library (password file), all read HOME.
    ::setenv("HOME", entry->pw_dir, 1);
    return QFile::decodeName(entry->pw_dir);
#else
    return QDir::homePath();
#endif
}

unsigned FileMaskFor(const QString &dataDirectory)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    // Only a setgid directory opens the mask: 007 leaves owner and group full rights and others
    // none. A failing stat, a plain file or an empty name gives 077.
    if (!dataDirectory.isEmpty() && ::stat(QFile::encodeName(dataDirectory).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && (info.st_mode & S_ISGID))
        return 007;
#else
    Q_UNUSED(dataDirectory);
#endif
    return 077;
}

unsigned RestrictNewFiles()
{
#ifdef Q_OS_UNIX
    ::umask(077);
#endif
    // Returns 077 on every platform, though only Unix sets a mask.
    return 077;
}

unsigned ShareNewFilesInDataGroup()
{
#ifdef Q_OS_UNIX
    const QString installDir = registry::readString(registry::Key::Maker, QStringLiteral("Config"),
                                                    QStringLiteral("DBInstallDir"), QString());
    // "empty" is how the settings say that no folder is named.
    const bool named = !installDir.trimmed().isEmpty() && installDir != QLatin1String("empty");
    // Whitespace alone counts as unnamed, but a named folder is passed on untrimmed.
    const unsigned mask = FileMaskFor(named ? installDir : QString());
    ::umask(static_cast<mode_t>(mask));
    return mask;
#else
    return 077;
#endif
}

} // namespace globalf

} // namespace velm
