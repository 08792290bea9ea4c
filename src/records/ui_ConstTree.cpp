// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_ConstTree.h"

#include "CardData.h"
#include "QueryStop.h"
#include "WorkerBox.h"
#include "db_Access.h"
#include "db_Ado.h"
#include "db_Vorqline.h"
#include "ui_AddGroupForm.h"
#include "ui_Base.h"
#include "ui_ui_AddGroupForm.h"
#include "ui_ui_ConstTree.h"
#include "ut_Base.h"
#include "ut_GlobalData.h"
#include "ut_Vorqline.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

using namespace Qt::StringLiterals;
using vq::cards::Q;
using vq::db::TDBDatabaseAccess;

namespace {

constexpr int GroupRole = Qt::UserRole + 1;

// The first character a group's name may not hold (a backslash parts the
// path, quotes end the statements' strings); null when there is none.
QChar InvalidChar(const QString &name)
{
    for (const QChar c : name) {
        if (c == u'\\' || c == u'\'' || c == u'"')
            return c;
    }
    return {};
}

// A group's whole path as 常量信息表 and the contacts' 类别 keep it: both
// columns are varchar(255).
constexpr qsizetype GroupPathLength = 255;

// The longest path below `g`, counted from its own end (0 without
// children).
qsizetype LongestBelow(const TVqConstGroup *g)
{
    qsizetype longest = 0;
    for (const TVqConstGroup *c : g->Children())
        longest = std::max(longest, 1 + c->ShortName.size() + LongestBelow(c));
    return longest;
}

// Whether a typed group name may name a group under `parent`: no name, a
// refused character or a name taken there (`self` may take another letter
// case of its own name) is said under `caption`, and the name stays to be
// mended.
bool MayNameGroup(const QString &typed, const TVqConstGroup *parent, const TVqConstGroup *self,
                  const QString &caption)
{
    const QString name = typed.trimmed();
    if (name.isEmpty()) {
        ShowInfoBox(u"分组名称不能为空"_s, caption);
        return false;
    }
    if (const QChar c = InvalidChar(name); !c.isNull()) {
        vq::MessageBox(name + u"中含有无效字符“"_s + c + u"”"_s, caption, QMessageBox::Warning, QMessageBox::Ok);
        return false;
    }
    const bool clash = (self && name == self->ShortName) ||
                       std::any_of(parent->Children().cbegin(), parent->Children().cend(),
                                   [&](const TVqConstGroup *c) {
                                       return c != self && c->ShortName.compare(name, Qt::CaseInsensitive) == 0;
                                   });
    if (clash) {
        ShowInfoBox(u"此分组在["_s + parent->FullName + u"]下已存在"_s, caption);
        return false;
    }
    // the path it makes, and the longest of its subgroups' after a rename,
    // fit their columns whole
    const qsizetype path = (parent->Parent() ? parent->FullName.size() + 1 : 0) + name.size();
    const qsizetype longest = path + (self ? LongestBelow(self) : 0);
    if (longest > GroupPathLength) {
        ShowInfoBox(u"分组名称过长:分组的完整路径(含上级分组%1)最多%2个字,现有%3个字"_s
                        .arg(self && longest > path ? u"和子分组"_s : QString())
                        .arg(GroupPathLength)
                        .arg(longest),
                    caption);
        return false;
    }
    return true;
}

// A failed command: its statements were rolled back; the tree is read again
// so that it shows what the database holds (on a worker: the counts of a
// large book hold the window's thread), and the failure is told. A read that
// fails too leaves the tree as it was, unsaid beside the command's failure.
template<class F>
void Guarded(TVqConstTree *tree, F &&command)
{
    try {
        command();
    } catch (const std::exception &e) {
        const QString message = vq::db::ExceptionText(e);
        tree->LoadOnWorker([](const QString &) {});
        ShowInfoBox(message);
    }
}

} // namespace

TVqConstTree::TVqConstTree(QWidget *owner)
    : QGroupBox(owner), ui(std::make_unique<Ui::TVqConstTree>()), FRootGroup(std::make_unique<TVqConstGroup>())
{
    ui->setupUi(this);
    if (owner)
        setPalette(owner->palette());
    SetRootName(u"所有联系人"_s);
    FCatagory = u"类别"_s;
    FLinkCatagory = u"类别"_s;
    FLinkTableName = u"名片信息表"_s;

    QTreeWidget *tree = ui->FTree;
    tree->setIconSize(QSize(16, 16));
    // a group's name and count show whole: the column is as wide as its
    // widest node, and a pane narrower than that scrolls sideways
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->installEventFilter(this);
    // a group chosen loads what its windows list; what the file refuses is
    // shown and the tree stays usable
    connect(tree, &QTreeWidget::currentItemChanged, this, ShowingErrors([this](QTreeWidgetItem *current) {
        if (!FChangeDetached)
            Q_EMIT GroupChanged(current);
    }));
    connect(tree, &QWidget::customContextMenuRequested, this, &TVqConstTree::PopupMenuShowing);
    // every change of a node (a caption, a count, a node added, moved or
    // removed) tells a read on a worker under way that it may be behind
    QAbstractItemModel *nodes = tree->model();
    const auto changed = [this] { ++FChanges; };
    connect(nodes, &QAbstractItemModel::dataChanged, this, changed);
    connect(nodes, &QAbstractItemModel::rowsInserted, this, changed);
    connect(nodes, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(nodes, &QAbstractItemModel::rowsMoved, this, changed);
    connect(nodes, &QAbstractItemModel::layoutChanged, this, changed);
    connect(nodes, &QAbstractItemModel::modelReset, this, changed);

    FMenu = new QMenu(this);
    FMenu->setObjectName(u"pm_Group"_s);
    FMenu->addAction(ui->mi_GroupAddChild);
    FMenu->addSeparator();
    FMenu->addAction(ui->mi_GroupModify);
    FMenu->addSeparator();
    FMenu->addAction(ui->mi_GroupRemove);
    FMenu->addSeparator();
    FMoveMenu = new QMenu(this);
    FMoveMenu->setObjectName(u"pm_GroupMoveTo"_s);
    ui->mi_GroupMoveTo->setMenu(FMoveMenu);
    FMenu->addAction(ui->mi_GroupMoveTo);
    FCombineMenu = new QMenu(this);
    FCombineMenu->setObjectName(u"pm_GroupCombineWith"_s);
    ui->mi_GroupCombineWith->setMenu(FCombineMenu);
    FMenu->addAction(ui->mi_GroupCombineWith);
    FMenu->addAction(ui->mi_GroupMoveUp);
    FMenu->addAction(ui->mi_GroupMoveDown);
    FMenu->addAction(ui->mi_GroupMoveTop);
    FMenu->addSeparator();
    FMenu->addAction(ui->mi_GroupExport);
    FMenu->addSeparator();
    FMenu->addAction(ui->mi_GroupRefresh);

    connect(ui->mi_GroupModify, &QAction::triggered, this, [this] { Guarded(this, [this] { ModifyGroup(); }); });
    connect(ui->mi_GroupRemove, &QAction::triggered, this, [this] { Guarded(this, [this] { RemoveGroup(); }); });
    connect(ui->mi_GroupMoveUp, &QAction::triggered, this, [this] { Guarded(this, [this] { MoveUp(); }); });
    connect(ui->mi_GroupMoveDown, &QAction::triggered, this, [this] { Guarded(this, [this] { MoveDown(); }); });
    connect(ui->mi_GroupMoveTop, &QAction::triggered, this, [this] { Guarded(this, [this] { MoveGroupTop(); }); });
    connect(ui->mi_GroupExport, &QAction::triggered, this, [this] { Guarded(this, [this] { ExportGroup(); }); });
    connect(ui->mi_GroupRefresh, &QAction::triggered, this, [this] { Reload(); });
    connect(FMoveMenu, &QMenu::triggered, this, [this](QAction *a) {
        auto *g = static_cast<TVqConstGroup *>(a->data().value<void *>());
        Guarded(this, [this, g] { MoveGroupTo(g); });
    });
    connect(FCombineMenu, &QMenu::triggered, this, [this](QAction *a) {
        auto *g = static_cast<TVqConstGroup *>(a->data().value<void *>());
        Guarded(this, [this, g] { CombineWith(g); });
    });

    // the two sub-menus list the groups as they are when the menu opens
    connect(FMenu, &QMenu::aboutToShow, this, [this] {
        FMoveMenu->clear();
        FCombineMenu->clear();
        AddGroupItems(FMoveMenu, FRootGroup.get(), true);
        AddGroupItems(FCombineMenu, FRootGroup.get(), false);
    });

    auto *root = new QTreeWidgetItem(tree);
    FillNode(root, FRootGroup.get(), true);
}

void TVqConstTree::SetAddMenu(QMenu *menu)
{
    ui->mi_GroupAddChild->setMenu(menu);
}

void TVqConstTree::AddItemAddsChildGroup()
{
    connect(ui->mi_GroupAddChild, &QAction::triggered, this, [this] { AddChildGroupClick(); });
}

TVqConstTree::~TVqConstTree()
{
    FChangeDetached = true;
    ui->FTree->clear();
}

QTreeWidget *TVqConstTree::Tree() const
{
    return ui->FTree;
}

void TVqConstTree::SetRootName(const QString &name)
{
    FRootGroup->ShortName = name;
    FRootGroup->FullName = name;
    if (QTreeWidgetItem *first = FirstNode())
        FillNode(first, FRootGroup.get(), true);
}

QTreeWidgetItem *TVqConstTree::FirstNode() const
{
    return ui->FTree->topLevelItemCount() > 0 ? ui->FTree->topLevelItem(0) : nullptr;
}

TVqConstGroup *TVqConstTree::GroupOf(const QTreeWidgetItem *node)
{
    return node ? reinterpret_cast<TVqConstGroup *>(node->data(0, GroupRole).value<quintptr>()) : nullptr;
}

QTreeWidgetItem *TVqConstTree::FindTreeNodeByData(QTreeWidgetItem *node, const TVqConstGroup *data)
{
    if (!node)
        return nullptr;
    if (GroupOf(node) == data)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QTreeWidgetItem *n = FindTreeNodeByData(node->child(i), data))
            return n;
    return nullptr;
}

TVqConstGroup *TVqConstTree::SelectedGroup() const
{
    return GroupOf(ui->FTree->currentItem());
}

bool TVqConstTree::SelectPath(const QString &fullName)
{
    TVqConstGroup *g = FRootGroup->FindInTree(fullName);
    QTreeWidgetItem *node = g ? FindTreeNodeByData(FirstNode(), g) : nullptr;
    if (node)
        ui->FTree->setCurrentItem(node);
    return node != nullptr;
}

QString TVqConstTree::NodeCaption(const TVqConstGroup *g, bool root)
{
    return root ? g->ShortName : g->ShortName + u'[' + QString::number(g->ElementCount) + u']';
}

void TVqConstTree::FillNode(QTreeWidgetItem *node, TVqConstGroup *g, bool root)
{
    node->setText(0, NodeCaption(g, root));
    node->setData(0, Qt::UserRole, root ? QString() : g->FullName);
    // A number, not a void pointer: a drag of the node writes every role
    // into its data, and a pointer cannot be written.
    node->setData(0, GroupRole, QVariant::fromValue(reinterpret_cast<quintptr>(g)));
    if (GlobalData) {
        QIcon icon = GlobalData->il_ListIcons.Icon(0);
        icon.addPixmap(GlobalData->il_ListIcons.Pixmap(1), QIcon::Selected);
        node->setIcon(0, icon);
    }
}

void TVqConstTree::UpdateCaption(TVqConstGroup *g)
{
    if (QTreeWidgetItem *node = FindTreeNodeByData(FirstNode(), g))
        node->setText(0, NodeCaption(g, g == FRootGroup.get()));
}

// ---------------------------------------------------------------------------
// Load

struct TVqConstTree::GroupRows
{
    QStringList ids, paths, orders;
    QHash<QString, int> countOf;
};

TVqConstTree::GroupRows TVqConstTree::ReadGroups(TDBDatabaseAccess &db, const QString &catagory,
                                                 const QString &linkCatagory, const QString &linkTable)
{
    // Only read: a group made elsewhere with order 0 takes its id as its
    // order here, without writing it, so a file that may not be written
    // still shows its groups (a move writes the orders it swaps).
    GroupRows read;
    db.ReadColumns(u"select 记录编号, 常量取值, iif(排列次序 = 0, 记录编号, 排列次序) as 次序 from 常量信息表"
                   " where 隶属目录 = "_s + Q(catagory) + u" order by iif(排列次序 = 0, 记录编号, 排列次序), 记录编号"_s,
                   {&read.ids, &read.paths, &read.orders});
    read.countOf = ReadCounts(db, linkCatagory, linkTable);
    return read;
}

void TVqConstTree::Load()
{
    // Read first: a read that fails (the contact table gone) leaves the
    // tree as it was rather than with the root alone. A read on a worker
    // still under way is overtaken by this one.
    ++FReads;
    if (FLoading) {
        FLoading = false;
        ShowLoading(false);
    }
    Build(ReadGroups(*vq::cards::DataAccess(), FCatagory, FLinkCatagory, FLinkTableName));
}

void TVqConstTree::ShowRead(const GroupRows &read)
{
    ++FReads;
    Build(read);
}

void TVqConstTree::ShowLoading(bool loading)
{
    if (QTreeWidgetItem *first = FirstNode())
        first->setText(0, loading ? FRootGroup->ShortName + u"(正在读取...)"_s : NodeCaption(FRootGroup.get(), true));
}

void TVqConstTree::LoadOnWorker(const std::function<void(const QString &error)> &failed)
{
    const quint64 read = ++FReads;
    FLoading = true;
    // before the changes are taken: the caption is a change of a node
    ShowLoading(true);
    const quint64 changes = FChanges;
    QPointer<TVqConstTree> self(this);
    const QString catagory = FCatagory, linkCatagory = FLinkCatagory, linkTable = FLinkTableName;
    auto work = [self, read, changes, failed, catagory, linkCatagory, linkTable] {
        GroupRows rows;
        QString error;
        {
            // the program closing ends a count of a large book at once
            vq::db::TDBQueryStop cut([] { return vq::WorkersStopping(); });
            try {
                rows = ReadGroups(*vq::cards::DataAccess(), catagory, linkCatagory, linkTable);
            } catch (const std::exception &e) {
                error = vq::db::ExceptionText(e);
            }
            if (cut.Cut())
                return;
        }
        vq::SyncToMainThread([&] {
            if (!self)
                return;
            if (!error.isEmpty()) {
                // a Load or another read since replaced this one
                if (self->FReads != read)
                    return;
                self->FLoading = false;
                self->ShowLoading(false);
                if (failed)
                    failed(error);
                return;
            }
            self->TakeRead(read, changes, rows, failed);
        });
    };
    // no thread to be had: read here, and built as a worker's read is
    if (!TUTParasiticThread::Create({work}, {}, true))
        work();
}

void TVqConstTree::Reload()
{
    LoadOnWorker([](const QString &error) { ShowInfoBox(error); });
}

void TVqConstTree::LoadAfresh(const std::function<void(const QString &error)> &failed)
{
    // Nothing stays chosen: the list shows none of the groups that went, and
    // a click on the root lists the new book.
    FChangeDetached = true;
    ui->FTree->setCurrentItem(nullptr);
    if (QTreeWidgetItem *first = FirstNode())
        qDeleteAll(first->takeChildren());
    FRootGroup->DeleteChildren();
    FChangeDetached = false;
    FGroupsShown = false;
    LoadOnWorker(failed);
}

void TVqConstTree::TakeRead(quint64 read, quint64 changes, const GroupRows &rows,
                            const std::function<void(const QString &error)> &failed)
{
    // a Load or another read since replaced this one
    if (FReads != read)
        return;
    if (FChanges != changes) {
        // a command changed the tree while this read: it may have read the
        // rows before that command wrote them
        LoadOnWorker(failed);
        return;
    }
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        // A box, a dialog or a menu is open: a command waiting on it (删除分组
        // asking whether to go on, the group menu listing the groups to move
        // to) holds nodes and groups of this tree, which a build would free
        // under it. The tree is built once it is closed, or read again if
        // that command changed it.
        QTimer::singleShot(50, this, [this, read, changes, rows, failed] { TakeRead(read, changes, rows, failed); });
        return;
    }
    Build(rows);
}

void TVqConstTree::Build(const GroupRows &read)
{
    const QStringList &ids = read.ids, &paths = read.paths, &orders = read.orders;
    const QHash<QString, int> &countOf = read.countOf;

    QTreeWidget *tree = ui->FTree;
    FChangeDetached = true;
    tree->setUpdatesEnabled(false);
    struct Restore
    {
        TVqConstTree *t;
        ~Restore()
        {
            t->ui->FTree->setUpdatesEnabled(true);
            t->FChangeDetached = false;
            // whatever read was under way, the tree now shows the newest
            t->FLoading = false;
            t->FGroupsShown = true;
        }
    } restore{this};

    // the selection survives a reload when its group still exists; the
    // owner's list already shows that group
    const TVqConstGroup *selected = SelectedGroup();
    const QString selectedPath = selected ? selected->FullName : QString();
    const bool rootSelected = selected == FRootGroup.get();
    if (QTreeWidgetItem *first = FirstNode())
        qDeleteAll(first->takeChildren());
    else
        new QTreeWidgetItem(tree);
    FRootGroup->DeleteChildren();
    QTreeWidgetItem *first = FirstNode();
    FillNode(first, FRootGroup.get(), true);

    // The pool: groups by the path of the group they belong under, in row
    // order, so siblings keep their order.
    std::vector<std::unique_ptr<TVqConstGroup>> pool;
    QHash<QString, QList<TVqConstGroup *>> underPath;
    QList<TVqConstGroup *> topLevel;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        auto g = std::make_unique<TVqConstGroup>();
        g->Id = ids[i];
        g->FullName = paths[i];
        g->DisplayOrder = orders.value(i).toInt();
        g->ElementCount = countOf.value(g->FullName, 0);
        const qsizetype cut = g->FullName.lastIndexOf(u'\\');
        if (cut < 0) {
            g->ShortName = g->FullName;
            topLevel.append(g.get());
        } else {
            g->ShortName = g->FullName.mid(cut + 1);
            underPath[g->FullName.left(cut)].append(g.get());
        }
        pool.push_back(std::move(g));
    }
    std::function<void(TVqConstGroup *, QTreeWidgetItem *)> attach = [&](TVqConstGroup *parent,
                                                                          QTreeWidgetItem *node) {
        const QList<TVqConstGroup *> children =
            parent == FRootGroup.get() ? topLevel : underPath.take(parent->FullName);
        for (TVqConstGroup *c : children) {
            c->SetParent(parent);
            c->SetOwner(parent);
            auto *item = new QTreeWidgetItem(node);
            FillNode(item, c, false);
        }
        for (int i = 0; i < parent->Count(); ++i)
            attach(parent->Child(i), node->child(i));
    };
    attach(FRootGroup.get(), first);
    // what was attached belongs to the groups now; the rest goes with the pool
    for (auto &g : pool)
        if (g->Owner())
            (void)g.release();
    first->setExpanded(true);
    if (rootSelected)
        tree->setCurrentItem(first);
    else if (!selectedPath.isEmpty())
        SelectPath(selectedPath);
    Q_EMIT Loaded();
}

// ---------------------------------------------------------------------------
// Commands

QString TVqConstTree::PathUnder(const TVqConstGroup *parent, const QString &shortName, bool parentIsRoot)
{
    return parentIsRoot ? shortName : parent->FullName + u'\\' + shortName;
}

void TVqConstTree::AddChildGroupClick()
{
    QTreeWidgetItem *node = ui->FTree->currentItem();
    // nothing selected yet (a fresh start, the main window's "分组"): the new
    // group goes under the root, which becomes the selected group
    if (!node && ui->FTree->topLevelItemCount() > 0) {
        node = ui->FTree->topLevelItem(0);
        ui->FTree->setCurrentItem(node);
    }
    TVqConstGroup *parent = GroupOf(node);
    if (!parent)
        return;
    if (!GroupsShown()) {
        ShowInfoBox(u"正在读取分组,请在读取完毕后再新建分组"_s, u"新建分组"_s);
        return;
    }
    TAddGroupForm dialog(this);
    dialog.setWindowTitle(parent->FullName + u"下创建分组"_s);
    // no name, a refused character or a name taken is said, and the dialog
    // stays with the name to be mended
    dialog.Check = [parent](const QString &typed) { return MayNameGroup(typed, parent, nullptr, u"新建分组"_s); };
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.GroupName().trimmed();
    const QString path = PathUnder(parent, name, parent == FRootGroup.get());
    Guarded(this, [&] {
        auto db = vq::cards::DataAccess();
        vq::cards::Transaction t(*db);
        db->ExecuteNonQuery(u"insert into 常量信息表(隶属目录, 常量取值) values("_s + Q(FCatagory) + u", "_s + Q(path) +
                            u')');
        QStringList ids;
        db->ReadColumns(u"select max(记录编号) from 常量信息表 where 隶属目录 = "_s + Q(FCatagory) +
                            u" and 常量取值 = "_s + Q(path),
                        {&ids});
        const QString id = ids.value(0);
        db->ExecuteNonQuery(u"update 常量信息表 set 排列次序 = "_s + id + u" where 记录编号 = "_s + id);
        t.Commit();
        TVqConstGroup *g = parent->AddChild();
        g->Id = id;
        g->ShortName = name;
        g->FullName = path;
        g->DisplayOrder = id.toInt();
        FillNode(new QTreeWidgetItem(node), g, false);
        node->setExpanded(true);
    });
}

void TVqConstTree::UpdatePaths(TDBDatabaseAccess &db, const LinkedRows &links, TVqConstGroup *g,
                               const QString &oldPath)
{
    db.ExecuteNonQuery(u"update 常量信息表 set 常量取值 = "_s + Q(g->FullName) + u" where 记录编号 = "_s + g->Id);
    db.ExecuteNonQuery(u"update %1 set %2 = %3 where %2 = %4"_s.arg(links.table, links.column, Q(g->FullName),
                                                                     Q(oldPath)));
}

void TVqConstTree::RepathChildren(TDBDatabaseAccess &db, const LinkedRows &links, TVqConstGroup *g)
{
    for (TVqConstGroup *c : g->Children()) {
        const QString old = c->FullName;
        c->FullName = g->FullName + u'\\' + c->ShortName;
        UpdatePaths(db, links, c, old);
        RepathChildren(db, links, c);
    }
}

void TVqConstTree::RefreshPaths(QTreeWidgetItem *node)
{
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem *child = node->child(i);
        if (const TVqConstGroup *g = GroupOf(child))
            child->setData(0, Qt::UserRole, g->FullName);
        RefreshPaths(child);
    }
}

void TVqConstTree::ModifyGroup()
{
    QTreeWidgetItem *node = ui->FTree->currentItem();
    TVqConstGroup *g = GroupOf(node);
    if (!g || g == FRootGroup.get())
        return;
    TVqConstGroup *parent = g->Parent();
    // the dialog of a new group, with the name it has: what it refuses is
    // said, and the typed name stays to be mended
    TAddGroupForm dialog(this);
    dialog.setWindowTitle(u"修改"_s + g->FullName + u"名称"_s);
    dialog.ui->GroupName->setText(g->ShortName);
    dialog.ui->GroupName->selectAll();
    dialog.Check = [parent, g](const QString &typed) { return MayNameGroup(typed, parent, g, u"修改分组名称"_s); };
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.GroupName().trimmed();
    auto db = vq::cards::DataAccess();
    vq::cards::Transaction t(*db);
    const QString old = g->FullName;
    const QString oldShort = g->ShortName;
    g->ShortName = name;
    g->FullName = PathUnder(parent, name, parent == FRootGroup.get());
    try {
        UpdatePaths(*db, Links(), g, old);
        RepathChildren(*db, Links(), g);
        t.Commit();
    } catch (...) {
        g->ShortName = oldShort;
        g->FullName = old;
        throw;
    }
    FillNode(node, g, false);
    RefreshPaths(node);
}

void TVqConstTree::RemoveGroup()
{
    QTreeWidgetItem *node = ui->FTree->currentItem();
    TVqConstGroup *g = GroupOf(node);
    if (!g)
        return;
    if (!ShowConfirmBox(u"["_s + g->FullName + u"]及其所有子分组(含数据)都将被删除, 是否继续?"_s, u"删除分组"_s))
        return;
    auto db = vq::cards::DataAccess();
    vq::cards::Transaction t(*db);
    int d = 0, r = 0;
    const bool root = g == FRootGroup.get();
    if (root) {
        d = db->ExecuteNonQuery(u"delete from 常量信息表 where 隶属目录 = "_s + Q(FCatagory));
        r = db->ExecuteNonQuery(u"delete from "_s + FLinkTableName);
    } else {
        d = db->ExecuteNonQuery(u"delete from 常量信息表 where 隶属目录 = "_s + Q(FCatagory) + u" and "_s +
                                vq::cards::AtOrBelowPath(u"常量取值"_s, g->FullName));
        r = db->ExecuteNonQuery(u"delete from "_s + FLinkTableName + u" where "_s +
                                vq::cards::AtOrBelowPath(FLinkCatagory, g->FullName));
    }
    t.Commit();
    ShowInfoBox(u"共%1个目录%2条数据被删除"_s.arg(d).arg(r), u"删除分组"_s);
    FChangeDetached = true;
    if (root) {
        qDeleteAll(node->takeChildren());
        g->DeleteChildren();
    } else {
        delete node;
        g->DeleteChildren();
        delete g;
    }
    FChangeDetached = false;
    ui->FTree->setCurrentItem(nullptr);
    ui->FTree->clearSelection();
}

void TVqConstTree::ReparentGroup(TDBDatabaseAccess &db, const LinkedRows &links, TVqConstGroup *g, TVqConstGroup *t,
                                  bool targetIsRoot)
{
    if (t->Count() > 0)
        g->DisplayOrder = t->Child(t->Count() - 1)->DisplayOrder + 1;
    const QString old = g->FullName;
    g->FullName = PathUnder(t, g->ShortName, targetIsRoot);
    db.ExecuteNonQuery(u"update 常量信息表 set 常量取值 = %1, 排列次序 = %2 where 记录编号 = %3"_s.arg(
        Q(g->FullName), QString::number(g->DisplayOrder), g->Id));
    db.ExecuteNonQuery(u"update %1 set %2 = %3 where %2 = %4"_s.arg(links.table, links.column, Q(g->FullName),
                                                                     Q(old)));
    RepathChildren(db, links, g);
    g->SetParent(t);
    g->SetOwner(t);
}

void TVqConstTree::Reparent(TDBDatabaseAccess &db, TVqConstGroup *g, QTreeWidgetItem *target)
{
    TVqConstGroup *t = GroupOf(target);
    ReparentGroup(db, Links(), g, t, t == FRootGroup.get());
    if (QTreeWidgetItem *node = FindTreeNodeByData(FirstNode(), g)) {
        FChangeDetached = true;
        const bool wasCurrent = ui->FTree->currentItem() == node;
        node->parent()->removeChild(node);
        target->addChild(node);
        node->setData(0, Qt::UserRole, g->FullName);
        RefreshPaths(node);
        if (wasCurrent)
            ui->FTree->setCurrentItem(node);
        FChangeDetached = false;
    }
}

void TVqConstTree::MoveUnder(TVqConstGroup *g, TVqConstGroup *target, const QString &caption)
{
    if (target->FindClashInChildren(g->ShortName)) {
        ShowInfoBox(g->ShortName + u"在"_s + target->FullName + u"中已存在, 请尝试合并操作"_s, caption);
        return;
    }
    auto db = vq::cards::DataAccess();
    vq::cards::Transaction t(*db);
    Reparent(*db, g, FindTreeNodeByData(FirstNode(), target));
    t.Commit();
}

void TVqConstTree::MoveGroupTo(TVqConstGroup *target)
{
    TVqConstGroup *g = SelectedGroup();
    if (!g || !target)
        return;
    if (g->IsAncient(target)) {
        ShowInfoBox(u"目标分组不能从属于"_s + g->FullName, u"移动分组"_s);
        return;
    }
    MoveUnder(g, target, u"移动分组"_s);
}

void TVqConstTree::MoveGroupTop()
{
    TVqConstGroup *g = SelectedGroup();
    if (!g || g == FRootGroup.get() || g->Parent() == FRootGroup.get())
        return;
    MoveUnder(g, FRootGroup.get(), u"分组置顶"_s);
}

namespace {

// A copy of the groups below `from` under `to`; `copies` finds the copy of
// each.
void CopyGroups(const TVqConstGroup *from, TVqConstGroup *to, QHash<const TVqConstGroup *, TVqConstGroup *> &copies)
{
    for (const TVqConstGroup *c : from->Children()) {
        TVqConstGroup *copy = to->AddChild();
        copy->Id = c->Id;
        copy->ShortName = c->ShortName;
        copy->FullName = c->FullName;
        copy->DisplayOrder = c->DisplayOrder;
        copy->ElementCount = c->ElementCount;
        copies.insert(c, copy);
        CopyGroups(c, copy, copies);
    }
}

// `g` and the groups below it.
qint64 GroupsAtOrBelow(const TVqConstGroup *g)
{
    qint64 n = 1;
    for (const TVqConstGroup *c : g->Children())
        n += GroupsAtOrBelow(c);
    return n;
}

} // namespace

bool TVqConstTree::MergeInto(TDBDatabaseAccess &db, const LinkedRows &links, TVqConstGroup *root, TVqConstGroup *s,
                             TVqConstGroup *t, QStringList &reports, WorkerRun &run)
{
    if (!run.StepOn())
        return false;
    db.ExecuteNonQuery(u"delete from 常量信息表 where 记录编号 = "_s + s->Id);
    db.ExecuteNonQuery(u"update %1 set %2 = %3 where %2 = %4"_s.arg(links.table, links.column, Q(t->FullName),
                                                                     Q(s->FullName)));
    int removed = 0;
    if (links.table == u"名片信息表")
        removed = vq::cards::RemoveDuplicateCards(db, true);
    ++run.done;
    for (int i = s->Count() - 1; i >= 0; --i) {
        TVqConstGroup *c = s->Child(i);
        // the source itself never takes its own sub-group
        TVqConstGroup *same = nullptr;
        for (int k = t->Count() - 1; k >= 0 && !same; --k)
            if (t->Child(k) != s && t->Child(k)->ShortName.compare(c->ShortName, Qt::CaseInsensitive) == 0)
                same = t->Child(k);
        if (same) {
            if (!MergeInto(db, links, root, c, same, reports, run))
                return false;
        } else {
            if (!run.StepOn())
                return false;
            const qint64 moved = GroupsAtOrBelow(c);
            ReparentGroup(db, links, c, t, t == root);
            run.done += moved;
        }
    }
    s->DeleteChildren();
    delete s;
    reports.append(u"已删除"_s + QString::number(removed) + u"个重复号码"_s);
    return true;
}

QHash<QString, int> TVqConstTree::ReadCounts(TDBDatabaseAccess &db, const QString &linkCatagory,
                                             const QString &linkTable)
{
    QStringList names, counts;
    db.ReadColumns(u"select "_s + linkCatagory + u" as 类别, count(1) as 数量 from "_s + linkTable +
                       u" group by "_s + linkCatagory,
                   {&names, &counts});
    QHash<QString, int> countOf;
    for (qsizetype i = 0; i < names.size(); ++i)
        countOf.insert(names[i], counts.value(i).toInt());
    return countOf;
}

void TVqConstTree::CombineWith(TVqConstGroup *target)
{
    QTreeWidgetItem *sNode = ui->FTree->currentItem();
    TVqConstGroup *s = GroupOf(sNode);
    if (!s || !target)
        return;
    if (s->IsAncient(target)) {
        ShowInfoBox(u"不能与从属分组合并"_s, u"合并分组"_s);
        return;
    }
    if (!FindTreeNodeByData(FirstNode(), target))
        return;
    // The merge sweeps the duplicates of the whole book and counts every
    // group again, seconds in a large book: it runs on a worker over a copy
    // of the groups (a read of the tree ending meanwhile may build it anew),
    // with its figure and 停止, which takes it all back. Its end shows the
    // groups and counts it read.
    TVqConstGroup root;
    QHash<const TVqConstGroup *, TVqConstGroup *> copies;
    CopyGroups(FRootGroup.get(), &root, copies);
    TVqConstGroup *source = copies.value(s), *into = copies.value(target);
    const QString targetPath = target->FullName;
    const LinkedRows links = Links();
    const QString catagory = FCatagory;
    QStringList reports;
    GroupRows read;
    bool merged = false;
    RunOnWorkerWithBox({u"CombineGroups"_s, u"合并分组"_s, GroupsAtOrBelow(s),
                        [](qint64 done, qint64 total) {
                            return done < total ? u"正在合并分组,已合并%1个分组,共%2个..."_s.arg(done).arg(total)
                                                : u"正在统计各分组的数量..."_s;
                        }},
                       [&](WorkerRun &run) {
                           // a stop also ends the statement under way (the sweep, the
                           // count), and the whole transaction goes back with it
                           vq::db::TDBQueryStop cut([&run] { return run.Stopping(); });
                           try {
                               auto db = vq::cards::DataAccess();
                               vq::cards::Transaction t(*db);
                               if (!MergeInto(*db, links, &root, source, into, reports, run))
                                   return;
                               // the sweep runs over every group, so every
                               // caption is counted again
                               read = ReadGroups(*db, catagory, links.column, links.table);
                               if (!run.StepOn())
                                   return;
                               t.Commit();
                               merged = true;
                           } catch (...) {
                               if (cut.Cut())
                                   return;
                               throw;
                           }
                       });
    if (!merged)
        return;
    ShowRead(read);
    SelectPath(targetPath);
    // each merge, nested ones first, tells what it removed once all is written
    for (const QString &report : reports)
        ShowInfoBox(report, QString());
}

void TVqConstTree::SwapWith(bool up)
{
    QTreeWidgetItem *node = ui->FTree->currentItem();
    TVqConstGroup *g = GroupOf(node);
    if (!g || !node->parent())
        return;
    QTreeWidgetItem *parent = node->parent();
    const int index = parent->indexOfChild(node);
    const int other = up ? index - 1 : index + 1;
    if (other < 0 || other >= parent->childCount())
        return;
    QTreeWidgetItem *otherNode = parent->child(other);
    TVqConstGroup *p = GroupOf(otherNode);
    auto db = vq::cards::DataAccess();
    vq::cards::Transaction t(*db);
    std::swap(g->DisplayOrder, p->DisplayOrder);
    try {
        for (TVqConstGroup *x : {g, p})
            db->ExecuteNonQuery(u"update 常量信息表 set 排列次序 = "_s + QString::number(x->DisplayOrder) +
                                u" where 记录编号 = "_s + x->Id);
        t.Commit();
    } catch (...) {
        std::swap(g->DisplayOrder, p->DisplayOrder);
        throw;
    }
    FChangeDetached = true;
    const bool expanded = node->isExpanded();
    parent->takeChild(index);
    parent->insertChild(other, node);
    node->setExpanded(expanded);
    ui->FTree->setCurrentItem(node);
    FChangeDetached = false;
}

void TVqConstTree::MoveUp()
{
    SwapWith(true);
}

void TVqConstTree::MoveDown()
{
    SwapWith(false);
}

int TVqConstTree::ExportGroupDataAsExcel(TVqConstGroup *g, const QString &excelFile, bool includeTree)
{
    QString file = excelFile;
    const QFileInfo info(file);
    if (info.suffix().compare(u"xls"_s, Qt::CaseInsensitive) != 0)
        file = info.path() + u'/' + info.completeBaseName() + u".xls"_s;
    if (QFile::exists(file))
        QFile::remove(file);
    QString sql = u"select * into "_s + vq::db::OutsideTable(u"Excel 8.0;HDR=YES"_s, file, u"Sheet1"_s) + u" from "_s
                  + FLinkTableName;
    if (g == FRootGroup.get())
        sql += u" order by "_s + FLinkCatagory;
    else if (includeTree)
        sql += u" where "_s + vq::cards::AtOrBelowPath(FLinkCatagory, g->FullName) + u" order by "_s + FLinkCatagory;
    else
        sql += u" where ("_s + FLinkCatagory + u" = "_s + Q(g->FullName) + u')';
    return vq::cards::DataAccess()->ExecuteNonQuery(sql);
}

void TVqConstTree::ExportGroup()
{
    TVqConstGroup *g = SelectedGroup();
    if (!g)
        return;
    const bool tree = ShowConfirmBox(u"导出的数据是否包含子分组的数据?"_s, u"导出["_s + g->FullName + u"]下的数据"_s);
    const QString file = vq::GetSaveFileName(this, u"请设置导出文件的文件名"_s,
                                             TempPath + QDate::currentDate().toString(u"yyyy-MM-dd"_s),
                                             u"Excel文件(*.xls)"_s);
    if (file.isEmpty())
        return;
    const int n = ExportGroupDataAsExcel(g, file, tree);
    ShowInfoBox(u"共%1条数据被导出"_s.arg(n), QString());
}

void TVqConstTree::Same()
{
    try {
        auto db = vq::cards::DataAccess();
        vq::cards::RemoveDuplicateCards(*db, false);
    } catch (const std::exception &) {
        ShowInfoBox(u"删除重复号码失败！"_s);
        return;
    }
    ShowInfoBox(u"删除重复号码完成！"_s);
    Load();
}

// ---------------------------------------------------------------------------
// Menu and keys

void TVqConstTree::AddGroupItems(QMenu *menu, TVqConstGroup *g, bool move)
{
    for (TVqConstGroup *c : g->Children()) {
        QAction *a = menu->addAction(c->FullName);
        a->setData(QVariant::fromValue(static_cast<void *>(c)));
        a->setObjectName(move ? u"mi_MoveTo"_s : u"mi_CombineWith"_s);
        AddGroupItems(menu, c, move);
    }
}

void TVqConstTree::PopupMenuShowing(const QPoint &pos)
{
    if (QTreeWidgetItem *node = ui->FTree->itemAt(pos))
        ui->FTree->setCurrentItem(node);
    FMenu->popup(ui->FTree->viewport()->mapToGlobal(pos));
}

bool TVqConstTree::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->FTree && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & Qt::ShiftModifier) {
            if (key->key() == Qt::Key_F8) {
                Guarded(this, [this] { MoveUp(); });
                return true;
            }
            if (key->key() == Qt::Key_F9) {
                Guarded(this, [this] { MoveDown(); });
                return true;
            }
        }
    }
    return QGroupBox::eventFilter(watched, event);
}
