// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small modal window that downloads one address to one file ("下载通讯录"):
// the opener sets `downurl` and `savepath` and shows it; "开始" starts the
// download, "确定" closes it (OK after a whole download, Cancel after a
// failure). Closing it while the download runs cancels the download.

#include "ut_FileDownLoadThread.h"

#include <QDialog>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

class TFrmDownload : public QDialog
{
public:
    explicit TFrmDownload(QWidget *parent = nullptr);
    ~TFrmDownload() override;

    QString downurl;
    QString savepath;

    QLabel *Label1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnStart = nullptr;

    // The running (or last) download; empty before the first start.
    std::shared_ptr<vq::TFileDownLoadThread> Download() const { return FDownload; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btnStartClick();
    void DownloadProgress(quint32 progress, quint32 max);
    void DownloadComplete();
    void DownloadFail();
    void CancelDownload();

    std::shared_ptr<vq::TFileDownLoadThread> FDownload;
    bool FOkAccepts = true;
};

// The one download window the program creates at start.
extern TFrmDownload *FrmDownload;
