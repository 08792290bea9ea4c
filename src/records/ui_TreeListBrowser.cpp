// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_TreeListBrowser.h"

#include "CardData.h"
#include "ShellServices.h"
#include "db_Access.h"
#include "db_Schema.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_Form6.h"
#include "ui_ui_Form6.h"
#include "ui_ui_ListBrowser.h"
#include "ut_Base.h"

#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTableView>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using vq::cards::Q;

namespace {

// Statements with id lists stay below this many ids each.
constexpr int IdChunk = 10000;

// Ids are joined unquoted into the "in (...)" lists of the statements, so an empty value or one
// such as "12a" is refused here.
bool IsRecordId(const QString &id)
{
    static const QRegularExpression digits(u"^[0-9]+$"_s);
    return digits.match(id).hasMatch();
}

// Works on a copy of a row kept as "name=value" lines. With {"a=1", "b=2"}, setting b to 3 gives
// {"a=1", "b=3"}, while setting c to 3 appends "c=3". Only the first matching line is replaced.
QStringList WithValue(const QStringList &lines, const QString &name, const QString &value)
{
    QStringList out = lines;
    // The "=" belongs to the prefix, so a column whose name merely begins with `name` does not
    // match.
    const QString key = name + u'=';
    for (QString &line : out)
        if (line.startsWith(key)) {
            line = key + value;
            return out;
        }
    out.append(key + value);
    return out;
}

} // namespace

TUITreeListBrowser::TUITreeListBrowser(QWidget *owner) : TUIListBrowser(owner)
{
    QMenu *menu = PopupMenu();
    menu->addSeparator()->setObjectName(u"mi_ListBrk2"_s);
    FMoveMenu = new QMenu(u"更改所选用户到目录"_s, this);
    FMoveMenu->setObjectName(u"pm_ListMoveTo"_s);
    mi_ListMoveTo = menu->addMenu(FMoveMenu);
    mi_ListMoveTo->setObjectName(u"mi_ListMoveTo"_s);
    menu->addSeparator()->setObjectName(u"mi_ListBrk3"_s);
    FCopyMenu = new QMenu(u"复制所选用户到目录"_s, this);
    FCopyMenu->setObjectName(u"pm_ListCopyTo"_s);
    mi_ListCopyTo = menu->addMenu(FCopyMenu);
    mi_ListCopyTo->setObjectName(u"mi_ListCopyTo"_s);
    // the groups are read as a sub-menu opens, inside the menu's own loop
    connect(FMoveMenu, &QMenu::aboutToShow, this, ShowingErrors([this] { FillGroupMenu(FMoveMenu, true); }));
    connect(FCopyMenu, &QMenu::aboutToShow, this, ShowingErrors([this] { FillGroupMenu(FCopyMenu, false); }));
    // Qt does not support exceptions that pass through its signal dispatch, so a failed database
    // statement has to end here, in a message box.
    auto guard = [this](auto &&f) {
        try {
            f();
        } catch (const std::exception &e) {
            ShowInfoBox(vq::db::ExceptionText(e));
        }
    };
    // The group path comes from the action's data, because the visible text has its ampersands
    // doubled. Duplicates are cleared only after a move that took place; CopyData does this
    // itself.
    connect(FMoveMenu, &QMenu::triggered, this, [this, guard](QAction *a) {
        guard([&] {
            if (MoveData(a->data().toString()))
                Clearsame();
        });
    });
    connect(FCopyMenu, &QMenu::triggered, this, [this, guard](QAction *a) { guard([&] { CopyData(a->data().toString()); }); });
    connect(ui->N7, &QAction::triggered, this, [this, guard] { guard([&] { N7Click(); }); });
    connect(ui->N8, &QAction::triggered, this, [this, guard] { guard([&] { N8Click(); }); });

    FGroupTree = new TVqConstTree(this);
    FGroupTree->setObjectName(u"FGroupTree"_s);
    FGroupTree->hide();
    NavigateBar = FGroupTree;
    connect(FGroupTree, &TVqConstTree::GroupChanged, this, &TUITreeListBrowser::GroupTreeChange);
    // The counterpart of RecordAdded: a deleted row takes one off the group named in its link
    // column.
    OnListItemDelete = [this](TUIListBrowser *, const TVqListItem &item) {
        IncElementCount(item.Value(FGroupTree->LinkCatagory()), -1);
    };
}

TUITreeListBrowser::~TUITreeListBrowser() = default;

void TUITreeListBrowser::SetTable(const vq::db::TDBTable *table)
{
    TUIListBrowser::SetTable(table);
    // A null table leaves the tree linked to the table name it had before.
    if (table)
        FGroupTree->SetLinkTableName(table->Name);
}

void TUITreeListBrowser::RecordAdded(const QStringList &row)
{
    IncElementCount(vq::db::infoValue(row, FGroupTree->LinkCatagory()), 1);
}

// Adjusts a caption by a signed difference instead of counting the rows in the database again, so
// each change to a row's group has to be reported here exactly once.
void TUITreeListBrowser::IncElementCount(const QString &groupName, int count)
{
    TVqConstGroup *g = FGroupTree->RootGroup()->FindInTree(groupName);
    if (!g) {
        // a group the tree has not read yet (its first read under way): that
        // read may have counted before the change
        FGroupTree->RowsChanged();
        return;
    }
    // The root has no count of its own to keep here, so rows filed under it change nothing.
    if (g == FGroupTree->RootGroup())
        return;
    g->ElementCount += count;
    FGroupTree->UpdateCaption(g);
}

// Turns the selected node into a filter. A node without a group loads the condition "false", which
// matches no row; a group below the root compares the link column with its full path, so rows of
// its subgroups stay out.
void TUITreeListBrowser::GroupTreeChange(QTreeWidgetItem *node)
{
    TVqConstGroup *g = TVqConstTree::GroupOf(node);
    if (!g) {
        Load(u"false"_s);
        return;
    }
    SetTitle(u"组: "_s + QString(g->FullName).replace(u'\\', u"->"_s));
    // While the filter is still "false" and FRootListsAll is off, the root loads "false" again and
    // the list stays empty. After a group was shown, the filter is that group's condition, so a
    // click on the root loads without a condition.
    if (g == FGroupTree->RootGroup())
        Load(Filter() == u"false" && !FRootListsAll ? u"false"_s : QString());
    else
        Load(FGroupTree->LinkCatagory() + u" = "_s + Q(g->FullName));
}

// The paths are read from the database behind Data(), whichever database the listed rows
// themselves come from.
QStringList TUITreeListBrowser::GroupPaths(const QString &catagory)
{
    QStringList paths;
    auto db = vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    db->ReadColumns(u"select 常量取值 from 常量信息表 where 隶属目录 = "_s + Q(catagory) +
                        u" order by 常量取值, 排列次序"_s,
                    {&paths});
    return paths;
}

void TUITreeListBrowser::FillGroupMenu(QMenu *menu, bool move)
{
    menu->clear();
    for (const QString &path : GroupPaths(FGroupTree->Catagory())) {
        // A single "&" in a menu text marks a shortcut letter, so it is doubled for display. The
        // data keeps the raw path, which is what the triggered handlers write to the rows.
        QAction *a = menu->addAction(QString(path).replace(u'&', u"&&"_s));
        a->setData(path);
        a->setObjectName(move ? u"mi_MoveTo"_s : u"mi_CopyTo"_s);
    }
}

void TUITreeListBrowser::PopupShowing()
{
    FillGroupMenu(FMoveMenu, true);
    FillGroupMenu(FCopyMenu, false);
}

QStringList TUITreeListBrowser::CheckedRowIds() const
{
    QStringList ids;
    // A checked row whose id is not a plain number is left out, so the result can be shorter than
    // the number of checked rows.
    for (const TVqListItem &item : QueryResults())
        if (item.Checked()) {
            const QString id = item.Value(u"记录编号"_s);
            if (IsRecordId(id))
                ids.append(id);
        }
    return ids;
}

// The database is updated first, inside one transaction. A statement that throws leaves the method
// before the list rows or the group counts are touched.
bool TUITreeListBrowser::MoveData(const QString &groupName)
{
    const QStringList ids = CheckedRowIds();
    if (ids.isEmpty() || !Table())
        return false;
    const QString column = FGroupTree->LinkCatagory();
    {
        auto db = Database->CreateDatabaseAccess();
        vq::cards::Transaction t(*db);
        // 25000 ids make three statements of 10000, 10000 and 5000 ids, as mid() stops at the end
        // of the list. The multi-argument arg() fills all places in one pass, so a "%4" inside a
        // group name stays plain text.
        for (qsizetype i = 0; i < ids.size(); i += IdChunk)
            db->ExecuteNonQuery(u"update %1 set %2 = %3 where 记录编号 in (%4)"_s.arg(
                Table()->Name, column, Q(groupName), ids.mid(i, IdChunk).join(u',')));
        t.Commit();
    }
    int moved = 0;
    for (int i = 0; i < RowCount(); ++i) {
        TVqListItem *item = GetItem(i);
        if (!item->Checked())
            continue;
        // The old group must be read before ReplaceData overwrites it. It is taken per row,
        // because the checked rows can come from different groups.
        IncElementCount(item->Value(column), -1);
        Model()->ReplaceData(i, WithValue(item->Data(), column, groupName));
        ++moved;
    }
    // The target gets the whole sum at once. For two rows from A and one already in B, moved to B,
    // A changes by -2 and B by -1 + 3 = 2.
    IncElementCount(groupName, moved);
    ui->lv_List->viewport()->update();
    return true;
}

bool TUITreeListBrowser::CopyData(const QString &groupName)
{
    const QStringList ids = CheckedRowIds();
    if (ids.isEmpty() || !Table())
        return false;
    if (ids.size() > MaxCopyRows) {
        ShowInfoBox(u"选择数据过多,最高限制单次复制20000条数据"_s, u"复制数据"_s);
        return false;
    }
    const QString column = FGroupTree->LinkCatagory();
    auto db = Database->CreateDatabaseAccess();
    // the table's own columns, custom ones included; the id is numbered anew
    QStringList fields;
    db->Engine()->GetTableFields(Table()->Name, fields);
    QStringList targets, sources;
    // Both lists grow in step, so each target column keeps its source at the same position. The
    // group column takes the quoted new name as a constant: for the columns id, [a] and the group,
    // the copy selects [a] and 'X' into [a] and the group.
    for (const QString &f : fields) {
        if (f.compare(u"记录编号"_s, Qt::CaseInsensitive) == 0)
            continue;
        targets.append(u'[' + f + u']');
        sources.append(f.compare(column, Qt::CaseInsensitive) == 0 ? Q(groupName) : u'[' + f + u']');
    }
    {
        vq::cards::Transaction t(*db);
        for (qsizetype i = 0; i < ids.size(); i += IdChunk)
            db->ExecuteNonQuery(u"insert into %1(%2) select %3 from %1 where 记录编号 in (%4)"_s.arg(
                Table()->Name, targets.join(u','), sources.join(u','), ids.mid(i, IdChunk).join(u',')));
        t.Commit();
    }
    // The copies are counted in the target group but not added to the rows shown. If Clearsame
    // then removes duplicates, its reload of the tree replaces this count.
    IncElementCount(groupName, int(ids.size()));
    ui->lv_List->viewport()->update();
    Clearsame();
    return true;
}

void TUITreeListBrowser::Clearsame()
{
    if (!Table() || Table()->Name != u"名片信息表")
        return;
    // The browser may be closed while the worker runs. The pointer then turns null, and it is
    // tested on the main thread, where widgets are destroyed.
    QPointer<TUITreeListBrowser> self(this);
    if (!TUTParasiticThread::Create(
        {[self] {
            int removed = 0;
            try {
                auto db = vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
                removed = vq::cards::RemoveDuplicateCards(*db, true);
            } catch (...) {
                // A failure ends the worker silently: nothing is handed over and neither tree is
                // read again.
                return;
            }
            vq::SyncToMainThread([self, removed] {
                // read on a worker and built once no box or menu a command
                // holds open is left (this hand-off may run inside one)
                if (removed > 0 && self)
                    self->FGroupTree->Reload();
                // Stands outside the test above, so the main window's tree is read again even when
                // no duplicate was found or this browser is gone.
                if (auto *main = vq::VqMainForm())
                    main->ReloadDefaultGroupTree();
            });
        }},
        {}, true))
        TellWorkerNotStarted();
}

// Copies through the picker, which offers the same paths as the sub-menus. A picker that is not
// accepted leaves the rows alone.
void TUITreeListBrowser::N7Click()
{
    TVqForm6 picker(this);
    picker.ui->list_Menu->addItems(GroupPaths(FGroupTree->Catagory()));
    picker.FormCreate();
    if (picker.exec() == QDialog::Accepted)
        CopyData(picker.Group_Caption);
}

void TUITreeListBrowser::N8Click()
{
    TVqForm6 picker(this);
    picker.ui->list_Menu->addItems(GroupPaths(FGroupTree->Catagory()));
    picker.FormCreate();
    if (picker.exec() == QDialog::Accepted)
        MoveData(picker.Group_Caption);
}
