// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared by the readers behind SheetSource; not for other callers.

#include "SheetSource.h"

namespace vq::db::sheets {

enum class DateKind { None, Date, Time, DateTime };

std::unique_ptr<SheetSource> openXls(const QString &path, QString *error);
std::unique_ptr<SheetSource> openXlsx(const QString &path, QString *error);
std::unique_ptr<SheetSource> openText(const QString &path, QString *error);

// The message every reader gives: the file, then what is wrong with it.
QString fileError(const QString &path, const QString &reason);

// A cell number as the spreadsheet shows it in a General cell: up to 15
// significant digits, never an exponent, no trailing zeros or point.
QString numberText(double value);
// A spreadsheet date serial (days since 1899-12-30, or since 1904-01-01 for
// 1904 workbooks) in the form its kind asks for.
QString serialDateText(double serial, bool date1904, DateKind kind);

// Drops trailing empty rows and columns, then pads every row to the widest.
void normaliseRows(QList<QStringList> *rows);

// Index of a sheet in "Name$" names for the table the caller asked for: the
// name itself, without its "$", or in single quotes; -1 when none matches.
qsizetype findSheet(const QStringList &tableNames, const QString &table);

} // namespace vq::db::sheets
