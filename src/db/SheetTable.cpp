// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <type_traits>

namespace vq::db {

namespace {

// The texts are put in blocks of this many characters (a longer text gets a
// block of its own): a block is allocated once and never grows.
constexpr qsizetype BlockChars = qsizetype(1) << 20;

} // namespace

struct SheetTable::Data
{
    struct Cell
    {
        qint32 column;
        qint32 length;
        qint32 block;
        qint32 offset;
    };
    static_assert(std::is_trivially_copyable_v<Cell>);
    // The cells in one block grown by realloc: a large block grows where it
    // stands (its pages moved, not copied), so the cells of a million rows
    // are not copied again and again as they come, nor once more when the
    // table is done.
    class CellStore
    {
    public:
        CellStore() = default;
        CellStore(const CellStore &) = delete;
        CellStore &operator=(const CellStore &) = delete;
        CellStore(CellStore &&other) noexcept { swap(other); }
        CellStore &operator=(CellStore &&other) noexcept
        {
            CellStore(std::move(other)).swap(*this);
            return *this;
        }
        ~CellStore() { std::free(m_at); }

        size_t size() const { return m_size; }
        Cell *begin() { return m_at; }
        Cell *end() { return m_at + m_size; }
        const Cell *cbegin() const { return m_at; }
        Cell &operator[](size_t i) { return m_at[i]; }
        const Cell &operator[](size_t i) const { return m_at[i]; }
        void push_back(const Cell &cell)
        {
            if (m_size == m_capacity)
                resize(std::max<size_t>({m_size + 1, m_capacity * 2, 1024}));
            m_at[m_size++] = cell;
        }
        void append(const Cell *first, const Cell *last)
        {
            const size_t count = size_t(last - first);
            if (m_size + count > m_capacity)
                resize(std::max(m_size + count, m_capacity * 2));
            if (count > 0)
                std::memcpy(m_at + m_size, first, count * sizeof(Cell));
            m_size += count;
        }
        // only up to the end: the cells from `from` on are dropped
        void erase(Cell *from, Cell *) { m_size = size_t(from - m_at); }
        void reserve(size_t count)
        {
            if (count > m_capacity)
                resize(count);
        }
        // gives back the room past the cells; where that fails, the room is
        // kept (as a vector may keep it)
        void shrink_to_fit() noexcept
        {
            if (m_size == m_capacity)
                return;
            if (m_size == 0) {
                resize(0);
            } else if (void *moved = std::realloc(m_at, m_size * sizeof(Cell))) {
                m_at = static_cast<Cell *>(moved);
                m_capacity = m_size;
            }
        }

    private:
        void swap(CellStore &other) noexcept
        {
            std::swap(m_at, other.m_at);
            std::swap(m_size, other.m_size);
            std::swap(m_capacity, other.m_capacity);
        }
        void resize(size_t capacity)
        {
            if (capacity == 0) {
                std::free(m_at);
                m_at = nullptr;
            } else {
                // past what a byte count holds, realloc would be asked for
                // a few bytes, and the cells written beyond them
                if (capacity > PTRDIFF_MAX / sizeof(Cell))
                    throw std::bad_alloc();
                void *moved = std::realloc(m_at, capacity * sizeof(Cell));
                if (!moved)
                    throw std::bad_alloc();
                m_at = static_cast<Cell *>(moved);
            }
            m_capacity = capacity;
        }
        Cell *m_at = nullptr;
        size_t m_size = 0, m_capacity = 0;
    };
    std::vector<QString> blocks;
    CellStore cells;
    // each row's first cell; one past the last row holds the end
    std::vector<qsizetype> rowStarts{0};

    QStringView text(const Cell &cell) const
    {
        return QStringView(blocks[size_t(cell.block)]).mid(cell.offset, cell.length);
    }
    void put(qsizetype column, const QString &text)
    {
        if (blocks.empty() || blocks.back().size() + text.size() > std::max(BlockChars, blocks.back().capacity())) {
            blocks.emplace_back();
            blocks.back().reserve(std::max(BlockChars, text.size()));
        }
        QString &block = blocks.back();
        cells.push_back({qint32(column), qint32(text.size()), qint32(blocks.size() - 1), qint32(block.size())});
        block.append(text);
    }
};

qsizetype SheetTable::Row::size() const
{
    return isEmpty() ? 0 : qsizetype(m_data->cells[size_t(m_end - 1)].column) + 1;
}

QStringView SheetTable::Row::view(qsizetype column) const
{
    if (isEmpty())
        return {};
    const auto first = m_data->cells.cbegin() + m_begin, last = m_data->cells.cbegin() + m_end;
    const auto at = std::lower_bound(first, last, column, [](const Data::Cell &c, qsizetype col) {
        return c.column < col;
    });
    return at != last && at->column == column ? m_data->text(*at) : QStringView();
}

qsizetype SheetTable::Row::columnOf(qsizetype i) const
{
    return m_data->cells[size_t(m_begin + i)].column;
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
        data->rowStarts.resize(size_t(m_count) + 1, qsizetype(data->cells.size()));
    } else if (!m_data && m_count > 0) {
        auto data = std::make_shared<Data>();
        data->rowStarts.resize(size_t(m_count) + 1, 0);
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
    return m_count == 0 ? 0 : m_data->rowStarts[size_t(m_first + m_count)] - m_data->rowStarts[size_t(m_first)];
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

void SheetTable::Builder::add(qsizetype row, SheetCells &cells)
{
    const qsizetype begin = qsizetype(m_data->cells.size());
    for (SheetCell &cell : cells) {
        if (cell.text.isEmpty())
            continue;
        if (qsizetype(m_filled.size()) <= cell.column)
            m_filled.resize(size_t(cell.column) + 1, false);
        m_filled[size_t(cell.column)] = true;
        m_data->put(cell.column, cell.text);
        cell.text = QString();
    }
    const qsizetype end = qsizetype(m_data->cells.size());
    if (begin == end)
        return;
    auto &all = m_data->cells;
    const auto first = all.begin() + begin;
    if (std::adjacent_find(first, all.end(), [](const Data::Cell &a, const Data::Cell &b) {
            return b.column <= a.column;
        }) != all.end()) {
        // a column given twice in the row keeps its later text
        std::stable_sort(first, all.end(), [](const Data::Cell &a, const Data::Cell &b) { return a.column < b.column; });
        auto kept = first;
        for (auto at = first + 1; at != all.end(); ++at) {
            if (at->column == kept->column)
                *kept = *at;
            else
                *++kept = *at;
        }
        all.erase(kept + 1, all.end());
    }
    if (!m_given.empty() && m_given.back().row >= row)
        m_inOrder = false;
    m_given.push_back({row, begin, qsizetype(all.size())});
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
    auto &cells = m_data->cells;
    if (!m_inOrder) {
        // the rows in order, a row given twice as one: its later cells over
        // the earlier
        std::stable_sort(m_given.begin(), m_given.end(), [](const Given &a, const Given &b) { return a.row < b.row; });
        Data::CellStore sorted;
        sorted.reserve(cells.size());
        std::vector<Given> merged;
        for (size_t g = 0; g < m_given.size();) {
            const qsizetype row = m_given[g].row;
            const qsizetype begin = qsizetype(sorted.size());
            for (; g < m_given.size() && m_given[g].row == row; ++g)
                sorted.append(cells.begin() + m_given[g].begin, cells.begin() + m_given[g].end);
            const auto first = sorted.begin() + begin;
            std::stable_sort(first, sorted.end(),
                             [](const Data::Cell &a, const Data::Cell &b) { return a.column < b.column; });
            // of a column given twice, the later
            auto kept = first;
            for (auto at = first + 1; at != sorted.end(); ++at) {
                if (at->column == kept->column)
                    *kept = *at;
                else
                    *++kept = *at;
            }
            sorted.erase(kept + 1, sorted.end());
            merged.push_back({row, begin, qsizetype(sorted.size())});
        }
        cells = std::move(sorted);
        m_given = std::move(merged);
    }
    if (to) {
        for (Data::Cell &cell : cells)
            cell.column = qint32((*to)[size_t(cell.column)]);
    }
    const qsizetype rows = m_given.empty() ? 0 : m_given.back().row + 1;
    auto &starts = m_data->rowStarts;
    starts.assign(size_t(rows) + 1, 0);
    size_t g = 0;
    for (qsizetype r = 0; r <= rows; ++r) {
        while (g < m_given.size() && m_given[g].row < r)
            ++g;
        starts[size_t(r)] = g < m_given.size() ? m_given[g].begin : qsizetype(cells.size());
    }
    cells.shrink_to_fit();
    if (!m_data->blocks.empty())
        m_data->blocks.back().squeeze();
    SheetTable table;
    if (rows > 0) {
        table.m_data = std::move(m_data);
        table.m_count = rows;
    }
    m_data = std::make_shared<Data>();
    m_given.clear();
    m_inOrder = true;
    m_filled.clear();
    return table;
}

} // namespace vq::db
