// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_MmsSentListBrowser.h"

#include "MmsFolders.h"
#include "MmsPackageTarget.h"
#include "ProgramFolder.h"
#include "ReSendQuestion.h"
#include "ReceiverList.h"
#include "WorkerBox.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ut_Vorqline.h"

#include <QScopeGuard>
#include <QSet>

#include <deque>

using namespace Qt::StringLiterals;
using namespace vq::db;

TVqMmsSentListBrowser::TVqMmsSentListBrowser(QWidget *owner)
    : TVqSentListBrowser(owner, TVqDBHelper::Instance()->Logs(), &LogTables(LT_MMSSENT))
{
}

// One re-send sends one package: rows of different jobs (another package, or
// another subject) would put one job's package before the numbers of the
// others, so they are refused with a word and nothing is filled.
void TVqMmsSentListBrowser::r_SendClick()
{
    vq::mms::IMmsPackageTarget *page = vq::mms::MmsPackageTarget();
    if (!page)
        return;
    QString subject, path;
    QSet<std::pair<QString, QString>> jobs;
    QList<const TVqListItem *> rows;
    // copies of the checked rows: the question's lookup waits while the
    // window answers, and a load that ends meanwhile replaces the list's rows
    std::deque<TVqListItem> copies;
    QStringList numbers, names;
    const auto freed = qScopeGuard([&] {
        FreeOnWorker(std::move(rows), std::move(copies), std::move(numbers), std::move(names), std::move(jobs));
    });
    QSet<QString> seen;
    const bool found = CopyCheckedRows(copies, [&](const TVqListItem &item) {
        subject = item.Value(u"彩信主题"_s);
        path = item.Value(u"彩信路径"_s);
        jobs.insert({path, subject});
        rows.append(&item);
        // each number once, with the name of its first row
        const QString number = item.Value(u"手机号码"_s).trimmed();
        if (number.isEmpty() || seen.contains(number))
            return;
        seen.insert(number);
        numbers.append(number);
        names.append(item.Value(u"机主姓名"_s));
    });
    FreeOnWorker(std::move(seen));
    if (!found)
        return;
    if (jobs.isEmpty() || numbers.isEmpty()) {
        ShowInfoBox(u"没有选择任何要发送的记录!"_s, vq::ApplicationTitle());
        return;
    }
    if (jobs.size() > 1) {
        ShowInfoBox(u"选中的记录属于%1次不同的彩信发送，请只选择同一条彩信的记录重发!"_s.arg(jobs.size()),
                    vq::ApplicationTitle());
        return;
    }
    const std::optional<QList<bool>> leftOut = AskReSend(Database, Table()->Name, rows);
    if (!leftOut)
        return;
    // what the answer leaves out, then the blacklist
    vq::compose::LeftOut black;
    QString unchecked;
    if (!RunOnWorkerWithBox({u"ReSendFill"_s, u"重发"_s, qint64(numbers.size()),
                             [](qint64 done, qint64 total) {
                                 return u"正在准备重发的号码,已查看%1个,共%2个..."_s.arg(done).arg(total);
                             }},
                            [&](WorkerRun &run) {
                                if (!run.StepOn())
                                    return;
                                if (leftOut->contains(true)) {
                                    QSet<QString> left;
                                    for (qsizetype i = 0; i < rows.size(); ++i) {
                                        if (leftOut->at(i))
                                            left.insert(rows[i]->Value(u"手机号码"_s).trimmed());
                                    }
                                    QList<bool> marked;
                                    for (const QString &number : std::as_const(numbers))
                                        marked.append(left.contains(number));
                                    vq::compose::RemoveMarkedRows(marked, {&numbers, &names});
                                }
                                run.done = run.total.load() / 2;
                                if (numbers.isEmpty() || !run.StepOn())
                                    return;
                                unchecked = vq::compose::DropBlacklistedRows(numbers, {&names}, black);
                                run.done = run.total.load();
                            }))
        return; // stopped: nothing is filled or sent
    if (TellNothingLeftToReSend(numbers, *leftOut, rows.size(), black))
        return;
    if (!page->FillMmsReSend(vq::mms::ArchivedPackagePath(path), subject, numbers, names))
        return;
    CloseBrowserHolder(this);
    vq::compose::TellLeftOut(int(numbers.size()), black, unchecked);
}
