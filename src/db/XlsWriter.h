// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writing a table of text cells as a workbook: the 97-2003 format (.xls, BIFF8
// records in a compound file) or the 2007 format (.xlsx).

#include <QList>
#include <QString>
#include <QStringList>

namespace vq::db {

// Rows and columns one .xls sheet holds (the header row included).
inline constexpr int XlsMaxRows = 65536;
inline constexpr int XlsMaxColumns = 256;

// Writes one sheet named `sheet` with a header row of `columns` and then the
// rows, every cell a text cell (text format "@"), so "0755…" and
// "13800138000" stay as they are; an empty value leaves its cell empty. A
// table longer than a sheet (65,536 rows in .xls, 1,048,576 in .xlsx) goes
// on in further sheets named `sheet` + "_2", "_3"… each with the header row;
// columns past the 256th are refused in .xls, a text longer than a cell
// holds (32767 characters) is cut. An existing file is replaced only once
// the new one is complete.
// False with a message naming the file on failure.
bool writeXlsWorkbook(const QString &path, const QString &sheet, const QStringList &columns,
                      const QList<QStringList> &rows, QString *error);
bool writeXlsxWorkbook(const QString &path, const QString &sheet, const QStringList &columns,
                       const QList<QStringList> &rows, QString *error);
// By the file's extension: ".xlsx" the 2007 format, anything else .xls.
bool writeWorkbook(const QString &path, const QString &sheet, const QStringList &columns,
                   const QList<QStringList> &rows, QString *error);

} // namespace vq::db
