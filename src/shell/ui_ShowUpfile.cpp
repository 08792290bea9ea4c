// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_ShowUpfile.h"
#include "ui_ui_ShowUpfile.h"

#include "ProgramFolder.h"
#include "SendHigh.h"
#include "ui_Base.h"
#include "ut_Base.h"
#include "ut_Vorqline.h"

#include <QFile>
#include <QPointer>
#include <QShowEvent>

using namespace Qt::StringLiterals;

namespace {
// Sends the current user's data file to the upload service from a worker and shows the progress.
// btnStartClick sets FUploading and starts the worker, which hands each progress step and the
// final result back to the main thread; UploadEnd then clears the flag and sets the buttons. While
// the flag is set, done refuses to close the dialog and a second start is ignored.
QPointer<TFrmShowUpfile> g_showingUpfile;
}

TFrmShowUpfile::TFrmShowUpfile(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TFrmShowUpfile>())
{
    ui->setupUi(this);
    g_showingUpfile = this;
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont font(u"宋体"_s);
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(320, 110);
    connect(ui->btnStart, &QPushButton::clicked, this, &TFrmShowUpfile::btnStartClick);
    connect(ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

TFrmShowUpfile::~TFrmShowUpfile() = default;

TFrmShowUpfile *TFrmShowUpfile::Showing()
{
    return g_showingUpfile;
}

QString TFrmShowUpfile::UploadFileName()
{
    return AppPath + u"data/"_s + CurrentUser() + u"data.txt"_s;
}

void TFrmShowUpfile::showEvent(QShowEvent *event)
{
    // A spontaneous show comes from the window system, such as a restore after minimising; it must
    // not disable btnOK again after a finished upload.
    if (!event->spontaneous())
        ui->btnOK->setEnabled(false);
    QDialog::showEvent(event);
}

void TFrmShowUpfile::done(int result)
{
    // Accepting, rejecting and the title bar's close button all end up here, so this one test
    // covers them.
    if (FUploading)
        return;
    QDialog::done(result);
}

void TFrmShowUpfile::btnStartClick()
{
    if (FUploading)
        return;
    FUploading = true;
    ui->btnStart->setEnabled(false);
    ui->Label1->setText(u"上传中..."_s);
    ui->Gauge1->setValue(0);
    QPointer<TFrmShowUpfile> self(this);
    // File and user are fixed here on the main thread; the worker gets copies and does not ask for
    // them again.
    const QString file = UploadFileName();
    const QString user = CurrentUser();
    if (!TUTParasiticThread::Create(
        {[self, file, user] {
            // Stays -1, which UploadEnd takes as a failure, when the file can't be opened.
            int result = -1;
            QString message;
            QFile in(vq::platform::nativePath(file));
            if (!in.open(QIODevice::ReadOnly)) {
                message = u"无法打开文件 "_s + file + u"："_s + in.errorString();
            } else {
                const QByteArray content = in.readAll();
                in.close();
                result = vq::UploadContent(user, content, message, [self](int sent, int total) {
                    vq::SyncToMainThread([self, sent, total] {
                        if (!self)
                            return;
                        self->ui->Gauge1->setMaximum(total);
                        self->ui->Gauge1->setValue(sent);
                    });
                });
            }
            vq::SyncToMainThread([self, result, message] {
                if (self)
                    self->UploadEnd(result, message);
            });
        }},
        {})) {
        // No worker will report back, so the flag and btnStart are restored here.
        UploadEnd(-1, vq::WorkerNotStartedText());
        TellWorkerNotStarted();
    }
}

void TFrmShowUpfile::UploadEnd(int result, const QString &message)
{
    FUploading = false;
    if (result != 0) {
        // "开始" sends the whole file again from its first chunk.
        ui->Label1->setText(message);
        ui->btnStart->setEnabled(true);
        return;
    }
    ui->Label1->setText(u"上传完成!"_s);
    ui->btnOK->setEnabled(true);
    ui->btnStart->setEnabled(false);
}
