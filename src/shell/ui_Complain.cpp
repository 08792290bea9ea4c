// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_Complain.h"
#include "ui_ui_Complain.h"

#include "ui_Base.h"
#include "ui_ServiceWait.h"
#include "ut_SmsClient.h"

using namespace Qt::StringLiterals;

// Sends the typed party and complaint text, both trimmed, to the service and shows the outcome in
// a message box. btnOKClick waits for the reply and takes a result of "0" as success; any other
// value shows the service's description. Neither outcome closes the window: success empties both
// fields for the next complaint, failure leaves them filled, and Cancel rejects the dialog.
TVqComplain::TVqComplain(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TVqComplain>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont font(u"宋体"_s);
    font.setPixelSize(12);
    setFont(font);
    resize(360, 260);
    connect(ui->btnOK, &QPushButton::clicked, this, &TVqComplain::btnOKClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TVqComplain::~TVqComplain() = default;

void TVqComplain::btnOKClick()
{
    const vq::NameValueList reply = vq::InvokeServiceWaiting(
        vq::pages::Complain,
        vq::requests::Complain(ui->edtCS->text().trimmed(), ui->mmoContent->toPlainText().trimmed()));
    if (reply.value(u"result"_s) != u"0"_s) {
        // What was typed stays for another try.
        vq::MessageBox(u"投诉失败："_s + reply.value(u"description"_s), u"投诉"_s, QMessageBox::Information,
                       QMessageBox::Ok);
        return;
    }
    vq::MessageBox(u"投诉成功"_s, u"投诉"_s, QMessageBox::Information, QMessageBox::Ok);
    ui->edtCS->clear();
    ui->mmoContent->clear();
}
