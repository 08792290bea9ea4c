// SPDX-License-Identifier: GPL-3.0-or-later
// The inbox in a dialog of its own, searched for every message of one day as
// a user does it: "全部", the day as both ends, "查询".
#pragma once

#include "Named.h"
#include "ReceiveHistory.h"
#include "WaitUntil.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vq::test {

// The inbox shown in `holder` with the messages of `day` loaded; null when
// the load did not end.
inline TVqReceiveListBrowser *InboxOfDay(QDialog &holder, QDate day)
{
    auto *inbox = new TVqReceiveListBrowser(&holder);
    (new QVBoxLayout(&holder))->addWidget(inbox);
    holder.show();
    named<QRadioButton>(inbox, "rb_All")->click();
    named<QDateEdit>(inbox, "dt_Begin")->setDate(day);
    named<QDateEdit>(inbox, "dt_End")->setDate(day);
    named<QPushButton>(inbox, "t_Search")->click();
    return waitUntil([&] { return !inbox->IsLoading(); }) ? inbox : nullptr;
}

} // namespace vq::test
