// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "一对一短信": a one-to-one send prepared from a sheet of a workbook or text
// table. The user names the column of the numbers and ticks the columns
// whose values go into the text as "{F2}"-style placeholders; OK hands the
// numbers of that column, each with its own text, to the SMS page.
//
// Everything is read from the dialog's own sheet: nothing process-wide
// remembers which sheet was chosen, so later imports read every sheet.

#include "SmsSenderPrivate.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class Tonetoone;
}

class Tonetoone : public QDialog
{
public:
    // What OK hands over: the valid numbers of the phone column, each once,
    // their texts when columns are ticked (else empty) and the template.
    using SheetJobTaker =
        std::function<void(const QStringList &numbers, const QStringList &texts, const QString &templ)>;
    Tonetoone(SheetJobTaker takeJob, QWidget *parent);
    ~Tonetoone() override;

    // Reads a workbook (or text table) and shows its first sheet, or another
    // sheet of it, on a worker; one that cannot be read gives a message box
    // and leaves the dialog as it was. False when the read could not start.
    bool OpenWorkbook(const QString &path);
    void LoadSheet(int index);
    bool Reading() const { return FReads.Reading(); }
    const QStringList &SrcFields() const { return FSrcFields; }
    // The text of one sheet row: every ticked column's "{name}" replaced by
    // the row's value.
    QString RowText(const QStringList &row) const;

    std::unique_ptr<Ui::Tonetoone> ui;

private:
    bool StartRead(const QString &path, const QString &table);
    void SetReading(bool on);
    void ShowSheet(const vq::compose::SheetRead &read);
    void BrowseFile();
    void ListItemChanged(class QTreeWidgetItem *item);
    void PhonePreview();
    void ContentPreview();
    void OkClick();
    QStringList TickedFields() const;
    int PhoneColumn() const;

    SheetJobTaker FTakeJob;
    QString FFileName;
    QStringList FSrcFields;
    vq::db::SheetTable FRows;
    vq::compose::SheetReads FReads;
    // shows the rows a read has read so far in l_Reading
    class QTimer *FReadFigure = nullptr;
};
