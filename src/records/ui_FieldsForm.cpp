// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_FieldsForm.h"

#include "CardData.h"
#include "db_Access.h"
#include "db_Base.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_ui_FieldsForm.h"

using namespace Qt::StringLiterals;
using vq::cards::Q;

namespace {

// Edits the custom columns of one table, changing the database at each click rather than when the
// dialog closes, so cancelling undoes nothing. Load must have set FTable before a button is used;
// Execute sees to that. Adding and deleting follow the same path: check or ask, alter the table,
// update 字段控制表, change the list widget, then Publish. The list widget is the working state that
// Fields and Publish read, while FOriginFields keeps the names as they were loaded.
void Tell(const QString &text)
{
    vq::MessageBox(text, QString(), QMessageBox::NoIcon, QMessageBox::Ok);
}

} // namespace

TVqFieldsForm::TVqFieldsForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TVqFieldsForm>())
{
    ui->setupUi(this);
    connect(ui->b_AddField, &QPushButton::clicked, this, ShowingErrors(this, &TVqFieldsForm::b_AddFieldClick));
    connect(ui->b_DeleteField, &QPushButton::clicked, this, ShowingErrors(this, &TVqFieldsForm::b_DeleteFieldClick));
}

TVqFieldsForm::~TVqFieldsForm() = default;

void TVqFieldsForm::Load(const vq::db::TDBTable *table)
{
    FTable = table;
    FOriginFields.clear();
    vq::cards::DataAccess()->ReadColumns(u"select 字段名称 from 字段控制表 where 隶属表名 = "_s + Q(table->Name), {&FOriginFields});
    ui->lb_DynamicFields->clear();
    ui->lb_DynamicFields->addItems(FOriginFields);
}

bool TVqFieldsForm::Execute(const vq::db::TDBTable *table)
{
    Load(table);
    return exec() == QDialog::Accepted;
}

QStringList TVqFieldsForm::Fields() const
{
    QStringList out;
    for (int i = 0; i < ui->lb_DynamicFields->count(); ++i)
        out.append(ui->lb_DynamicFields->item(i)->text());
    return out;
}

// The checks run from cheap to specific and the first that fails gives the message. The empty test
// has to come first because the next one reads the first character. For example 2ab is refused for
// its leading digit, a_b for the underscore, and 地址1 goes on to the reserved-word and duplicate
// checks.
QString TVqFieldsForm::FieldNameError(const QString &name, const QStringList &existing)
{
    if (name.isEmpty())
        return u"属性名不能为空"_s;
    // isDigit also accepts digits beyond ASCII, so the limit of 128 confines this refusal to 0 to
    // 9.
    if (name.at(0).isDigit() && name.at(0).unicode() < 128)
        return u"属性名不能以数字开头"_s;
    // digits, ASCII letters and characters beyond ASCII (Chinese) only
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= 0xA0 && !c.isSpace() && !c.isPunct() && !c.isSymbol());
        if (!ok)
            return u"属性名“%1”中含有非法字符：%2(只能用汉字、字母和数字)"_s.arg(name, c.isSpace() ? u"空格"_s
                                                                                               : QString(c));
    }
    if (vq::db::IsReservedColumnName(name))
        return u"属性名不能使用数据库保留字"_s;
    // Case is ignored, so name is refused when Name exists, and the message shows the existing
    // spelling.
    for (const QString &e : existing)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return u"属性名“%1”已存在"_s.arg(e);
    return {};
}

// Both callers come here only after their database statements have succeeded and the list widget
// has been changed, because the names are taken from that widget.
void TVqFieldsForm::Publish()
{
    FTable->ExtFields.set(Fields().join(u'\n'));
}

void TVqFieldsForm::b_AddFieldClick()
{
    const QString name = ui->e_FieldName->text().trimmed();
    // the table's own columns are taken as well
    const QString error = FieldNameError(name, Fields() + FTable->FieldNames());
    if (!error.isEmpty()) {
        Tell(error);
        return;
    }
    try {
        auto db = vq::cards::DataAccess();
        db->ExecuteNonQuery(u"alter table %1 add column %2 varchar(255) not null default ''"_s.arg(FTable->Name,
                                                                                            vq::db::BracketedName(name)));
        db->ExecuteNonQuery(
            u"insert into 字段控制表(隶属表名, 字段名称, 是否动态, 字段类型, 字段长度) values(%1, %2, %3, %4, %5)"_s.arg(
                Q(FTable->Name), Q(name), Q(u"是"_s), Q(u"字符串"_s), QString::number(255)));
    } catch (const std::exception &e) {
        Tell(vq::db::ExceptionText(e));
        return;
    }
    ui->lb_DynamicFields->addItem(name);
    ui->e_FieldName->clear();
    Publish();
}

void TVqFieldsForm::b_DeleteFieldClick()
{
    QListWidgetItem *item = ui->lb_DynamicFields->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    try {
        auto db = vq::cards::DataAccess();
        QStringList count;
        // a stored file may hold a column named like an SQL word: always bracketed
        const QString column = vq::db::BracketedName(name);
        // Counts the records that would lose a value: empty text has length 0 and is left out. The
        // question is asked even when the count is 0.
        db->ReadColumns(u"select count(1) as 数量 from %1 where %2(%3) > 0"_s.arg(FTable->Name,
                                                                                db->Engine()->StrLengthFunc(), column),
                        {&count});
        if (!ShowConfirmBox(u"有"_s + count.value(0) + u"条记录的\""_s + name + u"\"属性值非空,要继续吗?"_s,
                            u"删除属性\""_s + name + u'"'))
            return;
        // The column goes first: if the database refuses to drop it, the exception skips the next
        // statement, and the control row and the list stay as they were.
        db->ExecuteNonQuery(u"alter table %1 drop %2"_s.arg(FTable->Name, column));
        db->ExecuteNonQuery(u"delete from 字段控制表 where 字段名称 = %1 and 隶属表名 = %2"_s.arg(Q(name), Q(FTable->Name)));
    } catch (const std::exception &e) {
        Tell(vq::db::ExceptionText(e));
        return;
    }
    // Deleting a QListWidgetItem also takes it out of its list, so this must come before Publish
    // or the dropped name would be published again.
    delete item;
    Publish();
}
