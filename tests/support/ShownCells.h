// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a list shows, read through its model as the user sees it: how many
// rows, the columns' titles, and the text of a cell. The same for a list of items and for a view
// over a model of the window's own.

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QString>
#include <QStringList>

namespace vq::test {

inline int rowsShown(const QAbstractItemView *view)
{
    return view->model()->rowCount();
}

inline QStringList headersShown(const QAbstractItemView *view)
{
    QStringList titles;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        titles.append(view->model()->headerData(c, Qt::Horizontal).toString());
    return titles;
}

inline QString cellShown(const QAbstractItemView *view, int row, int column)
{
    return view->model()->index(row, column).data(Qt::DisplayRole).toString();
}

} // namespace vq::test
