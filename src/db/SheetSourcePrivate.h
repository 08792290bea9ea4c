// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared by the readers behind SheetSource; not for other callers.

#include "SheetSource.h"

#include <QHash>

namespace vq::db::sheets {

// How a cell's number format shows a number.
enum class ShownAs { Number, Date, Time, DateTime, Boolean };

std::unique_ptr<SheetSource> openXls(const QString &path, QString *error);
std::unique_ptr<SheetSource> openXlsx(const QString &path, QString *error);
std::unique_ptr<SheetSource> openText(const QString &path, QString *error);

// The cells of an .xls that FreeXL leaves out or shows as plain numbers:
// formula results, text in cell records, booleans, errors. By sheet name, then by
// row << 16 | column; empty when the file is no BIFF8 workbook.
using XlsCellTexts = QHash<QString, QHash<quint32, QString>>;
XlsCellTexts xlsFormulaAndBooleanCells(const QString &path);
// False for damage FreeXL does not survive, so that such a file never reaches
// it: a directory entry claiming a name longer than its 64-byte field (FreeXL
// converts it as long as it claims, reading far past the entry), a workbook
// stream that cannot be found, a record in it longer than the 8,224 bytes a
// record may hold, or a run of cells whose last column does not match its
// cells (FreeXL trusts the columns and frees memory it never had). A file
// without the compound file's signature passes (FreeXL refuses it itself);
// one with the signature and a header of impossible sector sizes or table
// counts does not.
bool xlsStructureSound(const QString &path);

// The message every reader gives: the file, then what is wrong with it.
QString fileError(const QString &path, const QString &reason);

// A cell number as the spreadsheet shows it in a General cell: up to 15
// significant digits, never an exponent, no trailing zeros or point.
QString numberText(double value);
// A cell number as its format shows it; dates are serials (days since
// 1899-12-30, or since 1904-01-01 in 1904 workbooks).
QString shownText(double value, bool date1904, ShownAs how);
// What a number format code shows ("yyyy-mm-dd" a date, "0.00" a number);
// the first section decides.
ShownAs formatShownAs(const QString &code);
// The same for the spreadsheet's built-in formats, by number.
ShownAs builtinShownAs(int id);
// The text of a spreadsheet error code (0x07 "#DIV/0!", …).
QString errorText(int code);

// Drops trailing empty rows and columns, then pads every row to the widest.
void normaliseRows(QList<QStringList> *rows);

// Index of a sheet in "Name$" names for the table the caller asked for: the
// name itself, without its "$", or in single quotes; -1 when none matches.
qsizetype findSheet(const QStringList &tableNames, const QString &table);

} // namespace vq::db::sheets
