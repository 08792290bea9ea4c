// SPDX-License-Identifier: GPL-3.0-or-later
// The report browser over a monthly statistics query, and the editor base.

#include "RecordsFixture.h"

#include "Gbk.h"
#include "OutsideStarts.h"
#include "Screenshot.h"
#include "ui_Base.h"
#include "ui_CountBrowser.h"
#include "ui_Editor.h"
#include "ui_ui_CountBrowser.h"

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

// Checks the report browser against a freshly filled log database, then the editor base against a
// table description built in memory. The monthlyReport helper both inserts the rows and returns
// the query over them, so the browser tests call it once and pass its result straight to Load.
// From there the data is followed into the caption, the grid and the exported page.
class CountBrowserTest : public vq::test::RecordsTest
{
protected:
    // Twelve months and a total row.
    QString monthlyReport()
    {
        auto c = open(userFile(u"logs.mdb"_s));
        // Month m gets m rows, so the total row must read 1 + 2 + ... + 12 = 78. A second call on
        // the same database would double the counts. Zero padding keeps the month at two
        // characters, which mid(..., 6, 2) relies on.
        for (int m = 1; m <= 12; ++m) {
            for (int k = 0; k < m; ++k)
                vq::test::execute(*c, u"insert into 短信发送表(手机号码, 提交时间) values('13800000000', '2024-%1-01')"_s.arg(m, 2, 10, QChar(u'0')));
        }
        return u"select mid(提交时间, 6, 2) as 月份, count(*) as 发送数量 from 短信发送表 group by mid(提交时间, 6, 2) "
               u"union all select ' 合计 ', count(*) from 短信发送表"_s;
    }
};

TEST_F(CountBrowserTest, ThirteenRowsCountTwelveAndTheTotalIsHighlighted)
{
    TUICountBrowser b;
    b.Title = u"2024年<短信>"_s;
    b.Load(monthlyReport(), TVqDBHelper::Instance()->Logs());
    // The total row is left out of the caption's count: 13 rows give 12.
    EXPECT_EQ(b.CaptionText(), u"2024年<短信>(共12行记录)"_s);
    QTableWidget *list = b.ui->lv_List;
    ASSERT_EQ(list->rowCount(), 13);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), u"月份"_s);
    EXPECT_EQ(list->item(12, 1)->text(), u"78"_s);
    EXPECT_EQ(list->item(12, 0)->background().color(), b.palette().color(QPalette::Window));
    // An ordinary cell is told apart by its brush style, since an unset brush still reports a
    // colour.
    EXPECT_NE(list->item(11, 0)->background().style(), Qt::SolidPattern);

    const QString page = folder.file(u"统计结果.html"_s);
    // The recorder and the file answer must be in place before the click, which uses both.
    vq::test::OutsideStartRecorder outside;
    vq::PushFileDialogAnswer(page);
    b.ui->st_SaveAsHtml->click();
    const QList<QUrl> opened = outside.takeAddresses();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).toLocalFile(), page);
    const QString text = vq::gbk::decode(LoadFileText(page));
    EXPECT_TRUE(text.contains(u"charset=gb2312"_s));
    EXPECT_TRUE(text.contains(u"<title>2024年&lt;短信&gt;</title>"_s));
    // Unlike the caption, the page counts the total row too, and its title is escaped.
    EXPECT_TRUE(text.contains(u"<i>共(13)条结果。\r\n<table>\r\n<tr><td>月份</td><td>发送数量</td></tr>\r\n"_s));
    EXPECT_TRUE(text.endsWith(u"<tr><td> 合计 </td><td>78</td></tr>\r\n</table>\r\n</body>\r\n</html>\r\n"_s));

    // a second query brings its own columns
    b.Load(u"select 手机号码 from 短信发送表 where 提交时间 = '2024-01-01'"_s, TVqDBHelper::Instance()->Logs());
    // One January row matches, so the caption shows 1 - 1 = 0.
    EXPECT_EQ(list->columnCount(), 1);
    EXPECT_EQ(b.CaptionText(), u"2024年<短信>(共0行记录)"_s);
    EXPECT_THROW(b.Load(u"select nothing from 短信发送表"_s, TVqDBHelper::Instance()->Logs()), std::exception);
}

using CountBrowserScreenshot = CountBrowserTest;

VQ_SCREENSHOT_TEST(CountBrowserScreenshot, Report)
{
    TUICountBrowser b;
    b.Title = u"2024年短信发送统计"_s;
    b.Load(monthlyReport(), TVqDBHelper::Instance()->Logs());
    b.resize(480, 420);
    vq::test::screenshot(&b, u"report-browser"_s);
    EXPECT_TRUE(b.isVisible());
}

TEST_F(CountBrowserTest, EditorVerifySkipsAutoincrementAndNamesTheFirstBadField)
{
    TDBTable table;
    table.Name = u"t"_s;
    TDBTableField id;
    id.Name = u"记录编号"_s;
    id.Type_ = u"autoincrement(1,1)"_s;
    // This rule rejects the value x below, so Verify passes only if it skips the field.
    id.Rule = u"^never$"_s;
    TDBTableField mobile;
    mobile.Name = u"手机号码"_s;
    mobile.Type_ = u"varchar(11)"_s;
    mobile.MinSize = 11;
    mobile.MaxSize = 11;
    TDBTableField name;
    name.Name = u"姓名"_s;
    name.Type_ = u"varchar(20)"_s;
    name.MinSize = 1;
    name.MaxSize = 20;
    table.Fields = {id, mobile, name};
    TUIEditor editor;
    editor.Table = &table;
    editor.Row() = {u"记录编号=x"_s, u"手机号码=13800138000"_s, u"姓名=张三"_s};
    EXPECT_NO_THROW(editor.Verify());
    // Both 手机号码 (3 characters, not 11) and the absent 姓名 break their limits; the message names the
    // earlier one in Fields.
    editor.Row() = {u"手机号码=138"_s};
    try {
        editor.Verify();
        FAIL();
    } catch (const EEditorError &e) {
        EXPECT_EQ(e.message(), u"手机号码不符合填写规则。"_s);
    }
    editor.Row() = {u"手机号码=13800138000"_s}; // no 姓名: its empty text is checked
    EXPECT_THROW(editor.Verify(), EEditorError);
    editor.Save(); // no handler: nothing
    int saved = 0;
    // Adds 1 only when the handler receives this very editor.
    editor.OnSave = [&](TUIEditor *e) { saved += e == &editor; };
    editor.Save();
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(editor.Load(u"记录编号 = 1"_s));
}

} // namespace
