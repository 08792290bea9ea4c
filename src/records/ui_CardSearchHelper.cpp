// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_CardSearchHelper.h"

#include "db_Vorqline.h"
#include "ui_CardListBrowser.h"

using namespace Qt::StringLiterals;

TVqCardSearchHelper::TVqCardSearchHelper(QWidget *owner) : TUISearchHelper(owner)
{
    // Each call makes a new address book with the owner passed in, not with this form's own.
    BrowserPrototype = [](QWidget *o) -> TUIListBrowser * { return new TVqCardListBrowser(o); };
    SetTable(&vq::db::BaseTables(vq::db::BT_CARDS));
}

bool TVqCardSearchHelper::AllowQuery(const vq::db::TDBTableField &f)
{
    // The base is asked first, so this override only narrows its choice: a field refused there
    // stays refused.
    return TUISearchHelper::AllowQuery(f) && f.Name != u"记录编号";
}
