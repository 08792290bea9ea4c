// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVariant>

struct sqlite3;

namespace vq::db::accesssql {

// Registers on a connection the functions the translated statements call
// (acc_plus, acc_like, acc_right, acc_instr, acc_int, acc_format, acc_first, …).
void registerAccessFunctions(sqlite3 *db);

// Access's Format(value, pattern) for the date and number patterns the
// program uses; exposed for tests.
QString accessFormat(const QVariant &value, const QString &pattern);
// Access's Like: % and * any run, _ and ? one character, # one digit,
// [abc], [a-z], [!abc] classes; without regard to case.
bool accessLike(const QString &value, const QString &pattern);

} // namespace vq::db::accesssql
