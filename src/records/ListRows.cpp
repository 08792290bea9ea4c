// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListRows.h"

#include "ReadWork.h"
#include "WorkerBox.h"
#include "db_Base.h"

#include <QCoreApplication>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Stores query rows compactly and presents them to Qt views in steps. Text arrives as name=value
// lines; TVqRowReader splits them and adds them to a TVqRowStore, which writes the values as UTF-8
// and keeps a 32-bit offset per cell. An item is a shared store with a row number, a check mark
// and a picture. TVqListModel holds the items, shows the view a growing first part of them and
// counts changes in m_version and m_checks. A sort takes keys, orders them, copies the rows and
// swaps them in, comparing those counters on the way to notice stale work.
std::pair<QString, QString> splitLine(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return {line, QString()};
    return {line.left(eq), line.mid(eq + 1)};
}

// A value's offset: the block's index above its position in the block.
constexpr int PositionBits = 20;
constexpr quint32 BlockSize = quint32(1) << PositionBits;
// 12 bits are left for the block's index, so a store has at most 4096 blocks.
constexpr size_t MostBlocks = size_t(1) << (32 - PositionBits);

// UTF-16 as UTF-8, a surrogate without its pair kept as three bytes of its
// own, so that every text reads back as it was written.
void encode(QStringView text, std::string &out)
{
    out.clear();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // A lone surrogate takes this branch too: 0xD800 becomes ED A0 80, which Units joins
            // back into 0xD800.
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
}

// The UTF-16 code units of what encode wrote, one at a time.
class Units
{
public:
    explicit Units(QByteArrayView bytes) : m_p(reinterpret_cast<const uchar *>(bytes.data())), m_end(m_p + bytes.size()) {}

    // The next unit, or -1 at the end.
    int Next()
    {
        // A four-byte sequence gives two units, and the second waits here for the next call. Zero
        // can stand for none because low surrogates start at 0xDC00.
        if (m_low) {
            const int low = m_low;
            m_low = 0;
            return low;
        }
        if (m_p == m_end)
            return -1;
        const uchar b = *m_p++;
        if (b < 0x80)
            return b;
        if (b < 0xE0) {
            // The following bytes are read without asking for m_end, so the input must consist of
            // whole sequences as encode writes them.
            const int c = ((b & 0x1F) << 6) | (*m_p++ & 0x3F);
            return c;
        }
        if (b < 0xF0) {
            int c = (b & 0x0F) << 12;
            c |= (*m_p++ & 0x3F) << 6;
            c |= *m_p++ & 0x3F;
            return c;
        }
        char32_t c = char32_t(b & 0x07) << 18;
        c |= char32_t(*m_p++ & 0x3F) << 12;
        c |= char32_t(*m_p++ & 0x3F) << 6;
        c |= *m_p++ & 0x3F;
        m_low = QChar::lowSurrogate(c);
        return QChar::highSurrogate(c);
    }

private:
    const uchar *m_p;
    const uchar *m_end;
    int m_low = 0;
};

} // namespace

// ---------------------------------------------------------------------------

// A store's blocks and cell table are large blocks: the program's start-up
// has them go back to the system when freed
// (vq::platform::GiveLargeBlocksBackAtOnce).
TVqRowStore::TVqRowStore(QStringList columns) : m_columns(std::move(columns)) {}

TVqRowStore::~TVqRowStore() = default;

qsizetype TVqRowStore::ColumnOf(const QString &name) const
{
    // The exact match goes first over all columns: with columns "a" and "A", asking for "A" gives
    // 1, though the second pass alone would stop at 0.
    const qsizetype i = m_columns.indexOf(name);
    if (i >= 0)
        return i;
    for (qsizetype k = 0; k < m_columns.size(); ++k) {
        if (m_columns.at(k).compare(name, Qt::CaseInsensitive) == 0)
            return k;
    }
    return -1;
}

quint32 TVqRowStore::RowCount() const
{
    return m_rows;
}

void TVqRowStore::Reserve(qsizetype rows)
{
    if (rows > 0)
        m_cells.reserve(size_t(rows) * size_t(m_columns.size()));
}

quint32 TVqRowStore::AddRow(const QList<QStringView> &values)
{
    // A column without a value gets an empty one, so a row takes exactly one cell per column.
    // Value and Compare depend on that when they find a cell at row * columns + column.
    for (qsizetype c = 0; c < m_columns.size(); ++c)
        m_cells.push_back(Put(values.value(c)));
    return m_rows++;
}

void TVqRowStore::Finish()
{
    // Assigning fresh objects releases their memory, which clear() would keep.
    m_seen = {};
    m_seenCount = 0;
    m_scratch = {};
}

// Reads the length that Put wrote in front of the value, seven bits a byte, lowest first, the top
// bit saying that more follow. AC 02 gives 0x2C + (2 << 7) = 300. The view points into the block
// itself; blocks are not moved when m_blocks grows, so it stays valid as long as the store.
QByteArrayView TVqRowStore::Bytes(quint32 offset) const
{
    const uchar *p = reinterpret_cast<const uchar *>(m_blocks[offset >> PositionBits].get()) +
                     (offset & (BlockSize - 1));
    quint32 size = 0;
    for (int shift = 0;; shift += 7) {
        const uchar b = *p++;
        size |= quint32(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    return QByteArrayView(reinterpret_cast<const char *>(p), qsizetype(size));
}

// Returns the offset of an equal value already held, or writes the value and enters it in m_seen.
// Equal values added before Finish therefore share one offset, which also lets Compare settle them
// without decoding.
quint32 TVqRowStore::Put(QStringView value)
{
    encode(value, m_scratch);
    const QByteArrayView bytes(m_scratch.data(), qsizetype(m_scratch.size()));
    const size_t hash = qHash(bytes);
    if (!m_seen.empty()) {
        const size_t mask = m_seen.size() - 1;
        // Linear probing: the table's size is a power of two, so the mask wraps the index, and the
        // loop ends at a free slot because the table is kept at most half full. Slots hold offset
        // + 1, which leaves 0 to mean free although 0 is the offset of the first value.
        for (size_t i = hash & mask; m_seen[i] != 0; i = (i + 1) & mask) {
            if (Bytes(m_seen[i] - 1) == bytes)
                return m_seen[i] - 1;
        }
    }
    // the value behind its length, in the last block or a new one
    char length[5];
    int lengthBytes = 0;
    for (quint32 n = quint32(bytes.size());; n >>= 7) {
        length[lengthBytes++] = char((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
        if (n < 0x80)
            break;
    }
    const size_t need = size_t(lengthBytes) + size_t(bytes.size());
    // A value is not split between blocks; the rest of the old block stays unused. One larger than
    // BlockSize gets a block of its own size and starts at position 0, so its position still fits
    // the low bits of an offset.
    if (m_blocks.empty() || m_used + need > m_capacity) {
        if (m_blocks.size() >= MostBlocks || need > 0xFFFFFFFFu)
            throw vq::db::EDBError(u"结果太大,列表放不下。请缩小查询的范围。"_s);
        m_capacity = std::max<size_t>(BlockSize, need);
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(m_capacity));
        m_used = 0;
    }
    // Position 5 in the block of index 3 gives 3 * 1048576 + 5 = 3145733, which Bytes takes apart
    // again with the shift and the mask.
    const quint32 offset = (quint32(m_blocks.size() - 1) << PositionBits) | m_used;
    char *at = m_blocks.back().get() + m_used;
    std::memcpy(at, length, size_t(lengthBytes));
    std::memcpy(at + lengthBytes, bytes.data(), size_t(bytes.size()));
    m_used += quint32(need);
    // the table that finds it again, at most half full
    if (size_t(m_seenCount + 1) * 2 > m_seen.size()) {
        // With 1024 slots, the 513th distinct value makes the table grow to 2048. The hashes are
        // not kept, so each entry's is worked out again from its bytes.
        std::vector<quint32> grown(std::max<size_t>(1024, m_seen.size() * 2), 0);
        const size_t mask = grown.size() - 1;
        for (const quint32 kept : m_seen) {
            if (kept == 0)
                continue;
            size_t i = qHash(Bytes(kept - 1)) & mask;
            while (grown[i] != 0)
                i = (i + 1) & mask;
            grown[i] = kept;
        }
        m_seen = std::move(grown);
    }
    // Probed afresh, since growing may have changed both the mask and the places of the entries.
    const size_t mask = m_seen.size() - 1;
    size_t i = hash & mask;
    while (m_seen[i] != 0)
        i = (i + 1) & mask;
    m_seen[i] = offset + 1;
    ++m_seenCount;
    return offset;
}

QString TVqRowStore::Value(quint32 row, qsizetype column) const
{
    if (column < 0 || column >= m_columns.size() || row >= RowCount())
        return {};
    const QByteArrayView bytes = Bytes(m_cells[size_t(row) * size_t(m_columns.size()) + size_t(column)]);
    // The byte count is room enough for the units: sequences of one to three bytes give one unit
    // and those of four bytes give two. The surplus is cut off below.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    Units units(bytes);
    for (int u = units.Next(); u >= 0; u = units.Next())
        *out++ = QChar(char16_t(u));
    text.truncate(out - text.constData());
    return text;
}

int TVqRowStore::Compare(const TVqRowStore *a, quint32 rowA, qsizetype columnA, const TVqRowStore *b, quint32 rowB,
                         qsizetype columnB)
{
    auto cell = [](const TVqRowStore *s, quint32 row, qsizetype column) -> QByteArrayView {
        if (!s || column < 0 || column >= s->m_columns.size() || row >= s->RowCount())
            return {};
        return s->Bytes(s->m_cells[size_t(row) * size_t(s->m_columns.size()) + size_t(column)]);
    };
    const QByteArrayView x = cell(a, rowA, columnA), y = cell(b, rowB, columnB);
    // The same bytes in the same store, or two missing cells, are equal without decoding.
    if (x.data() == y.data() && x.size() == y.size())
        return 0;
    // Decoded rather than compared as bytes, because the orders differ above the surrogates:
    // U+FF5E sorts before U+1F600 as UTF-8 but after its first unit 0xD83D as UTF-16. The end
    // gives -1, so a text sorts before any longer one that begins with it.
    Units ux(x), uy(y);
    for (;;) {
        const int cx = ux.Next(), cy = uy.Next();
        if (cx != cy)
            return cx < cy ? -1 : 1;
        if (cx < 0)
            return 0;
    }
}

// ---------------------------------------------------------------------------

TVqListItem::TVqListItem(std::shared_ptr<const TVqRowStore> store, quint32 row)
    : m_store(std::move(store)), m_row(row)
{
}

TVqListItem TVqListItem::FromData(const QStringList &lines)
{
    TVqListItem item;
    item.SetData(lines);
    return item;
}

QStringList TVqListItem::Data() const
{
    QStringList lines;
    if (!m_store)
        return lines;
    const QStringList &columns = m_store->Columns();
    lines.reserve(columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i)
        lines.append(columns.at(i) + u'=' + m_store->Value(m_row, i));
    return lines;
}

// Puts the line's values in a new store of one row instead of changing the present store, which
// other items may share. The check mark and the picture stay as they are.
void TVqListItem::SetData(const QStringList &lines)
{
    QStringList names;
    QStringList values;
    for (const QString &line : lines) {
        auto [name, value] = splitLine(line);
        names.append(name);
        values.append(value);
    }
    auto store = std::make_shared<TVqRowStore>(names);
    m_row = store->AddRow(QList<QStringView>(values.cbegin(), values.cend()));
    store->Finish();
    m_store = std::move(store);
}

QString TVqListItem::Value(const QString &name) const
{
    return m_store ? m_store->Value(m_row, m_store->ColumnOf(name)) : QString();
}

// Returns an item on the current store when the lines have its column names in the same order,
// otherwise on a new store. m_values holds views into `lines`, so they are good only during this
// call; AddRow copies the text before it returns.
TVqListItem TVqRowReader::Read(const QStringList &lines)
{
    // rows of one query come in one shape: take the values behind the names
    // already known, and start a new store only when a row differs
    if (m_store && m_store->Columns().size() == lines.size()) {
        const QStringList &columns = m_store->Columns();
        m_values.resize(0);
        bool same = true;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &name = columns.at(i);
            const QString &line = lines.at(i);
            // For a column "id", "id=5" passes and gives "5", while "id2=5" fails at the character
            // behind the name. The length is tested first so that at() stays in range. A line
            // without "=" fails as well, so such a row starts a new store.
            if (line.size() <= name.size() || line.at(name.size()) != u'=' || !line.startsWith(name)) {
                same = false;
                break;
            }
            m_values.append(QStringView(line).mid(name.size() + 1));
        }
        if (same)
            return TVqListItem(m_store, m_store->AddRow(m_values));
    }
    // The old store gets no more rows from here, so its lookup table can go; items already handed
    // out keep the store itself alive.
    Finish();
    QStringList names;
    m_values.resize(0);
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        names.append(eq < 0 ? line : line.left(eq));
        m_values.append(eq < 0 ? QStringView() : QStringView(line).mid(eq + 1));
    }
    m_store = std::make_shared<TVqRowStore>(names);
    m_store->Reserve(m_reserve);
    return TVqListItem(m_store, m_store->AddRow(m_values));
}

void TVqRowReader::Finish()
{
    if (m_store)
        m_store->Finish();
}

// ---------------------------------------------------------------------------

namespace {

// Many rows let go: their blocks back to the system, not kept by the heap
// for later.
constexpr size_t ManyRows = 10000;

// Rows let go of: many (a million take the window's thread 50 ms and more
// to free) are freed on a worker, then their blocks go back to the system;
// here when no thread can start.
void LetGoOfRows(TVqListRows &&rows)
{
    // Nothing is moved out in this case: the caller's vector still holds the rows and frees them
    // itself.
    if (rows.size() < ManyRows)
        return;
    auto *bag = new TVqListRows(std::move(rows));
    ReleaseOnWorker([bag] {
        delete bag;
        vq::db::GiveBackFreedMemory();
    });
}

} // namespace

TVqListModel::TVqListModel(QObject *parent) : QAbstractTableModel(parent)
{
    // With an interval of 0 the timer fires on each turn of the event loop until ShowNextStep
    // stops it.
    m_showing.setInterval(0);
    QObject::connect(&m_showing, &QTimer::timeout, this, [this] { ShowNextStep(); });
}

TVqListModel::~TVqListModel()
{
    if (m_rows.size() < ManyRows)
        return;
    LetGoOfRows(std::move(m_rows));
    // the freed memory given back once more when the window around the
    // list has gone too (its view, its backing store), freed after its model
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] { vq::db::GiveBackFreedMemory(); });
}

int TVqListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown);
}

bool TVqListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !AllShown();
}

void TVqListModel::fetchMore(const QModelIndex &parent)
{
    if (!parent.isValid())
        ShowNextStep();
}

// Reached from both the timer and fetchMore. With 120000 rows, Reset shows 50000 and two calls
// bring that to 100000 and 120000. The range given to beginInsertRows includes its last row, hence
// the - 1.
void TVqListModel::ShowNextStep()
{
    if (!AllShown()) {
        const size_t more = std::min(ShownStep, m_rows.size() - m_shown);
        beginInsertRows({}, int(m_shown), int(m_shown + more - 1));
        m_shown += more;
        endInsertRows();
    }
    if (AllShown())
        m_showing.stop();
}

// Changes of the whole row set or of the columns go through here, so that m_shown is set again
// before the view is told to read the model. A timer still running from an earlier set needs no
// stop: its next turn finds all rows shown and stops itself.
void TVqListModel::Reset(const std::function<void()> &change)
{
    beginResetModel();
    change();
    m_shown = std::min(m_rows.size(), ShownStep);
    endResetModel();
    if (!AllShown())
        m_showing.start();
}

int TVqListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant TVqListModel::data(const QModelIndex &index, int role) const
{
    // checkIndex compares with rowCount, so a row not shown yet is refused like one out of range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TVqListItem &item = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        const QString &field = m_fields.at(index.column());
        return ShownAs ? ShownAs(field, item.Value(field)) : item.Value(field);
    }
    case Qt::CheckStateRole:
        if (index.column() == 0)
            return item.Checked() ? Qt::Checked : Qt::Unchecked;
        break;
    case Qt::DecorationRole:
        if (index.column() == 0 && item.ImageIndex() >= 0 && ImageOf)
            return ImageOf(item.ImageIndex());
        break;
    case Qt::BackgroundRole:
        return index.row() % 2 == 0 ? EvenRowColor : QColor(Qt::white);
    default:
        break;
    }
    return {};
}

QVariant TVqListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_fields.size())
        return m_fields.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The old rows are kept until the reset has ended, then let go of, so that freeing them does not
// lengthen the reset.
void TVqListModel::SetRows(TVqListRows rows)
{
    TVqListRows old;
    Reset([&] {
        old = std::exchange(m_rows, std::move(rows));
        ++m_version;
    });
    LetGoOfRows(std::move(old));
}

void TVqListModel::SetDisplayFields(const QStringList &fields)
{
    // m_version stays as it is: the stored rows do not change, so a sort under way remains valid.
    Reset([&] { m_fields = fields; });
}

// The pointer leads into m_rows and is good only until rows are added, removed, sorted or
// replaced. Rows not shown yet are found as well.
TVqListItem *TVqListModel::Item(int row)
{
    return row >= 0 && size_t(row) < m_rows.size() ? &m_rows[size_t(row)] : nullptr;
}

void TVqListModel::AppendRow(TVqListItem item)
{
    ++m_version;
    // The view does not know of rows behind m_shown, so adding one there needs no signal.
    // Announcing it would break the view's count of rows.
    if (!AllShown()) {
        m_rows.push_back(std::move(item)); // shown in its turn
        return;
    }
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.push_back(std::move(item));
    ++m_shown;
    endInsertRows();
}

void TVqListModel::ReplaceData(int row, const QStringList &lines)
{
    if (TVqListItem *item = Item(row)) {
        ++m_version;
        item->SetData(lines);
        // Only a shown row is announced; a later one is read with its new values when its step
        // comes.
        if (row < rowCount())
            emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
    }
}

void TVqListModel::RemoveRow(int row)
{
    if (!Item(row))
        return;
    ++m_version;
    if (row >= rowCount()) {
        m_rows.erase(m_rows.begin() + row); // not shown yet
        return;
    }
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    // Goes down together with the size of m_rows, so AllShown gives the same answer as before the
    // removal.
    --m_shown;
    endRemoveRows();
}

int TVqListModel::RemoveRowsIf(const std::function<bool(const TVqListItem &)> &drop)
{
    // Counting first spares the view a reset when nothing matches. `drop` is asked again for the
    // removal, so it must give the same answer both times.
    const auto count = std::count_if(m_rows.begin(), m_rows.end(), drop);
    if (count == 0)
        return 0;
    ++m_version;
    Reset([&] { m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), drop), m_rows.end()); });
    return int(count);
}

void TVqListModel::SetChecked(int row, bool checked)
{
    if (TVqListItem *item = Item(row)) {
        // Counted apart from m_version because the sort keys do not read check marks: a click
        // leaves keys and order valid and makes only copied rows stale.
        ++m_checks;
        item->SetChecked(checked);
        if (row < rowCount()) {
            const QModelIndex i = index(row, 0);
            emit dataChanged(i, i, {Qt::CheckStateRole});
        }
    }
}

void TVqListModel::ChangeAllChecks(const std::function<bool(bool)> &change)
{
    ++m_checks;
    for (TVqListItem &item : m_rows)
        item.SetChecked(change(item.Checked()));
    // Only the shown rows and the first column, the one that carries the check box, are announced.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

void TVqListModel::SetAllChecks(const std::vector<bool> &checks)
{
    ++m_checks;
    // If the lengths differ, rows beyond the end of `checks` keep their marks and surplus marks
    // are ignored.
    for (size_t i = 0; i < m_rows.size() && i < checks.size(); ++i)
        m_rows[i].SetChecked(checks[i]);
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

void TVqListModel::SetAllImages(int imageIndex)
{
    // the rows a sort has copied so far hold the pictures they had
    ++m_checks;
    for (TVqListItem &item : m_rows)
        item.m_image = imageIndex;
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

void TVqListModel::Sort(const QString &field, bool descending)
{
    if (m_rows.empty())
        return;
    TVqSortedRows sorted = SortedRows(field, descending);
    ApplySortedRows(sorted);
}

// Runs the steps of a sort in one go by asking each for all rows. Nothing can change the model in
// between on this thread, so the results of the steps need no test.
TVqSortedRows TVqListModel::SortedRows(const QString &field, bool descending) const
{
    TVqSortKeys keys = SortKeysFor(field);
    TakeSortKeys(keys, m_rows.size());
    TVqSortedRows sorted = SortedRowsFor(keys.version, keys.Order(descending));
    TakeSortedRows(sorted, m_rows.size());
    return sorted;
}

TVqSortKeys TVqListModel::SortKeysFor(const QString &field) const
{
    TVqSortKeys keys;
    keys.field = field;
    keys.version = m_version;
    keys.rows.reserve(m_rows.size());
    return keys;
}

TVqListModel::SortStep TVqListModel::TakeSortKeys(TVqSortKeys &keys, size_t rows) const
{
    // The second test also protects the subtraction below, which would wrap round if there were
    // more keys than rows.
    if (keys.version != m_version || keys.rows.size() > m_rows.size())
        return SortStep::Changed;
    // Taking the smaller of the step and what is left ends the last step at the last row: 120000
    // rows in steps of 50000 leave 50000, 100000 and then 120000 keys, and only the last says
    // Done.
    const size_t end = keys.rows.size() + std::min(rows, m_rows.size() - keys.rows.size());
    const TVqRowStore *last = keys.stores.empty() ? nullptr : keys.stores.back().get();
    for (size_t i = keys.rows.size(); i < end; ++i) {
        const TVqListItem &item = m_rows[i];
        const TVqRowStore *store = item.Store();
        if (store != last && store) { // the rows of a load share their store
            // The keys hold bare store pointers, so a shared one is kept beside them. Without it,
            // replacing the rows during Order could free a store that the worker is reading.
            keys.stores.push_back(item.SharedStore());
            last = store;
        }
        keys.rows.emplace_back(store, item.Row());
    }
    return keys.rows.size() == m_rows.size() ? SortStep::Done : SortStep::More;
}

// The version comes from the keys, not from m_version, so a change made while the order was being
// found is noticed. The check count is taken now, because the copying of marks and pictures only
// begins here.
TVqSortedRows TVqListModel::SortedRowsFor(quint64 version, std::vector<quint32> order) const
{
    TVqSortedRows sorted;
    sorted.version = version;
    sorted.checks = m_checks;
    sorted.order = std::move(order);
    sorted.rows.reserve(sorted.order.size());
    return sorted;
}

TVqListModel::SortStep TVqListModel::TakeSortedRows(TVqSortedRows &sorted, size_t rows) const
{
    // An order left empty by a stopped sort fails the size test as long as the model has rows. The
    // test also keeps the positions in `order` within m_rows.
    if (sorted.version != m_version || sorted.checks != m_checks || sorted.order.size() != m_rows.size())
        return SortStep::Changed;
    const size_t end = sorted.rows.size() + std::min(rows, m_rows.size() - sorted.rows.size());
    for (size_t i = sorted.rows.size(); i < end; ++i)
        sorted.rows.push_back(m_rows[sorted.order[i]]);
    return sorted.rows.size() == m_rows.size() ? SortStep::Done : SortStep::More;
}

// Takes the rows out of `sorted` and leaves it empty. It makes no test of its own that the copy is
// complete and current, which is why TakeSortedRows must have said Done just before.
void TVqListModel::ApplySortedRows(TVqSortedRows &sorted)
{
    ++m_version;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after layoutAboutToBeChanged, since a view may make its persistent indexes in answer to
    // that signal.
    const QModelIndexList before = persistentIndexList();
    // the new places of the rows that persistent indexes name (a view's
    // current row, its selection's corners), found in one pass
    QHash<quint32, quint32> moved;
    if (!before.isEmpty()) {
        std::vector<bool> named(m_rows.size());
        for (const QModelIndex &i : before)
            named[size_t(i.row())] = true;
        // order[p] is the old position of the row now at p: with {2, 0, 1}, old row 2 moves to 0,
        // so moved[2] = 0. The bit per row keeps the hash down to the rows that are named.
        for (size_t p = 0; p < sorted.order.size(); ++p) {
            if (named[sorted.order[p]])
                moved.insert(sorted.order[p], quint32(p));
        }
    }
    TVqListRows old = std::exchange(m_rows, std::move(sorted.rows));
    sorted = {};
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &i : before)
        after.append(index(int(moved.value(quint32(i.row()))), i.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    LetGoOfRows(std::move(old));
}

namespace {

// Thrown out of the comparison, as std::stable_sort offers no other way to end early.
struct SortStopped
{
};

} // namespace

// Reads only the keys and their stores, not the model, so it can run on a worker while the model
// changes.
std::vector<quint32> TVqSortKeys::Order(bool descending, const std::function<bool()> &stopped) const
{
    // each row's column of the field once (found per store), then a stable
    // sort of positions
    std::vector<qsizetype> columns(rows.size());
    const TVqRowStore *last = nullptr;
    qsizetype column = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TVqRowStore *store = rows[i].first;
        // The column is looked up again only where the store changes, so a load of one store costs
        // a single search by name.
        if (store != last || i == 0) {
            last = store;
            column = store ? store->ColumnOf(field) : -1;
        }
        columns[i] = column;
    }
    std::vector<quint32> order(rows.size());
    std::iota(order.begin(), order.end(), quint32(0));
    // asked every so many comparisons: a few milliseconds apart
    constexpr unsigned AskEvery = 1u << 16;
    unsigned compared = 0;
    try {
        std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
            if (stopped && ++compared % AskEvery == 0 && stopped())
                throw SortStopped{};
            const int c = TVqRowStore::Compare(rows[a].first, rows[a].second, columns[a], rows[b].first, rows[b].second,
                                               columns[b]);
            // Descending turns the comparison round instead of the result, so equal rows keep
            // their order both ways: values b, a, b give {1, 0, 2} ascending and {0, 2, 1}
            // descending.
            return descending ? c > 0 : c < 0;
        });
    } catch (const SortStopped &) {
        return {};
    }
    return order;
}
