#pragma once

#include <QString>

namespace velmtest {

// A full disk for real: a small tmpfs mounted on a folder (root only), filled up to `leftFree`
// bytes. Unmounted again when the object ends. mounted() says whether it worked; a test that
// cannot mount uses its own fallback (a file size limit in the process) instead.
class SmallDisk {
public:
    explicit SmallDisk(const QString &directory, qint64 leftFree = 0, qint64 size = 256 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; } // why it could not mount
private:
    QString m_directory;
    bool m_mounted = false;
    QString m_why;
};

// A limit on the size of any file this process writes (RLIMIT_FSIZE, with SIGXFSZ ignored, so
// a write past it fails with EFBIG as on a full disk); the old limit comes back at the end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    unsigned long long m_soft = 0;
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace velmtest
