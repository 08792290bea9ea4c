// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The received messages of "短信接收表": unread, read or all within a range
// of days, the text of the selected message, marking the checked messages as
// read and a reply that puts their senders on the SMS sending page.

#include "ui_ListBrowser.h"

#include <QDate>

#include <memory>

namespace Ui {
class TVqReceiveListBrowser;
}

class TVqReceiveListBrowser : public TUIListBrowser
{
    Q_OBJECT

public:
    explicit TVqReceiveListBrowser(QWidget *owner = nullptr);
    ~TVqReceiveListBrowser() override;

    std::unique_ptr<Ui::TVqReceiveListBrowser> rui;

    void Delete(int row) override;
    void mi_ListBatchDeleteClick() override;

    // The condition of the filter bar: the whole days from the first date to
    // the last, and the kind chosen.
    QString SearchCondition() const;
    void t_SearchClick();
    void r_SetMarkClick();
    void r_SendClick();
    // The list as a box of messages that are only read: no adding, editing
    // or deleting, and the filter bar's "全选" and "反选" do the marking in
    // place of the list's own commands.
    void HideListCommands();
    // "未读" chosen with the days from `from` to `to`, then "查询".
    void SearchUnread(const QDate &from, const QDate &to);

private:
    void ShowDetail();
};
