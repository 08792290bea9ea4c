// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The list browser with the group tree beside it: a selected group filters
// the list to the rows filed exactly under it, the group counts follow adds,
// deletes and moves, and the checked rows move or copy to another group from
// the list's menu or through the group picker. The tree is the frame's
// NavigateBar: the main window docks it into its navigation pane.

#include "ui_ConstTree.h"
#include "ui_ListBrowser.h"

class QAction;
class QMenu;
class QTreeWidgetItem;

class TUITreeListBrowser : public TUIListBrowser
{
public:
    explicit TUITreeListBrowser(QWidget *owner = nullptr);
    ~TUITreeListBrowser() override;

    TVqConstTree *GroupTree() const { return FGroupTree; }
    void SetTable(const vq::db::TDBTable *table) override;

    void IncElementCount(const QString &groupName, int count);
    // The checked rows to a group; false when none is checked.
    bool MoveData(const QString &groupName);
    bool CopyData(const QString &groupName);
    // Removes the duplicate contacts (same number in the same group) on a
    // worker, then reads the group tree again.
    void Clearsame();
    void N7Click();
    void N8Click();

    QAction *mi_ListMoveTo = nullptr;
    QAction *mi_ListCopyTo = nullptr;

    // The most rows one copy takes.
    static constexpr int MaxCopyRows = 20000;

protected:
    void RecordAdded(const QStringList &row) override;
    void PopupShowing() override;
    void GroupTreeChange(QTreeWidgetItem *node);
    QStringList CheckedRowIds() const;

    TVqConstTree *FGroupTree = nullptr;
    // Whether a click on the root group lists every row also while the list
    // is the empty frame it starts as (the address book: "所有联系人" means
    // every contact). Otherwise the root keeps an empty list empty.
    bool FRootListsAll = false;

private:
    void FillGroupMenu(QMenu *menu, bool move);
    static QStringList GroupPaths(const QString &catagory);
    QMenu *FMoveMenu = nullptr;
    QMenu *FCopyMenu = nullptr;
};
