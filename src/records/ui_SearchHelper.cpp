// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_SearchHelper.h"

#include "IniFile.h"
#include "SentResult.h"
#include "ShellServices.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_TreeListBrowser.h"
#include "ui_ui_SearchHelper.h"
#include "ut_Consts.h"
#include "ut_Info.h"
#include "ut_Vorqline.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace vq::db;

namespace {

// Builds a search form for a database table and shows the matching rows in a list browser.
// SetTable lays out the options, and StartSearch has BuildFilter turn the ticked ones into an SQL
// condition in FFilter, joins ExtraFilter to it and loads the result. DisplayFields and the date
// field names decide which inputs appear, so they must be filled before SetTable runs. The browser
// comes from SetBrowser or is made by the first search, and it is reused while it lives.
int g_helperCounter = 0;

// An operator the user may put before a number or date.
std::pair<QString, QString> splitOperator(const QString &value)
{
    // The two-character operators stand first in the alternation: otherwise "<=5" would match as
    // "<" with "=5" left over. The dot also matches line breaks, so a value holding one is still
    // split.
    static const QRegularExpression op(u"^\\s*(<=|>=|<>|<|>|=)\\s*(.*)$"_s,
                                       QRegularExpression::DotMatchesEverythingOption);
    const auto m = op.match(value);
    if (!m.hasMatch())
        return {QString(), value.trimmed()};
    return {m.captured(1), m.captured(2).trimmed()};
}

} // namespace

TUISearchHelper::TUISearchHelper(QWidget *owner) : QFrame(owner), ui(std::make_unique<Ui::TUISearchHelper>())
{
    ui->setupUi(this);
    setObjectName(u"TUISearchHelper"_s + QString::number(++g_helperCounter));
    Database = TVqDBHelper::Instance()->Data();
    connect(ui->st_Start, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { StartSearch(); }); });
    connect(ui->st_Close, &QPushButton::clicked, this, &QObject::deleteLater, Qt::QueuedConnection);
}

TUISearchHelper::~TUISearchHelper()
{
    // Without ownership the browser belongs to its parent widget or to the caller. The QPointer is
    // null if the browser is already gone, and deleting null does nothing.
    if (FOwnsBrowser)
        delete FBrowser.data();
}

QList<std::pair<QString, QCheckBox *>> TUISearchHelper::Options() const
{
    QList<std::pair<QString, QCheckBox *>> out;
    for (const Option &o : FOptions)
        out.append({o.name, o.check});
    return out;
}

void TUISearchHelper::SetBrowser(TUIListBrowser *browser)
{
    // Setting the same browser again must stop here, or an owned one would be deleted and then
    // kept as the current one.
    if (browser == FBrowser)
        return;
    if (FOwnsBrowser)
        delete FBrowser.data();
    // A browser passed in stays the caller's to delete; StartSearch raises the flag after this
    // call when the helper is to keep it.
    FOwnsBrowser = false;
    FBrowser = browser;
}

void TUISearchHelper::GetDisplayFields()
{
    // The owner's columns stand while the user has chosen none: without
    // them a table nobody has laid out yet would get a form without options.
    const QStringList owners = DisplayFields;
    DisplayFields.clear();
    if (!FTable)
        return;
    const QString text = vq::IniFile(DataPath + FTable->Name + u".ini"_s).readString(u"字段设置"_s, u"显示字段"_s);
    DisplayFields = text.isEmpty() ? owners : CommaTextToList(text);
}

bool TUISearchHelper::AllowQuery(const TDBTableField &f)
{
    return f.Name != u"记录编号"_s;
}

bool TUISearchHelper::CustomCondition(QString &, const TDBTableField &, const QString &)
{
    // False means the field was not handled and BuildFilter adds its usual condition. An override
    // that extends the filter itself must return true, or the field is tested twice.
    return false;
}

void TUISearchHelper::SetTable(const TDBTable *table)
{
    // Set before GetDisplayFields, which reads the table's name to find its layout file.
    FTable = table;
    GetDisplayFields();
    // the inputs go with their options
    for (const Option &o : std::as_const(FOptions)) {
        delete o.check;
        delete o.input;
        delete o.secondDate;
    }
    FOptions.clear();
    if (!table)
        return;
    // Until the table's list has been laid out no layout file names its
    // columns; every field is offered then rather than an empty form.
    const bool every = DisplayFields.isEmpty();
    // Each option keeps a pointer to its field inside the table, so the table must outlive the
    // options made from it.
    for (const TDBTableField &field : table->Fields) {
        if (AllowQuery(field) && (every || DisplayFields.contains(field.Name)))
            AddOption(field.Name, &field);
    }
    // Custom fields have no field record; the null pointer is how BuildFilter tells them apart.
    for (const QString &name : table->ExtFieldNames()) {
        if (every || DisplayFields.contains(name))
            AddOption(name, nullptr);
    }
    // Rows are 30 pixels apart and start at 20: three options give a height of 120, and the last
    // one ends at 102.
    ui->p_KeysContents->resize(300, int(FOptions.size()) * 30 + 30);
}

void TUISearchHelper::AddOption(const QString &name, const TDBTableField *field)
{
    QWidget *panel = ui->p_KeysContents;
    // Counted before the option is appended, so the first row stands at 20 and the second at 50.
    const int top = int(FOptions.size()) * 30 + 20;
    Option o;
    o.name = name;
    o.field = field;
    o.check = new QCheckBox(name, panel);
    o.check->setObjectName(u"cb_"_s + name);
    o.check->setGeometry(20, top, 78, 22);
    if (FDateFields.contains(name)) {
        auto *from = new QDateEdit(QDate::currentDate(), panel);
        auto *to = new QDateEdit(QDate::currentDate(), panel);
        for (QDateEdit *d : {from, to}) {
            d->setDisplayFormat(u"yyyy-MM-dd"_s);
            d->setCalendarPopup(true);
        }
        from->setGeometry(100, top, 96, 22);
        to->setGeometry(200, top, 96, 22);
        o.input = from;
        o.secondDate = to;
    } else if (field && name == u"发送结果"_s) {
        auto *combo = new QComboBox(panel);
        combo->setEditable(true);
        combo->addItems({u"失败"_s, u"成功"_s});
        // A filled combo box selects its first entry by itself; the index -1 leaves it blank until
        // the user picks or types.
        combo->setCurrentIndex(-1);
        combo->setGeometry(100, top, 150, 22);
        o.input = combo;
    } else {
        auto *edit = new QLineEdit(panel);
        edit->setGeometry(100, top, 80, 22);
        QCheckBox *check = o.check;
        // Typing ticks the option and clearing the text unticks it. The check box is the
        // connection's context, so the link ends when SetTable deletes the box.
        connect(edit, &QLineEdit::textChanged, check, [check](const QString &text) { check->setChecked(!text.isEmpty()); });
        o.input = edit;
    }
    if (o.input)
        o.input->setObjectName(u"e_"_s + name);
    if (o.secondDate)
        o.secondDate->setObjectName(u"e2_"_s + name);
    // Widgets added to a parent that is already visible stay hidden until shown, as happens when
    // the table is changed on an open form.
    o.check->show();
    if (o.input)
        o.input->show();
    if (o.secondDate)
        o.secondDate->show();
    FOptions.append(o);
}

QString TUISearchHelper::ToSql(bool exact, const QString &f, const QString &v)
{
    if (exact)
        return f + u" = "_s + QuotedStr(v);
    // Compare mode 0 distinguishes case, so both sides are lowered first; instr gives 0 when the
    // text is not found.
    return u"instr(1,LCase("_s + f + u"),LCase("_s + QuotedStr(v) + u"),0)<>0"_s;
}

void TUISearchHelper::AndSql(QString &f, const QString &c)
{
    if (c.isEmpty())
        return;
    if (!f.isEmpty())
        f += u" and "_s;
    // The brackets keep an "or" inside c from binding to its neighbours: "a" followed by "b or c"
    // becomes "(a) and (b or c)". What f already holds is not bracketed again, so a mixed
    // condition must be built apart and passed in as c.
    f += u'(' + c + u')';
}

void TUISearchHelper::OrSql(QString &f, const QString &c)
{
    if (c.isEmpty())
        return;
    if (!f.isEmpty())
        f += u" or "_s;
    f += u'(' + c + u')';
}

QString TUISearchHelper::NumericCondition(const QString &field, const QString &value)
{
    static const QRegularExpression number(u"^[+-]?\\d+(\\.\\d+)?$"_s);
    const auto [op, rest] = splitOperator(value);
    // "5" gives "field = 5" and ">= 3.5" gives "field>=3.5", while "abc" gives "field = 0".
    if (op.isEmpty()) {
        bool ok = false;
        const qlonglong n = rest.toLongLong(&ok);
        return field + u" = "_s + QString::number(ok ? n : 0);
    }
    return field + op + (number.match(rest).hasMatch() ? rest : u"0"_s);
}

void TUISearchHelper::BuildFilter()
{
    QString f;
    const bool exact = ui->rb_Exact->isChecked();
    for (const Option &o : std::as_const(FOptions)) {
        if (!o.check->isChecked())
            continue;
        QString v;
        if (auto *edit = qobject_cast<QLineEdit *>(o.input))
            v = edit->text().trimmed();
        else if (auto *combo = qobject_cast<QComboBox *>(o.input))
            v = combo->currentText().trimmed();
        else if (auto *from = qobject_cast<QDateEdit *>(o.input))
            v = from->date().toString(u"yyyy-MM-dd"_s) + u',' +
                static_cast<QDateEdit *>(o.secondDate)->date().addDays(1).toString(u"yyyy-MM-dd"_s);
        const TDBTableField *r = o.field;
        if (!r) {
            // a custom field's name as the user gave it, blanks included
            AndSql(f, ToSql(exact, u'[' + o.name + u']', v));
            continue;
        }
        // a number as people write it is looked for as the address book
        // and the records keep it ("+86 139 8888 0003" is 13988880003)
        if (r->Name == u"手机号码"_s) {
            // Text that gives no mobile number, such as a few digits of one, is kept as typed and
            // searched for as it is.
            if (const QString number = vq::NormalizeMobile(v); !number.isEmpty())
                v = number;
        }
        if (CustomCondition(f, *r, v))
            continue;
        if (r->Name == u"发送结果"_s && (v == u"成功"_s || v == u"失败"_s)) {
            // what the statistics and the browsers' boxes count as a message
            // the service took, not the word anywhere in the result
            const QString succeeded = FTable && FTable->Name == STableMmsSent ? vq::MmsSucceededCondition()
                                                                             : vq::SmsSucceededCondition();
            AndSql(f, v == u"成功"_s ? succeeded : u"not ("_s + succeeded + u')');
            continue;
        }
        if (r->Name == u"发送结果"_s && !v.isEmpty()) {
            // the words the list shows (a fault by its one name) or the
            // stored ones
            QString either = ToSql(exact, r->Name, v);
            // The alternatives are joined in their own string first, so AndSql brackets them as
            // one condition.
            OrSql(either, vq::ShownResultCondition(v, exact));
            AndSql(f, either);
            continue;
        }
        if (FDateFields.contains(r->Name)) {
            if (v.isEmpty())
                continue;
            const qsizetype comma = v.indexOf(u',');
            if (comma < 0) {
                AndSql(f, r->Name + u" >= "_s + TDBTableHelper::GetValueByField(*r, v));
            } else {
                const QString a = v.left(comma).trimmed();
                const QString b = v.mid(comma + 1).trimmed();
                if (!a.isEmpty())
                    AndSql(f, r->Name + u" >= "_s + TDBTableHelper::GetValueByField(*r, a));
                if (!b.isEmpty())
                    AndSql(f, r->Name + u" <= "_s + TDBTableHelper::GetValueByField(*r, b));
            }
        } else if (TDBTableHelper::IsDigit(*r)) {
            AndSql(f, NumericCondition(r->Name, v));
        } else if (!TDBTableHelper::IsDate(*r)) {
            AndSql(f, ToSql(exact, r->Name, v));
        } else {
            // a date typed into an edit: an operator ("=" when none) and a real date
            const auto [op, rest] = splitOperator(v);
            // Text that is no ISO date adds no condition, so the option then has no effect.
            // ">=2024-05-01" gives "field >= #2024-05-01#", written from the parsed date and not
            // from the typed text.
            const QDate date = QDate::fromString(rest, Qt::ISODate);
            if (date.isValid())
                AndSql(f, r->Name + u' ' + (op.isEmpty() ? u"="_s : op) + u" #"_s +
                              date.toString(u"yyyy-MM-dd"_s) + u'#');
        }
    }
    FFilter = f;
}

void TUISearchHelper::StartSearch()
{
    if (!FBrowser && !BrowserPrototype)
        return;
    // The QPointer turns null when the browser is destroyed, so the next search makes a new one if
    // there is a prototype.
    if (!FBrowser) {
        vq::IMainFormServices *main = vq::VqMainForm();
        QWidget *owner = main ? main->MainWidget() : nullptr;
        // held until it is set up: reading the table's custom fields may fail
        std::unique_ptr<TUIListBrowser> made(BrowserPrototype(owner));
        made->Database = Database;
        made->SetTable(FTable);
        made->SetDefaultDisplayFields(DisplayFields);
        // The helper's editor takes precedence; without one, the browser's own is remembered and
        // given to browsers made later.
        if (EditorPrototype)
            made->Editor = EditorPrototype;
        else
            EditorPrototype = made->Editor;
        // SetBrowser clears the ownership flag, so the flag can only be set after it.
        SetBrowser(made.release());
        // without a main window the helper keeps its browser
        FOwnsBrowser = owner == nullptr;
    }
    BuildFilter();
    // ExtraFilter is joined to a copy: FFilter keeps the form's conditions alone.
    QString f = FFilter;
    AndSql(f, ExtraFilter);
    // a group's list is titled by its group; a search finds rows of any group
    if (dynamic_cast<TUITreeListBrowser *>(FBrowser.data()))
        FBrowser->SetTitle(u"搜索结果"_s);
    FBrowser->Load(f);
    FBrowser->show();
    FBrowser->raise();
}

void TUISearchHelper::HideStartAndClose()
{
    // The buttons are hidden, not deleted, so their pointers and connections stay valid.
    ui->st_Start->hide();
    ui->st_Close->hide();
}
