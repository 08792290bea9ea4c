// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared by the readers behind SheetSource; not for other callers.

#include "SheetSource.h"

#include <QHash>

namespace vq::db::sheets {

// How a cell's number format shows a number.
enum class ShownAs : quint8 { Number, Date, Time, DateTime, Boolean };

std::unique_ptr<SheetSource> openXls(const QString &path, QString *error);
// How an .xlsx source reads its parts. The tests and the fuzz target read a
// workbook both ways and compare.
struct XlsxReading
{
    // By the scanner made for their narrow XML, which leaves to the XML
    // parser what it does not know; false: by the XML parser alone.
    bool scanner = true;
    // When given, counts the parts the scanner gave up on (it must outlive
    // the source).
    qint64 *giveUps = nullptr;
};

std::unique_ptr<SheetSource> openXlsx(const QString &path, QString *error, XlsxReading how = {});
std::unique_ptr<SheetSource> openText(const QString &path, QString *error);

// Where a workbook stream lies in its compound file: the stream is read
// from the file in blocks as its records are walked, never held whole.
struct XlsStreamPlace
{
    QString path;
    int sectorSize = 0;
    QList<quint32> sectors; // the stream's sectors, in order
    QByteArray small;       // a stream under the mini cutoff, held (it is small)
    qint64 size = 0;        // 0: no stream, or its chain is broken
};

// An Excel 97-2003 workbook (BIFF8): where its workbook stream lies and
// what the globals hold that the sheets need.
struct XlsWorkbook
{
    XlsStreamPlace stream;
    QStringList sheetNames;     // worksheets only, in the workbook's order
    QList<quint32> sheetOffsets; // where each one's records start in the stream
    bool date1904 = false;
    QList<ShownAs> xfs;         // by cell format index
    QStringList strings;        // the shared string table
};
// Reads the compound file's tables and the workbook globals; false with the
// reason for a file that is no sound BIFF8 workbook, or one protected by a
// password.
bool readXlsWorkbook(const QString &path, XlsWorkbook *book, QString *reason);
// The shared string table from the bodies of the SST record and the
// CONTINUE records after it; false when a string is cut short.
bool readXlsSharedStrings(QList<QByteArray> pieces, QStringList *strings);
// The cells of one of its worksheets as text, given row by row as its
// records are read (a row holding no text is left out; cells up to the
// row's last one holding text); false with the reason when its records are
// damaged, also after rows were given. `cutCells` counts texts cut to a
// cell's longest. A sink that stops the reading is no failure.
bool readXlsSheet(const XlsWorkbook &book, qsizetype index, const SheetSource::RowSink &take, QString *reason,
                  qsizetype *cutCells = nullptr);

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

// Puts a non-empty cell text at its row and column, growing the rows as
// far as it needs (empty texts leave the rows as they are).
void putCell(QList<QStringList> *rows, qsizetype row, qsizetype column, QString text);
// Puts a row's cells at its position, as putCell puts each non-empty one
// (a row given twice keeps the earlier cells the later one leaves empty).
void putRow(QList<QStringList> *rows, qsizetype row, QStringList cells);
// A row's cells moved into a list of their own size (`cells` is left
// empty): a million rows are dear enough to hold no spare room.
QStringList packedRow(QStringList &cells);
// Drops trailing empty rows, and each row's trailing empty cells; no row is
// padded.
void normaliseRows(QList<QStringList> *rows);
// Cuts a text to SheetSource::MaxCellText characters (never half a
// character); true when it was longer.
bool cutText(QString *text);
// Appends as much of `more` as the cell may still hold; `cut` is set when
// some of it is left out.
void appendCut(QString *text, QStringView more, bool *cut);

// Index of a sheet in "Name$" names for the table the caller asked for: the
// name itself, without its "$", or in single quotes; -1 when none matches.
qsizetype findSheet(const QStringList &tableNames, const QString &table);

} // namespace vq::db::sheets
