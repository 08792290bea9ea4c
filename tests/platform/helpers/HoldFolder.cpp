// SPDX-License-Identifier: GPL-3.0-or-later
// Another process holding a folder as a copy of the program does:
//   platform_hold_folder FOLDER [FOLDER-LOCK-ERROR RECORD-LOCK-ERROR] [--reach] [--child]
// The errors (numbers, 0 for none) make the folder's locks fail as a
// network file system's do. It says "taken", "held" or "failed <error>" on
// stdout; with --reach a hold taken then says whether it reaches other
// machines ("reaches", or "local <record lock error>"); with --child it then starts a program that outlives it ("child
// <pid>") and ends at once, else it holds the folder until its input ends.
#include "FolderGuard.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <spawn.h>

extern char **environ;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return 2;
    if (args.size() >= 4)
        vq::platform::SetFolderLockFault({args[2].toInt(), args[3].toInt()});
    const vq::platform::FolderHoldResult held = vq::platform::HoldFolder(args[1]);
    switch (held.hold) {
    case vq::platform::FolderHold::Taken:
        std::printf("taken\n");
        if (args.contains(QStringLiteral("--reach"))) {
            if (held.reachesOtherMachines)
                std::printf("reaches\n");
            else
                std::printf("local %d\n", held.recordLockError);
        }
        break;
    case vq::platform::FolderHold::Held:
        std::printf("held\n");
        break;
    case vq::platform::FolderHold::Failed:
        std::printf("failed %d\n", held.systemError);
        break;
    }
    std::fflush(stdout);
    if (args.contains(QStringLiteral("--child"))) {
        // started as the program starts a browser: whatever it inherits
        pid_t child = 0;
        char sleepName[] = "sleep";
        char seconds[] = "120";
        char *childArgs[] = {sleepName, seconds, nullptr};
        if (::posix_spawnp(&child, "sleep", nullptr, nullptr, childArgs, environ) != 0)
            return 1;
        std::printf("child %d\n", int(child));
        std::fflush(stdout);
        return 0;
    }
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}
