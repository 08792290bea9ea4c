// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordWindows.h"

#include "ShellServices.h"
#include "ShellWindows.h"
#include "ui_CardListBrowser.h"
#include "ui_ImpSelect.h"
#include "ui_ListSelector.h"
#include "ui_PhraseEditor.h"
#include "ui_SmsSender.h"
#include "ui_ui_PhraseEditor.h"

#include <QPlainTextEdit>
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
        [](QWidget *owner, const QString &text) {
            TVqPhraseEditor editor(owner);
            editor.FAddPhrase = QStringLiteral("smsPageClick");
            editor.ui->m_Content->setPlainText(text);
            editor.exec();
        });
    TVqCardListBrowser::SetImportChooser([](QWidget *owner) { return ExecuteImportChooser(owner); });
    SetWindowOpener(ShellWindow::ImportCards, [](QWidget *mainForm, const QString &) {
        // the address book shows the groups the import may have added
        if (ExecuteImportChooser(mainForm) > 0 && vq::VqMainForm())
            vq::VqMainForm()->ReloadDefaultGroupTree();
    });
    SetWindowOpener(ShellWindow::PhraseBrowse, [](QWidget *mainForm, const QString &) {
        if (ActivePhraseBrowser) {
            ActivePhraseBrowser->raise();
            return;
        }
        auto *browser = new TVqPhraseListBrowser(mainForm);
        browser->setWindowFlag(Qt::Window);
        browser->setAttribute(Qt::WA_DeleteOnClose);
        browser->Load(QString());
        browser->show();
    });
    SetWindowOpener(ShellWindow::PhraseNew, [](QWidget *mainForm, const QString &) {
        TVqPhraseEditor editor(mainForm);
        editor.exec();
    });
}

} // namespace vq::shell
