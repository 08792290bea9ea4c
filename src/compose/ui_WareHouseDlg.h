// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SingleInstance.h"

#include <QDialog>

#include <memory>

class TVqFilesOperation;

namespace Ui {
class TVqwareHouseDlg;
}

// "彩信仓库": the managing repository frame in a dialog.
class TVqwareHouseDlg : public QDialog, public TSingleInstance<TVqwareHouseDlg>
{
public:
    explicit TVqwareHouseDlg(QWidget *parent = nullptr);
    ~TVqwareHouseDlg() override;

    TVqFilesOperation *Shell() const { return FShell; }
    // Closes with OK.
    void Modal();

private:
    std::unique_ptr<Ui::TVqwareHouseDlg> ui;
    TVqFilesOperation *FShell = nullptr;
};

namespace vq::mms {
// The main window's repository command: shows "彩信仓库" modally; nothing
// when it is open already.
void ShowWareHouse(QWidget *parent);
} // namespace vq::mms
