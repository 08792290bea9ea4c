// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SheetTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vq::db {

// A workbook or text file read as tables of text cells, the way the Jet/ACE
// Excel and text drivers show it with IMEX=1: every cell is text. Numbers are
// written without exponent and without a trailing ".0" (13800138000 reads
// "13800138000"), text keeps its leading zeros, empty cells are empty, dates
// read "yyyy-mm-dd" ("yyyy-mm-dd hh:mm:ss" with a time of day, "hh:mm:ss" for
// a time alone), booleans "TRUE"/"FALSE". Rows start at row 1 and columns at
// column A; trailing empty rows and columns are dropped. A cell holds at most
// MaxCellText characters (the most a spreadsheet cell holds): the rest of a
// longer text is skipped, and readNotes() says so.
class SheetSource
{
public:
    // By extension, case-insensitive: .xls, .xlsx, .csv, .txt, .tab. A
    // workbook whose content is of the other workbook kind (an .xlsx renamed
    // .xls) is still read. nullptr and a message naming the file on failure.
    static std::unique_ptr<SheetSource> open(const QString &path, QString *error);
    virtual ~SheetSource();

    // Workbooks: every worksheet's name + "$", in workbook order. Text files:
    // the file name with its first "." replaced by "#" ("temp#txt").
    virtual QStringList tableNames() const = 0;
    static constexpr qsizetype MaxCellText = 32767;

    // Every row including the first, held by the cells that hold text: a
    // row with a cell far to the right costs that cell, not the empty run
    // before it (a row reads like a list of its cells up to its last that
    // holds text; read a cell with value(), the table's width with width()).
    // A row given twice keeps the earlier cells the later one leaves empty;
    // trailing empty rows are dropped. The table is one of tableNames(),
    // compared without regard to case; a sheet may also be named without its
    // "$" or in single quotes, a text table by its file name. On failure
    // `rows` is empty.
    bool readTable(const QString &table, SheetTable *rows, QString *error) const;
    // The same as lists of text, each row up to its last cell that holds
    // text: every empty cell before it is a string of the list, so that a
    // row with a cell in XFD costs 16,384 of them. For small tables (tests,
    // tools); the program reads sheets as a SheetTable.
    bool readTable(const QString &table, QList<QStringList> *rows, QString *error) const;
    // The cells of the widest row.
    static qsizetype tableWidth(const QList<QStringList> &rows);

    // What the last read (readTable or readRows) read other than the file
    // holds, in words for the user: cells whose text was cut to MaxCellText
    // characters, cells naming a shared string the workbook lacks (read
    // empty). Empty when the read took every cell as it stands.
    QString readNotes() const;
    // Of the last read: cells whose text was cut.
    qsizetype cutCells() const { return m_cutCells; }

    // One row as it is read: its position in the table (from 0) and its
    // cells, at least up to the last that holds text (the sink may take
    // them). Returning false stops the reading.
    using RowSink = std::function<bool(qsizetype row, QStringList &cells)>;
    // The rows of a table as they are read, for a caller that walks them
    // once: an .xlsx sheet is read from its packed part as it unpacks and
    // never held whole (an .xls sheet is read from its records in blocks; a
    // text is split as its lines are given). Rows come in the order the file holds
    // them, normally ascending; a row holding no text may be left out, and
    // a damaged workbook may give a row's number twice (readTable puts the
    // later cells over the earlier). Nothing is padded, trailing empty rows
    // may come. False with a message naming the file when the table is
    // missing or damaged, also after rows were given; a sink that stops the
    // reading is no failure.
    virtual bool readRows(const QString &table, const RowSink &take, QString *error) const = 0;

    // The rows of a table as readRows gives them, each as its cells that
    // hold text with their columns, in column order (the sink may take their
    // texts): a row with a cell far to the right costs that cell, not the
    // run of empty cells before it. An .xlsx sheet is walked this way; the other readers
    // give their rows as readRows does, the empty cells left out.
    using CellSink = std::function<bool(qsizetype row, SheetCells &cells)>;
    virtual bool readCells(const QString &table, const CellSink &take, QString *error) const;

    // The rows of a table put into `built` as readCells gives them, for a
    // caller that holds the table: an .xlsx sheet puts each cell straight
    // in, a shared string by its number, with no text made per cell.
    // `each` (when given) is asked before each row is put: false stops the
    // reading (that row left out), which is no failure.
    using RowCheck = std::function<bool(qsizetype row)>;
    virtual bool readInto(const QString &table, SheetTable::Builder *built, const RowCheck &each,
                          QString *error) const;

protected:
    // Counted by the readers for readNotes(); each read starts them at 0.
    mutable qsizetype m_cutCells = 0;
    mutable qsizetype m_unknownStrings = 0;
};

// Writes a table as the Jet text driver writes
// "select … into [Text;Database=folder].[name]": comma-delimited, a header
// line of the column names, every non-empty value in double quotes with inner
// quotes doubled, an empty value as nothing, every line ended by CR LF, GBK.
// A ".txt" table written here reads back through SheetSource as
// comma-separated (its first line gives it away), so no schema.ini is needed.
// An existing file is replaced (atomically); a row wider than the columns is
// refused, a narrower one padded.
bool writeTextTable(const QString &path, const QStringList &columns, const QList<QStringList> &rows,
                    QString *error);

} // namespace vq::db
