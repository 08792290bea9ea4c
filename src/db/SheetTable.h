// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAnyStringView>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace vq::db {

// A cell that holds text, by its column (from 0).
struct SheetCell
{
    qsizetype column = 0;
    QString text;
};
// The cells of one row that hold text, as a reader gives them.
using SheetCells = std::vector<SheetCell>;

// A table of text cells held by the cells that hold text: a row costs its
// filled cells whatever column they stand in (a row with a cell in A and one
// in XFD holds two), and the texts of all cells share a few large blocks,
// so that a table of a million rows makes no allocation per cell: a cell
// is 8 bytes (its text's place, its column, its length), a text of Latin-1
// characters (numbers, dates, codes) is held in a byte a character and
// any other in UTF-16, and a text the reader gives again (a shared string,
// a date) is held once. Read like a list of rows of text:
// at(row).value(column) is a cell, empty where nothing stands. Copies and
// mid() share the cells.
class SheetTable
{
    struct Data;

public:
    // One row, read like a list of its cells up to its last that holds text.
    class Row
    {
    public:
        // its last column holding text, + 1
        qsizetype size() const;
        bool isEmpty() const { return m_begin == m_end; }
        QString value(qsizetype column) const { return view(column).toString(); }
        QString at(qsizetype column) const { return value(column); }
        // the cell's text where the table holds it: Latin-1 or UTF-16
        QAnyStringView view(qsizetype column) const;
        // the cells that hold text, in column order
        qsizetype filled() const { return m_end - m_begin; }
        qsizetype columnOf(qsizetype i) const;
        QAnyStringView textOf(qsizetype i) const;
        // the row as a list up to its last cell holding text
        QStringList toList() const;
        operator QStringList() const { return toList(); }

    private:
        friend class SheetTable;
        const Data *m_data = nullptr;
        qsizetype m_begin = 0, m_end = 0;
    };

    class const_iterator
    {
    public:
        Row operator*() const { return m_table->at(m_row); }
        const_iterator &operator++()
        {
            ++m_row;
            return *this;
        }
        bool operator==(const const_iterator &) const = default;

    private:
        friend class SheetTable;
        const SheetTable *m_table = nullptr;
        qsizetype m_row = 0;
    };

    SheetTable();
    // The rows' cells that hold text (a list written by hand, a text's rows).
    SheetTable(const QList<QStringList> &rows);

    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    void clear() { *this = SheetTable(); }
    Row at(qsizetype row) const;
    Row operator[](qsizetype row) const { return at(row); }
    Row first() const { return at(0); }
    // an empty row past the end
    Row value(qsizetype row) const;
    // the rows from `from` on, sharing the cells
    SheetTable mid(qsizetype from) const;
    // the widest row's size()
    qsizetype width() const;
    // the number of cells that hold text
    qsizetype filled() const;
    QList<QStringList> toList() const;
    const_iterator begin() const;
    const_iterator end() const;

    friend bool operator==(const SheetTable &a, const SheetTable &b);
    friend bool operator==(const SheetTable &a, const QList<QStringList> &b) { return a == SheetTable(b); }

    // What the table asks of the system for its large blocks: a mapping
    // apart (in huge pages), a mapping grown, an allocation (where a
    // mapping is refused, or for a small block).
    enum class Ask { Map, Remap, Allocate };
    // A test's stand-in for a system short of room: asked before each, it
    // refuses it by answering false. The program gives none.
    using MemoryHook = std::function<bool(Ask what, size_t bytes)>;

    // Made row by row as a reader gives them: rows normally ascending, but
    // a row may come twice (its later cells over the earlier) or out of
    // order, and its cells in any order (a column given twice keeps the
    // later).
    class Builder
    {
    public:
        Builder();
        // The table's memory asked of `hook` first (for tests).
        explicit Builder(MemoryHook hook);
        ~Builder();
        // The row's cells that hold text (an empty text is left out); their
        // texts are moved out.
        void add(qsizetype row, SheetCells &cells);

        // The same a cell at a time, for a reader that puts its cells
        // straight in: the row's cells, then endRow() with its number (or
        // dropRow() to leave them out). An empty text is left out.
        void text(qsizetype column, const QString &text);
        // A text put, for the reader to give again to later cells (a date
        // its part writes as the same number) until the table is taken:
        // where it stands and its length, the top bit set for UTF-16.
        struct Kept
        {
            quint32 at = 0;
            quint32 length = 0;
        };
        // the cell's text put as text() puts it
        Kept textKept(qsizetype column, const QString &text);
        // a cell of a text put before
        void again(qsizetype column, Kept kept);
        // a text of the reader's own in Latin-1 (a number as it stands)
        void latin1(qsizetype column, const char *bytes, qsizetype size);
        // The reader's shared string `index` (UTF-8): its text is put once
        // and each later cell of it takes the same place, so that a cell
        // of it costs no text. The reader gives one text for an index; a
        // text of another length under the same index is put anew.
        void shared(qsizetype column, qsizetype index, QByteArrayView utf8);
        // how many shared strings the reader has (a hint for the room kept
        // for their places)
        void expectShared(qsizetype count);
        void endRow(qsizetype row);
        // the cells given since the last endRow() left out
        void dropRow();
        // The columns that hold text in some row, ascending.
        QList<qsizetype> filledColumns() const;
        // The table; `to` (when given) renumbers each column that holds
        // text (an ascending map: to[column]). The builder is empty after.
        SheetTable take(const std::vector<qsizetype> *to = nullptr);

    private:
        struct Placed
        {
            quint32 at;
            bool wide;
        };
        // where the text is put (or was, when the reader gave it before)
        Placed place(const QString &text);
        // a cell of the row being given
        void put(qsizetype column, Placed placed, qsizetype length);

        std::shared_ptr<Data> m_data;
        // Rows given in order go straight into the table; once one comes
        // out of order, each is kept here by where it was given.
        struct Given
        {
            qsizetype row;
            qsizetype begin, end;
        };
        std::vector<Given> m_given;
        bool m_inOrder = true;
        qsizetype m_lastRow = -1;
        std::vector<bool> m_filled;
        // the texts put lately that the reader shares, by where they stand
        // in its memory
        static constexpr int SeenBits = 12;
        struct Seen
        {
            quintptr key = 0;
            qsizetype length = 0;
            Placed placed{0, false};
        };
        std::vector<Seen> m_seen;
        // the places of the shared strings put lately, by index (a slot
        // each, the later string of a slot taking it)
        struct SharedSlot
        {
            qint32 index = -1;
            quint32 at = 0;
            // its characters, the top bit set for UTF-16
            quint32 length = 0;
            // its UTF-8 bytes as the reader gave them
            quint32 bytes = 0;
        };
        static constexpr int SharedBits = 16;
        std::vector<SharedSlot> m_shared;
        size_t m_sharedSlots = size_t(1) << SharedBits;
        // the first cell of the row being given
        size_t m_rowBegin = 0;
        MemoryHook m_hook;
    };

private:
    std::shared_ptr<const Data> m_data;
    qsizetype m_first = 0, m_count = 0;
};

} // namespace vq::db
