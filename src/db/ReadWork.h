// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a window's long read of a file (a sheet's rows, a file's numbers)
// shares with the worker that runs it: the rows read so far, for the
// window's figure, and the window's stop. And the words any failure of such
// a read gives, naming the file, so that no box ever shows what a C++
// exception calls itself ("std::bad_alloc").

#include "SheetTable.h"
#include "ut_Info.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace vq::db {

class SheetSource;

struct ReadControl
{
    // rows (of a sheet) or lines (of a text) read so far
    std::atomic<qint64> rows{0};
    // set by the window: the read ends at the next row and keeps nothing
    std::atomic<bool> stop{false};
    bool Stopped() const { return stop.load(std::memory_order_relaxed); }
    // What the read took other than the file holds, in words for the user
    // (SheetSource::readNotes: cells cut, shared strings missing). Written
    // by the worker before its end is handed to the window, read after it.
    QString notes;
};

// Called on the worker for every row a controlled read takes, before it is
// kept; a test makes it throw (std::bad_alloc) or wait, so that it decides
// when a read fails or how long it lasts. Empty in the program.
extern std::function<void(qint64 row)> ReadRowProbe;

// Every row of a table (a row given twice keeps the earlier cells the later
// one leaves empty, trailing empty rows dropped), held by the cells that
// hold text: a sheet with a cell in its last column costs that cell, not
// the width of a row for every row. With `columns`, a table wider than 256
// columns leaves out each column that holds no text in any row: the rows
// hold each cell at its column's place among the columns that hold text, in
// the sheet's order, and `columns` gets each one's place in the sheet (from
// 0); a narrower table keeps its columns where the sheet has them, and
// `columns` is 0, 1, 2… up to the last holding text. `control` counts the
// rows and stops the read: a stopped read answers false with an empty
// `error` and leaves `rows` empty; a read that ends leaves the reader's
// notes in it. Throws what the reader throws (see FailureNamingFile).
bool ReadTableRows(const SheetSource &source, const QString &table, SheetTable *rows, QString *error,
                   ReadControl *control, QList<qsizetype> *columns = nullptr);
// The sheet's names of the columns kept ("F1", "F16384"), by their place.
QStringList ColumnFields(const QList<qsizetype> &columns);
// What a table read with the columns kept says of the columns it left out
// ("有 3 列没有文字，未列出"); empty when none was.
QString EmptyColumnsNote(const QList<qsizetype> &columns);

// Only inside a catch block: the words for the exception being handled, naming
// the file. A failed allocation (or a list grown past its limit) says the
// file is too large for the memory; a failure whose words are the program's
// own (Chinese) keeps them, with the file named; anything else says the
// file could not be read, never the exception's own name.
QString FailureNamingFile(const QString &file);

// Gives the free pages of the heap back to the system, after a window let go
// of what a large read held (a sheet's rows, a page's numbers): the C
// library otherwise keeps them for later allocations, and the program stays
// as large as its largest read. Costs a walk over the heap: call it once a
// hold is gone, not per row.
void GiveBackFreedMemory();

// Numbers read from a text given piece by piece (vq::ReadMobiles of each
// piece): a number an earlier piece gave is a repeat, as it is within one
// piece. A piece ends at a line's end, which always ends an entry.
class MobileCollector
{
public:
    void Add(const QString &piece);
    MobileReading Take();

private:
    MobileReading m_reading;
    QSet<QString> m_seen;
};

} // namespace vq::db
