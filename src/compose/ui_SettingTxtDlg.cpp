// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_SettingTxtDlg.h"

#include "MmsPackageTarget.h"
#include "SmsSenderPrivate.h"
#include "ui_Base.h"
#include "ui_ui_SettingTxtDlg.h"

using namespace Qt::StringLiterals;

TVqSettingTxtDlg::TVqSettingTxtDlg(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TVqSettingTxtDlg>())
{
    ui->setupUi(this);
    // A frame's text stops at its limit, as the SMS page's text does; the
    // dialog says how much it holds of it.
    connect(ui->m_CxContent, &QPlainTextEdit::textChanged, this, &TVqSettingTxtDlg::TextChanged);
    TextChanged();
    connect(ui->b_Save, &QPushButton::clicked, this, [this] { b_SaveClick(); });
    connect(ui->b_Cancle, &QPushButton::clicked, this, &QDialog::reject);
    // the phrase picker reads the address book's file: what it refuses is
    // shown and the dialog keeps its text
    connect(ui->b_Select, &QPushButton::clicked, this, ShowingErrors(this, &TVqSettingTxtDlg::b_SelectClick));
}

TVqSettingTxtDlg::~TVqSettingTxtDlg() = default;

void TVqSettingTxtDlg::TextChanged()
{
    vq::compose::KeepAtMost(ui->m_CxContent, MaxTextLength);
    ui->lab_TxtLimit->setText(
        u"已输入%1字,最多可输入%2字"_s.arg(ui->m_CxContent->toPlainText().size()).arg(MaxTextLength));
}

void TVqSettingTxtDlg::SetText(const QString &text)
{
    ui->m_CxContent->setPlainText(text);
}

QString TVqSettingTxtDlg::Text() const
{
    return ui->m_CxContent->toPlainText();
}

void TVqSettingTxtDlg::b_SaveClick()
{
    // The service takes no ASCII apostrophe. The dialog stays open with the
    // text as typed, so the user can change it instead of losing it.
    if (Text().contains(u'\'')) {
        ShowInfoBox(u"发送内容中使用引号请使用中文输入法状态下的！"_s);
        return;
    }
    accept();
}

void TVqSettingTxtDlg::b_SelectClick()
{
    const auto &picker = vq::mms::GetPhrasePicker();
    QString phrase;
    if (picker && picker(this, phrase))
        ui->m_CxContent->setPlainText(phrase);
}
