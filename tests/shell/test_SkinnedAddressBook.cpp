// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with its address book under a shipped skin.
#include "ShellFixture.h"
#include "ProgramFolder.h"
#include "RealWindows.h"
#include "Screenshot.h"
#include "SkinnedLook.h"
#include "WinSkinComplex.h"
#include "WinSkinManage.h"
#include "WinSkinStyle.h"
#include "db_Vorqline.h"
#include "db_Access.h"
#include "ui_CardListBrowser.h"
#include "ui_ConstTree.h"
#include "ui_ui_MainForm.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using namespace vq::test;


class SkinnedMainWindow : public vq::test::ShippedLookFixture<>
{
protected:
    void SetUp() override
    {
        vq::test::ShippedLookFixture<>::SetUp();
        m_windows = std::make_unique<RealWindows>();
    }
    void TearDown() override
    {
        vq::test::ShippedLookFixture<>::TearDown();
        m_windows.reset();
    }
    std::unique_ptr<RealWindows> m_windows;
};

using SkinnedAddressBookScreenshot = SkinnedMainWindow;

VQ_SCREENSHOT_TEST(SkinnedAddressBookScreenshot, SkinnedAddressBook)
{
    vq::IniFile(folder.file(u"vorqline.ini"_s)).writeString(u"skin"_s, u"skinName"_s, u"青瓷.skn"_s);
    whenLoginDialogShows(useOffline);
    TVqMainForm *w = create();
    w->resize(1024, 700);
    ShowActive(w);
    auto *skinForm = vq::skin::TSkinManage::Instance()->FindForm(w);
    ASSERT_NE(skinForm, nullptr);
    // the address book's buttons and the sending page's controls are skinned
    int buttons = 0;
    for (auto *b : w->findChildren<QPushButton *>())
        if (b->isVisible() && skinForm->Controllist()->SkinnerOf(b))
            ++buttons;
    EXPECT_GT(buttons, 5);
    // a group of colleagues on the screen
    vq::test::ShowColleagues(w);
    ASSERT_FALSE(HasFatalFailure());
    vq::test::screenshot(w, u"addressbook-skin-qingci"_s);
    // No widget is skinned twice: one skinner at most, and the parts inside
    // a complex control (painted through its style) have none of their own;
    // only a scroll box's own contents are designed controls.
    const auto skinnersOf = [](QWidget *x) {
        QList<vq::skin::TSkinControl *> own;
        for (QObject *o : x->children())
            if (auto *c = dynamic_cast<vq::skin::TSkinControl *>(o); c && c->control() == x)
                own << c;
        return own;
    };
    for (QWidget *x : w->findChildren<QWidget *>()) {
        const auto own = skinnersOf(x);
        const std::string name = std::string(x->metaObject()->className()) + " " + x->objectName().toStdString();
        EXPECT_LE(own.size(), 1) << name;
        if (own.isEmpty())
            continue;
        for (QWidget *a = x->parentWidget(); a && a != w; a = a->parentWidget()) {
            const auto outer = skinnersOf(a);
            auto *area = qobject_cast<QScrollArea *>(a);
            const bool contents = area && area->widget() && (area->widget() == x || area->widget()->isAncestorOf(x));
            EXPECT_TRUE(outer.isEmpty() || !dynamic_cast<vq::skin::TSkinStyled *>(outer.first())
                        || dynamic_cast<vq::skin::TSkinTab *>(outer.first()) || contents)
                << name << " inside " << a->metaObject()->className();
        }
    }

    // The skin menu's way back: every widget as without a skin, and so
    // again after a round through the other skin.
    auto *manager = vq::skin::TSkinManage::Instance();
    QAction *native = w->findChild<QAction *>(u"mi_NativeLook"_s);
    ASSERT_NE(native, nullptr);
    native->trigger();
    QTRY_VERIFY(manager->FindForm(w) == nullptr);
    EXPECT_EQ(SkinnedControls(w), 0);
    EXPECT_FALSE(w->testAttribute(Qt::WA_SetPalette));
    const auto plain = LooksOf(w);
    QAction *muse = nullptr;
    for (QAction *a : w->ui->nmuSkin->actions())
        if (a->text() == u"暮色"_s)
            muse = a;
    ASSERT_NE(muse, nullptr);
    muse->trigger();
    QTRY_VERIFY(manager->FindForm(w) != nullptr);
    QTRY_VERIFY(SkinnedControls(w) > 5);
    native->trigger();
    QTRY_VERIFY(manager->FindForm(w) == nullptr);
    EXPECT_EQ(SkinnedControls(w), 0);
    const auto again = LooksOf(w);
    for (const auto &[widget, look] : plain)
        if (again.count(widget)) {
            EXPECT_TRUE(again.at(widget) == look)
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        }
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

} // namespace
