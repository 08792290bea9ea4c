// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SingleInstance.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TVqSizeSettingDlg;
}

// "彩信图片大小": the size MMS pictures are prepared to ("MMS.ini").
class TVqSizeSettingDlg : public QDialog, public TSingleInstance<TVqSizeSettingDlg>
{
public:
    explicit TVqSizeSettingDlg(QWidget *parent = nullptr);
    ~TVqSizeSettingDlg() override;

private:
    void b_SaveClick();

    std::unique_ptr<Ui::TVqSizeSettingDlg> ui;
};
