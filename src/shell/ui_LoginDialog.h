// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The login dialog "用户登录": log in to the service with the account it
// issued, use the program offline, or open the network settings. It keeps
// the recent user names and, per user, the remembered password in scrambled
// form. exec() gives Accepted after a successful login or offline use,
// Rejected when the dialog is closed otherwise; the opener decides what that
// means.

#include "ut_SmsClient.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TVqLoginDialog;
}

class TVqLoginDialog : public QDialog
{
public:
    explicit TVqLoginDialog(QWidget *owner = nullptr);
    ~TVqLoginDialog() override;

    // One login request (the window keeps painting and takes no input while
    // it runs); true on success, when the dialog is also accepted.
    bool Login();
    // Shows the remembered-password state of a user.
    void LoadLoginConfig(const QString &user);
    // Writes Remember and Password of CurrentUser, then SMS Username.
    void SaveLoginConfig();
    // Erases the section of CurrentUser.
    void DeleteLoginConfig();

    // The description of the last refused login.
    QString ErrorDescription() const { return FErrorDescription; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoginButtonClick();
    void CrmButtonClick();
    void SettingButtonClick();
    void labRegisterClick();
    void UserChange(const QString &text);
    bool username_editKeyDown(int key);
    void PasswordKeyup();
    void LoadPictures();
    void StoreRecentUsers();

    std::unique_ptr<Ui::TVqLoginDialog> ui;
    QString FErrorDescription;
};

// Takes the account's settings from a successful login reply: the Item lines
// "主叫号码" (non-empty: CallerIdStatus "已开通"), "发送内容显示简称",
// "简称显示风格" and the three SMS length limits; a name that is missing or
// empty leaves its value as it was. It also makes CurrentPassword the
// password that opens the screen lock from now on (going offline forgets
// CurrentPassword, not that). Every successful login calls it: the dialog's
// and the automatic one.
void ApplyAccountSettings(const vq::NameValueList &reply);
