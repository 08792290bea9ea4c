// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_MmsSrcDlg.h"

#include "ui_FilesSelect.h"
#include "ui_ui_MmsSrcDlg.h"

// Wraps a file-selection frame in a modal dialog: the frame's OnModal callback runs Modal(), which
// stores the choice in the dialog's fields, and Pick() reads them after exec() returns.
TVqMmsSrcDlg::TVqMmsSrcDlg(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TVqMmsSrcDlg>())
{
    ui->setupUi(this);
    FilesSelect = new TVqFilesSelect(ui->p_SrcMain);
    ui->p_SrcMain->layout()->addWidget(FilesSelect);
    FilesSelect->OnModal = [this] { Modal(); };
}

TVqMmsSrcDlg::~TVqMmsSrcDlg() = default;

bool TVqMmsSrcDlg::Pick(QWidget *parent, QString *path, QString *subject)
{
    // Leaves both outputs untouched, as a cancel does.
    if (Instance())
        return false;
    TVqMmsSrcDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Either output may be null when the caller doesn't need it.
    if (path)
        *path = dialog.TmsFilePath;
    if (subject)
        *subject = dialog.TmsSubject;
    return true;
}

void TVqMmsSrcDlg::Modal()
{
    if (FilesSelect->ModalResult()) {
        // Copied before done(), which ends the exec() Pick() waits in.
        TmsFilePath = FilesSelect->FilePath();
        TmsSubject = FilesSelect->TmsSubject();
        done(QDialog::Accepted);
    } else {
        done(QDialog::Rejected);
    }
}
