// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A disk that fails on chosen files, for the database files through SQLite's
// file layer and for the settings files through the platform's seam
// (platform::SetFileFault), so that no test needs a full file system or a
// user without root's rights.
//
// The SQLite layer is a VFS that wraps the default one and is registered as
// the default for the whole test process the first time a FailingDisk is
// made; with no fault chosen it passes everything through. A fault is looked
// up on every call, so it can be set while connections are open:
//  - Full:     every write of the file (and of its "-wal"/"-journal" files)
//              fails with SQLITE_FULL; settings writes fail with ENOSPC.
//  - ReadOnly: the file opens read-only and every write fails with
//              SQLITE_READONLY (its side files, in a folder that may be
//              written, do not fail); settings writes fail with EACCES.
//              On a full disk a side file ("-wal", "-shm") that is not
//              there yet cannot be made either.
//  - ReadOnlyFolder: ReadOnly in a folder that may not be written: the
//              side files already there stay usable, those that are not
//              cannot be made (EACCES).
//  - ReadOnlyFileSystem: ReadOnlyFolder on a file system mounted read-only:
//              the side files that cannot be made fail with EROFS, and the
//              platform's seam answers EROFS for every write of the file
//              (settings files, and the read-only mount check of a database).
//  - Unreadable: every read of a settings file fails with EIO (its writes
//              go through); a database file's reads fail with
//              SQLITE_IOERR_READ.
// The faults are cleared when the FailingDisk goes.

#include <QString>

namespace vq::test {

enum class DiskFault { None, Full, ReadOnly, ReadOnlyFolder, ReadOnlyFileSystem, Unreadable };

class FailingDisk
{
public:
    FailingDisk();
    ~FailingDisk();
    FailingDisk(const FailingDisk &) = delete;
    FailingDisk &operator=(const FailingDisk &) = delete;

    // `fileName` is a file's name without its folder ("logs.mdb",
    // "vorqline.ini"), or "*" and an extension for every file that has it
    // ("*.skt"); a database's side files share its fault.
    void fail(const QString &fileName, DiskFault fault);
    void clear();
};

} // namespace vq::test
