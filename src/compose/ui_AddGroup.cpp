// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_AddGroup.h"

#include "TmsPackage.h"
#include "ui_Base.h"
#include "ui_ui_AddGroup.h"

using namespace Qt::StringLiterals;

// Asks for a group name in a modal dialog and leaves the trimmed answer in GroupName, which the
// caller reads once exec() has returned Accepted. An empty name is accepted too, so the caller has
// to test for it.
TVqAddGroupDlg::TVqAddGroupDlg(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TVqAddGroupDlg>())
{
    ui->setupUi(this);
    connect(ui->b_Ok, &QPushButton::clicked, this, [this] { b_OkClick(); });
    connect(ui->b_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TVqAddGroupDlg::~TVqAddGroupDlg() = default;

void TVqAddGroupDlg::b_OkClick()
{
    const QString name = ui->edt_Group->text().trimmed();
    // A group is a folder directly below the repository root, never a path.
    if (!name.isEmpty() && !vq::tms::IsPlainFileName(name)) {
        ShowInfoBox(u"分组名称不能含有 / \\ : 等字符！"_s);
        return;
    }
    GroupName = name;
    accept();
}
