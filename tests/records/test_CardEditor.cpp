// SPDX-License-Identifier: GPL-3.0-or-later
// The contact editor's save, its messages and copies, the lunar birthday,
// and the custom-field manager's refusals and statements.

#include "AddressBookFixture.h"

#include "Operate.h"
#include "Screenshot.h"
#include "TabKeys.h"
#include "WaitUntil.h"
#include "WrittenNumbers.h"
#include "ui_CardEditor.h"
#include "ui_FieldsForm.h"
#include "ui_ui_CardEditor.h"
#include "ui_ui_FieldsForm.h"
#include "ut_Vorqline.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

class CardEditorTest : public vq::test::AddressBookTest
{
protected:
    void SetUp() override
    {
        AddressBookTest::SetUp();
        UpdateCardByMobile = u"否"_s;
        UpdateCardByName = u"否"_s;
        UpdateCardSame = false;
        EditorAddMode = 1;
        NewCardGroup.clear();
    }
    QStringList saveNew(const QString &name, const QString &mobile, const QString &group)
    {
        TVqCardEditor e;
        e.ui->e_Name->setText(name);
        e.ui->e_mobile->setText(mobile);
        e.ui->cb_Type->setEditText(group);
        e.ui->b_Save->click();
        QStringList texts;
        for (const auto &box : vq::TakeShownMessageBoxes())
            texts.append(box.text);
        return texts;
    }
};

TEST_F(CardEditorTest, SaveMessagesAndTheSameNumberInAGroup)
{
    groups({u"客户"_s});
    EXPECT_EQ(saveNew(u"甲"_s, u"12345"_s, u"客户"_s), QStringList{u"“12345”不是有效号码:只有5位数字,手机号码是11位"_s});
    EXPECT_EQ(saveNew(u"甲"_s, u"13900000001"_s, u"客户"_s), QStringList{u"保存记录成功。"_s});
    EXPECT_EQ(saveNew(u"乙"_s, u"13900000001"_s, u"客户"_s), QStringList{u"此分组下已存在相同的号码“13900000001”!"_s});
    // the number as it is kept, however it was written
    EXPECT_EQ(saveNew(u"乙"_s, u"+86 139-0000-0001"_s, u"客户"_s),
              QStringList{u"此分组下已存在相同的号码“13900000001”!"_s});
    EXPECT_EQ(saveNew(u"乙"_s, u"13900000001"_s, u"同事"_s), QStringList{u"保存记录成功。"_s});
    UpdateCardSame = true;
    EXPECT_EQ(saveNew(u"丙"_s, u"13900000001"_s, u"客户"_s), QStringList{u"保存记录成功。"_s});
    EXPECT_EQ(countIn(u"客户"_s), 2);
    // a typed group is kept as a group, its parents with it
    EXPECT_EQ(saveNew(u"丁"_s, u"13900000002"_s, u"新\\子组"_s), QStringList{u"保存记录成功。"_s});
    EXPECT_TRUE(groupRows().contains(u"新"_s));
    EXPECT_TRUE(groupRows().contains(u"新\\子组"_s));
    EXPECT_EQ(col(u"select count(1) from 名片信息表 where 录入时间 = 修改时间 and 录入时间 like '2%'"_s).value(0),
              u"4"_s);

    // editing a contact never meets the same-number test
    UpdateCardSame = false;
    EditorAddMode = 0;
    TVqCardEditor e;
    ASSERT_TRUE(e.Load(u"姓名 = '丙'"_s));
    EXPECT_FALSE(e.IsNew());
    EXPECT_TRUE(e.ui->l_Hint->isHidden());
    e.ui->e_Nickname->setText(u"小丙"_s);
    e.ui->b_Save->click();
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"保存记录成功。"_s);
    EXPECT_EQ(col(u"select 昵称 from 名片信息表 where 姓名 = '丙'"_s), QStringList{u"小丙"_s});
    EXPECT_TRUE(e.NewRecords().isEmpty());
}

// A number as people write it is read whole as every road reads it, and
// stored so: "08613800000027" is 13800000027; what reads as no mobile number
// is refused, named with why.
TEST_F(CardEditorTest, ANumberIsReadAsEveryRoadReadsItAndStoredSo)
{
    groups({u"客户"_s});
    int i = 0;
    for (const vq::test::WrittenNumber &f : vq::test::WrittenNumbers()) {
        SCOPED_TRACE(f.written.toStdString());
        const QString name = u"客户"_s + QString::number(++i);
        const QStringList said = saveNew(name, f.written, u"客户"_s);
        const QStringList stored = col(u"select 手机号码 from 名片信息表 where 姓名 = '"_s + name + u'\'');
        if (f.reads.isEmpty()) {
            ASSERT_EQ(said.size(), 1);
            EXPECT_TRUE(said.first().startsWith(u"“"_s + f.written.trimmed() + u"”不是有效号码:"_s)) << said.first().toStdString();
            EXPECT_TRUE(stored.isEmpty());
        } else {
            EXPECT_EQ(said, QStringList{u"保存记录成功。"_s});
            EXPECT_EQ(stored, QStringList{f.reads});
        }
    }
    EXPECT_GE(i, 30);
}

// The writings of the box that lost their end to its length: each is kept
// whole, or refused with the number and why; never a cut number saved.
TEST_F(CardEditorTest, ALongWritingIsKeptWholeOrRefusedNamed)
{
    groups({u"客户"_s});
    const struct
    {
        QString written;
        QString stored; // empty: refused with `said`
        QString said;
    } cases[] = {
        {u"(0086)13988880002"_s, u"13988880002"_s, u"保存记录成功。"_s},
        {u"+86 139 8888 0003"_s, u"13988880003"_s, u"保存记录成功。"_s},
        {u"086-13988880001"_s, u"13988880001"_s, u"保存记录成功。"_s},
        {u"＋８６ １３９ ８８８８ ０００４"_s, u"13988880004"_s, u"保存记录成功。"_s},
        {u"+86 (0)139-8888-0005"_s, u"13988880005"_s, u"保存记录成功。"_s},
        {u"+86 139 8888 00"_s, {}, u"“+86 139 8888 00”不是有效号码:+86之后只有9位数字,手机号码是11位"_s},
        {u"(0086)139888"_s, {}, u"“(0086)139888”不是有效号码:0086之后只有6位数字,手机号码是11位"_s},
        // a country code before too few digits is refused, never kept as a
        // number from "0" on
        {u"(0086)139888800"_s, {}, u"“(0086)139888800”不是有效号码:0086之后只有9位数字,手机号码是11位"_s},
        {u"086-139888800"_s, {}, u"“086-139888800”不是有效号码:086之后只有9位数字,手机号码是11位"_s},
        {u"0086 139-8888-40"_s, {}, u"“0086 139-8888-40”不是有效号码:0086之后只有9位数字,手机号码是11位"_s},
        // blanks around a number are no part of its writing
        {u"13988880009"_s + QString(59, u' '), u"13988880009"_s, u"保存记录成功。"_s},
        {u"139 8888 000A"_s, {}, u"“139 8888 000A”不是有效号码:含有“A”,号码只能由数字写成"_s},
        {u"  "_s, {}, u"不是有效号码:没有填写号码"_s},
        {u"0 "_s.repeated(33), {}, u"“"_s + u"0 "_s.repeated(32) + u"0”不是有效号码:号码的写法超过64个字符"_s},
        {u"0 "_s.repeated(200), {}, u"“"_s + u"0 "_s.repeated(127) + u"0”不是有效号码:号码的写法超过64个字符,可能不完整"_s},
    };
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        const QString name = u"长号"_s + QString::number(++i);
        EXPECT_EQ(saveNew(name, c.written, u"客户"_s), QStringList{c.said});
        const QStringList stored = col(u"select 手机号码 from 名片信息表 where 姓名 = '"_s + name + u'\'');
        EXPECT_EQ(stored, c.stored.isEmpty() ? QStringList{} : QStringList{c.stored});
    }

    // pasted, as a number copied from a sheet's padded cell comes
    QApplication::clipboard()->setText(u"13988880011"_s + QString(59, u' '));
    TVqCardEditor e;
    e.ui->e_Name->setText(u"粘贴"_s);
    e.ui->cb_Type->setEditText(u"客户"_s);
    e.ui->e_mobile->setFocus();
    QTest::keySequence(e.ui->e_mobile, QKeySequence::Paste);
    e.ui->b_Save->click();
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"保存记录成功。"_s);
    EXPECT_EQ(col(u"select 手机号码 from 名片信息表 where 姓名 = '粘贴'"_s), QStringList{u"13988880011"_s});
}

TEST_F(CardEditorTest, NewModeKeepsTheGroupForTheNextContact)
{
    NewCardGroup = u"同事"_s;
    TVqCardEditor e;
    EXPECT_TRUE(NewCardGroup.isEmpty());
    EXPECT_EQ(e.ui->cb_Type->currentText(), u"同事"_s);
    e.ui->e_Name->setText(u"甲"_s);
    e.ui->e_mobile->setText(u"13900000001"_s);
    e.ui->b_Save->click();
    EXPECT_EQ(e.NewRecords().size(), 1);
    EXPECT_TRUE(e.ui->e_Name->text().isEmpty());
    EXPECT_EQ(e.ui->cb_Type->currentText(), u"同事"_s);
    EXPECT_FALSE(e.ui->l_Hint->isHidden());
}

TEST_F(CardEditorTest, CopiesToTheSameNumberOrNameNeverWithAnEmptyKeyAndQuotesHold)
{
    card(u"O'Neil"_s, u"13900000001"_s, u"A"_s);
    card(u"别人"_s, u"13900000001"_s, u"B"_s);
    sql(u"insert into 名片信息表(姓名, 手机号码, 类别, 单位) values('', '13900000009', 'C', '原单位')"_s);
    sql(u"insert into 名片信息表(姓名, 手机号码, 类别, 单位) values('', '13900000008', 'C', '原单位')"_s);
    UpdateCardByMobile = u"是"_s;
    UpdateCardByName = u"是"_s;
    EditorAddMode = 0;
    {
        TVqCardEditor e;
        ASSERT_TRUE(e.Load(u"类别 = 'A'"_s));
        e.ui->e_Company->setText(u"新单位"_s);
        e.ui->b_Save->click();
        EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"保存记录成功。"_s);
    }
    EXPECT_EQ(col(u"select 姓名 & '/' & 单位 & '/' & 类别 from 名片信息表 where 手机号码 = '13900000001' order by 类别"_s),
              (QStringList{u"O'Neil/新单位/A"_s, u"O'Neil/新单位/B"_s}));
    // a nameless contact saved with the name copy on: the others without a
    // name keep their values
    {
        TVqCardEditor e;
        ASSERT_TRUE(e.Load(u"手机号码 = '13900000009'"_s));
        e.ui->e_Company->setText(u"只改我"_s);
        e.ui->b_Save->click();
    }
    EXPECT_EQ(col(u"select 单位 from 名片信息表 where 手机号码 = '13900000008'"_s), QStringList{u"原单位"_s});
}

TEST_F(CardEditorTest, LunarBirthdayFollowsACompleteSolarDate)
{
    TVqCardEditor e;
    e.ui->dt_yl->setText(u"1984-08-0"_s);
    EXPECT_TRUE(e.ui->dt_nl->text().isEmpty());
    e.ui->dt_yl->setText(u"1984-08-08"_s);
    EXPECT_EQ(e.ui->dt_nl->text(), vq::GetLunarDateStrings(QDate(1984, 8, 8)).value(1));
    EXPECT_FALSE(e.ui->dt_nl->text().isEmpty());
    e.ui->dt_yl->setText(u"1984-13-08"_s);
    EXPECT_EQ(e.ui->dt_nl->text(), vq::GetLunarDateStrings(QDate(1984, 8, 8)).value(1));
}

TEST_F(CardEditorTest, CustomFieldsAreRefusedOrAddedAndDroppedWithTheirRecords)
{
    const vq::db::TDBTable *table = &vq::db::BaseTables(vq::db::BT_CARDS);
    TVqFieldsForm form;
    onNextModal<TVqFieldsForm>([](TVqFieldsForm *d) { d->ui->b_Close->click(); });
    EXPECT_TRUE(form.Execute(table));
    struct Case
    {
        QString name;
        QString error;
    };
    const Case cases[] = {
        {u""_s, u"属性名不能为空"_s},        {u"1abc"_s, u"属性名不能以数字开头"_s},
        {u"a_b"_s, u"属性名“a_b”中含有非法字符：_(只能用汉字、字母和数字)"_s},
        {u"a b"_s, u"属性名“a b”中含有非法字符：空格(只能用汉字、字母和数字)"_s},
        {u"爱好2"_s, {}},                     {u"Hobby2"_s, {}},
        {u"HOBBY2"_s, u"属性名“Hobby2”已存在"_s},
    };
    for (const Case &c : cases) {
        form.ui->e_FieldName->setText(c.name);
        form.ui->b_AddField->click();
        const auto boxes = vq::TakeShownMessageBoxes();
        if (c.error.isEmpty())
            EXPECT_TRUE(boxes.isEmpty()) << c.name.toStdString();
        else
            EXPECT_EQ(boxes.value(0).text, c.error) << c.name.toStdString();
    }
    EXPECT_EQ(form.Fields(), (QStringList{u"爱好2"_s, u"Hobby2"_s}));
    EXPECT_EQ(table->ExtFieldNames(), (QStringList{u"爱好2"_s, u"Hobby2"_s}));
    EXPECT_EQ(col(u"select 字段名称 & '/' & 是否动态 & '/' & 字段类型 & '/' & 字段长度 from 字段控制表 order by 字段名称"_s),
              (QStringList{u"Hobby2/是/字符串/255"_s, u"爱好2/是/字符串/255"_s}));
    sql(u"insert into 名片信息表(姓名, 手机号码, 类别) values('甲', '13900000001', 'a')"_s);
    EXPECT_EQ(col(u"select 爱好2 from 名片信息表"_s), QStringList{QString()}) << "not null default ''";

    // delete asks also when no contact has a value
    form.ui->lb_DynamicFields->setCurrentRow(0);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    form.ui->b_DeleteField->click();
    const auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"有0条记录的\"爱好2\"属性值非空,要继续吗?"_s);
    EXPECT_EQ(boxes[0].caption, u"删除属性\"爱好2\""_s);
    EXPECT_EQ(form.Fields(), QStringList{u"Hobby2"_s});
    EXPECT_EQ(col(u"select 字段名称 from 字段控制表"_s), QStringList{u"Hobby2"_s});
    EXPECT_EQ(col(u"select count(1) from 名片信息表 where Hobby2 = ''"_s).value(0), u"1"_s);

    // the editor shows the custom fields in its list; Tab walks its rows
    form.ui->e_FieldName->setText(u"籍贯"_s);
    form.ui->b_AddField->click();
    TVqCardEditor e;
    EXPECT_TRUE(e.ContactFields().contains(u"Hobby2"_s));
    ASSERT_EQ(e.ui->vle_Contact->rowCount(), 2);
    e.ui->vle_Contact->setCurrentCell(0, 1);
    QTest::keyClick(e.ui->vle_Contact, Qt::Key_Tab);
    EXPECT_EQ(e.ui->vle_Contact->currentRow(), 1);
    QTest::keyClick(e.ui->vle_Contact, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(e.ui->vle_Contact->currentRow(), 0);
    e.ui->vle_Contact->item(1, 1)->setText(u"湖南"_s);
    e.ui->e_mobile->setText(u"13900000007"_s);
    e.ui->b_Save->click();
    EXPECT_EQ(col(u"select 籍贯 from 名片信息表 where 手机号码 = '13900000007'"_s), QStringList{u"湖南"_s});
}

// Tab moves the focus out of the 备注信息 box and types nothing into the
// note; in the 自定义属性 list it walks the values (also out of a value being
// typed, which it keeps) and past the last one leaves the list.
TEST_F(CardEditorTest, TabLeavesTheNoteAndTheCustomValues)
{
    sql(u"insert into 常量信息表(隶属目录, 常量取值) values('联系方式', 'QQ号码')"_s);
    sql(u"insert into 常量信息表(隶属目录, 常量取值) values('联系方式', '微信号')"_s);
    TVqCardEditor e;
    vq::test::activate(&e);
    e.ui->m_Memo->setPlainText(u"老客户"_s);
    vq::test::expectTabMovesOn(e.ui->m_Memo);

    QTableWidget *list = e.ui->vle_Contact;
    ASSERT_GE(list->rowCount(), 2);
    const int last = list->rowCount() - 1;
    e.ui->pc_Pages->setCurrentWidget(e.ui->ts_Contact);
    list->setFocus();
    list->setCurrentCell(last - 1, 1);
    list->editItem(list->item(last - 1, 1));
    QWidget *editor = QApplication::focusWidget();
    ASSERT_NE(editor, list);
    QTest::keyClicks(editor, u"12345"_s);
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(list->item(last - 1, 1)->text(), u"12345"_s);
    EXPECT_EQ(list->currentRow(), last);
    EXPECT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_FALSE(list->hasFocus()) << "past the last value the focus leaves the list";
    list->setFocus();
    list->setCurrentCell(0, 1);
    QTest::keyClick(list, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(list->hasFocus()) << "before the first value too";
    for (int r = 0; r <= last; ++r)
        EXPECT_FALSE(list->item(r, 1)->text().contains(u'\t'));
}

// 关闭 with typed text not saved asks first, 否 by default: 否 keeps the
// editor and the text, 是 closes and stores nothing. A saved or loaded
// contact closes unasked; one changed after it asks again.
TEST_F(CardEditorTest, ClosingWithTypedTextNotSavedAsksFirst)
{
    groups({u"客户"_s});
    const QString question = u"名片中输入的内容还没有保存,确实要关闭吗?"_s;
    // typed as an input method commits it
    const auto type = [](QWidget *box, const QString &text) {
        QTest::sendKeyEvent(QTest::Press, box, Qt::Key_unknown, text, Qt::NoModifier);
    };
    const auto closeAnswering = [](TVqCardEditor &e, std::optional<QMessageBox::StandardButton> answer) {
        if (answer)
            vq::PushMessageBoxAnswer(*answer);
        e.ui->b_Close->click();
        QStringList said;
        for (const auto &box : vq::TakeShownMessageBoxes())
            said.append(box.text + u'/' + box.caption);
        return said;
    };
    {
        TVqCardEditor e;
        e.show();
        type(e.ui->e_Name, u"王小明"_s);
        QTest::keyClicks(e.ui->e_mobile, u"13900000001"_s);
        EXPECT_EQ(closeAnswering(e, QMessageBox::No), QStringList{question + u"/编辑名片"_s});
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(e.ui->e_Name->text(), u"王小明"_s);
        e.ui->cb_Type->setEditText(u"客户"_s);
        e.ui->b_Save->click();
        EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"保存记录成功。"_s);
        EXPECT_EQ(closeAnswering(e, std::nullopt), QStringList());
        EXPECT_FALSE(e.isVisible());
    }
    {
        TVqCardEditor e;
        e.show();
        type(e.ui->e_Nickname, u"阿李"_s);
        EXPECT_EQ(closeAnswering(e, QMessageBox::Yes), QStringList{question + u"/编辑名片"_s});
        EXPECT_FALSE(e.isVisible());
    }
    EXPECT_EQ(col(u"select 姓名 from 名片信息表"_s), QStringList{u"王小明"_s});
    {
        EditorAddMode = 0;
        TVqCardEditor e;
        ASSERT_TRUE(e.Load(u"姓名 = '王小明'"_s));
        e.show();
        EXPECT_EQ(closeAnswering(e, std::nullopt), QStringList());
        EXPECT_FALSE(e.isVisible());
        e.show();
        type(e.ui->e_address, u"深圳"_s);
        EXPECT_EQ(closeAnswering(e, QMessageBox::No), QStringList{question + u"/编辑名片"_s});
        EXPECT_TRUE(e.isVisible());
    }
}

// A box whose column is shorter than what is typed or pasted into it says
// so and keeps the column's length; a postal code is six digits.
TEST_F(CardEditorTest, EveryLimitIsSaidWhenItCuts)
{
    struct Case
    {
        const char *box;
        int limit;
        QString said;
    };
    const Case cases[] = {
        {"e_Nickname", 20, u"昵称最多20个字,多出的没有录入"_s},
        {"e_zipcode", 6, u"邮政编码最多6个字,多出的没有录入"_s},
        {"e_Name", 150, u"姓名最多150个字,多出的没有录入"_s},
    };
    // the box is said once the key or the paste has ended
    const auto nextBox = [] {
        QList<vq::ShownMessageBox> shown;
        vq::test::waitUntil([&shown] {
            shown += vq::TakeShownMessageBoxes();
            return !shown.isEmpty();
        });
        return shown.size() == 1 ? shown[0].text : u"%1 boxes"_s.arg(shown.size());
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        TVqCardEditor e;
        e.show();
        auto *box = e.findChild<QLineEdit *>(QString::fromLatin1(c.box));
        ASSERT_NE(box, nullptr);
        QTest::keyClicks(box, QString(c.limit, u'9'));
        QApplication::processEvents();
        EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty()) << "up to the limit nothing is said";
        QTest::keyClicks(box, u"9"_s);
        EXPECT_EQ(nextBox(), c.said);
        EXPECT_EQ(box->text(), QString(c.limit, u'9'));
        // a paste past the limit too
        box->clear();
        QApplication::clipboard()->setText(QString(c.limit + 5, u'8'));
        box->paste();
        EXPECT_EQ(nextBox(), c.said);
        EXPECT_EQ(box->text(), QString(c.limit, u'8'));
        box->clear();
    }
    // a postal code of fewer digits, or not of digits, is not saved
    for (const QString &zip : {u"51800"_s, u"5180O0"_s}) {
        TVqCardEditor e;
        e.ui->e_Name->setText(u"甲"_s);
        e.ui->e_mobile->setText(u"13900000001"_s);
        e.ui->e_zipcode->setText(zip);
        e.ui->b_Save->click();
        EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"邮政编码“%1”不正确:邮政编码是6位数字"_s.arg(zip));
        EXPECT_TRUE(col(u"select 姓名 from 名片信息表"_s).isEmpty());
    }
    // a group of more than its column holds is not saved
    {
        TVqCardEditor e;
        e.ui->e_Name->setText(u"甲"_s);
        e.ui->e_mobile->setText(u"13900000001"_s);
        e.ui->cb_Type->setEditText(QString(256, u'组'));
        e.ui->b_Save->click();
        EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"分组名称过长:分组的完整路径最多255个字,现有256个字"_s);
        EXPECT_TRUE(col(u"select 姓名 from 名片信息表"_s).isEmpty());
    }
}

class CardEditorScreenshot : public CardEditorTest
{
};

VQ_SCREENSHOT_TEST(CardEditorScreenshot, ContactEditor)
{
    groups({u"同事"_s, u"同事\\研发部"_s, u"客户"_s});
    sql(u"insert into 常量信息表(隶属目录, 常量取值) values('职务', '工程师')"_s);
    sql(u"insert into 名片信息表(姓名, 昵称, 手机号码, 类别, 职务, 单位, 固定电话, 联系邮箱, 邮政编码, 联系地址, 阳历生日, 阴历生日, 备注信息) "
        u"values('张伟', '小伟', '13912345670', '同事\\研发部', '工程师', '星河科技有限公司', '0755-86001234', "
        u"'zhangwei@example.com', '518000', '深圳市南山区科技园南区8栋', '1988-08-08', '', '负责短信平台的接口开发')"_s);
    EditorAddMode = 0;
    TVqCardEditor e;
    ASSERT_TRUE(e.Load(u"姓名 = '张伟'"_s));
    e.ui->dt_nl->setText(vq::GetLunarDateStrings(QDate(1988, 8, 8)).value(1));
    e.show();
    QCoreApplication::processEvents();
    vq::test::screenshot(&e, u"contact-editor"_s);
}

} // namespace
