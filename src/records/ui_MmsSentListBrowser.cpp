// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_MmsSentListBrowser.h"

#include "MmsFolders.h"
#include "MmsPackageTarget.h"
#include "ProgramFolder.h"
#include "ReSendQuestion.h"
#include "ReceiverList.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ut_Vorqline.h"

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
    // copies: the question's lookup waits while the window answers, and a
    // load that ends meanwhile replaces the list's rows
    std::deque<TVqListItem> copies;
    for (const TVqListItem &item : QueryResults()) {
        if (!item.Checked())
            continue;
        subject = item.Value(u"彩信主题"_s);
        path = item.Value(u"彩信路径"_s);
        jobs.insert({path, subject});
        rows.append(&copies.emplace_back(item));
    }
    QStringList numbers, names;
    CheckedReceivers(numbers, names);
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
        if (numbers.isEmpty()) {
            TellNothingReSent(rows.size());
            return;
        }
    }
    vq::compose::LeftOut black;
    const QString unchecked = vq::compose::DropBlacklistedRows(numbers, {&names}, black);
    if (numbers.isEmpty()) {
        vq::compose::TellLeftOut(0, black);
        return;
    }
    if (!page->FillMmsReSend(vq::mms::ArchivedPackagePath(path), subject, numbers, names))
        return;
    CloseBrowserHolder(this);
    vq::compose::TellLeftOut(int(numbers.size()), black, unchecked);
}
