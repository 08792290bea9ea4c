// SPDX-License-Identifier: GPL-3.0-or-later
// The screen lock and the about box.
#include "DialogFixture.h"
#include "OutsideStarts.h"
#include "Screenshot.h"
#include "ui_AboutDlg.h"
#include "ui_LoginDialog.h"
#include "ui_Lock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Drives the lock window and the about box through their child widgets, found by object name, and
// checks what a user would see. Much of the state lives in globals: the current password, the
// system configuration, the unlock password held by the lock's class and the branding picture. The
// fixture therefore clears or saves part of it before a test and puts it back afterwards. A lock
// test sets the password, shows the window, then types and clicks through one helper that tells
// whether the window closed. Message boxes are collected in a list, and taking the list empties it
// for the next check.
class LockTest : public vq::test::DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // The unlock password belongs to the class, not to one window, so a login made by an
        // earlier test could otherwise decide what opens the lock here.
        TFormLock::SetUnlockPassword(QString());
        m_system = SystemConfig;
    }
    void TearDown() override
    {
        // Undoes what a test did to the auto-lock switch and the wait time, which are global and
        // would carry over into the next test.
        SystemConfig = m_system;
        TFormLock::SetUnlockPassword(QString());
        DialogFixture::TearDown();
    }
    // Types the password and presses the unlock button; true when the window closed.
    static bool tryUnlock(TFormLock &lock, const QString &password)
    {
        // The widgets are looked up by object name, so renaming one in the form breaks this helper
        // and the tests that use it.
        child<QLineEdit>(&lock, "edtPass")->setText(password);
        QTest::mouseClick(child<QPushButton>(&lock, "btnUnLock"), Qt::LeftButton);
        return !lock.isVisible();
    }

private:
    TSystem m_system;
};

TEST_F(LockTest, OnlyTheCurrentPasswordOpensTheLock)
{
    CurrentPassword = u"pw"_s;
    TFormLock lock;
    lock.show();
    EXPECT_TRUE(lock.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(lock.windowTitle(), u"系统解锁"_s);

    // A wrong password gives one box, keeps the window open and clears the edit, so the next
    // attempt starts from an empty field.
    EXPECT_FALSE(tryUnlock(lock, u"wrong"_s));
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"密码错误!"_s);
    EXPECT_EQ(boxes[0].caption, vq::ApplicationTitle());
    EXPECT_TRUE(child<QLineEdit>(&lock, "edtPass")->text().isEmpty());

    // Enter in the edit tries the same way.
    auto *edit = child<QLineEdit>(&lock, "edtPass");
    // "PW" differs from the password "pw" in case alone and is refused, so the comparison is
    // case-sensitive.
    edit->setText(u"PW"_s);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(lock.isVisible());
    EXPECT_EQ(vq::TakeShownMessageBoxes().size(), 1);

    // Closing it any other way is refused.
    lock.close();
    // Escape and reject() are the usual ways a dialog is dismissed. The lock has to withstand both
    // as well as close(), or it could be left without the password.
    QTest::keyClick(&lock, Qt::Key_Escape);
    lock.reject();
    EXPECT_TRUE(lock.isVisible());

    EXPECT_TRUE(tryUnlock(lock, u"pw"_s));
    EXPECT_EQ(lock.result(), QDialog::Accepted);
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
}

TEST_F(LockTest, WithoutAnyLoginTheEmptyPasswordOpensIt)
{
    CurrentPassword = QString();
    TFormLock lock;
    lock.show();
    // With no login the fixture's cleared unlock password and the empty current password leave
    // nothing to ask for, so an empty edit opens the window.
    EXPECT_TRUE(tryUnlock(lock, QString()));
}

// Going offline forgets the current password; the lock still asks for the
// last login's.
TEST_F(LockTest, AfterGoingOfflineTheLastLoginsPasswordIsAsked)
{
    service.addAccount(u"a"_s, u"pw"_s);
    {
        // A real login through the dialog is needed here, because setting CurrentPassword by hand
        // would not show that the login's password is kept for the lock.
        TVqLoginDialog dialog;
        dialog.show();
        child<QComboBox>(&dialog, "username_edit")->setEditText(u"a"_s);
        child<QLineEdit>(&dialog, "password_edit")->setText(u"pw"_s);
        QTest::mouseClick(child<QPushButton>(&dialog, "login_button"), Qt::LeftButton);
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    CurrentPassword = QString(); // offline
    ConnectState = u"脱机"_s;

    TFormLock lock;
    lock.show();
    // The empty password now fails although CurrentPassword is empty too, unlike in the test
    // without a login: the password "pw" kept from the login decides.
    EXPECT_FALSE(tryUnlock(lock, QString()));
    EXPECT_EQ(vq::TakeShownMessageBoxes().size(), 1);
    EXPECT_TRUE(tryUnlock(lock, u"pw"_s));
}

TEST_F(LockTest, LocksOnlyWhenSwitchedOnIdleLongEnoughAndNoneShows)
{
    // The wait time is in minutes and the idle time in milliseconds: 5 gives a limit of 5 * 60000
    // = 300000. So 299999 does not lock, 300000 does, and with the switch off even an hour does
    // not.
    SystemConfig.iLockWaitTime = 5;
    struct Case
    {
        bool autoLock;
        qint64 idle;
        bool locks;
    };
    for (const Case &c : {Case{false, 3600000, false}, Case{true, 5 * 60000 - 1, false}, Case{true, 5 * 60000, true},
                          Case{true, 3600000, true}}) {
        SystemConfig.bAutoLock = c.autoLock;
        EXPECT_EQ(TFormLock::ShouldLock(c.idle), c.locks) << c.autoLock << " " << c.idle;
    }

    // The timer's lock: shown modally, remembered while it shows, so a second
    // tick opens no second one; forgotten and freed when unlocked.
    SystemConfig.bAutoLock = true;
    // A wait of 0 minutes makes the limit 0 ms, so the idle check passes at once without real
    // idling.
    SystemConfig.iLockWaitTime = 0;
    CurrentPassword = u"pw"_s;
    bool secondOpened = true;
    // Queued before LockWhenIdle because that call blocks in the modal window until it is
    // unlocked. The lambda runs inside that window's event loop and has to unlock it, or the test
    // would hang.
    QTimer::singleShot(0, qApp, [&] {
        TFormLock *showing = TFormLock::Showing();
        ASSERT_NE(showing, nullptr);
        EXPECT_TRUE(showing->isModal());
        // Both ways of opening the lock are tried while one shows; each must return false.
        secondOpened = TFormLock::LockWhenIdle(nullptr) || TFormLock::ShowLock(nullptr);
        EXPECT_FALSE(tryUnlock(*showing, u"x"_s));
        EXPECT_TRUE(tryUnlock(*showing, u"pw"_s));
    });
    EXPECT_TRUE(TFormLock::LockWhenIdle(nullptr));
    EXPECT_FALSE(secondOpened);
    EXPECT_EQ(TFormLock::Showing(), nullptr);
}

class AboutBoxTest : public vq::test::DialogFixture
{
};

TEST_F(AboutBoxTest, ShowsTheBrandingTextsAndTheClientVersion)
{
    vq::test::OutsideStartRecorder outside;
    const QImage branding = AboutBitmapHandle;
    // Emptying the branding picture makes the box look for the file instead; the old picture is
    // kept in branding and put back at the end.
    AboutBitmapHandle = QImage();
    {
        TAboutBox box;
        box.show();
        EXPECT_EQ(box.windowTitle(), u"关于"_s);
        EXPECT_EQ(child<QLabel>(&box, "Version")->text(), AboutTitle);
        EXPECT_EQ(child<QLabel>(&box, "Comments")->text(), AboutHomepage);
        EXPECT_EQ(child<QLabel>(&box, "Copyright")->text(), RightsText);
        EXPECT_EQ(RightsText, u"版权所有 (C) Vorqline，保留所有权利。"_s) << "the built-in notice reads Chinese";
        EXPECT_EQ(child<QLabel>(&box, "LabelVersion")->text(), u"版本号：1081"_s);
        // No branding picture and no "images/about.bmp": no picture.
        EXPECT_FALSE(child<QLabel>(&box, "ProgramIcon")->isVisible());

        QTest::mouseClick(child<QLabel>(&box, "Comments"), Qt::LeftButton);
        // The recorder collects the address that the click would open, so the test can compare it
        // with HomepageUrl.
        const QList<QUrl> opened = outside.takeAddresses();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0], QUrl::fromUserInput(HomepageUrl));
        QTest::mouseClick(child<QPushButton>(&box, "b_Sure"), Qt::LeftButton);
        EXPECT_EQ(box.result(), QDialog::Accepted);
    }

    QDir().mkpath(AppPath + u"images"_s);
    // The file is 40 x 30 and the branding picture further down 64 x 48, so the size of the shown
    // pixmap tells which source was used.
    QImage file(40, 30, QImage::Format_RGB32);
    file.fill(Qt::red);
    ASSERT_TRUE(file.save(AppPath + u"images/about.bmp"_s));
    {
        TAboutBox box;
        box.show();
        auto *picture = child<QLabel>(&box, "ProgramIcon");
        EXPECT_TRUE(picture->isVisible());
        EXPECT_EQ(picture->pixmap().size(), QSize(40, 30));
    }
    // The branding picture comes first, and survives the box.
    AboutBitmapHandle = QImage(64, 48, QImage::Format_RGB32);
    AboutBitmapHandle.fill(Qt::blue);
    // Two rounds, because a box that took the global picture away when it closed would pass the
    // first round and fail the second.
    for (int i = 0; i < 2; ++i) {
        TAboutBox box;
        box.show();
        EXPECT_EQ(child<QLabel>(&box, "ProgramIcon")->pixmap().size(), QSize(64, 48));
        box.accept();
    }
    EXPECT_FALSE(AboutBitmapHandle.isNull());
    AboutBitmapHandle = branding;
}

} // namespace

namespace {
class LockAboutScreenshot : public vq::test::DialogFixture
{
};
} // namespace

VQ_SCREENSHOT_TEST(LockAboutScreenshot, Lock)
{
    TFormLock lock;
    child<QLineEdit>(&lock, "edtPass")->setText(u"pw"_s);
    vq::test::screenshot(&lock, u"screen-lock"_s);
    EXPECT_TRUE(lock.isVisible());
    // the typed password never shows as plain text on the locked screen
    EXPECT_EQ(child<QLineEdit>(&lock, "edtPass")->echoMode(), QLineEdit::Password);
}

VQ_SCREENSHOT_TEST(LockAboutScreenshot, AboutBox)
{
    TAboutBox box;
    vq::test::screenshot(&box, u"about-box"_s);
    EXPECT_TRUE(box.isVisible());
}
