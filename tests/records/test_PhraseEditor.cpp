// SPDX-License-Identifier: GPL-3.0-or-later
// The phrase editor (new and existing phrases, typed categories, refused
// values) and the phrase library browser.
#include "AddressBookFixture.h"

#include "TabKeys.h"

#include "ui_AddGroupForm.h"
#include "ui_ConstTree.h"
#include "ui_PhraseEditor.h"
#include "ui_ui_AddGroupForm.h"
#include "ui_ui_ConstTree.h"
#include "ui_ui_PhraseEditor.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each test starts with no phrases and no phrase categories, so row counts and whole-column
// comparisons see only what the test itself stored. Categories and phrases live in separate
// tables: a category is a row of 常量信息表 under 短语分类 whose value is its full path, levels joined by a
// backslash.
class PhraseEditorTest : public vq::test::AddressBookTest
{
protected:
    void SetUp() override
    {
        AddressBookTest::SetUp();
        sql(u"delete from 常量信息表 where 隶属目录 = '短语分类'"_s);
        sql(u"delete from 短语信息表"_s);
    }
};

TEST_F(PhraseEditorTest, SavingRecordsATypedCategoryAndUpdatesTheTimeOfAnExistingPhrase)
{
    TVqPhraseEditor editor;
    editor.show();
    // No category is stored yet, so the label asks for a name; the last editor of this test,
    // opened once categories exist, shows 所属类别 instead.
    EXPECT_EQ(editor.ui->l_PhraseClass->text(), u"请输入类别名"_s);
    editor.ui->cb_PhraseClass->setEditText(u"节日\\春节"_s);
    editor.ui->m_Content->setPlainText(u"新年快乐"_s);
    editor.ui->b_Save->click();
    EXPECT_EQ(shownTexts(), QStringList{u"保存记录成功。"_s});
    QStringList cats = col(u"select 常量取值 from 常量信息表 where 隶属目录 = '短语分类'"_s);
    cats.sort();
    // One typed path gives two rows, the parent 节日 and the full path 节日\春节.
    EXPECT_EQ(cats, (QStringList{u"节日"_s, u"节日\\春节"_s}));
    ASSERT_EQ(editor.NewRecords().size(), 1);
    // An old fixed time makes the second save's new time visible without waiting for the clock to
    // move on.
    sql(u"update 短语信息表 set 录入时间 = '2000-01-01 00:00:00'"_s);

    TVqPhraseEditor again;
    ASSERT_TRUE(again.Load(u"记录编号 = "_s + editor.NewRecords().first()));
    EXPECT_EQ(again.ui->cb_PhraseClass->currentText(), u"节日\\春节"_s);
    again.ui->m_Content->setPlainText(u"新年快乐，万事如意"_s);
    again.ui->b_Save->click();
    EXPECT_EQ(shownTexts(), QStringList{u"保存记录成功。"_s});
    // Saving a loaded phrase updates its row: no new record is reported, and the table still holds
    // one row.
    EXPECT_TRUE(again.NewRecords().isEmpty());
    const QStringList rows = col(u"select 短语内容 & '|' & 录入时间 from 短语信息表"_s);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.first().startsWith(u"新年快乐，万事如意|"_s));
    EXPECT_FALSE(rows.first().endsWith(u"2000-01-01 00:00:00"_s));

    TVqPhraseEditor known;
    known.show();
    EXPECT_EQ(known.ui->l_PhraseClass->text(), u"所属类别"_s);
}

// Tab moves the focus out of 短语内容 and types nothing into the phrase.
TEST_F(PhraseEditorTest, TabLeavesThePhrase)
{
    TVqPhraseEditor editor;
    vq::test::activate(&editor);
    editor.ui->cb_PhraseClass->setEditText(u"问候"_s);
    editor.ui->m_Content->setPlainText(u"新年快乐"_s);
    vq::test::expectTabMovesOn(editor.ui->m_Content);
    editor.ui->b_Save->click();
    EXPECT_EQ(shownTexts(), QStringList{u"保存记录成功。"_s});
    // A tab character typed into the phrase would be saved with it, so the exact comparison
    // catches that too.
    EXPECT_EQ(col(u"select 短语内容 from 短语信息表"_s), QStringList{u"新年快乐"_s});
}

TEST_F(PhraseEditorTest, ARefusedValueWritesNothing)
{
    TVqPhraseEditor editor;
    editor.ui->cb_PhraseClass->setEditText(u"问候"_s);
    // The category is valid, which leaves the empty text as the only reason for a refusal.
    editor.ui->m_Content->setPlainText(QString());
    editor.ui->b_Save->click();
    const QStringList shown = shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(u"保存记录失败, "_s)) << shown.first().toStdString();
    EXPECT_EQ(col(u"select count(1) from 短语信息表"_s), QStringList{u"0"_s});
}

TEST_F(PhraseEditorTest, TheLibraryListsThePhrasesAndRegistersItself)
{
    sql(u"insert into 短语信息表(所属类别, 短语内容) values('问候', '早上好')"_s);
    sql(u"insert into 常量信息表(隶属目录, 常量取值) values('短语分类', '问候')"_s);
    {
        // The block ends the browser's life before the check below that ActivePhraseBrowser has
        // become null.
        TVqPhraseListBrowser browser;
        EXPECT_EQ(ActivePhraseBrowser.data(), &browser);
        browser.Load(QString());
        ASSERT_TRUE(waitLoaded(browser));
        EXPECT_EQ(browser.RowCount(), 1);
        // a first opening, with no column layout saved yet, still shows the
        // phrases and their category tree
        EXPECT_EQ(browser.Model()->DisplayFields(), (QStringList{u"所属类别"_s, u"短语内容"_s}));
        // Each level is indented by two spaces, and the brackets hold the number of phrases in the
        // category, here the one inserted above.
        EXPECT_EQ(captions(*browser.GroupTree()), (QStringList{u"短语分类"_s, u"  问候[1]"_s}));
        EXPECT_EQ(browser.GroupTree()->title(), u"短语分类"_s);
    }
    EXPECT_TRUE(ActivePhraseBrowser.isNull());
}

// The category tree's "添加" makes a category under the selected one, in the
// tree and in the database.
TEST_F(PhraseEditorTest, TheCategoryTreesAddMakesACategoryUnderTheSelectedOne)
{
    sql(u"insert into 常量信息表(隶属目录, 常量取值) values('短语分类', '问候')"_s);
    TVqPhraseListBrowser browser;
    TVqConstTree *tree = browser.GroupTree();
    QTreeWidget *view = tree->Tree();
    const auto added = [&](const QString &name) {
        // The answer is set up before the action is triggered, because the modal dialog keeps
        // trigger() from returning until it closes.
        onNextModal<TAddGroupForm>([name](TAddGroupForm *d) {
            d->ui->GroupName->setText(name);
            d->ui->b_sure->click();
        });
        tree->ui->mi_GroupAddChild->trigger();
    };
    // Under the root the new category's path is just its name, 节日; under 问候 it becomes 问候\早安.
    view->setCurrentItem(view->topLevelItem(0));
    added(u"节日"_s);
    // The caption carries a count, as in 问候[0], so the item is found by how it starts, and
    // recursively because it lies below the root.
    view->setCurrentItem(view->findItems(u"问候"_s, Qt::MatchStartsWith | Qt::MatchRecursive).value(0));
    added(u"早安"_s);
    EXPECT_EQ(captions(*tree), (QStringList{u"短语分类"_s, u"  问候[0]"_s, u"    早安[0]"_s, u"  节日[0]"_s}));
    EXPECT_EQ(col(u"select 常量取值 from 常量信息表 where 隶属目录 = '短语分类' order by 常量取值"_s),
              (QStringList{u"节日"_s, u"问候"_s, u"问候\\早安"_s}));
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());
}

} // namespace
