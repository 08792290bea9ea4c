// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One running copy of the program per program folder. The copy that runs
// holds the folder itself (platform/FolderGuard.h): a lock the system keeps
// on the folder, no byte written, so a full disk or a read-only mount holds
// it as well, and a record lock on "vorqline.lock" in it, which a network
// file system's server keeps for every machine; the file names the running
// copy's process and machine. The copy listens on a local socket in the
// abstract namespace named from the user and the folder's identity (device
// and inode), which answers only processes of the same user. A second start
// on the same folder, by whatever path (a symbolic link, "..", a bind
// mount), finds it held, asks the running copy (through that socket) to
// bring its window to the front, tells the user (that it switched only when
// the copy answered) and ends with a non-zero exit code; a start refused by
// a copy on another machine says so, naming that machine. The system lets
// every hold go when the copy ends however it ends (a kill, a power cut), so
// the next start takes the folder at once. Where no record lock reaches
// other machines (a network file system without a lock service) the start
// says once that only this machine is guarded. A start that cannot hold the
// folder at all does not run on it. Copies on different folders ("--root")
// do not meet.

#include <QByteArray>
#include <QString>

namespace vq::shell {

enum class FolderClaim {
    Ours,          // this process runs the folder (now, or already)
    HeldByAnother, // another running copy does: it was asked to the front
    Unheld         // the folder cannot be held (CannotHoldFolderText says why): the program does not run on it
};

// Takes the current program folder for this process, once: a process that
// holds it already gets Ours again; one that holds another folder (a test
// in a new folder) lets that go first. The claim lasts until
// ReleaseProgramFolder or the end of the process.
FolderClaim ClaimProgramFolder();
void ReleaseProgramFolder();

// What a second start says, naming the folder.
QString AnotherCopyRunsText();
// What a start that cannot hold the folder says: the folder and the cause.
QString CannotHoldFolderText();
// What a start says whose hold reaches this machine only, naming the folder.
QString LocalOnlyHoldText();
// What the start that claimed the folder has to say once (LocalOnlyHoldText,
// or nothing): given once, then empty.
QString TakeStartNotice();

// The exit code of a start that did not run on the folder.
inline constexpr int NotRunExitCode = 3;

// The name of the running copy's socket for a folder (the same for every
// path to the folder, bind mounts included); empty when the folder cannot be
// looked at.
QString ProgramCopyServerName(const QString &folder);

// How many times a second start asked this copy's window to the front.
int FrontRequestsServed();

// What a second start sends: one line.
inline constexpr char FrontRequest[] = "front\n";
// Longest unfinished line kept: more is no request of ours.
inline constexpr qsizetype MaxPendingRequest = 64;

// The requests in what arrived on a connection, `pending` holding the
// unfinished line of earlier bytes: the count of whole lines that are the
// front request. An unfinished line longer than MaxPendingRequest is
// dropped, and the bytes up to the next line break with it.
int TakeFrontRequests(QByteArray &pending, const QByteArray &arrived);

} // namespace vq::shell
