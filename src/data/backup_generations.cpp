/*
 * Keeps generations of the program's table files in a backup folder. Each generation is a folder
 * named for its time: it is written first under a staging name and renamed into place once its
 * JSON manifest lists every checked copy. Beside the generations, the backup folder itself holds a
 * newest good copy of each table, with a hidden stamp file that lets the next backup skip a table
 * that has not changed. GenerationWriter saves or keeps tables into the staging folder, then
 * commit names the folder and promotes copies to newest, and prune drops copies beyond
 * kGenerationsKept good ones per table, all under a BackupFolderLock. restoreGeneration stages a
 * generation beside the data files and swaps it in under a journal that recoverInterruptedRestore
 * uses to finish or roll back after a kill.
 */
#include "data/backup_generations.h"

#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/log_categories.h"
#include "shared/seams.h"
#include "shared/station_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
namespace velm {

#endif

namespace velm_d::backup {

namespace {

// Generation names are the time as a four-digit year, month and day, an underscore, then hours,
// minutes and seconds with no separators. A second generation of the same second adds _2, _3 and
// so on.
const QString kNameFormat = QStringLiteral("yyyy-MM-dd_HHmmss");
// The restore journal, kept in the data directory beside the tables.
const QString kJournalName = QStringLiteral("velm-wiederherstellung.json");
// The lock file inside the backup folder, hidden by its leading dot.
const QString kLockName = QStringLiteral(".velm-sicherung.lock");
// Suffix of a generation's copy while it is staged beside its table during a restore.
const QString kStagedSuffix = QStringLiteral(".restore");
// Suffix under which a table from before steps aside during a restore.
const QString kBeforeSuffix = QStringLiteral(".vorher");
// readManifest accepts only manifests with this format number.
constexpr int kManifestFormat = 1;

// Called by step with the name of each milestone passed. Null means no calls are made.
StepHook g_stepHook = nullptr;

void step(const char *what)
{
    if (g_stepHook)
        g_stepHook(what);
}

// Builds the path from the UTF-8 bytes of the QString as a char8_t string, so std::filesystem
// decodes it as UTF-8 on every platform.
std::filesystem::path fsPath(const QString &path)
{
    const QByteArray utf8 = path.toUtf8();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t *>(utf8.constData()), utf8.size()));
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString join(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

// What is at a path itself, a link not followed.
enum class Kind { None, File, Directory, Other };
// On Unix, lstat looks at the entry itself; device and link count are filled only when a pointer
// is given and the entry exists. Elsewhere links and junctions count as Other, and device and
// links are left untouched.
Kind kindOf(const QString &path, quint64 *device = nullptr, quint64 *links = nullptr)
{
#ifdef Q_OS_UNIX
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Kind::None;
    if (device)
        *device = st.st_dev;
    if (links)
        *links = st.st_nlink;
    return S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Directory : Kind::Other;
#else
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction())
        return Kind::Other;
    return !info.exists() ? Kind::None : info.isFile() ? Kind::File : info.isDir() ? Kind::Directory : Kind::Other;
#endif
}

bool isFile(const QString &path)
{
    return kindOf(path) == Kind::File;
}

// The backup folder itself may well be a link (to a second drive); what is inside it is judged
// without following any.
bool backupFolderDevice(const QString &backupDirectory, quint64 *device)
{
#ifdef Q_OS_UNIX
    struct stat st;
    // This uses stat, not lstat: the folder may be a link but must end at a directory. Its device
    // is the one that generations inside it must share. Outside Unix the device is 0, and kindOf
    // leaves 0 for every folder, so the device check in findGenerations always matches there.
    if (::stat(QFile::encodeName(backupDirectory).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    *device = st.st_dev;
    return true;
#else
    *device = 0;
    return QFileInfo(backupDirectory).isDir();
#endif
}

// Copies and manifests hold personal data: the owner's alone, or the group's too when the
// backup folder is shared through its group (setgid).
bool groupShared(const QString &backupDirectory)
{
#ifdef Q_OS_UNIX
    struct stat st;
    // The folder is shared only when its setgid bit is set. Outside Unix it never is.
    return ::stat(QFile::encodeName(backupDirectory).constData(), &st) == 0 && (st.st_mode & S_ISGID);
#else
    Q_UNUSED(backupDirectory);
    return false;
#endif
}

void restrictFile(const QString &path, bool group)
{
    // Read and write for the owner, and for the group too when shared; nothing for anyone else.
    QFile::setPermissions(path, group ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
                                      : QFile::ReadOwner | QFile::WriteOwner);
}

void syncPath(const QString &path)
{
#ifdef Q_OS_UNIX
    // Syncs through a read-only descriptor, both for a file's data and for a folder's entries
    // after a rename. Failures are ignored, and outside Unix nothing happens.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

// A copy by bytes into a new file made for it with the given rights, synced. Empty on success.
QString byteCopy(const QString &from, const QString &to, bool group)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
#ifdef Q_OS_UNIX
    // O_EXCL makes the copy fail when the target already exists. The file is created with its
    // final rights instead of being widened and narrowed afterwards.
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, group ? 0660 : 0600);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return out.errorString();
    }
#else
    QFile out(to);
    if (out.exists() || !out.open(QIODevice::WriteOnly))
        return out.errorString();
#endif
    // Reads in blocks of 1 MiB. An empty block counts as a failure only when the file reports an
    // error.
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty() && in.error() != QFile::NoError)
            return in.errorString();
        if (out.write(block) != block.size())
            return out.errorString();
    }
    if (!out.flush())
        return out.errorString();
#ifdef Q_OS_UNIX
    // The data is synced before the file is closed, and a failed fsync is returned as the problem.
    if (::fsync(out.handle()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
#endif
    out.close();
    if (out.error() != QFile::NoError)
        return out.errorString();
    // The rights are set again after closing. Outside Unix this is the only place they are set.
    restrictFile(to, group);
    return {};
}

// Returns the hex digest of the file, or an empty array when the file cannot be opened or read.
QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

// Compares the sizes first, then 64 KiB blocks in turn. Returns false when either file cannot be
// opened.
bool sameContent(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

// Renames without replacing anything; false with the reason otherwise.
bool renameNew(const QString &from, const QString &to, QString *reason, bool *exists = nullptr)
{
#if defined(Q_OS_LINUX)
    // On Linux, renameat2 with RENAME_NOREPLACE checks the target and renames in one step. exists
    // tells the caller whether the failure was an existing target, which commit uses to try the
    // next suffix.
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                    RENAME_NOREPLACE)
        == 0)
        return true;
    if (exists)
        *exists = errno == EEXIST;
    *reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
#else
    // Elsewhere the existence check and the rename are two separate steps.
    if (QFileInfo::exists(to)) {
        if (exists)
            *exists = true;
        *reason = QStringLiteral("\"%1\" ist schon vorhanden.").arg(shown(to));
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (ec)
        *reason = QString::fromStdString(ec.message());
    return !ec;
#endif
}

// Renames and replaces any file already at the target. The error text comes from std::filesystem.
bool replaceFile(const QString &from, const QString &to, QString *reason)
{
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (ec) {
        *reason = QString::fromStdString(ec.message());
        return false;
    }
    return true;
}

// Written beside, synced and renamed over: a reader finds the old file or the new one.
QString writeAtomically(const QString &path, const QByteArray &bytes, bool group)
{
    const QFileInfo info(path);
    // The part file is hidden beside the target. For the journal, that is
    // ".velm-wiederherstellung.json.part" in the data directory.
    const QString part = join(info.path(), QLatin1Char('.') + info.fileName() + QStringLiteral(".part"));
    // A part left by an earlier run is removed first, since O_EXCL below would refuse it.
    QFile::remove(part);
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, group ? 0660 : 0600);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // A short write or a failed fsync counts as a failure. close runs in either case, and its own
    // failure also counts.
    bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        QFile::remove(part);
        return QStringLiteral("\"%1\" kann nicht geschrieben werden.").arg(shown(part));
    }
#else
    {
        QFile out(part);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
            QFile::remove(part);
            return out.errorString();
        }
    }
#endif
    restrictFile(part, group);
    QString reason;
    if (!replaceFile(part, path, &reason)) {
        QFile::remove(part);
        return reason;
    }
    // The folder is synced so that the rename itself reaches the disk.
    syncPath(info.path());
    return {};
}

// Removes a table file together with the SQLite companion files named after it.
void removeCopy(const QString &path)
{
    QFile::remove(path);
    for (const QString &companion : sqlite::companionFiles(path))
        QFile::remove(companion);
}

// The suffix of a second folder of the same second ("_2"), 1 for none.
int generationSuffix(const QString &name)
{
    // Searches for '_' from index 11, past the one at index 10 that separates date and time. A
    // name ending in _3 gives 3, a bare name gives 1, and a suffix that is not a number gives 0.
    const int cut = name.indexOf(QLatin1Char('_'), 11);
    return cut < 0 ? 1 : name.mid(cut + 1).toInt();
}

// Orders by time, newest first, and within one second by suffix, higher first. This is the sort
// order of findGenerations.
bool newerFirst(const QString &a, const QString &b)
{
    const QDateTime ta = generationTime(a), tb = generationTime(b);
    if (ta != tb)
        return ta > tb;
    return generationSuffix(a) > generationSuffix(b);
}

// Beside each newest good copy, hidden: the stamps of the table file it was made from and of
// the copy, when they were put in place.
QString stampFilePath(const QString &copy)
{
    // For Backup/ZF.db the stamp file is Backup/.ZF.db.stamp.
    const QFileInfo info(copy);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".stamp"));
}

QString stampsOf(const QString &sourceStamp, const QString &copy)
{
    // Two lines: the source's stamp at copy time, then the copy's own stamp. save skips copying
    // only when both match, so a changed source or a changed copy makes the next backup copy
    // again.
    return sourceStamp + QLatin1Char('\n') + sqlite::fileStamp(copy);
}

QString readStamps(const QString &copy)
{
    QFile file(stampFilePath(copy));
    // Empty when there is no stamp file. That never equals stampsOf, which always holds a newline.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Names the program itself writes into a generation folder.
bool isOwnFileName(const QString &name)
{
    // Accepts the manifest and its part file, and for each table its file, its hidden stamp file
    // and its SQLite companions. Anything else is foreign.
    if (name == kManifestName || name == QLatin1Char('.') + kManifestName + QStringLiteral(".part"))
        return true;
    for (const sqlite::TableFile &t : sqlite::tableFiles()) {
        if (name == t.file || name == QLatin1Char('.') + t.file + QStringLiteral(".stamp"))
            return true;
        for (const QString &companion : sqlite::companionFiles(t.file))
            if (name == companion)
                return true;
    }
    return false;
}

// Removes the program's own files from a folder of its own, then the folder when that left it
// empty. Links and anything foreign stay, and so does the folder then.
void removeOwnFolder(const QString &folder)
{
    // Hidden and system entries are listed too, so leftover stamp and part files are found.
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                       | QDir::NoDotAndDotDot);
    // isFile uses lstat on Unix, so a link that carries one of the program's names is left alone.
    for (const QString &name : entries)
        if (isOwnFileName(name) && isFile(join(folder, name)))
            QFile::remove(join(folder, name));
    // rmdir fails, and the folder stays, whenever anything is left in it.
    QDir().rmdir(folder);
}

// ---- Manifests and what the backup folder holds ----------------------------------------------

struct ManifestEntry {
    QString file;
    // A carried table was unchanged: this generation holds no copy of it and refers to an older
    // one.
    bool carried = false;
    QString from; // carried: the generation holding the copy when this one was written
    // Size of the copy in bytes when it was written. goodCopy compares it with the file now. -1
    // when unknown.
    qint64 size = -1;
    // Row count from the copy's check, -1 when unknown.
    qint64 rows = -1;
    // Written as check "ok". Otherwise the problem text is written in its place.
    bool usable = false;
    QString problem;
    QByteArray sha256;
    bool raw = false; // the bytes of a table that was no sound database, kept as they were
    // Names of the companion files kept beside a raw copy.
    QStringList companions;
};

// A carried entry records only its file and where it is carried from. Size, rows, check and digest
// are written only for copies the generation holds itself.
QJsonObject toJson(const ManifestEntry &e)
{
    QJsonObject o{{QStringLiteral("file"), e.file}};
    if (e.carried) {
        o.insert(QStringLiteral("carried"), true);
        if (!e.from.isEmpty())
            o.insert(QStringLiteral("from"), e.from);
        return o;
    }
    o.insert(QStringLiteral("size"), e.size);
    o.insert(QStringLiteral("rows"), e.rows);
    o.insert(QStringLiteral("check"), e.usable ? QStringLiteral("ok") : e.problem);
    o.insert(QStringLiteral("sha256"), QString::fromLatin1(e.sha256));
    if (e.raw) {
        o.insert(QStringLiteral("raw"), true);
        o.insert(QStringLiteral("companions"), QJsonArray::fromStringList(e.companions));
    }
    return o;
}

// The generation name inside the manifest must equal the folder name, which readManifest checks.
// That is why commit rewrites the manifest when the folder gets a different suffix.
QByteArray manifestBytes(const QString &name, const QVector<ManifestEntry> &entries)
{
    QJsonArray tables;
    for (const ManifestEntry &e : entries)
        tables.append(toJson(e));
    const QJsonObject root{{QStringLiteral("format"), kManifestFormat},
                           {QStringLiteral("generation"), name},
                           {QStringLiteral("written"), QDateTime::currentDateTime().toString(Qt::ISODate)},
                           {QStringLiteral("tables"), tables}};
    return QJsonDocument(root).toJson();
}

// The entries of a generation's manifest; false when it is none of this program's.
bool readManifest(const QString &folder, const QString &name, QVector<ManifestEntry> *entries)
{
    const QString path = join(folder, kManifestName);
    // Only a regular file is read, and a link to one is not.
    if (!isFile(path))
        return false;
    QFile file(path);
    // A manifest over 1 MiB is rejected without being read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    const QJsonObject root = doc.object();
    // A wrong format, a generation name other than the folder's, or a missing tables array rejects
    // the whole manifest.
    if (root.value(QStringLiteral("format")).toInt() != kManifestFormat
        || root.value(QStringLiteral("generation")).toString() != name || !root.value(QStringLiteral("tables")).isArray())
        return false;
    entries->clear();
    for (const QJsonValue &v : root.value(QStringLiteral("tables")).toArray()) {
        const QJsonObject o = v.toObject();
        ManifestEntry e;
        e.file = o.value(QStringLiteral("file")).toString();
        // An entry naming a file that is not a known table rejects the whole manifest too.
        if (!sqlite::tableFileByName(e.file))
            return false;
        e.carried = o.value(QStringLiteral("carried")).toBool();
        e.from = o.value(QStringLiteral("from")).toString();
        // Missing numbers read as -1, which never equals a real file size.
        e.size = o.value(QStringLiteral("size")).toInteger(-1);
        e.rows = o.value(QStringLiteral("rows")).toInteger(-1);
        const QString check = o.value(QStringLiteral("check")).toString();
        e.usable = check == QLatin1String("ok");
        e.problem = e.usable ? QString() : check;
        e.sha256 = o.value(QStringLiteral("sha256")).toString().toLatin1();
        e.raw = o.value(QStringLiteral("raw")).toBool();
        for (const QJsonValue &c : o.value(QStringLiteral("companions")).toArray())
            e.companions << c.toString();
        entries->append(e);
    }
    return true;
}

// One folder of the backup folder that is a generation.
struct Found {
    QString name;
    QString path;
    bool manifest = false;
    QVector<ManifestEntry> entries; // manifest: as written; from before: one per table file held
};

// Whether a folder without a manifest is one an older program wrote: table files (and what
// SQLite and the stamps keep beside them) as plain files, nothing else.
bool looksLikeOlderGeneration(const QString &folder, QVector<ManifestEntry> *entries)
{
    // Any manifest name, any foreign name, or any entry that is not a plain file rules the folder
    // out.
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        if (name == kManifestName || !isOwnFileName(name) || !isFile(join(folder, name)))
            return false;
    entries->clear();
    // Entries from before get only a file name and a size. usable stays false, so goodCopy checks
    // these copies quickly instead of trusting a manifest.
    for (const sqlite::TableFile &t : sqlite::tableFiles())
        if (names.contains(t.file)) {
            ManifestEntry e;
            e.file = t.file;
            e.size = QFileInfo(join(folder, t.file)).size();
            entries->append(e);
        }
    // A folder that holds only stamps or companions is not a generation.
    return !entries->isEmpty();
}

// The generations in the backup folder, newest first. Links, folders on another drive, folders
// without a valid manifest that are not an older program's generation: none of them.
QVector<Found> findGenerations(const QString &backupDirectory)
{
    QVector<Found> found;
    quint64 device = 0;
    // Without a reachable backup directory the list is empty.
    if (!backupFolderDevice(backupDirectory, &device))
        return found;
    QStringList names;
    // Only names that match the generation pattern are considered.
    for (const QString &name : QDir(backupDirectory).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (generationTime(name).isValid())
            names << name;
    std::sort(names.begin(), names.end(), newerFirst);
    for (const QString &name : names) {
        Found f;
        f.name = name;
        f.path = join(backupDirectory, name);
        quint64 folderDevice = 0;
        // Judged by lstat: a link, a file, or a folder on another device than the backup folder is
        // skipped.
        if (kindOf(f.path, &folderDevice) != Kind::Directory || folderDevice != device) {
            qCDebug(velm::lcBackup).noquote()
                << shown(f.path) << "is no generation: a link, a file, or a folder on another drive";
            continue;
        }
        // Any entry under the manifest's name, even a link, makes this a manifest generation,
        // whose manifest then has to read.
        if (QFileInfo::exists(join(f.path, kManifestName)) || kindOf(join(f.path, kManifestName)) != Kind::None) {
            if (!readManifest(f.path, name, &f.entries)) {
                qCDebug(velm::lcBackup).noquote() << shown(f.path) << "is no generation: its manifest is not valid";
                continue;
            }
            f.manifest = true;
        } else if (!looksLikeOlderGeneration(f.path, &f.entries)) {
            qCDebug(velm::lcBackup).noquote()
                << shown(f.path) << "is no generation: no manifest, and files that are not the program's";
            continue;
        }
        found << f;
    }
    return found;
}

// Returns the entry for a file this generation holds itself. Carried entries do not count.
const ManifestEntry *heldEntry(const Found &f, const QString &file)
{
    for (const ManifestEntry &e : f.entries)
        if (e.file == file && !e.carried)
            return &e;
    return nullptr;
}

// Whether a generation's copy of a table counts as good: its manifest says it passed its check
// and the file is still the one checked (by size; the check at a restore reads it all), or, from
// before manifests, it passes a check now.
bool goodCopy(const Found &f, const ManifestEntry &e)
{
    const QString path = join(f.path, e.file);
    if (!isFile(path))
        return false;
    // With a manifest only the size is compared. The full check waits for a restore.
    if (f.manifest)
        return e.usable && !e.raw && QFileInfo(path).size() == e.size;
    // Folders from before have no recorded check, so a quick check runs now.
    const sqlite::TableFile *t = sqlite::tableFileByName(e.file);
    return t && sqlite::inspectTableFile(path, *t, sqlite::CheckDepth::Quick).usable;
}

// Name of the newest generation whose own copy of the file is good, or empty when there is none.
// commit uses it as the from of carried entries.
QString newestHolder(const QString &backupDirectory, const QString &file)
{
    for (const Found &f : findGenerations(backupDirectory))
        if (const ManifestEntry *e = heldEntry(f, file); e && goodCopy(f, *e))
            return f.name;
    return {};
}

} // namespace

void setStepHook(StepHook hook)
{
    g_stepHook = hook;
}

QString BackupDirectory()
{
    return QDir(globalf::StationDirectory()).filePath(QStringLiteral("Backup"));
}

QString generationName(const QDateTime &when)
{
    return when.toString(kNameFormat);
}

QDateTime generationTime(const QString &name)
{
    // Matches a date and time with an optional suffix from _1 up to six digits not starting with
    // 0. The suffix is not part of the time returned.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}_\\d{6})(_[1-9]\\d{0,5})?$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return {};
    // A name that matches but holds an impossible date or time gives an invalid QDateTime, which
    // callers treat as no generation.
    return QDateTime::fromString(m.captured(1), kNameFormat);
}

// True when the new count is less than half of the copy's. 40 rows against 100 give 80 < 100,
// true; 50 give 100 < 100, false. A copy with 0 or -1 rows never counts.
bool farFewerRows(qint64 rows, qint64 copyRows)
{
    return copyRows > 0 && rows * 2 < copyRows;
}

// Builds the list a restore chooses from. First come the newest copies in the backup folder
// itself, as one entry named kNewestName, then each generation, newest first. inspect checks every
// copy present; without it, manifest data is taken as it stands.
QVector<Generation> listGenerations(const QString &backupDirectory, bool inspect)
{
    QVector<Generation> result;
    Generation newest;
    newest.name = kNewestName;
    for (const sqlite::TableFile &t : sqlite::tableFiles()) {
        const QString path = join(backupDirectory, t.file);
        if (!isFile(path))
            continue;
        Copy copy;
        copy.path = path;
        if (inspect)
            copy.check = sqlite::inspectTableFile(path, t);
        newest.copies.insert(t.file, copy);
        // The time of the newest-copies entry is the latest modification time among its files.
        const QDateTime modified = QFileInfo(path).lastModified();
        if (!newest.when.isValid() || modified > newest.when)
            newest.when = modified;
    }
    if (!newest.copies.isEmpty())
        result << newest;

    const QVector<Found> found = findGenerations(backupDirectory);
    QVector<Generation> folders;
    for (const Found &f : found) {
        Generation g;
        g.name = f.name;
        g.when = generationTime(f.name);
        g.manifest = f.manifest;
        for (const ManifestEntry &e : f.entries) {
            if (e.carried)
                continue;
            Copy copy;
            copy.path = join(f.path, e.file);
            const sqlite::TableFile *t = sqlite::tableFileByName(e.file);
            // The checks run in order: missing file, size differing from the manifest, copy marked
            // unusable or raw. Only a copy past all three is inspected or taken as its manifest
            // says.
            if (!isFile(copy.path)) {
                copy.check.problem = QStringLiteral("Die Datei fehlt.");
            } else if (f.manifest && QFileInfo(copy.path).size() != e.size) {
                copy.check.problem = QStringLiteral("Die Datei wurde nach der Sicherung verändert.");
            } else if (f.manifest && (!e.usable || e.raw)) {
                copy.check.problem = e.problem.isEmpty() ? QStringLiteral("Die Kopie ist nicht verwendbar.") : e.problem;
            } else if (inspect) {
                copy.check = sqlite::inspectTableFile(copy.path, *t);
            } else if (f.manifest) {
                copy.check.usable = true;
                copy.check.rows = e.rows;
            }
            g.copies.insert(e.file, copy);
        }
        folders << g;
    }
    // A table unchanged since an older generation has no copy of its own in the newer ones:
    // as of each of them it is the copy of the older one. A generation with a manifest says
    // which tables it carries; one from before carries every table it lacks.
    for (int i = folders.size() - 2; i >= 0; --i) {
        // Walking from the second-oldest generation towards the newest resolves chains: the older
        // generation's carried copies are already filled in when a newer one looks at them.
        const Found &f = found[i];
        for (const sqlite::TableFile &t : sqlite::tableFiles()) {
            if (folders[i].copies.contains(t.file))
                continue;
            const ManifestEntry *carriedEntry = nullptr;
            for (const ManifestEntry &e : f.entries)
                if (e.file == t.file && e.carried)
                    carriedEntry = &e;
            // A manifest generation carries only the tables it lists as carried. A folder from
            // before carries every table it lacks from the next older one.
            if (f.manifest && !carriedEntry)
                continue;
            // The source is the next older generation, unless from names one further back that has
            // this table.
            int source = i + 1;
            if (carriedEntry && !carriedEntry->from.isEmpty())
                for (int j = i + 1; j < folders.size(); ++j)
                    if (folders[j].name == carriedEntry->from && folders[j].copies.contains(t.file)) {
                        source = j;
                        break;
                    }
            const auto older = folders[source].copies.constFind(t.file);
            if (older == folders[source].copies.cend())
                continue;
            Copy carried = older.value();
            carried.carried = true;
            folders[i].copies.insert(t.file, carried);
        }
    }
    // Generations left with no copy, held or carried, are dropped from the list.
    folders.erase(std::remove_if(folders.begin(), folders.end(), [](const Generation &g) { return g.copies.isEmpty(); }),
                  folders.end());
    return result + folders;
}

// Looks only at the copy in the backup folder itself and checks it at the given depth. A missing
// copy or an unknown table gives a problem text; the caller decides by check.usable.
NewestCopy newestGoodCopy(const QString &backupDirectory, const QString &file, sqlite::CheckDepth depth)
{
    NewestCopy newest;
    newest.path = join(backupDirectory, file);
    const sqlite::TableFile *table = sqlite::tableFileByName(file);
    if (!table || !isFile(newest.path)) {
        newest.check.problem = QStringLiteral("Die Datei ist nicht vorhanden.");
        return newest;
    }
    newest.when = QFileInfo(newest.path).lastModified();
    newest.check = sqlite::inspectTableFile(newest.path, *table, depth);
    return newest;
}

// True only when the stamp file beside the newest copy matches both the source's current stamp and
// the copy's own.
bool unchangedSinceNewestCopy(const QString &backupDirectory, const QString &file, const QString &source)
{
    const QString top = join(backupDirectory, file);
    return isFile(top) && readStamps(top) == stampsOf(sqlite::fileStamp(source), top);
}

// A newest copy, or any generation that holds the file itself, counts, whether good or not.
bool hasCopyOf(const QString &backupDirectory, const QString &file)
{
    if (isFile(join(backupDirectory, file)))
        return true;
    for (const Found &f : findGenerations(backupDirectory))
        if (heldEntry(f, file) && isFile(join(f.path, file)))
            return true;
    return false;
}

// ---- The backup folder's lock ---------------------------------------------------------------

// Held while a generation is written and while old ones are pruned: a second writer (a club
// backup beside an exit) must not take the first one's folder for a leftover. Within one
// process it may be taken again (a generation written while committing another).
class BackupFolderLock {
public:
    explicit BackupFolderLock(const QString &backupDirectory)
    {
#ifdef Q_OS_UNIX
        // holders maps cleaned lock paths to a descriptor and a nesting count. A second lock on
        // the same path within the process only raises the count.
        m_path = QDir::cleanPath(join(backupDirectory, kLockName));
        auto &held = holders();
        if (auto it = held.find(m_path); it != held.end()) {
            ++it->second.count;
            m_held = true;
            return;
        }
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        // flock does not block. It is retried up to 100 times with globalf::Wait(100) between
        // tries, and any error other than EWOULDBLOCK gives up at once, leaving held() false.
        for (int i = 0; i < 100; ++i) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                held[m_path] = Holder{fd, 1};
                m_held = true;
                return;
            }
            if (errno != EWOULDBLOCK)
                break;
            globalf::Wait(100);
        }
        ::close(fd);
#else
        Q_UNUSED(backupDirectory);
        // Outside Unix the lock always counts as held.
        m_held = true;
#endif
    }
    ~BackupFolderLock()
    {
#ifdef Q_OS_UNIX
        // The descriptor is closed, which releases the flock, only when the last nested holder
        // goes.
        if (!m_held)
            return;
        auto &held = holders();
        auto it = held.find(m_path);
        if (it != held.end() && --it->second.count == 0) {
            ::close(it->second.fd);
            held.erase(it);
        }
#endif
    }
    bool held() const
    {
        return m_held;
    }

private:
    struct Holder {
        int fd;
        int count;
    };
    // A function-local static, so there is one map for the whole process.
    static std::map<QString, Holder> &holders()
    {
        static std::map<QString, Holder> map;
        return map;
    }
    QString m_path;
    bool m_held = false;
};

namespace {

// What killed runs left: generations never finished and half-made newest copies. Only with the
// backup folder's lock held, so no other writer's work is taken for a leftover.
void removeLeftovers(const QString &backupDirectory, const QString &keep)
{
    quint64 device = 0;
    if (!backupFolderDevice(backupDirectory, &device))
        return;
    const QStringList names = QDir(backupDirectory)
                                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = join(backupDirectory, name);
        quint64 folderDevice = 0;
        // A staging folder is a leftover when its name after kStagingPrefix is a generation name,
        // it is not keep, and it is a real folder on the backup folder's device.
        if (name.startsWith(kStagingPrefix) && generationTime(name.mid(kStagingPrefix.size())).isValid() && path != keep
            && kindOf(path, &folderDevice) == Kind::Directory && folderDevice == device) {
            qCInfo(velm::lcBackup).noquote() << "unfinished generation" << shown(path) << "removed";
            removeOwnFolder(path);
            step("leftover removed");
        }
        // Hidden ".<table>.part" files are newest copies whose writing never finished.
        for (const sqlite::TableFile &t : sqlite::tableFiles())
            if (name == QLatin1Char('.') + t.file + QStringLiteral(".part") && isFile(path)) {
                qCInfo(velm::lcBackup).noquote() << "half-made newest copy" << shown(path) << "removed";
                QFile::remove(path);
            }
    }
}

} // namespace

// ---- The newest good copies -------------------------------------------------------------------

void makeNewestGoodCopy(const QString &backupDirectory, const QString &file, const QString &copyPath)
{
    // Replaces the newest copy of a table in the backup folder with a byte copy of copyPath. Any
    // failure throws a velm::Error naming the newest copy.
    const QString top = join(backupDirectory, file);
    auto fail = [&](const QString &reason) {
        throw velm::Error(
            QStringLiteral("\r\nDie Sicherung \"%1\" kann nicht erneuert werden.\r\n%2").arg(shown(top), reason));
    };
    const sqlite::TableFile *table = sqlite::tableFileByName(file);
    if (!table)
        fail(QStringLiteral("Keine Tabellendatei."));
    // The lock nests when the caller, such as commit, already holds it.
    BackupFolderLock lock(backupDirectory);
    if (!lock.held())
        fail(QStringLiteral("Eine andere Sicherung läuft gerade."));
    // An existing newest copy that equals no generation's own copy byte for byte is first kept as
    // a generation of its own, dated by its modification time, so replacing it loses nothing.
    if (isFile(top)) {
        bool inAGeneration = false;
        for (const Found &f : findGenerations(backupDirectory))
            if (const ManifestEntry *e = heldEntry(f, file); e && sameContent(top, join(f.path, file))) {
                inAGeneration = true;
                break;
            }
        if (!inAGeneration) {
            // From an older program or put there by hand: kept as a generation of its own first.
            qCInfo(velm::lcBackup).noquote() << shown(top) << "is in no generation: kept as one of its own first";
            try {
                // This nested writer takes the same lock again and commits before the copy is
                // replaced.
                GenerationWriter kept(backupDirectory, QFileInfo(top).lastModified());
                kept.keep(*table, top);
                kept.commit();
            } catch (const velm::Error &e) {
                fail(QStringLiteral("Die bisherige Sicherung kann nicht in eine Generation übernommen werden.\r\n%1")
                         .arg(e.text().trimmed()));
            }
        }
    }
    // The stamp told of the copy being replaced; without one the next backup simply copies.
    QFile::remove(stampFilePath(top));
    // The copy is written under a hidden .part name and renamed over the newest copy, so a reader
    // finds either the old file or the new one.
    const QString part = join(backupDirectory, QLatin1Char('.') + file + QStringLiteral(".part"));
    QFile::remove(part);
    // A copy of its own, never a second name of the generation's: editing one must not change both.
    const QString problem = byteCopy(copyPath, part, groupShared(backupDirectory));
    if (!problem.isEmpty()) {
        QFile::remove(part);
        fail(QStringLiteral("\"%1\" kann nicht angelegt werden: %2").arg(shown(part), problem));
    }
    step("newest copy staged");
    QString reason;
    if (!replaceFile(part, top, &reason)) {
        QFile::remove(part);
        fail(reason);
    }
    // The folder is synced so the rename reaches the disk.
    syncPath(backupDirectory);
    qCDebug(velm::lcBackup).noquote() << "newest copy" << shown(top) << "replaced from" << shown(copyPath);
    step("newest copy replaced");
}

// ---- Writing a generation ------------------------------------------------------------------

struct GenerationWriter::Entry {
    ManifestEntry manifest;
    // Set when commit should make this copy the newest one.
    bool promote = false;
    // Stamp of the source taken before copying. It is written to the stamp file after promotion.
    QString sourceStamp;
};

// Nothing is created until the first copy needs a folder, so a writer that copies nothing leaves
// the backup folder untouched.
GenerationWriter::GenerationWriter(const QString &backupDirectory, const QDateTime &when)
    : m_backupDirectory(backupDirectory), m_when(when)
{
}

GenerationWriter::~GenerationWriter()
{
    // An uncommitted staging folder is removed along with the program's own files in it, for
    // example after a throw.
    if (!m_committed && !m_staging.isEmpty())
        removeOwnFolder(m_staging);
}

// On the first call it creates the backup folder, takes the lock, removes leftovers and makes the
// staging folder. Later calls return that same folder.
QString GenerationWriter::ensureFolder()
{
    if (!m_staging.isEmpty())
        return m_staging;
    if (!QDir().mkpath(m_backupDirectory))
        throw velm::Error(
            QStringLiteral("\r\nDer Sicherungsordner \"%1\" kann nicht angelegt werden.").arg(shown(m_backupDirectory)));
    auto lock = std::make_unique<BackupFolderLock>(m_backupDirectory);
    if (!lock->held())
        throw velm::Error(QStringLiteral("\r\nIm Sicherungsordner \"%1\" läuft gerade eine andere Sicherung, oder er "
                                         "kann nicht beschrieben werden.")
                              .arg(shown(m_backupDirectory)));
    m_lock = std::move(lock);
    removeLeftovers(m_backupDirectory, QString());
    // A second generation of the same second gets the next suffix, never one freed by pruning:
    // it must sort after every generation made before it.
    const QString name = generationName(m_when);
    // If folders T and T_3 exist for the same second, last becomes 3 and the candidate is T_4.
    // With only T, last is 1 and the candidate is T_2. With neither, it is T itself.
    int last = 0;
    const QStringList existing = QDir(m_backupDirectory)
                                     .entryList({name, name + QStringLiteral("_*")},
                                                QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : existing)
        if (generationTime(entry).isValid() || entry == name)
            last = std::max(last, generationSuffix(entry));
    const QString base = join(m_backupDirectory, name);
    QString candidate = last == 0 ? base : base + QStringLiteral("_%1").arg(last + 1);
    // If the chosen name is taken anyway, the next numbers are tried.
    for (int n = last + 2; QFileInfo::exists(candidate); ++n)
        candidate = base + QStringLiteral("_%1").arg(n);
    const QString staging = join(m_backupDirectory, kStagingPrefix + QFileInfo(candidate).fileName());
    // A staging folder already under this name is cleared of the program's own files and removed
    // first.
    if (kindOf(staging) == Kind::Directory)
        removeOwnFolder(staging);
    if (!QDir().mkdir(staging))
        throw velm::Error(QStringLiteral("\r\nDer Sicherungsordner \"%1\" kann nicht angelegt werden.").arg(shown(staging)));
    const bool group = groupShared(m_backupDirectory);
    // Folder rights: owner only, or the group too when shared, set right after creation.
    QFile::setPermissions(staging,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                              | (group ? QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup : QFile::Permissions()));
    m_folder = candidate;
    m_staging = staging;
    qCDebug(velm::lcBackup).noquote() << "generation" << QFileInfo(candidate).fileName() << "staged in" << shown(staging);
    return m_staging;
}

// Copies a table into the generation unless the stamps of its newest copy prove it unchanged. The
// SavedTable returned tells where the table's copy is and whether that copy is, or will become,
// the newest.
SavedTable GenerationWriter::save(const sqlite::TableFile &table, const QString &source, bool keepNewest, qint64 deletedRows)
{
    SavedTable saved;
    // Taken before copying: a change made meanwhile makes the next backup copy again.
    const QString sourceStamp = sqlite::fileStamp(source);
    const NewestCopy newest = newestGoodCopy(m_backupDirectory, table.file);
    // When both stamps match, the table gets a carried entry and no copy. It is reported as
    // promoted and unchanged, since the newest copy already is this table.
    if (newest.check.usable && readStamps(newest.path) == stampsOf(sourceStamp, newest.path)) {
        saved.copyPath = newest.path;
        saved.rows = newest.check.rows;
        saved.promoted = true;
        saved.unchanged = true;
        qCDebug(velm::lcBackup).noquote() << table.file << "unchanged since its newest copy: carried, not copied";
        auto entry = std::make_shared<Entry>();
        entry->manifest.file = table.file;
        entry->manifest.carried = true;
        m_entries << entry;
        return saved;
    }
    const QString staged = join(ensureFolder(), table.file);
    // An unusable copy throws, and the destructor later removes the staging folder.
    const sqlite::FileCheck copy = sqlite::copyTableFile(source, staged, table);
    if (!copy.usable)
        throw velm::Error(
            QStringLiteral("\r\nFehler beim Sichern der Tabellendatei \"%1\".\r\n%2").arg(shown(source), copy.problem));
    restrictFile(staged, groupShared(m_backupDirectory));
    syncPath(staged);
    step("table copied");
    qCDebug(velm::lcBackup).noquote() << table.file << "staged with" << copy.rows << "rows";
    auto entry = std::make_shared<Entry>();
    entry->manifest.file = table.file;
    entry->manifest.size = QFileInfo(staged).size();
    entry->manifest.rows = copy.rows;
    entry->manifest.usable = true;
    entry->manifest.sha256 = sha256Of(staged);
    entry->sourceStamp = sourceStamp;
    m_entries << entry;
    m_saved << table.file;
    // copyPath names where the file will be once commit renames the staging folder, not where it
    // is now.
    saved.copyPath = join(m_folder, table.file);
    saved.rows = copy.rows;
    // The current newest copy stays when keepNewest asks for it, or when the new rows plus those
    // deleted in the program are under half its rows. For example, 30 rows plus 10 deleted against
    // 100 gives 80 < 100, so the newest copy stays.
    if (newest.check.usable && (keepNewest || farFewerRows(copy.rows + deletedRows, newest.check.rows))) {
        qCInfo(velm::lcBackup).noquote() << table.file << "has" << copy.rows << "rows and" << deletedRows
                                         << "deleted in the program, its newest copy" << newest.check.rows
                                         << "- that copy stays the newest";
        saved.kept = newest;
        return saved;
    }
    entry->promote = true;
    saved.promoted = true;
    return saved;
}

// Keeps a table as it stands, for a safety generation or for a newest copy found in no generation.
// A sound table is copied and checked; anything else is copied byte for byte with its companions
// and marked raw. A missing source is skipped, and kept entries are never promoted.
void GenerationWriter::keep(const sqlite::TableFile &table, const QString &source)
{
    if (!QFileInfo::exists(source))
        return;
    const QString target = join(ensureFolder(), table.file);
    const bool group = groupShared(m_backupDirectory);
    auto entry = std::make_shared<Entry>();
    entry->manifest.file = table.file;
    if (sqlite::inspectTableFile(source, table).usable) {
        const sqlite::FileCheck copy = sqlite::copyTableFile(source, target, table);
        if (copy.usable) {
            restrictFile(target, group);
            syncPath(target);
            step("table kept");
            entry->manifest.size = QFileInfo(target).size();
            entry->manifest.rows = copy.rows;
            entry->manifest.usable = true;
            entry->manifest.sha256 = sha256Of(target);
            m_entries << entry;
            return;
        }
    }
    // Not a sound table (or it cannot be read as one): its bytes, with the journal that may
    // belong to them, exactly as they are.
    const QStringList sources = QStringList{source} + sqlite::companionFiles(source);
    const QStringList targets = QStringList{target} + sqlite::companionFiles(target);
    // Sources and targets line up by index: the table first, then each companion. Companions that
    // do not exist are skipped.
    for (int i = 0; i < sources.size(); ++i) {
        if (!QFileInfo::exists(sources[i]))
            continue;
        QFile::remove(targets[i]);
        const QString problem = byteCopy(sources[i], targets[i], group);
        // Each byte copy is compared with its source afterwards.
        if (!problem.isEmpty() || !sameContent(sources[i], targets[i]))
            throw velm::Error(QStringLiteral("\r\nDie Datei \"%1\" kann nicht nach \"%2\" gesichert werden.\r\n%3")
                                  .arg(shown(sources[i]), shown(join(m_folder, QFileInfo(targets[i]).fileName())), problem));
        // Only the companions are listed by name; the table file is the entry itself.
        if (i > 0)
            entry->manifest.companions << QFileInfo(targets[i]).fileName();
    }
    step("table kept as is");
    qCInfo(velm::lcBackup).noquote() << shown(source) << "is no sound table: its bytes are kept as they are";
    entry->manifest.raw = true;
    entry->manifest.size = QFileInfo(target).size();
    entry->manifest.problem = QStringLiteral("Keine verwendbare Tabelle, unverändert aufbewahrt.");
    entry->manifest.sha256 = sha256Of(target);
    m_entries << entry;
}

// Writes the manifest into the staging folder, renames the folder to its generation name, then
// promotes copies. The generation exists once the rename succeeds, so a failed promotion throws
// only after that.
void GenerationWriter::commit()
{
    if (m_committed)
        return;
    // A writer that staged nothing commits without making a folder.
    if (m_staging.isEmpty()) {
        m_committed = true;
        return;
    }
    QVector<ManifestEntry> entries;
    for (const auto &entry : std::as_const(m_entries)) {
        // Each carried entry gets from: the newest generation holding a good copy of the table
        // when the manifest is written, or empty when there is none.
        if (entry->manifest.carried && entry->manifest.from.isEmpty())
            entry->manifest.from = newestHolder(m_backupDirectory, entry->manifest.file);
        entries << entry->manifest;
    }
    const bool group = groupShared(m_backupDirectory);
    // The manifest goes in last: a folder holding one holds every copy it lists, checked.
    QString name = QFileInfo(m_folder).fileName();
    QString problem = writeAtomically(join(m_staging, kManifestName), manifestBytes(name, entries), group);
    if (!problem.isEmpty())
        throw velm::Error(QStringLiteral("\r\nDie Sicherung \"%1\" kann nicht abgeschlossen werden.\r\n%2")
                              .arg(shown(m_staging), problem));
    syncPath(m_staging);
    step("manifest written");
    // If the name was taken since staging, suffixes from the current one plus one are tried up to
    // 1000. The manifest is rewritten each time so it names the folder it ends up in.
    for (int n = generationSuffix(name) + 1;; ++n) {
        QString reason;
        bool exists = false;
        if (renameNew(m_staging, m_folder, &reason, &exists))
            break;
        // Any failure other than an existing target throws at once, and the destructor then
        // removes the staging folder.
        if (!exists || n > 1000)
            throw velm::Error(QStringLiteral("\r\nDie Sicherung \"%1\" kann nicht nach \"%2\" umbenannt werden.\r\n%3")
                                  .arg(shown(m_staging), shown(m_folder), reason));
        // Taken meanwhile: the next free suffix, with the manifest telling the new name.
        qCInfo(velm::lcBackup).noquote() << shown(m_folder) << "taken meanwhile: the generation tries suffix" << n;
        name = generationName(m_when) + QStringLiteral("_%1").arg(n);
        m_folder = join(m_backupDirectory, name);
        problem = writeAtomically(join(m_staging, kManifestName), manifestBytes(name, entries), group);
        if (!problem.isEmpty())
            throw velm::Error(QStringLiteral("\r\nDie Sicherung \"%1\" kann nicht abgeschlossen werden.\r\n%2")
                                  .arg(shown(m_staging), problem));
    }
    syncPath(m_backupDirectory);
    m_committed = true;
    // After the rename the staging path no longer exists. Clearing it keeps the destructor away
    // from the finished generation.
    m_staging.clear();
    qCInfo(velm::lcBackup).noquote() << "generation" << shown(m_folder) << "written:" << entries.size() << "tables";
    step("generation named");
    // Each promotion is tried even after an earlier one failed. The failures are collected and
    // thrown together at the end.
    QStringList failures;
    for (const auto &entry : std::as_const(m_entries)) {
        if (!entry->promote)
            continue;
        const QString top = join(m_backupDirectory, entry->manifest.file);
        try {
            makeNewestGoodCopy(m_backupDirectory, entry->manifest.file, join(m_folder, entry->manifest.file));
        } catch (const velm::Error &e) {
            qCInfo(velm::lcBackup).noquote()
                << "newest copy of" << entry->manifest.file << "not renewed:" << e.text().simplified();
            failures << e.text().trimmed();
            continue;
        }
        // Without its stamp the next backup simply copies again.
        if (writeAtomically(stampFilePath(top), stampsOf(entry->sourceStamp, top).toUtf8(), group).isEmpty())
            step("stamp written");
    }
    if (!failures.isEmpty())
        throw velm::Error(QStringLiteral("\r\n") + failures.join(QStringLiteral("\r\n")));
}

// Commits first. Then, under the lock, for each table this writer copied, it keeps every copy down
// to and including the kGenerationsKept-th good one, counted newest first, and removes the
// program's older copies.
void GenerationWriter::prune()
{
    commit();
    // A writer that never made a folder takes the lock only now.
    if (!m_lock)
        m_lock = std::make_unique<BackupFolderLock>(m_backupDirectory);
    // Without the lock, pruning is skipped rather than waited for.
    if (!m_lock->held()) {
        qCInfo(velm::lcBackup) << "pruning skipped: another writer holds the backup folder and prunes after itself";
        return;
    }
    removeLeftovers(m_backupDirectory, QString());
    const bool group = groupShared(m_backupDirectory);
    QVector<Found> found = findGenerations(m_backupDirectory);
    // Only tables this writer copied are pruned; carried ones are left as they are.
    for (const QString &file : std::as_const(m_saved)) {
        int good = 0;
        for (Found &f : found) {
            const ManifestEntry *e = heldEntry(f, file);
            if (!e)
                continue;
            if (good < kGenerationsKept) {
                // Damaged copies are kept for a look, but never count among the good ones.
                if (goodCopy(f, *e))
                    ++good;
                continue;
            }
            const QString path = join(f.path, file);
            if (f.manifest) {
                // The manifest first: a kill between the two leaves a file it does not list.
                QVector<ManifestEntry> rest;
                for (const ManifestEntry &other : std::as_const(f.entries))
                    if (other.file != file)
                        rest << other;
                // If the rewrite fails, the copy stays both listed and on disk.
                if (const QString problem = writeAtomically(join(f.path, kManifestName), manifestBytes(f.name, rest), group);
                    !problem.isEmpty()) {
                    qCInfo(velm::lcBackup).noquote()
                        << "copy" << shown(path) << "not pruned, its manifest stays:" << problem;
                    continue;
                }
                // The entries in memory follow the rewrite, so the sweep below sees the generation
                // as it now is.
                f.entries = rest;
                step("manifest rewritten");
            }
            removeCopy(path);
            QFile::remove(stampFilePath(path));
            qCDebug(velm::lcBackup).noquote() << "copy" << shown(path) << "pruned:" << kGenerationsKept << "newer good ones";
            step("copy pruned");
        }
    }
    for (const Found &f : std::as_const(found)) {
        // Files a manifest no longer lists (a prune cut short) go; a generation holding no copy
        // any more goes as a whole.
        bool holds = false;
        for (const ManifestEntry &e : f.entries)
            holds = holds || !e.carried;
        // Only manifest generations are swept of table files they no longer list. A folder from
        // before goes only when it is already empty.
        if (f.manifest) {
            for (const sqlite::TableFile &t : sqlite::tableFiles())
                if (!heldEntry(f, t.file) && isFile(join(f.path, t.file)))
                    removeCopy(join(f.path, t.file));
            if (!holds) {
                QFile::remove(join(f.path, kManifestName));
                qCDebug(velm::lcBackup).noquote() << "generation" << shown(f.path) << "holds no copy any more: removed";
                step("empty generation removed");
            }
        }
        QDir().rmdir(f.path); // only when left empty
    }
    // Copies from before that were second names of a generation's copy become copies of their own.
    for (const sqlite::TableFile &t : sqlite::tableFiles()) {
        const QString top = join(m_backupDirectory, t.file);
        quint64 links = 0;
        // A link count of 2 or more means a hard link. The file is replaced by a byte copy renamed
        // over it; on failure the part file goes and the link stays.
        if (kindOf(top, nullptr, &links) != Kind::File || links < 2)
            continue;
        const QString part = join(m_backupDirectory, QLatin1Char('.') + t.file + QStringLiteral(".part"));
        QFile::remove(part);
        QString reason;
        if (byteCopy(top, part, group).isEmpty() && replaceFile(part, top, &reason))
            step("newest copy separated");
        else
            QFile::remove(part);
    }
}

// ---- Restore ----------------------------------------------------------------------------

namespace {

struct JournalTable {
    QString file;
    QString copy; // the generation's copy
    bool existed = false;
    qint64 size = -1; // of the staged copy, once staged
    // Digest of the staged copy. isStaged needs it to be non-empty.
    QByteArray sha256;
};

struct Journal {
    QString phase; // "vorbereitet" while staging, "tauschen" once every copy is staged and checked
    QString backupDirectory;
    QString generation;
    // The safety generation that holds the tables as they were before the restore.
    QString safetyFolder;
    QVector<JournalTable> tables;
};

// Written atomically and for the owner only, so a kill leaves either the previous journal or the
// new one.
QString writeJournal(const QString &dataDirectory, const Journal &j)
{
    QJsonArray tables;
    for (const JournalTable &t : j.tables)
        tables.append(QJsonObject{{QStringLiteral("file"), t.file},
                                  {QStringLiteral("copy"), t.copy},
                                  {QStringLiteral("existed"), t.existed},
                                  {QStringLiteral("size"), t.size},
                                  {QStringLiteral("sha256"), QString::fromLatin1(t.sha256)}});
    const QJsonObject root{{QStringLiteral("phase"), j.phase},
                           {QStringLiteral("backup"), j.backupDirectory},
                           {QStringLiteral("generation"), j.generation},
                           {QStringLiteral("safety"), j.safetyFolder},
                           {QStringLiteral("tables"), tables}};
    const QString problem = writeAtomically(restoreJournalPath(dataDirectory), QJsonDocument(root).toJson(), false);
    if (problem.isEmpty())
        step("journal written");
    return problem;
}

// False when there is no readable journal, a table is unknown, the phase is neither known value,
// or no tables are listed.
bool readJournal(const QString &dataDirectory, Journal *j)
{
    QFile file(restoreJournalPath(dataDirectory));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    j->phase = root.value(QStringLiteral("phase")).toString();
    j->backupDirectory = root.value(QStringLiteral("backup")).toString();
    j->generation = root.value(QStringLiteral("generation")).toString();
    j->safetyFolder = root.value(QStringLiteral("safety")).toString();
    for (const QJsonValue &v : root.value(QStringLiteral("tables")).toArray()) {
        const QJsonObject o = v.toObject();
        JournalTable t;
        t.file = o.value(QStringLiteral("file")).toString();
        t.copy = o.value(QStringLiteral("copy")).toString();
        t.existed = o.value(QStringLiteral("existed")).toBool();
        t.size = o.value(QStringLiteral("size")).toInteger(-1);
        t.sha256 = o.value(QStringLiteral("sha256")).toString().toLatin1();
        if (!sqlite::tableFileByName(t.file))
            return false;
        j->tables << t;
    }
    return (j->phase == QLatin1String("vorbereitet") || j->phase == QLatin1String("tauschen")) && !j->tables.isEmpty();
}

QString beforeName(const QString &path)
{
    return path + kBeforeSuffix;
}

// The companions of a table file under the name of the file kept from before ("ZF.db.vorher-journal").
QString beforeCompanion(const QString &target, const QString &companion)
{
    // Relies on each companion's path starting with the target's path; mid keeps what follows it.
    return beforeName(target) + companion.mid(target.size());
}

// True when the file at path is the staged copy recorded in t, with the same size and digest. A
// table with no recorded digest never counts.
bool isStaged(const QString &path, const JournalTable &t)
{
    return isFile(path) && QFileInfo(path).size() == t.size && !t.sha256.isEmpty() && sha256Of(path) == t.sha256;
}

// Puts one staged copy in place: the table from before (and its journal, which would otherwise be
// played into the restored file) steps aside under ".vorher", then the copy takes its name.
QString swapIn(const QString &dataDirectory, const JournalTable &t)
{
    const QString target = join(dataDirectory, t.file);
    // Already swapped: the target is the staged copy and no staged file is left, so a repeated run
    // does nothing.
    if (isStaged(target, t) && !isFile(target + kStagedSuffix))
        return {};
    QString reason;
    // Companions step aside first.
    for (const QString &companion : sqlite::companionFiles(target))
        if (QFileInfo::exists(companion)) {
            if (!replaceFile(companion, beforeCompanion(target, companion), &reason))
                return reason;
            step("companion set aside");
        }
    if (isFile(target)) {
        // A table from before that is already set aside stops the swap instead of being
        // overwritten.
        if (isFile(beforeName(target)))
            return QStringLiteral("\"%1\" und \"%2\" sind beide vorhanden.").arg(shown(target), shown(beforeName(target)));
        if (!replaceFile(target, beforeName(target), &reason))
            return reason;
        step("table set aside");
    }
    if (!replaceFile(target + kStagedSuffix, target, &reason))
        return reason;
    syncPath(dataDirectory);
    step("table swapped");
    return {};
}

// Every table swapped in: the newest good copies follow, then what was set aside goes.
QString finishRestore(const QString &dataDirectory, const Journal &j, QStringList *warnings)
{
    for (const JournalTable &t : j.tables) {
        // swapIn can be repeated, so a recovery can run this loop from the start after a kill at
        // any swap.
        const QString reason = swapIn(dataDirectory, t);
        if (!reason.isEmpty())
            return QStringLiteral("\"%1\" kann nicht zurückgespielt werden: %2").arg(t.file, reason);
    }
    // Restoring the newest copies needs no renewal. The copies of any other generation become the
    // newest, and failures there only add warnings.
    if (j.generation.compare(kNewestName, Qt::CaseInsensitive) != 0)
        for (const JournalTable &t : j.tables) {
            try {
                makeNewestGoodCopy(j.backupDirectory, t.file, t.copy);
            } catch (const velm::Error &e) {
                warnings->append(e.text().trimmed());
            }
        }
    // Set-aside files go only after every swap and renewal, and the journal is removed last.
    for (const JournalTable &t : j.tables) {
        const QString target = join(dataDirectory, t.file);
        QFile::remove(beforeName(target));
        for (const QString &companion : sqlite::companionFiles(target))
            QFile::remove(beforeCompanion(target, companion));
    }
    step("set aside removed");
    QFile::remove(restoreJournalPath(dataDirectory));
    syncPath(dataDirectory);
    step("journal removed");
    return {};
}

// Back to the tables from before: what was set aside returns, staged copies go.
QString rollBack(const QString &dataDirectory, const Journal &j)
{
    // Undoes each table according to how far it got. A set-aside table returns, and the companions
    // beside it go. The staged copy of a table that did not exist is removed. A swapped table
    // whose original is gone is copied back from the safety generation.
    QStringList problems;
    for (const JournalTable &t : j.tables) {
        const QString target = join(dataDirectory, t.file);
        QString reason;
        if (isFile(beforeName(target))) {
            for (const QString &companion : sqlite::companionFiles(target))
                QFile::remove(companion);
            if (!replaceFile(beforeName(target), target, &reason))
                problems << reason;
        } else if (!t.existed && isStaged(target, t)) {
            removeCopy(target);
        } else if (t.existed && isStaged(target, t) && !isFile(target + kStagedSuffix)) {
            // Swapped, and the table from before is no longer beside it: from the safety generation.
            const QString kept = join(j.safetyFolder, t.file);
            const QString part = target + QStringLiteral(".part");
            QFile::remove(part);
            // "fehlt" is the reason given when the safety generation lacks the table.
            const QString problem = isFile(kept) ? byteCopy(kept, part, false) : QStringLiteral("fehlt");
            if (!problem.isEmpty() || !replaceFile(part, target, &reason))
                problems << QStringLiteral("%1: %2").arg(t.file, problem.isEmpty() ? reason : problem);
        }
        for (const QString &companion : sqlite::companionFiles(target)) {
            const QString aside = beforeCompanion(target, companion);
            if (QFileInfo::exists(aside) && !replaceFile(aside, companion, &reason))
                problems << reason;
        }
        removeCopy(target + kStagedSuffix);
        step("table rolled back");
    }
    // The journal stays when anything failed, so a later recovery tries again.
    if (!problems.isEmpty())
        return problems.join(QStringLiteral("; "));
    QFile::remove(restoreJournalPath(dataDirectory));
    syncPath(dataDirectory);
    step("journal removed");
    return {};
}

QStringList fileNames(const Journal &j)
{
    QStringList names;
    for (const JournalTable &t : j.tables)
        names << t.file;
    return names;
}

} // namespace

QString restoreJournalPath(const QString &dataDirectory)
{
    return join(dataDirectory, kJournalName);
}

// A journal, or any staged .restore file beside a table, counts as an unfinished restore.
bool restoreWasInterrupted(const QString &dataDirectory)
{
    if (QFileInfo::exists(restoreJournalPath(dataDirectory)))
        return true;
    for (const sqlite::TableFile &t : sqlite::tableFiles())
        if (QFileInfo::exists(join(dataDirectory, t.file + kStagedSuffix)))
            return true;
    return false;
}

// Decides from the journal. In phase "tauschen", with every staged copy intact beside its table or
// already in its place, the restore is finished; otherwise it is rolled back. Staged files without
// a journal mean no swap has happened, so they are simply removed.
RecoveryOutcome recoverInterruptedRestore(const QString &dataDirectory)
{
    RecoveryOutcome outcome;
    if (!restoreWasInterrupted(dataDirectory))
        return outcome;
    Journal j;
    // A journal that exists but cannot be read leaves every file untouched and asks the user to
    // check.
    if (!readJournal(dataDirectory, &j)) {
        if (QFileInfo::exists(restoreJournalPath(dataDirectory))) {
            outcome.kind = RecoveryOutcome::Kind::Failed;
            outcome.message = QStringLiteral("Eine Wiederherstellung wurde abgebrochen, und ihre Aufzeichnung \"%1\" ist "
                                             "nicht lesbar. Die Tabellen wurden daher nicht angerührt. Bitte prüfen Sie die "
                                             "Tabellen in \"%2\" (Reste der Wiederherstellung heißen \"*.restore\" und "
                                             "\"*.vorher\") und löschen Sie danach \"%1\".")
                                  .arg(shown(restoreJournalPath(dataDirectory)), shown(dataDirectory));
            globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Aufzeichnung der Wiederherstellung nicht lesbar"));
            return outcome;
        }
        // Staged copies without a plan: the restore never reached its first swap.
        qCInfo(velm::lcBackup).noquote() << "interrupted restore without its journal in" << shown(dataDirectory)
                                         << "rolled back: staged copies removed";
        for (const sqlite::TableFile &t : sqlite::tableFiles())
            removeCopy(join(dataDirectory, t.file + kStagedSuffix));
        outcome.kind = RecoveryOutcome::Kind::RolledBack;
        outcome.message = QStringLiteral("Eine Wiederherstellung wurde abgebrochen, bevor sie eine Tabelle ersetzt hatte. "
                                         "Ihre Reste wurden entfernt; die Tabellen sind unverändert.");
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Abgebrochene Wiederherstellung, Reste entfernt"));
        return outcome;
    }
    const QString tables = fileNames(j).join(QStringLiteral(", "));
    bool complete = j.phase == QLatin1String("tauschen");
    for (const JournalTable &t : j.tables) {
        const QString target = join(dataDirectory, t.file);
        // Every table must be staged or already swapped, with matching size and digest.
        complete = complete && (isStaged(target + kStagedSuffix, t) || isStaged(target, t));
    }
    QString problem;
    if (complete) {
        QStringList warnings;
        problem = finishRestore(dataDirectory, j, &warnings);
        if (problem.isEmpty()) {
            outcome.kind = RecoveryOutcome::Kind::Finished;
            outcome.message = QStringLiteral("Eine abgebrochene Wiederherstellung der Sicherung \"%1\" wurde zu Ende "
                                             "geführt: %2 stammen jetzt alle aus dieser Sicherung. Die Tabellen von "
                                             "vorher liegen in \"%3\".")
                                  .arg(j.generation, tables, shown(j.safetyFolder));
            for (const QString &w : warnings)
                outcome.message += QLatin1Char(' ') + w;
            qCInfo(velm::lcBackup).noquote()
                << "interrupted restore of" << j.generation << "finished in" << shown(dataDirectory);
            globalf::WriteLog(QStringLiteral("Ausführen : [Erfolg] Abgebrochene Wiederherstellung der Sicherung %1 zu "
                                             "Ende geführt")
                                  .arg(j.generation));
            return outcome;
        }
    } else {
        problem = rollBack(dataDirectory, j);
        if (problem.isEmpty()) {
            outcome.kind = RecoveryOutcome::Kind::RolledBack;
            outcome.message = QStringLiteral("Eine abgebrochene Wiederherstellung der Sicherung \"%1\" wurde rückgängig "
                                             "gemacht: %2 sind wieder wie vor der Wiederherstellung. \"velm-cli restore "
                                             "%1\" spielt die Sicherung erneut zurück.")
                                  .arg(j.generation, tables);
            qCInfo(velm::lcBackup).noquote()
                << "interrupted restore of" << j.generation << QStringLiteral("(phase \"%1\")").arg(j.phase)
                << "rolled back in" << shown(dataDirectory);
            globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Abgebrochene Wiederherstellung der Sicherung %1 "
                                             "rückgängig gemacht")
                                  .arg(j.generation));
            return outcome;
        }
    }
    qCInfo(velm::lcBackup).noquote() << "interrupted restore of" << j.generation
                                     << "neither finished nor rolled back:" << problem;
    outcome.kind = RecoveryOutcome::Kind::Failed;
    outcome.message = QStringLiteral("Eine abgebrochene Wiederherstellung der Sicherung \"%1\" konnte weder zu Ende "
                                     "geführt noch rückgängig gemacht werden: %2. Die Tabellen von vorher liegen in "
                                     "\"%3\".")
                          .arg(j.generation, problem, shown(j.safetyFolder));
    globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Abgebrochene Wiederherstellung der Sicherung %1: %2")
                          .arg(j.generation, problem));
    return outcome;
}

// Restores in steps. It checks every copy in full, keeps the current tables as a safety
// generation, writes the journal as "vorbereitet", stages each copy as .restore, marks the journal
// "tauschen" and swaps. A failure before the safety generation changes nothing; after it, rollBack
// undoes the steps taken.
RestoreOutcome restoreGeneration(const QString &dataDirectory, const QString &backupDirectory, const QString &name,
                                 const QDateTime &now)
{
    RestoreOutcome outcome;
    if (restoreWasInterrupted(dataDirectory)) {
        outcome.error = QStringLiteral("Eine frühere Wiederherstellung ist noch nicht abgeschlossen.\nEs wurde nichts "
                                       "verändert.");
        return outcome;
    }
    const QVector<Generation> generations = listGenerations(backupDirectory, false);
    const auto found = std::find_if(generations.cbegin(), generations.cend(), [&](const Generation &g) {
        // The newest-copies entry is also found by its name in any letter case.
        return g.name == name || (g.name == kNewestName && name.compare(kNewestName, Qt::CaseInsensitive) == 0);
    });
    if (found == generations.cend()) {
        outcome.error = QStringLiteral("Eine Sicherung \"%1\" gibt es in \"%2\" nicht.").arg(name, shown(backupDirectory));
        return outcome;
    }
    const Generation generation = *found;
    Journal journal;
    journal.phase = QStringLiteral("vorbereitet");
    journal.backupDirectory = QDir(backupDirectory).absolutePath();
    journal.generation = generation.name;
    for (const sqlite::TableFile &t : sqlite::tableFiles()) {
        const auto copy = generation.copies.constFind(t.file);
        // Tables the generation lacks are reported as not included and are left as they are.
        if (copy == generation.copies.cend()) {
            outcome.notIncluded << t.file;
            continue;
        }
        // The integrity check runs on every copy before anything is changed.
        const sqlite::FileCheck check = sqlite::inspectTableFile(copy->path, t, sqlite::CheckDepth::Integrity);
        if (!check.usable) {
            outcome.error = QStringLiteral("Die Sicherung \"%1\" ist nicht verwendbar: %2\nEs wurde nichts verändert.")
                                .arg(shown(copy->path), check.problem);
            return outcome;
        }
        JournalTable jt;
        jt.file = t.file;
        jt.copy = QFileInfo(copy->path).absoluteFilePath();
        jt.existed = isFile(join(dataDirectory, t.file));
        journal.tables << jt;
    }
    if (journal.tables.isEmpty()) {
        outcome.error = QStringLiteral("Die Sicherung \"%1\" enthält keine Tabelle.\nEs wurde nichts verändert.").arg(name);
        return outcome;
    }
    if (!QDir().mkpath(dataDirectory)) {
        outcome.error = QStringLiteral("Das Datenverzeichnis \"%1\" kann nicht angelegt werden.\nEs wurde nichts verändert.")
                            .arg(shown(dataDirectory));
        return outcome;
    }

    {
        // The safety writer commits inside this block, and its lock is released when the block
        // ends, before the data files are touched.
        GenerationWriter safety(backupDirectory, now);
        try {
            for (const sqlite::TableFile &t : sqlite::tableFiles())
                safety.keep(t, join(dataDirectory, t.file));
            safety.commit();
        } catch (const velm::Error &e) {
            outcome.error = e.text().trimmed() + QStringLiteral("\nEs wurde nichts zurückgespielt.");
            return outcome;
        }
        outcome.safetyFolder = safety.folder();
    }
    journal.safetyFolder = outcome.safetyFolder;

    // Rolls back, logs, and fills outcome.error, adding where the tables from before are kept.
    const auto abandon = [&](const QString &reason) {
        const QString undone = rollBack(dataDirectory, journal);
        qCInfo(velm::lcBackup).noquote() << "restore of" << generation.name
                                         << (undone.isEmpty() ? QStringLiteral("rolled back:")
                                                              : QStringLiteral("not rolled back in full (%1):").arg(undone))
                                         << reason;
        outcome.error = reason;
        outcome.error += undone.isEmpty() ? QStringLiteral("\nEs wurde nichts zurückgespielt.")
                                          : QStringLiteral("\nDas Zurücknehmen misslang: %1").arg(undone);
        if (!outcome.safetyFolder.isEmpty())
            outcome.error += QStringLiteral("\nDie Tabellen vor der Wiederherstellung liegen in \"%1\".")
                                 .arg(shown(outcome.safetyFolder));
        return outcome;
    };
    if (const QString problem = writeJournal(dataDirectory, journal); !problem.isEmpty())
        return abandon(QStringLiteral("\"%1\" kann nicht geschrieben werden: %2")
                           .arg(shown(restoreJournalPath(dataDirectory)), problem));
    for (JournalTable &jt : journal.tables) {
        const QString part = join(dataDirectory, jt.file + kStagedSuffix);
        // A leftover staged copy is removed before copying.
        removeCopy(part);
        const sqlite::FileCheck check = sqlite::copyTableFile(jt.copy, part, *sqlite::tableFileByName(jt.file));
        if (!check.usable)
            return abandon(QStringLiteral("\"%1\" kann nicht zurückgespielt werden: %2").arg(jt.file, check.problem));
        syncPath(part);
        step("table staged");
        jt.size = QFileInfo(part).size();
        jt.sha256 = sha256Of(part);
    }
    // The journal says "tauschen" only once every staged copy has its size and digest recorded.
    journal.phase = QStringLiteral("tauschen");
    if (const QString problem = writeJournal(dataDirectory, journal); !problem.isEmpty()) {
        journal.phase = QStringLiteral("vorbereitet");
        return abandon(QStringLiteral("\"%1\" kann nicht geschrieben werden: %2")
                           .arg(shown(restoreJournalPath(dataDirectory)), problem));
    }
    // An error from a swap rolls everything back. Failed renewals of newest copies only add
    // warnings.
    if (const QString problem = finishRestore(dataDirectory, journal, &outcome.warnings); !problem.isEmpty())
        return abandon(problem);
    outcome.restored = fileNames(journal);
    qCInfo(velm::lcBackup).noquote() << "restore of" << generation.name
                                     << "finished:" << outcome.restored.join(QStringLiteral(", "))
                                     << "- the tables from before are in" << shown(outcome.safetyFolder);
    return outcome;
}

// ---- The lock of the data directory ----------------------------------------------------------

DataDirectoryLock::DataDirectoryLock() = default;

DataDirectoryLock::~DataDirectoryLock()
{
    release();
}

bool DataDirectoryLock::held() const
{
    // Held when a Unix descriptor or a lock file is kept.
    return m_fd >= 0 || m_lockFile;
}

// Releases any lock held before. A lock taken by another holder gives HeldElsewhere; any other
// failure gives Unavailable.
DataDirectoryLock::Result DataDirectoryLock::acquire(const QString &dataDirectory, Mode mode)
{
    release();
    const QString path = QDir(dataDirectory).filePath(fileName());
#ifdef Q_OS_UNIX
    // The lock file is created if needed and left in place. Only the flock on its descriptor is
    // the lock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return Result::Unavailable;
    // Shared locks can be held together. An exclusive lock excludes every other lock.
    if (::flock(fd, (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Unavailable;
    }
    m_fd = fd;
    return Result::Acquired;
#else
    // Without shared locks one holder at a time: a second program beside the first runs unlocked.
    Q_UNUSED(mode);
    auto lock = std::make_unique<QLockFile>(path);
    // With a stale time of 0 the lock file is never treated as stale, and tryLock(0) does not
    // wait.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return lock->error() == QLockFile::LockFailedError ? Result::HeldElsewhere : Result::Unavailable;
    m_lockFile = std::move(lock);
    return Result::Acquired;
#endif
}

// Closing the descriptor drops the flock, and resetting the QLockFile unlocks it.
void DataDirectoryLock::release()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
    m_fd = -1;
    m_lockFile.reset();
}

} // namespace velm_d::backup

} // namespace velm
