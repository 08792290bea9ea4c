// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the small dialogs of the address book, the phrase library and
// the birthday functions, and of the three search forms, each filled as a
// user meets it. Run by tools/screenshots.sh; here they also check that
// every one of them builds and lays out.

#include "AddressBookFixture.h"

#include "Screenshot.h"
#include "ui_AddGroupForm.h"
#include "ui_BrithdayDlg.h"
#include "ui_CardSearchHelper.h"
#include "ui_ErrorPhoneForm.h"
#include "ui_FieldsForm.h"
#include "ui_Form3.h"
#include "ui_Form6.h"
#include "ui_FrmGroupSelector.h"
#include "ui_MmsSentSearchHelper.h"
#include "ui_PhraseEditor.h"
#include "ui_SentSearchHelper.h"
#include "ui_ui_AddGroupForm.h"
#include "ui_ui_BrithdayDlg.h"
#include "ui_ui_ErrorPhoneForm.h"
#include "ui_ui_FieldsForm.h"
#include "ui_ui_Form3.h"
#include "ui_ui_Form6.h"
#include "ui_ui_FrmGroupSelector.h"
#include "ui_ui_PhraseEditor.h"
#include "ui_ui_SearchHelper.h"
#include "ut_Vorqline.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSplitter>

using namespace Qt::StringLiterals;

namespace {

// Fills each dialog with sample data, takes its picture and then checks one or two facts about its
// state. Tests that need stored groups, phrases or custom fields insert them before the dialog
// that reads them is opened. The search form tests reach their inputs through the check and input
// helpers, and the two sent-record forms share sentThisMonth. AppPath is redirected for the length
// of each test and put back afterwards.
class DialogScreenshots : public vq::test::AddressBookTest
{
protected:
    void SetUp() override
    {
        AddressBookTest::SetUp();
        // the reminder settings live in the test's own folder
        m_appPath = AppPath;
        AppPath = folder.path();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, so the base fixture cleans up with the original AppPath
        // in place.
        AppPath = m_appPath;
        AddressBookTest::TearDown();
    }
    void phraseCategories(const QStringList &names)
    {
        // The value goes in without quotes around it, so Q has to supply them. A backslash in a
        // name makes a subcategory, as in 节日\春节.
        for (const QString &n : names)
            sql(u"insert into 常量信息表(隶属目录, 常量取值) values('短语分类', "_s + vq::cards::Q(n) + u")"_s);
    }
    void phrase(const QString &category, const QString &text)
    {
        // Both values go into one arg call, which replaces the markers in a single pass; a % sign
        // inside a phrase is therefore not taken for a marker.
        sql(u"insert into 短语信息表(所属类别, 短语内容, 录入时间) values(%1, %2, '2026-12-01 09:30:00')"_s.arg(
            vq::cards::Q(category), vq::cards::Q(text)));
    }
    template<typename T> static T *input(TUISearchHelper &helper, const QString &field)
    {
        // The lookup is by widget type and by object name, e_ plus the field name. It gives null
        // when the form has no such input of that type, which SearchFormCards uses as a check.
        return helper.findChild<T *>(u"e_"_s + field);
    }
    static void check(TUISearchHelper &helper, const QString &field)
    {
        // A field the form does not offer is passed over silently, leaving its box unticked.
        for (const auto &[name, box] : helper.Options())
            if (name == field)
                box->setChecked(true);
    }
    // The sent records' search, from the first of the month up to today.
    static void sentThisMonth(TUISearchHelper &helper, const QString &picture)
    {
        check(helper, u"提交时间"_s);
        auto *from = input<QDateEdit>(helper, u"提交时间"_s);
        // A failed assertion here leaves this helper but not the test that called it.
        ASSERT_TRUE(from);
        // Just the start date is set; the end of the range stays as the form made it.
        from->setDate(QDate(2026, 12, 1));
        vq::test::screenshot(&helper, picture);
        EXPECT_TRUE(helper.isVisible());
    }
    QString m_appPath;
};

VQ_SCREENSHOT_TEST(DialogScreenshots, Form6GroupPicker)
{
    TVqForm6 picker;
    picker.ui->list_Menu->addItems(
        {u"同事"_s, u"同事\\研发部"_s, u"同事\\市场部"_s, u"客户"_s, u"客户\\重点客户"_s, u"亲友"_s});
    picker.FormCreate();
    // Rows count from 0, so row 4 of the list as added is 客户\重点客户.
    picker.ui->list_Menu->setCurrentRow(4);
    vq::test::screenshot(&picker, u"group-picker"_s);
    EXPECT_TRUE(picker.isVisible());
}

VQ_SCREENSHOT_TEST(DialogScreenshots, AddGroupForm)
{
    TAddGroupForm form;
    form.setWindowTitle(u"客户下创建分组"_s);
    form.ui->GroupName->setText(u"重点客户"_s);
    vq::test::screenshot(&form, u"add-group"_s);
    EXPECT_TRUE(form.isVisible());
}

VQ_SCREENSHOT_TEST(DialogScreenshots, FrmGroupSelector)
{
    // The groups must exist before the picker is built and shown, because the count of 4 at the
    // end is taken from what it loaded itself.
    groups({u"同事"_s, u"同事\\研发部"_s, u"客户"_s, u"亲友"_s});
    TFrmGroupSelector picker;
    picker.show();
    picker.ui->GroupSelector->setCurrentText(u"同事\\研发部"_s);
    vq::test::screenshot(&picker, u"contact-group-picker"_s);
    EXPECT_EQ(picker.ui->GroupSelector->count(), 4);
}

VQ_SCREENSHOT_TEST(DialogScreenshots, FieldsForm)
{
    const vq::db::TDBTable *table = &vq::db::BaseTables(vq::db::BT_CARDS);
    // A custom field takes two steps: the column in the card table and its description in 字段控制表.
    // Both are done here for each of the three names.
    for (const QString &name : {u"爱好"_s, u"客户等级"_s, u"微信号"_s}) {
        sql(u"alter table 名片信息表 add column %1 varchar(255) not null default ''"_s.arg(name));
        sql(u"insert into 字段控制表(隶属表名, 字段名称, 是否动态, 字段类型, 字段长度) "
            u"values('名片信息表', %1, '是', '字符串', 255)"_s.arg(vq::cards::Q(name)));
    }
    TVqFieldsForm form;
    bool pictured = false;
    // Execute does not return while the dialog is open, so the work on it is handed over
    // beforehand. The handler must end by closing the dialog, or the test would hang; the pictured
    // flag proves that it ran.
    onNextModal<TVqFieldsForm>([&pictured](TVqFieldsForm *d) {
        d->ui->lb_DynamicFields->setCurrentRow(1);
        d->ui->e_FieldName->setText(u"推荐人"_s);
        vq::test::screenshot(d, u"custom-fields"_s);
        pictured = true;
        d->ui->b_Close->click();
    });
    EXPECT_TRUE(form.Execute(table));
    EXPECT_TRUE(pictured);
    // 推荐人 was typed but not added, so the three fields created above remain the full count.
    EXPECT_EQ(form.Fields().size(), 3);
}

VQ_SCREENSHOT_TEST(DialogScreenshots, ErrorPhoneForm)
{
    // Four samples of different shapes: a landline with a hyphen, ten digits, eleven digits
    // starting with 2, and a five-digit service number. Each must take one line of the memo, and a
    // trailing line break would make a fifth block.
    TErrorPhoneForm form({u"'0755-26881234'"_s, u"'1380013800'"_s, u"'23800138000'"_s, u"'10086'"_s});
    vq::test::screenshot(&form, u"invalid-numbers"_s);
    EXPECT_EQ(form.ui->Memo1->blockCount(), 4);
}

VQ_SCREENSHOT_TEST(DialogScreenshots, PhraseListBrowser)
{
    phraseCategories({u"问候"_s, u"节日"_s, u"节日\\春节"_s, u"通知"_s});
    phrase(u"问候"_s, u"早上好！祝您今天工作顺利。"_s);
    phrase(u"问候"_s, u"天气转凉，注意添衣保暖。"_s);
    phrase(u"节日"_s, u"中秋快乐，阖家团圆！"_s);
    phrase(u"节日\\春节"_s, u"新年快乐，万事如意！"_s);
    phrase(u"通知"_s, u"您的订单已发货，请注意查收。"_s);
    TVqPhraseListBrowser browser;
    browser.Load(QString());
    // Loading finishes after Load has returned, so the picture and the row count have to wait for
    // it.
    ASSERT_TRUE(waitLoaded(browser));
    // as the main window shows it: the category tree in the navigation pane
    QSplitter window;
    window.setWindowTitle(u"常用短语"_s);
    QWidget *tree = browser.NavigateBar;
    tree->setParent(&window);
    tree->show();
    window.addWidget(tree);
    browser.setParent(&window);
    window.addWidget(&browser);
    // 180 + 560 matches the window width of 740 set next.
    window.setSizes({180, 560});
    window.resize(740, 420);
    // Expanded so that 春节 shows under 节日.
    browser.GroupTree()->Tree()->expandAll();
    vq::test::screenshot(&window, u"PhraseListBrowser"_s);
    EXPECT_EQ(browser.RowCount(), 5);
    // The browser lives on the stack and the splitter, declared later, is destroyed first. Left as
    // its child, the browser would be deleted by the splitter and then destroyed again; the tree
    // goes back to the browser for the same order of cleanup.
    browser.setParent(nullptr);
    tree->setParent(&browser);
}

VQ_SCREENSHOT_TEST(DialogScreenshots, PhraseEditor)
{
    // The categories are stored before the editor is built, so that 节日 can be among its choices.
    phraseCategories({u"问候"_s, u"节日"_s, u"通知"_s});
    TVqPhraseEditor editor;
    editor.ui->cb_PhraseClass->setCurrentText(u"节日"_s);
    editor.ui->m_Content->setPlainText(u"春节将至，祝您和家人新春快乐，身体健康，万事如意！"_s);
    vq::test::screenshot(&editor, u"phrase-editor"_s);
    EXPECT_EQ(editor.ui->l_PhraseClass->text(), u"所属类别"_s);
}

VQ_SCREENSHOT_TEST(DialogScreenshots, BirthdaySearch)
{
    TVqBrithdayDlg dialog;
    dialog.ui->dtp_YangliBegin->setDate(QDate(2026, 12, 1));
    dialog.ui->dtp_YangliEnd->setDate(QDate(2026, 12, 31));
    vq::test::screenshot(&dialog, u"birthday-search"_s);
    // The test never writes to this field; its 31 has to come from the dialog.
    EXPECT_EQ(dialog.ui->edt_Yinli->text(), u"31"_s);
}

VQ_SCREENSHOT_TEST(DialogScreenshots, BirthdayReminder)
{
    TForm3 dialog;
    dialog.ui->r_Open->setChecked(true);
    dialog.ui->editDay->setText(u"3"_s);
    dialog.ui->rg_type_1->setChecked(true);
    vq::test::screenshot(&dialog, u"birthday-reminder"_s);
    // The radio button is reported as a number, here 1 for rg_type_1.
    EXPECT_EQ(dialog.TypeIndex(), 1);
}

VQ_SCREENSHOT_TEST(DialogScreenshots, SearchFormCards)
{
    TVqCardSearchHelper helper;
    check(helper, u"姓名"_s);
    input<QLineEdit>(helper, u"姓名"_s)->setText(u"张"_s);
    check(helper, u"类别"_s);
    input<QLineEdit>(helper, u"类别"_s)->setText(u"客户"_s);
    vq::test::screenshot(&helper, u"search-cards"_s);
    // The form must offer no text input for the record number.
    EXPECT_FALSE(input<QLineEdit>(helper, u"记录编号"_s));
}

VQ_SCREENSHOT_TEST(DialogScreenshots, SearchFormSentSms)
{
    TVqSentSearchHelper helper;
    check(helper, u"手机号码"_s);
    input<QLineEdit>(helper, u"手机号码"_s)->setText(u"138"_s);
    sentThisMonth(helper, u"search-sent-sms"_s);
}

VQ_SCREENSHOT_TEST(DialogScreenshots, SearchFormSentMms)
{
    TVqMmsSentSearchHelper helper;
    sentThisMonth(helper, u"search-sent-mms"_s);
}

} // namespace
