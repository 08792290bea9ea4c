// SPDX-License-Identifier: GPL-3.0-or-later
// The columns of the address book: custom column names that a statement
// would read as SQL words (refused when made, and a stored file that holds
// one still lists, searches, edits and drops it), every fixed column known
// to the editor and the imports, and a user's own column that meets a
// fixed column of the same name.

#include "AddressBookFixture.h"

#include "CardImport.h"
#include "db_Base.h"
#include "ui_CardEditor.h"
#include "ui_CardListBrowser.h"
#include "ui_CardSearchHelper.h"
#include "ui_FieldsForm.h"
#include "ui_ui_CardEditor.h"
#include "ui_ui_FieldsForm.h"
#include "ui_ui_SearchHelper.h"
#include "ut_Vorqline.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace {

// Columns the program keeps by itself: neither the editor nor the imports
// carry them. A new column belongs here only when no user ever types it.
const QStringList ProgramKeptColumns = {u"记录编号"_s, u"录入时间"_s, u"修改时间"_s, u"生日提醒"_s};

class ContactColumnsTest : public vq::test::AddressBookTest
{
protected:
    void SetUp() override
    {
        AddressBookTest::SetUp();
        UpdateCardByMobile = u"否"_s;
        UpdateCardByName = u"否"_s;
        UpdateCardSame = false;
        NewCardGroup.clear();
    }
    void TearDown() override
    {
        // the next test's file has no custom columns
        cards()->ExtFields.set(QString());
        AddressBookTest::TearDown();
    }
    // The columns the editor and the imports carry, in the schema's order.
    static QStringList userColumns()
    {
        QStringList out;
        for (const vq::db::TDBTableField &field : cards()->Fields)
            if (!ProgramKeptColumns.contains(field.Name))
                out.append(field.Name);
        return out;
    }
    // A column made the way the custom-field window made it before names
    // were checked, with its row in "字段控制表": what such a stored file holds.
    void storedCustomColumn(const QString &name)
    {
        sql(u"alter table 名片信息表 add column ["_s + name + u"] varchar(255) not null default ''"_s);
        sql(u"insert into 字段控制表(隶属表名, 字段名称, 是否动态, 字段类型, 字段长度) values('名片信息表', "_s +
            vq::cards::Q(name) + u", '是', '字符串', 255)"_s);
    }
    // The program's next start over the same files.
    static void restart() { vq::db::TVqDBHelper::Instance()->Start(); }

    QStringList fieldsFormAdd(TVqFieldsForm &form, const QString &name)
    {
        form.ui->e_FieldName->setText(name);
        form.ui->b_AddField->click();
        return shownTexts();
    }
    // Deletes the named custom field in the window, answering Yes.
    QStringList fieldsFormDelete(TVqFieldsForm &form, const QString &name)
    {
        const auto found = form.ui->lb_DynamicFields->findItems(name, Qt::MatchExactly);
        if (found.isEmpty())
            return {u"not listed: "_s + name};
        form.ui->lb_DynamicFields->setCurrentItem(found.first());
        vq::PushMessageBoxAnswer(QMessageBox::Yes);
        form.ui->b_DeleteField->click();
        return shownTexts();
    }
    // The numbers listed under "所有联系人" of a new address book.
    QStringList listedNumbers(const QString &column = {}, QStringList *values = nullptr)
    {
        TVqCardListBrowser book;
        book.GroupTree()->Load();
        book.GroupTree()->Tree()->setCurrentItem(book.GroupTree()->FirstNode());
        EXPECT_TRUE(waitLoaded(book));
        QStringList numbers;
        for (const TVqListItem &item : book.QueryResults()) {
            numbers.append(item.Value(u"手机号码"_s));
            if (values)
                values->append(item.Value(column));
        }
        numbers.sort();
        return numbers;
    }
    // The numbers the contact search finds with `text` typed for `column`.
    QStringList searched(const QString &column, const QString &text)
    {
        // no layout file: every column is offered
        QFile::remove(TUIListBrowser::TableLayoutFile(*cards()));
        TVqCardSearchHelper helper;
        helper.SetTable(cards());
        helper.BrowserPrototype = [](QWidget *owner) { return new TUIListBrowser(owner); };
        auto *edit = helper.findChild<QLineEdit *>(u"e_"_s + column);
        if (!edit)
            return {u"no option: "_s + column};
        edit->setText(text);
        helper.ui->st_Start->click();
        QStringList numbers;
        if (!helper.Browser() || !waitLoaded(*helper.Browser()))
            return {u"no result"_s};
        for (const TVqListItem &item : helper.Browser()->QueryResults())
            numbers.append(item.Value(u"手机号码"_s));
        return numbers;
    }
    static int customRow(TVqCardEditor &e, const QString &name)
    {
        for (int r = 0; r < e.ui->vle_Contact->rowCount(); ++r)
            if (e.ui->vle_Contact->item(r, 0)->text() == name)
                return r;
        return -1;
    }
};

TEST_F(ContactColumnsTest, NamesLikeSqlWordsOrTheTablesOwnAreRefusedWithTheirReason)
{
    card(u"甲"_s, u"13900000001"_s, u"客户"_s);
    card(u"乙"_s, u"13900000002"_s, u"客户"_s);
    card(u"丙"_s, u"13900000003"_s, u"同事"_s);
    const QStringList all{u"13900000001"_s, u"13900000002"_s, u"13900000003"_s};

    // Made now: every name a statement would read as a word of its own, or
    // that the table has, is refused with its reason; nothing is made.
    struct Made
    {
        QString name;
        QString message;
    };
    const QString word = u"属性名不能使用数据库保留字"_s;
    const Made made[] = {
        {u"select"_s, word}, {u"order"_s, word},  {u"like"_s, word},   {u"from"_s, word},
        {u"group"_s, word},  {u"rowid"_s, word},  {u"ROWID"_s, word},  {u"oid"_s, word},
        {u"null"_s, word},   {u"True"_s, word},   {u"key"_s, word},    {u"姓名"_s, u"属性名“姓名”已存在"_s},
        {u"手机号码"_s, u"属性名“手机号码”已存在"_s},        {u"selection"_s, {}}, {u"排序"_s, {}},
    };
    {
        TVqFieldsForm form;
        onNextModal<TVqFieldsForm>([](TVqFieldsForm *d) { d->ui->b_Close->click(); });
        form.Execute(cards());
        for (const Made &m : made) {
            const QStringList shown = fieldsFormAdd(form, m.name);
            EXPECT_EQ(shown, m.message.isEmpty() ? QStringList() : QStringList{m.message}) << m.name.toStdString();
        }
        EXPECT_EQ(form.Fields(), (QStringList{u"selection"_s, u"排序"_s}));
    }
    EXPECT_EQ(col(u"select 字段名称 from 字段控制表 order by 字段名称"_s), (QStringList{u"selection"_s, u"排序"_s}));
    EXPECT_EQ(listedNumbers(), all);
}

// Stored before names were checked: a file holding such columns, each with
// values, opens at the next start and works in every command.
TEST_F(ContactColumnsTest, AStoredFileHoldingColumnsNamedLikeSqlWordsListsSearchesEditsAndDropsThem)
{
    card(u"甲"_s, u"13900000001"_s, u"客户"_s);
    card(u"乙"_s, u"13900000002"_s, u"客户"_s);
    card(u"丙"_s, u"13900000003"_s, u"同事"_s);
    const QStringList all{u"13900000001"_s, u"13900000002"_s, u"13900000003"_s};
    const QStringList stored{u"select"_s, u"order"_s, u"like"_s, u"from"_s, u"group"_s, u"rowid"_s, u"null"_s, u"true"_s};
    for (const QString &name : stored) {
        storedCustomColumn(name);
        sql(u"update 名片信息表 set ["_s + name + u"] = '"_s + name + u"-甲' where 姓名 = '甲'"_s);
    }
    restart();
    QStringList ext = cards()->ExtFieldNames(), expected = stored;
    ext.sort();
    expected.sort();
    EXPECT_EQ(ext, expected);
    // a column named rowid hides no row key
    {
        auto access = vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
        QString key, keyName;
        EXPECT_TRUE(access->Engine()->GetTablePrimaryKey(u"名片信息表"_s, key, keyName));
        EXPECT_EQ(key.trimmed(), u"记录编号"_s);
    }

    for (const QString &name : stored) {
        SCOPED_TRACE(name.toStdString());
        QStringList values;
        EXPECT_EQ(listedNumbers(name, &values), all);
        values.sort();
        EXPECT_EQ(values, (QStringList{QString(), QString(), name + u"-甲"_s}));
        EXPECT_EQ(searched(name, name + u"-甲"_s), QStringList{u"13900000001"_s});

        // edit a contact: its custom value and a fixed one
        EditorAddMode = 0;
        TVqCardEditor e;
        ASSERT_TRUE(e.Load(u"姓名 = '乙'"_s));
        const int row = customRow(e, name);
        ASSERT_GE(row, 0);
        e.ui->vle_Contact->item(row, 1)->setText(name + u"-乙"_s);
        e.ui->e_Nickname->setText(u"小乙"_s);
        e.ui->b_Save->click();
        EXPECT_EQ(shownTexts(), QStringList{u"保存记录成功。"_s});
        EXPECT_EQ(col(u"select ["_s + name + u"] & '/' & 昵称 from 名片信息表 where 姓名 = '乙'"_s),
                  QStringList{name + u"-乙/小乙"_s});
    }

    // and each column can be deleted, the contacts staying
    {
        TVqFieldsForm form;
        onNextModal<TVqFieldsForm>([](TVqFieldsForm *d) { d->ui->b_Close->click(); });
        form.Execute(cards());
        for (const QString &name : stored)
            EXPECT_EQ(fieldsFormDelete(form, name), QStringList{u"有2条记录的\""_s + name + u"\"属性值非空,要继续吗?"_s})
                << name.toStdString();
        EXPECT_TRUE(form.Fields().isEmpty());
    }
    restart();
    QStringList columns;
    vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->Engine()->GetTableFields(u"名片信息表"_s, columns);
    for (const QString &name : stored)
        EXPECT_FALSE(columns.contains(name, Qt::CaseInsensitive)) << name.toStdString();
    EXPECT_EQ(listedNumbers(), all);
    EXPECT_EQ(col(u"select 昵称 from 名片信息表 where 姓名 = '乙'"_s), QStringList{u"小乙"_s});

    // a column of such a name that "字段控制表" does not list goes at the
    // next start like any other, and the start goes on
    sql(u"alter table 名片信息表 add column [where] varchar(255) not null default ''"_s);
    EXPECT_NO_THROW(restart());
    columns.clear();
    vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->Engine()->GetTableFields(u"名片信息表"_s, columns);
    EXPECT_FALSE(columns.contains(u"where"_s, Qt::CaseInsensitive));
    EXPECT_EQ(listedNumbers(), all);
}

TEST_F(ContactColumnsTest, ACustomColumnTakesPartInTheMappingImportUnderAnyName)
{
    // a stored column named like an SQL word, mapped by the import
    storedCustomColumn(u"order"_s);
    storedCustomColumn(u"select"_s);
    restart();
    vq::cards::ImportPlan plan;
    plan.Map = {{u"手机号码"_s, 0}, {u"order"_s, 1}, {u"select"_s, 1}, {u"姓名"_s, 2}};
    plan.TargetGroup = u"客户"_s;
    auto access = vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    const auto result = vq::cards::ImportRows(
        *access, QList<QStringList>{{u"13900000001"_s, u"一号"_s, u"甲"_s}, {u"13900000002"_s, u"二号"_s, u"乙"_s}}, plan);
    EXPECT_EQ(result.Inserted, 2);
    EXPECT_EQ(col(u"select 姓名 & '/' & [order] & [select] & '/' & 类别 from 名片信息表 order by 手机号码"_s),
              (QStringList{u"甲/一号一号/客户"_s, u"乙/二号二号/客户"_s}));
}

// Adding a fixed column of the address book (docs/conventions.md, "A
// contact-list column") reaches the schema, the editor's form and map and
// the import keywords: each left out fails here.
TEST_F(ContactColumnsTest, EveryContactColumnIsKnownToTheEditorAndTheImports)
{
    const QStringList columns = userColumns();
    ASSERT_FALSE(columns.isEmpty());
    // Values that every column's rule accepts, one distinct set per round.
    auto value = [&](const QString &column, int round) {
        const int i = int(columns.indexOf(column)) + 10 * round + 10;
        const vq::db::TDBTableField *field = vq::db::TDBTableHelper::GetFieldByName(*cards(), column);
        for (const QString &v : {u"值"_s + QString::number(i) + u"号"_s, u"1390000%1"_s.arg(i, 4, 10, QChar(u'0')),
                                 u"5180%1"_s.arg(i, 2, 10, QChar(u'0')), u"u%1@example.com"_s.arg(i)})
            if (vq::db::TVqDBHelper::IsValid(*field, v))
                return v;
        ADD_FAILURE() << "no value for " << column.toStdString();
        return QString();
    };

    // 1. the fixed page shows each column's value in a control of its own
    QStringList names, literals;
    for (const QString &c : columns) {
        names.append(u'[' + c + u']');
        literals.append(vq::cards::Q(value(c, 0)));
    }
    sql(u"insert into 名片信息表("_s + names.join(u',') + u") values("_s + literals.join(u',') + u')');
    QMap<QString, QString> controlOf; // column -> object name of its control
    {
        EditorAddMode = 0;
        TVqCardEditor e;
        ASSERT_TRUE(e.Load({}));
        QMap<QString, QString> shown; // text -> control
        for (auto *edit : e.ui->ts_Basic->findChildren<QLineEdit *>())
            if (!qobject_cast<QComboBox *>(edit->parentWidget()))
                shown.insert(edit->text(), edit->objectName());
        for (auto *combo : e.ui->ts_Basic->findChildren<QComboBox *>())
            shown.insert(combo->currentText(), combo->objectName());
        for (auto *memo : e.ui->ts_Basic->findChildren<QPlainTextEdit *>())
            shown.insert(memo->toPlainText(), memo->objectName());
        for (const QString &c : columns) {
            EXPECT_TRUE(shown.contains(value(c, 0))) << "the editor's fixed page does not show " << c.toStdString();
            controlOf.insert(c, shown.value(value(c, 0)));
        }
        EXPECT_EQ(e.ui->vle_Contact->rowCount(), 0);
    }

    // 2. a new contact typed into those controls is saved with every column
    {
        EditorAddMode = 1;
        TVqCardEditor e;
        for (const QString &c : columns) {
            QWidget *w = e.ui->ts_Basic->findChild<QWidget *>(controlOf.value(c));
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                edit->setText(value(c, 1));
            else if (auto *combo = qobject_cast<QComboBox *>(w))
                combo->setEditText(value(c, 1));
            else if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
                memo->setPlainText(value(c, 1));
        }
        e.ui->b_Save->click();
        EXPECT_EQ(shownTexts(), QStringList{u"保存记录成功。"_s});
        ASSERT_EQ(e.NewRecords().size(), 1);
        for (const QString &c : columns)
            EXPECT_EQ(col(u"select ["_s + c + u"] from 名片信息表 where 记录编号 = "_s + e.NewRecords().first()),
                      QStringList{value(c, 1)})
                << "the editor does not save " << c.toStdString();
    }

    // 3. the imports: the mapping grid has decided which headers mean the
    // column, and the fixed-format import takes a header of its own name
    QStringList guessed;
    for (const auto &[column, text] : vq::cards::GuessKeywords())
        guessed.append(column);
    for (const QString &c : columns) {
        EXPECT_TRUE(guessed.contains(c)) << "no row of the mapping grid's keywords for " << c.toStdString();
        EXPECT_EQ(vq::cards::GuessColumn(c, {u"其他"_s, c}), c);
        EXPECT_EQ(vq::cards::FixedFormatField(c), c) << "the fixed-format import ignores " << c.toStdString();
    }
    EXPECT_EQ(vq::cards::FixedFormatColumns(columns).size(), columns.size());
}

// A user's own column whose name a fixed column takes later (or which was
// made with a fixed column's name before names were checked): the file has
// one column of that name, holding the user's values.
TEST_F(ContactColumnsTest, ACustomColumnOfAFixedColumnsNameIsShownOnceAndCarriedOver)
{
    card(u"甲"_s, u"13900000001"_s, u"客户"_s);
    sql(u"update 名片信息表 set 昵称 = '阿甲' where 姓名 = '甲'"_s);
    sql(u"insert into 字段控制表(隶属表名, 字段名称, 是否动态, 字段类型, 字段长度) values('名片信息表', '昵称', '是', '字符串', 255)"_s);
    sql(u"insert into 字段控制表(隶属表名, 字段名称, 是否动态, 字段类型, 字段长度) values('名片信息表', '爱好', '是', '字符串', 255)"_s);
    sql(u"alter table 名片信息表 add column 爱好 varchar(255) not null default ''"_s);
    sql(u"insert into 常量信息表(隶属目录, 常量取值) values('联系方式', '爱好')"_s);

    // before the next start: the editor shows each name once, and a save
    // never writes an empty custom row over the fixed field
    auto editAndSave = [&] {
        EditorAddMode = 0;
        TVqCardEditor e;
        EXPECT_EQ(e.ContactFields(), QStringList{u"爱好"_s});
        EXPECT_EQ(e.ui->vle_Contact->rowCount(), 1);
        EXPECT_TRUE(e.Load(u"姓名 = '甲'"_s));
        EXPECT_EQ(e.ui->e_Nickname->text(), u"阿甲"_s);
        e.ui->e_Company->setText(u"新单位"_s);
        e.ui->b_Save->click();
        EXPECT_EQ(shownTexts(), QStringList{u"保存记录成功。"_s});
        EXPECT_EQ(col(u"select 昵称 & '/' & 单位 from 名片信息表 where 姓名 = '甲'"_s), QStringList{u"阿甲/新单位"_s});
    };
    editAndSave();
    auto addWithNickname = [&](const QString &mobile) {
        EditorAddMode = 1;
        TVqCardEditor e;
        e.ui->e_Name->setText(u"新人"_s);
        e.ui->e_Nickname->setText(u"小新"_s);
        e.ui->e_mobile->setText(mobile);
        e.ui->b_Save->click();
        EXPECT_EQ(shownTexts(), QStringList{u"保存记录成功。"_s});
        EXPECT_EQ(col(u"select 昵称 from 名片信息表 where 手机号码 = "_s + vq::cards::Q(mobile)), QStringList{u"小新"_s});
    };
    addWithNickname(u"13900000002"_s);

    // the next start carries it over: the values stay in the column, which
    // is the fixed one now, and the custom-field list no longer names it
    restart();
    EXPECT_EQ(col(u"select 字段名称 from 字段控制表"_s), QStringList{u"爱好"_s});
    EXPECT_EQ(cards()->ExtFieldNames(), QStringList{u"爱好"_s});
    EXPECT_EQ(col(u"select 昵称 from 名片信息表 where 姓名 = '甲'"_s), QStringList{u"阿甲"_s});
    editAndSave();
    addWithNickname(u"13900000003"_s);
    {
        TVqFieldsForm form;
        onNextModal<TVqFieldsForm>([](TVqFieldsForm *d) { d->ui->b_Close->click(); });
        form.Execute(cards());
        EXPECT_EQ(form.Fields(), QStringList{u"爱好"_s});
        EXPECT_EQ(fieldsFormAdd(form, u"昵称"_s), QStringList{u"属性名“昵称”已存在"_s});
    }
    // the address book's columns name it once
    EXPECT_EQ(TUIListBrowser::TableFields(*cards()).count(u"昵称"_s), 1);
}

} // namespace
