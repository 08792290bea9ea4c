// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_MmsHistory.h"

#include "SentResult.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_MmsSentListBrowser.h"
#include "ui_ui_History.h"
#include "ui_ui_ListBrowser.h"

#include <QPointer>

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {
// Shows sent MMS as one line per job and keeps at most one view reachable through this guarded
// pointer, which turns null by itself when the view is destroyed. Open brings that view forward or
// builds one, giving it the aggregate columns of LiveFields before loading today's jobs. The
// overrides supply the SQL pieces and columns for TUIHistory, and MakeDetailBrowser goes from a
// job's line to its single records.
QPointer<TUIMmsHistory> g_activeMmsHistory;
}

QString TUIMmsHistory::LiveFields()
{
    // The four plain columns must stay the same as those in GroupClause, because a grouped query
    // can select only grouped or aggregated columns.
    return u"彩信主题,彩信路径,提交时间,定时时间,count(1) as 总数量,"_s
           + CountFields(vq::MmsSucceededCondition(), QString());
}

QString TUIMmsHistory::TodayCondition()
{
    // The time is stored as text starting with the date, so a prefix such as '2024-05-01%' takes
    // in the whole day.
    return u"提交时间 like '"_s + Today().toString(u"yyyy-MM-dd"_s) + u"%' "_s;
}

TUIMmsHistory *TUIMmsHistory::ActiveMmsHistory()
{
    return g_activeMmsHistory.data();
}

TUIMmsHistory *TUIMmsHistory::Open(QWidget *owner)
{
    if (TUIMmsHistory *open = g_activeMmsHistory.data()) {
        open->BringForward();
        return open;
    }
    auto *h = new TUIMmsHistory(owner);
    h->SpecifyFields = LiveFields();
    h->Load(TodayCondition());
    return h;
}

TUIMmsHistory::TUIMmsHistory(QWidget *owner)
    : TUIHistory(owner, Kind{u"彩信发送记录"_s, &LogTables(LT_MMSSENT), u"提交时间"_s})
{
    hui->p_Type->hide();
    hui->sb_DetailLog->hide();
    // Called again here because a call from the base constructor would not reach this override.
    PopupShowing();
    // the columns of the base were chosen while it was being made
    SetFields(LineFields());
    g_activeMmsHistory = this;
    InitGroupCount();
}

TUIMmsHistory::~TUIMmsHistory() = default;

void TUIMmsHistory::PopupShowing()
{
    for (QAction *a : {ui->mi_ListBatchDelete, ui->mi_ListSelectAll, ui->mi_ListUnselectAll, ui->mi_ListSelectInvert})
        a->setEnabled(false);
}

QStringList TUIMmsHistory::LineFields() const
{
    QStringList fields{u"彩信主题"_s, u"彩信路径"_s, u"总数量"_s, u"成功条数"_s,
                       u"失败条数"_s, MayHaveArrivedSum, u"提交时间"_s, u"定时时间"_s};
    QStringList custom;
    // Columns registered for this table in 字段控制表 are read on each call and follow the fixed ones.
    TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ReadColumns(
        u"select 字段名称 from 字段控制表 where 隶属表名 = "_s + QuotedStr(LogTables(LT_MMSSENT).Name), {&custom});
    return fields + custom;
}

QStringList TUIMmsHistory::LineKeyFields() const
{
    return {u"彩信路径"_s, u"提交时间"_s};
}

QString TUIMmsHistory::PeriodCondition(const QString &key, int) const
{
    // The key is a date prefix: "2024-05" matches the whole month, "2024-05-01" one day. Its
    // length needs no separate handling.
    return u"提交时间 like '"_s + key + u"%' "_s;
}

// The root names no period; its view stays empty, as a load of every job
// grouped by subject and package alone would not run.
QString TUIMmsHistory::RootCondition() const
{
    return u"1=0"_s;
}

QString TUIMmsHistory::GroupClause() const
{
    return u" group by 彩信主题,彩信路径,提交时间,定时时间 order by 提交时间 desc"_s;
}

QString TUIMmsHistory::CaptionFormat() const
{
    return u"%1(共%2条记录,总条数：%3,成功条数：%4,失败条数：%5)"_s;
}

TUIListBrowser *TUIMmsHistory::MakeDetailBrowser(QWidget *owner, int row)
{
    auto *b = new TVqMmsSentListBrowser(owner);
    // The row must be a valid line of the list, as the item is used without a null test.
    const TVqListItem *item = GetItem(row);
    // the package's path as it is: a "%", "_" or "[" of a folder's name is no wildcard
    const QString path = LikeLiteral(item->Value(u"彩信路径"_s));
    // Path prefix and exact submit time together pick out the job's records; the subject is not
    // compared.
    b->Load(u"彩信路径 like "_s + QuotedStr(path + u'%') + u" and 提交时间="_s + QuotedStr(item->Value(u"提交时间"_s))
            + u' ');
    return b;
}
