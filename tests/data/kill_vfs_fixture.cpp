/*
 * Wraps SQLite's default file system layer so that every call that changes a file (xWrite,
 * xTruncate, xSync, xDelete) first passes through step(), which counts once arm() has run and
 * raises SIGKILL at the chosen count. install() copies the default layer, swaps in its own xOpen
 * and xDelete, and registers the copy as the new default, so it must run before the connections
 * under test open. Each open file is a File shim followed in the same allocation by the real file
 * of the base layer, and every file method forwards to that real file. The counters are globals
 * shared by all connections of the process.
 */
#include "kill_vfs_fixture.h"

#include <csignal>
#include <cstring>
#include <sqlite3.h>


namespace velmtest::killvfs {

namespace {

sqlite3_vfs g_vfs;
sqlite3_vfs *g_base = nullptr;
sqlite3_io_methods g_io;
bool g_armed = false;
int g_killAt = 0;
int g_steps = 0;

struct File {
    sqlite3_file base;
    // The real file sits right after the shim, in the space install() reserved through szOsFile
    // (sizeof(File) plus the base layer's own size).
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

File *file(sqlite3_file *f)
{
    return reinterpret_cast<File *>(f);
}

void step()
{
    if (!g_armed)
        return;
    ++g_steps;
    // Counted before the call is forwarded, so arm(3) lets two changes reach the file and dies
    // before the third.
    if (g_killAt > 0 && g_steps == g_killAt)
        std::raise(SIGKILL);
}

int xClose(sqlite3_file *f)
{
    sqlite3_file *r = file(f)->real();
    return r->pMethods->xClose(r);
}
int xRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file *r = file(f)->real();
    return r->pMethods->xRead(r, buffer, amount, offset);
}
int xWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    step();
    sqlite3_file *r = file(f)->real();
    return r->pMethods->xWrite(r, buffer, amount, offset);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    step();
    sqlite3_file *r = file(f)->real();
    return r->pMethods->xTruncate(r, size);
}
int xSync(sqlite3_file *f, int flags)
{
    step();
    sqlite3_file *r = file(f)->real();
    return r->pMethods->xSync(r, flags);
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    sqlite3_file *r = file(f)->real();
    return r->pMethods->xFileSize(r, size);
}
int xLock(sqlite3_file *f, int level)
{
    sqlite3_file *r = file(f)->real();
    return r->pMethods->xLock(r, level);
}
int xUnlock(sqlite3_file *f, int level)
{
    sqlite3_file *r = file(f)->real();
    return r->pMethods->xUnlock(r, level);
}
int xCheckReservedLock(sqlite3_file *f, int *out)
{
    sqlite3_file *r = file(f)->real();
    return r->pMethods->xCheckReservedLock(r, out);
}
int xFileControl(sqlite3_file *f, int op, void *arg)
{
    sqlite3_file *r = file(f)->real();
    return r->pMethods->xFileControl(r, op, arg);
}
int xSectorSize(sqlite3_file *f)
{
    sqlite3_file *r = file(f)->real();
    return r->pMethods->xSectorSize(r);
}
int xDeviceCharacteristics(sqlite3_file *f)
{
    sqlite3_file *r = file(f)->real();
    return r->pMethods->xDeviceCharacteristics(r);
}

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    File *shim = file(f);
    shim->base.pMethods = nullptr;
    const int rc = g_base->xOpen(g_base, name, shim->real(), flags, outFlags);
    // pMethods stays null when the base open set none, so SQLite does not call xClose on a file
    // that never opened.
    if (shim->real()->pMethods)
        shim->base.pMethods = &g_io;
    return rc;
}

int xDelete(sqlite3_vfs *, const char *name, int syncDirectory)
{
    step();
    return g_base->xDelete(g_base, name, syncDirectory);
}

} // namespace

void install()
{
    // A second call would find this layer as the default and wrap itself.
    if (g_base)
        return;
    g_base = sqlite3_vfs_find(nullptr);
    g_vfs = *g_base;
    g_vfs.zName = "velm_kill";
    g_vfs.szOsFile = int(sizeof(File)) + g_base->szOsFile;
    g_vfs.xOpen = xOpen;
    g_vfs.xDelete = xDelete;
    g_vfs.pNext = nullptr;
    // Version 1 of the file methods: no shared memory and no memory mapping, so that every
    // change goes through xWrite (the tables use a rollback journal anyway).
    std::memset(&g_io, 0, sizeof g_io);
    g_io.iVersion = 1;
    g_io.xClose = xClose;
    g_io.xRead = xRead;
    g_io.xWrite = xWrite;
    g_io.xTruncate = xTruncate;
    g_io.xSync = xSync;
    g_io.xFileSize = xFileSize;
    g_io.xLock = xLock;
    g_io.xUnlock = xUnlock;
    g_io.xCheckReservedLock = xCheckReservedLock;
    g_io.xFileControl = xFileControl;
    g_io.xSectorSize = xSectorSize;
    g_io.xDeviceCharacteristics = xDeviceCharacteristics;
    sqlite3_vfs_register(&g_vfs, 1);
}

void arm(int killAtStep)
{
    g_steps = 0;
    g_killAt = killAtStep;
    g_armed = true;
}

void disarm()
{
    g_armed = false;
}

int steps()
{
    return g_steps;
}

} // namespace velmtest::killvfs
