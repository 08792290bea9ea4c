// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_FilesSelect.h"

#include "MmsFolders.h"
#include "ui_ui_FilesSelect.h"
#include "ui_ui_FilesShell.h"

#include <QMenu>

// Turns the repository frame into a picker with its own button panel below the tree and list.
// Selecting stores the path, title and result before calling OnModal, so the callback can already
// read them; with no file selected the click is ignored.
TVqFilesSelect::TVqFilesSelect(QWidget *parent)
    : TVqFilesShell(parent), uiSelect(std::make_unique<Ui::TVqFilesSelect>())
{
    auto *panel = new QWidget(this);
    uiSelect->setupUi(panel);
    AddPanel(panel, false);
    for (QAction *action : ListMenu()->actions())
        action->setVisible(false);
    ui->lv_ListViewRoot->setContextMenuPolicy(Qt::NoContextMenu);
    connect(uiSelect->b_Select, &QPushButton::clicked, this, [this] { b_SelectClick(); });
    connect(uiSelect->b_Cancel, &QPushButton::clicked, this, [this] { b_CancelClick(); });
}

TVqFilesSelect::~TVqFilesSelect() = default;

void TVqFilesSelect::b_SelectClick()
{
    const QString file = SelectedFile();
    if (file.isEmpty())
        return;
    FFilePath = file;
    FTmsSubject = vq::mms::PackageTitle(file);
    FModalResult = true;
    if (OnModal)
        OnModal();
}

void TVqFilesSelect::b_CancelClick()
{
    // Path and title of an earlier pick stay stored, so ModalResult() tells whether they count.
    FModalResult = false;
    if (OnModal)
        OnModal();
}
