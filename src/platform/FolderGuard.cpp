// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderGuard.h"

#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace vq::platform {

#ifdef Q_OS_UNIX

namespace {

// The folder this process holds: the open folder it keeps locked, or the
// socket whose name it keeps bound where the folder cannot be locked; and
// the lock file whose record lock it keeps, where it could be had.
struct Held
{
    FolderIdentity identity;
    int folderFd = -1;
    int socketFd = -1;
    int lockFileFd = -1;
};

std::mutex g_heldLock;
std::optional<Held> g_held;

std::atomic<int> g_folderLockFault{0};
std::atomic<int> g_recordLockFault{0};

FolderHoldResult outcome(FolderHold hold, int systemError = 0)
{
    FolderHoldResult result;
    result.hold = hold;
    result.systemError = systemError;
    return result;
}

int closeRetained(int fd)
{
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Every descriptor of a hold is opened close-on-exec: a program started
// from here (a browser, the mail program) would otherwise keep the folder
// held after our end.
int openFolder(const QString &folder)
{
    int fd;
    do
        fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

std::optional<FolderIdentity> identityOf(int fd, int *systemError)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *systemError = errno;
        return std::nullopt;
    }
    if (!S_ISDIR(st.st_mode)) {
        *systemError = ENOTDIR;
        return std::nullopt;
    }
    return FolderIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

// 0 when `fd` is now locked as asked, else the system's error.
int lockFolder(int fd, int how)
{
    if (const int fault = g_folderLockFault.load(); fault != 0 && (how == LOCK_EX || fault != EBADF))
        return fault;
    while (::flock(fd, how | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

bool heldElsewhere(int systemError)
{
    return systemError == EWOULDBLOCK || systemError == EAGAIN || systemError == EADDRINUSE;
}

// A file system without locks of its own (some network file systems).
bool noLocks(int systemError)
{
    return systemError == ENOLCK || systemError == EINVAL || systemError == EOPNOTSUPP || systemError == EBADF;
}

// File systems that other machines reach.
bool onNetworkFileSystem(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x00C36400UL: // Ceph
    case 0x5346414FUL: // AFS
    case 0x6B414653UL: // kAFS
    case 0x01161970UL: // GFS2
    case 0x7461636FUL: // OCFS2
    case 0x65735546UL: // FUSE (sshfs and the like)
    case 0x564C4E46UL: // 9P ("V9FS")
        return true;
    default:
        return false;
    }
}

// This user's id in the names of the sockets: another account's copy
// neither meets nor blocks ours.
sockaddr_un abstractAddress(const FolderIdentity &identity, socklen_t *length)
{
    const QByteArray name = FolderIdentityName(identity, u"vorqline-folder"_s).toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t n = std::min(size_t(name.size()), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, name.constData(), n); // sun_path[0] = 0: abstract
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
    return address;
}

// The user of the process listening on the folder's name; nothing when
// none answers at once (a holder never accepts: its queue may be full).
std::optional<uid_t> nameHoldersUser(const FolderIdentity &identity)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return std::nullopt;
    socklen_t length = 0;
    const sockaddr_un address = abstractAddress(identity, &length);
    std::optional<uid_t> user;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0) {
        ucred peer{};
        socklen_t size = sizeof(peer);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
            user = peer.uid;
    }
    ::close(fd);
    return user;
}

// A socket bound to the folder's name in the abstract namespace (no file,
// gone with its process): its descriptor, or minus the system's error. A
// name another account took first is no hold of a copy of ours: the folder
// cannot be held then (EACCES would read as "held": EPERM says it).
int bindFolderName(const FolderIdentity &identity)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -errno;
    socklen_t length = 0;
    const sockaddr_un address = abstractAddress(identity, &length);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EADDRINUSE) {
            const std::optional<uid_t> user = nameHoldersUser(identity);
            if (user && *user != ::getuid())
                return -EPERM;
        }
        return -error;
    }
    // listening, it tells one who asks whose it is (peer credentials)
    ::listen(fd, 4);
    return fd;
}

// 0 when nobody else's record lock covers the lock file, else EAGAIN or
// the system's error.
int lookAtRecordLock(int fd)
{
    if (const int fault = g_recordLockFault.load(); fault != 0)
        return fault;
    struct flock look{};
    look.l_type = F_WRLCK;
    look.l_whence = SEEK_SET;
    int done = ::fcntl(fd, F_OFD_GETLK, &look);
    if (done != 0 && errno == EINVAL) {
        look = {};
        look.l_type = F_WRLCK;
        look.l_whence = SEEK_SET;
        done = ::fcntl(fd, F_GETLK, &look);
    }
    if (done != 0)
        return errno;
    return look.l_type == F_UNLCK ? 0 : EAGAIN;
}

// 0 when the record lock of `type` on the whole lock file is had, else the
// system's error (EAGAIN or EACCES: another holds it).
int takeRecordLock(int fd, short type)
{
    if (const int fault = g_recordLockFault.load(); fault != 0)
        return fault;
    for (;;) {
        struct flock lock{};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        // a lock of the open file, not of the process: another descriptor
        // of the same file closed elsewhere in the process keeps it
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EINVAL)
            return errno;
        if (::fcntl(fd, F_SETLK, &lock) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

// The lock file's text: the holder's process, program and machine, a line
// each, as the program's other lock files are written.
QByteArray lockFileText()
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n'
           + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n'
           + QSysInfo::machineHostName().toUtf8() + '\n';
}

// The machine a lock file names; its first bytes are enough.
QString machineNamed(int fd)
{
    char buffer[512];
    const ssize_t n = ::pread(fd, buffer, sizeof(buffer), 0);
    return n > 0 ? MachineNamedInLockFile(QByteArray(buffer, qsizetype(n))) : QString();
}

void writeLockFile(int fd)
{
    const QByteArray text = lockFileText();
    // written over the old text before it is cut to length, so that a full
    // disk leaves a name in it (the old one where the new one found no
    // room); the lock holds all the same
    if (::pwrite(fd, text.constData(), size_t(text.size()), 0) == text.size() && ::ftruncate(fd, text.size()) == 0)
        ::fsync(fd);
}

int openLockFile(int folderFd, int flags)
{
    int fd;
    do
        fd = ::openat(folderFd, FolderLockFileName, flags | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
    while (fd < 0 && errno == EINTR);
    return fd;
}

void releaseLocked()
{
    if (!g_held)
        return;
    closeRetained(g_held->folderFd);
    closeRetained(g_held->socketFd);
    closeRetained(g_held->lockFileFd);
    g_held.reset();
}

// The part of the hold that reaches other machines: the record lock of the
// lock file, written with this process's name where it can be.
FolderHoldResult holdForOtherMachines(int folderFd, int *lockFileFd)
{
    FolderHoldResult result = outcome(FolderHold::Taken);
    int fd = openLockFile(folderFd, O_RDWR | O_CREAT);
    short type = F_WRLCK;
    int unwritable = 0;
    if (fd < 0 && (errno == EROFS || errno == EACCES)) {
        // a file one may read only: a shared lock on it still meets a
        // writer's lock from elsewhere, but not another reader's, so it
        // does not keep a copy on another machine off the folder
        unwritable = errno;
        fd = openLockFile(folderFd, O_RDONLY);
        type = F_RDLCK;
    }
    if (fd < 0) {
        result.recordLockError = errno;
        return result;
    }
    const int locked = takeRecordLock(fd, type);
    if (locked == 0) {
        *lockFileFd = fd;
        if (type == F_WRLCK) {
            writeLockFile(fd);
            result.reachesOtherMachines = true;
        } else {
            result.recordLockError = unwritable;
        }
        return result;
    }
    if (locked == EAGAIN || locked == EACCES) {
        result.hold = FolderHold::Held;
        result.systemError = locked;
        result.onAnotherMachine = true;
        const QString named = machineNamed(fd);
        if (named.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0)
            result.otherMachine = named;
        ::close(fd);
        return result;
    }
    ::close(fd);
    result.recordLockError = locked;
    return result;
}

// One try to hold the folder: its lock, else its name; then its lock file.
FolderHoldResult tryHold(int folderFd, const FolderIdentity &identity)
{
    Held held{identity};
    const int locked = lockFolder(folderFd, LOCK_EX);
    if (locked == 0) {
        held.folderFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
        if (held.folderFd < 0)
            return outcome(FolderHold::Failed, errno);
    } else if (!noLocks(locked)) {
        return outcome(heldElsewhere(locked) ? FolderHold::Held : FolderHold::Failed, locked);
    } else {
        const int socket = bindFolderName(identity);
        if (socket < 0)
            return outcome(heldElsewhere(-socket) ? FolderHold::Held : FolderHold::Failed, -socket);
        held.socketFd = socket;
    }
    FolderHoldResult result = holdForOtherMachines(folderFd, &held.lockFileFd);
    if (result.hold != FolderHold::Taken) {
        // the flock of this descriptor goes with its last copy
        if (held.folderFd >= 0)
            ::flock(held.folderFd, LOCK_UN);
        closeRetained(held.folderFd);
        closeRetained(held.socketFd);
        return result;
    }
    result.sayLocalOnly = !result.reachesOtherMachines
                          && (onNetworkFileSystem(folderFd) || noLocks(result.recordLockError));
    g_held = held;
    return result;
}

} // namespace

std::optional<FolderIdentity> IdentifyFolder(const QString &folder, int *systemError)
{
    int error = 0;
    const int fd = openFolder(folder);
    std::optional<FolderIdentity> identity;
    if (fd < 0)
        error = errno;
    else
        identity = identityOf(fd, &error);
    if (fd >= 0)
        ::close(fd);
    if (!identity && systemError)
        *systemError = error;
    return identity;
}

FolderHoldResult HoldFolder(const QString &folder)
{
    const int fd = openFolder(folder);
    if (fd < 0)
        return outcome(FolderHold::Failed, errno);
    int error = 0;
    const std::optional<FolderIdentity> identity = identityOf(fd, &error);
    if (!identity) {
        ::close(fd);
        return outcome(FolderHold::Failed, error);
    }
    std::lock_guard lock(g_heldLock);
    if (g_held && g_held->identity == *identity) {
        ::close(fd);
        FolderHoldResult result = outcome(FolderHold::Taken);
        result.reachesOtherMachines = g_held->lockFileFd >= 0;
        return result;
    }
    releaseLocked();
    // Another start looks at the folder for a moment only
    // (FolderHeldByAnotherProcess); a running copy holds it for good.
    FolderHoldResult result;
    for (int attempt = 0; attempt < 10; ++attempt) {
        result = tryHold(fd, *identity);
        if (result.hold != FolderHold::Held)
            break;
        QThread::msleep(20);
    }
    ::close(fd);
    return result;
}

void ReleaseHeldFolder()
{
    std::lock_guard lock(g_heldLock);
    releaseLocked();
}

std::optional<FolderIdentity> HeldFolder()
{
    std::lock_guard lock(g_heldLock);
    return g_held ? std::optional(g_held->identity) : std::nullopt;
}

bool FolderHeldByAnotherProcess(const QString &folder)
{
    const int fd = openFolder(folder);
    if (fd < 0)
        return false;
    int error = 0;
    const std::optional<FolderIdentity> identity = identityOf(fd, &error);
    {
        std::lock_guard lock(g_heldLock);
        if (!identity || (g_held && g_held->identity == *identity)) {
            ::close(fd);
            return false;
        }
    }
    // A shared lock, let go at once: two that look do not meet. Granted, it
    // says only that no holder here has the folder's lock: a holder on a
    // file system that refuses exclusive locks holds its name instead.
    const int locked = lockFolder(fd, LOCK_SH);
    if (locked != 0 && !noLocks(locked)) {
        ::close(fd);
        return heldElsewhere(locked);
    }
    bool held = false;
    const int socket = bindFolderName(*identity);
    if (socket >= 0)
        ::close(socket);
    else
        held = heldElsewhere(-socket);
    // a holder on another machine has the lock file's record lock
    if (!held) {
        const int lockFile = openLockFile(fd, O_RDONLY);
        if (lockFile >= 0) {
            held = lookAtRecordLock(lockFile) == EAGAIN;
            ::close(lockFile);
        }
    }
    ::close(fd);
    return held;
}

void SetFolderLockFault(FolderLockFault fault)
{
    g_folderLockFault = fault.folderLock;
    g_recordLockFault = fault.recordLock;
}

#else

std::optional<FolderIdentity> IdentifyFolder(const QString &, int *systemError)
{
    if (systemError)
        *systemError = ENOSYS;
    return std::nullopt;
}

FolderHoldResult HoldFolder(const QString &)
{
    FolderHoldResult result;
    result.systemError = ENOSYS;
    return result;
}

void ReleaseHeldFolder() {}

std::optional<FolderIdentity> HeldFolder()
{
    return std::nullopt;
}

bool FolderHeldByAnotherProcess(const QString &)
{
    return false;
}

void SetFolderLockFault(FolderLockFault) {}

#endif

QString MachineNamedInLockFile(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 3)
        return {};
    const QByteArray host = lines[2].trimmed();
    if (host.isEmpty() || host.size() > 253)
        return {};
    for (const char c : host) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_'))
            return {};
    }
    return QString::fromLatin1(host);
}

bool ProgramFolderHeldByAnotherCopy()
{
    return FolderHeldByAnotherProcess(programFolder());
}

QString FolderIdentityName(const FolderIdentity &identity, const QString &prefix)
{
#ifdef Q_OS_UNIX
    const auto user = std::uint64_t(::getuid());
#else
    const std::uint64_t user = 0;
#endif
    return u"%1-%2-%3-%4"_s.arg(prefix, QString::number(user), QString::number(identity.device, 16),
                                QString::number(identity.inode, 16));
}

} // namespace vq::platform
