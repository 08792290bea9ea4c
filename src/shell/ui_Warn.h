// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "余额提醒设置": whether the balance warning after login is on and below
// how many messages it warns ("提醒设置" "状态" and "短信条数").

#include <QDialog>

#include <memory>

namespace Ui {
class TForm2;
}

class TForm2 : public QDialog
{
public:
    explicit TForm2(QWidget *owner = nullptr);
    ~TForm2() override;

    std::unique_ptr<Ui::TForm2> ui;

    // Shows the dialog modally; on OK writes both keys. True when written.
    static bool Edit(QWidget *owner);

private:
    void bt_OKClick();
};
