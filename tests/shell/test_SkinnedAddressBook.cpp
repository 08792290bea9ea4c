// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with its address book under a shipped skin.
#include "ShellFixture.h"
#include "ProgramFolder.h"
#include "RealWindows.h"
#include "Screenshot.h"
#include "SkinnedLook.h"
#include "WinSkinManage.h"
#include "ui_ui_MainForm.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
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
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    w->close();
}

} // namespace
