// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SingleInstance.h"

#include <QDialog>

#include <memory>

class TVqMmsNewDlg;

namespace Ui {
class TVqMmsEditorDlg;
}

// "彩信制作": the dialog around the MMS editor frame.
class TVqMmsEditorDlg : public QDialog, public TSingleInstance<TVqMmsEditorDlg>
{
public:
    explicit TVqMmsEditorDlg(QWidget *parent = nullptr);
    ~TVqMmsEditorDlg() override;

    // Shows the editor modally, on `path` when not empty; nothing when an
    // editor is open already. `group`: the repository group its "另存为"
    // offers first.
    static void Open(QWidget *parent, const QString &path, const QString &group = {});

    QString FPath;       // the package to open, may be empty
    QString FGroup;      // handed to the editor's SaveAsGroup
    bool FbEdit = false; // handed to the editor's IsEditor
    // The editor frame; made when the dialog is first shown.
    TVqMmsNewDlg *FMMS = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TVqMmsEditorDlg> ui;
};
