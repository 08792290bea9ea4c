// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeapPolicy.h"
#include "ProgramFolder.h"
#include "ShellMain.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace {

// Without a display there is nothing to show: run the start-up and closing
// steps on the offscreen platform and end.
bool haveDisplay()
{
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char **argv)
{
    // Large blocks (a list's rows, a sheet, a page of numbers) go back to
    // the system the moment a window lets go of them, not kept by the
    // program: set before any thread starts.
    vq::platform::GiveLargeBlocksBackAtOnce();
    const bool headless = !haveDisplay() && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (headless)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = vq::platform::initProgramFolder(QApplication::arguments());
    const bool exitAfterStart = headless || args.contains(u"--exit-after-start"_s)
                                || QGuiApplication::platformName() == u"offscreen"_s
                                || QGuiApplication::platformName() == u"minimal"_s;

    // The settings from the folder's files, the folder claimed, then the
    // windows: the start the program-level tests' restarts run too.
    return vq::shell::FinishMainRoutine(vq::shell::StartProgram(!exitAfterStart));
}
