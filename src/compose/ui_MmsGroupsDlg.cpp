// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_MmsGroupsDlg.h"

#include "MmsFolders.h"
#include "TmsPackage.h"
#include "ui_Base.h"
#include "ui_ui_MmsGroupsDlg.h"

using namespace Qt::StringLiterals;

// Asks for a repository group and a package name and leaves them in FPath and FName. The
// constructor fills the group list, so SetName and SetGroup can preset both fields before exec.
// The results are written only once the checks have passed; a refused name keeps the dialog open.
TVqMmsGroupsDlg::TVqMmsGroupsDlg(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TVqMmsGroupsDlg>())
{
    ui->setupUi(this);
    // Without any group there would be nothing to choose.
    vq::mms::EnsureDefaultGroup();
    ui->cb_GroupsRoot->addItems(vq::mms::DepotGroups());
    ui->cb_GroupsRoot->setCurrentIndex(0);
    connect(ui->b_SaveAs, &QPushButton::clicked, this, [this] { b_SaveAsClick(); });
    connect(ui->b_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TVqMmsGroupsDlg::~TVqMmsGroupsDlg() = default;

void TVqMmsGroupsDlg::SetName(const QString &name)
{
    ui->edt_Name->setText(name);
}

void TVqMmsGroupsDlg::SetGroup(const QString &group)
{
    if (const int at = ui->cb_GroupsRoot->findText(group); at >= 0)
        ui->cb_GroupsRoot->setCurrentIndex(at);
}

void TVqMmsGroupsDlg::b_SaveAsClick()
{
    const QString name = ui->edt_Name->text().trimmed();
    if (name.isEmpty()) {
        ShowInfoBox(u"请输入彩信的名称！"_s);
        return;
    }
    // The name becomes a file name inside the group folder, so "a/b" would point into a subfolder.
    if (!vq::tms::IsPlainFileName(name)) {
        ShowInfoBox(u"彩信名称不能含有 / \\ : 等字符！"_s);
        return;
    }
    const QString group = ui->cb_GroupsRoot->currentText();
    if (group.isEmpty())
        return;
    FPath = vq::mms::DepotRoot() + u'/' + group + u'/';
    FName = name;
    accept();
}
