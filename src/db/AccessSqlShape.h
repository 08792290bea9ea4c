// SPDX-License-Identifier: GPL-3.0-or-later
// Statements by their shape: the literals of a statement lifted out, so that
// statements that differ only in their values (an import's inserts, a list's
// lookups) are translated once and run as one prepared statement with the
// values bound.
#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace vq::db::accesssql {

// A string or number literal of a statement as written.
struct Literal
{
    bool text = false; // a string ('…' or "…"); else a number
    QString value;     // a string's text without its quotes; a number as written
    int start = 0;     // its span in the statement
    int end = 0;
};

// The statement with every string and number literal replaced by a marker
// (`key`), and the literals in order. Fails (returns false) where the
// dialect's lexer would: an unterminated quote, bracket or date.
struct Shape
{
    QString key;
    QList<Literal> literals;
};
bool liftLiterals(const QString &sql, Shape &shape);

// What a statement of one shape runs as on SQLite: `sql` with "?N" for the
// literals that were lifted (parameter N is the N-th lifted literal).
struct ShapeTranslation
{
    bool cacheable = false; // false: translate the statement itself
    QString sql;
    bool isQuery = false;
    QList<int> bound; // the literals bound, in parameter order
};

// The translation of a statement of that shape: from the process-wide cache
// (bounded, the shapes used least recently go first), or made and kept.
// Literals are lifted only where the translation cannot depend on their
// value (a value of a VALUES or IN list, the operand of a comparison or of a
// SET); the others stay part of the shape. Only plain statements are cached:
// a statement that reads an outside source, or creates a table from a
// select, is translated each time. Thread-safe.
ShapeTranslation translateShape(const QString &sql, const Shape &shape);

// The cache's bound (shapes kept), for tests and tools.
int shapeCacheCapacity();
void clearShapeCache();
// Whether the layer runs statements by their shape (on by default); off,
// every statement is translated on its own, as tests compare.
void setShapeCacheEnabled(bool enabled);
bool shapeCacheEnabled();

} // namespace vq::db::accesssql
