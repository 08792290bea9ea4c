// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "上传通讯录": sends the user's packed address book to the upload web
// service in chunks of 65,536 bytes on a worker, with a gauge counted in
// chunks. A refused chunk stops the upload with the service's message; "开始"
// then starts again from the first chunk. The window cannot be closed while
// the worker runs, and the worker touches it only while it exists.

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TFrmShowUpfile;
}

class TFrmShowUpfile : public QDialog
{
public:
    explicit TFrmShowUpfile(QWidget *owner = nullptr);
    ~TFrmShowUpfile() override;

    std::unique_ptr<Ui::TFrmShowUpfile> ui;

    // The file sent: AppPath + "data/" + CurrentUser + "data.txt".
    static QString UploadFileName();
    // The form while it is open, or nullptr.
    static TFrmShowUpfile *Showing();
    bool Uploading() const { return FUploading; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btnStartClick();
    void UploadEnd(int result, const QString &message);

    bool FUploading = false;
};
