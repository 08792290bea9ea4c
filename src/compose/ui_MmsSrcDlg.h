// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SingleInstance.h"

#include <QDialog>

#include <memory>

class TVqFilesSelect;

namespace Ui {
class TVqMmsSrcDlg;
}

// "选择彩信资源": picks a package from the repository.
class TVqMmsSrcDlg : public QDialog, public TSingleInstance<TVqMmsSrcDlg>
{
public:
    explicit TVqMmsSrcDlg(QWidget *parent = nullptr);
    ~TVqMmsSrcDlg() override;

    // Shows the picker modally. True with a package chosen: its path and
    // title (the name without extension). False when cancelled or when a
    // picker is open already.
    static bool Pick(QWidget *parent, QString *path, QString *subject);

    // OK with the frame's choice, else Cancel.
    void Modal();

    QString TmsFilePath;
    QString TmsSubject;
    TVqFilesSelect *FilesSelect = nullptr;

private:
    std::unique_ptr<Ui::TVqMmsSrcDlg> ui;
};
