// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_ListSelector.h"

#include "CardData.h"
#include "IniFile.h"
#include "PhraseUpdate.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_ConstTree.h"
#include "ui_ListBrowser.h"
#include "ui_SmsSender.h"
#include "ui_ui_ListSelector.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTreeWidget>

#include <algorithm>

using namespace Qt::StringLiterals;
using vq::cards::Q;

// Runs a modal picker over one database table, where each query row becomes a list item and
// FRecords keeps its text at the same index. SetTable and ContentField come before Load, which
// rebuilds the columns, the items and FRecords together. Execute then runs the dialog and leaves
// the picked text in FContent. Deleting and editing find their row by the record number stored in
// the item and, once a row has changed, go through ReloadAfterChange. The phrase picker puts a
// category tree beside the list and turns the selected category into the filter for Load.
TUIListSelector::TUIListSelector(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TUIListSelector>())
{
    ui->setupUi(this);
    // Virtual calls made during construction stop at this class, so the name starts with
    // TUIListSelector even when a subclass is being built; the time is added to the second.
    setObjectName(QString::fromLatin1(metaObject()->className()) +
                  QDateTime::currentDateTime().toString(u"yyyyMMddHHmmss"_s));
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xd6, 0xde, 0xf7)); // 16244182
    setPalette(p);
    setAutoFillBackground(true);
    Database = vq::db::TVqDBHelper::Instance()->Data();
    ui->labUpdate->hide();
    connect(ui->lv_List, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const int i = ui->lv_List->indexOfTopLevelItem(item);
        // An index without an entry, -1 included, gives an empty string here, so the memo is just
        // emptied.
        ui->m_Selector->setPlainText(FRecords.value(i));
        // The row's category where there is a category tree, whatever order
        // the layout file gives the columns; else its second column.
        const QVariant group = item->data(0, GroupRole);
        ui->edt_Group->setText(group.isValid() ? group.toString() : item->text(1));
    });
    connect(ui->lv_List, &QTreeWidget::itemDoubleClicked, this, ShowingErrors([this](QTreeWidgetItem *item) {
        // FContent is filled before the dialog closes, so Execute finds it set and does not fall
        // back on the current row.
        FContent = FRecords.value(ui->lv_List->indexOfTopLevelItem(item));
        if (VqSmsSender)
            VqSmsSender->SetText(FContent);
        done(QDialog::Accepted);
    }));
    connect(ui->m_Selector, &QPlainTextEdit::textChanged, this, [this] {
        // The count is in UTF-16 units, so an emoji outside the basic plane adds 2.
        ui->gb_selector1->setTitle(u"详细内容("_s + QString::number(ui->m_Selector->toPlainText().size()) + u"字)"_s);
    });
    // the picker's commands run inside its own event loop: what the file
    // refuses is shown and the picker stays open
    connect(ui->labDel, &QLabel::linkActivated, this, ShowingErrors([this] {
        QTreeWidgetItem *item = ui->lv_List->currentItem();
        if (!item)
            return;
        QStringList subs;
        // Column 0 is put in front by itself, so the rest starts at 1: texts A, B and C are asked
        // about as "A B,C".
        for (int c = 1; c < item->columnCount(); ++c)
            subs.append(item->text(c));
        if (ShowConfirmBox(u"真的要删除记录["_s + item->text(0) + u' ' + subs.join(u',') + u"]吗?"_s, u"删除记录"_s))
            DoDelete(ui->lv_List->indexOfTopLevelItem(item));
    }));
    connect(ui->labModify, &QLabel::linkActivated, this, ShowingErrors([this] {
        if (QTreeWidgetItem *item = ui->lv_List->currentItem())
            DoModify(ui->lv_List->indexOfTopLevelItem(item));
    }));
}

TUIListSelector::~TUIListSelector() = default;

void TUIListSelector::SetTable(const vq::db::TDBTable *table)
{
    // Leaving early for the same table keeps changes the caller made through DisplayFields().
    if (FTable == table)
        return;
    FTable = table;
    FFields.clear();
    FDisplayFields.clear();
    if (!table)
        return;
    FFields = TUIListBrowser::TableFields(*table);
    FDisplayFields = TUIListBrowser::LayoutDisplayFields(TUIListBrowser::TableLayoutFile(*table));
}

void TUIListSelector::SetColumns()
{
    // Going from the end keeps the indexes still to be visited valid after a removal. Load later
    // fills the items from this same list, so headers and cells stay in step.
    for (qsizetype i = FDisplayFields.size() - 1; i >= 0; --i)
        if (FDisplayFields.at(i).trimmed().isEmpty())
            FDisplayFields.removeAt(i);
    QTreeWidget *list = ui->lv_List;
    list->setColumnCount(int(FDisplayFields.size()));
    list->setHeaderLabels(FDisplayFields);
    const QString layout = FTable ? TUIListBrowser::TableLayoutFile(*FTable) : QString();
    const vq::IniDocument saved =
        !layout.isEmpty() && QFileInfo::exists(layout) ? vq::IniFile(layout).load() : vq::IniDocument();
    for (int c = 0; c < FDisplayFields.size(); ++c) {
        const QString &caption = FDisplayFields.at(c);
        int width = list->fontMetrics().horizontalAdvance(caption) + 20;
        // The text picked is the point of the list: its column is never as
        // narrow as its caption, or a fresh install shows each text as "…".
        if (caption == ContentField)
            width = std::max(width, ContentColumnWidth);
        // the list browser's rule: only a width the user dragged beats that
        const int kept = TUIListBrowser::SavedColumnWidth(saved, caption, width, true);
        // A positive saved width wins. For example, a content caption 60 pixels wide gives 80, is
        // raised to 300, and still yields to a kept 180.
        list->setColumnWidth(c, kept > 0 ? kept : width);
    }
}

int TUIListSelector::Load(const QString &filter)
{
    ui->lv_List->clear();
    SetColumns();
    FRecords.clear();
    // Stored even when there is no table or database to query, and used again by ReloadAfterChange
    // when there is no category tree.
    FFilter = filter;
    if (!FTable || !Database)
        return 0;
    // The filter, the joins and SpecifyFields go into the statement as raw SQL, so callers must
    // quote values themselves, as the category filters do with Q. A custom SpecifyFields must
    // still bring 记录编号, the ContentField, the shown columns and, with a tree, its link column.
    QString sql = u"select "_s + (SpecifyFields.isEmpty() ? u"*"_s : SpecifyFields) + u"  from "_s + FTable->Name;
    for (const QString &j : std::as_const(LeftJoins))
        if (!j.isEmpty())
            sql += u" left join "_s + j;
    if (!filter.isEmpty())
        sql += u" where "_s + filter;
    auto db = Database->CreateDatabaseAccess();
    int rows = 0;
    QList<QTreeWidgetItem *> items;
    db->ExecuteQuery(sql, [&](void *, const QStringList &row) {
        // "column=value" lines
        auto value = [&](const QString &name) {
            for (const QString &line : row) {
                // Only the first "=" separates name from value, so "a=b=c" gives "b=c" for a. A
                // column that is not in the row gives an empty string.
                const qsizetype eq = line.indexOf(u'=');
                if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
                    return line.mid(eq + 1);
            }
            return QString();
        };
        auto *item = new QTreeWidgetItem;
        // One entry per row, empty texts too, keeps FRecords aligned with the items; without a
        // ContentField it stays empty and clicks find no text.
        if (!ContentField.isEmpty())
            FRecords.append(value(ContentField));
        // The key DoDelete and DoModify use to address the row; a missing or non-numeric value
        // becomes 0.
        item->setData(0, Qt::UserRole, value(u"记录编号"_s).toLongLong());
        if (FGroupTree)
            item->setData(0, GroupRole, value(FGroupTree->LinkCatagory()));
        for (int c = 0; c < FDisplayFields.size(); ++c)
            item->setText(c, value(FDisplayFields.at(c)));
        items.append(item);
        ++rows;
        return false;
    });
    // Added in one go and in query order, the order FRecords was filled in.
    ui->lv_List->addTopLevelItems(items);
    ui->gb_List->setTitle(u"共%1条符合条件的记录"_s.arg(rows));
    return rows;
}

bool TUIListSelector::Execute()
{
    if (exec() != QDialog::Accepted)
        return false;
    // Covers a dialog accepted without a double click: the current row then supplies the text.
    if (QTreeWidgetItem *item = ui->lv_List->currentItem(); item && FContent.isEmpty())
        FContent = FRecords.value(ui->lv_List->indexOfTopLevelItem(item));
    return true;
}

void TUIListSelector::ReloadAfterChange()
{
    // With a tree, the category in the group box decides what is listed again, not the last
    // filter. The list is filled before the tree is rebuilt.
    Load(FGroupTree ? FGroupTree->LinkCatagory() + u" = "_s + Q(ui->edt_Group->text()) : FFilter);
    if (FGroupTree)
        FGroupTree->Load();
}

bool TUIListSelector::DoDelete(int index)
{
    // An index out of range gives a null item and so false. The item must not be used after
    // ReloadAfterChange, as Load clears the list and deletes it.
    QTreeWidgetItem *item = ui->lv_List->topLevelItem(index);
    if (!item || !FTable)
        return false;
    const int n = Database->CreateDatabaseAccess()->ExecuteNonQuery(
        u"delete from "_s + FTable->Name + u" where 记录编号 = "_s + QString::number(item->data(0, Qt::UserRole).toLongLong()));
    if (n > 0)
        ReloadAfterChange();
    return n > 0;
}

bool TUIListSelector::DoModify(int index)
{
    QTreeWidgetItem *item = ui->lv_List->topLevelItem(index);
    if (!item || !FTable)
        return false;
    // Saves the memo's current text, not the one in FRecords; the reload brings FRecords up to
    // date. The column is named here and does not follow ContentField, so the table has to have
    // 短语内容.
    const int n = Database->CreateDatabaseAccess()->ExecuteNonQuery(
        u"update "_s + FTable->Name + u" set 短语内容 = "_s + Q(ui->m_Selector->toPlainText()) + u" where 记录编号 = "_s +
        QString::number(item->data(0, Qt::UserRole).toLongLong()));
    if (n > 0)
        ReloadAfterChange();
    return n > 0;
}

TVqPhraseListSelector::TVqPhraseListSelector(QWidget *owner) : TUIListSelector(owner)
{
    FGroupTree = new TVqConstTree(this);
    FGroupTree->setObjectName(u"FGroupTree"_s);
    FGroupTree->setFixedWidth(160);
    FGroupTree->setTitle(u"短语分类"_s);
    FGroupTree->SetRootName(u"短语分类"_s);
    FGroupTree->SetCatagory(u"短语分类"_s);
    FGroupTree->SetLinkCatagory(u"所属类别"_s);
    FGroupTree->SetLinkTableName(u"短语信息表"_s);
    FGroupTree->Tree()->setContextMenuPolicy(Qt::NoContextMenu);
    ui->l_Body->insertWidget(0, FGroupTree);
    // Connected before the tree is first loaded. The root group stands for all phrases and gives
    // an empty filter; another group matches its FullName exactly.
    connect(FGroupTree, &TVqConstTree::GroupChanged, this, [this](QTreeWidgetItem *node) {
        TVqConstGroup *g = node ? TVqConstTree::GroupOf(node) : nullptr;
        if (!g)
            return;
        Load(g == FGroupTree->RootGroup() ? QString() : FGroupTree->LinkCatagory() + u" = "_s + Q(g->FullName));
    });
    ui->labUpdate->show();
    connect(ui->labUpdate, &QLabel::linkActivated, this, ShowingErrors([this] {
        if (vq::phrases::DownloadPhrases(this) > 0)
            FGroupTree->Load();
    }));
    // SetTable replaces the display columns, so the fallback columns can only be chosen after it.
    SetTable(&vq::db::BaseTables(vq::db::BT_PHRASES));
    // the columns the user chose for the phrase lists, else the text and
    // its category
    if (DisplayFields().isEmpty())
        DisplayFields() = QStringList{u"短语内容"_s, u"所属类别"_s};
    ContentField = u"短语内容"_s;
    FGroupTree->Load();
    // Comes last, so the picker opens with every phrase, whatever the tree's own load selected.
    Load(QString());
    resize(760, 480);
}
