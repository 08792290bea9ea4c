// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SingleInstance.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TVqAddGroupDlg;
}

// "添加分组": the name of a new repository group.
class TVqAddGroupDlg : public QDialog, public TSingleInstance<TVqAddGroupDlg>
{
public:
    explicit TVqAddGroupDlg(QWidget *parent = nullptr);
    ~TVqAddGroupDlg() override;

    QString GroupName; // trimmed; a plain folder name or empty

private:
    void b_OkClick();

    std::unique_ptr<Ui::TVqAddGroupDlg> ui;
};
