// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetTable.h"
#include "SheetTableMemory.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>

namespace vq::db {

using namespace tablememory;

namespace {

// The texts are put in blocks of whole slots of this many bytes (a longer
// text gets a block of as many slots as it needs): a block is allocated
// once and never grows, and a cell finds its text by one 32-bit place, its
// slot and its offset in the slot. A text of Latin-1 characters takes a
// byte a character, any other two (at an even offset).
constexpr int SlotBits = 21;
constexpr qsizetype SlotBytes = qsizetype(1) << SlotBits;
constexpr quint32 SlotMask = quint32(SlotBytes - 1);
// the most slots a 32-bit place reaches (4 GB of text)
constexpr size_t MaxSlots = size_t(1) << (32 - SlotBits);
static_assert(size_t(SlotBytes) == HugePage);

// the top bit of a kept text's length: UTF-16
constexpr quint32 WideBit = 0x80000000u;

} // namespace

struct SheetTable::Data
{
    // A cell in 8 bytes: its text's place, its column and its length, whose
    // top bit says the text is UTF-16 (else Latin-1). A cell whose column or
    // length does not fit (a text of 32,767 characters or more, a text's
    // row past column 65,534) is `Odd`: `at` is then its index in `odd`,
    // which holds it in full.
    static constexpr quint16 Odd = 0xFFFF;
    static constexpr quint16 Wide = 0x8000;
    static constexpr qsizetype ShortLength = 0x7FFF;
    struct Cell
    {
        quint32 at;
        quint16 column;
        quint16 length;
    };
    static_assert(sizeof(Cell) == 8);
    struct OddCell
    {
        qsizetype column;
        qsizetype length;
        quint32 at;
        bool wide;
    };
    struct Block
    {
        char *bytes;
        size_t firstSlot, slotCount;
        // mapped apart (the blocks after the first), else allocated
        bool mapped;
    };

    explicit Data(MemoryHook memoryHook = {}) : hook(std::move(memoryHook)) { rowStarts.push_back(0); }
    Data(const Data &) = delete;
    Data &operator=(const Data &) = delete;
    ~Data()
    {
        for (const Block &block : blocks) {
            if (block.mapped)
                unmapPages(block.bytes, block.slotCount * HugePage);
            else
                std::free(block.bytes);
        }
    }

    // a test's stand-in for the system's answers (the blocks point at it)
    const MemoryHook hook;
    GrownBlock<Cell> cells{&hook};
    std::vector<OddCell> odd;
    // each row's first cell; one past the last row holds the end
    GrownBlock<quint32> rowStarts{&hook};
    // each slot's first byte, in the blocks below
    std::vector<char *> slotStarts;
    std::vector<Block> blocks;
    // bytes used of the last block
    qsizetype used = 0;

    qsizetype column(const Cell &cell) const { return cell.length == Odd ? odd[cell.at].column : cell.column; }
    QAnyStringView text(quint32 at, qsizetype length, bool wide) const
    {
        if (length == 0)
            return QAnyStringView();
        const char *bytes = slotStarts[at >> SlotBits] + (at & SlotMask);
        if (wide)
            return QStringView(reinterpret_cast<const char16_t *>(bytes), length);
        return QLatin1StringView(bytes, length);
    }
    QAnyStringView text(const Cell &cell) const
    {
        if (cell.length == Odd) {
            const OddCell &o = odd[cell.at];
            return text(o.at, o.length, o.wide);
        }
        return text(cell.at, cell.length & ~Wide, (cell.length & Wide) != 0);
    }
    void setColumn(Cell &cell, qsizetype column)
    {
        if (cell.length == Odd)
            odd[cell.at].column = column;
        else
            cell.column = quint16(column);
    }
    // Room for `bytes` more in the last block (at an even offset for a
    // UTF-16 text); where they start.
    char *room(qsizetype bytes, bool even)
    {
        if (even)
            used += used & 1;
        const qsizetype kept = blocks.empty() ? 0 : qsizetype(blocks.back().slotCount) * SlotBytes;
        if (used + bytes > kept) {
            const size_t count = size_t((bytes + SlotBytes - 1) >> SlotBits);
            if (slotStarts.size() + count > MaxSlots)
                throw std::bad_alloc();
            // the room for the block's entries first, so that nothing
            // throws once it is allocated
            if (blocks.size() == blocks.capacity())
                blocks.reserve(std::max<size_t>(16, blocks.size() * 2));
            if (slotStarts.size() + count > slotStarts.capacity())
                slotStarts.reserve(std::max(slotStarts.size() + count, slotStarts.capacity() * 2));
            const size_t size = count * HugePage;
            // the first block as any memory, so that a small table costs
            // what it holds
            auto *chars = blocks.empty() ? nullptr : static_cast<char *>(mapHugePages(size, &hook));
            const bool mapped = chars != nullptr;
            if (!chars)
                chars = static_cast<char *>(reallocate(nullptr, size, &hook));
            if (!chars)
                throw std::bad_alloc();
            blocks.push_back({chars, slotStarts.size(), count, mapped});
            for (size_t s = 0; s < count; ++s)
                slotStarts.push_back(chars + s * size_t(SlotBytes));
            used = 0;
        }
        return blocks.back().bytes + used;
    }
    // the place of the text just written in room(), `bytes` long
    quint32 placed(qsizetype bytes)
    {
        const quint32 at = quint32(blocks.back().firstSlot << SlotBits) + quint32(used);
        used += bytes;
        return at;
    }
    // The text copied into the blocks, a byte a character when each is
    // Latin-1; its place and whether it is UTF-16.
    quint32 store(QStringView text, bool *wide)
    {
        const qsizetype length = text.size();
        *wide = false;
        if (length == 0)
            return 0;
        const char16_t *from = text.utf16();
        char16_t highest = 0;
        for (qsizetype i = 0; i < length; ++i)
            highest |= from[i];
        if (highest >= 0x100) {
            *wide = true;
            std::memcpy(room(length * 2, true), from, size_t(length) * sizeof(char16_t));
            return placed(length * 2);
        }
        char *to = room(length, false);
        for (qsizetype i = 0; i < length; ++i)
            to[i] = char(from[i]);
        return placed(length);
    }
    void push(qsizetype column, quint32 at, qsizetype length, bool wide)
    {
        if (cells.size() >= UINT32_MAX)
            throw std::bad_alloc();
        if (column < Odd && length < ShortLength) {
            cells.push_back({at, quint16(column), quint16(length | (wide ? Wide : 0))});
        } else {
            odd.push_back({column, length, at, wide});
            cells.push_back({quint32(odd.size() - 1), 0, Odd});
        }
    }
    // the last block without the room past its texts
    void squeeze() noexcept
    {
        if (blocks.empty())
            return;
        Block &block = blocks.back();
        // a mapped block's pages past its texts were never touched
        if (block.mapped)
            return;
        const size_t keep = std::max<size_t>(size_t(used), 1);
        if (void *moved = reallocate(block.bytes, keep, &hook)) {
            block.bytes = static_cast<char *>(moved);
            for (size_t s = 0; s < block.slotCount; ++s)
                slotStarts[block.firstSlot + s] = block.bytes + s * size_t(SlotBytes);
        }
    }
    // A row's cells from `begin` to the end in column order, a column given
    // twice keeping its later text.
    void orderRow(size_t begin)
    {
        const auto byColumn = [this](const Cell &a, const Cell &b) { return column(a) < column(b); };
        Cell *first = cells.begin() + begin;
        if (std::adjacent_find(first, cells.end(), [&](const Cell &a, const Cell &b) { return !byColumn(a, b); })
            == cells.end())
            return;
        std::stable_sort(first, cells.end(), byColumn);
        Cell *kept = first;
        for (Cell *at = first + 1; at != cells.end(); ++at) {
            if (column(*at) == column(*kept))
                *kept = *at;
            else
                *++kept = *at;
        }
        cells.erase(kept + 1, cells.end());
    }
};

qsizetype SheetTable::Row::size() const
{
    return isEmpty() ? 0 : m_data->column(m_data->cells[size_t(m_end - 1)]) + 1;
}

QAnyStringView SheetTable::Row::view(qsizetype column) const
{
    if (isEmpty())
        return {};
    const Data &data = *m_data;
    const auto first = data.cells.begin() + m_begin, last = data.cells.begin() + m_end;
    const auto at = std::lower_bound(first, last, column, [&data](const Data::Cell &c, qsizetype col) {
        return data.column(c) < col;
    });
    return at != last && data.column(*at) == column ? data.text(*at) : QAnyStringView();
}

qsizetype SheetTable::Row::columnOf(qsizetype i) const
{
    return m_data->column(m_data->cells[size_t(m_begin + i)]);
}

QAnyStringView SheetTable::Row::textOf(qsizetype i) const
{
    return m_data->text(m_data->cells[size_t(m_begin + i)]);
}

QStringList SheetTable::Row::toList() const
{
    QStringList list(size());
    for (qsizetype i = 0; i < filled(); ++i)
        list[columnOf(i)] = textOf(i).toString();
    return list;
}

SheetTable::SheetTable() = default;

SheetTable::SheetTable(const QList<QStringList> &rows)
{
    Builder builder;
    SheetCells cells;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        cells.clear();
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (!row.at(c).isEmpty())
                cells.push_back({c, row.at(c)});
        }
        builder.add(r, cells);
    }
    *this = builder.take();
    // the rows as given, empty ones at the end too
    m_count = rows.size();
    if (m_data && qsizetype(m_data->rowStarts.size()) - 1 < m_count) {
        auto data = std::const_pointer_cast<Data>(m_data);
        data->rowStarts.fill(size_t(m_count) + 1 - data->rowStarts.size(), quint32(data->cells.size()));
    } else if (!m_data && m_count > 0) {
        auto data = std::make_shared<Data>();
        data->rowStarts.fill(size_t(m_count), 0);
        m_data = std::move(data);
    }
}

SheetTable::Row SheetTable::at(qsizetype row) const
{
    Row r;
    if (!m_data || row < 0 || row >= m_count)
        return r;
    r.m_data = m_data.get();
    r.m_begin = m_data->rowStarts[size_t(m_first + row)];
    r.m_end = m_data->rowStarts[size_t(m_first + row + 1)];
    return r;
}

SheetTable::Row SheetTable::value(qsizetype row) const
{
    return at(row);
}

SheetTable SheetTable::mid(qsizetype from) const
{
    SheetTable t = *this;
    from = std::clamp<qsizetype>(from, 0, m_count);
    t.m_first = m_first + from;
    t.m_count = m_count - from;
    return t;
}

qsizetype SheetTable::width() const
{
    qsizetype width = 0;
    for (qsizetype r = 0; r < m_count; ++r)
        width = std::max(width, at(r).size());
    return width;
}

qsizetype SheetTable::filled() const
{
    return m_count == 0 ? 0
                        : qsizetype(m_data->rowStarts[size_t(m_first + m_count)])
                              - qsizetype(m_data->rowStarts[size_t(m_first)]);
}

QList<QStringList> SheetTable::toList() const
{
    QList<QStringList> rows;
    rows.reserve(m_count);
    for (qsizetype r = 0; r < m_count; ++r)
        rows.append(at(r).toList());
    return rows;
}

SheetTable::const_iterator SheetTable::begin() const
{
    const_iterator it;
    it.m_table = this;
    return it;
}

SheetTable::const_iterator SheetTable::end() const
{
    const_iterator it;
    it.m_table = this;
    it.m_row = m_count;
    return it;
}

bool operator==(const SheetTable &a, const SheetTable &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype r = 0; r < a.size(); ++r) {
        const SheetTable::Row x = a.at(r), y = b.at(r);
        if (x.filled() != y.filled())
            return false;
        for (qsizetype i = 0; i < x.filled(); ++i) {
            if (x.columnOf(i) != y.columnOf(i) || x.textOf(i) != y.textOf(i))
                return false;
        }
    }
    return true;
}

SheetTable::Builder::Builder() : m_data(std::make_shared<Data>()) {}

SheetTable::Builder::Builder(MemoryHook hook) : m_data(std::make_shared<Data>(hook)), m_hook(std::move(hook)) {}

SheetTable::Builder::~Builder() = default;

SheetTable::Builder::Placed SheetTable::Builder::place(const QString &text)
{
    // A text the reader shares with others (a shared string, a date,
    // "TRUE") is mostly one it gave before: a cell of it takes the place
    // where it was put then, so that a column of a few thousand names
    // holds each once. A text of the reader's own is put as it comes.
    Placed placed{0, false};
    if (text.isDetached()) {
        placed.at = m_data->store(text, &placed.wide);
        return placed;
    }
    const auto key = quintptr(text.constData());
    Seen &seen = m_seen[size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - SeenBits))];
    // the texts are compared, as a freed text's room may hold another
    if (seen.key == key && seen.length == text.size()
        && m_data->text(seen.placed.at, seen.length, seen.placed.wide) == QAnyStringView(text))
        return seen.placed;
    placed.at = m_data->store(text, &placed.wide);
    seen = {key, text.size(), placed};
    return placed;
}

void SheetTable::Builder::add(qsizetype row, SheetCells &cells)
{
    dropRow();
    for (SheetCell &cell : cells) {
        text(cell.column, cell.text);
        cell.text = QString();
    }
    endRow(row);
}

void SheetTable::Builder::put(qsizetype column, Placed placed, qsizetype length)
{
    m_data->push(column, placed.at, length, placed.wide);
}

void SheetTable::Builder::text(qsizetype column, const QString &text)
{
    if (text.isEmpty())
        return;
    if (m_seen.empty())
        m_seen.resize(size_t(1) << SeenBits);
    put(column, place(text), text.size());
}

SheetTable::Builder::Kept SheetTable::Builder::textKept(qsizetype column, const QString &text)
{
    if (text.isEmpty() || text.size() >= qsizetype(WideBit))
        return {};
    if (m_seen.empty())
        m_seen.resize(size_t(1) << SeenBits);
    const Placed placed = place(text);
    put(column, placed, text.size());
    return {placed.at, quint32(text.size()) | (placed.wide ? WideBit : 0)};
}

void SheetTable::Builder::again(qsizetype column, Kept kept)
{
    const qsizetype length = qsizetype(kept.length & ~WideBit);
    if (length > 0)
        put(column, {kept.at, (kept.length & WideBit) != 0}, length);
}

void SheetTable::Builder::latin1(qsizetype column, const char *bytes, qsizetype size)
{
    if (size <= 0)
        return;
    Data &data = *m_data;
    std::memcpy(data.room(size, false), bytes, size_t(size));
    put(column, {data.placed(size), false}, size);
}

void SheetTable::Builder::expectShared(qsizetype count)
{
    // A slot for each string up to a bound (1 MB of slots): with more
    // strings, one is put again only where another of its slot came
    // between two of its cells.
    m_sharedSlots = std::bit_ceil(size_t(std::clamp<qsizetype>(count, 1024, qsizetype(1) << SharedBits)));
    m_shared.clear();
}

void SheetTable::Builder::shared(qsizetype column, qsizetype index, QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return;
    const qsizetype size = utf8.size();
    // a text past what a slot holds is put for each cell
    const bool kept = index >= 0 && index <= INT32_MAX && size < qsizetype(WideBit);
    SharedSlot single;
    if (kept && m_shared.empty())
        m_shared.resize(m_sharedSlots);
    SharedSlot &slot = kept ? m_shared[size_t(index) & (m_shared.size() - 1)] : single;
    if (!kept || slot.index != qint32(index) || slot.bytes != quint32(size)) {
        Data &data = *m_data;
        const char *bytes = utf8.data();
        if (std::all_of(bytes, bytes + size, [](char c) { return uchar(c) < 0x80; })) {
            std::memcpy(data.room(size, false), bytes, size_t(size));
            slot.at = data.placed(size);
            slot.length = quint32(size);
        } else {
            // a leading byte order mark is part of the text, as the
            // reader's own texts keep it (fromUtf8 would drop it)
            const bool mark = size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0;
            QString text = QString::fromUtf8(utf8.sliced(mark ? 3 : 0));
            if (mark)
                text.prepend(QChar(0xFEFF));
            bool wide = false;
            slot.at = data.store(text, &wide);
            slot.length = quint32(text.size()) | (wide ? WideBit : 0);
        }
        slot.index = qint32(index);
        slot.bytes = quint32(size);
    }
    const qsizetype length = qsizetype(slot.length & ~WideBit);
    if (length > 0)
        put(column, {slot.at, (slot.length & WideBit) != 0}, length);
}

void SheetTable::Builder::dropRow()
{
    m_data->cells.erase(m_data->cells.begin() + m_rowBegin, m_data->cells.end());
}

void SheetTable::Builder::endRow(qsizetype row)
{
    Data &data = *m_data;
    const size_t begin = m_rowBegin;
    m_rowBegin = data.cells.size();
    // a row before the first is none of the table's: left out
    if (row < 0) {
        data.cells.erase(data.cells.begin() + begin, data.cells.end());
        m_rowBegin = begin;
        return;
    }
    if (begin == data.cells.size())
        return;
    data.orderRow(begin);
    m_rowBegin = data.cells.size();
    // the columns of the rows kept (a row dropped fills none)
    for (size_t c = begin; c < data.cells.size(); ++c) {
        const size_t column = size_t(data.column(data.cells[c]));
        if (m_filled.size() <= column)
            m_filled.resize(column + 1, false);
        m_filled[column] = true;
    }
    const auto end = quint32(data.cells.size());
    if (m_inOrder && row > m_lastRow) {
        // the rows between hold nothing: they start and end where this one
        // starts
        data.rowStarts.fill(size_t(row - m_lastRow - 1), quint32(begin));
        data.rowStarts.push_back(end);
        m_lastRow = row;
        return;
    }
    if (m_inOrder) {
        // from here on each row is kept by where it was given, and put in
        // its place when the table is taken
        m_inOrder = false;
        for (qsizetype r = 0; r <= m_lastRow; ++r) {
            if (data.rowStarts[size_t(r)] != data.rowStarts[size_t(r) + 1])
                m_given.push_back({r, qsizetype(data.rowStarts[size_t(r)]), qsizetype(data.rowStarts[size_t(r) + 1])});
        }
    }
    m_lastRow = std::max(m_lastRow, row);
    m_given.push_back({row, qsizetype(begin), qsizetype(end)});
}

QList<qsizetype> SheetTable::Builder::filledColumns() const
{
    QList<qsizetype> columns;
    for (size_t c = 0; c < m_filled.size(); ++c) {
        if (m_filled[c])
            columns.append(qsizetype(c));
    }
    return columns;
}

SheetTable SheetTable::Builder::take(const std::vector<qsizetype> *to)
{
    // the cells of a row not ended are none of the table's
    dropRow();
    Data &data = *m_data;
    if (!m_inOrder) {
        // the rows in order, a row given twice as one: its later cells over
        // the earlier
        std::stable_sort(m_given.begin(), m_given.end(), [](const Given &a, const Given &b) { return a.row < b.row; });
        GrownBlock<Data::Cell> sorted(&data.hook);
        sorted.reserve(data.cells.size());
        std::swap(sorted, data.cells);
        data.rowStarts.clear();
        data.rowStarts.push_back(0);
        qsizetype last = -1;
        for (size_t g = 0; g < m_given.size();) {
            const qsizetype row = m_given[g].row;
            const size_t begin = data.cells.size();
            for (; g < m_given.size() && m_given[g].row == row; ++g)
                data.cells.append(sorted.begin() + m_given[g].begin, sorted.begin() + m_given[g].end);
            data.orderRow(begin);
            data.rowStarts.fill(size_t(row - last - 1), quint32(begin));
            data.rowStarts.push_back(quint32(data.cells.size()));
            last = row;
        }
    }
    if (to) {
        for (Data::Cell &cell : data.cells)
            data.setColumn(cell, (*to)[size_t(data.column(cell))]);
    }
    const qsizetype rows = qsizetype(data.rowStarts.size()) - 1;
    data.cells.shrink_to_fit();
    data.rowStarts.shrink_to_fit();
    data.squeeze();
    SheetTable table;
    if (rows > 0) {
        table.m_data = std::move(m_data);
        table.m_count = rows;
    }
    m_data = std::make_shared<Data>(m_hook);
    m_given.clear();
    m_inOrder = true;
    m_lastRow = -1;
    m_filled.clear();
    m_seen.clear();
    m_shared.clear();
    m_rowBegin = 0;
    return table;
}

} // namespace vq::db
