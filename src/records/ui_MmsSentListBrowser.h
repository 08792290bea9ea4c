// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sent MMS of "彩信发送表", one row per number, with the bar and detail of
// the SMS records browser; "重发" hands the checked numbers with the job's
// archived package (below "senderLog/") to the MMS sending page.

#include "ui_SentListBrowser.h"

class TVqMmsSentListBrowser : public TVqSentListBrowser
{
    Q_OBJECT

public:
    explicit TVqMmsSentListBrowser(QWidget *owner = nullptr);

    void r_SendClick() override;
};
