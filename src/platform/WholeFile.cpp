// SPDX-License-Identifier: GPL-3.0-or-later
#include "WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace vq::platform {
namespace {

std::mutex &faultLock()
{
    static std::mutex m;
    return m;
}

FileFault &fault()
{
    static FileFault f;
    return f;
}

FolderSyncFault &folderSyncFault()
{
    static FolderSyncFault f;
    return f;
}

// The error the folder seam injects for the sync of `folder`, or 0.
[[maybe_unused]] int InjectedFolderSyncFault(const QString &folder)
{
    std::lock_guard lock(faultLock());
    return folderSyncFault() ? folderSyncFault()(folder) : 0;
}

} // namespace

void SetFolderSyncFault(FolderSyncFault f)
{
    std::lock_guard lock(faultLock());
    folderSyncFault() = std::move(f);
}

void SetFileFault(FileFault f)
{
    std::lock_guard lock(faultLock());
    fault() = std::move(f);
}

int InjectedFileFault(const QString &path, FileAccess access)
{
    std::lock_guard lock(faultLock());
    return fault() ? fault()(path, access) : 0;
}

QString FileErrorCause(int systemError)
{
    switch (systemError) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return u"磁盘已满"_s;
    case EACCES:
    case EPERM:
        return u"没有写入权限"_s;
#ifdef EROFS
    case EROFS:
        return u"文件系统只读"_s;
#endif
    case EIO:
        return u"磁盘读写错误"_s;
    case EFBIG:
        return u"文件超出磁盘允许的大小"_s;
    case ENOENT:
    case ENOTDIR:
        return u"文件或文件夹不存在"_s;
    case EEXIST:
        return u"已有同名的文件"_s;
    case EISDIR:
        return u"同名的文件夹已存在"_s;
    default:
        return qt_error_string(systemError);
    }
}

namespace {

// The file system of the file, or of its folder when it is not there.
template<typename Test>
bool fileSystemIs(const QString &path, Test test)
{
#ifdef Q_OS_UNIX
    const QFileInfo info(path);
    const QString probe = info.exists() ? info.absoluteFilePath() : info.absolutePath();
    struct statvfs fs;
    return ::statvfs(QFile::encodeName(probe).constData(), &fs) == 0 && test(fs);
#else
    Q_UNUSED(path);
    Q_UNUSED(test);
    return false;
#endif
}

} // namespace

bool OnReadOnlyFileSystem(const QString &path)
{
#ifdef EROFS
    if (InjectedFileFault(path, FileAccess::Write) == EROFS)
        return true;
#endif
    return fileSystemIs(path, [](const auto &fs) { return (fs.f_flag & ST_RDONLY) != 0; });
}

namespace {

// A disk with less than this left for the process has no room for the
// program's writes: a database needs about that much to write at all (its
// shared-memory file alone takes 32 KiB).
constexpr unsigned long long MinimumRoomForWrites = 64 * 1024;

} // namespace

bool OnFullDisk(const QString &path)
{
    if (InjectedFileFault(path, FileAccess::Write) == ENOSPC)
        return true;
    return fileSystemIs(path, [](const auto &fs) {
        // the blocks kept for the system's administrator are his to write
        const unsigned long long blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
        return blocks * fs.f_frsize < MinimumRoomForWrites && (fs.f_flag & ST_RDONLY) == 0;
    });
}

#ifdef Q_OS_UNIX

namespace {

// Writes every byte; the system error of a write that failed, or 0.
int WriteAll(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += n;
    }
    return 0;
}

// A device or a pipe cannot be replaced by a file: what goes there is
// written into it, and every write is checked.
QString WriteInPlace(const QString &path, const QByteArray &name, const QByteArray &bytes)
{
    if (const int injected = InjectedFileFault(path, FileAccess::Write))
        return FileErrorCause(injected);
    const int fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return FileErrorCause(errno);
    if (const int error = WriteAll(fd, bytes)) {
        ::close(fd);
        return FileErrorCause(error);
    }
    return ::close(fd) == 0 ? QString() : FileErrorCause(errno);
}

} // namespace

namespace {

// Puts the folder of `path` on the disk: 0, or the error of its sync (a
// folder that cannot be opened, or a file system that cannot sync one, is
// left as it is).
int SyncFolder(const QString &path)
{
    const QString folderPath = QFileInfo(path).absolutePath();
    if (const int injected = InjectedFolderSyncFault(folderPath))
        return injected;
    const QByteArray folder = QFile::encodeName(folderPath);
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    const int error = ::fsync(dir) == 0 ? 0 : errno;
    ::close(dir);
    return error == EINVAL ? 0 : error;
}

} // namespace

QString ReplaceFileWhole(const QString &path, const QByteArray &bytes)
{
    QByteArray finalName = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // A link is followed: the file it names is replaced and the link stays.
    if (char *real = ::realpath(finalName.constData(), nullptr)) {
        finalName = real;
        ::free(real);
    }
    struct stat old {};
    const bool exists = ::stat(finalName.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return WriteInPlace(path, finalName, bytes);
    QByteArray tempName = finalName + ".XXXXXX";
    int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0)
        return FileErrorCause(errno);
    auto fail = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(tempName.constData());
        return FileErrorCause(error);
    };
    // The new file keeps the old one's permissions (a new one gets the usual
    // ones of a settings file).
    const mode_t mode = exists ? (old.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0)
        return fail(errno);
    if (const int injected = InjectedFileFault(path, FileAccess::Write))
        return fail(injected);
    if (const int error = WriteAll(fd, bytes))
        return fail(error);
    if (::fsync(fd) != 0)
        return fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return fail(errno);
    if (::rename(tempName.constData(), finalName.constData()) != 0)
        return fail(errno);
    // The new name itself reaches the disk with the folder. A folder the
    // disk refuses to write says so: the new content may not survive a power
    // cut, and the caller must not count on it.
    if (const int error = SyncFolder(QFile::decodeName(finalName)))
        return FileErrorCause(error);
    return {};
}

QString SyncFolderOf(const QString &path)
{
    const int error = SyncFolder(path);
    return error == 0 ? QString() : FileErrorCause(error);
}

#else

QString ReplaceFileWhole(const QString &path, const QByteArray &bytes)
{
    if (const int injected = InjectedFileFault(path, FileAccess::Write))
        return FileErrorCause(injected);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    // The explicit flush: a commit alone may take a failed buffered write
    // for a good one.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        const QString cause = f.errorString();
        f.cancelWriting();
        return cause;
    }
    return f.commit() ? QString() : f.errorString();
}

QString SyncFolderOf(const QString &path)
{
    // the system's own file calls write the folder through
    if (const int injected = InjectedFolderSyncFault(QFileInfo(path).absolutePath()))
        return FileErrorCause(injected);
    return {};
}

#endif

} // namespace vq::platform
