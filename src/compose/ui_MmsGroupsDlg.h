// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SingleInstance.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TVqMmsGroupsDlg;
}

// "选择彩信分组": the repository group and name of the editor's "另存为".
class TVqMmsGroupsDlg : public QDialog, public TSingleInstance<TVqMmsGroupsDlg>
{
public:
    explicit TVqMmsGroupsDlg(QWidget *parent = nullptr);
    ~TVqMmsGroupsDlg() override;

    void SetName(const QString &name);
    // Chooses a group of the list; an unknown one changes nothing.
    void SetGroup(const QString &group);

    QString FPath; // the chosen group folder with a trailing '/'
    QString FName; // the package name, trimmed

private:
    void b_SaveAsClick();

    std::unique_ptr<Ui::TVqMmsGroupsDlg> ui;
};
