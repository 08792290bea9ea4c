// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_FrmGroupSelector.h"

#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_ui_FrmGroupSelector.h"

#include <QComboBox>

using namespace Qt::StringLiterals;

// Offers the groups stored in 常量信息表 and closes with OK only for one of them. The list is read when
// the dialog is first shown, not when it is built; Button1Click then checks the text against that
// list, and Pick hands the accepted text to its caller, leaving path untouched on cancel.
TFrmGroupSelector::TFrmGroupSelector(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFrmGroupSelector>())
{
    ui->setupUi(this);
    connect(ui->Button1, &QPushButton::clicked, this, &TFrmGroupSelector::Button1Click);
}

TFrmGroupSelector::~TFrmGroupSelector() = default;

QString TFrmGroupSelector::Group() const
{
    return ui->GroupSelector->currentText();
}

bool TFrmGroupSelector::Pick(QWidget *owner, QString &path)
{
    TFrmGroupSelector picker(owner);
    if (picker.exec() != QDialog::Accepted)
        return false;
    path = picker.Group();
    return true;
}

void TFrmGroupSelector::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (FLoaded)
        return;
    // Later show events return early, so hiding and showing the dialog again keeps the user's
    // choice.
    FLoaded = true;
    QStringList groups;
    auto db = vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    db->ReadColumns(u"select 常量取值 from 常量信息表 where 隶属目录 = '类别' order by 常量取值, 排列次序"_s, {&groups});
    ui->GroupSelector->clear();
    ui->GroupSelector->addItems(groups);
    if (!groups.isEmpty())
        ui->GroupSelector->setCurrentIndex(0);
}

// The text is compared whole and with case, so abc does not pass for a group named ABC. A refused
// text puts the focus back on the selector and leaves the dialog open.
void TFrmGroupSelector::Button1Click()
{
    const QString text = ui->GroupSelector->currentText();
    QString error;
    if (text.isEmpty())
        error = u"组别不能为空"_s;
    else if (ui->GroupSelector->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        error = u"只能选择已经存在的组别，或者先去建立组别！"_s;
    if (!error.isEmpty()) {
        vq::MessageBox(error, QString(), QMessageBox::Critical, QMessageBox::Ok);
        ui->GroupSelector->setFocus();
        return;
    }
    accept();
}
