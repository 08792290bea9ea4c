// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui_FilesShell.h"

namespace Ui {
class TVqFilesOperation;
}

// The managing repository frame: groups, import, export, delete, edit,
// preview and send.
class TVqFilesOperation : public TVqFilesShell
{
public:
    explicit TVqFilesOperation(QWidget *parent = nullptr);
    ~TVqFilesOperation() override;

private:
    void b_AddGroupClick();
    void b_DelGroupClick();
    void b_MmsNewClick();
    void mi_ViewClick();

    std::unique_ptr<Ui::TVqFilesOperation> uiOperation;
};
