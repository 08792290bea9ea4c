// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_SentSearchHelper.h"

#include "db_Vorqline.h"
#include "ui_SentListBrowser.h"

using namespace Qt::StringLiterals;
using namespace vq::db;

// The date column, the log database and the factory for the result browser are set first; SetTable
// then receives the sent-SMS table of the logs.
TVqSentSearchHelper::TVqSentSearchHelper(QWidget *owner) : TUISearchHelper(owner)
{
    DateFields().append(u"提交时间"_s);
    Database = TVqDBHelper::Instance()->Logs();
    BrowserPrototype = [](QWidget *owner) -> TUIListBrowser * { return new TVqSentListBrowser(owner); };
    SetTable(&LogTables(LT_SMSSENT));
}
