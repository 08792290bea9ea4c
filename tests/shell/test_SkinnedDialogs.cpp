// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's dialogs under each shipped skin: each gets the skinned frame
// with its whole title, and its controls stay inside the client area (the
// login dialog and the system settings have tests of their own).
#include "DialogFixture.h"
#include "Screenshot.h"
#include "ShellFixture.h"
#include "ShellParts.h"
#include "SkinnedLook.h"
#include "ui_AboutDlg.h"
#include "ui_AccountSettingForm.h"
#include "ui_Complain.h"
#include "ui_Lock.h"
#include "ui_PasswordChange.h"
#include "ui_RecvSet.h"
#include "ui_ShowUpfile.h"
#include "ui_Warn.h"

#include "ProgramFolder.h"
#include "WinSkinManage.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Shows the shell's dialogs with and without a shipped skin and measures where their frames,
// titles and controls end up. Switching a skin on or off finishes later, through the event loop,
// so each switch is followed by a wait until the skin manager has no action pending. Windows are
// created after the skin has settled and are gone or closed before it is switched off. The table
// of cases feeds the screenshot test, which runs every dialog under both skins; the lock test runs
// its own three passes.
struct DialogCase
{
    const char *shot;
    // Returns a new dialog that the caller owns.
    std::function<QDialog *()> make;
};

// Holds functions and not dialogs, because this table is set up before main() and a widget can't
// be made before the application object exists. It also gives each skin a fresh dialog.
const DialogCase Dialogs[] = {
    {"network-settings", [] { return new TVqAccountSettingForm; }},
    {"screen-lock", [] { return new TFormLock; }},
    {"about-box", [] { return new TAboutBox; }},
    {"balance-alert", [] { return new TForm2; }},
    {"password-change", [] { return new TPassWordChangeForm; }},
    {"complaint", [] { return new TVqComplain; }},
    {"auto-answer", [] { return new TVqRecvSet; }},
    {"upload-address-book", [] { return new TFrmShowUpfile; }},
};

class SkinnedDialogs : public vq::test::ShippedLookFixture<vq::test::DialogFixture>
{
};

// The screen lock is centred on the window it locks, with the skin's frame
// as without a skin: it is placed once it has the frame it shows with.
TEST_F(SkinnedDialogs, TheLockIsCentredOnTheWindowItLocks)
{
    auto *manager = vq::skin::TSkinManage::Instance();
    TFormLock::SetUnlockPassword(u"pw"_s);
    // The empty name is the pass without a skin: it loads nothing and sets the expected result for
    // the frame check to false.
    for (const QString &skin : {QString(), u"青瓷.skn"_s, u"暮色.skn"_s}) {
        SCOPED_TRACE(skin.isEmpty() ? std::string("no skin") : skin.toStdString());
        auto data = vq::shell::CreateSkinData(nullptr);
        if (!skin.isEmpty()) {
            ASSERT_TRUE(data->LoadFromFile(vq::platform::nativePath(AppPath + u"Skins/"_s + skin)));
            data->SetActive(true);
            ASSERT_TRUE(waitUntil([manager] { return !manager->ActionPending(); }));
        }
        QMainWindow main;
        main.setWindowTitle(u"主窗口"_s);
        main.setGeometry(60, 40, 640, 480);
        vq::test::ShowActive(&main);
        // Copied out while the lock is up, since the checks run after it has been dismissed.
        QRect lockAt, mainAt;
        bool framed = false;
        // ShowLock doesn't return until the lock is dismissed, so the measuring and the unlocking
        // are queued first and run inside its event loop.
        QTimer::singleShot(0, qApp, [&] {
            TFormLock *lock = TFormLock::Showing();
            ASSERT_NE(lock, nullptr);
            lockAt = lock->geometry();
            mainAt = main.geometry();
            framed = manager->FindForm(lock) && lock->windowFlags().testFlag(Qt::FramelessWindowHint);
            // Without the right password and this click the lock would stay up and the test would
            // hang in ShowLock.
            child<QLineEdit>(lock, "edtPass")->setText(u"pw"_s);
            QTest::mouseClick(child<QPushButton>(lock, "btnUnLock"), Qt::LeftButton);
        });
        ASSERT_TRUE(TFormLock::ShowLock(&main));
        EXPECT_EQ(framed, !skin.isEmpty()) << "the skin's frame";
        // One pixel of rounding is allowed over both axes together. For a window at 60,40 of
        // 640x480 the centre is 379,279: a lock centred at 380,279 passes, one at 380,280 doesn't.
        EXPECT_LE((lockAt.center() - mainAt.center()).manhattanLength(), 1)
            << "lock at " << lockAt.x() << "," << lockAt.y() << " " << lockAt.width() << "x" << lockAt.height()
            << ", window at " << mainAt.x() << "," << mainAt.y() << " " << mainAt.width() << "x" << mainAt.height();
        main.close();
        if (!skin.isEmpty()) {
            data->SetActive(false);
            // The next pass must not load its skin while this one is still being taken off.
            ASSERT_TRUE(waitUntil([manager] { return !manager->ActionPending(); }));
        }
    }
    // The password is static and would otherwise stay set for later tests.
    TFormLock::SetUnlockPassword(QString());
}

using SkinnedDialogsScreenshot = SkinnedDialogs;

VQ_SCREENSHOT_TEST(SkinnedDialogsScreenshot, ShellDialogsUnderEachShippedSkin)
{
    CurrentUser = u"a"_s;
    const struct {
        QString file, shot;
    } skins[] = {{u"青瓷.skn"_s, u"qingci"_s}, {u"暮色.skn"_s, u"muse"_s}};
    for (const auto &skin : skins) {
        auto data = vq::shell::CreateSkinData(nullptr);
        ASSERT_TRUE(data->LoadFromFile(vq::platform::nativePath(AppPath + u"Skins/"_s + skin.file)));
        data->SetActive(true);
        auto *manager = vq::skin::TSkinManage::Instance();
        ASSERT_TRUE(waitUntil([manager] { return !manager->ActionPending(); }));
        for (const DialogCase &c : Dialogs) {
            SCOPED_TRACE(std::string(c.shot) + " " + skin.shot.toStdString());
            std::unique_ptr<QDialog> dialog(c.make());
            // Shown before the checks, which need the skin's form, the frameless flag and the
            // final layout.
            vq::test::ShowActive(dialog.get());
            auto *form = manager->FindForm(dialog.get());
            ASSERT_NE(form, nullptr);
            ASSERT_TRUE(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
            // In the dialog's own coordinates, like the geometry of its direct children. Deeper
            // widgets are placed relative to their own parents and can't be compared this way, so
            // the loop leaves them out.
            const QRect client = dialog->contentsRect();
            for (QWidget *child : dialog->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                if (child->isVisible() && !child->isWindow()) {
                    EXPECT_TRUE(client.contains(child->geometry()))
                        << child->metaObject()->className() << " " << child->objectName().toStdString();
                }
            // Paints at once, so the title read next is the one drawn at the current size. A title
            // shortened with an ellipsis fails, while extra text around the whole title passes.
            dialog->repaint();
            EXPECT_TRUE(form->ShownTitle().contains(dialog->windowTitle())) << form->ShownTitle().toStdString();
            EXPECT_TRUE(dialog->screen()->availableGeometry().contains(dialog->geometry()));
            // Both parts make the picture's name unique, such as about-box-skin-qingci.
            vq::test::screenshot(dialog.get(), QString::fromLatin1(c.shot) + u"-skin-"_s + skin.shot);
            dialog->hide();
        }
        // By now each dialog of this skin has been destroyed at the end of its pass.
        data->SetActive(false);
        ASSERT_TRUE(waitUntil([manager] { return !manager->ActionPending(); }));
    }
}

} // namespace
