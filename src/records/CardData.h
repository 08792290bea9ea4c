// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The statements the address book shares: group paths in conditions, the
// duplicate sweeps over the contacts, and a transaction on one access object.
// The sweep and the save of numbers into a group (RemoveDuplicateCards,
// SaveNumbersToGroup) live in the data layer's CardRows.h, which the SMS page
// shares.

#include "CardRows.h"
#include "db_Access.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vq::cards {

// `text` as an SQL string: in single quotes, inner quotes doubled.
QString Q(const QString &text);

// The rows whose path column lies strictly below `path`: an exact test of the
// leading characters, so "%", "_", "[" and quotes in a group name match only
// themselves.
QString BelowPath(const QString &column, const QString &path);
// The rows of `path` itself or below it.
QString AtOrBelowPath(const QString &column, const QString &path);

// A new access object on the program's database.
std::unique_ptr<db::TDBDatabaseAccess> DataAccess();

// A transaction on the access object's connection (see db_Access.h).
using Transaction = db::TDBTransaction;

// Sets a value of a row kept as "name=value" lines (appended when absent).
void SetValue(QStringList &row, const QString &name, const QString &value);

} // namespace vq::cards
