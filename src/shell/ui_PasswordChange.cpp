// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_PasswordChange.h"
#include "ui_ui_PasswordChange.h"

#include "IniFile.h"
#include "ui_Base.h"
#include "ui_Lock.h"
#include "ui_ServiceWait.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"

using namespace Qt::StringLiterals;

// Changes the current user's password through the service and then brings the local copies into
// line. A click on bt_Ok runs the checks in order, each one ending the attempt with its own
// message, before the service is asked. Once the reply accepts, the session password and the lock
// form's password are replaced, and KeepNewPassword deals with the login copies that were saved.
TPassWordChangeForm::TPassWordChangeForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TPassWordChangeForm>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont font(u"宋体"_s);
    font.setPixelSize(12);
    setFont(font);
    connect(ui->bt_Ok, &QPushButton::clicked, this, &TPassWordChangeForm::bt_OkClick);
    connect(ui->b_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TPassWordChangeForm::~TPassWordChangeForm() = default;

void TPassWordChangeForm::bt_OkClick()
{
    if (ui->edit_old_pwd->text() != CurrentPassword()) {
        ShowInfoBox(u"原密码错误!"_s);
        return;
    }
    if (ui->edit_new_pass->text() != ui->Edit_confrm_Pwd->text()) {
        ShowInfoBox(u"两次输入密码不一致!"_s);
        return;
    }
    // Trimming comes after the comparison above, so blanks at the ends count for the match but not
    // for the password sent: " abc " typed twice becomes "abc".
    const QString password = ui->edit_new_pass->text().trimmed();
    // The service would take an empty field as no field at all.
    if (password.isEmpty()) {
        ShowInfoBox(u"新密码不能为空!"_s);
        return;
    }
    const vq::NameValueList reply = vq::InvokeServiceWaiting(vq::pages::ChgPwd, vq::requests::ChgPwd(password));
    // Only the text "0" is success; on anything else the local passwords stay untouched.
    if (reply.value(u"result"_s) != u"0"_s) {
        ShowInfoBox(u"修改密码失败: "_s + reply.value(u"description"_s));
        return;
    }
    CurrentPassword = password;
    TFormLock::SetUnlockPassword(password);
    ShowInfoBox(u"修改密码成功"_s);
    KeepNewPassword(password);
}

void TPassWordChangeForm::KeepNewPassword(const QString &password)
{
    // A remembered or automatic-login password that is now wrong would fail
    // the next login; the user decides whether it follows.
    const QString user = CurrentUser();
    const bool remembered = ReadClientString(ClientIni::UserRemember, user) == u"Yes"_s;
    // An automatic login set up for another user keeps its password.
    const bool automatic = SystemConfig.bAutoLoginSoft && SystemConfig.sSoftUser == user;
    if (!remembered && !automatic)
        return;
    if (!ShowConfirmBox(u"是否同时更新已保存的登录密码？"_s))
        return;
    if (remembered)
        WriteClientString(ClientIni::UserPassword, ScramblePassword(password, user), user);
    if (automatic) {
        SystemConfig.sSoftPass = password;
        SaveSystemSettings();
    }
}
