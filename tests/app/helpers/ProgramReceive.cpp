// SPDX-License-Identifier: GPL-3.0-or-later
// The program as main() runs it, in the program folder given by "--root DIR",
// with its receive timers shortened. When an automatic receive has its
// messages from the service and is about to store them, it says "spooled" on
// stderr and stops there: the receive test kills this process at that point.
#include "MainFormTimings.h"
#include "ProgramHand.h"
#include "ShellMain.h"

#include "ProgramFolder.h"

#include <QApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vq::platform::initProgramFolder(QApplication::arguments());
    vq::shell::Timings().pollMs = 30;
    vq::shell::Timings().showMs = 10;
    vq::shell::BeforeStoringReceived = [] {
        std::fprintf(stderr, "spooled\n");
        std::fflush(stderr);
        for (;;)
            QThread::sleep(1);
    };
    return vq::test::RunProgramToItsEnd();
}
