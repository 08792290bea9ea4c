// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which running process holds a folder, kept by the system without a byte
// written: a lock (flock) on the folder itself, which the system lets go
// when its process ends however it ends (a kill, a crash). Where the file
// system has no such locks, a local socket in the abstract namespace named
// from the folder takes its place. Both follow the folder's identity (its
// device and inode), not the path it was reached by: the folder reached
// through a symbolic link, "..", or a bind mount is the same folder. A full
// disk or a read-only mount does not keep a folder from being held.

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

// A name from a folder's identity, the same for every path to it: "<prefix>-<device>-<inode>".
QString FolderIdentityName(const FolderIdentity &identity, const QString &prefix);

enum class FolderHold {
    Taken,   // this process holds the folder (now, or already)
    Held,    // another running process does
    Failed   // the folder could not be held (`systemError` says why)
};

struct FolderHoldResult
{
    FolderHold hold = FolderHold::Failed;
    int systemError = 0;
};

// Holds `folder` for this process until ReleaseHeldFolder or the process
// end; one folder at a time (holding another lets the first go). A folder
// another process holds is tried for a moment (another start may be
// looking at it).
FolderHoldResult HoldFolder(const QString &folder);
void ReleaseHeldFolder();
// The folder this process holds, if any.
std::optional<FolderIdentity> HeldFolder();

// Whether a live process other than this one holds `folder`. A folder this
// process holds, or one nobody holds, is not.
bool FolderHeldByAnotherProcess(const QString &folder);
// The same for the program folder: another running copy of the program runs
// it, and what it left there (a job being sent) is that copy's.
bool ProgramFolderHeldByAnotherCopy();

} // namespace vq::platform
