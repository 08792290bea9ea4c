// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_SizeSettingDlg.h"

#include "MmsFolders.h"
#include "ui_Base.h"
#include "ui_ui_SizeSettingDlg.h"

#include <QRegularExpressionValidator>

using namespace Qt::StringLiterals;

TVqSizeSettingDlg::TVqSizeSettingDlg(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TVqSizeSettingDlg>())
{
    ui->setupUi(this);
    const QSize size = vq::mms::ReadPictureSize();
    ui->edt_Width->setText(QString::number(size.width()));
    ui->edt_Height->setText(QString::number(size.height()));
    // Typing is held to at most five digits, so the largest entry, 99999, fits an int. An empty
    // field is allowed while editing and is refused only on saving.
    for (QLineEdit *edit : {ui->edt_Width, ui->edt_Height})
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,5}"_s), edit));
    connect(ui->b_Save, &QPushButton::clicked, this, [this] { b_SaveClick(); });
    connect(ui->b_cancle, &QPushButton::clicked, this, &QDialog::reject);
}

TVqSizeSettingDlg::~TVqSizeSettingDlg() = default;

// Writes the size only when both numbers are positive; otherwise the dialog stays open and the
// stored size is unchanged.
void TVqSizeSettingDlg::b_SaveClick()
{
    // toInt gives 0 for an empty field, so the check below catches that as well as a typed 0.
    const int width = ui->edt_Width->text().toInt();
    const int height = ui->edt_Height->text().toInt();
    // A zero size would stretch every picture to nothing.
    if (width <= 0 || height <= 0) {
        ShowInfoBox(u"请输入图像的宽和高！"_s);
        return;
    }
    vq::mms::WritePictureSize(QSize(width, height));
    accept();
}
