// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_ErrorPhoneForm.h"

#include "ui_ui_ErrorPhoneForm.h"

using namespace Qt::StringLiterals;

// Shows the given numbers one per line together with their count, both filled in once here, so a
// later change to the caller's list does not show.
TErrorPhoneForm::TErrorPhoneForm(const QStringList &quotedNumbers, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TErrorPhoneForm>())
{
    ui->setupUi(this);
    ui->Memo1->setPlainText(quotedNumbers.join(u'\n'));
    ui->Label2->setText(u"总数："_s + QString::number(quotedNumbers.size()));
}

TErrorPhoneForm::~TErrorPhoneForm() = default;
