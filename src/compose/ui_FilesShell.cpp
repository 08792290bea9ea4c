// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_FilesShell.h"

#include "MmsFolders.h"
#include "MmsPackageTarget.h"
#include "ui_Base.h"
#include "ui_ui_FilesShell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace {

// Shows the repository as a tree of group folders beside a list of the selected group's files, and
// runs the import, export, edit, delete and send commands on them. A change in the tree sets
// FTreeNode and FTreeDir together and then relists the files; the list items carry the full paths
// that SelectedFile returns to the commands. Import, edit and delete work on the disk first and
// then call RefreshFiles, so the list shows the actual outcome, including that of a failed
// operation.
const QString PackageFilter = u"(*.tms)"_s;

// The name with its extension made ".tms" (added when it has none).
QString withPackageExtension(const QString &path)
{
    const QFileInfo info(path);
    QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last extension is replaced: "a.v2.txt" becomes "a.v2.tms" and "a" becomes "a.tms".
    // A dot at position 0 starts a name rather than an extension, so ".a" becomes ".a.tms".
    if (dot > 0)
        name.truncate(dot);
    return info.dir().filePath(name + u".tms"_s);
}

} // namespace

TVqFilesShell::TVqFilesShell(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TVqFilesShell>())
{
    ui->setupUi(this);
    // Comes before RefreshTree at the end of the constructor, so that the first tree is built
    // after the default group has been ensured.
    vq::mms::EnsureDefaultGroup();
    FRoot = vq::mms::DepotRoot();
    // Extra width goes to the file list, while the tree keeps its own.
    ui->sp_Shell->setStretchFactor(1, 1);
    ui->sp_Shell->setSizes({160, 440});
    QHeaderView *header = ui->lv_ListViewRoot->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);

    pm_List = new QMenu(this);
    pm_List->setObjectName(u"pm_List"_s);
    pm_List->addActions({ui->mi_msImport, ui->mi_msExport, ui->ms_msAdd, ui->mi_msEdit, ui->mi_msDel, ui->mi_msSent});
    connect(ui->lv_ListViewRoot, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The requested position is relative to the viewport, not to the widget with its header,
        // so the viewport has to map it.
        pm_List->popup(ui->lv_ListViewRoot->viewport()->mapToGlobal(at));
    });
    connect(ui->mi_msImport, &QAction::triggered, this, [this] { mi_msImportClick(); });
    connect(ui->mi_msExport, &QAction::triggered, this, [this] { mi_msExportClick(); });
    connect(ui->mi_msEdit, &QAction::triggered, this, [this] { mi_msEditClick(); });
    connect(ui->mi_msDel, &QAction::triggered, this, [this] { mi_msDelClick(); });
    connect(ui->mi_msSent, &QAction::triggered, this, [this] { mi_msSentClick(); });
    connect(ui->treeviewRoot, &QTreeWidget::currentItemChanged, this, [this] { treeviewRootChange(); });
    RefreshTree();
}

TVqFilesShell::~TVqFilesShell() = default;

void TVqFilesShell::AddPanel(QWidget *panel, bool top)
{
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ui->lay_Shell->insertWidget(top ? 0 : ui->lay_Shell->count(), panel);
}

void TVqFilesShell::RefreshTree()
{
    // The name is copied first because clear() deletes the items, including the one FTreeNode
    // points to.
    const QString selected = FTreeNode ? FTreeNode->text(0) : QString();
    // Clearing and filling the tree would otherwise run treeviewRootChange on half-built contents.
    // The blocker lasts to the end of the method, which is why that handler is called by hand
    // after the current item is set.
    const QSignalBlocker block(ui->treeviewRoot);
    ui->treeviewRoot->clear();
    FTreeNode = nullptr;
    auto *top = new QTreeWidgetItem(ui->treeviewRoot, {u"彩信仓库"_s});
    top->setIcon(0, style()->standardIcon(QStyle::SP_DirHomeIcon));
    // The top item stays current when no group was selected before or when the selected one is
    // gone from the disk.
    QTreeWidgetItem *current = top;
    for (const QString &group : vq::mms::DepotGroups()) {
        auto *node = new QTreeWidgetItem(top, {group});
        node->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
        if (group == selected)
            current = node;
    }
    top->setExpanded(true);
    ui->treeviewRoot->setCurrentItem(current);
    treeviewRootChange();
}

void TVqFilesShell::treeviewRootChange()
{
    QTreeWidgetItem *node = ui->treeviewRoot->currentItem();
    // Only a group has a parent; the top item, or no item at all, means that no group is selected.
    if (node && node->parent()) {
        FTreeNode = node;
        // The folder path is made from the item's text, so a group has to be displayed under its
        // exact folder name.
        FTreeDir = FRoot + u'/' + node->text(0);
    } else {
        FTreeNode = nullptr;
        FTreeDir.clear();
    }
    RefreshFiles();
}

void TVqFilesShell::RefreshFiles()
{
    // Read before clear() removes the item. After a change of group the old path matches none of
    // the new files, so nothing is selected again.
    const QString selected = SelectedFile();
    ui->lv_ListViewRoot->clear();
    if (FTreeDir.isEmpty())
        return;
    // Files of every extension are listed, not just packages, in the order of their names.
    const QFileInfoList files = QDir(FTreeDir).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        // The size is rounded up to whole KB: 1 byte gives 1024 / 1024 = 1, 1025 bytes give 2048 /
        // 1024 = 2, and an empty file shows 0.
        auto *item = new QTreeWidgetItem(ui->lv_ListViewRoot,
                                         {file.fileName(), QString::number((file.size() + 1023) / 1024) + u" KB"_s,
                                          file.lastModified().toString(u"yyyy-MM-dd hh:mm"_s)});
        item->setData(0, Qt::UserRole, file.absoluteFilePath());
        item->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        if (file.absoluteFilePath() == selected)
            ui->lv_ListViewRoot->setCurrentItem(item);
    }
}

QString TVqFilesShell::SelectedFile() const
{
    const QTreeWidgetItem *item = ui->lv_ListViewRoot->currentItem();
    // An item can stay current after it has been deselected; it then counts as no selection, and
    // the commands do nothing.
    return item && item->isSelected() ? item->data(0, Qt::UserRole).toString() : QString();
}

// ---------------------------------------------------------------------------
// Commands

void TVqFilesShell::mi_msImportClick()
{
    const QString source = vq::GetOpenFileName(this, u"导入彩信文件"_s, QString(), PackageFilter);
    if (source.isEmpty())
        return;
    // With no group selected the package goes to the group always present.
    const QString folder =
        FTreeDir.isEmpty() ? FRoot + u'/' + vq::mms::DefaultGroup.toString() : FTreeDir;
    // Makes the folder again if it has been removed from the disk since the tree was built.
    QDir().mkpath(folder);
    // A failure shows as the list on disk; a stored package of that name stays.
    vq::mms::CopyReplacing(source, QDir(folder).filePath(QFileInfo(source).fileName()));
    // With no group selected the list stays empty even after a successful import; the package
    // appears once the default group is chosen.
    RefreshFiles();
}

void TVqFilesShell::mi_msExportClick()
{
    const QString file = SelectedFile();
    if (file.isEmpty())
        return;
    const QString target = vq::GetSaveFileName(this, u"导出彩信文件到..."_s, QString(), PackageFilter);
    if (target.isEmpty())
        return;
    // The path is settled before copying, so that the message below names the file actually
    // written to, not the one typed.
    const QString exported = withPackageExtension(target);
    // Nothing on screen would show a failed export, so it is said.
    if (!vq::mms::CopyReplacing(file, exported))
        ShowInfoBox(u"无法导出彩信到 \"%1\"！"_s.arg(QDir::toNativeSeparators(exported)));
}

void TVqFilesShell::mi_msEditClick()
{
    const QString file = SelectedFile();
    if (file.isEmpty())
        return;
    vq::mms::EditPackage(this, file);
    RefreshFiles(); // "另存为" may have written into this group
}

void TVqFilesShell::mi_msDelClick()
{
    const QString file = SelectedFile();
    if (file.isEmpty())
        return;
    if (vq::MessageBox(u"是否确定删除彩信模板！"_s, u"提示"_s, QMessageBox::Question,
                       QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;
    // The result is not checked: a file that could not be removed is simply listed again by the
    // refresh.
    QFile::remove(file);
    RefreshFiles();
}

void TVqFilesShell::mi_msSentClick()
{
    const QString file = SelectedFile();
    if (file.isEmpty())
        return;
    auto *page = vq::mms::MmsPackageTarget();
    // Without a page to take the package nothing is handed over and OnCloseRequest is not called,
    // so the selection remains for another try.
    if (!page) {
        ShowInfoBox(u"彩信发送页面尚未打开，请先打开通讯录。"_s);
        return;
    }
    page->SetMmsPackage(file, vq::mms::PackageTitle(file), false);
    if (OnCloseRequest)
        OnCloseRequest();
}
