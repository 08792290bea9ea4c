// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_FileDownload.h"

#include "ui_Base.h"
#include "ut_Base.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Runs at most one download per showing of the dialog. Each show drops the previous download and
// resets the controls, the start button creates a new one, and its handlers move the bar and then
// enable OK. FOkAccepts carries the outcome from those handlers to the OK click, and FDownload
// identifies whose reports still count. The address and path must be set before the start click,
// which reads them.
TFrmDownload *FrmDownload = nullptr;

TFrmDownload::TFrmDownload(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"FrmDownload"_s);
    Label1 = new QLabel(this);
    Label1->setObjectName(u"Label1"_s);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(u"ProgressBar1"_s);
    ProgressBar1->setTextVisible(false);
    btnOK = new QPushButton(u"确定"_s, this);
    btnOK->setObjectName(u"btnOK"_s);
    btnStart = new QPushButton(u"开始"_s, this);
    btnStart->setObjectName(u"btnStart"_s);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnStart);
    buttons->addWidget(btnOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    resize(360, 120);

    connect(btnStart, &QPushButton::clicked, this, &TFrmDownload::btnStartClick);
    // OK is enabled only once an outcome is known, so the failure path calls the base reject
    // directly and skips the override's cancelling.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (FOkAccepts)
            accept();
        else
            QDialog::reject();
    });
}

// The global is cleared only if it points to this window; destroying another instance leaves it
// intact.
TFrmDownload::~TFrmDownload()
{
    CancelDownload();
    if (FrmDownload == this)
        FrmDownload = nullptr;
}

void TFrmDownload::showEvent(QShowEvent *event)
{
    // A download still ending from an earlier showing no longer speaks here.
    CancelDownload();
    // With FDownload empty, no sender matches it, so late handlers of the old download do nothing.
    FDownload.reset();
    setWindowTitle(u"下载通讯录"_s);
    Label1->clear();
    btnOK->setEnabled(false);
    btnStart->setEnabled(true);
    FOkAccepts = true;
    ProgressBar1->setMaximum(100);
    ProgressBar1->setValue(0);
    QDialog::showEvent(event);
}

void TFrmDownload::btnStartClick()
{
    // Stays disabled after success and failure alike; only the next showing enables it again.
    btnStart->setEnabled(false);
    Label1->setText(u"下载中..."_s);
    // The handlers may outlive the window, and a window shown again has a new
    // download: each checks, on the main thread, that both are still current.
    QPointer<TFrmDownload> self(this);
    auto current = [self](vq::TFileDownLoadThread *sender) { return self && self->FDownload.get() == sender; };
    // The outcome handlers, when called on a worker, wait for the event loop, so FDownload is
    // already assigned when they compare it with the sender.
    FDownload = vq::TFileDownLoadThread::Create(
        downurl, savepath,
        [self, current](vq::TFileDownLoadThread *sender, quint32 progress, quint32 max) {
            if (current(sender))
                self->DownloadProgress(progress, max);
        },
        [self, current](vq::TFileDownLoadThread *sender) {
            vq::SyncToMainThread([=] {
                if (current(sender))
                    self->DownloadComplete();
            });
        },
        [self, current](vq::TFileDownLoadThread *sender, int) {
            vq::SyncToMainThread([=] {
                if (current(sender))
                    self->DownloadFail();
            });
        });
    if (!FDownload->Started()) {
        // DownloadFail goes first because it writes its own label text, which the more precise
        // reason then replaces.
        DownloadFail();
        Label1->setText(vq::WorkerNotStartedText());
        TellWorkerNotStarted();
    }
}

void TFrmDownload::DownloadProgress(quint32 progress, quint32 max)
{
    // The bar counts in ints; sizes past 2 GB are shown in KB.
    const bool large = max > 0x7FFFFFFFu || progress > 0x7FFFFFFFu;
    // One decision scales both values, keeping their ratio: 1500000000 of 3000000000 becomes
    // 1464843 of 2929687. A max of 0 turns the bar into Qt's busy indicator.
    ProgressBar1->setMaximum(int(large ? max / 1024 : max));
    ProgressBar1->setValue(int(large ? progress / 1024 : progress));
}

void TFrmDownload::DownloadComplete()
{
    Label1->setText(u"完成!"_s);
    FOkAccepts = true;
    btnOK->setEnabled(true);
}

void TFrmDownload::DownloadFail()
{
    Label1->setText(u"失败!"_s);
    FOkAccepts = false;
    btnOK->setEnabled(true);
}

// Does nothing before the first start or after the end; the object is kept, so Download() still
// returns it.
void TFrmDownload::CancelDownload()
{
    if (FDownload && !FDownload->Finished())
        FDownload->Terminate();
}

// Esc and the title bar's close also arrive here through QDialog.
void TFrmDownload::reject()
{
    CancelDownload();
    QDialog::reject();
}
