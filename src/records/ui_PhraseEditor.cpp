// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_PhraseEditor.h"

#include "CardData.h"
#include "db_Access.h"
#include "db_Builder.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_ConstTree.h"
#include "ui_ui_PhraseEditor.h"

#include <QDateTime>
#include <QMenu>

using namespace Qt::StringLiterals;

// Edits single phrases and lists them under their category tree. The editor keeps the record as
// "column=value" lines in FRow: Load fills it, Reset empties it, and Save writes the form back
// into it before storing. Whether FRow holds a positive record number decides between updating and
// adding. The browser registers itself in this pointer, which becomes null when it is destroyed,
// and creates editors through its Editor factory.
QPointer<TVqPhraseListBrowser> ActivePhraseBrowser;


TVqPhraseEditor::TVqPhraseEditor(QWidget *owner) : TUIEditor(owner), ui(std::make_unique<Ui::TVqPhraseEditor>())
{
    ui->setupUi(this);
    Table = &vq::db::BaseTables(vq::db::BT_PHRASES);
    QStringList categories;
    vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ReadColumns(
        u"select 常量取值 from 常量信息表 where 隶属目录 = '短语分类' order by 常量取值, 排列次序"_s, {&categories});
    ui->cb_PhraseClass->addItems(categories);
    // Starts with no category chosen instead of the first one in the list.
    ui->cb_PhraseClass->setCurrentIndex(-1);
    connect(ui->b_Save, &QPushButton::clicked, this, [this] { b_SaveClick(); });
    connect(ui->b_New, &QPushButton::clicked, this, [this] { Reset(); });
}

TVqPhraseEditor::~TVqPhraseEditor() = default;

void TVqPhraseEditor::showEvent(QShowEvent *event)
{
    // Worked out at each showing, since Save can add the first category to an empty box.
    ui->l_PhraseClass->setText(ui->cb_PhraseClass->count() > 0 ? u"所属类别"_s : u"请输入类别名"_s);
    TUIEditor::showEvent(event);
}

void TVqPhraseEditor::Reset()
{
    // Dropping the row also drops its record number, so the next Save adds a new record.
    FRow.clear();
    ui->cb_PhraseClass->setCurrentIndex(-1);
    ui->cb_PhraseClass->setEditText(QString());
    ui->m_Content->clear();
}

bool TVqPhraseEditor::Load(const QString &filter)
{
    // Comes first, so a filter that matches nothing leaves a blank form and not the previous
    // phrase.
    Reset();
    QStringList last;
    vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->ExecuteQuery(
        u"select * from 短语信息表"_s + (filter.isEmpty() ? QString() : u" where "_s + filter),
        [&last](void *, const QStringList &row) {
            // Each row overwrites the one before, so the last row delivered is the one edited.
            last = row;
            return false;
        });
    if (last.isEmpty())
        return false;
    FRow = last;
    ui->cb_PhraseClass->setCurrentText(vq::db::infoValue(FRow, u"所属类别"_s));
    ui->m_Content->setPlainText(vq::db::infoValue(FRow, u"短语内容"_s));
    return true;
}

void TVqPhraseEditor::Save()
{
    const QString category = ui->cb_PhraseClass->currentText();
    vq::cards::SetValue(FRow, u"所属类别"_s, category);
    vq::cards::SetValue(FRow, u"短语内容"_s, ui->m_Content->toPlainText());
    vq::cards::SetValue(FRow, u"录入时间"_s, QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s));
    // Checks the row with the form's values already in it and before the writer is used, so an
    // exception here leaves the table untouched.
    Verify();
    auto writer = vq::db::TVqDBHelper::Instance()->Data()->CreateDataWriter();
    const QString id = vq::db::infoValue(FRow, u"记录编号"_s);
    if (!id.isEmpty() && id.toLongLong() > 0) {
        writer->UpdateRow(*Table, u"记录编号 = "_s + id, FRow);
    } else {
        // The record number line is left out of the insert; the number comes back from AddRow.
        QStringList row;
        for (const QString &line : std::as_const(FRow))
            if (!line.startsWith(u"记录编号="_s))
                row.append(line);
        const QString newId = QString::number(writer->AddRow(*Table, row));
        // Keeping the new number in FRow makes a second Save update this record instead of adding
        // it twice.
        vq::cards::SetValue(FRow, u"记录编号"_s, newId);
        FNewRecords.append(newId);
    }
    QStringList known;
    for (int i = 0; i < ui->cb_PhraseClass->count(); ++i)
        known.append(ui->cb_PhraseClass->itemText(i));
    // The box gets the new category only when AddGroup reports a positive result and the trimmed
    // name is not in it yet, so no entry appears twice.
    if (vq::db::TVqDBHelper::AddGroup(u"短语分类"_s, category.trimmed(), known) > 0 &&
        ui->cb_PhraseClass->findText(category.trimmed()) < 0)
        ui->cb_PhraseClass->addItem(category.trimmed());
    TUIEditor::Save();
}

void TVqPhraseEditor::b_SaveClick()
{
    // Errors from Save end here as a message, and the form keeps its text for another try.
    try {
        Save();
        ShowInfoBox(u"保存记录成功。"_s);
    } catch (const std::exception &e) {
        ShowInfoBox(u"保存记录失败, "_s + vq::db::ExceptionText(e));
    }
}

TVqPhraseListBrowser::TVqPhraseListBrowser(QWidget *owner) : TUITreeListBrowser(owner)
{
    // The browser made last takes the place of an earlier one.
    ActivePhraseBrowser = this;
    // the tree's own caption is the address book's
    FGroupTree->setTitle(u"短语分类"_s);
    FGroupTree->SetRootName(u"短语分类"_s);
    FGroupTree->SetCatagory(u"短语分类"_s);
    FGroupTree->SetLinkCatagory(u"所属类别"_s);
    // the tree's "添加" makes a category under the selected one
    FGroupTree->AddItemAddsChildGroup();
    SetTitle(u"常用短语"_s);
    Editor = [](QWidget *o) -> TUIEditor * { return new TVqPhraseEditor(o); };
    SetTable(&vq::db::BaseTables(vq::db::BT_PHRASES));
    SetDefaultDisplayFields({u"所属类别"_s, u"短语内容"_s});
    // Loaded only after the root, category and link names are set, as the tree is built from them.
    FGroupTree->Load();
}

TVqPhraseListBrowser::~TVqPhraseListBrowser() = default;

void TVqPhraseEditor::SetContent(const QString &text)
{
    ui->m_Content->setPlainText(text);
}
