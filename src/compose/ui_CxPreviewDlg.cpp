// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_CxPreviewDlg.h"

#include "MmsFolders.h"
#include "ui_SenderPageView.h"
#include "ui_ui_CxPreviewDlg.h"

// Shows one package in a modal dialog that lives on the stack of Preview. The path is stored
// before exec(), because the first showEvent builds the page view from it.
TVqCxPreviewDlg::TVqCxPreviewDlg(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TVqCxPreviewDlg>())
{
    ui->setupUi(this);
}

TVqCxPreviewDlg::~TVqCxPreviewDlg() = default;

void TVqCxPreviewDlg::Preview(QWidget *parent, const QString &path)
{
    if (Instance())
        return;
    TVqCxPreviewDlg dialog(parent);
    dialog.FTmsPath = path;
    dialog.exec();
}

void TVqCxPreviewDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog hidden and shown again gets another showEvent; the view from the first one is kept.
    if (FPageView)
        return;
    setWindowTitle(vq::mms::PackageTitle(FTmsPath));
    FPageView = new TVqSenderPageView(ui->p_MainPreview);
    ui->p_MainPreview->layout()->addWidget(FPageView);
    FPageView->SetTmsFile(FTmsPath);
    FPageView->ShowPreview(); // errors are shown there
}
