// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with its address book under a shipped skin.
#include "ShellFixture.h"
#include "ProgramFolder.h"
#include "RecordWindows.h"
#include "Screenshot.h"
#include "ShellParts.h"
#include "SmsPageServices.h"
#include "SkinnedLook.h"
#include "WinSkinManage.h"
#include "ui_ui_MainForm.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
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
        m_smsPage = vq::VqSmsSenderPage();
        m_parts = vq::shell::SetShellParts({});
        vq::shell::SetShellParts(m_parts);
        vq::shell::RegisterRecordWindows();
    }
    void TearDown() override
    {
        vq::test::ShippedLookFixture<>::TearDown();
        vq::shell::SetShellParts(m_parts);
        vq::SetVqSmsSenderPage(m_smsPage);
    }
    vq::shell::ShellParts m_parts;
    vq::ISmsSenderPage *m_smsPage = nullptr;
};

using Screenshot = SkinnedMainWindow;

TEST_F(Screenshot, SkinnedAddressBook)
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
    vq::test::screenshot(w, u"addressbook-skin-qingci"_s);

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
        if (again.count(widget))
            EXPECT_TRUE(again.at(widget) == look)
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

} // namespace
