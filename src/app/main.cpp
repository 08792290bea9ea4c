// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeapPolicy.h"
#include "ProgramCopy.h"
#include "ProgramFolder.h"
#include "RecordWindows.h"
#include "ShellMain.h"
#include "db_Base.h"
#include "ui_Base.h"
#include "ut_Base.h"
#include "ut_GlobalData.h"
#include "ut_Vorqline.h"

#include <QApplication>

#include <cstdio>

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

    try {
        InitSettings();
    } catch (const vq::FolderError &e) {
        std::fprintf(stderr, "vorqline: %s\n", e.what());
        return 1;
    }
    // Qt's own texts in Chinese before any box: the one below included.
    vq::shell::LoadQtTranslations();
    // One running copy per program folder: a second start brings the first
    // to the front and ends, before anything of the folder is written; a
    // start that cannot tell whether another copy runs the folder does not
    // run on it either.
    if (const vq::shell::FolderClaim claim = vq::shell::ClaimProgramFolder(); claim != vq::shell::FolderClaim::Ours) {
        const QString text = claim == vq::shell::FolderClaim::HeldByAnother ? vq::shell::AnotherCopyRunsText()
                                                                            : vq::shell::CannotHoldFolderText();
        std::fprintf(stderr, "vorqline: %s\n", text.toLocal8Bit().constData());
        if (!exitAfterStart)
            ShowInfoBox(text, AppTitle);
        return vq::shell::NotRunExitCode;
    }
    if (const QString notice = vq::shell::TakeStartNotice(); !notice.isEmpty()) {
        std::fprintf(stderr, "vorqline: %s\n", notice.toLocal8Bit().constData());
        if (!exitAfterStart)
            ShowInfoBox(notice, AppTitle);
    }
    vq::db::RegisterEngines();
    vq::shell::RegisterRecordWindows();
    QApplication::setApplicationDisplayName(AppTitle);
    vq::InstallInputMonitor();

    vq::shell::MainRoutineResult result;
    if (exitAfterStart)
        GlobalData = new TGlobalData(&app);
    else
        result = vq::shell::RunMainRoutine();
    return vq::shell::FinishMainRoutine(result);
}
