// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "客户资料导入": the import chooser. A fixed-format workbook (columns known
// by their headers) and the numbers found in any file are imported on a
// worker with the progress shown here; the mapping dialog and the clipboard
// wizard open from it.

#include <QDialog>

#include <memory>

class QTimer;

namespace Ui {
class TVqImpSelect;
}

namespace vq::db {
struct ReadControl;
}

class TVqImpSelect : public QDialog
{
    Q_OBJECT

public:
    explicit TVqImpSelect(QWidget *parent = nullptr);
    ~TVqImpSelect() override;

    // contacts imported through this chooser
    int ImportCount() const { return FImportCount; }
    // an import runs (closing asks first)
    bool Importing() const { return FImporting; }
    // The group selected where the chooser was opened: the any-file import's
    // target group at first ("" for none: the first group other than the
    // blacklist).
    void SetSelectedGroup(const QString &group);

    std::unique_ptr<Ui::TVqImpSelect> ui;

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void rb_StandardClick();
    void b_ImpClick();
    void lab_ViewHelpClick();
    void LoadGroups(bool selectFirst);
    void RuleImport(const QString &file, const QString &group);
    void LoadReceiversFromFile(const QString &file, const QString &group);
    void StartWorker(std::function<void()> work);
    // The read of the file running (its rows, its stop): its figure in the
    // caption and 停止 beside it, until the rows read go into the database.
    void ShowRead(bool on);
    // On the worker: a read the dialog shows begins, and ends (false when it
    // was stopped: nothing of it is imported).
    std::shared_ptr<vq::db::ReadControl> StartRead();
    bool EndRead(const std::shared_ptr<vq::db::ReadControl> &control);

    std::shared_ptr<vq::db::ReadControl> FRead;
    QTimer *FReadFigure = nullptr;

    QString FFileName;
    QString FGroup;
    QString FSelectedGroup;
    int FImportCount = 0;
    bool FImporting = false;
    bool FClosing = false;
};

// The chooser run modally by the address book and the main window; returns
// the contacts imported. A second call while one is open does nothing.
// `group`: the group selected in the opener's tree, preselected by the
// any-file import.
int ExecuteImportChooser(QWidget *owner, const QString &group = {});
