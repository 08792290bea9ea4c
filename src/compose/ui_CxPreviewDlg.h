// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SingleInstance.h"

#include <QDialog>

#include <memory>

class TVqSenderPageView;

namespace Ui {
class TVqCxPreviewDlg;
}

// A package played in a small dialog of its own; titled by the package.
class TVqCxPreviewDlg : public QDialog, public TSingleInstance<TVqCxPreviewDlg>
{
public:
    explicit TVqCxPreviewDlg(QWidget *parent = nullptr);
    ~TVqCxPreviewDlg() override;

    // Shows the package modally; nothing when a preview dialog is open.
    static void Preview(QWidget *parent, const QString &path);

    QString FTmsPath;
    // The preview; made when the dialog is first shown.
    TVqSenderPageView *PageView() const { return FPageView; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TVqCxPreviewDlg> ui;
    TVqSenderPageView *FPageView = nullptr;
};
