// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_Warn.h"
#include "ui_ui_Warn.h"

#include "DialogLook.h"
#include "IniFile.h"
#include "ui_Base.h"
#include "ut_Vorqline.h"

using namespace Qt::StringLiterals;

// A small modal dialog edits two client settings: whether the balance alert is on, and its message
// count. The constructor fills the controls from the stored values, the OK handler accepts only a
// count that parses as an integer, and Edit writes both values once the dialog was accepted.
TForm2::TForm2(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TForm2>())
{
    ui->setupUi(this);
    vq::shell::SetFixedDialogLook(this, 240, 120, 12, palette().color(QPalette::Window));
    // Only the exact text "Open" selects the open button; anything else, a blank value included,
    // selects the other.
    const bool open = ReadClientString(ClientIni::BalanceAlertState) == u"Open"_s;
    (open ? ui->rdBtOpen : ui->rdBtClose)->setChecked(true);
    ui->editCount->setText(ReadClientString(ClientIni::BalanceAlertCount));
    connect(ui->bt_OK, &QPushButton::clicked, this, &TForm2::bt_OKClick);
    connect(ui->b_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TForm2::~TForm2() = default;

void TForm2::bt_OKClick()
{
    // An empty field fails the parse as well, and returning without accept() keeps the dialog open
    // for a correction.
    bool number = false;
    ui->editCount->text().trimmed().toInt(&number);
    if (!number) {
        vq::MessageBox(u"无效数字"_s, {}, QMessageBox::NoIcon, QMessageBox::Ok);
        return;
    }
    accept();
}

bool TForm2::Edit(QWidget *owner)
{
    TForm2 dialog(owner);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    vq::IniFile(ClientIniFileName()).update([&](vq::IniDocument &ini) {
        ini.writeString(ClientIni::BalanceAlertState.sectionName(), ClientIni::BalanceAlertState.keyName(),
                        dialog.ui->rdBtOpen->isChecked() ? u"Open"_s : u"Close"_s);
        ini.writeString(ClientIni::BalanceAlertCount.sectionName(), ClientIni::BalanceAlertCount.keyName(),
                        dialog.ui->editCount->text());
    });
    return true;
}
