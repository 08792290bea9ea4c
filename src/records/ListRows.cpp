// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListRows.h"

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

std::pair<QString, QString> splitLine(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return {line, QString()};
    return {line.left(eq), line.mid(eq + 1)};
}

} // namespace

TVqListItem::TVqListItem(std::shared_ptr<const QStringList> columns, QStringList values)
    : m_columns(std::move(columns)), m_values(std::move(values))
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
    if (!m_columns)
        return lines;
    lines.reserve(m_values.size());
    for (qsizetype i = 0; i < m_values.size(); ++i)
        lines.append(m_columns->value(i) + u'=' + m_values.at(i));
    return lines;
}

void TVqListItem::SetData(const QStringList &lines)
{
    QStringList names;
    QStringList values;
    for (const QString &line : lines) {
        auto [name, value] = splitLine(line);
        names.append(name);
        values.append(value);
    }
    m_columns = std::make_shared<const QStringList>(names);
    m_values = values;
}

QString TVqListItem::Value(const QString &name) const
{
    if (!m_columns)
        return {};
    qsizetype i = m_columns->indexOf(name);
    if (i < 0) {
        for (qsizetype k = 0; k < m_columns->size(); ++k) {
            if (m_columns->at(k).compare(name, Qt::CaseInsensitive) == 0) {
                i = k;
                break;
            }
        }
    }
    return i < 0 ? QString() : m_values.value(i);
}

TVqListItem TVqRowReader::Read(const QStringList &lines)
{
    // rows of one query come in one shape: take the values behind the names
    // already known, and start a new shape only when a row differs
    if (m_columns && m_columns->size() == lines.size()) {
        QStringList values;
        values.reserve(lines.size());
        bool same = true;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &name = m_columns->at(i);
            const QString &line = lines.at(i);
            if (line.size() <= name.size() || line.at(name.size()) != u'=' || !line.startsWith(name)) {
                same = false;
                break;
            }
            values.append(line.mid(name.size() + 1));
        }
        if (same)
            return TVqListItem(m_columns, std::move(values));
    }
    TVqListItem item = TVqListItem::FromData(lines);
    m_columns = item.Columns();
    return item;
}

// ---------------------------------------------------------------------------

TVqListModel::TVqListModel(QObject *parent) : QAbstractTableModel(parent) {}

int TVqListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TVqListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant TVqListModel::data(const QModelIndex &index, int role) const
{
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
        if (index.column() == 0 && item.ImageIndex >= 0 && ImageOf)
            return ImageOf(item.ImageIndex);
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

void TVqListModel::SetRows(TVqListRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void TVqListModel::SetDisplayFields(const QStringList &fields)
{
    beginResetModel();
    m_fields = fields;
    endResetModel();
}

TVqListItem *TVqListModel::Item(int row)
{
    return row >= 0 && size_t(row) < m_rows.size() ? &m_rows[size_t(row)] : nullptr;
}

void TVqListModel::AppendRow(TVqListItem item)
{
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.push_back(std::move(item));
    endInsertRows();
}

void TVqListModel::ReplaceData(int row, const QStringList &lines)
{
    if (TVqListItem *item = Item(row)) {
        item->SetData(lines);
        emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
    }
}

void TVqListModel::RemoveRow(int row)
{
    if (!Item(row))
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

int TVqListModel::RemoveRowsIf(const std::function<bool(const TVqListItem &)> &drop)
{
    const auto count = std::count_if(m_rows.begin(), m_rows.end(), drop);
    if (count == 0)
        return 0;
    beginResetModel();
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), drop), m_rows.end());
    endResetModel();
    return int(count);
}

void TVqListModel::SetChecked(int row, bool checked)
{
    if (TVqListItem *item = Item(row)) {
        item->SetChecked(checked);
        const QModelIndex i = index(row, 0);
        emit dataChanged(i, i, {Qt::CheckStateRole});
    }
}

void TVqListModel::ChangeAllChecks(const std::function<bool(bool)> &change)
{
    for (TVqListItem &item : m_rows)
        item.SetChecked(change(item.Checked()));
    if (!m_rows.empty() && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

void TVqListModel::Sort(const QString &field, bool descending)
{
    if (m_rows.empty())
        return;
    // the keys once, then a stable sort of positions and one permutation
    std::vector<QString> keys;
    keys.reserve(m_rows.size());
    for (const TVqListItem &item : m_rows)
        keys.push_back(item.Value(field));
    std::vector<size_t> order(m_rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int c = QStringView(keys[a]).compare(QStringView(keys[b]));
        return descending ? c > 0 : c < 0;
    });
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<size_t> newPosition(m_rows.size());
    TVqListRows sorted;
    sorted.reserve(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        newPosition[order[i]] = i;
        sorted.push_back(std::move(m_rows[order[i]]));
    }
    m_rows = std::move(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &i : before)
        after.append(index(int(newPosition[size_t(i.row())]), i.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
