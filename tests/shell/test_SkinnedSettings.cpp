// SPDX-License-Identifier: GPL-3.0-or-later
// The system settings form under a shipped skin: its controls are skinned
// and, with the skin switched off, every widget is back as it was.
#include "ShellFixture.h"
#include "ProgramFolder.h"
#include "Screenshot.h"
#include "SettingsFixture.h"
#include "SkinnedLook.h"
#include "WaitUntil.h"
#include "WinSkinManage.h"
#include "ui_SystemForm.h"
#include "ui_ui_SystemForm.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using namespace vq::test;


class SkinnedSettings : public vq::test::ShippedLookFixture<vq::test::SettingsFixture>
{
};

using SkinnedSettingsScreenshot = SkinnedSettings;

VQ_SCREENSHOT_TEST(SkinnedSettingsScreenshot, SkinnedSystemSettings)
{
    logsStatement(u"insert into 短信回复表(接收内容,回复内容) values('TD','已为您退订')"_s);
    logsStatement(u"insert into 短信回复表(接收内容,回复内容) values('1','您好，已收到您的回复')"_s);
    const struct {
        QString file, shot;
    } skins[] = {{u"青瓷.skn"_s, u"qingci"_s}, {u"暮色.skn"_s, u"muse"_s}};
    auto *manager = vq::skin::TSkinManage::Instance();
    // the skin comes on and goes off by the manager's queued action
    auto actionRun = [manager] { return waitUntil([manager] { return !manager->ActionPending(); }); };
    for (const auto &skin : skins) {
        SCOPED_TRACE(skin.shot.toStdString());
        auto data = vq::shell::CreateSkinData(nullptr);
        ASSERT_TRUE(data->LoadFromFile(vq::platform::nativePath(AppPath + u"Skins/"_s + skin.file)));
        TVqSystemForm form;
        form.ui->pc_System->setCurrentWidget(form.ui->t_System);
        // as the application's style leaves them: what they come back to
        for (QWidget *w : form.findChildren<QWidget *>())
            w->ensurePolished();
        const auto before = LooksOf(&form);
        data->SetActive(true);
        ASSERT_TRUE(actionRun());
        ShowActive(&form);
        auto *skinForm = manager->FindForm(&form);
        ASSERT_NE(skinForm, nullptr);
        ASSERT_NE(skinForm->Controllist(), nullptr);
        // the page's check boxes, radio buttons and buttons have their skinners
        for (QWidget *w : form.findChildren<QWidget *>())
            if ((qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w) || qobject_cast<QPushButton *>(w)) &&
                w->property("tag").toInt() != 99 && !w->parentWidget()->inherits("QAbstractSpinBox")) {
                EXPECT_NE(skinForm->Controllist()->SkinnerOf(w), nullptr) << w->objectName().toStdString();
            }
        vq::test::screenshot(&form, u"system-settings-skin-"_s + skin.shot);
        form.ui->pc_System->setCurrentWidget(form.ui->t_Recv);
        vq::test::screenshot(&form, u"system-settings-receiving-skin-"_s + skin.shot);

        data->SetActive(false);
        ASSERT_TRUE(actionRun());
        EXPECT_EQ(manager->FindForm(&form), nullptr);
        EXPECT_EQ(SkinnedControls(&form), 0);
        const auto after = LooksOf(&form);
        for (const auto &[w, look] : before)
            EXPECT_TRUE(after.at(w) == look) << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
}

} // namespace
