// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which running process holds a folder, kept by the system: the system lets
// every part of a hold go when its process ends however it ends (a kill, a
// crash). A hold has two parts:
// - on this machine, a lock (flock) on the folder itself, with no byte
//   written; where the file system has no such locks (a network file system
//   refuses it with EBADF or ENOLCK), a local socket in the abstract
//   namespace named from the user and the folder takes its place;
// - for every machine that reaches the folder, a record lock (fcntl) on the
//   file "vorqline.lock" in it, which a network file system passes to its
//   server; the file names the holder's process and machine, so that a
//   start refused by a copy on another machine can name that machine.
// A folder on which no exclusive record lock can be had (a full disk with
// no room for the file, a read-only mount or a lock file of another
// account's, a network file system without a lock service) is held on this
// machine only, and the hold says so.
// Both follow the folder's identity (its device and inode, taken from the
// opened folder), not the path it was reached by: the folder reached through
// a symbolic link, "..", or a bind mount is the same folder.

#include <QString>

#include <cstdint>
#include <optional>

namespace vq::platform {

// A folder as the system knows it.
struct FolderIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FolderIdentity &, const FolderIdentity &) = default;
};

// The identity of a folder, or nothing when it cannot be looked at
// (`systemError`, when given, gets the cause).
std::optional<FolderIdentity> IdentifyFolder(const QString &folder, int *systemError = nullptr);

// A name of this user's for a folder, the same for every path to it:
// "<prefix>-<user id>-<device>-<inode>". Another local account gets another.
QString FolderIdentityName(const FolderIdentity &identity, const QString &prefix);

// The file in a held folder whose record lock reaches other machines.
inline constexpr char FolderLockFileName[] = "vorqline.lock";
// The machine a lock file's text names (its third line), when that reads as
// a host name (letters, digits, ".", "-", "_"; at most 253); else empty.
QString MachineNamedInLockFile(const QByteArray &text);

enum class FolderHold {
    Taken,   // this process holds the folder (now, or already)
    Held,    // another running process does
    Failed   // the folder could not be held (`systemError` says why)
};

struct FolderHoldResult
{
    FolderHold hold = FolderHold::Failed;
    int systemError = 0;
    // Held: the machine the holder's lock file names, when it is another
    // machine than this one (empty when the holder runs here, or the file
    // names none).
    QString otherMachine;
    // Held by a process on another machine (its record lock refused ours
    // while nothing on this machine holds the folder).
    bool onAnotherMachine = false;
    // Taken: the hold reaches other machines too (its exclusive record lock
    // was had). When it does not, `recordLockError` says why (EROFS or
    // EACCES: a lock file this process may only read, whose shared lock
    // keeps off no other reader).
    bool reachesOtherMachines = false;
    int recordLockError = 0;
    // Taken without reaching other machines on a folder that other machines
    // may reach (a network file system, or one without record locks).
    bool sayLocalOnly = false;
};

// Holds `folder` for this process until ReleaseHeldFolder or the process
// end; one folder at a time (holding another lets the first go). A folder
// another process holds is tried for a moment (another start may be
// looking at it).
FolderHoldResult HoldFolder(const QString &folder);
void ReleaseHeldFolder();
// The folder this process holds, if any.
std::optional<FolderIdentity> HeldFolder();

// Whether a live process other than this one holds `folder`, by any part of
// its hold (its folder lock, its socket, or its record lock from another
// machine). A folder this process holds, or one nobody holds, is not.
bool FolderHeldByAnotherProcess(const QString &folder);
// The same for the program folder: another running copy of the program runs
// it, and what it left there (a job being sent) is that copy's. A copy that
// has claimed its program folder holds it itself, so this answers true only
// to a process that runs on the folder without having claimed it.
bool ProgramFolderHeldByAnotherCopy();

// Tests: the locks of a folder fail with the given system errors, as a
// network file system's do (0: no fault). `folderLock` fails the folder's
// exclusive lock, and its shared one as well unless it is EBADF (the
// descriptor not open for writing, which a shared lock does not need);
// `recordLock` fails the lock file's record lock and the look at it.
struct FolderLockFault
{
    int folderLock = 0;
    int recordLock = 0;
};
void SetFolderLockFault(FolderLockFault fault);

} // namespace vq::platform
