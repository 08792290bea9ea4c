// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderGuard.h"

#include "ProgramFolder.h"

#include <QFile>
#include <QThread>

#include <algorithm>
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
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace vq::platform {

#ifdef Q_OS_UNIX

namespace {

// The folder this process holds: the open folder it keeps locked, or the
// socket whose name it keeps bound where the folder cannot be locked.
struct Held
{
    FolderIdentity identity;
    int folderFd = -1;
    int socketFd = -1;
};

std::mutex g_heldLock;
std::optional<Held> g_held;

// Opened without the close-on-exec flag a program started from here (a
// browser, the mail program) would keep the folder held after our end.
int openFolder(const QString &folder)
{
    int fd;
    do
        fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// 0 when `fd` is now locked as asked, else the system's error.
int lockFolder(int fd, int how)
{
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
bool noFolderLocks(int systemError)
{
    return systemError == ENOLCK || systemError == EINVAL || systemError == EOPNOTSUPP || systemError == EBADF;
}

// A socket bound to the folder's name in the abstract namespace (no file,
// gone with its process): its descriptor, or minus the system's error.
int bindFolderName(const FolderIdentity &identity)
{
    const QByteArray name = FolderIdentityName(identity, u"vorqline-folder"_s).toUtf8();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -errno;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = std::min(size_t(name.size()), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, name.constData(), length); // sun_path[0] = 0: abstract
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length))
        != 0) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    return fd;
}

void releaseLocked()
{
    if (!g_held)
        return;
    if (g_held->folderFd >= 0)
        ::close(g_held->folderFd);
    if (g_held->socketFd >= 0)
        ::close(g_held->socketFd);
    g_held.reset();
}

// One try to hold the folder: its lock, else its name.
FolderHoldResult tryHold(const QString &folder, const FolderIdentity &identity)
{
    const int fd = openFolder(folder);
    if (fd < 0)
        return {FolderHold::Failed, errno};
    const int locked = lockFolder(fd, LOCK_EX);
    if (locked == 0) {
        g_held = Held{identity, fd, -1};
        return {FolderHold::Taken, 0};
    }
    ::close(fd);
    if (!noFolderLocks(locked))
        return {heldElsewhere(locked) ? FolderHold::Held : FolderHold::Failed, locked};
    const int socket = bindFolderName(identity);
    if (socket >= 0) {
        g_held = Held{identity, -1, socket};
        return {FolderHold::Taken, 0};
    }
    return {heldElsewhere(-socket) ? FolderHold::Held : FolderHold::Failed, -socket};
}

} // namespace

std::optional<FolderIdentity> IdentifyFolder(const QString &folder, int *systemError)
{
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
        if (systemError)
            *systemError = errno;
        return std::nullopt;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (systemError)
            *systemError = ENOTDIR;
        return std::nullopt;
    }
    return FolderIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

FolderHoldResult HoldFolder(const QString &folder)
{
    int error = 0;
    const std::optional<FolderIdentity> identity = IdentifyFolder(folder, &error);
    if (!identity)
        return {FolderHold::Failed, error};
    std::lock_guard lock(g_heldLock);
    if (g_held && g_held->identity == *identity)
        return {FolderHold::Taken, 0};
    releaseLocked();
    // Another start looks at the folder for a moment only
    // (FolderHeldByAnotherProcess); a running copy holds it for good.
    FolderHoldResult result;
    for (int attempt = 0; attempt < 10; ++attempt) {
        result = tryHold(folder, *identity);
        if (result.hold != FolderHold::Held)
            break;
        QThread::msleep(20);
    }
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
    const std::optional<FolderIdentity> identity = IdentifyFolder(folder);
    if (!identity)
        return false;
    {
        std::lock_guard lock(g_heldLock);
        if (g_held && g_held->identity == *identity)
            return false;
    }
    const int fd = openFolder(folder);
    if (fd < 0)
        return false;
    // A shared lock, let go at once: two that look do not meet.
    const int locked = lockFolder(fd, LOCK_SH);
    ::close(fd);
    if (locked == 0 || !noFolderLocks(locked))
        return heldElsewhere(locked);
    const int socket = bindFolderName(*identity);
    if (socket >= 0) {
        ::close(socket);
        return false;
    }
    return heldElsewhere(-socket);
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
    return {FolderHold::Failed, ENOSYS};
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

#endif

bool ProgramFolderHeldByAnotherCopy()
{
    return FolderHeldByAnotherProcess(programFolder());
}

QString FolderIdentityName(const FolderIdentity &identity, const QString &prefix)
{
    return u"%1-%2-%3"_s.arg(prefix, QString::number(identity.device, 16), QString::number(identity.inode, 16));
}

} // namespace vq::platform
