#include "data/backup_generations.h"

#include "shared/errors.h"
#include "shared/seams.h"
#include "shared/station_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace velm_d::backup {

namespace {

const QString kNameFormat = QStringLiteral("yyyy-MM-dd_HHmmss");

std::filesystem::path fsPath(const QString &path)
{
    const QByteArray utf8 = path.toUtf8();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t *>(utf8.constData()), utf8.size()));
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The suffix of a second folder of the same second ("_2"), 1 for none.
int generationSuffix(const QString &name)
{
    const int cut = name.indexOf(QLatin1Char('_'), 11);
    return cut < 0 ? 1 : name.mid(cut + 1).toInt();
}

bool newerFirst(const QString &a, const QString &b)
{
    const QDateTime ta = generationTime(a), tb = generationTime(b);
    if (ta != tb)
        return ta > tb;
    return generationSuffix(a) > generationSuffix(b);
}

// The generation folders of the backup folder, newest first.
QStringList generationFolders(const QString &backupDirectory)
{
    QStringList names;
    const QStringList all = QDir(backupDirectory).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : all)
        if (generationTime(name).isValid())
            names << name;
    std::sort(names.begin(), names.end(), newerFirst);
    return names;
}

bool sameContent(const QString &a, const QString &b)
{
    std::error_code ec;
    if (std::filesystem::equivalent(fsPath(a), fsPath(b), ec))
        return true;
    QFile fa(a), fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

// A second name for a checked copy: a hard link where the file system has them (no space
// taken, and the copy cannot differ), a byte copy otherwise.
bool placeCopy(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::create_hard_link(fsPath(from), fsPath(to), ec);
    if (!ec)
        return true;
    QFile::remove(to);
    return QFile::copy(from, to) && sameContent(from, to);
}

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

void removeCopy(const QString &path)
{
    QFile::remove(path);
    for (const QString &companion : sqlite::companionFiles(path))
        QFile::remove(companion);
}

// Beside each newest good copy, hidden: the stamps of the table file it was made from and of
// the copy, when they were put in place.
QString stampFilePath(const QString &copy)
{
    const QFileInfo info(copy);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".stamp"));
}

QString stampsOf(const QString &sourceStamp, const QString &copy)
{
    return sourceStamp + QLatin1Char('\n') + sqlite::fileStamp(copy);
}

QString readStamps(const QString &copy)
{
    QFile file(stampFilePath(copy));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A folder for one table's copy from the time `when`: that time's generation folder unless it
// already holds the table, then one with a suffix.
QString freeFolderFor(const QString &backupDirectory, const QDateTime &when, const QString &file)
{
    const QString base = QDir(backupDirectory).filePath(generationName(when));
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(QDir(candidate).filePath(file)); ++n)
        candidate = base + QStringLiteral("_%1").arg(n);
    return candidate;
}

} // namespace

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
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}_\\d{6})(_[1-9]\\d{0,5})?$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return {};
    return QDateTime::fromString(m.captured(1), kNameFormat);
}

bool farFewerRows(qint64 rows, qint64 copyRows)
{
    return copyRows > 0 && rows * 2 < copyRows;
}

QVector<Generation> listGenerations(const QString &backupDirectory, bool inspect)
{
    QVector<Generation> result;
    const auto addCopies = [&](Generation &g, const QString &folder) {
        for (const sqlite::TableFile &t : sqlite::tableFiles()) {
            const QString path = QDir(folder).filePath(t.file);
            if (!QFileInfo(path).isFile())
                continue;
            Copy copy;
            copy.path = path;
            if (inspect)
                copy.check = sqlite::inspectTableFile(path, t);
            g.copies.insert(t.file, copy);
        }
    };
    Generation newest;
    newest.name = kNewestName;
    addCopies(newest, backupDirectory);
    for (const Copy &c : std::as_const(newest.copies)) {
        const QDateTime modified = QFileInfo(c.path).lastModified();
        if (!newest.when.isValid() || modified > newest.when)
            newest.when = modified;
    }
    if (!newest.copies.isEmpty())
        result << newest;
    QVector<Generation> folders;
    for (const QString &name : generationFolders(backupDirectory)) {
        Generation g;
        g.name = name;
        g.when = generationTime(name);
        addCopies(g, QDir(backupDirectory).filePath(name));
        if (!g.copies.isEmpty())
            folders << g;
    }
    // A table unchanged since an older generation has no copy of its own in the newer ones:
    // as of each of them it is the copy of the older one.
    for (int i = folders.size() - 2; i >= 0; --i)
        for (auto older = folders[i + 1].copies.cbegin(); older != folders[i + 1].copies.cend(); ++older)
            if (!folders[i].copies.contains(older.key())) {
                Copy carried = older.value();
                carried.carried = true;
                folders[i].copies.insert(older.key(), carried);
            }
    return result + folders;
}

NewestCopy newestGoodCopy(const QString &backupDirectory, const QString &file, sqlite::CheckDepth depth)
{
    NewestCopy newest;
    newest.path = QDir(backupDirectory).filePath(file);
    const sqlite::TableFile *table = sqlite::tableFileByName(file);
    if (!table || !QFileInfo(newest.path).isFile()) {
        newest.check.problem = QStringLiteral("Die Datei ist nicht vorhanden.");
        return newest;
    }
    newest.when = QFileInfo(newest.path).lastModified();
    newest.check = sqlite::inspectTableFile(newest.path, *table, depth);
    return newest;
}

bool unchangedSinceNewestCopy(const QString &backupDirectory, const QString &file, const QString &source)
{
    const QString top = QDir(backupDirectory).filePath(file);
    return QFileInfo(top).isFile() && readStamps(top) == stampsOf(sqlite::fileStamp(source), top);
}

bool hasCopyOf(const QString &backupDirectory, const QString &file)
{
    if (QFileInfo(QDir(backupDirectory).filePath(file)).isFile())
        return true;
    for (const QString &name : generationFolders(backupDirectory))
        if (QFileInfo(QDir(backupDirectory).filePath(name + QLatin1Char('/') + file)).isFile())
            return true;
    return false;
}

void makeNewestGoodCopy(const QString &backupDirectory, const QString &file, const QString &copyPath)
{
    const QString top = QDir(backupDirectory).filePath(file);
    auto fail = [&](const QString &reason) {
        throw velm::Error(QStringLiteral("\r\nDie Sicherung \"%1\" kann nicht erneuert werden.\r\n%2")
                              .arg(shown(top), reason));
    };
    if (QFileInfo::exists(top)) {
        bool inAGeneration = false;
        for (const QString &name : generationFolders(backupDirectory)) {
            const QString candidate = QDir(backupDirectory).filePath(name + QLatin1Char('/') + file);
            if (QFileInfo::exists(candidate) && sameContent(top, candidate)) {
                inAGeneration = true;
                break;
            }
        }
        if (!inAGeneration) {
            const QString folder = freeFolderFor(backupDirectory, QFileInfo(top).lastModified(), file);
            if (!QDir().mkpath(folder) || !placeCopy(top, QDir(folder).filePath(file)))
                fail(QStringLiteral("Die bisherige Sicherung kann nicht nach \"%1\" übernommen werden.").arg(shown(folder)));
        }
    }
    // The stamp told of the copy being replaced; without one the next backup simply copies.
    QFile::remove(stampFilePath(top));
    const QString part = top + QStringLiteral(".part");
    QFile::remove(part);
    if (!placeCopy(copyPath, part)) {
        QFile::remove(part);
        fail(QStringLiteral("\"%1\" kann nicht angelegt werden.").arg(shown(part)));
    }
    QString reason;
    if (!replaceFile(part, top, &reason)) {
        QFile::remove(part);
        fail(reason);
    }
}

// ---- Writing a generation ------------------------------------------------------------------

GenerationWriter::GenerationWriter(const QString &backupDirectory, const QDateTime &when)
    : m_backupDirectory(backupDirectory), m_when(when)
{
}

QString GenerationWriter::ensureFolder()
{
    if (!m_folder.isEmpty())
        return m_folder;
    // A second generation of the same second gets the next suffix, never one freed by pruning:
    // it must sort after every generation made before it.
    const QString name = generationName(m_when);
    int last = 0;
    const QStringList existing = QDir(m_backupDirectory).entryList({name, name + QStringLiteral("_*")},
                                                                   QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString &entry : existing)
        if (generationTime(entry).isValid() || entry == name)
            last = std::max(last, generationSuffix(entry));
    const QString base = QDir(m_backupDirectory).filePath(name);
    QString candidate = last == 0 ? base : base + QStringLiteral("_%1").arg(last + 1);
    for (int n = last + 2; QFileInfo::exists(candidate); ++n)
        candidate = base + QStringLiteral("_%1").arg(n);
    if (!QDir().mkpath(candidate))
        throw velm::Error(QStringLiteral("\r\nDer Sicherungsordner \"%1\" kann nicht angelegt werden.").arg(shown(candidate)));
    m_folder = candidate;
    return m_folder;
}

SavedTable GenerationWriter::save(const sqlite::TableFile &table, const QString &source, bool keepNewest,
                                  qint64 deletedRows)
{
    SavedTable saved;
    // Taken before copying: a change made meanwhile makes the next backup copy again.
    const QString sourceStamp = sqlite::fileStamp(source);
    const NewestCopy newest = newestGoodCopy(m_backupDirectory, table.file);
    if (newest.check.usable && readStamps(newest.path) == stampsOf(sourceStamp, newest.path)) {
        saved.copyPath = newest.path;
        saved.rows = newest.check.rows;
        saved.promoted = true;
        saved.unchanged = true;
        return saved;
    }
    const QString folder = ensureFolder();
    saved.copyPath = QDir(folder).filePath(table.file);
    const sqlite::FileCheck copy = sqlite::copyTableFile(source, saved.copyPath, table);
    if (!copy.usable) {
        QDir().rmdir(folder); // only when nothing else went in
        throw velm::Error(QStringLiteral("\r\nFehler beim Sichern der Tabellendatei \"%1\".\r\n%2")
                              .arg(shown(source), copy.problem));
    }
    m_saved << table.file;
    saved.rows = copy.rows;
    if (newest.check.usable && (keepNewest || farFewerRows(copy.rows + deletedRows, newest.check.rows))) {
        saved.kept = newest;
        return saved;
    }
    makeNewestGoodCopy(m_backupDirectory, table.file, saved.copyPath);
    saved.promoted = true;
    // Without its stamp the next backup simply copies again.
    QFile stamp(stampFilePath(newest.path));
    if (stamp.open(QIODevice::WriteOnly | QIODevice::Truncate))
        stamp.write(stampsOf(sourceStamp, newest.path).toUtf8());
    return saved;
}

void GenerationWriter::keep(const sqlite::TableFile &table, const QString &source)
{
    if (!QFileInfo::exists(source))
        return;
    const QString target = QDir(ensureFolder()).filePath(table.file);
    if (sqlite::inspectTableFile(source, table).usable && sqlite::copyTableFile(source, target, table).usable)
        return;
    // Not a sound table (or it cannot be read as one): its bytes, with the journal that may
    // belong to them, exactly as they are.
    const QStringList sources = QStringList{source} + sqlite::companionFiles(source);
    const QStringList targets = QStringList{target} + sqlite::companionFiles(target);
    for (int i = 0; i < sources.size(); ++i) {
        if (!QFileInfo::exists(sources[i]))
            continue;
        QFile::remove(targets[i]);
        if (!QFile::copy(sources[i], targets[i]) || !sameContent(sources[i], targets[i]))
            throw velm::Error(QStringLiteral("\r\nDie Datei \"%1\" kann nicht nach \"%2\" gesichert werden.")
                                  .arg(shown(sources[i]), shown(targets[i])));
    }
}

void GenerationWriter::prune()
{
    const QStringList folders = generationFolders(m_backupDirectory);
    for (const QString &file : std::as_const(m_saved)) {
        int seen = 0;
        for (const QString &name : folders) {
            const QString path = QDir(m_backupDirectory).filePath(name + QLatin1Char('/') + file);
            if (!QFileInfo::exists(path))
                continue;
            if (++seen > kGenerationsKept)
                removeCopy(path);
        }
    }
    for (const QString &name : folders)
        QDir(m_backupDirectory).rmdir(name); // only the ones left empty
}

// ---- Restore ----------------------------------------------------------------------------

RestoreOutcome restoreGeneration(const QString &dataDirectory, const QString &backupDirectory,
                                 const QString &name, const QDateTime &now)
{
    RestoreOutcome outcome;
    const QVector<Generation> generations = listGenerations(backupDirectory, false);
    const auto found = std::find_if(generations.cbegin(), generations.cend(), [&](const Generation &g) {
        return g.name == name || (g.name == kNewestName && name.compare(kNewestName, Qt::CaseInsensitive) == 0);
    });
    if (found == generations.cend()) {
        outcome.error = QStringLiteral("Eine Sicherung \"%1\" gibt es in \"%2\" nicht.").arg(name, shown(backupDirectory));
        return outcome;
    }
    const Generation generation = *found;
    for (const sqlite::TableFile &t : sqlite::tableFiles()) {
        const auto copy = generation.copies.constFind(t.file);
        if (copy == generation.copies.cend()) {
            outcome.notIncluded << t.file;
            continue;
        }
        const sqlite::FileCheck check = sqlite::inspectTableFile(copy->path, t, sqlite::CheckDepth::Integrity);
        if (!check.usable) {
            outcome.error = QStringLiteral("Die Sicherung \"%1\" ist nicht verwendbar: %2\nEs wurde nichts verändert.")
                                .arg(shown(copy->path), check.problem);
            return outcome;
        }
    }
    if (!QDir().mkpath(dataDirectory)) {
        outcome.error = QStringLiteral("Das Datenverzeichnis \"%1\" kann nicht angelegt werden.\nEs wurde nichts verändert.")
                            .arg(shown(dataDirectory));
        return outcome;
    }

    GenerationWriter safety(backupDirectory, now);
    try {
        for (const sqlite::TableFile &t : sqlite::tableFiles())
            safety.keep(t, QDir(dataDirectory).filePath(t.file));
    } catch (const velm::Error &e) {
        outcome.error = e.text().trimmed() + QStringLiteral("\nEs wurde nichts zurückgespielt.");
        return outcome;
    }
    outcome.safetyFolder = safety.folder();

    for (const sqlite::TableFile &t : sqlite::tableFiles()) {
        const auto copy = generation.copies.constFind(t.file);
        if (copy == generation.copies.cend())
            continue;
        const QString target = QDir(dataDirectory).filePath(t.file);
        const QString part = target + QStringLiteral(".restore");
        removeCopy(part);
        const sqlite::FileCheck check = sqlite::copyTableFile(copy->path, part, t);
        QString reason = check.problem;
        if (check.usable) {
            // A journal left by the replaced file would be played into the restored one.
            for (const QString &companion : sqlite::companionFiles(target))
                if (QFileInfo::exists(companion) && !QFile::remove(companion))
                    reason = QStringLiteral("\"%1\" kann nicht entfernt werden.").arg(shown(companion));
        }
        if (reason.isEmpty() && !replaceFile(part, target, &reason))
            removeCopy(part);
        if (!reason.isEmpty()) {
            removeCopy(part);
            outcome.error = QStringLiteral("\"%1\" kann nicht zurückgespielt werden: %2").arg(t.file, reason);
            if (!outcome.restored.isEmpty())
                outcome.error += QStringLiteral("\nBereits zurückgespielt: %1.").arg(outcome.restored.join(QStringLiteral(", ")));
            if (!outcome.safetyFolder.isEmpty())
                outcome.error += QStringLiteral("\nDie Tabellen vor der Wiederherstellung liegen in \"%1\".")
                                     .arg(shown(outcome.safetyFolder));
            return outcome;
        }
        outcome.restored << t.file;
        if (generation.name != kNewestName) {
            try {
                makeNewestGoodCopy(backupDirectory, t.file, copy->path);
            } catch (const velm::Error &e) {
                outcome.warnings << e.text().trimmed();
            }
        }
    }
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
    return m_fd >= 0 || m_lockFile;
}

DataDirectoryLock::Result DataDirectoryLock::acquire(const QString &dataDirectory, Mode mode)
{
    release();
    const QString path = QDir(dataDirectory).filePath(fileName());
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return Result::Unavailable;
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
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return lock->error() == QLockFile::LockFailedError ? Result::HeldElsewhere : Result::Unavailable;
    m_lockFile = std::move(lock);
    return Result::Acquired;
#endif
}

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
