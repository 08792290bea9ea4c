// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_CardEditor.h"

#include "CardData.h"
#include "Operate.h"
#include "db_Access.h"
#include "db_Builder.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_ui_CardEditor.h"
#include "ut_Info.h"
#include "ut_Vorqline.h"

#include <QAbstractItemView>
#include <QDate>
#include <QDateTime>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QStyledItemDelegate>

#include <functional>

using namespace Qt::StringLiterals;
using vq::cards::Q;

namespace {

using vq::cards::SetValue;

// The longest writing of a number the save reads, blanks around it left
// out ("+86 (0)139-8888-0005" with room to spare); the box holds more, so
// that a number pasted with its trailing blanks is not cut.
constexpr int LongestMobileWriting = 64;

QStringList Without(const QStringList &row, const QStringList &names)
{
    QStringList out;
    for (const QString &line : row) {
        const QString name = line.section(u'=', 0, 0);
        if (!names.contains(name))
            out.append(line);
    }
    return out;
}

// The value cells' editor: Tab and Shift+Tab in it keep the value typed so
// far and go on as from the list (`walk`), never into the value.
class ValueDelegate : public QStyledItemDelegate
{
public:
    ValueDelegate(QObject *parent, std::function<void(bool)> walk)
        : QStyledItemDelegate(parent), m_walk(std::move(walk))
    {
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QWidget *>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const auto *press = static_cast<QKeyEvent *>(event);
            if (press->key() == Qt::Key_Tab || press->key() == Qt::Key_Backtab) {
                emit commitData(editor);
                emit closeEditor(editor, NoHint);
                m_walk(press->key() == Qt::Key_Tab && !(press->modifiers() & Qt::ShiftModifier));
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    std::function<void(bool)> m_walk;
};

} // namespace

TVqCardEditor::TVqCardEditor(QWidget *owner) : TUIEditor(owner), ui(std::make_unique<Ui::TVqCardEditor>())
{
    ui->setupUi(this);
    Table = &vq::db::BaseTables(vq::db::BT_CARDS);
    connect(ui->b_Save, &QPushButton::clicked, this, &TVqCardEditor::b_SaveClick);
    connect(ui->dt_yl, &QLineEdit::textChanged, this, &TVqCardEditor::dt_ylChange);
    ui->vle_Contact->installEventFilter(this);
    ui->vle_Contact->setItemDelegate(
        new ValueDelegate(ui->vle_Contact, [this](bool forward) { TabFromValues(forward); }));
    // the limits of the columns the boxes fill, said when a box cuts
    SayLimit(ui->e_Name, u"姓名"_s, 150);
    SayLimit(ui->e_Nickname, u"昵称"_s, 20);
    SayLimit(ui->e_zipcode, u"邮政编码"_s, 6);
    LoadConsts();
    Reset();
    FEditor = true;
    ui->cb_Type->setCurrentText(NewCardGroup);
    NewCardGroup.clear();
    KeepAsSaved();
}

void TVqCardEditor::SayLimit(QLineEdit *box, const QString &column, int limit)
{
    // The box takes one character more than the column, so that going past
    // it is seen; the user hears of it once the key or paste has ended: a
    // box inside the edit's change would run the next keys inside it.
    box->setMaxLength(limit + 1);
    connect(box, &QLineEdit::textEdited, this, [this, box, column, limit](const QString &text) {
        if (text.size() <= limit)
            return;
        box->setText(text.left(limit));
        QMetaObject::invokeMethod(
            this, [column, limit] { ShowInfoBox(u"%1最多%2个字,多出的没有录入"_s.arg(column).arg(limit)); },
            Qt::QueuedConnection);
    });
}

TVqCardEditor::~TVqCardEditor() = default;

void TVqCardEditor::WidenDropDown(QComboBox *combo)
{
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
    const bool scrolls = combo->count() > combo->maxVisibleItems();
    combo->view()->setMinimumWidth(std::max(combo->width(), widest + (scrolls ? 25 : 8)));
}

void TVqCardEditor::LoadConsts()
{
    auto db = vq::cards::DataAccess();
    QStringList named;
    db->ReadColumns(u"select 常量取值 from 常量信息表 where 隶属目录 = "_s + Q(u"联系方式"_s), {&named});
    db->ReadColumns(u"select 字段名称 from 字段控制表 where 是否动态 = '是' and 隶属表名 = "_s + Q(Table->Name),
                    {&named});
    // Each name once, and never one of the table's own columns: a row of the
    // list of that name would show the column twice and, saved after the
    // fixed page, write its empty value over the fixed field.
    QStringList taken = Table->FieldNames();
    FContactFields.clear();
    for (const QString &name : std::as_const(named)) {
        if (!taken.contains(name, Qt::CaseInsensitive)) {
            FContactFields.append(name);
            taken.append(name);
        }
    }
    for (const auto &[combo, directory] : {std::pair{ui->cb_Type, u"类别"_s}, std::pair{ui->cb_Job, u"职务"_s}}) {
        QStringList items;
        db->ReadColumns(u"select 常量取值 from 常量信息表 where 隶属目录 = "_s + Q(directory), {&items});
        combo->addItems(items);
        WidenDropDown(combo);
    }
}

void TVqCardEditor::Reset()
{
    FRow.clear();
    TVqUIHelper::ClearWinControl(ui->pc_Pages);
    ui->cb_Type->setCurrentIndex(-1);
    ui->cb_Job->setCurrentIndex(-1);
    ui->cb_Type->setEditText(QString());
    ui->cb_Job->setEditText(QString());
    QTableWidget *list = ui->vle_Contact;
    list->setRowCount(int(FContactFields.size()));
    for (int i = 0; i < FContactFields.size(); ++i) {
        auto *name = new QTableWidgetItem(FContactFields[i]);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        list->setItem(i, 0, name);
        list->setItem(i, 1, new QTableWidgetItem());
    }
    ui->l_Hint->show();
}

static QString ControlText(QWidget *w)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText().trimmed();
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return m->toPlainText();
    return {};
}

static void SetControlText(QWidget *w, const QString &text)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
    else if (auto *c = qobject_cast<QComboBox *>(w))
        c->setCurrentText(text);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        m->setPlainText(text);
}

// The fixed columns and the controls that carry them.
static QList<std::pair<QString, QWidget *>> FixedColumns(Ui::TVqCardEditor &ui)
{
    return {{u"姓名"_s, ui.e_Name},     {u"昵称"_s, ui.e_Nickname},   {u"职务"_s, ui.cb_Job},
            {u"类别"_s, ui.cb_Type},    {u"单位"_s, ui.e_Company},    {u"备注信息"_s, ui.m_Memo},
            {u"固定电话"_s, ui.e_phone}, {u"办公传真"_s, ui.e_fax},      {u"手机号码"_s, ui.e_mobile},
            {u"联系邮箱"_s, ui.e_email}, {u"邮政编码"_s, ui.e_zipcode}, {u"联系地址"_s, ui.e_address},
            {u"阳历生日"_s, ui.dt_yl},   {u"阴历生日"_s, ui.dt_nl}};
}

bool TVqCardEditor::Load(const QString &filter)
{
    Reset();
    QStringList last;
    auto db = vq::cards::DataAccess();
    db->ExecuteQuery(u"select * from 名片信息表"_s + (filter.isEmpty() ? QString() : u" where "_s + filter),
                     [&last](void *, const QStringList &row) {
                         last = row;
                         return false;
                     });
    if (last.isEmpty())
        return false;
    FRow = last;
    for (const auto &[column, control] : FixedColumns(*ui))
        SetControlText(control, vq::db::infoValue(FRow, column));
    for (int i = 0; i < FContactFields.size(); ++i)
        ui->vle_Contact->item(i, 1)->setText(vq::db::infoValue(FRow, FContactFields[i]));
    ui->l_Hint->hide();
    FEditor = false;
    KeepAsSaved();
    return true;
}

void TVqCardEditor::SaveConsts(vq::db::TDBDatabaseAccess &db)
{
    for (const auto &[combo, directory] : {std::pair{ui->cb_Type, u"类别"_s}, std::pair{ui->cb_Job, u"职务"_s}}) {
        const QString text = combo->currentText().trimmed();
        if (text.isEmpty() || combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
            continue;
        // a new group brings its missing parents, so the tree can show it
        QStringList paths{text};
        if (directory == u"类别")
            for (qsizetype cut = text.lastIndexOf(u'\\'); cut > 0; cut = text.lastIndexOf(u'\\', cut - 1))
                paths.prepend(text.left(cut));
        for (const QString &path : paths) {
            QStringList found;
            db.ReadColumns(u"select count(1) from 常量信息表 where 隶属目录 = "_s + Q(directory) + u" and 常量取值 = "_s +
                               Q(path),
                           {&found});
            if (found.value(0).toInt() == 0)
                db.ExecuteNonQuery(u"insert into %1(隶属目录, 常量取值) values(%2, %3)"_s.arg(u"常量信息表"_s, Q(directory),
                                                                                       Q(path)));
        }
    }
}

void TVqCardEditor::Save()
{
    QStringList row = FRow;
    for (const auto &[column, control] : FixedColumns(*ui))
        SetValue(row, column, ControlText(control));
    const QString now = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    if (vq::db::infoValue(row, u"录入时间"_s).isEmpty())
        SetValue(row, u"录入时间"_s, now);
    SetValue(row, u"修改时间"_s, now);
    for (int i = 0; i < FContactFields.size(); ++i)
        SetValue(row, FContactFields[i], ui->vle_Contact->item(i, 1)->text());

    auto writer = vq::db::TVqDBHelper::Instance()->Data()->CreateDataWriter();
    vq::cards::Transaction t(*writer);
    QString id = vq::db::infoValue(row, u"记录编号"_s);
    static const QRegularExpression digits(u"^[0-9]+$"_s);
    if (digits.match(id).hasMatch()) {
        writer->UpdateRow(*Table, u"记录编号 = "_s + id, row);
    } else {
        row = Without(row, {u"记录编号"_s});
        id = QString::number(writer->AddRow(*Table, row));
        SetValue(row, u"记录编号"_s, id);
    }
    // the copies to the contacts of the same number or name: never with an
    // empty key, which would reach every contact without one
    const QStringList copy = Without(row, {u"类别"_s, u"记录编号"_s, u"录入时间"_s});
    const QString number = vq::db::infoValue(row, u"手机号码"_s);
    const QString name = vq::db::infoValue(row, u"姓名"_s);
    if (UpdateCardByMobile == u"是" && !number.isEmpty())
        writer->UpdateRow(*Table, u"手机号码 = "_s + Q(number), copy);
    if (UpdateCardByName == u"是" && !name.isEmpty())
        writer->UpdateRow(*Table, u"姓名 = "_s + Q(name), copy);
    SaveConsts(*writer);
    t.Commit();

    const bool added = vq::db::infoValue(FRow, u"记录编号"_s) != id;
    FRow = row;
    if (added)
        FNewRecords.append(id);
    for (auto *combo : {ui->cb_Type, ui->cb_Job}) {
        const QString text = combo->currentText().trimmed();
        if (!text.isEmpty() && combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            combo->addItem(text);
    }
    ui->l_Hint->hide();
    KeepAsSaved();
    TUIEditor::Save();
}

void TVqCardEditor::b_SaveClick()
{
    // read as every road reads a written number, and stored so; the blanks
    // around a pasted number are no part of its writing, and a writing that
    // fills the box may have lost its end and is never read
    const QString written = ui->e_mobile->text();
    const QString trimmed = written.trimmed();
    const QString tooLong = u"号码的写法超过%1个字符"_s.arg(LongestMobileWriting);
    const QString reason = written.size() >= ui->e_mobile->maxLength() ? tooLong + u",可能不完整"_s
                           : trimmed.size() > LongestMobileWriting     ? tooLong
                                                                       : vq::MobileRefusal(written);
    const QString number = reason.isEmpty() ? vq::NormalizeMobile(written) : QString();
    if (number.isEmpty()) {
        const QString named = trimmed.isEmpty() ? QString() : u"“"_s + trimmed + u"”"_s;
        ShowInfoBox(named + u"不是有效号码:"_s + reason);
        return;
    }
    ui->e_mobile->setText(number);
    // a postal code is six digits or none, as its column's rule says
    static const QRegularExpression zipCode(u"^\\d{6}$"_s);
    if (const QString zip = ui->e_zipcode->text().trimmed(); !zip.isEmpty() && !zipCode.match(zip).hasMatch()) {
        ShowInfoBox(u"邮政编码“%1”不正确:邮政编码是6位数字"_s.arg(zip));
        ui->pc_Pages->setCurrentIndex(0);
        ui->e_zipcode->setFocus();
        return;
    }
    // a group's path is kept in a column of 255 characters
    if (const QString group = ui->cb_Type->currentText().trimmed(); group.size() > 255) {
        ShowInfoBox(u"分组名称过长:分组的完整路径最多255个字,现有%1个字"_s.arg(group.size()));
        ui->pc_Pages->setCurrentIndex(0);
        ui->cb_Type->setFocus();
        return;
    }
    try {
        const QString group = ui->cb_Type->currentText().trimmed();
        const bool isNew = vq::db::infoValue(FRow, u"记录编号"_s).isEmpty();
        if (!group.isEmpty() && isNew && EditorAddMode == 1 && !UpdateCardSame) {
            QStringList count;
            vq::cards::DataAccess()->ReadColumns(u"select count(1) as 数量 from 名片信息表 where 手机号码="_s + Q(number) +
                                          u" and 类别="_s + Q(group),
                                      {&count});
            if (count.value(0).toInt() > 0) {
                ShowInfoBox(u"此分组下已存在相同的号码“%1”!"_s.arg(number));
                return;
            }
        }
        Save();
        ShowInfoBox(u"保存记录成功。"_s);
        if (FEditor) {
            cbtext = group;
            Reset();
            ui->pc_Pages->setCurrentIndex(0);
            ui->cb_Type->setCurrentText(cbtext);
            KeepAsSaved();
            ui->e_Name->setFocus();
        }
    } catch (const std::exception &e) {
        ShowInfoBox(u"保存记录失败, "_s + vq::db::ExceptionText(e));
    }
}

bool TVqCardEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->vle_Contact && event->type() == QEvent::KeyPress) {
        const auto *press = static_cast<QKeyEvent *>(event);
        if (press->key() == Qt::Key_Tab || press->key() == Qt::Key_Backtab) {
            TabFromValues(press->key() == Qt::Key_Tab && !(press->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return TUIEditor::eventFilter(watched, event);
}

void TVqCardEditor::TabFromValues(bool forward)
{
    // Tab and Shift+Tab walk the custom values row by row, and past the last
    // (or before the first) row move the focus out of the list, as from the
    // editor's other boxes: no tab is typed into a value.
    QTableWidget *list = ui->vle_Contact;
    const int row = list->currentRow() + (forward ? 1 : -1);
    if (row >= 0 && row < list->rowCount())
        list->setCurrentCell(row, 1);
    else
        focusNextPrevChild(forward);
}

void TVqCardEditor::dt_ylChange(const QString &text)
{
    if (text.size() != 10)
        return;
    const QDate date = QDate::fromString(text, u"yyyy-MM-dd"_s);
    if (!date.isValid())
        return;
    const QStringList lunar = vq::GetLunarDateStrings(date);
    if (lunar.size() > 1)
        ui->dt_nl->setText(lunar[1]);
}

QStringList TVqCardEditor::Typed() const
{
    QStringList typed;
    for (const auto &[column, control] : FixedColumns(*ui))
        typed.append(ControlText(control));
    for (int i = 0; i < ui->vle_Contact->rowCount(); ++i)
        typed.append(ui->vle_Contact->item(i, 1) ? ui->vle_Contact->item(i, 1)->text() : QString());
    return typed;
}

void TVqCardEditor::reject()
{
    if (Typed() != FSaved && !ShowConfirmBox(u"名片中输入的内容还没有保存,确实要关闭吗?"_s, u"编辑名片"_s))
        return;
    TUIEditor::reject();
}
