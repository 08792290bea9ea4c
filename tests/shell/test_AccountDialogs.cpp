// SPDX-License-Identifier: GPL-3.0-or-later
// The account dialogs: the balance alert's two keys and its number check,
// the password change with its checks before any request and the exact
// fields it sends, and the complaint that keeps its text until it went.
#include "DialogFixture.h"
#include "Screenshot.h"
#include "ui_Complain.h"
#include "ui_PasswordChange.h"
#include "ui_Warn.h"
#include "ui_ui_Complain.h"
#include "ui_ui_PasswordChange.h"
#include "ui_ui_Warn.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

using Fields = QList<std::pair<QString, QString>>;

// Puts account "a" with password "pw" both in the fake service and in the process-wide login
// values, so a dialog's request carries credentials the service knows. The tests then compare
// three things: the boxes shown, the values stored and the requests received.
class AccountDialogsTest : public vq::test::DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        service.addAccount(u"a"_s, u"pw"_s, 100, 0);
        // Must follow the base SetUp, which empties both login values.
        CurrentUser = u"a"_s;
        CurrentPassword = u"pw"_s;
    }
    void TearDown() override
    {
        // The base TearDown puts back only the proxy, the timeouts and the box queue, so login
        // settings a test filled in would otherwise reach the next test.
        SystemConfig = TSystem{};
        DialogFixture::TearDown();
    }
    static void click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Reading also takes the boxes out of the queue, so each check sees only what was shown since
    // the previous one.
    static QStringList boxTexts()
    {
        QStringList texts;
        for (const vq::ShownMessageBox &box : vq::TakeShownMessageBoxes())
            texts << box.text;
        return texts;
    }
    // Runs `act` on the dialog once it is the modal window.
    static void whenShown(QDialog *dialog, std::function<void()> act)
    {
        auto *poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, dialog, act] {
            if (QApplication::activeModalWidget() != dialog)
                return;
            poll->stop();
            poll->deleteLater();
            act();
        });
        poll->start(10);
    }
};

TEST_F(AccountDialogsTest, BalanceAlertRefusesANonNumberAndWritesBothKeys)
{
    // Neither value is a default: finding "12a" and the Close button in the dialog shows that both
    // keys were read.
    vq::IniFile(ClientIniFileName()).writeString(u"提醒设置"_s, u"短信条数"_s, u"12a"_s);
    vq::IniFile(ClientIniFileName()).writeString(u"提醒设置"_s, u"状态"_s, u"Close"_s);
    bool shown = false;
    // Edit() blocks in its own modal loop, so the steps inside the dialog have to be scheduled
    // before the call.
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        auto *dialog = dynamic_cast<TForm2 *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->deleteLater();
        // Stopped before the clicks, so that no further timeout can start these steps again if a
        // click serves events. The timer is inside its own signal here, hence deleteLater instead
        // of delete.
        poll->stop();
        shown = true;
        EXPECT_TRUE(dialog->ui->rdBtClose->isChecked());
        EXPECT_EQ(dialog->ui->editCount->text(), u"12a"_s);
        click(dialog->ui->bt_OK);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(boxTexts(), QStringList{u"无效数字"_s});
        dialog->ui->editCount->setText(u"500"_s);
        dialog->ui->rdBtOpen->setChecked(true);
        click(dialog->ui->bt_OK);
    });
    poll->start(10);
    EXPECT_TRUE(TForm2::Edit(nullptr));
    // Without this, the checks inside the timer could be skipped unnoticed.
    EXPECT_TRUE(shown);
    EXPECT_EQ(ini(u"提醒设置"_s, u"状态"_s), u"Open"_s);
    EXPECT_EQ(ini(u"提醒设置"_s, u"短信条数"_s), u"500"_s);

    // Cancel writes nothing; defaults when absent.
    vq::IniFile(ClientIniFileName()).eraseSection(u"提醒设置"_s);
    // Constructed only after the section is erased, because its controls are checked before exec()
    // runs.
    TForm2 fresh;
    EXPECT_TRUE(fresh.ui->rdBtOpen->isChecked());
    EXPECT_EQ(fresh.ui->editCount->text(), u"2000"_s);
    // Queued ahead of exec(), which blocks; the click is delivered once the dialog's loop runs.
    QTimer::singleShot(0, &fresh, [&] { click(fresh.ui->b_Cancel); });
    EXPECT_EQ(fresh.exec(), QDialog::Rejected);
    EXPECT_EQ(ini(u"提醒设置"_s, u"状态"_s), u"<none>"_s);
}

TEST_F(AccountDialogsTest, PasswordChangeChecksFirstAndSendsExactlyItsFields)
{
    TPassWordChangeForm form;
    form.show();
    auto fill = [&](const QString &old, const QString &pass, const QString &confirm) {
        form.ui->edit_old_pwd->setText(old);
        form.ui->edit_new_pass->setText(pass);
        form.ui->Edit_confrm_Pwd->setText(confirm);
        click(form.ui->bt_Ok);
    };
    // Each call trips one check. "pw " and "x " show that the old password and the confirmation
    // are compared with their spaces, while two equal blank entries still count as an empty new
    // password.
    fill(u"pw "_s, u"x"_s, u"x"_s);
    fill(u"pw"_s, u"x"_s, u"x "_s);
    fill(u"pw"_s, u"  "_s, u"  "_s);
    EXPECT_EQ(boxTexts(), (QStringList{u"原密码错误!"_s, u"两次输入密码不一致!"_s, u"新密码不能为空!"_s}));
    EXPECT_TRUE(service.requests(u"api/chgpwd.aspx"_s).isEmpty());

    // The failure covers a single request: its message ends up in the box, the current password
    // stays, and the same input succeeds on the next click.
    service.failNext(u"api/chgpwd.aspx"_s, vq::test::FakeFailure::resultCode(u"9"_s, u"系统维护"_s));
    fill(u"pw"_s, u" new1"_s, u" new1"_s);
    EXPECT_EQ(boxTexts(), QStringList{u"修改密码失败: 系统维护"_s});
    EXPECT_EQ(CurrentPassword(), u"pw"_s);

    fill(u"pw"_s, u" new1"_s, u" new1"_s);
    EXPECT_EQ(boxTexts(), QStringList{u"修改密码成功"_s});
    // The leading space typed in " new1" is gone here, in the request and in the service's
    // account.
    EXPECT_EQ(CurrentPassword(), u"new1"_s);
    EXPECT_TRUE(form.isVisible());
    const auto sent = service.requests(u"api/chgpwd.aspx"_s);
    ASSERT_EQ(sent.size(), 2);
    // Index 1 is the accepted attempt, as the refused one was recorded too. It still carries "pw"
    // because the failure left the login unchanged. The list comparison also fixes the order of
    // the fields.
    EXPECT_EQ(sent[1].fields, (Fields{{u"username"_s, u"a"_s}, {u"password"_s, u"pw"_s}, {u"newpwd"_s, u"new1"_s}}));
    EXPECT_EQ(service.account(u"a"_s).password, u"new1"_s);
}

TEST_F(AccountDialogsTest, RememberedPasswordsFollowWhenTheUserAgrees)
{
    // The password is remembered in two places: scrambled with the user name in the client
    // settings, and in the automatic login of SystemConfig.
    WriteClientString(ClientIni::UserRemember, u"Yes"_s, u"a"_s);
    WriteClientString(ClientIni::UserPassword, ScramblePassword(u"pw"_s, u"a"_s), u"a"_s);
    SystemConfig.bAutoLoginSoft = true;
    SystemConfig.sSoftUser = u"a"_s;
    SystemConfig.sSoftPass = u"pw"_s;
    TPassWordChangeForm form;
    auto change = [&](const QString &old, const QString &pass, QMessageBox::StandardButton answer) {
        form.ui->edit_old_pwd->setText(old);
        form.ui->edit_new_pass->setText(pass);
        form.ui->Edit_confrm_Pwd->setText(pass);
        // Both answers are queued before the click, since the boxes appear while it is handled: Ok
        // for the success message, then the reply about the remembered passwords.
        vq::PushMessageBoxAnswer(QMessageBox::Ok);
        vq::PushMessageBoxAnswer(answer);
        click(form.ui->bt_Ok);
    };
    change(u"pw"_s, u"p2"_s, QMessageBox::No);
    EXPECT_EQ(UnscramblePassword(ReadClientString(ClientIni::UserPassword, u"a"_s), u"a"_s), u"pw"_s);
    EXPECT_EQ(SystemConfig.sSoftPass, u"pw"_s);
    // The old password is now "p2": answering No kept "pw" in the remembered copies, but the
    // change itself went through. Yes then takes them straight from "pw" to "p3".
    change(u"p2"_s, u"p3"_s, QMessageBox::Yes);
    EXPECT_EQ(UnscramblePassword(ReadClientString(ClientIni::UserPassword, u"a"_s), u"a"_s), u"p3"_s);
    EXPECT_EQ(SystemConfig.sSoftPass, u"p3"_s);
    // Read from the file, to show that the new value was saved and not just set in memory.
    EXPECT_EQ(vq::IniFile(SystemIniFileName()).readString(u"System"_s, u"sSoftPass"_s), u"p3"_s);
    // Counted instead of compared as a whole list, because other boxes may be in the queue as
    // well.
    EXPECT_EQ(boxTexts().count(u"修改密码成功"_s), 2);
}

TEST_F(AccountDialogsTest, ComplaintSendsTrimmedFieldsAndClearsThemOnlyOnSuccess)
{
    TVqComplain form;
    form.show();
    form.ui->edtCS->setText(u" 某公司 "_s);
    form.ui->mmoContent->setPlainText(u" 骚扰短信\n"_s);
    service.failNext(u"api/complain.aspx"_s, vq::test::FakeFailure::resultCode(u"3"_s, u"稍后再试"_s));
    click(form.ui->btnOK);
    auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"投诉失败：稍后再试"_s);
    EXPECT_EQ(boxes[0].caption, u"投诉"_s);
    // The spaces are still there: trimming applies to what is sent, not to the field, and a
    // refused complaint leaves the input ready for another click.
    EXPECT_EQ(form.ui->edtCS->text(), u" 某公司 "_s);

    click(form.ui->btnOK);
    EXPECT_EQ(boxTexts(), QStringList{u"投诉成功"_s});
    EXPECT_TRUE(form.ui->edtCS->text().isEmpty());
    EXPECT_TRUE(form.ui->mmoContent->toPlainText().isEmpty());
    EXPECT_TRUE(form.isVisible());
    const auto sent = service.requests(u"api/complain.aspx"_s);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].fields, (Fields{{u"username"_s, u"a"_s},
                                      {u"password"_s, u"pw"_s},
                                      {u"cs"_s, u"某公司"_s},
                                      {u"content"_s, u"骚扰短信"_s}}));
}

// Same setup under a suite name of its own, since GoogleTest names a suite after its fixture
// class.
class AccountDialogsScreenshot : public AccountDialogsTest
{
};

VQ_SCREENSHOT_TEST(AccountDialogsScreenshot, AccountDialogs)
{
    TForm2 warn;
    vq::test::screenshot(&warn, u"balance-alert"_s);
    EXPECT_TRUE(warn.isVisible());
    TPassWordChangeForm password;
    password.ui->edit_old_pwd->setText(u"pw"_s);
    password.ui->edit_new_pass->setText(u"secret"_s);
    vq::test::screenshot(&password, u"password-change"_s);
    EXPECT_TRUE(password.isVisible());
    // the old password shows masked, never as plain text
    EXPECT_EQ(password.ui->edit_old_pwd->echoMode(), QLineEdit::Password);
    TVqComplain complain;
    complain.ui->edtCS->setText(u"某某公司"_s);
    complain.ui->mmoContent->setPlainText(u"每天收到多条推销短信，请处理。"_s);
    vq::test::screenshot(&complain, u"complaint"_s);
    EXPECT_TRUE(complain.isVisible());
    EXPECT_EQ(complain.ui->mmoContent->toPlainText(), u"每天收到多条推销短信，请处理。"_s);
}

} // namespace
