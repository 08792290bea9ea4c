// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The MMS repository frame: the group folders of "MmsDepot/彩信仓库" on the
// left, the selected group's files on the right. The folders and files are
// the repository; nothing else records it. TVqFilesOperation manages it,
// TVqFilesSelect picks a package from it.

#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QTreeWidgetItem;

namespace Ui {
class TVqFilesShell;
}

class TVqFilesShell : public QWidget
{
public:
    explicit TVqFilesShell(QWidget *parent = nullptr);
    ~TVqFilesShell() override;

    QString Root() const { return FRoot; }
    // The selected group's folder; empty while no group is selected.
    QString TreeDir() const { return FTreeDir; }
    QTreeWidgetItem *TreeNode() const { return FTreeNode; }
    // The selected file's path, or empty.
    QString SelectedFile() const;

    // Builds the group tree again from the folders, keeping the selection.
    void RefreshTree();
    // Lists the selected group's files again.
    void RefreshFiles();

    // Asked by "发送选中彩信" after it handed the package over.
    std::function<void()> OnCloseRequest;

protected:
    // Puts a panel of the variant above or below the tree and list.
    void AddPanel(QWidget *panel, bool top);
    QMenu *ListMenu() const { return pm_List; }

    void mi_msImportClick();
    void mi_msExportClick();
    void mi_msEditClick();
    void mi_msDelClick();
    void mi_msSentClick();

    std::unique_ptr<Ui::TVqFilesShell> ui;

private:
    void treeviewRootChange();

    QString FRoot;
    QString FTreeDir;
    QTreeWidgetItem *FTreeNode = nullptr;
    QMenu *pm_List = nullptr;
};
