// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The search form over the sent SMS of "logs.mdb", by submit time and the
// other columns.

#include "ui_SearchHelper.h"

class TVqSentSearchHelper : public TUISearchHelper
{
public:
    explicit TVqSentSearchHelper(QWidget *owner = nullptr);
};
