// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_MmsSentSearchHelper.h"

#include "db_Vorqline.h"
#include "ui_MmsSentListBrowser.h"

using namespace Qt::StringLiterals;
using namespace vq::db;

// Sets up the search form for the MMS log: submit time as a date field, the logs database, and the
// MMS browser for showing results.
TVqMmsSentSearchHelper::TVqMmsSentSearchHelper(QWidget *owner) : TUISearchHelper(owner)
{
    DateFields().append(u"提交时间"_s);
    Database = TVqDBHelper::Instance()->Logs();
    BrowserPrototype = [](QWidget *owner) -> TUIListBrowser * { return new TVqMmsSentListBrowser(owner); };
    SetTable(&LogTables(LT_MMSSENT));
}
