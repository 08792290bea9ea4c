// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "修改密码": checks the old password and the confirmation, asks the service
// ("api/chgpwd.aspx") while the window waits, and on success makes the new
// password the current one, and, when the user agrees, the remembered one.

#include <QDialog>

#include <memory>

namespace Ui {
class TPassWordChangeForm;
}

class TPassWordChangeForm : public QDialog
{
public:
    explicit TPassWordChangeForm(QWidget *owner = nullptr);
    ~TPassWordChangeForm() override;

    std::unique_ptr<Ui::TPassWordChangeForm> ui;

private:
    void bt_OkClick();
    void KeepNewPassword(const QString &password);
};
