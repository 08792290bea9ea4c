// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_MmsEditorDlg.h"

#include "ui_MmsNewDlg.h"
#include "ui_ui_MmsEditorDlg.h"

// Runs the MMS editor frame in a modal dialog. Open sets path, group and edit flag before exec,
// because the first showEvent builds the frame and hands them over. The frame sets ModalResult and
// calls OnCloseRequest to end the dialog, as accepted.
TVqMmsEditorDlg::TVqMmsEditorDlg(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TVqMmsEditorDlg>())
{
    ui->setupUi(this);
}

TVqMmsEditorDlg::~TVqMmsEditorDlg() = default;

void TVqMmsEditorDlg::Open(QWidget *parent, const QString &path, const QString &group)
{
    if (Instance())
        return;
    TVqMmsEditorDlg dialog(parent);
    dialog.FPath = path;
    dialog.FGroup = group;
    dialog.FbEdit = !path.isEmpty();
    dialog.exec();
}

void TVqMmsEditorDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A later show keeps the frame and its edits.
    if (FMMS)
        return;
    FMMS = new TVqMmsNewDlg(ui->p_Main);
    ui->p_Main->layout()->addWidget(FMMS);
    FMMS->SaveAsGroup = FGroup;
    FMMS->OnCloseRequest = [this] {
        if (FMMS->ModalResult)
            done(QDialog::Accepted);
    };
    if (!FPath.isEmpty()) {
        FMMS->SetEditorPath(FPath);
        FMMS->SetIsEditor(FbEdit);
        FMMS->Editor();
    }
}
