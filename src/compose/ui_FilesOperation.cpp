// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_FilesOperation.h"

#include "TmsPackage.h"
#include "ui_AddGroup.h"
#include "ui_Base.h"
#include "ui_CxPreviewDlg.h"
#include "ui_MmsEditorDlg.h"
#include "ui_ui_FilesOperation.h"
#include "ui_ui_FilesShell.h"

#include <QDir>
#include <QMenu>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;

// Adds managing buttons to the repository frame: a panel goes above the tree and list, and its
// import, edit, delete and export buttons run the same inherited handlers as the list's context
// menu. The handlers added here create a group, open a group's folder, start a new package and
// preview the selected one. Creating a group rebuilds the tree and a new package relists the
// files, since the view shows what the last refresh read.
TVqFilesOperation::TVqFilesOperation(QWidget *parent)
    : TVqFilesShell(parent), uiOperation(std::make_unique<Ui::TVqFilesOperation>())
{
    auto *panel = new QWidget(this);
    uiOperation->setupUi(panel);
    AddPanel(panel, true);
    ListMenu()->addAction(uiOperation->mi_View);

    connect(uiOperation->b_AddGroup, &QPushButton::clicked, this, [this] { b_AddGroupClick(); });
    connect(uiOperation->b_DelGroup, &QPushButton::clicked, this, [this] { b_DelGroupClick(); });
    connect(uiOperation->b_MmsNew, &QPushButton::clicked, this, [this] { b_MmsNewClick(); });
    connect(uiOperation->b_MmsImport, &QPushButton::clicked, this, [this] { mi_msImportClick(); });
    connect(uiOperation->b_MmsEditor, &QPushButton::clicked, this, [this] { mi_msEditClick(); });
    connect(uiOperation->b_DelMms, &QPushButton::clicked, this, [this] { mi_msDelClick(); });
    connect(uiOperation->b_MmsExport, &QPushButton::clicked, this, [this] { mi_msExportClick(); });
    connect(uiOperation->mi_View, &QAction::triggered, this, [this] { mi_ViewClick(); });
    connect(ui->lv_ListViewRoot, &QTreeWidget::itemDoubleClicked, this, [this] { mi_ViewClick(); });
}

TVqFilesOperation::~TVqFilesOperation() = default;

void TVqFilesOperation::b_AddGroupClick()
{
    if (TVqAddGroupDlg::Instance())
        return;
    TVqAddGroupDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString group = dialog.GroupName;
    if (group.isEmpty())
        return;
    QDir root(Root());
    // A folder that already exists is left as it is, and its group simply appears in the rebuilt
    // tree. The result of mkdir is not reported.
    if (!root.exists(group))
        root.mkdir(group);
    RefreshTree();
}

// Removes nothing itself: it hands the selected group's folder to OpenDocument. With no group
// selected TreeDir() is empty and the click does nothing.
void TVqFilesOperation::b_DelGroupClick()
{
    if (!TreeDir().isEmpty())
        OpenDocument(TreeDir());
}

// A new package in an empty editor; its "另存为" offers the selected group
// first, and the group's list shows what was saved into it.
void TVqFilesOperation::b_MmsNewClick()
{
    TVqMmsEditorDlg::Open(this, QString(), TreeNode() ? TreeNode()->text(0) : QString());
    RefreshFiles();
}

void TVqFilesOperation::mi_ViewClick()
{
    const QString file = SelectedFile();
    if (!file.isEmpty())
        TVqCxPreviewDlg::Preview(this, file);
}
