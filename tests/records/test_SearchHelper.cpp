// SPDX-License-Identifier: GPL-3.0-or-later
// The search helper over "短信发送表": the options it builds from the layout
// file, the conditions of its cases, values that try to become SQL, and the
// result browser it loads.

#include "RecordsFixture.h"

#include "IniFile.h"
#include "Screenshot.h"
#include "ui_SearchHelper.h"
#include "ui_ui_SearchHelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

// Drives a search form against a real log database holding three known rows, and checks the
// condition text it builds and the rows that text finds. The fixture writes the layout file,
// inserts the rows, then hands the form its date fields, database and table, in that order,
// because the inputs are built when the table is set. Tests fill inputs found by object name, then
// either read the condition without running it or click the start control and wait for the result
// list. Tests that need another layout or table rewrite the file and set the table again.
class SearchHelperTest : public vq::test::RecordsTest
{
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        vq::IniFile(DataPath + u"短信发送表.ini"_s)
            .writeString(u"字段设置"_s, u"显示字段"_s, u"\"手机号码,机主姓名,提交时间,发送结果,段数\""_s);
        auto c = open(userFile(u"logs.mdb"_s));
        // The values are picked to tell conditions apart: two names hold "ab" in different case,
        // and 段数 is 3, 7 and 9. The third name is stored as x') or ('1'='1, its quotes doubled
        // only for this insert, so a search for that text has a real row to find.
        const QStringList rows{u"'13800000001', 'ab', '2024-05-01 08:00:00', 3"_s,
                               u"'13800000002', 'xAbx', '2024-05-02 23:59:59', 7"_s,
                               u"'13800000003', 'x'') or (''1''=''1', '2024-05-03 00:00:01', 9"_s};
        for (const QString &r : rows)
            vq::test::execute(*c, u"insert into 短信发送表(手机号码, 机主姓名, 提交时间, 段数) values("_s + r + u')');
        helper = std::make_unique<TUISearchHelper>();
        helper->DateFields() = {u"提交时间"_s};
        helper->Database = TVqDBHelper::Instance()->Logs();
        helper->SetTable(&LogTables(LT_SMSSENT));
        helper->BrowserPrototype = [](QWidget *owner) {
            auto *b = new TUIListBrowser(owner);
            b->DisplayFields() = {u"手机号码"_s, u"机主姓名"_s};
            return b;
        };
    }
    // Gives null when the field has no input or one of another widget class, so tests also use it
    // to check which kind of input a field got.
    template<typename T> T *input(const QString &field) { return helper->findChild<T *>(u"e_"_s + field); }
    void type(const QString &field, const QString &text) { input<QLineEdit>(field)->setText(text); }
    // The condition is rebuilt on each call, since Filter() returns what the last BuildFilter()
    // left.
    QString filter()
    {
        helper->BuildFilter();
        return helper->Filter();
    }
    // Returns the numbers in the order the list shows them, later rows first, so callers compare
    // order as well as content.
    QStringList search()
    {
        helper->ui->st_Start->click();
        EXPECT_TRUE(helper->Browser());
        EXPECT_TRUE(waitLoaded(*helper->Browser()));
        QStringList numbers;
        for (const TVqListItem &item : helper->Browser()->QueryResults())
            numbers.append(item.Value(u"手机号码"_s));
        return numbers;
    }
    // The option names after the table is set with these extra fields.
    QStringList optionsWithExtraFields(const QString &extFields)
    {
        // The table description is shared and outlives this form, so the extra fields are emptied
        // again as soon as SetTable has read them; otherwise they would reach later tests.
        LogTables(LT_SMSSENT).ExtFields.set(extFields);
        helper->SetTable(&LogTables(LT_SMSSENT));
        LogTables(LT_SMSSENT).ExtFields.set(QString());
        QStringList names;
        for (const auto &[name, check] : helper->Options())
            names.append(name);
        return names;
    }
    std::unique_ptr<TUISearchHelper> helper;
};

TEST_F(SearchHelperTest, OptionsFollowTheLayoutFileAndTypingChecksThem)
{
    QStringList names;
    for (const auto &[name, check] : helper->Options())
        names.append(name);
    EXPECT_EQ(names, (QStringList{u"手机号码"_s, u"机主姓名"_s, u"提交时间"_s, u"发送结果"_s, u"段数"_s}));
    EXPECT_TRUE(input<QDateEdit>(u"提交时间"_s));
    // A date field gets two edits, "e_" for the first day and "e2_" for the last.
    EXPECT_TRUE(helper->findChild<QDateEdit *>(u"e2_提交时间"_s));
    auto *check = helper->findChild<QCheckBox *>(u"cb_机主姓名"_s);
    type(u"机主姓名"_s, u"a"_s);
    EXPECT_TRUE(check->isChecked());
    type(u"机主姓名"_s, QString());
    EXPECT_FALSE(check->isChecked());
}

TEST_F(SearchHelperTest, WithoutALayoutFileEveryQueryableFieldIsAnOption)
{
    ASSERT_TRUE(QFile::remove(DataPath + u"短信发送表.ini"_s));
    helper->DisplayFields.clear(); // nor did its opener name any columns
    // The table's own fields come first, then the extra one, its brackets stripped from the name.
    EXPECT_EQ(optionsWithExtraFields(u"[所在部门]"_s), (QStringList{u"手机号码"_s, u"机主姓名"_s, u"短信类型"_s, u"发送内容"_s, u"提交时间"_s,
                                  u"发送结果"_s, u"定时时间"_s, u"短信模式"_s, u"段数"_s, u"所在部门"_s}));
    EXPECT_TRUE(input<QDateEdit>(u"提交时间"_s));
    // the inputs of the last option lie inside the scrolled panel
    QWidget *last = input<QLineEdit>(u"所在部门"_s);
    ASSERT_TRUE(last);
    EXPECT_LE(last->geometry().bottom(), helper->ui->p_KeysContents->height());
}

TEST_F(SearchHelperTest, ConditionsOfTheCases)
{
    // With no option checked the condition is empty, which the form runs as a search of the whole
    // table.
    EXPECT_EQ(filter(), QString());
    type(u"机主姓名"_s, u"ab"_s);
    EXPECT_EQ(filter(), u"(instr(1,LCase(机主姓名),LCase('ab'),0)<>0)"_s);
    helper->ui->rb_Exact->click();
    EXPECT_EQ(filter(), u"(机主姓名 = 'ab')"_s);
    helper->ui->rb_Fuzzy->click();

    // For a number field a leading operator is kept and the rest counts only if all of it is a
    // number; otherwise it becomes 0. So "<= 7" gives 段数<=7, while "=1 or 1=1" gives 段数=0 and not
    // 段数=1. Without an operator the test is for equality.
    struct Case
    {
        QString typed;
        QString condition;
    } cases[] = {
        {u"12x"_s, u"(段数 = 0)"_s},
        {u">5"_s, u"(段数>5)"_s},
        {u"<= 7"_s, u"(段数<=7)"_s},
        {u"<>-3.5"_s, u"(段数<>-3.5)"_s},
        {u"> 0); drop table 短信发送表; --"_s, u"(段数>0)"_s},
        {u"=1 or 1=1"_s, u"(段数=0)"_s},
        {u"5"_s, u"(段数 = 5)"_s},
    };
    for (const Case &c : cases) {
        type(u"段数"_s, c.typed);
        // The name typed earlier is still checked, so both conditions appear, joined by "and" in
        // the order of the options.
        EXPECT_EQ(filter(), u"(instr(1,LCase(机主姓名),LCase('ab'),0)<>0) and "_s + c.condition) << c.typed.toStdString();
    }
    // checked with an empty edit
    type(u"机主姓名"_s, QString());
    type(u"段数"_s, QString());
    helper->findChild<QCheckBox *>(u"cb_段数"_s)->setChecked(true);
    EXPECT_EQ(filter(), u"(段数 = 0)"_s);
    // Unchecked again so that the date condition below stands alone.
    helper->findChild<QCheckBox *>(u"cb_段数"_s)->setChecked(false);

    input<QDateEdit>(u"提交时间"_s)->setDate(QDate(2024, 5, 1));
    helper->findChild<QDateEdit *>(u"e2_提交时间"_s)->setDate(QDate(2024, 5, 2));
    helper->findChild<QCheckBox *>(u"cb_提交时间"_s)->setChecked(true);
    // The upper bound is the day after the last day chosen, so that day counts whole: a row of
    // 2024-05-02 23:59:59 is found, one of 2024-05-03 00:00:01 is not.
    EXPECT_EQ(filter(), u"(提交时间 >= '2024-05-01') and (提交时间 <= '2024-05-03')"_s);
}

TEST_F(SearchHelperTest, CustomFieldsGetAnEditAndASecondTableReplacesEveryInput)
{
    vq::IniFile(DataPath + u"短信发送表.ini"_s)
        .writeString(u"字段设置"_s, u"显示字段"_s, u"\"手机号码,\"所在 部门\",未列出\""_s);
    // An option needs both a place in the layout and a field behind it: "其他" is a field the layout
    // does not name, "未列出" a name with no field, and neither appears.
    EXPECT_EQ(optionsWithExtraFields(u"[所在 部门]\r\n[其他]"_s), (QStringList{u"手机号码"_s, u"所在 部门"_s}));
    // A date edit holds a line edit of its own, so a count of two also shows that the old date
    // inputs are gone, not just hidden.
    EXPECT_EQ(helper->findChildren<QLineEdit *>().size(), 2); // the first table's inputs are gone
    EXPECT_FALSE(input<QDateEdit>(u"提交时间"_s));
    type(u"所在 部门"_s, u"销'售"_s);
    // A field name with a space is put in brackets, and the quote inside the value is doubled.
    EXPECT_EQ(filter(), u"(instr(1,LCase([所在 部门]),LCase('销''售'),0)<>0)"_s);
}

TEST_F(SearchHelperTest, ValuesStayLiteralsWhenTheSearchRuns)
{
    EXPECT_EQ(search().size(), 3); // nothing checked: the whole table
    // Stays in force for the searches below. It is true of all three rows, so what they find
    // depends on the typed values alone.
    helper->ExtraFilter = u"段数 > 0"_s;
    type(u"机主姓名"_s, u"x') or ('1'='1"_s);
    // Only the row whose name is this very text; read as SQL, the value would not single it out.
    EXPECT_EQ(search(), QStringList{u"13800000003"_s});
    type(u"机主姓名"_s, u"AB"_s);
    EXPECT_EQ(search(), (QStringList{u"13800000002"_s, u"13800000001"_s}));
    type(u"段数"_s, u"> 0); delete from 短信发送表; --"_s);
    // The typed text shrinks to 段数>0, which both rows meet; the count of 3 further down shows that
    // nothing was deleted.
    EXPECT_EQ(search(), (QStringList{u"13800000002"_s, u"13800000001"_s}));
    type(u"机主姓名"_s, QString());
    type(u"段数"_s, u">5"_s);
    EXPECT_EQ(search(), (QStringList{u"13800000003"_s, u"13800000002"_s}));
    auto c = open(userFile(u"logs.mdb"_s));
    EXPECT_EQ(column(*c, u"select count(*) from 短信发送表"_s), QStringList{u"3"_s});
    // the browser is made once and reused
    TUIListBrowser *first = helper->Browser();
    search();
    EXPECT_EQ(helper->Browser(), first);
}

// A number typed as people write it finds the number as it is kept, in
// either mode; a piece of a number is looked for as typed.
TEST_F(SearchHelperTest, ANumberIsLookedForAsTheRecordsKeepIt)
{
    // In exact mode the condition is an equality, so the first and third cases succeed only if the
    // country prefix, spaces and dash are gone before the comparison. "0000003" is no whole number
    // and matches as the end of one row's number.
    const struct
    {
        QString typed;
        bool exact;
        QStringList found;
    } cases[] = {
        {u"+86 138 0000 0002"_s, true, {u"13800000002"_s}},
        {u"(0086)13800000003"_s, false, {u"13800000003"_s}},
        {u"086-13800000001"_s, true, {u"13800000001"_s}},
        {u"１３８ ００００ ０００２"_s, false, {u"13800000002"_s}},
        {u"0000003"_s, false, {u"13800000003"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        (c.exact ? helper->ui->rb_Exact : helper->ui->rb_Fuzzy)->click();
        type(u"手机号码"_s, c.typed);
        EXPECT_EQ(search(), c.found);
    }
}

// 成功 and 失败 of 发送结果 are the conditions the statistics and the
// browsers' boxes count by, per table: a refusal whose reason holds "成功"
// is a failure.
TEST_F(SearchHelperTest, SuccessAndFailureOfTheResultAreTheSharedConditions)
{
    auto c = open(userFile(u"logs.mdb"_s));
    // In each case the two lists together cover all four rows, so a result counted on both sides
    // or on neither fails the test.
    const struct
    {
        const char *name;
        LogTableIndex table;
        QString tableName;
        QStringList results; // of 13800000011 on
        QStringList succeeded, failed;
    } cases[] = {
        {"SMS", LT_SMSSENT, u"短信发送表"_s,
         {u"发送短信成功"_s, u"发送失败:余额不足"_s, u"发送失败:提交成功的号码已达上限"_s,
          u"发送失败:未收到应答:HTTP 504状态码:-1002(可能已送达)"_s},
         {u"13800000011"_s},
         {u"13800000012"_s, u"13800000013"_s, u"13800000014"_s}},
        {"MMS", LT_MMSSENT, u"彩信发送表"_s,
         {u"提交成功"_s, u"发送成功"_s, u"发送失败:提交成功的彩信已达上限"_s, u"发送失败:彩信文件过大"_s},
         {u"13800000011"_s, u"13800000012"_s},
         {u"13800000013"_s, u"13800000014"_s}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Written before SetTable below, which reads it; 发送结果 must be listed to get its check box
        // and combo box.
        vq::IniFile(DataPath + k.tableName + u".ini"_s)
            .writeString(u"字段设置"_s, u"显示字段"_s, u"\"手机号码,提交时间,发送结果\""_s);
        // Clears the rows SetUp put into the SMS table, which carry no result.
        vq::test::execute(*c, u"delete from "_s + k.tableName);
        for (int i = 0; i < k.results.size(); ++i)
            vq::test::execute(*c, u"insert into "_s + k.tableName + u"(手机号码, 提交时间, 发送结果) values('"_s
                                      + QString::number(13800000011LL + i) + u"', '2024-05-01 08:00:00', '"_s
                                      + k.results[i] + u"')"_s);
        // a search form of the table, with its own result list
        helper = std::make_unique<TUISearchHelper>();
        helper->DateFields() = {u"提交时间"_s};
        helper->Database = TVqDBHelper::Instance()->Logs();
        helper->SetTable(&LogTables(k.table));
        helper->BrowserPrototype = [](QWidget *owner) { return new TUIListBrowser(owner); };
        helper->findChild<QCheckBox *>(u"cb_发送结果"_s)->setChecked(true);
        for (const bool success : {true, false}) {
            SCOPED_TRACE(success ? "成功" : "失败");
            input<QComboBox>(u"发送结果"_s)->setCurrentText(success ? u"成功"_s : u"失败"_s);
            QStringList found = search();
            // The expected lists are ascending, whereas the browser has an order of its own.
            found.sort();
            EXPECT_EQ(found, success ? k.succeeded : k.failed);
        }
    }
}

using SearchHelperScreenshot = SearchHelperTest;

VQ_SCREENSHOT_TEST(SearchHelperScreenshot, SearchForm)
{
    type(u"机主姓名"_s, u"张"_s);
    input<QDateEdit>(u"提交时间"_s)->setDate(QDate(2024, 5, 1));
    helper->resize(330, 300);
    // Nothing here shows the form before this call, so the visibility check after it relies on the
    // screenshot helper having done so.
    vq::test::screenshot(helper.get(), u"search-helper"_s);
    EXPECT_TRUE(helper->isVisible());
}

} // namespace
