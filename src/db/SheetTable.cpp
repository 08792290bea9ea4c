// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vq::db {

namespace {

// The texts are put in blocks of whole slots of this many characters (a
// longer text gets a block of as many slots as it needs): a block is
// allocated once and never grows, and a cell finds its text by one 32-bit
// place, its slot and its offset in the slot.
constexpr int SlotBits = 20;
constexpr qsizetype SlotChars = qsizetype(1) << SlotBits;
constexpr quint32 SlotMask = quint32(SlotChars - 1);
// the most slots a 32-bit place reaches (8 GB of text)
constexpr size_t MaxSlots = size_t(1) << (32 - SlotBits);

// A large table is written into memory that was never touched, and where a
// first touch costs a page fault per 4 KB (dear on a virtual machine) those
// faults cost more than the reading: its large blocks are mapped apart in
// whole huge pages (2 MB, one fault each) where the system has them.
constexpr size_t HugePage = size_t(2) << 20;
static_assert(size_t(SlotChars) * sizeof(char16_t) == HugePage);

size_t wholeHugePages(size_t bytes)
{
    return (bytes + HugePage - 1) & ~(HugePage - 1);
}

// `bytes` (whole huge pages) mapped at a huge page's boundary; nullptr
// where that cannot be (the caller then allocates as usual).
void *mapHugePages(size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const size_t span = bytes + HugePage;
    void *mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t at = (start + HugePage - 1) & ~uintptr_t(HugePage - 1);
    if (at > start)
        munmap(mapped, at - start);
    if (start + span > at + bytes)
        munmap(reinterpret_cast<void *>(at + bytes), start + span - (at + bytes));
    madvise(reinterpret_cast<void *>(at), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(at);
#else
    Q_UNUSED(bytes);
    return nullptr;
#endif
}

// A mapping of mapHugePages grown to `bytes` (whole huge pages), its pages
// moved, not copied; nullptr where it cannot grow.
void *remapPages(void *at, size_t bytes, size_t newBytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE) && defined(MREMAP_MAYMOVE)
    void *moved = mremap(at, bytes, newBytes, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED)
        return nullptr;
    madvise(moved, newBytes, MADV_HUGEPAGE);
    return moved;
#else
    Q_UNUSED(at);
    Q_UNUSED(bytes);
    Q_UNUSED(newBytes);
    return nullptr;
#endif
}

void unmapPages(void *at, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    munmap(at, bytes);
#else
    Q_UNUSED(at);
    Q_UNUSED(bytes);
#endif
}

} // namespace

// Items that may be copied as bytes, in one block: a small one grown by
// realloc, one past a few huge pages mapped apart and grown by the system
// (its pages moved, not copied), so the items of a million rows are not
// copied again and again as they come, nor once more when the table is
// done.
template <class T>
class GrownBlock
{
    static_assert(std::is_trivially_copyable_v<T>);
    // the least bytes mapped apart
    static constexpr size_t MappedBytes = 2 * HugePage;

public:
    GrownBlock() = default;
    GrownBlock(const GrownBlock &) = delete;
    GrownBlock &operator=(const GrownBlock &) = delete;
    GrownBlock(GrownBlock &&other) noexcept { swap(other); }
    GrownBlock &operator=(GrownBlock &&other) noexcept
    {
        GrownBlock(std::move(other)).swap(*this);
        return *this;
    }
    ~GrownBlock() { release(); }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T *begin() { return m_at; }
    T *end() { return m_at + m_size; }
    const T *begin() const { return m_at; }
    const T *end() const { return m_at + m_size; }
    T &operator[](size_t i) { return m_at[i]; }
    const T &operator[](size_t i) const { return m_at[i]; }
    T &back() { return m_at[m_size - 1]; }
    void push_back(const T &item)
    {
        if (m_size == m_capacity)
            grow(m_size + 1);
        m_at[m_size++] = item;
    }
    void append(const T *first, const T *last)
    {
        const size_t count = size_t(last - first);
        if (m_size + count > m_capacity)
            grow(m_size + count);
        if (count > 0)
            std::memcpy(m_at + m_size, first, count * sizeof(T));
        m_size += count;
    }
    // `count` more of `item`
    void fill(size_t count, const T &item)
    {
        if (m_size + count > m_capacity)
            grow(m_size + count);
        std::fill_n(m_at + m_size, count, item);
        m_size += count;
    }
    // only up to the end: the items from `from` on are dropped
    void erase(T *from, T *) { m_size = size_t(from - m_at); }
    void clear() { m_size = 0; }
    void reserve(size_t count)
    {
        if (count > m_capacity)
            resize(count);
    }
    // gives back the room past the items; where that fails, the room is
    // kept (as a vector may keep it)
    void shrink_to_fit() noexcept
    {
        if (m_size == m_capacity)
            return;
        if (m_size == 0) {
            release();
            m_at = nullptr;
            m_capacity = m_mapped = 0;
        } else if (m_mapped > 0) {
            // the pages past the items given back where they stand
            const size_t keep = wholeHugePages(m_size * sizeof(T));
            if (keep < m_mapped) {
                unmapPages(reinterpret_cast<char *>(m_at) + keep, m_mapped - keep);
                m_mapped = keep;
                m_capacity = keep / sizeof(T);
            }
        } else if (void *moved = std::realloc(m_at, m_size * sizeof(T))) {
            m_at = static_cast<T *>(moved);
            m_capacity = m_size;
        }
    }

private:
    void swap(GrownBlock &other) noexcept
    {
        std::swap(m_at, other.m_at);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_mapped, other.m_mapped);
    }
    void release() noexcept
    {
        if (m_mapped > 0)
            unmapPages(m_at, m_mapped);
        else
            std::free(m_at);
    }
    void grow(size_t needed) { resize(std::max<size_t>({needed, m_capacity * 2, 1024})); }
    void resize(size_t capacity)
    {
        if (capacity == 0) {
            release();
            m_at = nullptr;
            m_capacity = m_mapped = 0;
            return;
        }
        // past what a byte count holds, realloc would be asked for a few
        // bytes, and the items written beyond them
        if (capacity > PTRDIFF_MAX / sizeof(T) - HugePage)
            throw std::bad_alloc();
        const size_t bytes = capacity * sizeof(T);
        if (bytes >= MappedBytes) {
            const size_t mapping = wholeHugePages(bytes);
            if (m_mapped > 0) {
                if (void *moved = remapPages(m_at, m_mapped, mapping)) {
                    m_at = static_cast<T *>(moved);
                    m_mapped = mapping;
                    m_capacity = mapping / sizeof(T);
                    return;
                }
            } else if (void *mapped = mapHugePages(mapping)) {
                if (m_size > 0)
                    std::memcpy(mapped, m_at, m_size * sizeof(T));
                release();
                m_at = static_cast<T *>(mapped);
                m_mapped = mapping;
                m_capacity = mapping / sizeof(T);
                return;
            }
        }
        if (m_mapped > 0) {
            // a mapping is not given to realloc (nor shrunk below a few huge
            // pages)
            void *moved = std::malloc(bytes);
            if (!moved)
                throw std::bad_alloc();
            std::memcpy(moved, m_at, std::min(m_size, capacity) * sizeof(T));
            release();
            m_at = static_cast<T *>(moved);
            m_mapped = 0;
        } else {
            void *moved = std::realloc(m_at, bytes);
            if (!moved)
                throw std::bad_alloc();
            m_at = static_cast<T *>(moved);
        }
        m_capacity = capacity;
    }
    T *m_at = nullptr;
    size_t m_size = 0, m_capacity = 0;
    // the bytes mapped apart, or 0 when allocated
    size_t m_mapped = 0;
};

struct SheetTable::Data
{
    // A cell in 8 bytes: its text's place, its column and its length. A
    // cell whose column or length does not fit in 16 bits (a text past
    // 65,534 characters, a text's row past column 65,534) is `Odd`: `at`
    // is then its index in `odd`, which holds it in full.
    static constexpr quint16 Odd = 0xFFFF;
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
    };
    struct Block
    {
        char16_t *chars;
        size_t firstSlot, slotCount;
        // mapped apart (the blocks after the first), else allocated
        bool mapped;
    };

    GrownBlock<Cell> cells;
    std::vector<OddCell> odd;
    // each row's first cell; one past the last row holds the end
    GrownBlock<quint32> rowStarts;
    // each slot's first character, in the blocks below
    std::vector<char16_t *> slotStarts;
    std::vector<Block> blocks;
    // characters used of the last block
    qsizetype used = 0;

    Data() { rowStarts.push_back(0); }
    Data(const Data &) = delete;
    Data &operator=(const Data &) = delete;
    ~Data()
    {
        for (const Block &block : blocks) {
            if (block.mapped)
                unmapPages(block.chars, block.slotCount * HugePage);
            else
                std::free(block.chars);
        }
    }

    qsizetype column(const Cell &cell) const { return cell.length == Odd ? odd[cell.at].column : cell.column; }
    QStringView text(quint32 at, qsizetype length) const
    {
        return length == 0 ? QStringView() : QStringView(slotStarts[at >> SlotBits] + (at & SlotMask), length);
    }
    QStringView text(const Cell &cell) const
    {
        if (cell.length == Odd) {
            const OddCell &o = odd[cell.at];
            return text(o.at, o.length);
        }
        return text(cell.at, cell.length);
    }
    void setColumn(Cell &cell, qsizetype column)
    {
        if (cell.length == Odd)
            odd[cell.at].column = column;
        else
            cell.column = quint16(column);
    }
    // The text copied into the blocks; its place.
    quint32 store(QStringView text)
    {
        const qsizetype length = text.size();
        if (length == 0)
            return 0;
        const qsizetype room = blocks.empty() ? 0 : qsizetype(blocks.back().slotCount) * SlotChars;
        if (used + length > room) {
            const size_t count = size_t((length + SlotChars - 1) >> SlotBits);
            if (slotStarts.size() + count > MaxSlots)
                throw std::bad_alloc();
            // the first block as any memory, so that a small table costs
            // what it holds
            // the room for the block's entries first, so that nothing
            // throws once it is allocated
            if (blocks.size() == blocks.capacity())
                blocks.reserve(std::max<size_t>(16, blocks.size() * 2));
            if (slotStarts.size() + count > slotStarts.capacity())
                slotStarts.reserve(std::max(slotStarts.size() + count, slotStarts.capacity() * 2));
            const size_t bytes = count * HugePage;
            auto *chars = blocks.empty() ? nullptr : static_cast<char16_t *>(mapHugePages(bytes));
            const bool mapped = chars != nullptr;
            if (!chars)
                chars = static_cast<char16_t *>(std::malloc(bytes));
            if (!chars)
                throw std::bad_alloc();
            blocks.push_back({chars, slotStarts.size(), count, mapped});
            for (size_t s = 0; s < count; ++s)
                slotStarts.push_back(chars + s * size_t(SlotChars));
            used = 0;
        }
        const Block &block = blocks.back();
        std::memcpy(block.chars + used, text.utf16(), size_t(length) * sizeof(char16_t));
        const quint32 at = quint32(block.firstSlot << SlotBits) + quint32(used);
        used += length;
        return at;
    }
    void push(qsizetype column, quint32 at, qsizetype length)
    {
        if (cells.size() >= UINT32_MAX)
            throw std::bad_alloc();
        if (column < Odd && length < Odd) {
            cells.push_back({at, quint16(column), quint16(length)});
        } else {
            odd.push_back({column, length, at});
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
        const size_t keep = std::max<size_t>(size_t(used), 1) * sizeof(char16_t);
        if (void *moved = std::realloc(block.chars, keep)) {
            block.chars = static_cast<char16_t *>(moved);
            for (size_t s = 0; s < block.slotCount; ++s)
                slotStarts[block.firstSlot + s] = block.chars + s * size_t(SlotChars);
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

QStringView SheetTable::Row::view(qsizetype column) const
{
    if (isEmpty())
        return {};
    const Data &data = *m_data;
    const auto first = data.cells.begin() + m_begin, last = data.cells.begin() + m_end;
    const auto at = std::lower_bound(first, last, column, [&data](const Data::Cell &c, qsizetype col) {
        return data.column(c) < col;
    });
    return at != last && data.column(*at) == column ? data.text(*at) : QStringView();
}

qsizetype SheetTable::Row::columnOf(qsizetype i) const
{
    return m_data->column(m_data->cells[size_t(m_begin + i)]);
}

QStringView SheetTable::Row::textOf(qsizetype i) const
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

SheetTable::Builder::~Builder() = default;

quint32 SheetTable::Builder::place(const QString &text)
{
    // A text the reader shares with others (a shared string, a date,
    // "TRUE") is mostly one it gave before: a cell of it takes the place
    // where it was put then, so that a column of a few thousand names
    // holds each once. A text of the reader's own is put as it comes.
    if (text.isDetached())
        return m_data->store(text);
    const auto key = quintptr(text.constData());
    Seen &seen = m_seen[size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - SeenBits))];
    // the texts are compared, as a freed text's room may hold another
    if (seen.key == key && seen.length == text.size() && m_data->text(seen.at, seen.length) == text)
        return seen.at;
    const quint32 at = m_data->store(text);
    seen = {key, text.size(), at};
    return at;
}

void SheetTable::Builder::add(qsizetype row, SheetCells &cells)
{
    // a row before the first is none of the table's: left out
    if (row < 0)
        return;
    Data &data = *m_data;
    const size_t begin = data.cells.size();
    if (m_seen.empty())
        m_seen.resize(size_t(1) << SeenBits);
    for (SheetCell &cell : cells) {
        if (cell.text.isEmpty())
            continue;
        if (qsizetype(m_filled.size()) <= cell.column)
            m_filled.resize(size_t(cell.column) + 1, false);
        m_filled[size_t(cell.column)] = true;
        data.push(cell.column, place(cell.text), cell.text.size());
        cell.text = QString();
    }
    if (begin == data.cells.size())
        return;
    data.orderRow(begin);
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
    Data &data = *m_data;
    if (!m_inOrder) {
        // the rows in order, a row given twice as one: its later cells over
        // the earlier
        std::stable_sort(m_given.begin(), m_given.end(), [](const Given &a, const Given &b) { return a.row < b.row; });
        GrownBlock<Data::Cell> sorted;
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
    m_data = std::make_shared<Data>();
    m_given.clear();
    m_inOrder = true;
    m_lastRow = -1;
    m_filled.clear();
    m_seen.clear();
    return table;
}

} // namespace vq::db
