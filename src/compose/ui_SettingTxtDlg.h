// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SingleInstance.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TVqSettingTxtDlg;
}

// "设置彩信文本内容": the text of one MMS frame.
class TVqSettingTxtDlg : public QDialog, public TSingleInstance<TVqSettingTxtDlg>
{
public:
    explicit TVqSettingTxtDlg(QWidget *parent = nullptr);
    ~TVqSettingTxtDlg() override;

    // The most characters a frame's text holds (some 2 KB of the package).
    static constexpr int MaxTextLength = 1000;

    void SetText(const QString &text);
    QString Text() const;

private:
    void TextChanged();
    void b_SaveClick();
    void b_SelectClick();

    std::unique_ptr<Ui::TVqSettingTxtDlg> ui;
};
