// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShellMain.h"

#include "ui_FileDownload.h"
#include "ui_MainForm.h"
#include "ut_GlobalData.h"

#include <QApplication>

namespace vq::shell {

MainRoutineResult RunMainRoutine()
{
    MainRoutineResult result;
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

} // namespace vq::shell
