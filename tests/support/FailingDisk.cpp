// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailingDisk.h"

#include "WholeFile.h"

#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace vq::test {
namespace {

// Makes chosen files fail as a broken, full or read-only disk would. One map for the whole
// process, filled by fail() and guarded by faultLock(), is read by two routes: a SQLite VFS
// wrapped around the default one, and the hook given to platform::SetFileFault. chosenFault()
// finds what was set for a path, faultOf() turns that into what its reads and writes meet, and
// sideFileCannotBeMade() covers side files not yet on disk. The constructor registers the VFS
// before it sets the hook. The faults go with the FailingDisk, while the VFS stays registered and
// passes calls through.
std::mutex &faultLock()
{
    static std::mutex m;
    return m;
}

// Keys are lower-case file names or "*.ext" patterns. Hold faultLock() around any use: SQLite may
// look up a fault on one thread while a test sets one on another.
QHash<QString, DiskFault> &faults()
{
    static QHash<QString, DiskFault> f;
    return f;
}

// The fault of a path as it was chosen: its file name's, else its
// extension's ("*.skt"); a side file of a database ("-wal", "-journal",
// "-shm") has the database's. `side` tells which it was.
DiskFault chosenFault(const char *path, bool *side = nullptr)
{
    if (side)
        *side = false;
    // SQLite opens its temporary files with a null name; no fault can be chosen for those.
    if (!path)
        return DiskFault::None;
    // Lower-cased as fail() stores its keys, so the lookup ignores case and folder.
    QString name = QFileInfo(QString::fromUtf8(path)).fileName().toLower();
    for (const char *ending : {"-wal", "-journal", "-shm"}) {
        if (name.endsWith(QLatin1StringView(ending))) {
            // "logs.mdb-wal" becomes "logs.mdb", the name the fault was set under.
            name.chop(qsizetype(std::strlen(ending)));
            if (side)
                *side = true;
        }
    }
    std::lock_guard lock(faultLock());
    // The exact name goes before the extension, so a file set to None by name is exempt from a
    // fault on its "*.ext".
    if (const auto f = faults().constFind(name); f != faults().cend())
        return *f;
    // The pattern keeps the last dot: "a.b.skt" looks up "*.skt". A name without a dot has no
    // pattern to match.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? DiskFault::None : faults().value(u'*' + name.mid(dot), DiskFault::None);
}

// The fault of a path's reads and writes: for a side file the database's
// when that is a full disk (a read-only file or folder leaves the side files
// that are already there as they are: SQLite writes its log to them).
DiskFault faultOf(const char *path)
{
    bool side = false;
    const DiskFault fault = chosenFault(path, &side);
    const bool folder = fault == DiskFault::ReadOnlyFolder || fault == DiskFault::ReadOnlyFileSystem;
    // Full and Unreadable do carry over to the side files; only the read-only kinds stop here.
    if (side && (fault == DiskFault::ReadOnly || folder))
        return DiskFault::None;
    // Both folder faults become plain ReadOnly for the database itself, so callers need one case
    // for it. Who must tell them apart asks chosenFault().
    return folder ? DiskFault::ReadOnly : fault;
}

// Whether a side file of a database may not be made: on a full disk and in
// a folder that may not be written, one that is not there yet cannot be
// created; the system's error number is set as its call would set it.
bool sideFileCannotBeMade(const QByteArray &path)
{
    bool side = false;
    const DiskFault fault = chosenFault(path.constData(), &side);
    // A side file that already exists is never refused here, whatever the fault.
    if (!side
        || (fault != DiskFault::Full && fault != DiskFault::ReadOnlyFolder && fault != DiskFault::ReadOnlyFileSystem)
        || QFileInfo::exists(QString::fromUtf8(path)))
        return false;
    // SQLite asks for the system's error after a failed open through xGetLastError, and the
    // default layer on Unix answers from errno.
    errno = fault == DiskFault::Full ? ENOSPC : fault == DiskFault::ReadOnlyFileSystem ? EROFS : EACCES;
    return true;
}

// The default VFS from before ours was registered. The forwarding calls pass it as their first
// argument in place of our own VFS, since its functions expect their own object there.
sqlite3_vfs *g_real = nullptr;

// SQLite allocates szOsFile bytes for an open file and hands them over as a sqlite3_file, so
// `base` must stay the first member. The wrapped layer's own file object lies directly behind this
// struct in the same block.
struct FaultFile
{
    sqlite3_file base;
    QByteArray *path; // owned
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

FaultFile *self(sqlite3_file *f) { return reinterpret_cast<FaultFile *>(f); }

// Looked up again at every write, so a fault set after the open takes effect at once. Under
// ReadOnly a "-wal" file gets SQLITE_OK here, under Full it gets SQLITE_FULL.
int writeFault(sqlite3_file *f)
{
    switch (faultOf(self(f)->path->constData())) {
    case DiskFault::Full:
        return SQLITE_FULL;
    case DiskFault::ReadOnly:
        return SQLITE_READONLY;
    default:
        return SQLITE_OK;
    }
}

// Frees the path but not the struct, whose memory belongs to SQLite. The wrapped file is closed
// first and its result is what SQLite sees.
int xClose(sqlite3_file *f)
{
    const int rc = self(f)->real()->pMethods ? self(f)->real()->pMethods->xClose(self(f)->real()) : SQLITE_OK;
    delete self(f)->path;
    self(f)->path = nullptr;
    return rc;
}
int xRead(sqlite3_file *f, void *b, int n, sqlite3_int64 o)
{
    if (faultOf(self(f)->path->constData()) == DiskFault::Unreadable)
        return SQLITE_IOERR_READ;
    return self(f)->real()->pMethods->xRead(self(f)->real(), b, n, o);
}
int xWrite(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
{
    // SQLITE_OK is 0, so the branch is taken just for a fault, and then nothing reaches the real
    // file.
    if (const int rc = writeFault(f))
        return rc;
    return self(f)->real()->pMethods->xWrite(self(f)->real(), b, n, o);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    if (const int rc = writeFault(f))
        return rc;
    return self(f)->real()->pMethods->xTruncate(self(f)->real(), size);
}
int xSync(sqlite3_file *f, int flags) { return self(f)->real()->pMethods->xSync(self(f)->real(), flags); }
int xFileSize(sqlite3_file *f, sqlite3_int64 *s) { return self(f)->real()->pMethods->xFileSize(self(f)->real(), s); }
int xLock(sqlite3_file *f, int l) { return self(f)->real()->pMethods->xLock(self(f)->real(), l); }
int xUnlock(sqlite3_file *f, int l) { return self(f)->real()->pMethods->xUnlock(self(f)->real(), l); }
int xCheckReservedLock(sqlite3_file *f, int *r) { return self(f)->real()->pMethods->xCheckReservedLock(self(f)->real(), r); }
int xFileControl(sqlite3_file *f, int op, void *a) { return self(f)->real()->pMethods->xFileControl(self(f)->real(), op, a); }
int xSectorSize(sqlite3_file *f) { return self(f)->real()->pMethods->xSectorSize(self(f)->real()); }
int xDeviceCharacteristics(sqlite3_file *f) { return self(f)->real()->pMethods->xDeviceCharacteristics(self(f)->real()); }
// SQLite's own layer makes the "-shm" file inside xShmMap and not through xOpen, so the check in
// vfsOpen never meets it and has to be repeated here.
int xShmMap(sqlite3_file *f, int i, int sz, int e, void volatile **p)
{
    // the shared-memory file beside the database, made at its first map
    if (sideFileCannotBeMade(*self(f)->path + "-shm"))
        return SQLITE_CANTOPEN;
    return self(f)->real()->pMethods->xShmMap(self(f)->real(), i, sz, e, p);
}
int xShmLock(sqlite3_file *f, int o, int n, int fl) { return self(f)->real()->pMethods->xShmLock(self(f)->real(), o, n, fl); }
void xShmBarrier(sqlite3_file *f) { self(f)->real()->pMethods->xShmBarrier(self(f)->real()); }
int xShmUnmap(sqlite3_file *f, int d) { return self(f)->real()->pMethods->xShmUnmap(self(f)->real(), d); }
int xFetch(sqlite3_file *f, sqlite3_int64 o, int n, void **p) { return self(f)->real()->pMethods->xFetch(self(f)->real(), o, n, p); }
int xUnfetch(sqlite3_file *f, sqlite3_int64 o, void *p) { return self(f)->real()->pMethods->xUnfetch(self(f)->real(), o, p); }

// The entries stand in the order of SQLite's struct. Version 3 tells SQLite that the shared-memory
// calls and xFetch/xUnfetch may be used.
const sqlite3_io_methods kMethods = {
    3, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock, xFileControl,
    xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch, xUnfetch,
};

int vfsOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *ff = reinterpret_cast<FaultFile *>(file);
    // SQLite calls xClose on a file whose pMethods is set, even after a failed open. Null until
    // the real open has succeeded in setting its own keeps the early returns below from being
    // closed.
    ff->base.pMethods = nullptr;
    ff->path = nullptr;
    // The block may hold old bytes; zeroed, the real file's pMethods can be tested after xOpen to
    // see whether it needs closing.
    std::memset(static_cast<void *>(ff->real()), 0, size_t(g_real->szOsFile));
    if ((flags & SQLITE_OPEN_CREATE) && name && sideFileCannotBeMade(QByteArray(name)))
        return SQLITE_CANTOPEN;
    if (faultOf(name) == DiskFault::ReadOnly && (flags & SQLITE_OPEN_READWRITE)) {
        // as the system's layer does when it may not write: read-only instead
        if (flags & SQLITE_OPEN_CREATE)
            return SQLITE_CANTOPEN;
        // The changed flags go on to the real open, which reports them in outFlags; from these
        // SQLite learns that the file is read-only.
        flags = (flags & ~SQLITE_OPEN_READWRITE) | SQLITE_OPEN_READONLY;
    }
    // The name is passed on as the same pointer, not a copy: SQLite keeps URI parameters in the
    // memory behind it.
    const int rc = g_real->xOpen(g_real, name, ff->real(), flags, outFlags);
    if (ff->real()->pMethods) {
        // A null name still gets a QByteArray, because the file calls dereference `path` without a
        // check.
        ff->path = new QByteArray(name ? name : "");
        ff->base.pMethods = &kMethods;
    }
    return rc;
}

int vfsDelete(sqlite3_vfs *, const char *name, int syncDir) { return g_real->xDelete(g_real, name, syncDir); }
int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    const int rc = g_real->xAccess(g_real, name, flags, out);
    // Changes the answer to "may it be written" alone; whether the file exists is still told as it
    // is.
    if (rc == SQLITE_OK && flags == SQLITE_ACCESS_READWRITE && faultOf(name) == DiskFault::ReadOnly)
        *out = 0;
    return rc;
}
int vfsFullPathname(sqlite3_vfs *, const char *name, int n, char *out) { return g_real->xFullPathname(g_real, name, n, out); }
void *vfsDlOpen(sqlite3_vfs *, const char *name) { return g_real->xDlOpen(g_real, name); }
void vfsDlError(sqlite3_vfs *, int n, char *msg) { g_real->xDlError(g_real, n, msg); }
void (*vfsDlSym(sqlite3_vfs *, void *h, const char *sym))(void) { return g_real->xDlSym(g_real, h, sym); }
void vfsDlClose(sqlite3_vfs *, void *h) { g_real->xDlClose(g_real, h); }
int vfsRandomness(sqlite3_vfs *, int n, char *out) { return g_real->xRandomness(g_real, n, out); }
int vfsSleep(sqlite3_vfs *, int us) { return g_real->xSleep(g_real, us); }
int vfsCurrentTime(sqlite3_vfs *, double *t) { return g_real->xCurrentTime(g_real, t); }
int vfsGetLastError(sqlite3_vfs *, int n, char *msg) { return g_real->xGetLastError(g_real, n, msg); }
int vfsCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *t) { return g_real->xCurrentTimeInt64(g_real, t); }

void registerOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Must come before the registration below, or it would find our own VFS and each call
        // would forward to itself.
        g_real = sqlite3_vfs_find(nullptr);
        // Static because SQLite keeps the pointer and does not copy the struct.
        static sqlite3_vfs vfs{};
        // Version 2 adds xCurrentTimeInt64; the system-call entries of version 3 stay null and are
        // not offered.
        vfs.iVersion = 2;
        // Room for our struct and the wrapped layer's file behind it, which is what real() relies
        // on.
        vfs.szOsFile = int(sizeof(FaultFile)) + g_real->szOsFile;
        vfs.mxPathname = g_real->mxPathname;
        vfs.zName = "vq-failing-disk";
        vfs.xOpen = vfsOpen;
        vfs.xDelete = vfsDelete;
        vfs.xAccess = vfsAccess;
        vfs.xFullPathname = vfsFullPathname;
        vfs.xDlOpen = vfsDlOpen;
        vfs.xDlError = vfsDlError;
        vfs.xDlSym = vfsDlSym;
        vfs.xDlClose = vfsDlClose;
        vfs.xRandomness = vfsRandomness;
        vfs.xSleep = vfsSleep;
        vfs.xCurrentTime = vfsCurrentTime;
        vfs.xGetLastError = vfsGetLastError;
        vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
        // The 1 makes it the default, so connections opened from now on without a named VFS use
        // it; those already open keep theirs.
        sqlite3_vfs_register(&vfs, 1);
    });
}

} // namespace

FailingDisk::FailingDisk()
{
    registerOnce();
    platform::SetFileFault([](const QString &path, platform::FileAccess access) {
        // Asked of chosenFault() because faultOf() would have turned it into ReadOnly, which
        // answers EACCES below. Side files of the database get EROFS too.
        if (access == platform::FileAccess::Write && chosenFault(path.toUtf8().constData()) == DiskFault::ReadOnlyFileSystem)
            return EROFS;
        const DiskFault fault = faultOf(path.toUtf8().constData());
        if (access != platform::FileAccess::Write)
            return fault == DiskFault::Unreadable ? EIO : 0;
        switch (fault) {
        case DiskFault::Full:
            return ENOSPC;
        case DiskFault::ReadOnly:
            return EACCES;
        default:
            return 0;
        }
    });
}

// The map and the hook belong to the process, so a second FailingDisk alive at this moment loses
// its faults as well.
FailingDisk::~FailingDisk()
{
    clear();
    platform::SetFileFault({});
}

void FailingDisk::fail(const QString &fileName, DiskFault fault)
{
    std::lock_guard lock(faultLock());
    // Setting a name again replaces its fault. "Logs.MDB" is stored as "logs.mdb".
    faults().insert(fileName.toLower(), fault);
}

// Connections already open work again from their next call, but a file that was opened read-only
// stays so until it is reopened.
void FailingDisk::clear()
{
    std::lock_guard lock(faultLock());
    faults().clear();
}

} // namespace vq::test
