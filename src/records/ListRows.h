// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The loaded rows of a table view and the item model over them. A row keeps
// its values in result order beside the column names it shares with the
// other rows of its load, so 100,000 rows cost one value list each.

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TVqListItem
{
public:
    TVqListItem() = default;
    TVqListItem(std::shared_ptr<const QStringList> columns, QStringList values);
    // From name=value lines.
    static TVqListItem FromData(const QStringList &lines);

    // The row as name=value lines, in result order.
    QStringList Data() const;
    void SetData(const QStringList &lines);
    // The value of a column (the first of that name; names compared as they
    // are, then without regard to case); empty when the row has none.
    QString Value(const QString &name) const;
    const QStringList &Values() const { return m_values; }
    const std::shared_ptr<const QStringList> &Columns() const { return m_columns; }

    bool Checked() const { return m_checked; }
    void SetChecked(bool checked) { m_checked = checked; }
    int StateIndex() const { return m_checked ? 1 : 0; }
    int ImageIndex = -1;

private:
    std::shared_ptr<const QStringList> m_columns;
    QStringList m_values;
    bool m_checked = false;
};

using TVqListRows = std::vector<TVqListItem>;

// Turns the name=value rows of a query into items, sharing the column names
// between rows of the same shape.
class TVqRowReader
{
public:
    TVqListItem Read(const QStringList &lines);

private:
    std::shared_ptr<const QStringList> m_columns;
};

// The rows in display-field columns; the first column carries the check box
// and the row's image. The model never toggles check marks itself: the
// browser decides what a click means.
class TVqListModel : public QAbstractTableModel
{
public:
    explicit TVqListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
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
    // Stable sort by the value of `field` in code-unit order.
    void Sort(const QString &field, bool descending);

    // Colour of rows with an even index (the first, third…); the others white.
    QColor EvenRowColor = Qt::white;
    std::function<QIcon(int imageIndex)> ImageOf;
    // What a cell shows of its stored value (and its tool tip), e.g. a
    // result in the words the user reads elsewhere; none: the value.
    std::function<QString(const QString &field, const QString &value)> ShownAs;

private:
    TVqListRows m_rows;
    QStringList m_fields;
};
