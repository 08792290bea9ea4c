// SPDX-License-Identifier: GPL-3.0-or-later
// The tree list browser: a group filters the list, counts follow moves and
// copies, the pickers, and the duplicate sweep of many contacts.

#include "AddressBookFixture.h"

#include "ui_CardEditor.h"
#include "ui_Form6.h"
#include "ui_FrmGroupSelector.h"
#include "ui_TreeListBrowser.h"
#include "ui_ui_CardEditor.h"
#include "ui_ui_Form6.h"
#include "ui_ui_FrmGroupSelector.h"
#include "ui_ui_ListBrowser.h"
#include "WaitUntil.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <thread>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

class TreeListTest : public vq::test::AddressBookTest
{
protected:
    std::unique_ptr<TUITreeListBrowser> browser()
    {
        auto b = std::make_unique<TUITreeListBrowser>();
        b->SetTable(cards());
        b->DisplayFields() = {u"姓名"_s, u"手机号码"_s, u"类别"_s};
        b->GroupTree()->Load();
        return b;
    }
    void selectGroup(TUITreeListBrowser &b, const QString &path)
    {
        if (path.isEmpty())
            b.GroupTree()->Tree()->setCurrentItem(b.GroupTree()->FirstNode());
        else
            ASSERT_TRUE(b.GroupTree()->SelectPath(path));
        ASSERT_TRUE(waitLoaded(b));
    }
    QString caption(TUITreeListBrowser &b, const QString &path)
    {
        TVqConstGroup *g = b.GroupTree()->RootGroup()->FindInTree(path);
        return g ? TVqConstTree::NodeCaption(g, false) : QString();
    }
    static void checkAll(TUITreeListBrowser &b)
    {
        b.SelectAll();
    }
    // Runs one sql script on the data file directly (bulk rows).
    void bulk(const char *script)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(userFile(u"data.mdb"_s)).constData(), &db), SQLITE_OK);
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, script, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
};

TEST_F(TreeListTest, AGroupListsExactlyItsOwnRowsAndTheRootAll)
{
    groups({u"a"_s, u"a\\b"_s});
    card(u"1"_s, u"13900000001"_s, u"a"_s);
    card(u"2"_s, u"13900000002"_s, u"a\\b"_s);
    card(u"3"_s, u"13900000003"_s, u"a\\b"_s);
    auto b = browser();
    b->Load(u"false"_s);
    ASSERT_TRUE(waitLoaded(*b));
    selectGroup(*b, {});
    EXPECT_EQ(b->RowCount(), 0) << "the root after an empty load stays empty";
    selectGroup(*b, u"a\\b"_s);
    EXPECT_EQ(b->Title(), u"组: a->b"_s);
    EXPECT_EQ(b->Filter(), u"类别 = 'a\\b'"_s);
    EXPECT_EQ(b->RowCount(), 2);
    selectGroup(*b, {});
    EXPECT_EQ(b->Title(), u"组: 所有联系人"_s);
    EXPECT_EQ(b->RowCount(), 3);
}

// The group's count grows by the contacts the editor adds, also when the
// list the user had asked for arrives while the editor is open.
TEST_F(TreeListTest, NewContactsCountOnceEvenWhenTheListLoadsWhileTheEditorIsOpen)
{
    groups({u"a"_s});
    card(u"1"_s, u"13900000001"_s, u"a"_s);
    card(u"2"_s, u"13900000002"_s, u"a"_s);
    card(u"3"_s, u"13900000003"_s, u"a"_s);
    auto b = browser();
    b->Editor = [](QWidget *o) -> TUIEditor * { return new TVqCardEditor(o); };
    b->Load(u"false"_s);
    ASSERT_TRUE(waitLoaded(*b));
    ASSERT_EQ(caption(*b, u"a"_s), u"a[3]"_s);
    bool saved = false;
    onNextModal<TVqCardEditor>([&](TVqCardEditor *e) {
        // the group's three rows come in behind the editor
        b->Load(u"类别 = 'a'"_s);
        ASSERT_TRUE(waitLoaded(*b));
        ASSERT_EQ(b->RowCount(), 3);
        for (const QString &number : {u"13900000004"_s, u"13900000005"_s}) {
            e->ui->e_mobile->setText(number);
            e->ui->cb_Type->setEditText(u"a"_s);
            e->ui->b_Save->click();
            e->ui->b_New->click();
        }
        saved = true;
        e->ui->b_Close->click();
    });
    b->ui->mi_ListAdd->trigger();
    ASSERT_TRUE(saved);
    vq::TakeShownMessageBoxes();
    EXPECT_EQ(caption(*b, u"a"_s), u"a[5]"_s);
    EXPECT_EQ(countIn(u"a"_s), 5);
}

TEST_F(TreeListTest, MovingCheckedRowsMovesTheirCountsWithoutAReload)
{
    groups({u"X"_s, u"Y"_s});
    for (int i = 1; i <= 4; ++i)
        card(QString::number(i), u"1390000000"_s + QString::number(i), u"X"_s);
    auto b = browser();
    selectGroup(*b, u"X"_s);
    for (int i = 0; i < 3; ++i)
        b->Model()->SetChecked(i, true);
    QMenu *menu = b->findChild<QMenu *>(u"pm_ListMoveTo"_s);
    ASSERT_TRUE(menu);
    QAction *toY = menuItem(menu, u"Y"_s);
    ASSERT_TRUE(toY);
    toY->trigger();
    EXPECT_EQ(caption(*b, u"X"_s), u"X[1]"_s);
    EXPECT_EQ(caption(*b, u"Y"_s), u"Y[3]"_s);
    EXPECT_EQ(countIn(u"Y"_s), 3);
    EXPECT_EQ(b->GetItem(0)->Value(u"类别"_s), u"Y"_s);
    ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
    expectConsistent(*b->GroupTree());

    // deleting checked rows lowers their group's count
    selectGroup(*b, u"Y"_s);
    b->Model()->SetChecked(0, true);
    b->Model()->SetChecked(1, true);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    b->ui->mi_ListBatchDelete->trigger();
    EXPECT_EQ(caption(*b, u"Y"_s), u"Y[1]"_s);
    expectConsistent(*b->GroupTree());
}

TEST_F(TreeListTest, CopyKeepsTheTablesOwnColumnsLimitsItsSizeAndLeavesOneContactPerNumber)
{
    groups({u"X"_s, u"Y"_s});
    sql(u"alter table 名片信息表 add column 爱好 varchar(255) not null default ''"_s);
    sql(u"insert into 名片信息表(姓名, 手机号码, 类别, 昵称, 爱好) values('张', '13900000001', 'X', '小张', '围棋')"_s);
    card(u"李"_s, u"13900000002"_s, u"X"_s);
    card(u"李旧"_s, u"13900000002"_s, u"Y"_s); // already there: the older stays
    auto b = browser();
    selectGroup(*b, u"X"_s);
    checkAll(*b);
    vq::test::AddressBookTest::onNextModal<TVqForm6>([](TVqForm6 *d) {
        d->ui->list_Menu->setCurrentRow(1);
        d->ui->btn_Select->click();
    });
    b->ui->N7->trigger();
    ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
    EXPECT_EQ(col(u"select 昵称 & '/' & 爱好 from 名片信息表 where 类别 = 'Y' and 姓名 = '张'"_s),
              QStringList{u"小张/围棋"_s});
    EXPECT_EQ(col(u"select 姓名 from 名片信息表 where 类别 = 'Y' and 手机号码 = '13900000002'"_s),
              QStringList{u"李旧"_s});
    EXPECT_EQ(countIn(u"X"_s), 2);

    // 20,001 checked rows: refused, nothing written
    bulk("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20001) "
         "INSERT INTO 名片信息表(姓名, 手机号码, 类别) SELECT 'z' || i, printf('137%08d', i), 'Z' FROM n");
    groups({u"Z"_s});
    b->GroupTree()->Load();
    selectGroup(*b, u"Z"_s);
    checkAll(*b);
    vq::test::AddressBookTest::onNextModal<TVqForm6>([](TVqForm6 *d) { d->ui->btn_Select->click(); });
    b->ui->N7->trigger();
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"选择数据过多,最高限制单次复制20000条数据"_s);
    EXPECT_EQ(boxes[0].caption, u"复制数据"_s);
    EXPECT_EQ(countIn(u"X"_s), 2);
    // 20,000 go
    b->Model()->SetChecked(0, false);
    vq::test::AddressBookTest::onNextModal<TVqForm6>([](TVqForm6 *d) { d->ui->btn_Select->click(); });
    b->ui->N7->trigger();
    ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
    EXPECT_EQ(countIn(u"X"_s), 20002);
}

TEST_F(TreeListTest, GroupPickerTakesOnlyAnExistingGroup)
{
    groups({u"客户"_s, u"同事"_s});
    TFrmGroupSelector picker;
    picker.show();
    EXPECT_EQ(picker.ui->GroupSelector->count(), 2);
    picker.ui->GroupSelector->setEditText(u"陌生"_s);
    picker.ui->Button1->click();
    picker.ui->GroupSelector->setEditText(QString());
    picker.ui->Button1->click();
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].text, u"只能选择已经存在的组别，或者先去建立组别！"_s);
    EXPECT_EQ(boxes[1].text, u"组别不能为空"_s);
    EXPECT_TRUE(picker.isVisible());
    picker.ui->GroupSelector->setEditText(u"同事"_s);
    picker.ui->Button1->click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.Group(), u"同事"_s);
}

namespace {

// Whether a thread of this process sleeps (state S in /proc).
bool threadSleeps(pid_t tid)
{
    QFile stat(u"/proc/self/task/%1/stat"_s.arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype name = line.lastIndexOf(')'); // the state follows the command's name
    return name > 0 && line.mid(name + 2, 1) == "S";
}

} // namespace

// 110,000 contacts: every key shape a joined key would confuse, numberless
// contacts (NULL and empty), and many true duplicates.
// A worker's sweep waits for the write lock of a command's transaction that
// sweeps too: the two must not wait for each other, and both must succeed.
TEST_F(TreeListTest, ASweepOnAWorkerWaitsForACommandsTransactionThatSweepsToo)
{
    card(u"1"_s, u"13900000001"_s, u"a"_s);
    card(u"2"_s, u"13900000001"_s, u"a"_s);
    auto command = vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    vq::cards::Transaction t(*command); // takes the write lock
    int workerRemoved = -1;
    std::string workerError;
    std::atomic<pid_t> workerThread{0};
    std::thread worker([&] {
        try {
            auto access = vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
            workerThread = pid_t(::gettid());
            workerRemoved = vq::cards::RemoveDuplicateCards(*access, true);
        } catch (const std::exception &e) {
            workerError = e.what();
        }
    });
    // The worker sweeps into the held lock and sleeps in the database's busy wait.
    ASSERT_TRUE(vq::test::waitUntil([&] { return workerThread != 0 && threadSleeps(workerThread); }))
        << "the worker never waited for the lock";
    EXPECT_EQ(vq::cards::RemoveDuplicateCards(*command, true), 1);
    t.Commit();
    worker.join();
    EXPECT_EQ(workerError, "");
    EXPECT_EQ(workerRemoved, 0);
    EXPECT_EQ(countIn(u"a"_s), 1);
}

TEST_F(TreeListTest, DuplicateSweepOfManyContactsKeepsTheLowestIdOfEachNumberAndGroup)
{
    struct Case
    {
        const char *name;
        const char *number; // nullptr: NULL
        const char *group;  // nullptr: NULL
        bool stays;
    };
    const Case cases[] = {
        {"k1", "13800138000", "a", true},
        {"k2", "13800138000", "a", false},  // duplicate of k1
        {"k3", "1380013800", "0a", true},   // joins to the same text as k1
        {"k4", "13800138000", "A", false},  // groups compare without case
        {"k5", "13800138000", nullptr, true},
        {"k6", "13800138000", nullptr, false},
        {"k5b", "13800138000", "", true},
        {"k7", nullptr, "a", true},
        {"k8", nullptr, "a", true},          // no number: never merged
        {"k9", "", "a", true},
        {"k10", "", "a", true},
        {"k11", "13800138000", "a\\b", true},
        {"k12", "13800138000a", "\\b", true}, // joins to k11's text
    };
    // a file of an older build whose columns still take NULL
    bulk("PRAGMA writable_schema = ON; "
         "UPDATE sqlite_master SET sql = replace(replace(sql, 'NOT NULL', ''), 'not null', '') "
         "WHERE name = '名片信息表'; PRAGMA writable_schema = OFF;");
    for (const Case &c : cases) {
        auto lit = [](const char *v) { return v ? vq::cards::Q(QString::fromUtf8(v)) : u"NULL"_s; };
        sql(u"insert into 名片信息表(姓名, 手机号码, 类别) values('%1', %2, %3)"_s.arg(QString::fromUtf8(c.name),
                                                                                     lit(c.number), lit(c.group)));
    }
    // 110,000 more: 55,000 numbers twice each in group 'g', every second
    // pair in a second group as well
    bulk("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 110000) "
         "INSERT INTO 名片信息表(姓名, 手机号码, 类别) "
         "SELECT 'b' || i, printf('136%08d', (i + 1) / 2), CASE WHEN i % 4 = 0 THEN 'h' ELSE 'g' END FROM n");
    auto b = browser();
    QElapsedTimer timer;
    timer.start();
    b->Clearsame();
    ASSERT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
    std::printf("sweep of 110,012 contacts: %lld ms\n", static_cast<long long>(timer.elapsed()));

    const QStringList left = col(u"select 姓名 from 名片信息表 where 姓名 like 'k%' order by 记录编号"_s);
    QStringList expected;
    for (const Case &c : cases)
        if (c.stays)
            expected.append(QString::fromUtf8(c.name));
    EXPECT_EQ(left, expected);
    // i and i+1 (i odd) share a number; i % 4 == 0 puts the second of every
    // other pair in 'h', so those pairs both stay
    EXPECT_EQ(col(u"select count(1) from 名片信息表 where 姓名 like 'b%'"_s).value(0), u"82500"_s);
    EXPECT_EQ(col(u"select count(1) from 名片信息表 where 姓名 = 'b2'"_s).value(0), u"0"_s);
    EXPECT_EQ(col(u"select count(1) from 名片信息表 where 姓名 = 'b4'"_s).value(0), u"1"_s);
}

} // namespace
