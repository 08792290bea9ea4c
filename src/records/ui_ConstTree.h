// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The group tree beside a table browser: the groups of one directory of
// "常量信息表", stored flat as full paths ("a\b" is b under a), shown as a
// tree with the number of linked rows of each group, and the commands that
// keep the group rows and the linked rows' path column in step.
//
// The tree view is a drag source: a sending page that takes a drop from a
// QTreeWidget reads the group's full path from the current item's
// Qt::UserRole data and its name from its text.

#include "ConstGroup.h"

#include <QGroupBox>
#include <QHash>

#include <functional>
#include <memory>

class QMenu;
class QTreeWidget;
struct WorkerRun;
class QTreeWidgetItem;

namespace Ui {
class TVqConstTree;
}

namespace vq::db {
class TDBDatabaseAccess;
}

class TVqConstTree : public QGroupBox
{
    Q_OBJECT
    // A read on a worker is under way (LoadOnWorker): the counts shown may
    // be behind until the tree is built.
    Q_PROPERTY(bool loading READ IsLoading)
    // The tree shows the book's groups (GroupsShown): what takes groups from
    // it (a drop on a page) refuses a tree that shows the root alone.
    Q_PROPERTY(bool groupsShown READ GroupsShown)

public:
    explicit TVqConstTree(QWidget *owner = nullptr);
    ~TVqConstTree() override;

    std::unique_ptr<Ui::TVqConstTree> ui;

    TVqConstGroup *RootGroup() const { return FRootGroup.get(); }
    QTreeWidget *Tree() const;
    QMenu *PopupMenu() const { return FMenu; }
    QString Catagory() const { return FCatagory; }
    void SetCatagory(const QString &v) { FCatagory = v; }
    QString LinkCatagory() const { return FLinkCatagory; }
    void SetLinkCatagory(const QString &v) { FLinkCatagory = v; }
    QString LinkTableName() const { return FLinkTableName; }
    void SetLinkTableName(const QString &v) { FLinkTableName = v; }
    // The root's caption (and full name).
    void SetRootName(const QString &name);

    // Reads the groups and the rows filed under each, then builds the tree
    // again; a read that fails throws and leaves the tree as it was.
    void Load();
    // As Load, the read on a worker (the counts of a large table take the
    // window's thread a while) and the tree built on the window's thread. A
    // Load or another read started meanwhile replaces it; a change of the
    // tree meanwhile (a command) has it read again; while a box or a menu is
    // open (a command may hold its nodes) it waits for it. A read that fails
    // leaves the tree as it was and hands its error to `failed`. Without a
    // thread to be had it reads here.
    void LoadOnWorker(const std::function<void(const QString &error)> &failed = {});
    // LoadOnWorker with a failed read said in a box: what the commands and
    // the hand-offs of workers that changed the book (an import, a sweep, a
    // group's data deleted) read the tree again by. The built tree never
    // arrives inside a box or a menu a command holds open.
    void Reload();
    // LoadOnWorker for a book that was replaced (a backup restored): the
    // groups shown belong to the book that went, so they go at once and the
    // root stands alone until the new ones are read.
    void LoadAfresh(const std::function<void(const QString &error)> &failed);
    bool IsLoading() const { return FLoading; }
    // Whether the tree shows the book's groups: not while the first read (or
    // the read after LoadAfresh) is under way. A new group is refused then,
    // its name could not be checked against its siblings.
    bool GroupsShown() const { return FGroupsShown || !FLoading; }
    // Linked rows changed where the tree shows no node of theirs (a group it
    // has not read yet): a read under way is read again.
    void RowsChanged() { ++FChanges; }
    void AddChildGroupClick();
    // What the menu's "添加" does: open `menu` (the address book's choice of
    // a group or a contact), or add a child group at once.
    void SetAddMenu(QMenu *menu);
    void AddItemAddsChildGroup();
    void Same();
    int ExportGroupDataAsExcel(TVqConstGroup *g, const QString &excelFile, bool includeTree);

    // The group shown by a node, and the node of a group (depth first from
    // `node`).
    static TVqConstGroup *GroupOf(const QTreeWidgetItem *node);
    static QTreeWidgetItem *FindTreeNodeByData(QTreeWidgetItem *node, const TVqConstGroup *data);
    TVqConstGroup *SelectedGroup() const;
    QTreeWidgetItem *FirstNode() const;
    // Selects the node of the group with that full path; false when none.
    bool SelectPath(const QString &fullName);

    // The commands on the selected group (the menu's items run them).
    void ModifyGroup();
    void RemoveGroup();
    void MoveGroupTo(TVqConstGroup *target);
    void MoveGroupTop();
    void CombineWith(TVqConstGroup *target);
    void MoveUp();
    void MoveDown();
    void ExportGroup();

    static QString NodeCaption(const TVqConstGroup *g, bool root);
    // Renews the caption of the group's node.
    void UpdateCaption(TVqConstGroup *g);

Q_SIGNALS:
    // The selected node changed (the owning browser filters its list).
    void GroupChanged(QTreeWidgetItem *node);
    // The tree was loaded again.
    void Loaded();

private:
    void PopupMenuShowing(const QPoint &pos);
    void FillNode(QTreeWidgetItem *node, TVqConstGroup *g, bool root);
    void AddGroupItems(QMenu *menu, TVqConstGroup *g, bool move);
    static QString PathUnder(const TVqConstGroup *parent, const QString &shortName, bool parentIsRoot);
    // The table whose rows the groups file and the column that holds their
    // path, which the commands write as they move groups.
    struct LinkedRows
    {
        QString table, column;
    };
    LinkedRows Links() const { return {FLinkTableName, FLinkCatagory}; }
    static void UpdatePaths(vq::db::TDBDatabaseAccess &db, const LinkedRows &links, TVqConstGroup *g,
                            const QString &oldPath);
    static void RepathChildren(vq::db::TDBDatabaseAccess &db, const LinkedRows &links, TVqConstGroup *g);
    // The nodes below `node` take their groups' paths again.
    static void RefreshPaths(QTreeWidgetItem *node);
    void MoveUnder(TVqConstGroup *g, TVqConstGroup *target, const QString &caption);
    // Group `g` and its rows under `t` (its last child), in the database and
    // among the groups, without touching a node.
    static void ReparentGroup(vq::db::TDBDatabaseAccess &db, const LinkedRows &links, TVqConstGroup *g,
                              TVqConstGroup *t, bool targetIsRoot);
    void Reparent(vq::db::TDBDatabaseAccess &db, TVqConstGroup *g, QTreeWidgetItem *target);
    // The root's caption, saying whether a read is under way.
    void ShowLoading(bool loading);
    // What a load reads: the groups' rows and the rows of the linked table
    // per path.
    struct GroupRows;
    static GroupRows ReadGroups(vq::db::TDBDatabaseAccess &db, const QString &catagory, const QString &linkCatagory,
                                const QString &linkTable);
    // What a read on a worker hands over, on the window's thread: built,
    // read again or left to a newer read (LoadOnWorker).
    void TakeRead(quint64 read, quint64 changes, const GroupRows &rows,
                  const std::function<void(const QString &error)> &failed);
    void Build(const GroupRows &read);
    static QHash<QString, int> ReadCounts(vq::db::TDBDatabaseAccess &db, const QString &linkCatagory,
                                          const QString &linkTable);
    // Group `s` merged into `t` (groups of a copy of the tree, on a worker):
    // false when `run` was stopped.
    static bool MergeInto(vq::db::TDBDatabaseAccess &db, const LinkedRows &links, TVqConstGroup *root,
                          TVqConstGroup *s, TVqConstGroup *t, QStringList &reports, WorkerRun &run);
    // The tree as read by a command of its own, which overtakes any read
    // under way.
    void ShowRead(const GroupRows &read);
    void SwapWith(bool up);
    bool eventFilter(QObject *watched, QEvent *event) override;

    std::unique_ptr<TVqConstGroup> FRootGroup;
    QString FCatagory;
    QString FLinkCatagory;
    QString FLinkTableName;
    QMenu *FMenu = nullptr;
    QMenu *FMoveMenu = nullptr;
    QMenu *FCombineMenu = nullptr;
    bool FChangeDetached = false;
    // Loads started (the newest's number) and changes of the nodes.
    quint64 FReads = 0;
    quint64 FChanges = 0;
    bool FLoading = false;
    // The groups shown are the book's (built by a read since the start or
    // since LoadAfresh).
    bool FGroupsShown = false;
};
