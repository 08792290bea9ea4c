// SPDX-License-Identifier: GPL-3.0-or-later
// The program's message boxes under each shipped skin: shown for real through
// the message-box routine, each box must show its whole text, its whole title
// and its buttons inside the skinned frame and inside the window's shape.
#include "DialogFixture.h"
#include "Screenshot.h"
#include "ShellFixture.h"
#include "ShellParts.h"
#include "SkinnedLook.h"
#include "ui_Lock.h"

#include "ProgramFolder.h"
#include "WinSkinManage.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

struct ShippedSkin
{
    QString file;
    QString shot; // screenshot name part
};
void PrintTo(const ShippedSkin &skin, std::ostream *os) { *os << skin.file.toStdString(); }

struct BoxCase
{
    const char *name;
    QMessageBox::Icon icon;
    QString text;
    QString caption; // empty: the application title
    QMessageBox::StandardButtons buttons;
};

// Short texts under a title wider than themselves, a question, an error with
// a long line that has to wrap, several lines, and a title longer than any
// box the text would make.
const BoxCase Boxes[] = {
    {"saved", QMessageBox::Information, u"保存设置成功！"_s, {}, QMessageBox::Ok},
    {"wrongpassword", QMessageBox::Information, u"密码错误!"_s, u"Vorqline 短信通"_s, QMessageBox::Ok},
    {"nonew", QMessageBox::Information, u"没有新信息!"_s, u"Vorqline 短信通"_s, QMessageBox::Ok},
    {"quit", QMessageBox::Question, u"确定要退出系统？"_s, u"退出系统"_s, QMessageBox::Yes | QMessageBox::No},
    {"ado", QMessageBox::Question, u"系统缺少ADO组件,点击确定后重新启动？"_s, {}, QMessageBox::Yes | QMessageBox::No},
    {"dberror", QMessageBox::Critical,
     u"系统缺少数据库组件，无法打开通讯录和发送记录：\r\n没有可用的数据库引擎：ado（.mdb 文件需要 Microsoft Access "
     "数据库引擎，本机没有安装，请安装后重新启动程序，或在系统设置中改用 sqlite 数据库）"_s,
     {}, QMessageBox::Ok},
    {"lines", QMessageBox::Warning, u"导入完成。\n成功：120 条\n失败：3 条\n重复：0 条"_s, u"导入"_s,
     QMessageBox::Ok | QMessageBox::Cancel},
    {"longtitle", QMessageBox::Information, u"完成"_s, u"通讯录上传：服务器已接收全部联系人与分组信息"_s,
     QMessageBox::Ok},
};

// Everything that makes a box readable, checked on the box as it shows.
void ExpectWholeBox(QMessageBox &box)
{
    SCOPED_TRACE(box.text().toStdString());
    auto *form = vq::skin::TSkinManage::Instance()->FindForm(&box);
    ASSERT_NE(form, nullptr) << "the box is not skinned";
    const QRect client = box.contentsRect();
    const QRegion shape = box.mask();
    auto inside = [&](QWidget *w, const char *what) {
        const QRect r(w->mapTo(&box, QPoint(0, 0)), w->size());
        EXPECT_TRUE(client.contains(r)) << what << " leaves the client area";
        if (!shape.isEmpty()) {
            EXPECT_EQ(shape.intersected(r), QRegion(r)) << what << " is cut by the window's shape";
        }
    };
    auto *label = box.findChild<QLabel *>(u"qt_msgbox_label"_s);
    ASSERT_NE(label, nullptr);
    inside(label, "the text");
    if (label->wordWrap()) {
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "the wrapped text is cut";
    } else {
        EXPECT_LE(label->sizeHint().width(), label->width()) << "the text is cut";
        EXPECT_LE(label->sizeHint().height(), label->height()) << "the text is cut";
    }
    const QList<QAbstractButton *> buttons = box.buttons();
    ASSERT_FALSE(buttons.isEmpty());
    for (QAbstractButton *b : buttons) {
        inside(b, "a button");
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->width()) << "the button's text is cut";
    }
    // the whole title, not an ellipsis
    box.repaint();
    EXPECT_TRUE(form->ShownTitle().contains(box.windowTitle())) << form->ShownTitle().toStdString();
    // on the screen
    if (QScreen *screen = box.screen()) {
        EXPECT_TRUE(screen->availableGeometry().contains(box.frameGeometry()));
    }
}

class SkinnedMessageBoxes : public vq::test::ShippedLookFixture<vq::test::DialogFixture>,
                            public ::testing::WithParamInterface<ShippedSkin>
{
protected:
    void SetUp() override
    {
        ShippedLookFixture::SetUp();
        m_skin = vq::shell::CreateSkinData(nullptr);
        ASSERT_TRUE(m_skin->LoadFromFile(vq::platform::nativePath(AppPath + u"Skins/"_s + GetParam().file)));
        m_skin->SetActive(true);
        auto *manager = vq::skin::TSkinManage::Instance();
        ASSERT_TRUE(waitUntil([manager] { return !manager->ActionPending(); }));
    }
    void TearDown() override
    {
        vq::SetMessageBoxWatcher({});
        m_skin->SetActive(false);
        auto *manager = vq::skin::TSkinManage::Instance();
        EXPECT_TRUE(waitUntil([manager] { return !manager->ActionPending(); }));
        m_skin.reset();
        ShippedLookFixture::TearDown();
    }
    // Watches the boxes that show: each is checked, pictured as `shot` and
    // answered with its first button.
    void watch(const QString &shot)
    {
        vq::SetMessageBoxWatcher([this, shot](QMessageBox &box) {
            ++m_seen;
            ExpectWholeBox(box);
            vq::test::screenshot(&box, u"messagebox-"_s + shot + u"-skin-"_s + GetParam().shot);
            return box.standardButton(box.buttons().first());
        });
    }
    int m_seen = 0;

private:
    std::unique_ptr<vq::shell::ISkinData> m_skin;
};

TEST_P(SkinnedMessageBoxes, ScreenshotEveryKindOfBoxShowsItsWholeTextAndButtons)
{
    // over a skinned window of the program, as the boxes show for a user
    QDialog owner;
    owner.setWindowTitle(u"系统设置"_s);
    owner.resize(420, 300);
    vq::test::ShowActive(&owner);
    for (const BoxCase &c : Boxes) {
        watch(QString::fromLatin1(c.name));
        vq::MessageBox(c.text, c.caption, c.icon, c.buttons);
    }
    EXPECT_EQ(m_seen, int(std::size(Boxes)));
}

TEST_P(SkinnedMessageBoxes, ScreenshotWrongUnlockPasswordOverTheLock)
{
    CurrentPassword = u"pw"_s;
    TFormLock::SetUnlockPassword(u"pw"_s);
    TFormLock lock;
    lock.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lock));
    watch(u"lock"_s);
    child<QLineEdit>(&lock, "edtPass")->setText(u"wrong"_s);
    QTest::mouseClick(child<QPushButton>(&lock, "btnUnLock"), Qt::LeftButton);
    EXPECT_EQ(m_seen, 1);
    EXPECT_TRUE(lock.isVisible());
    child<QLineEdit>(&lock, "edtPass")->setText(u"pw"_s);
    QTest::mouseClick(child<QPushButton>(&lock, "btnUnLock"), Qt::LeftButton);
    TFormLock::SetUnlockPassword(QString());
}

INSTANTIATE_TEST_SUITE_P(Shipped, SkinnedMessageBoxes,
                         ::testing::Values(ShippedSkin{u"青瓷.skn"_s, u"qingci"_s}, ShippedSkin{u"暮色.skn"_s, u"muse"_s}),
                         [](const auto &info) { return info.param.shot.toStdString(); });

} // namespace
