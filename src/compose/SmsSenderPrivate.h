// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the SMS page's source files share and nobody else uses.

#include <QPointer>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QDialog;
class TVqSmsSender;

namespace vq {
class TStringTree;
}

namespace vq::compose {

// A value as an SQL string literal (single quotes, inner ones doubled).
QString SqlQuoted(const QString &value);
// The settings' column name, or the contact table's own when it has none.
QString ResolvedField(const QString &value, const QString &fallback);
// The receiver tree of the SMS and MMS pages: check boxes, drops, and a
// TMyRec per node that the tree frees.
void SetUpReceiverTree(vq::TStringTree *tree);
// The name of a number in the contact table ("" without a card or on any
// failure): the last of the display and name columns of its first card.
QString CardName(const QString &displayField, const QString &nameField, const QString &mobileField,
                 const QString &number);
// Asks whether to go on when some numbers are no mobile numbers; true when
// all are, or the user said Yes.
bool ConfirmInvalidNumbers(const QStringList &numbers);
// Drops the numbers in `gone` in one pass, each name with its number.
void RemoveReceivers(QStringList &numbers, QStringList &names, const QSet<QString> &gone);
// The sheet dialogs' sources: the tables of a workbook or text file into a
// combo box (the first chosen, without signals), and a table's rows with its
// column names "F1"…"Fn". False after a message box naming the file.
bool ListSheetTables(const QString &path, QComboBox *box);
bool ReadSheetRows(const QString &path, const QString &table, QList<QStringList> &rows, QStringList &fields);
// Scans a text for numbers the page does not hold yet and hands them to the
// page on the main thread (worker side of the file and clipboard roads).
void ExtractOnWorker(QPointer<TVqSmsSender> page, const QString &text);
// Whether the job running now is a re-send (every receiver alone).
bool JobResending();

// Shows a small modal dialog of the page. Tests replace how (the previous
// function is returned); by default it runs modally.
using DialogRunner = std::function<int(QDialog &)>;
DialogRunner SetDialogRunner(DialogRunner runner);
int ExecDialog(QDialog &dialog);
// A length limit of the account; `fallback` when it is no positive number.
int SmsLimit(const QString &value, int fallback);

} // namespace vq::compose
