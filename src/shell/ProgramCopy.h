// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One running copy of the program per program folder. The copy that runs
// holds a QLockFile "vorqline.lock" in the folder and listens on a local
// socket whose name comes from the folder's path; a second start on the same
// folder finds the lock held, asks the running copy (through that socket) to
// bring its window to the front, tells the user and ends. A lock whose
// process is gone (a copy killed, a power cut) is taken over at once: the
// lock file names its process, and no age makes a live copy's lock stale.
// Copies on different folders ("--root") do not meet.

#include <QByteArray>
#include <QString>

namespace vq::shell {

enum class FolderClaim {
    Ours,          // this process runs the folder (now, or already)
    HeldByAnother, // another running copy does: it was asked to the front
    Unguarded      // no lock can be made there (a folder that may not be written): runs as it is
};

// Takes the current program folder for this process, once: a process that
// holds it already gets Ours again; one that holds another folder (a test
// in a new folder) lets that go first. The claim lasts until
// ReleaseProgramFolder or the end of the process.
FolderClaim ClaimProgramFolder();
void ReleaseProgramFolder();

// What a second start says, naming the folder.
QString AnotherCopyRunsText();

// The name of the running copy's socket for a folder (the same for every
// spelling of one folder).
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
