// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_Form3.h"

#include "ui_Base.h"
#include "ui_ui_Form3.h"
#include "ut_Vorqline.h"

using namespace Qt::StringLiterals;

// Edits the birthday reminder settings: FormCreate fills the widgets from the client settings,
// b_OkClick lets the dialog close only with a whole number of days, and Execute calls SaveSettings
// after acceptance, so a cancelled dialog writes nothing.
TForm3::TForm3(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TForm3>())
{
    ui->setupUi(this);
    connect(ui->b_Ok, &QPushButton::clicked, this, ShowingErrors(this, &TForm3::b_OkClick));
    FormCreate();
}

TForm3::~TForm3() = default;

void TForm3::FormCreate()
{
    // Any stored state other than Open, a missing one included, selects r_Close, and the stored
    // days are then not put into the field.
    if (ReadClientString(ClientIni::BirthdayRemindState) == u"Open") {
        ui->r_Open->setChecked(true);
        ui->editDay->setText(ReadClientString(ClientIni::BirthdayRemindDays));
    } else {
        ui->r_Close->setChecked(true);
    }
    (ReadClientInteger(ClientIni::BirthdayRemindType) == 1 ? ui->rg_type_1 : ui->rg_type_0)->setChecked(true);
}

int TForm3::TypeIndex() const
{
    return ui->rg_type_1->isChecked() ? 1 : 0;
}

void TForm3::b_OkClick()
{
    bool ok = false;
    // Only the success flag matters here: 7 with blanks around it passes, while an empty field or
    // 7天 is refused and the dialog stays open.
    ui->editDay->text().trimmed().toInt(&ok);
    if (!ok) {
        ShowInfoBox(u"无效数字"_s);
        return;
    }
    accept();
}

void TForm3::SaveSettings() const
{
    WriteClientString(ClientIni::BirthdayRemindState, ui->r_Open->isChecked() ? u"Open"_s : u"Close"_s);
    WriteClientString(ClientIni::BirthdayRemindDays, ui->editDay->text().trimmed());
    WriteClientInteger(ClientIni::BirthdayRemindType, TypeIndex());
}

bool TForm3::Execute(QWidget *owner)
{
    TForm3 dialog(owner);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.SaveSettings();
    return true;
}
