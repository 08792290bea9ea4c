// SPDX-License-Identifier: GPL-3.0-or-later
#include "PhraseUpdate.h"

#include "CardData.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_ServiceWait.h"
#include "ut_Vorqline.h"

#include <QDateTime>
#include <QSet>

using namespace Qt::StringLiterals;
using vq::cards::Q;

namespace vq::phrases {

namespace {

// Fetches the phrases newer than the user's stored date, turns the numbered items of the reply
// into PhraseItem values and, once the user agrees, inserts them into 短语信息表 and their missing
// category paths into 常量信息表. The whole reply is parsed before the question is asked or the
// database opened, so one malformed item rejects the batch with nothing written.
struct PhraseItem
{
    QString category, text, time;
};

// category TAB text TAB a 19-character time
bool parseItem(const QString &item, PhraseItem &out)
{
    const qsizetype tab = item.indexOf(u'\t');
    // The second tab is found from the end, so a text may hold tabs itself. For "A", tab, "B", tab
    // and the time, the size is 23: the first tab is at 1, the second must be at 3, and the text
    // is the one character at 2. The check against tab + 1 keeps one tab from serving as both
    // separators, yet allows an empty text.
    if (tab < 0 || item.size() < 20 || item.size() - 20 < tab + 1 || item.at(item.size() - 20) != u'\t')
        return false;
    out.category = item.left(tab);
    out.time = item.right(19);
    out.text = item.mid(tab + 1, item.size() - 20 - (tab + 1));
    return true;
}

} // namespace

int DownloadPhrases(QWidget *)
{
    const QString user = CurrentUser();
    const QString from = ReadClientString(ClientIni::UserPraseDate, user);
    const NameValueList reply = vq::InvokeServiceWaiting(u"api/phrases.aspx"_s, {{u"from"_s, from}});
    if (reply.value(u"result"_s) != u"0"_s) {
        ShowInfoBox(reply.value(u"description"_s), QString());
        return 0;
    }
    // Stays false when the count is no number, which also skips the loop; a bad item sets it back
    // to false, so both failures end in the same message.
    bool number = false;
    const int count = reply.value(u"count"_s).toInt(&number);
    QList<PhraseItem> items;
    for (int i = 1; number && i <= count; ++i) {
        PhraseItem item;
        if (!parseItem(reply.value(u"Item"_s + QString::number(i)), item)) {
            number = false;
            break;
        }
        items.append(item);
    }
    if (!number) {
        ShowInfoBox(u"短语更新失败：服务返回的数据无法识别"_s, u"短语更新"_s);
        return 0;
    }
    if (count == 0) {
        ShowInfoBox(u"没有新短语!"_s);
        return 0;
    }
    if (!ShowConfirmBox(u"有"_s + QString::number(count) + u"条新的短语，确定要下载吗"_s, u"短语更新"_s))
        return 0;
    auto db = vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    try {
        vq::cards::Transaction transaction(*db);
        QStringList known;
        db->ReadColumns(u"select 常量取值 from 常量信息表 where 隶属目录 = '短语分类'"_s, {&known});
        // Paths are compared in lower case, so a category that differs from a stored one only by
        // case adds no second row.
        QSet<QString> have;
        for (const QString &k : std::as_const(known))
            have.insert(k.toLower());
        bool added = false;
        for (const PhraseItem &p : std::as_const(items)) {
            db->ExecuteNonQuery(u"insert into 短语信息表(所属类别,短语内容,录入时间) values("_s + Q(p.category) + u',' +
                                Q(p.text) + u',' + Q(p.time) + u')');
            // the category and every parent path of it
            QStringList paths{p.category};
            ExpandPathList(paths);
            for (const QString &path : std::as_const(paths)) {
                if (path.isEmpty() || have.contains(path.toLower()))
                    continue;
                db->ExecuteNonQuery(u"insert into 常量信息表(隶属目录, 常量取值) values('短语分类', "_s + Q(path) + u')');
                // Remembered at once, so a parent path shared by several phrases of this batch is
                // inserted once.
                have.insert(path.toLower());
                added = true;
            }
        }
        // Run after the inserts because it copies 记录编号, which a row has only once it is stored.
        if (added)
            db->ExecuteNonQuery(
                u"update 常量信息表 set 排列次序 = 记录编号 where 排列次序 = 0 and 隶属目录 = '短语分类'"_s);
        transaction.Commit();
    } catch (const std::exception &e) {
        ShowInfoBox(vq::db::ExceptionText(e), u"短语更新"_s);
        return 0;
    }
    ShowInfoBox(u"更新完成"_s);
    WriteClientString(ClientIni::UserPraseDate, QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s),
                      user);
    return count;
}

} // namespace vq::phrases
