// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The about box "关于": product title, rights notice, home page, client
// version, and the branding picture when there is one.

#include <QDialog>

#include <memory>

namespace Ui {
class TAboutBox;
}

class TAboutBox : public QDialog
{
public:
    explicit TAboutBox(QWidget *owner = nullptr);
    ~TAboutBox() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void FormClose();
    void CommentsClick();

    std::unique_ptr<Ui::TAboutBox> ui;
};
