// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordWindows.h"

#include "ShellWindows.h"
#include "ui_CardListBrowser.h"
#include "ui_ConstTree.h"
#include "ui_ImpSelect.h"
#include "ui_ListSelector.h"
#include "ui_SmsSender.h"

#include <QWidget>

namespace vq::shell {

void RegisterRecordWindows()
{
    vq::compose::SetPhraseHooks(
        [](QWidget *owner, QString &phrase) {
            TVqPhraseListSelector picker(owner);
            if (!picker.Execute())
                return false;
            phrase = picker.Content();
            return true;
        },
        {});
    TVqCardListBrowser::SetImportChooser([](QWidget *owner) { return ExecuteImportChooser(owner); });
    SetWindowOpener(ShellWindow::ImportCards, [](QWidget *mainForm, const QString &) {
        if (ExecuteImportChooser(mainForm) <= 0 || !mainForm)
            return;
        // the address book shows the groups the import may have added
        for (auto *browser : mainForm->findChildren<TVqCardListBrowser *>())
            if (browser->GroupTree())
                browser->GroupTree()->Load();
    });
}

} // namespace vq::shell
