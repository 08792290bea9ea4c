// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace vq::platform {

// Replaces the file at path by bytes, or leaves it exactly as it was: the
// bytes go to a temporary file in the same folder, every write, the flush to
// disk and the close are checked, and only then does the temporary file take
// the name. Returns the cause of a failure in the user's words ("磁盘已满",
// "没有写入权限", ...), or an empty text when the file was replaced.
QString ReplaceFileWhole(const QString &path, const QByteArray &bytes);

// Puts the folder of `path` on the disk: a name a file took (a rename) or
// lost (a removal) there outlasts a power cut. Returns the cause when the
// disk refused the folder's sync ("磁盘读写错误", ...): the rename or removal
// may then be undone by a power cut. A folder that cannot be opened, or a
// file system that cannot sync one, is left as it is (empty text).
QString SyncFolderOf(const QString &path);

// The cause behind a system error number, in the user's words.
QString FileErrorCause(int systemError);

// Whether the file (or, when it is not there, its folder) lies on a file
// system mounted read-only. The test seam's EROFS for a write of the file
// counts as one.
bool OnReadOnlyFileSystem(const QString &path);
// Whether the file's (or its folder's) disk has no room left for the user.
// The test seam's ENOSPC for a write of the file counts as none.
bool OnFullDisk(const QString &path);

// Test seam for a disk that fails: called with a file's path before it is
// read (IniFile) or before its replacement is written (ReplaceFileWhole); a
// non-zero system error number (ENOSPC, EACCES, EIO, ...) makes that read or
// write fail with it. An empty function (the default) injects nothing.
enum class FileAccess { Read, Write };
using FileFault = std::function<int(const QString &path, FileAccess access)>;
void SetFileFault(FileFault fault);
// The error the seam injects for this access, or 0.
int InjectedFileFault(const QString &path, FileAccess access);

// Test seam for a folder the disk refuses to sync: called with the folder's
// path before its sync (SyncFolderOf, and ReplaceFileWhole after its
// rename); a non-zero system error number (EIO, ...) makes that sync fail
// with it. An empty function (the default) injects nothing.
using FolderSyncFault = std::function<int(const QString &folder)>;
void SetFolderSyncFault(FolderSyncFault fault);

} // namespace vq::platform
