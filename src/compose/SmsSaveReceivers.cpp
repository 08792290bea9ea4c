// SPDX-License-Identifier: GPL-3.0-or-later
// "保存号码到通讯录(&T)" (N16): the page's receivers saved into a group of the
// address book on a worker, with the address book's own sweep of duplicates
// (vq::cards::SaveNumbersToGroup), all in one transaction.
#include "ui_SmsSender.h"

#include "CardRows.h"
#include "PageSeams.h"
#include "ReceiverList.h"
#include "ShellServices.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_SmsSender.h"

#include <QCoreApplication>
#include <QLabel>

#include <exception>

using namespace Qt::StringLiterals;
using namespace vq;

void TVqSmsSender::SaveReceiversToGroup()
{
    if (!FSavingStatus.isEmpty())
        return;
    QString group;
    if (!compose::PickGroup(this, group))
        return;
    // A snapshot: the page may change or close while the rows are written.
    const QStringList numbers = *FMsgSender->GetSection(SSmsMobiles);
    db::TDBDatabaseManager *data = db::TVqDBHelper::Instance()->Data();
    QPointer<TVqSmsSender> page(this);
    ShowSavingReceivers(0, int(numbers.size()));
    const auto *worker = TUTParasiticThread::Create(
        {[page, numbers, group, data] {
            std::exception_ptr failure;
            cards::SavedNumbers saved;
            try {
                auto db = data->CreateDatabaseAccess();
                saved = cards::SaveNumbersToGroup(*db, numbers, group, [page](int written, int total) {
                    // the worker does not wait for the page; the page is
                    // looked at on the main thread only
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [page, written, total] {
                            if (page && !page->FSavingStatus.isEmpty())
                                page->ShowSavingReceivers(written, total);
                        },
                        Qt::QueuedConnection);
                });
            } catch (...) {
                failure = std::current_exception();
            }
            SyncToMainThread([&] {
                if (page)
                    page->SavingReceiversEnded();
                if (failure) {
                    // nothing was written; the page keeps its receivers
                    RunShowingErrors([&] { std::rethrow_exception(failure); });
                    return;
                }
                ShowInfoBox(saved.Summary(), u"信息提示"_s);
                if (IMainFormServices *main = VqMainForm())
                    main->ReloadDefaultGroupTree();
            });
        }},
        {}, true);
    if (!worker) {
        SavingReceiversEnded();
        TellWorkerNotStarted(); // nothing saved; the page keeps its receivers
    }
}

void TVqSmsSender::ShowSavingReceivers(int written, int total)
{
    FSavingStatus = u"正在保存号码到通讯录(%1/%2),请稍后..."_s.arg(written).arg(total);
    ui->N16->setEnabled(false);
    ShowSavingStatus();
}

void TVqSmsSender::ShowSavingStatus()
{
    PanelStatsShow();
    ui->p_Stats->setText(FSavingStatus);
}

void TVqSmsSender::SavingReceiversEnded()
{
    FSavingStatus.clear();
    ui->N16->setEnabled(true);
    if (FReceivers->Scanning())
        PanelStatsShow();
    else
        PanelStatsHide();
}
