// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui_FilesShell.h"

namespace Ui {
class TVqFilesSelect;
}

// The picking repository frame: "确定" takes the selected package.
class TVqFilesSelect : public TVqFilesShell
{
public:
    explicit TVqFilesSelect(QWidget *parent = nullptr);
    ~TVqFilesSelect() override;

    QString FilePath() const { return FFilePath; }
    QString TmsSubject() const { return FTmsSubject; }
    bool ModalResult() const { return FModalResult; }
    // Asked after "确定" with a file and after "取消".
    std::function<void()> OnModal;

private:
    void b_SelectClick();
    void b_CancelClick();

    std::unique_ptr<Ui::TVqFilesSelect> uiSelect;
    QString FFilePath;
    QString FTmsSubject;
    bool FModalResult = false;
};
