// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The loaded rows of a table view and the item model over them. The rows of
// one load keep their values in one store (TVqRowStore): each value once, as
// UTF-8 behind its length in a few large blocks, and per cell only its
// offset there. A row then costs a few bytes a column, and a value its rows
// share (a job's text, its time, a result, a group) is held once, so a
// result of a million rows stays near a hundred bytes a row and goes back
// to the system in a few blocks when the list lets go of it.

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TVqRowStore
{
public:
    explicit TVqRowStore(QStringList columns);
    ~TVqRowStore();
    TVqRowStore(const TVqRowStore &) = delete;
    TVqRowStore &operator=(const TVqRowStore &) = delete;

    const QStringList &Columns() const { return m_columns; }
    // The column of a name (compared as it is, then without regard to
    // case); -1 when the rows have none.
    qsizetype ColumnOf(const QString &name) const;
    quint32 RowCount() const;
    void Reserve(qsizetype rows);
    // Adds a row of one value per column; returns its index. Throws when
    // the values outgrow what the store can address.
    quint32 AddRow(const QList<QStringView> &values);
    // Lets go of what only adding needs (the table that finds a value
    // already held): the store is read only from then on.
    void Finish();
    QString Value(quint32 row, qsizetype column) const;
    // The two cells' values in code-unit order (as QString compares them);
    // a column of -1 is an empty value.
    // A store of none is an empty value too.
    static int Compare(const TVqRowStore *a, quint32 rowA, qsizetype columnA, const TVqRowStore *b, quint32 rowB,
                       qsizetype columnB);

private:
    QByteArrayView Bytes(quint32 offset) const;
    quint32 Put(QStringView value);

    QStringList m_columns;
    std::vector<quint32> m_cells;
    // Blocks of values; an offset is a block's index beside a position in it.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_used = 0, m_capacity = 0; // of the last block
    quint32 m_rows = 0;
    std::string m_scratch;
    std::vector<quint32> m_seen; // offsets + 1 by their value's hash
    quint32 m_seenCount = 0;
};

class TVqListItem
{
public:
    TVqListItem() = default;
    TVqListItem(std::shared_ptr<const TVqRowStore> store, quint32 row);
    // From name=value lines.
    static TVqListItem FromData(const QStringList &lines);

    // The row as name=value lines, in result order.
    QStringList Data() const;
    void SetData(const QStringList &lines);
    // The value of a column (the first of that name; names compared as they
    // are, then without regard to case); empty when the row has none.
    QString Value(const QString &name) const;
    const TVqRowStore *Store() const { return m_store.get(); }
    const std::shared_ptr<const TVqRowStore> &SharedStore() const { return m_store; }
    quint32 Row() const { return m_row; }

    bool Checked() const { return m_checked; }
    void SetChecked(bool checked) { m_checked = checked; }
    int StateIndex() const { return m_checked ? 1 : 0; }
    // The picture beside the check box (-1: none). Set through the model
    // (TVqListModel::SetAllImages), so that a sort under way hears of it.
    int ImageIndex() const { return m_image; }

private:
    friend class TVqListModel;
    std::shared_ptr<const TVqRowStore> m_store;
    quint32 m_row = 0;
    bool m_checked = false;
    int m_image = -1;
};

using TVqListRows = std::vector<TVqListItem>;

// What a sort reads of the rows (each row's store and its row there), taken
// from them a step at a time, so that their order is found on a worker while
// the list goes on answering and its rows may change meanwhile.
struct TVqSortKeys
{
    QString field;
    quint64 version = 0; // of the rows they are taken from (TVqListModel::Version)
    std::vector<std::pair<const TVqRowStore *, quint32>> rows;
    std::vector<std::shared_ptr<const TVqRowStore>> stores; // kept while the keys live

    // The rows' positions in a stable order by the field's value in
    // code-unit order; empty when `stopped` (asked now and then) said so.
    std::vector<quint32> Order(bool descending, const std::function<bool()> &stopped = {}) const;
};

// The rows in their new order, copied a step at a time before they take
// the rows' place in one step.
struct TVqSortedRows
{
    quint64 version = 0, checks = 0; // of the rows they are copied from
    std::vector<quint32> order;
    TVqListRows rows;
};

// Turns the name=value rows of a query into items, adding them to one store
// while the rows keep one shape (as the rows of one query do).
class TVqRowReader
{
public:
    // The rows expected, so that the store takes its room once.
    void Reserve(qsizetype rows) { m_reserve = rows; }
    TVqListItem Read(const QStringList &lines);
    // The last row is read: the store is read only from now on.
    void Finish();

private:
    std::shared_ptr<TVqRowStore> m_store;
    QList<QStringView> m_values;
    qsizetype m_reserve = 0;
};

// The rows in display-field columns; the first column carries the check box
// and the row's image. The model never toggles check marks itself: the
// browser decides what a click means.
//
// The model holds every row of a result, and everything that goes by the
// result (its counts, the check marks of 全选 or of a result box, the sort,
// searches, exports, the commands over checked rows) goes by all of them
// (`Rows`, `Item`). A view, which keeps a table of its own entry by entry
// of what it is shown, is shown them a step at a time: a new set of rows
// (a load, a reset) shows the first `ShownStep`, and the rest follow a
// step each turn of the event loop (or sooner, as the view scrolls to the
// end and fetches them), so that no step holds the window's thread long
// whatever the result's size. `rowCount` is what the view is shown so far.
class TVqListModel : public QAbstractTableModel
{
public:
    explicit TVqListModel(QObject *parent = nullptr);
    ~TVqListModel() override;

    // The rows a view is shown in one step.
    static constexpr size_t ShownStep = 50000;

    int rowCount(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Every row is shown to the view.
    bool AllShown() const { return m_shown == m_rows.size(); }
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const TVqListRows &Rows() const { return m_rows; }
    // Replaces every row (a finished load).
    void SetRows(TVqListRows rows);
    void SetDisplayFields(const QStringList &fields);
    const QStringList &DisplayFields() const { return m_fields; }

    TVqListItem *Item(int row);
    void AppendRow(TVqListItem item);
    void ReplaceData(int row, const QStringList &lines);
    void RemoveRow(int row);
    // Removes the rows for which `drop` is true; returns how many.
    int RemoveRowsIf(const std::function<bool(const TVqListItem &)> &drop);
    void SetChecked(int row, bool checked);
    // Applies `change` to every row's check mark.
    void ChangeAllChecks(const std::function<bool(bool)> &change);
    // Every row's check mark, by its index, in one change the view repaints once.
    void SetAllChecks(const std::vector<bool> &checks);
    // Every row's picture, in one change the view repaints once.
    void SetAllImages(int imageIndex);
    // Stable sort by the value of `field` in code-unit order.
    void Sort(const QString &field, bool descending);
    // The same in steps, so that no step holds the window's thread long
    // whatever the rows: the keys taken a step of rows at a time here
    // (SortKeysFor, TakeSortKeys), their order found anywhere
    // (TVqSortKeys::Order), the rows copied in that order a step at a time
    // here (SortedRowsFor, TakeSortedRows), then put in place in one change
    // of the view (ApplySortedRows, right after a TakeSortedRows that said
    // Done). A step says Changed when the rows, their order, a check mark or
    // a picture changed since the sort began: it starts again.
    enum class SortStep { More, Done, Changed };
    TVqSortKeys SortKeysFor(const QString &field) const;
    SortStep TakeSortKeys(TVqSortKeys &keys, size_t rows) const;
    TVqSortedRows SortedRowsFor(quint64 version, std::vector<quint32> order) const;
    SortStep TakeSortedRows(TVqSortedRows &sorted, size_t rows) const;
    void ApplySortedRows(TVqSortedRows &sorted);
    // The rows in their new order at once (Sort without applying it).
    TVqSortedRows SortedRows(const QString &field, bool descending) const;
    // Changes with every change of the rows or of their order.
    quint64 Version() const { return m_version; }

    // Colour of rows with an even index (the first, third…); the others white.
    QColor EvenRowColor = Qt::white;
    std::function<QIcon(int imageIndex)> ImageOf;
    // What a cell shows of its stored value (and its tool tip), e.g. a
    // result in the words the user reads elsewhere; none: the value.
    std::function<QString(const QString &field, const QString &value)> ShownAs;

private:
    // `change` in one reset of the view, which is then shown the first step.
    void Reset(const std::function<void()> &change);
    void ShowNextStep();

    TVqListRows m_rows;
    quint64 m_version = 0;
    quint64 m_checks = 0; // changes with every change of a check mark or a picture
    QStringList m_fields;
    size_t m_shown = 0; // the first rows, shown to the view
    QTimer m_showing;   // shows the next step on each turn of the loop
};
