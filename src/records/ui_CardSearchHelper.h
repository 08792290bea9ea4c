// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui_SearchHelper.h"

// The contact search: the search form over the contacts, whose results open
// in an address book; the id is never offered as a condition.
class TVqCardSearchHelper : public TUISearchHelper
{
public:
    explicit TVqCardSearchHelper(QWidget *owner = nullptr);

protected:
    bool AllowQuery(const vq::db::TDBTableField &f) override;
};
