// SPDX-License-Identifier: GPL-3.0-or-later
// The contact search, the solar and lunar birthday searches and the
// reminder settings.

#include "AddressBookFixture.h"

#include "IniFile.h"
#include "Operate.h"
#include "ShellServices.h"
#include "ui_BrithdayDlg.h"
#include "ui_CardListBrowser.h"
#include "ui_CardSearchHelper.h"
#include "ui_Form3.h"
#include "ui_ui_BrithdayDlg.h"
#include "ui_ui_Form3.h"
#include "ui_ui_SearchHelper.h"
#include "ut_Vorqline.h"

#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Runs the birthday dialogs, the reminder settings and the contact search against the test's own
// database. BirthdayMain takes the main window's place and keeps the conditions a dialog reports;
// found() then puts such a condition into a query, so the tests compare the contacts found and not
// just the wording. BirthdayTest registers that object for the length of a test and points AppPath
// at the test's folder.
class BirthdayMain : public vq::IMainFormServices
{
public:
    QString yangLi, yinLi, yangYin;
    QWidget *MainWidget() override { return nullptr; }
    int CheckDBThreadStat() override { return 3; }
    void SetDBStart(std::shared_ptr<vq::db::TDBThread>) override {}
    void StartDBThreadIfIdle() override {}
    void GetUserInfoBegin() override {}
    void ReloadDefaultGroupTree() override {}
    void ShowBirthdayResult(const QString &a, const QString &b, const QString &c) override
    {
        yangLi = a;
        yinLi = b;
        yangYin = c;
    }
    void AddNestForm(QWidget *, QWidget *) override {}
};

class BirthdayTest : public vq::test::AddressBookTest
{
protected:
    void SetUp() override
    {
        AddressBookTest::SetUp();
        vq::SetVqMainForm(&main);
        // the settings file in the test's own folder, never one that other
        // test processes share
        m_appPath = AppPath;
        AppPath = folder.path();
    }
    void TearDown() override
    {
        AppPath = m_appPath;
        // The registered object is a member of this fixture, so it must be unregistered before the
        // fixture is destroyed.
        vq::SetVqMainForm(nullptr);
        AddressBookTest::TearDown();
    }
    QString m_appPath;
    // Every contact gets the same mobile number and group, so only the name tells them apart.
    // Tests pass {} for a calendar they do not use.
    void born(const QString &name, const QString &solar, const QString &lunar)
    {
        sql(u"insert into 名片信息表(姓名, 手机号码, 类别, 阳历生日, 阴历生日) values(%1, '13900000001', 'a', %2, %3)"_s.arg(
            vq::cards::Q(name), vq::cards::Q(solar), vq::cards::Q(lunar)));
    }
    QStringList found(const QString &condition)
    {
        QStringList names = col(u"select 姓名 from 名片信息表 where "_s + condition);
        // The query sets no order, so names are sorted by character code; expected lists must be
        // written that way, 元 before 冬 before 夏.
        names.sort();
        return names;
    }
    BirthdayMain main;
};

TEST_F(BirthdayTest, SolarRangesIncludingOneAcrossTheYearsEnd)
{
    born(u"冬"_s, u"1990-12-30"_s, {});
    born(u"元"_s, u"1991-01-02"_s, {});
    born(u"夏"_s, u"1985-06-15"_s, {});
    struct Case
    {
        QDate from, to;
        QStringList names;
    };
    // Birth years play no part, only month and day. The first range wraps from 12-28 to 01-05:
    // 12-30 lies after its start and 01-02 before its end, while 06-15 is in neither piece. The
    // last range wraps from 07-01 to 06-30 and so takes in the whole year.
    const Case cases[] = {
        {QDate(2026, 12, 28), QDate(2027, 1, 5), {u"元"_s, u"冬"_s}},
        {QDate(2026, 6, 1), QDate(2026, 6, 30), {u"夏"_s}},
        {QDate(2026, 1, 1), QDate(2026, 1, 1), {}},
        // more than a year: every birthday, though 03-01…04-01 holds none
        {QDate(2026, 3, 1), QDate(2027, 4, 1), {u"元"_s, u"冬"_s, u"夏"_s}},
        {QDate(2026, 7, 1), QDate(2027, 6, 30), {u"元"_s, u"冬"_s, u"夏"_s}},
    };
    for (const Case &c : cases) {
        TVqBrithdayDlg dialog;
        dialog.ui->dtp_YangliBegin->setDate(c.from);
        dialog.ui->dtp_YangliEnd->setDate(c.to);
        dialog.ui->b_yangli->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(main.yangYin, u"0"_s);
        EXPECT_EQ(found(main.yangLi), c.names) << main.yangLi.toStdString();
    }
    // The last five characters of 1985-06-15 are 06-15; with zero-padded parts, comparing them as
    // text gives calendar order.
    EXPECT_EQ(TVqBrithdayDlg::SolarCondition(u"06-01"_s, u"06-30"_s),
              u"right(阳历生日,5) >='06-01' and right(阳历生日,5) <='06-30'"_s);
}

TEST_F(BirthdayTest, LunarSearchByNameOrMonthDayForTheNextDays)
{
    const QDate today = QDate::currentDate();
    // The contacts store different strings of the lunar date, value(1) or value(0), and the search
    // has to find both. Days 31 and 40 lie on either side of the default span's end.
    born(u"今天名"_s, {}, vq::GetLunarDateStrings(today).value(1));
    born(u"三天后数"_s, {}, vq::GetLunarDateStrings(today.addDays(3)).value(0));
    born(u"三十一天后"_s, {}, vq::GetLunarDateStrings(today.addDays(31)).value(1));
    born(u"四十天后"_s, {}, vq::GetLunarDateStrings(today.addDays(40)).value(1));
    TVqBrithdayDlg dialog;
    EXPECT_EQ(dialog.ui->edt_Yinli->text(), u"31"_s);
    EXPECT_EQ(dialog.ui->dtp_YangliEnd->date(), today.addDays(31));
    dialog.ui->b_Yinli->click();
    EXPECT_EQ(main.yangYin, u"1"_s);
    EXPECT_EQ(found(main.yinLi), (QStringList{u"三十一天后"_s, u"三天后数"_s, u"今天名"_s}));

    TVqBrithdayDlg zero;
    // A count of 0 still covers today itself.
    zero.ui->edt_Yinli->setText(u"0"_s);
    zero.ui->b_Yinli->click();
    EXPECT_EQ(found(main.yinLi), QStringList{u"今天名"_s});

    // only digits go in; an empty count is refused
    TVqBrithdayDlg empty;
    empty.ui->edt_Yinli->clear();
    QTest::keyClicks(empty.ui->edt_Yinli, u"a1-"_s);
    EXPECT_EQ(empty.ui->edt_Yinli->text(), u"1"_s);
    // The 1 typed above would be a valid count, so the field is emptied again before the refusal
    // is tried.
    empty.ui->edt_Yinli->clear();
    empty.ui->b_Yinli->click();
    EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"无效数字"_s);
    EXPECT_NE(empty.result(), QDialog::Accepted);
}

TEST_F(BirthdayTest, ReminderSettingsReadAndWriteTheirSection)
{
    // Stops the test before anything is written if the settings file lies outside its own folder.
    ASSERT_TRUE(ClientIniFileName().startsWith(folder.path()));
    {
        // With no settings saved yet, the dialog shows its defaults: closed, 0 days, first type.
        TForm3 dialog;
        EXPECT_TRUE(dialog.ui->r_Close->isChecked());
        EXPECT_EQ(dialog.ui->editDay->text(), u"0"_s);
        EXPECT_TRUE(dialog.ui->rg_type_0->isChecked());
        dialog.ui->r_Open->setChecked(true);
        dialog.ui->editDay->setText(u"x"_s);
        dialog.ui->b_Ok->click();
        EXPECT_EQ(vq::TakeShownMessageBoxes().value(0).text, u"无效数字"_s);
        dialog.ui->editDay->setText(u"3"_s);
        dialog.ui->rg_type_1->setChecked(true);
        // Must be set up before Execute, which does not return until its dialog closes; the timer
        // fires inside that dialog's event loop and fills it in.
        onNextModal<TForm3>([](TForm3 *d) {
            d->ui->r_Open->setChecked(true);
            d->ui->editDay->setText(u"3"_s);
            d->ui->rg_type_1->setChecked(true);
            d->ui->b_Ok->click();
        });
        EXPECT_TRUE(TForm3::Execute(nullptr));
    }
    vq::IniFile ini(ClientIniFileName());
    EXPECT_EQ(ini.readString(u"生日提醒"_s, u"状态"_s), u"Open"_s);
    EXPECT_EQ(ini.readString(u"生日提醒"_s, u"提前天数"_s), u"3"_s);
    EXPECT_EQ(ini.readString(u"生日提醒"_s, u"提醒类型"_s), u"1"_s);
    // A fresh dialog proves the values are read back from the file and not kept in the earlier
    // one.
    TForm3 again;
    EXPECT_TRUE(again.ui->r_Open->isChecked());
    EXPECT_EQ(again.ui->editDay->text(), u"3"_s);
    EXPECT_TRUE(again.ui->rg_type_1->isChecked());
}

TEST_F(BirthdayTest, ContactSearchNeverOffersTheIdAndOpensAnAddressBook)
{
    // Written before the helper is made, with the id among the fields to display, so its absence
    // from the options is the helper's doing.
    vq::IniFile(DataPath + u"名片信息表.ini"_s)
        .writeString(u"字段设置"_s, u"显示字段"_s, u"\"记录编号,姓名,手机号码\""_s);
    born(u"张三"_s, {}, {});
    TVqCardSearchHelper helper;
    QStringList names;
    for (const auto &[name, check] : helper.Options())
        names.append(name);
    EXPECT_EQ(names, (QStringList{u"姓名"_s, u"手机号码"_s}));
    helper.findChild<QLineEdit *>(u"e_姓名"_s)->setText(u"张"_s);
    helper.ui->st_Start->click();
    auto *book = qobject_cast<TUIListBrowser *>(helper.Browser());
    ASSERT_TRUE(book);
    EXPECT_TRUE(dynamic_cast<TVqCardListBrowser *>(book));
    ASSERT_TRUE(waitLoaded(*book));
    EXPECT_EQ(book->RowCount(), 1);
}

// A search lists rows of any group: its caption names no group, though a
// group was chosen in the tree before it.
TEST_F(BirthdayTest, AContactSearchNamesNoGroupOfTheTree)
{
    vq::IniFile(DataPath + u"名片信息表.ini"_s)
        .writeString(u"字段设置"_s, u"显示字段"_s, u"\"记录编号,姓名,手机号码\""_s);
    groups({u"同事"_s, u"客户"_s});
    card(u"甲"_s, u"13900000001"_s, u"同事"_s);
    card(u"乙"_s, u"13900000002"_s, u"客户"_s);
    TVqCardSearchHelper helper;
    // Started with no field filled in, just to open the browser whose tree is used next.
    helper.ui->st_Start->click();
    auto *book = dynamic_cast<TVqCardListBrowser *>(helper.Browser());
    ASSERT_TRUE(book);
    ASSERT_TRUE(waitLoaded(*book));
    book->GroupTree()->Load();
    ASSERT_TRUE(book->GroupTree()->SelectPath(u"同事"_s));
    ASSERT_TRUE(waitLoaded(*book));
    // Makes sure the caption does name a group first; otherwise the last check would prove
    // nothing.
    ASSERT_EQ(book->CaptionText(), u"组: 同事(共1条符合条件的记录)"_s);

    // This number belongs to 乙 in 客户 while 同事 is still selected, so finding it also shows that the
    // search is not limited to the chosen group.
    helper.findChild<QLineEdit *>(u"e_手机号码"_s)->setText(u"13900000002"_s);
    helper.ui->st_Start->click();
    ASSERT_TRUE(waitLoaded(*book));
    ASSERT_EQ(book->RowCount(), 1);
    EXPECT_EQ(book->GetItem(0)->Value(u"姓名"_s), u"乙"_s);
    EXPECT_EQ(book->CaptionText(), u"搜索结果(共1条符合条件的记录)"_s);
}

} // namespace
