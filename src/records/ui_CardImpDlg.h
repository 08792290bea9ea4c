// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "导入名片": contacts from a workbook, CSV or tab-separated text, with a
// column-mapping grid guessed from the headers, a target group (or the
// source's groups below it), a preview, one insert on a worker, the review of
// invalid numbers and the duplicate sweep.

#include "CardImport.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QComboBox;
class QLabel;
class QTimer;

namespace vq::db {
struct ReadControl;
}

namespace Ui {
class TVqCardImpDlg;
}

class TVqCardImpDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TVqCardImpDlg(QWidget *parent = nullptr);
    ~TVqCardImpDlg() override;

    // Opens a source file (also the browse button's work).
    void OpenSource(const QString &file);
    // The automatic mapping of every grid row.
    void AutoChoseCol();
    // The grid row of a contact column ("" when unmapped).
    QString MappedColumn(const QString &contactColumn) const;
    void SetMappedColumn(const QString &contactColumn, const QString &sourceColumn);

    const QStringList &SrcFields() const { return FSource.Columns; }
    const QStringList &MapFields() const { return FMapFields; }
    bool Importing() const { return FImporting; }
    // a sheet is being read (on a worker)
    bool Reading() const { return FRead != nullptr; }

    std::unique_ptr<Ui::TVqCardImpDlg> ui;
    QLabel *TargetLabel = nullptr;
    QComboBox *GroupSelector = nullptr;
    QComboBox *GroupSelector2 = nullptr;
    // contacts imported while the dialog was open
    int TotalImports = 0;

protected:
    void done(int result) override;

private:
    void b_BrowseFileClick();
    void cb_SheetsChange();
    // Empties the source's columns and rows, the mapping and both previews.
    void ClearSource();
    void cb_HasHeaderClick();
    void cb_AsChildClick();
    void b_PreviewClick();
    void b_StartClick();
    // Shows the rows read (or says why there are none).
    void ShowSource();
    void ReadEnded(const vq::cards::ImportSource &source, const QString &failure, bool header);
    void SetReading(bool on);
    void StopRead();
    void ImportEnded(const vq::cards::ImportResult &result, const QString &failure);
    void AfterImport(const vq::cards::ImportResult &result);
    QStringList PickList(int row) const;
    QString NumberColumn() const;

    vq::cards::ImportSource FSource;
    QStringList FDynamicFields;
    QStringList FMapFields;
    QStringList FGroups;
    bool FImporting = false;
    // the read running: its figure and stop
    std::shared_ptr<vq::db::ReadControl> FRead;
    QTimer *FReadFigure = nullptr;
};
