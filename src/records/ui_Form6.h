// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TVqForm6;
}

// "选择目录": the group picker of the move and copy commands.
class TVqForm6 : public QDialog
{
    Q_OBJECT

public:
    explicit TVqForm6(QWidget *parent = nullptr);
    ~TVqForm6() override;

    std::unique_ptr<Ui::TVqForm6> ui;
    QString Group_Caption;
    bool Select_Item = false;

    // Chooses the first entry once the list is filled.
    void FormCreate();

private:
    void btn_SelectClick();
};
