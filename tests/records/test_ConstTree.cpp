// SPDX-License-Identifier: GPL-3.0-or-later
// The group tree: loading with counts, and every group command leaving the
// group rows and the contacts' paths in step (a reload shows the same tree).

#include "AddressBookFixture.h"

#include "SheetSource.h"
#include "ui_AddGroupForm.h"
#include "ui_ui_AddGroupForm.h"
#include "ui_ui_ConstTree.h"
#include "WaitUntil.h"

#include <QMenu>
#include <QScrollBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

class ConstTreeTest : public vq::test::AddressBookTest
{
protected:
    // a (b (c)), d, and an orphan x\y whose parent has no row
    void standardGroups()
    {
        groups({u"a"_s, u"a\\b"_s, u"d"_s, u"a\\b\\c"_s, u"x\\y"_s});
        card(u"甲"_s, u"13900000001"_s, u"a"_s);
        card(u"乙"_s, u"13900000002"_s, u"a\\b"_s);
        card(u"丙"_s, u"13900000003"_s, u"a\\b"_s);
        card(u"丁"_s, u"13900000004"_s, u"a\\b\\c"_s);
        card(u"戊"_s, u"13900000005"_s, u"x\\y"_s);
    }
    void select(TVqConstTree &tree, const QString &path)
    {
        ASSERT_TRUE(tree.SelectPath(path)) << path.toStdString();
    }
    // through the menu, typing `name` over the selected name; a name the
    // dialog refuses is given up with 取消
    void renameGroup(TVqConstTree &tree, const QString &path, const QString &name)
    {
        select(tree, path);
        onNextModal<TAddGroupForm>([name](TAddGroupForm *d) {
            d->ui->GroupName->setText(name);
            d->ui->b_sure->click();
            if (d->isVisible())
                d->ui->b_Cancel->click();
        });
        tree.ui->mi_GroupModify->trigger();
    }
};

TEST_F(ConstTreeTest, LoadShowsPathsAsATreeWithExactCountsAndDropsOrphans)
{
    standardGroups();
    const QString rows = u"select 排列次序 from 常量信息表 order by 记录编号"_s;
    const QStringList before = col(rows);
    TVqConstTree tree;
    tree.Load();
    // groups stored with order 0 sort by their ids
    EXPECT_EQ(captions(tree), (QStringList{u"所有联系人"_s, u"  a[1]"_s, u"    b[2]"_s, u"      c[1]"_s, u"  d[0]"_s}));
    // a load only reads: a file that may not be written shows its groups
    EXPECT_EQ(col(rows), before);
    // the drag data the sending page reads
    select(tree, u"a\\b"_s);
    EXPECT_EQ(tree.Tree()->currentItem()->data(0, Qt::UserRole).toString(), u"a\\b"_s);
}

// A pane narrower than a group's caption scrolls sideways rather than
// cutting its count short.
TEST_F(ConstTreeTest, ACaptionWiderThanThePaneShowsWhole)
{
    groups({u"华东区销售部同事"_s, u"华东区销售部同事\\上海分公司客户经理"_s});
    for (int i = 0; i < 37; ++i)
        card(u"甲%1"_s.arg(i), u"139%1"_s.arg(i, 8, 10, QChar(u'0')), u"华东区销售部同事\\上海分公司客户经理"_s);
    TVqConstTree tree;
    tree.Load();
    tree.resize(90, 300);
    tree.show();
    tree.Tree()->expandAll();
    ASSERT_EQ(captions(tree),
              (QStringList{u"所有联系人"_s, u"  华东区销售部同事[0]"_s, u"    上海分公司客户经理[37]"_s}));
    QTreeWidget *view = tree.Tree();
    // the view lays its column out on a pass of its own
    EXPECT_TRUE(vq::test::waitUntil([&] { return view->horizontalScrollBar()->isVisible(); }))
        << "the pane does not scroll sideways";
    for (QTreeWidgetItemIterator it(view); *it; ++it) {
        const QString text = (*it)->text(0);
        EXPECT_GT(view->visualItemRect(*it).width(), view->fontMetrics().horizontalAdvance(text))
            << text.toStdString() << " is cut";
    }
}

TEST_F(ConstTreeTest, NewGroupsRefusedNamesAndClashes)
{
    standardGroups();
    TVqConstTree tree;
    tree.Load();
    auto add = [&](const QString &name) {
        onNextModal<TAddGroupForm>([name](TAddGroupForm *d) {
            d->ui->GroupName->setText(name);
            d->ui->b_sure->click();
            // a refused name keeps the dialog
            if (d->isVisible())
                d->ui->b_Cancel->click();
        });
        tree.AddChildGroupClick();
    };
    select(tree, u"a"_s);
    add(u"新组"_s);
    add(u"b"_s);
    add(u"坏\\名"_s);
    add(u"50%_[x]"_s);
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].text, u"此分组在[a]下已存在"_s);
    EXPECT_EQ(boxes[0].caption, u"新建分组"_s);
    EXPECT_EQ(boxes[1].text, u"坏\\名中含有无效字符“\\”"_s);
    EXPECT_TRUE(groupRows().contains(u"a\\新组"_s));
    EXPECT_TRUE(groupRows().contains(u"a\\50%_[x]"_s));
    EXPECT_EQ(captions(tree).mid(4, 2), (QStringList{u"    新组[0]"_s, u"    50%_[x][0]"_s}));
    expectConsistent(tree);
}

// The new-group dialog opens with its default name selected, the rename
// with the group's name: typing replaces it. No name is said missing, a
// name with a refused character is named with the character, a name a
// sibling has (in any letter case) is said taken, and the dialog stays
// with the typed name to be mended; nothing is written until a name is
// taken.
TEST_F(ConstTreeTest, ARefusedNameSaysWhyAndTheDialogKeepsTheTypedName)
{
    standardGroups();
    groups({u"a\\vip"_s});
    TVqConstTree tree;
    tree.Load();
    enum Command { Add, Rename };
    const struct
    {
        Command command;
        QString typed;
        QString said;
    } cases[] = {
        {Add, u"王'小\"明"_s, u"王'小\"明中含有无效字符“'”/新建分组"_s},
        {Add, u"[内科]\\50%"_s, u"[内科]\\50%中含有无效字符“\\”/新建分组"_s},
        {Add, u"“VIP”\"预约\""_s, u"“VIP”\"预约\"中含有无效字符“\"”/新建分组"_s},
        {Add, u"VIP"_s, u"此分组在[a]下已存在/新建分组"_s},
        {Add, u"  "_s, u"分组名称不能为空/新建分组"_s},
        {Rename, u"水电\"费"_s, u"水电\"费中含有无效字符“\"”/修改分组名称"_s},
        {Rename, u"O'Neil"_s, u"O'Neil中含有无效字符“'”/修改分组名称"_s},
        {Rename, u"新\\组"_s, u"新\\组中含有无效字符“\\”/修改分组名称"_s},
        {Rename, u"VIP"_s, u"此分组在[a]下已存在/修改分组名称"_s},
        {Rename, u""_s, u"分组名称不能为空/修改分组名称"_s},
        // a path is kept in a column of 255 characters: "a\" and the name,
        // and on a rename its subgroup's "\c" after it
        {Add, QString(254, u'长'), u"分组名称过长:分组的完整路径(含上级分组)最多255个字,现有256个字/新建分组"_s},
        {Rename, QString(252, u'长'),
         u"分组名称过长:分组的完整路径(含上级分组和子分组)最多255个字,现有256个字/修改分组名称"_s},
    };
    QString renamed = u"a\\b"_s; // the group the renames take, named anew each time
    int mended = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const QString good = u"预约１２"_s + QString::number(++mended);
        select(tree, c.command == Add ? u"a"_s : renamed);
        vq::TakeShownMessageBoxes();
        const QStringList before = groupRows();
        QString title, selected, kept, said;
        bool stayed = false;
        onNextModal<TAddGroupForm>([&](TAddGroupForm *d) {
            title = d->windowTitle();
            QLineEdit *name = d->ui->GroupName;
            selected = name->selectedText();
            // typed (as an input method commits it) over the selection, or
            // the selection deleted
            if (c.typed.isEmpty())
                QTest::keyClick(name, Qt::Key_Backspace);
            else
                QTest::sendKeyEvent(QTest::Press, name, Qt::Key_unknown, c.typed, Qt::NoModifier);
            d->ui->b_sure->click();
            stayed = d->isVisible();
            kept = name->text();
            const auto boxes = vq::TakeShownMessageBoxes();
            said = boxes.isEmpty() ? QString() : boxes.first().text + u'/' + boxes.first().caption;
            EXPECT_EQ(groupRows(), before);
            name->setText(good);
            d->ui->b_sure->click();
        });
        if (c.command == Add) {
            tree.AddChildGroupClick();
            EXPECT_EQ(title, u"a下创建分组"_s);
            EXPECT_EQ(selected, u"新分组"_s);
        } else {
            tree.ui->mi_GroupModify->trigger();
            EXPECT_EQ(title, u"修改"_s + renamed + u"名称"_s);
            EXPECT_EQ(selected, renamed.section(u'\\', -1));
            renamed = u"a\\"_s + good;
        }
        EXPECT_TRUE(stayed);
        EXPECT_EQ(kept, c.typed);
        EXPECT_EQ(said, c.said);
        EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
        EXPECT_TRUE(groupRows().contains(u"a\\"_s + good));
        expectConsistent(tree);
    }
    // the renamed group took its contacts and sub-groups along
    EXPECT_EQ(countIn(renamed), 2);
    EXPECT_EQ(countIn(renamed + u"\\c"_s), 1);
}

TEST_F(ConstTreeTest, RenameRepathsSubGroupsAndTheirContacts)
{
    standardGroups();
    TVqConstTree tree;
    tree.Load();
    auto rename = [&](const QString &path, const QString &name) { renameGroup(tree, path, name); };
    rename(u"a\\b"_s, u"b"_s); // its own name: refused
    auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"此分组在[a]下已存在"_s);
    EXPECT_EQ(boxes[0].caption, u"修改分组名称"_s);

    rename(u"a\\b"_s, u"d"_s); // the name of a group under the root, not under a: taken
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
    EXPECT_EQ(countIn(u"a\\d"_s), 2);
    rename(u"a\\d"_s, u"新"_s);
    EXPECT_EQ(countIn(u"a\\新"_s), 2);
    EXPECT_EQ(countIn(u"a\\新\\c"_s), 1);
    EXPECT_EQ(countIn(u"a\\b"_s), 0);
    EXPECT_EQ(groupRows(), (QStringList{u"a"_s, u"a\\新"_s, u"a\\新\\c"_s, u"d"_s, u"x\\y"_s}));
    expectConsistent(tree);
}

// With no group selected, as at a fresh start, a new group goes under the
// root instead of the command doing nothing.
TEST_F(ConstTreeTest, NewGroupWithNothingSelectedGoesUnderTheRoot)
{
    standardGroups();
    TVqConstTree tree;
    tree.Load();
    tree.Tree()->setCurrentItem(nullptr);
    QString caption;
    onNextModal<TAddGroupForm>([&caption](TAddGroupForm *d) {
        caption = d->windowTitle();
        d->ui->GroupName->setText(u"新组"_s);
        d->ui->b_sure->click();
    });
    tree.AddChildGroupClick();
    EXPECT_EQ(caption, u"所有联系人下创建分组"_s);
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
    EXPECT_TRUE(groupRows().contains(u"新组"_s));
    EXPECT_EQ(captions(tree).last(), u"  新组[0]"_s);
    EXPECT_EQ(tree.Tree()->currentItem(), tree.Tree()->topLevelItem(0));
    expectConsistent(tree);
}

// The database compares paths without letter case: "VIP" next to "vip"
// would list, count and delete the other's contacts as its own.
TEST_F(ConstTreeTest, NamesThatDifferInLetterCaseOnlyClash)
{
    groups({u"vip"_s, u"x"_s, u"x\\VIP"_s, u"y"_s});
    card(u"甲"_s, u"13900000001"_s, u"vip"_s);
    card(u"乙"_s, u"13900000002"_s, u"x\\VIP"_s);
    TVqConstTree tree;
    tree.Load();

    ASSERT_TRUE(tree.SelectPath(tree.RootGroup()->FullName));
    onNextModal<TAddGroupForm>([](TAddGroupForm *d) {
        d->ui->GroupName->setText(u"VIP"_s);
        d->ui->b_sure->click();
        // refused: the dialog stays with the name
        if (d->isVisible())
            d->ui->b_Cancel->click();
    });
    tree.AddChildGroupClick();
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"此分组在[所有联系人]下已存在"_s);

    auto rename = [&](const QString &path, const QString &name) { renameGroup(tree, path, name); };
    rename(u"y"_s, u"Vip"_s);
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"此分组在[所有联系人]下已存在"_s);
    EXPECT_TRUE(groupRows().contains(u"y"_s));

    select(tree, u"x\\VIP"_s);
    menuItem(subMenu(tree, u"pm_GroupMoveTo"_s), u"y"_s)->trigger();
    select(tree, u"y\\VIP"_s);
    tree.ui->mi_GroupMoveTop->trigger();
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"VIP在所有联系人中已存在, 请尝试合并操作"_s);
    EXPECT_EQ(countIn(u"y\\VIP"_s), 1);

    // another letter case of its own name is a rename
    rename(u"vip"_s, u"VIP"_s);
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
    EXPECT_EQ(col(u"select 类别 from 名片信息表 where 姓名 = '甲'"_s), QStringList{u"VIP"_s});
    EXPECT_TRUE(groupRows().contains(u"VIP"_s));
    expectConsistent(tree);
}

TEST_F(ConstTreeTest, AFailingCommandLeavesNothingHalfDone)
{
    standardGroups();
    // the contacts refuse the new path: the group rows must stay as they were
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(userFile(u"data.mdb"_s)).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE UPDATE ON 名片信息表 WHEN NEW.类别 LIKE 'a\\坏%' "
                           "BEGIN SELECT RAISE(ABORT, '拒绝'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    TVqConstTree tree;
    tree.Load();
    const QStringList before = captions(tree);
    const QStringList rows = groupRows();
    renameGroup(tree, u"a\\b"_s, u"坏"_s);
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(u"拒绝"_s)) << boxes[0].text.toStdString();
    EXPECT_EQ(groupRows(), rows);
    // the tree read again (on a worker) shows what the rows hold
    EXPECT_TRUE(waitFor([] { return vq::RunningWorkers() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(captions(tree), before);
    EXPECT_EQ(countIn(u"a\\b"_s), 2);
}

TEST_F(ConstTreeTest, DeleteTakesTheSubTreeButNotGroupsWhoseNamesLookAlike)
{
    groups({u"a_"_s, u"a_\\b"_s, u"ab"_s, u"ab\\c"_s, u"a%"_s, u"a'x"_s, u"a'x\\q"_s});
    card(u"1"_s, u"13900000001"_s, u"a_"_s);
    card(u"2"_s, u"13900000002"_s, u"a_\\b"_s);
    card(u"3"_s, u"13900000003"_s, u"ab\\c"_s);
    card(u"4"_s, u"13900000004"_s, u"a%"_s);
    card(u"5"_s, u"13900000005"_s, u"a'x\\q"_s);
    TVqConstTree tree;
    tree.Load();
    select(tree, u"a_"_s);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    tree.ui->mi_GroupRemove->trigger();
    auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].text, u"[a_]及其所有子分组(含数据)都将被删除, 是否继续?"_s);
    EXPECT_EQ(boxes[1].text, u"共2个目录2条数据被删除"_s);
    EXPECT_EQ(boxes[1].caption, u"删除分组"_s);
    EXPECT_EQ(countIn(u"ab\\c"_s), 1);

    select(tree, u"a'x"_s);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    tree.ui->mi_GroupRemove->trigger();
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(1).text, u"共2个目录1条数据被删除"_s);
    EXPECT_EQ(groupRows(), (QStringList{u"a%"_s, u"ab"_s, u"ab\\c"_s}));
    expectConsistent(tree);

    // the root: every contact and every group row; the root stays
    tree.Tree()->setCurrentItem(tree.FirstNode());
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    tree.ui->mi_GroupRemove->trigger();
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(1).text, u"共3个目录2条数据被删除"_s);
    EXPECT_EQ(captions(tree), QStringList{u"所有联系人"_s});
    EXPECT_TRUE(col(u"select 记录编号 from 名片信息表"_s).isEmpty());
}

TEST_F(ConstTreeTest, MoveKeepsSubGroupsAndRefusesCyclesAndClashes)
{
    standardGroups();
    groups({u"d\\c"_s});
    TVqConstTree tree;
    tree.Load();
    auto moveTo = [&](const QString &path, const QString &target) {
        select(tree, path);
        QMenu *menu = subMenu(tree, u"pm_GroupMoveTo"_s);
        QAction *item = menuItem(menu, target);
        ASSERT_TRUE(item) << target.toStdString();
        item->trigger();
    };
    moveTo(u"a"_s, u"a\\b"_s);
    moveTo(u"a\\b\\c"_s, u"d"_s);
    auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].text, u"目标分组不能从属于a"_s);
    EXPECT_EQ(boxes[1].text, u"c在d中已存在, 请尝试合并操作"_s);
    EXPECT_EQ(boxes[1].caption, u"移动分组"_s);

    moveTo(u"a\\b"_s, u"d"_s);
    EXPECT_EQ(countIn(u"d\\b"_s), 2);
    EXPECT_EQ(countIn(u"d\\b\\c"_s), 1);
    EXPECT_EQ(captions(tree), (QStringList{u"所有联系人"_s, u"  a[1]"_s, u"  d[0]"_s, u"    c[0]"_s, u"    b[2]"_s,
                                           u"      c[1]"_s}));
    expectConsistent(tree);

    select(tree, u"d\\b"_s);
    tree.ui->mi_GroupMoveTop->trigger();
    EXPECT_EQ(countIn(u"b\\c"_s), 1);
    expectConsistent(tree);
}

TEST_F(ConstTreeTest, MergeIntoAnAncestorHidesNoRowAndRecounts)
{
    // a\b holds a sub-group also named b: merging a\b into a must not merge
    // a\b\b into a\b itself
    groups({u"a"_s, u"a\\b"_s, u"a\\b\\b"_s, u"a\\b\\e"_s, u"a\\e"_s});
    card(u"1"_s, u"13900000001"_s, u"a"_s);
    card(u"2"_s, u"13900000001"_s, u"a\\b"_s); // the same number: goes
    card(u"3"_s, u"13900000003"_s, u"a\\b"_s);
    card(u"4"_s, u"13900000004"_s, u"a\\b\\b"_s);
    card(u"5"_s, u"13900000005"_s, u"a\\b\\e"_s);
    card(u"6"_s, u"13900000005"_s, u"a\\e"_s); // duplicate after the nested merge
    TVqConstTree tree;
    tree.Load();
    select(tree, u"a\\b"_s);
    QAction *intoOwnChild = menuItem(subMenu(tree, u"pm_GroupCombineWith"_s), u"a\\b\\b"_s);
    ASSERT_TRUE(intoOwnChild);
    intoOwnChild->trigger();
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"不能与从属分组合并"_s);

    select(tree, u"a\\b"_s);
    menuItem(subMenu(tree, u"pm_GroupCombineWith"_s), u"a"_s)->trigger();
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 2) << "one box per merge";
    EXPECT_EQ(boxes[0].text, u"已删除1个重复号码"_s); // the nested merge of e
    EXPECT_EQ(boxes[1].text, u"已删除1个重复号码"_s);
    EXPECT_EQ(col(u"select count(1) from 名片信息表"_s).value(0), u"4"_s);
    EXPECT_EQ(countIn(u"a"_s), 2);
    EXPECT_EQ(countIn(u"a\\b"_s), 1) << "the former a\\b\\b";
    EXPECT_EQ(countIn(u"a\\e"_s), 1);
    EXPECT_EQ(groupRows(), (QStringList{u"a"_s, u"a\\b"_s, u"a\\e"_s}));
    EXPECT_EQ(captions(tree), (QStringList{u"所有联系人"_s, u"  a[2]"_s, u"    e[1]"_s, u"    b[1]"_s}));
    expectConsistent(tree);
}

// The sweep after a merge runs over every group: a group the merge never
// touched loses its own duplicates too, and its caption must say so.
TEST_F(ConstTreeTest, MergeRecountsEveryGroupTheSweepTouched)
{
    groups({u"a"_s, u"b"_s, u"d"_s});
    card(u"1"_s, u"13900000001"_s, u"a"_s);
    card(u"2"_s, u"13900000002"_s, u"b"_s);
    card(u"3"_s, u"13900000003"_s, u"d"_s);
    card(u"4"_s, u"13900000003"_s, u"d"_s);
    TVqConstTree tree;
    tree.Load();
    EXPECT_EQ(captions(tree), (QStringList{u"所有联系人"_s, u"  a[1]"_s, u"  b[1]"_s, u"  d[2]"_s}));
    select(tree, u"a"_s);
    menuItem(subMenu(tree, u"pm_GroupCombineWith"_s), u"b"_s)->trigger();
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"已删除1个重复号码"_s);
    EXPECT_EQ(captions(tree), (QStringList{u"所有联系人"_s, u"  b[2]"_s, u"  d[1]"_s}));
    expectConsistent(tree);
}

TEST_F(ConstTreeTest, UpAndDownSwapOrdersByShortcutAndSurviveAReload)
{
    groups({u"a"_s, u"b"_s, u"c"_s});
    TVqConstTree tree;
    tree.Load();
    select(tree, u"c"_s);
    QTest::keyClick(tree.Tree(), Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_EQ(captions(tree), (QStringList{u"所有联系人"_s, u"  a[0]"_s, u"  c[0]"_s, u"  b[0]"_s}));
    select(tree, u"a"_s);
    QTest::keyClick(tree.Tree(), Qt::Key_F8, Qt::ShiftModifier); // first: nothing
    QTest::keyClick(tree.Tree(), Qt::Key_F9, Qt::ShiftModifier);
    EXPECT_EQ(captions(tree), (QStringList{u"所有联系人"_s, u"  c[0]"_s, u"  a[0]"_s, u"  b[0]"_s}));
    expectConsistent(tree);
}

TEST_F(ConstTreeTest, ExportWithOrWithoutSubGroups)
{
    standardGroups();
    TVqConstTree tree;
    tree.Load();
    select(tree, u"a"_s);
    for (const auto &[answer, expected] : {std::pair{QMessageBox::Yes, 4}, std::pair{QMessageBox::No, 1}}) {
        vq::PushMessageBoxAnswer(answer);
        const QString file = TempPath + u"导出.txt"_s; // the extension becomes .xls
        vq::PushFileDialogAnswer(file);
        tree.ui->mi_GroupExport->trigger();
        const auto boxes = vq::TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_EQ(boxes[0].caption, u"导出[a]下的数据"_s);
        EXPECT_EQ(boxes[1].text, u"共%1条数据被导出"_s.arg(expected));
        QString error;
        auto source = vq::db::SheetSource::open(TempPath + u"导出.xls"_s, &error);
        ASSERT_TRUE(source) << error.toStdString();
        QList<QStringList> rows;
        ASSERT_TRUE(source->readTable(source->tableNames().value(0), &rows, &error));
        EXPECT_EQ(rows.size(), expected + 1);
    }
}

// A folder named with what a statement gives a meaning to ("]", "[", "'",
// ";") takes the group's workbook like any other; one that cannot be
// written says so, and the tree goes on.
TEST_F(ConstTreeTest, ExportIntoAnyFolderOrSaysWhyNot)
{
    standardGroups();
    TVqConstTree tree;
    tree.Load();
    select(tree, u"a"_s);
    for (const auto &c : vq::test::ExportFolders(TempPath)) {
        SCOPED_TRACE(c.path.toStdString());
        const QString &dir = c.path;
        vq::TakeShownMessageBoxes();
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        vq::PushFileDialogAnswer(dir + u"/导出.xls"_s);
        tree.ui->mi_GroupExport->trigger();
        const auto boxes = vq::TakeShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 2);
        if (!c.made) {
            EXPECT_NE(boxes[1].text, u"共4条数据被导出"_s);
            continue;
        }
        EXPECT_EQ(boxes[1].text, u"共4条数据被导出"_s);
        QString error;
        auto source = vq::db::SheetSource::open(dir + u"/导出.xls"_s, &error);
        ASSERT_TRUE(source) << error.toStdString();
        QList<QStringList> rows;
        ASSERT_TRUE(source->readTable(source->tableNames().value(0), &rows, &error));
        EXPECT_EQ(rows.size(), 5);
    }
    EXPECT_EQ(captions(tree).value(1), u"  a[1]"_s);
}

TEST_F(ConstTreeTest, SameKeepsTheLowestIdPerNumberWhateverTheGroup)
{
    standardGroups();
    card(u"重"_s, u"13900000002"_s, u"d"_s);
    card(u"空1"_s, u""_s, u"d"_s);
    card(u"空2"_s, u""_s, u"d"_s);
    sql(u"insert into 名片信息表(姓名, 类别) values('无', 'd')"_s);
    sql(u"insert into 名片信息表(姓名, 类别) values('无', 'd')"_s);
    TVqConstTree tree;
    tree.Load();
    tree.Same();
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"删除重复号码完成！"_s);
    EXPECT_EQ(col(u"select 姓名 from 名片信息表 where 手机号码 = '13900000002'"_s), QStringList{u"乙"_s});
    EXPECT_EQ(countIn(u"d"_s), 4) << "numberless contacts are never merged";
    EXPECT_EQ(captions(tree).value(4), u"  d[4]"_s);
}

// The dialog comes with its name box holding the focus and "新分组" wholly
// selected, so the first key typed replaces the name. Looked at as made:
// shown, Qt selects the text of a dialog's first focus again by itself.
TEST(AddGroupForm, TheFirstKeyTypedReplacesTheDefaultName)
{
    TAddGroupForm form;
    auto *name = form.findChild<QLineEdit *>(u"GroupName"_s);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(form.focusWidget(), name);
    EXPECT_EQ(name->selectedText(), u"新分组"_s);
    QTest::keyClicks(name, u"VIP"_s);
    EXPECT_EQ(name->text(), u"VIP"_s);
    EXPECT_EQ(form.GroupName(), u"VIP"_s);
}

} // namespace
