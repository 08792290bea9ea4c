// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_SentSearchHelper.h"

#include "db_Vorqline.h"
#include "ui_SentListBrowser.h"

using namespace Qt::StringLiterals;
using namespace vq::db;

TVqSentSearchHelper::TVqSentSearchHelper(QWidget *owner) : TUISearchHelper(owner)
{
    DateFields().append(u"提交时间"_s);
    Database = TVqDBHelper::Instance()->Logs();
    BrowserPrototype = [](QWidget *owner) -> TUIListBrowser * { return new TVqSentListBrowser(owner); };
    // the columns of a table nobody has laid out yet
    DisplayFields = {u"手机号码"_s, u"机主姓名"_s, u"发送内容"_s, u"提交时间"_s, u"发送结果"_s};
    SetTable(&LogTables(LT_SMSSENT));
}
