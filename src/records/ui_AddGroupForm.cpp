// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_AddGroupForm.h"

#include "ui_Base.h"
#include "ui_ui_AddGroupForm.h"

// Asks for a group name: the box starts focused with its text selected, and accepting goes through
// Check, which can keep the dialog open.
TAddGroupForm::TAddGroupForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TAddGroupForm>())
{
    ui->setupUi(this);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(213, 221, 242)); // 15916757
    setPalette(p);
    setAutoFillBackground(true);
    ui->GroupName->setFocus();
    ui->GroupName->selectAll();
}

void TAddGroupForm::accept()
{
    // Check is tested first because calling an unset std::function throws.
    if (Check && !Check(GroupName())) {
        ui->GroupName->setFocus();
        return;
    }
    QDialog::accept();
}

TAddGroupForm::~TAddGroupForm() = default;

QString TAddGroupForm::GroupName() const
{
    return ui->GroupName->text();
}
