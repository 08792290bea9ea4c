// SPDX-License-Identifier: GPL-3.0-or-later
// The phrase picker: categories and phrases, choosing, editing and deleting
// in place, and the download of new phrases from the fake service (one
// transaction; the date moves on only after it).
#include "AddressBookFixture.h"

#include "FakeService.h"
#include "IniFile.h"
#include "Screenshot.h"
#include "ui_ListBrowser.h"
#include "ui_ListSelector.h"
#include "ui_PhraseEditor.h"
#include "ui_ui_ListBrowser.h"
#include "ui_ui_ListSelector.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class PhrasePickerTest : public vq::test::AddressBookTest
{
protected:
    void SetUp() override
    {
        AddressBookTest::SetUp();
        // the settings file holding the download date in the test's own
        // folder: parallel test processes must not move each other's date
        m_appPath = AppPath;
        AppPath = folder.path();
        ASSERT_TRUE(service.isRunning());
        TskNetProxy target;
        target.Host = u"127.0.0.1"_s;
        target.Port = service.port();
        vq::SetNetProxy(target);
        UseIP = true;
        CurrentUser = u"tester"_s;
        WriteClientString(ClientIni::UserPraseDate, u"2009-12-01"_s, u"tester"_s);
        sql(u"delete from 常量信息表 where 隶属目录 = '短语分类'"_s);
        sql(u"delete from 短语信息表"_s);
    }
    void phrase(const QString &category, const QString &text)
    {
        sql(u"insert into 短语信息表(所属类别, 短语内容) values("_s + vq::cards::Q(category) + u", "_s +
            vq::cards::Q(text) + u")"_s);
    }
    void TearDown() override
    {
        AppPath = m_appPath;
        AddressBookTest::TearDown();
    }
    static void update(TVqPhraseListSelector &picker) { emit picker.ui->labUpdate->linkActivated(u"u"_s); }

    vq::test::FakeService service;
    QString m_appPath;
};

TEST_F(PhrasePickerTest, DownloadStoresNewPhrasesAndCategoriesAndMovesTheDateOn)
{
    service.addPhrase(u"问候"_s, u"早上好"_s, u"2015-01-01 08:00:00"_s);
    service.addPhrase(u"节日\\春节"_s, u"新年快乐\t万事如意"_s, u"2015-02-01 08:00:00"_s);
    TVqPhraseListSelector picker;
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    update(picker);
    EXPECT_EQ(shownTexts(), (QStringList{u"有2条新的短语，确定要下载吗"_s, u"更新完成"_s}));
    EXPECT_EQ(col(u"select 所属类别 & '|' & 短语内容 & '|' & 录入时间 from 短语信息表 order by 录入时间"_s),
              (QStringList{u"问候|早上好|2015-01-01 08:00:00"_s, u"节日\\春节|新年快乐\t万事如意|2015-02-01 08:00:00"_s}));
    QStringList cats = col(u"select 常量取值 from 常量信息表 where 隶属目录 = '短语分类'"_s);
    cats.sort();
    QStringList expected{u"问候"_s, u"节日"_s, u"节日\\春节"_s};
    expected.sort();
    EXPECT_EQ(cats, expected);
    const QString date = ReadClientString(ClientIni::UserPraseDate, u"tester"_s);
    EXPECT_GT(date, u"2015-02-01 08:00:00"_s);

    // nothing newer than the stored date
    update(picker);
    EXPECT_EQ(shownTexts(), QStringList{u"没有新短语!"_s});
    EXPECT_EQ(col(u"select count(1) from 短语信息表"_s), QStringList{u"2"_s});
}

TEST_F(PhrasePickerTest, ARefusedDownloadStoresNothingAndKeepsTheDate)
{
    service.addPhrase(u"问候"_s, u"早上好"_s, u"2015-01-01 08:00:00"_s);
    TVqPhraseListSelector picker;
    vq::PushMessageBoxAnswer(QMessageBox::No);
    update(picker);
    EXPECT_EQ(shownTexts(), QStringList{u"有1条新的短语，确定要下载吗"_s});
    EXPECT_EQ(col(u"select count(1) from 短语信息表"_s), QStringList{u"0"_s});
    EXPECT_EQ(ReadClientString(ClientIni::UserPraseDate, u"tester"_s), u"2009-12-01"_s);
}

TEST_F(PhrasePickerTest, CategoriesFilterAndThePickedTextComesBack)
{
    groups({});
    sql(u"insert into 常量信息表(隶属目录, 常量取值) values('短语分类', '问候')"_s);
    sql(u"insert into 常量信息表(隶属目录, 常量取值) values('短语分类', '祝福')"_s);
    phrase(u"问候"_s, u"早上好"_s);
    phrase(u"问候"_s, u"晚安"_s);
    phrase(u"祝福"_s, u"生日快乐"_s);
    {
        TVqPhraseListSelector picker;
        EXPECT_EQ(picker.ui->lv_List->topLevelItemCount(), 3);
        ASSERT_TRUE(picker.GroupTree()->SelectPath(u"问候"_s));
        EXPECT_EQ(picker.ui->lv_List->topLevelItemCount(), 2);
        QTreeWidgetItem *item = picker.ui->lv_List->topLevelItem(1);
        picker.ui->lv_List->setCurrentItem(item);
        emit picker.ui->lv_List->itemClicked(item, 0);
        EXPECT_EQ(picker.ui->m_Selector->toPlainText(), u"晚安"_s);
        EXPECT_EQ(picker.ui->edt_Group->text(), u"问候"_s);
        EXPECT_EQ(picker.ui->gb_selector1->title(), u"详细内容(2字)"_s);
        // edited in place and saved
        picker.ui->m_Selector->setPlainText(u"晚安，好梦"_s);
        emit picker.ui->labModify->linkActivated(u"m"_s);
        EXPECT_EQ(col(u"select count(1) from 短语信息表 where 短语内容 = '晚安，好梦'"_s), QStringList{u"1"_s});
        // deleted after the question
        picker.ui->lv_List->setCurrentItem(picker.ui->lv_List->topLevelItem(0));
        emit picker.ui->lv_List->itemClicked(picker.ui->lv_List->topLevelItem(0), 0);
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        emit picker.ui->labDel->linkActivated(u"d"_s);
        EXPECT_EQ(shownTexts().value(0).startsWith(u"真的要删除记录[早上好"_s), true);
        EXPECT_EQ(picker.ui->lv_List->topLevelItemCount(), 1);
        // a double click picks
        emit picker.ui->lv_List->itemDoubleClicked(picker.ui->lv_List->topLevelItem(0), 0);
        EXPECT_EQ(picker.result(), QDialog::Accepted);
        EXPECT_EQ(picker.Content(), u"晚安，好梦"_s);
    }
    TVqPhraseListSelector cancelled;
    onNextModal<TVqPhraseListSelector>([](TVqPhraseListSelector *p) { p->ui->b_Cancel->click(); });
    EXPECT_FALSE(cancelled.Execute());
    EXPECT_TRUE(cancelled.Content().isEmpty());
}

// The picker shows the columns the phrase lists keep in their layout file,
// as wide as dragged there; without one, the text (wide enough to read) and its
// category. Whatever the order of the columns, a click gives the row's
// category, by which a change reloads the list.
TEST_F(PhrasePickerTest, ColumnsAndWidthsComeFromThePhraseListsLayoutFile)
{
    sql(u"insert into 常量信息表(隶属目录, 常量取值) values('短语分类', '问候')"_s);
    phrase(u"问候"_s, u"早上好"_s);
    const auto captions = [](QTreeWidget *list) {
        QStringList c;
        for (int i = 0; i < list->columnCount(); ++i)
            c << list->headerItem()->text(i);
        return c;
    };
    {
        TVqPhraseListSelector picker;
        QTreeWidget *list = picker.ui->lv_List;
        EXPECT_EQ(captions(list), (QStringList{u"短语内容"_s, u"所属类别"_s}));
        EXPECT_GE(list->columnWidth(0), 300);
        EXPECT_EQ(list->columnWidth(1), list->fontMetrics().horizontalAdvance(u"所属类别"_s) + 20);
    }
    {
        // the user's phrase library: its columns and the widths dragged in it
        // are kept as it closes; its last column fills the rest of the
        // library, which is no width of the user's
        TVqPhraseListBrowser browser;
        browser.resize(900, 400);
        browser.show();
        browser.Load(QString());
        ASSERT_TRUE(waitLoaded(browser));
        ASSERT_EQ(browser.Model()->DisplayFields(), (QStringList{u"所属类别"_s, u"短语内容"_s}));
        dragColumn(browser, 0, 140);
        ASSERT_EQ(browser.ui->lv_List->columnWidth(0), 140);
    }
    TVqPhraseListSelector picker;
    QTreeWidget *list = picker.ui->lv_List;
    EXPECT_EQ(captions(list), (QStringList{u"所属类别"_s, u"短语内容"_s}));
    EXPECT_EQ(list->columnWidth(0), 140);
    EXPECT_GE(list->columnWidth(1), 300);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    emit list->itemClicked(list->topLevelItem(0), 0);
    EXPECT_EQ(picker.ui->m_Selector->toPlainText(), u"早上好"_s);
    EXPECT_EQ(picker.ui->edt_Group->text(), u"问候"_s);
}

// The picker takes the phrase library's widths by the library's own rule: a
// width the library gave itself (its first view empty, the text about as
// wide as its caption) never narrows the text; one the user dragged does.
TEST_F(PhrasePickerTest, OnlyAWidthDraggedInThePhraseLibraryNarrowsTheText)
{
    QString file;
    {
        TVqPhraseListBrowser browser;
        file = browser.LayoutFileName();
    }
    // the text first, where the library lets it be dragged
    ASSERT_TRUE(vq::IniFile(file).writeString(u"字段设置"_s, u"显示字段"_s, u"\"短语内容,所属类别\""_s));
    const auto library = [&](int dragged) {
        TVqPhraseListBrowser browser;
        browser.resize(900, 400);
        browser.show();
        browser.Load(QString());
        ASSERT_TRUE(waitLoaded(browser));
        ASSERT_EQ(browser.RowCount(), 0);
        ASSERT_EQ(browser.Model()->DisplayFields(), (QStringList{u"短语内容"_s, u"所属类别"_s}));
        if (dragged > 0) {
            dragColumn(browser, 0, dragged);
            ASSERT_EQ(browser.ui->lv_List->columnWidth(0), dragged);
        }
    };
    library(0);
    ASSERT_LT(vq::IniFile(file).readInteger(u"短语内容"_s, u"Width"_s), 300);
    {
        TVqPhraseListSelector picker;
        EXPECT_GE(picker.ui->lv_List->columnWidth(0), 300);
    }
    library(200);
    TVqPhraseListSelector picker;
    EXPECT_EQ(picker.ui->lv_List->columnWidth(0), 200);
}

class PhraseListSelectorScreenshot : public PhrasePickerTest
{
};

VQ_SCREENSHOT_TEST(PhraseListSelectorScreenshot, PhraseListSelector)
{
    sql(u"insert into 常量信息表(隶属目录, 常量取值) values('短语分类', '问候')"_s);
    sql(u"insert into 常量信息表(隶属目录, 常量取值) values('短语分类', '节日')"_s);
    phrase(u"问候"_s, u"早上好！祝您今天工作顺利。"_s);
    phrase(u"问候"_s, u"天气转凉，注意添衣保暖。"_s);
    phrase(u"节日"_s, u"新年快乐，万事如意！"_s);
    TVqPhraseListSelector picker;
    picker.GroupTree()->Load();
    vq::test::screenshot(&picker, u"PhraseListSelector"_s);
    EXPECT_TRUE(picker.isVisible());
}

} // namespace
