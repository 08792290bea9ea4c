// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_WareHouseDlg.h"

#include "ui_FilesOperation.h"
#include "ui_ui_WareHouseDlg.h"

// Runs the repository frame as a modal dialog: the frame's close request reaches Modal(), which
// ends exec() with an accepted result.
TVqwareHouseDlg::TVqwareHouseDlg(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TVqwareHouseDlg>())
{
    ui->setupUi(this);
    FShell = new TVqFilesOperation(ui->p_Shell);
    ui->p_Shell->layout()->addWidget(FShell);
    FShell->OnCloseRequest = [this] { Modal(); };
}

TVqwareHouseDlg::~TVqwareHouseDlg() = default;

void TVqwareHouseDlg::Modal()
{
    done(QDialog::Accepted);
}

namespace vq::mms {
void ShowWareHouse(QWidget *parent)
{
    // An open dialog makes this call return at once, so a second exec() is not nested inside the
    // first.
    if (TVqwareHouseDlg::Instance())
        return;
    TVqwareHouseDlg dialog(parent);
    dialog.exec();
}
} // namespace vq::mms
