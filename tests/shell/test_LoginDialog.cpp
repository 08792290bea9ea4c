// SPDX-License-Identifier: GPL-3.0-or-later
// The login dialog driven by its controls against the fake service.
#include "DialogFixture.h"
#include "OutsideStarts.h"
#include "Screenshot.h"
#include "ui_AccountSettingForm.h"
#include "ui_LoginDialog.h"
#include "ui_ServiceWait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;
using vq::test::FakeFailure;

namespace {

// Drives the login dialog through its own controls against a fake service that knows the account
// "a" with the password "pw". A test opens the dialog, fills the fields and clicks. It then
// compares the dialog's result with the requests the service recorded, the client settings file,
// the global login state and the message boxes shown. The recent users, the current user and the
// remembered passwords must be in place before the dialog is built, because it fills its fields
// from them. Further tests cover offline use, refused names, failing connections and the look of
// the labels.
class LoginDialogTest : public vq::test::DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        service.addAccount(u"a"_s, u"pw"_s);
    }

    // Waits until the window is really exposed, since the simulated clicks and the grabbed
    // pictures need a shown window. The caller owns the dialog.
    std::unique_ptr<TVqLoginDialog> open()
    {
        auto dialog = std::make_unique<TVqLoginDialog>();
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    void fill(QWidget *dialog, const QString &user, const QString &password, bool remember)
    {
        // setEditText types a name without picking a list entry, so names outside the recent users
        // work too.
        child<QComboBox>(dialog, "username_edit")->setEditText(user);
        child<QLineEdit>(dialog, "password_edit")->setText(password);
        child<QCheckBox>(dialog, "remember_pwd")->setChecked(remember);
    }
    void clickLogin(QWidget *dialog) { QTest::mouseClick(child<QPushButton>(dialog, "login_button"), Qt::LeftButton); }
};

TEST_F(LoginDialogTest, LoginWritesTheUserAndTheScrambledPasswordAndCreatesTheFolder)
{
    auto dialog = open();
    fill(dialog.get(), u"a"_s, u"pw"_s, true);
    clickLogin(dialog.get());

    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(ConnectState, u"联机"_s);
    const auto requests = service.requests();
    // One request is the whole login: the reply to GetSettings both confirms the password and
    // carries the account settings.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].page, u"api/GetSettings.aspx"_s);
    EXPECT_EQ(requests[0].field(u"username"_s), u"a"_s);
    EXPECT_EQ(requests[0].field(u"password"_s), u"pw"_s);

    EXPECT_EQ(ini(u"SMS"_s, u"Username"_s), u"a"_s);
    EXPECT_EQ(ini(u"a"_s, u"Remember"_s), u"Yes"_s);
    // The literal fixes the stored form for this user and password. Changing the scrambling would
    // fail here, as passwords already saved by users would no longer be read back.
    EXPECT_EQ(ini(u"a"_s, u"Password"_s), u"1161"_s);
    EXPECT_TRUE(QDir(AppPath + u"data/a"_s).exists());
    EXPECT_EQ(UserDataPath(), AppPath + u"data/a/"_s);
    EXPECT_EQ(CommaTextToList(RecentUsers), QStringList{u"a"_s});
    EXPECT_EQ(CurrentUser(), u"a"_s);
    EXPECT_EQ(CurrentPassword(), u"pw"_s);
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());

    // The next dialog offers the user with the remembered password.
    auto next = open();
    // The first dialog is still alive but hidden; the second takes its values from the settings
    // the login has just stored.
    EXPECT_EQ(child<QComboBox>(next.get(), "username_edit")->currentText(), u"a"_s);
    EXPECT_EQ(child<QLineEdit>(next.get(), "password_edit")->text(), u"pw"_s);
    EXPECT_TRUE(child<QCheckBox>(next.get(), "remember_pwd")->isChecked());
}

TEST_F(LoginDialogTest, UnrememberedPasswordIsStoredEmptyAndOfferedEmpty)
{
    // "a" is already in the list, so the login must not add it twice: "a,b" stays "a,b".
    RecentUsers = u"a,b"_s;
    auto dialog = open();
    fill(dialog.get(), u"a"_s, u"pw"_s, false);
    clickLogin(dialog.get());
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(ini(u"a"_s, u"Remember"_s), u"No"_s);
    EXPECT_EQ(ini(u"a"_s, u"Password"_s), QString());
    EXPECT_EQ(CommaTextToList(RecentUsers), (QStringList{u"a"_s, u"b"_s}));

    auto next = open();
    EXPECT_EQ(child<QComboBox>(next.get(), "username_edit")->currentText(), u"a"_s);
    EXPECT_TRUE(child<QLineEdit>(next.get(), "password_edit")->text().isEmpty());
    EXPECT_FALSE(child<QCheckBox>(next.get(), "remember_pwd")->isChecked());
}

TEST_F(LoginDialogTest, RefusedLoginShowsTheReasonAndChangesNothing)
{
    auto dialog = open();
    fill(dialog.get(), u"a"_s, u"wrong"_s, true);
    clickLogin(dialog.get());

    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"登录失败：请重新登录！失败原因：\r\r用户名或密码错误"_s);
    EXPECT_EQ(boxes[0].caption, vq::ApplicationTitle());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->ErrorDescription(), u"用户名或密码错误"_s);
    // A refused login leaves no trace: no state, no user name, no settings section and no data
    // folder. Writing before the reply is judged would break one of these checks.
    EXPECT_EQ(ConnectState, QString());
    EXPECT_EQ(ini(u"SMS"_s, u"Username"_s), u"<none>"_s);
    EXPECT_FALSE(vq::IniFile(ClientIniFileName()).sectionExists(u"a"_s));
    EXPECT_FALSE(QDir(AppPath + u"data/a"_s).exists());
    EXPECT_EQ(service.requests(vq::pages::GetSettings).size(), 1);

    // The user may try again.
    fill(dialog.get(), u"a"_s, u"pw"_s, true);
    clickLogin(dialog.get());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The count includes the refused attempt, so the second click sent exactly one more request.
    EXPECT_EQ(service.requests(vq::pages::GetSettings).size(), 2);
}

// A service that drops the connection or stays silent: the failure is the
// transport's text, the wait ends at the time-out, and a second click made
// meanwhile sends nothing.
TEST_F(LoginDialogTest, TransportFailuresAreRefusedLoginsWithOneRequestPerClick)
{
    for (const FakeFailure &failure : {FakeFailure::drop(), FakeFailure::hang()}) {
        SCOPED_TRACE(int(failure.kind));
        service.clearRequests();
        // Short time-outs keep the silent service from holding the test up; the elapsed time
        // checked below must stay under 4 seconds.
        vq::setNetTimeouts({2000, 600, 0});
        service.failNext(vq::pages::GetSettings, failure);
        auto dialog = open();
        fill(dialog.get(), u"a"_s, u"pw"_s, false);
        auto *button = child<QPushButton>(dialog.get(), "login_button");
        // A dropped connection ends too fast for a second click, so that case counts as already
        // clicked. The flag starts as false for the hang alone.
        bool clickedAgain = failure.kind != FakeFailure::Hang;
        if (!clickedAgain)
            QTimer::singleShot(100, button, [button, &clickedAgain] {
                QTest::mouseClick(button, Qt::LeftButton);
                clickedAgain = true;
            });
        QElapsedTimer elapsed;
        elapsed.start();
        clickLogin(dialog.get());
        EXPECT_LT(elapsed.elapsed(), 4000);
        // Makes sure the second click has really taken place; without it the single request
        // counted below would prove nothing.
        ASSERT_TRUE(waitUntil([&] { return clickedAgain; }));
        QTest::qWait(150); // no other request and no other box comes

        const auto boxes = vq::TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].text.startsWith(u"登录失败：请重新登录！失败原因：\r\r"_s));
        // The text must be longer than its fixed beginning, so a reason follows it. The wording of
        // that reason is left open.
        EXPECT_GT(boxes[0].text.size(), u"登录失败：请重新登录！失败原因：\r\r"_s.size());
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(service.requests(vq::pages::GetSettings).size(), 1);
        // Lets go of the request the fake service is still holding, before the next round starts.
        service.releaseHangs();
    }
}

TEST_F(LoginDialogTest, EnterInThePasswordLogsInOnce)
{
    auto dialog = open();
    fill(dialog.get(), u"a"_s, u"pw"_s, false);
    auto *password = child<QLineEdit>(dialog.get(), "password_edit");
    password->setFocus();
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Return can reach both the edit and a dialog's default button. The count shows that one key
    // press gives one request.
    EXPECT_EQ(service.requests(vq::pages::GetSettings).size(), 1);
}

// The account settings of the reply's Item lines; a name that is missing or
// empty keeps its value.
TEST_F(LoginDialogTest, AccountSettingsComeFromTheItemLines)
{
    vq::test::FakeAccount account = service.account(u"a"_s);
    account.password = u"pw"_s;
    // Four lines carry a value, and LongSmsLength is present but empty. MaxSmsLength is left out,
    // which covers the missing name.
    account.settings = {u"主叫号码=10690001"_s, u"发送内容显示简称=是"_s, u"简称显示风格=1"_s,
                        u"NormalSmsLength=60"_s, u"LongSmsLength="_s};
    service.setAccount(u"a"_s, account);
    auto dialog = open();
    fill(dialog.get(), u"a"_s, u"pw"_s, false);
    clickLogin(dialog.get());
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    // The number itself is not kept here: a caller number in the reply turns into the status text
    // "已开通".
    EXPECT_EQ(CallerIdStatus, u"已开通"_s);
    EXPECT_EQ(ShowShortName, u"是"_s);
    EXPECT_EQ(ShortNameStyle, u"1"_s);
    EXPECT_EQ(NormalSmsLength, u"60"_s);
    EXPECT_EQ(LongSmsLength, u"67"_s);
    EXPECT_EQ(MaxSmsLength, u"300"_s);

    // A reply whose count is no number holds no items: nothing changes.
    vq::NameValueList reply{{u"result"_s, u"0"_s}, {u"count"_s, u"x"_s}, {u"Item1"_s, u"MaxSmsLength=500"_s}};
    ApplyAccountSettings(reply);
    EXPECT_EQ(MaxSmsLength, u"300"_s);
}

TEST_F(LoginDialogTest, OfflineUseSendsNothingAndWritesNothing)
{
    CurrentUser = u"a"_s;
    // Taken before the dialog opens, so the comparison at the end shows that offline use does not
    // move the user's folder.
    const QString userFolder = UserDataPath();
    auto dialog = open();
    QTest::mouseClick(child<QPushButton>(dialog.get(), "crm_button"), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(ConnectState, u"脱机"_s);
    EXPECT_EQ(service.requestCount(), 0);
    // The settings file does not even come into being, so offline use also leaves the stored user
    // name and password alone.
    EXPECT_FALSE(QFile::exists(ClientIniFileName()));
    EXPECT_EQ(CurrentUser(), u"a"_s);
    EXPECT_EQ(UserDataPath(), userFolder);
}

TEST_F(LoginDialogTest, ClosingTheDialogOtherwiseIsRejected)
{
    auto dialog = open();
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // The state stays empty rather than "脱机", which sets a closed dialog apart from chosen offline
    // use.
    EXPECT_EQ(ConnectState, QString());
    EXPECT_EQ(service.requestCount(), 0);
}

TEST_F(LoginDialogTest, DeleteKeyForgetsTheSelectedRecentUser)
{
    RecentUsers = u"a,b"_s;
    CurrentUser = u"b"_s;
    vq::IniFile file(ClientIniFileName());
    file.writeString(u"b"_s, u"Remember"_s, u"Yes"_s);
    file.writeString(u"b"_s, u"Password"_s, ScramblePassword(u"secret"_s, u"b"_s));
    // A key that has nothing to do with the login. It shows that deleting the user removes the
    // whole section and not just the password.
    file.writeString(u"b"_s, u"ReceiveDate"_s, u"2024-01-01"_s);
    file.writeString(u"a"_s, u"Remember"_s, u"No"_s);

    auto dialog = open();
    auto *combo = child<QComboBox>(dialog.get(), "username_edit");
    auto *password = child<QLineEdit>(dialog.get(), "password_edit");
    ASSERT_EQ(combo->currentText(), u"b"_s);
    EXPECT_EQ(password->text(), u"secret"_s);

    // The name shown is exactly the recent user "b", so Delete removes the entry from the list and
    // the file instead of editing the text.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
    EXPECT_EQ(CommaTextToList(RecentUsers), QStringList{u"a"_s});
    EXPECT_EQ(combo->count(), 1);
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_FALSE(file.sectionExists(u"b"_s));
    EXPECT_TRUE(file.sectionExists(u"a"_s));

    // A typed name that is no recent user is just text: Delete edits it.
    combo->setEditText(u"abc"_s);
    // With the cursor at the start, Delete takes the first letter and "abc" becomes "bc".
    combo->lineEdit()->setCursorPosition(0);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
    EXPECT_EQ(combo->currentText(), u"bc"_s);
    EXPECT_TRUE(file.sectionExists(u"a"_s));
}

TEST_F(LoginDialogTest, PickingARecentUserShowsItsRememberedPassword)
{
    RecentUsers = u"a,b"_s;
    CurrentUser = u"a"_s;
    vq::IniFile file(ClientIniFileName());
    file.writeString(u"b"_s, u"Remember"_s, u"Yes"_s);
    // The password holds Chinese characters, so scrambling and unscrambling must keep more than
    // plain ASCII.
    file.writeString(u"b"_s, u"Password"_s, ScramblePassword(u"密码x"_s, u"b"_s));
    auto dialog = open();
    auto *combo = child<QComboBox>(dialog.get(), "username_edit");
    auto *password = child<QLineEdit>(dialog.get(), "password_edit");
    // "a" has no remembered password in the file, so the field starts empty and what appears later
    // must come from "b".
    EXPECT_TRUE(password->text().isEmpty());
    // Index 1 is "b" in the list "a,b".
    combo->setCurrentIndex(1);
    EXPECT_EQ(password->text(), u"密码x"_s);
    EXPECT_TRUE(child<QCheckBox>(dialog.get(), "remember_pwd")->isChecked());
    // Typing an unknown name must clear the field, or the password of "b" would be sent along with
    // another user's name.
    combo->setEditText(u"nobody"_s);
    EXPECT_TRUE(password->text().isEmpty());
}

// A name that can't be a folder and a settings section is refused before
// anything is sent.
TEST_F(LoginDialogTest, UnusableUserNamesAreRefusedWithoutARequest)
{
    // The three names are empty, lead out of the data folder, and begin with a blank.
    for (const QString &name : {QString(), u"../x"_s, u" a"_s}) {
        SCOPED_TRACE(name.toStdString());
        auto dialog = open();
        fill(dialog.get(), name, u"pw"_s, false);
        clickLogin(dialog.get());
        const auto boxes = vq::TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, u"登录失败：请重新登录！失败原因：\r\r"_s + UserNameError(name));
        EXPECT_NE(dialog->result(), QDialog::Accepted);
    }
    EXPECT_EQ(service.requestCount(), 0);
}

// The four labels carry the background colour RGB (45, 97, 172); the two
// that write in that colour stay readable, so what is behind them shows.
TEST_F(LoginDialogTest, LabelsCarryTheirBlueBackgroundAndStayReadable)
{
    ShowRegister = true;
    auto dialog = open();
    const QColor blue(45, 97, 172);
    // Two colours count as near when their channel differences add up to less than 60. Black and
    // the blue are 45 + 97 + 172 = 314 apart, so black text is not taken for a blue ground.
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
    };
    const struct
    {
        const char *name;
        QColor text;
    } labels[] = {{"username_label", Qt::black}, {"password_label", Qt::black}, {"Label2", blue}, {"labRegister", blue}};
    for (const auto &l : labels) {
        auto *label = child<QLabel>(dialog.get(), l.name);
        EXPECT_EQ(label->palette().color(QPalette::Window), blue) << l.name;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), l.text) << l.name;
        // Grabs from the dialog and not from the label, so the picture includes what the dialog
        // paints behind the text.
        const QImage shot = dialog->grab(QRect(label->mapTo(dialog.get(), QPoint(0, 0)), label->size())).toImage();
        int ink = 0, behind = 0;
        // Sorts the pixels into text colour and the rest; the soft edges of letters mostly fall
        // into the rest.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                ++(near(QColor(shot.pixel(x, y)), l.text) ? ink : behind);
        EXPECT_GT(ink, 0) << l.name << ": no text";
        // More than half of the area must differ from the text colour. A label in blue writing
        // that filled itself with the same blue would count almost wholly as ink and fail.
        EXPECT_GT(behind, shot.width() * shot.height() / 2) << l.name << ": the text is lost in its background";
    }
}

TEST_F(LoginDialogTest, RegisterLabelFollowsTheBrandingAndOpensTheAddress)
{
    vq::test::OutsideStartRecorder outside;
    ShowRegister = true;
    {
        auto dialog = open();
        auto *label = child<QLabel>(dialog.get(), "labRegister");
        EXPECT_TRUE(label->isVisible());
        QTest::mouseClick(label, Qt::LeftButton);
        const QList<QUrl> opened = outside.takeAddresses();
        ASSERT_EQ(opened.size(), 1);
        // fromUserInput also accepts an address without a scheme, so the branding text may be
        // written either way.
        EXPECT_EQ(opened[0], QUrl::fromUserInput(RegisterUrl));
    }
    ShowRegister = false;
    auto hidden = open();
    EXPECT_FALSE(child<QLabel>(hidden.get(), "labRegister")->isVisible());
    // The flag is global and has to be set back for the tests that follow.
    ShowRegister = true;
}

TEST_F(LoginDialogTest, SettingsButtonOpensTheNetworkSettings)
{
    auto dialog = open();
    QString shown;
    // The click below blocks while the settings form is open, so this must be queued first. It
    // runs in the form's event loop, notes its name and closes it. If no dialog is up, the name
    // stays empty and the comparison fails.
    QTimer::singleShot(0, dialog.get(), [&] {
        if (auto *form = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            shown = form->objectName();
            form->reject();
        }
    });
    QTest::mouseClick(child<QPushButton>(dialog.get(), "setting_button"), Qt::LeftButton);
    EXPECT_EQ(shown, u"TVqAccountSettingForm"_s);
    EXPECT_TRUE(dialog->isVisible());
}

} // namespace


namespace {
class LoginDialogScreenshot : public vq::test::DialogFixture
{
};
} // namespace

VQ_SCREENSHOT_TEST(LoginDialogScreenshot, LoginDialog)
{
    RecentUsers = u"a,demo"_s;
    CurrentUser = u"demo"_s;
    // The remembered user must be stored before the dialog is built, so that the picture shows a
    // filled form.
    vq::IniFile(ClientIniFileName()).writeString(u"demo"_s, u"Remember"_s, u"Yes"_s);
    vq::IniFile(ClientIniFileName()).writeString(u"demo"_s, u"Password"_s, ScramblePassword(u"demo123"_s, u"demo"_s));
    TVqLoginDialog dialog;
    vq::test::screenshot(&dialog, u"login-dialog"_s);
    EXPECT_EQ(dialog.findChild<QLineEdit *>(u"password_edit"_s)->text(), u"demo123"_s);
}

// By hand: how long the login dialog takes from construction until it is on
// the screen (run with --gtest_also_run_disabled_tests).
TEST_F(LoginDialogTest, DISABLED_BenchmarkOpenLoginDialog)
{
    RecentUsers = u"a,b,c,d,e,f,g,h"_s;
    CurrentUser = u"a"_s;
    // The time covers building, showing and destroying the dialog. 500,000,000 ns in total would
    // be 500 ms, or 10 ms for each of the 50 rounds.
    constexpr int rounds = 50;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        TVqLoginDialog dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    std::printf("login dialog shown in %.2f ms on average\n", double(timer.nsecsElapsed()) / 1e6 / rounds);
}
