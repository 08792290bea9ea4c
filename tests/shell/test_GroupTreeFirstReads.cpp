// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's address book over a large book: its group tree is
// counted on a worker when the window logs in and after a backup is
// restored, the tree saying meanwhile that it is read; a new group asked for
// before the groups are read is refused in words, not made beside a group
// of the same name the tree does not show yet.

#include "ShellFixture.h"

#include "CardRows.h"
#include "Named.h"
#include "ProgramFolder.h"
#include "QueryStop.h"
#include "RecordWindows.h"
#include "ShellParts.h"
#include "SmsPageServices.h"
#include "WindowHold.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_CardListBrowser.h"
#include "ui_ConstTree.h"
#include "ui_SmsSender.h"
#include "ut_Consts.h"
#include "ut_SmsSender.h"
#include "ui_ui_MainForm.h"

#include <QMessageBox>
#include <QScopeGuard>
#include <QThread>
#include <QTreeWidget>

#include <atomic>
#include <optional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

enum class FirstRead
{
    Login,   // 上线 after 下线: the databases start again
    Restore, // 还原数据 of a backup
};

struct FirstReadCase
{
    FirstRead road;
    const char *name;
};

void PrintTo(const FirstReadCase &c, std::ostream *os)
{
    *os << c.name;
}

class GroupTreeFirstReads : public vq::test::ShellFixture, public ::testing::WithParamInterface<FirstReadCase>
{
protected:
    void SetUp() override
    {
        vq::platform::seedFolder(vq::test::sourceResources(), folder.path());
        ShellFixture::SetUp();
        m_smsPage = vq::VqSmsSenderPage();
        m_parts = vq::shell::SetShellParts({});
        vq::shell::SetShellParts(m_parts);
        vq::shell::RegisterRecordWindows();
    }
    void TearDown() override
    {
        vq::db::TDBQueryStop::SetCheckHook({});
        vq::SetMessageBoxWatcher({});
        ShellFixture::TearDown();
        vq::shell::SetShellParts(m_parts);
        vq::SetVqSmsSenderPage(m_smsPage);
    }

    // Logged in as the program starts with automatic login, its address book
    // shown with the tree read.
    TVqMainForm *online()
    {
        autoLogin(u"a"_s, u"pw"_s);
        TVqMainForm *w = create();
        w->resize(1024, 700);
        w->show();
        EXPECT_EQ(ConnectState, u"联机"_s);
        EXPECT_TRUE(waitUntil([this] { return !tree()->IsLoading() && vq::RunningWorkers() == 0; }));
        vq::TakeShownMessageBoxes();
        return w;
    }
    TVqCardListBrowser *book() const
    {
        return dynamic_cast<TVqCardListBrowser *>(form->FDefaultBrowser()->Widget());
    }
    TVqConstTree *tree() const { return book()->GroupTree(); }
    QStringList captions() const
    {
        QStringList out;
        std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *n, int level) {
            out.append(QString(level * 2, u' ') + n->text(0));
            for (int i = 0; i < n->childCount(); ++i)
                walk(n->child(i), level + 1);
        };
        if (QTreeWidgetItem *first = tree()->FirstNode())
            walk(first, 0);
        return out;
    }
    // Groups 客户 and 朋友, `friends` numbers saved into 朋友 as 载入号码
    // saves them and one contact in 客户.
    static void fill(int friends)
    {
        auto db = vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
        db->ExecuteNonQuery(u"delete from 常量信息表 where 隶属目录 = '类别'"_s);
        for (const QString &g : {u"客户"_s, u"朋友"_s})
            db->ExecuteNonQuery(u"insert into 常量信息表(隶属目录, 常量取值, 排列次序) values('类别', '"_s + g + u"', 0)"_s);
        QStringList numbers;
        numbers.reserve(friends);
        for (int i = 0; i < friends; ++i)
            numbers.append(QString::number(13000000000LL + i * 7LL));
        vq::cards::SaveNumbersToGroup(*db, numbers, u"朋友"_s);
        db->ExecuteNonQuery(u"insert into 名片信息表(姓名, 手机号码, 类别) values('甲', '13900000001', '客户')"_s);
    }
    // The road, once the book holds what fill wrote: for a restore, that
    // book is backed up and a group added after, which the restore takes
    // away. `started` runs when the road's reading begins: the login's
    // answer, the restore's "还原数据文件完毕" box.
    void takeRoad(TVqMainForm *w, const std::function<void()> &started)
    {
        switch (GetParam().road) {
        case FirstRead::Login:
            w->ui->ActionChangeState->trigger(); // 下线
            ASSERT_EQ(ConnectState, u"脱机"_s);
            whenLoginDialogShows([started](QDialog *dialog) {
                started();
                logIn(dialog, u"a"_s, u"pw"_s, false);
            });
            w->ui->ActionChangeState->trigger(); // 上线
            ASSERT_EQ(ConnectState, u"联机"_s);
            break;
        case FirstRead::Restore: {
            const QString bak = folder.file(u"saved.bak"_s);
            vq::PushFileDialogAnswer(bak);
            w->ui->mi_CardsBackup->trigger();
            ASSERT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"备份数据文件成功"_s);
            vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ExecuteNonQuery(
                u"insert into 常量信息表(隶属目录, 常量取值, 排列次序) values('类别', '同事', 0)"_s);
            vq::SetMessageBoxWatcher([started](QMessageBox &box) {
                if (box.text().startsWith(u"还原数据文件完毕"_s))
                    started();
                return QMessageBox::Ok;
            });
            vq::PushFileDialogAnswer(bak);
            w->ui->mi_CardsRestore->trigger();
            vq::SetMessageBoxWatcher({});
            break;
        }
        }
    }

private:
    vq::ISmsSenderPage *m_smsPage = nullptr;
    vq::shell::ShellParts m_parts;
};

const QStringList LargeBookGroups{u"所有联系人"_s, u"  客户[1]"_s, u"  朋友[400000]"_s};

// 400,000 contacts: the count of every group is read on a worker, so the
// window's thread does no stretch of its own over 100 ms from the road's
// start until the tree shows the book's groups.
TEST_P(GroupTreeFirstReads, KeepTheWindowAnsweringInALargeBook)
{
    constexpr qint64 Moment = 100;
    TVqMainForm *w = online();
    fill(400000);
    std::optional<vq::test::WindowHold> hold;
    takeRoad(w, [&hold] { hold.emplace(); });
    ASSERT_TRUE(hold.has_value());
    EXPECT_TRUE(waitUntil([this] {
        return captions() == LargeBookGroups && !tree()->IsLoading() && vq::RunningWorkers() == 0 && !book()->IsLoading();
    })) << captions().join(u'|').toStdString();
    QCoreApplication::processEvents();
    EXPECT_LT(hold->Longest(), Moment);
}

// While the groups are read (the read held at its count until the test lets
// it go), the tree shows the root alone and says it is read; a new group
// asked for from the main window's "分组" is refused in words, since its name
// cannot be checked against groups not read yet, and so is the root dropped
// on the SMS page's receivers, which would bring none of the book's numbers.
// Once read, the tree shows the book's groups and the drop brings them.
TEST_P(GroupTreeFirstReads, ANewGroupOrADropWaitsUntilTheGroupsAreRead)
{
    TVqMainForm *w = online();
    fill(5000);
    // shared with the hook, which a worker may still be in when the test ends
    struct Gate
    {
        std::atomic<bool> held{false}, letGo{false};
        void Open()
        {
            letGo = true;
            letGo.notify_all();
        }
    };
    auto gate = std::make_shared<Gate>();
    vq::db::TDBQueryStop::SetCheckHook([gate](const QString &sql) {
        // the count of every group, as the engine runs it; never held on
        // the window's thread, which alone could let it go
        if (!QString(sql).remove(u'"').toLower().contains(u"count(1) as 数量"_s) || gate->letGo ||
            QThread::currentThread() == qApp->thread())
            return;
        gate->held = true;
        gate->letGo.wait(false);
    });
    auto open = qScopeGuard([gate] { gate->Open(); });
    takeRoad(w, [] {});
    ASSERT_TRUE(waitUntil([gate] { return gate->held.load(); }));
    EXPECT_TRUE(tree()->IsLoading());
    EXPECT_EQ(captions(), QStringList{u"所有联系人(正在读取...)"_s});

    vq::TakeShownMessageBoxes(); // the road's own
    w->ui->ActionNewGroup->trigger();
    const QList<vq::ShownMessageBox> boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"正在读取分组,请在读取完毕后再新建分组"_s);
    EXPECT_EQ(boxes[0].caption, u"新建分组"_s);

    // the root dragged from the tree onto the receivers, as the toolkit hands
    // the page's drop handler a group
    TVqSmsSender *page = book()->MsgSender();
    QTreeWidget *groups = tree()->Tree();
    auto dropRoot = [page, groups] {
        groups->setCurrentItem(groups->topLevelItem(0));
        vq::TDropEffect effect{Qt::CopyAction, Qt::IgnoreAction};
        page->rcvtree->OnDragDrop(page->rcvtree, groups, nullptr, {}, {}, {}, effect, vq::dmOnNode);
    };
    dropRoot();
    const QList<vq::ShownMessageBox> dropBoxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(dropBoxes.size(), 1);
    EXPECT_EQ(dropBoxes[0].text, u"正在读取分组,请在读取完毕后再载入号码"_s);
    EXPECT_EQ(dropBoxes[0].caption, u"载入号码"_s);
    EXPECT_TRUE(page->MsgSender()->GetSection(SSmsMobiles)->isEmpty());

    gate->Open();
    const QStringList read{u"所有联系人"_s, u"  客户[1]"_s, u"  朋友[5000]"_s};
    EXPECT_TRUE(waitUntil([&] { return captions() == read && !tree()->IsLoading(); }))
        << captions().join(u'|').toStdString();
    dropRoot();
    EXPECT_EQ(page->MsgSender()->GetSection(SSmsMobiles)->size(), 5001);
    QStringList groupRows;
    vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ReadColumns(
        u"select 常量取值 from 常量信息表 where 隶属目录 = '类别' order by 记录编号"_s, {&groupRows});
    EXPECT_EQ(groupRows, (QStringList{u"客户"_s, u"朋友"_s})) << "no group made meanwhile";
}

INSTANTIATE_TEST_SUITE_P(MainWindow, GroupTreeFirstReads,
                         ::testing::Values(FirstReadCase{FirstRead::Login, "Login"},
                                           FirstReadCase{FirstRead::Restore, "Restore"}),
                         [](const ::testing::TestParamInfo<FirstReadCase> &info) { return std::string(info.param.name); });

} // namespace
