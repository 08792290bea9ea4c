// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The search form over the sent MMS of "logs.mdb".

#include "ui_SearchHelper.h"

class TVqMmsSentSearchHelper : public TUISearchHelper
{
public:
    explicit TVqMmsSentSearchHelper(QWidget *owner = nullptr);
};
