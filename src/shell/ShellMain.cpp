// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShellMain.h"

#include "ProgramCopy.h"
#include "RecordWindows.h"
#include "db_Base.h"
#include "ui_Base.h"
#include "ui_FileDownload.h"
#include "ui_MainForm.h"
#include "ut_Base.h"
#include "ut_GlobalData.h"
#include "ut_Vorqline.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace vq::shell {

bool LoadQtTranslations()
{
    // The program's locale is Chinese whatever the desktop's: what Qt
    // writes in the default locale (dates, numbers, the days' and months'
    // names) reads Chinese. The desktop's settings are never changed.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // with the application it belongs to: a new application installs anew
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    auto translator = std::make_unique<QTranslator>(qApp);
    if (!translator->load(u"qtbase_zh_CN"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get()))
        return false;
    installed = translator.release();
    return true;
}

MainRoutineResult RunMainRoutine()
{
    MainRoutineResult result;
    // before the first window: Qt's own texts (file dialogs, standard
    // buttons, the text boxes' menus) in Chinese; without the translations
    // installed they stay as Qt writes them
    LoadQtTranslations();
    if (const FolderClaim claim = ClaimProgramFolder(); claim != FolderClaim::Ours) {
        ShowInfoBox(claim == FolderClaim::HeldByAnother ? AnotherCopyRunsText() : CannotHoldFolderText(), AppTitle);
        result.anotherCopy = true;
        result.exitCode = NotRunExitCode;
        return result;
    }
    if (const QString notice = TakeStartNotice(); !notice.isEmpty())
        ShowInfoBox(notice, AppTitle);
    vq::shell::RegisterRecordWindows();
    if (!GlobalData)
        GlobalData = new TGlobalData(qApp);
    // The login and the after-login work run inside the creation.
    auto form = std::make_unique<TVqMainForm>();
    if (form->TerminateRequested())
        return result;
    if (!FrmDownload)
        FrmDownload = new TFrmDownload(form.get());
    form->ShowLogo();
    form->show();
    result.exitCode = QApplication::exec();
    result.powerOff = form->PowerOffRequested();
    FrmDownload = nullptr; // freed with its owner
    return result;
}

MainRoutineResult StartProgram(bool showWindows)
{
    MainRoutineResult result;
    try {
        InitSettings();
    } catch (const vq::FolderError &e) {
        std::fprintf(stderr, "vorqline: %s\n", e.what());
        result.folderRefused = true;
        result.exitCode = 1;
        return result;
    }
    // Qt's own texts in Chinese before any box: the one below included.
    LoadQtTranslations();
    // One running copy per program folder: a second start brings the first
    // to the front and ends, before anything of the folder is written; a
    // start that cannot tell whether another copy runs the folder does not
    // run on it either.
    if (const FolderClaim claim = ClaimProgramFolder(); claim != FolderClaim::Ours) {
        const QString text = claim == FolderClaim::HeldByAnother ? AnotherCopyRunsText() : CannotHoldFolderText();
        std::fprintf(stderr, "vorqline: %s\n", text.toLocal8Bit().constData());
        if (showWindows)
            ShowInfoBox(text, AppTitle);
        result.anotherCopy = true;
        result.exitCode = NotRunExitCode;
        return result;
    }
    if (const QString notice = TakeStartNotice(); !notice.isEmpty()) {
        std::fprintf(stderr, "vorqline: %s\n", notice.toLocal8Bit().constData());
        if (showWindows)
            ShowInfoBox(notice, AppTitle);
    }
    vq::db::RegisterEngines();
    RegisterRecordWindows();
    QApplication::setApplicationDisplayName(AppTitle);
    vq::InstallInputMonitor();
    if (showWindows)
        return RunMainRoutine();
    if (!GlobalData)
        GlobalData = new TGlobalData(qApp);
    return result;
}

bool RunClosingSteps(const MainRoutineResult &result, int waitMs)
{
    if (result.anotherCopy || result.folderRefused)
        return true;
    // Stop the workers first, so nothing writes behind the closing steps.
    vq::StopWorkers();
    if (!vq::WaitForWorkers(waitMs)) {
        // What still runs may write yet: nothing is written beside it, and
        // the folder stays held until the process ends, so that no other
        // copy starts on it under that write.
        const QString line = u"%1 退出时没有等到以下工作结束，已放弃它们：%2。设置没有保存。"_s.arg(
            AppTitle, vq::LeftRunningAtClosing().join(u"；"_s));
        std::fprintf(stderr, "vorqline: %s\n", line.toLocal8Bit().constData());
        return false;
    }
    DoneSettings();
    // A settings write that failed during the run or just now is said once,
    // here; the files keep their last whole content.
    if (const QString failures = TakeSettingsWriteFailures(); !failures.isEmpty())
        ShowInfoBox(failures, AppTitle);
    // Forced power-off only once the settings are saved.
    if (result.powerOff)
        ShutdownComputer();
    ReleaseProgramFolder();
    return true;
}

int FinishMainRoutine(const MainRoutineResult &result)
{
    if (!RunClosingSteps(result)) {
        std::fflush(nullptr);
        std::_Exit(AbandonedExitCode);
    }
    return result.exitCode;
}

} // namespace vq::shell
