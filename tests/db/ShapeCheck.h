// SPDX-License-Identifier: GPL-3.0-or-later
// The differential check of statements by shape, shared by the tests and the
// fuzz target: a statement's cached shape translation with its lifted
// literals written back in must be the statement's own translation.
#pragma once

#include "AccessSqlLexer.h"
#include "AccessSqlShape.h"
#include "AccessSqlTranslator.h"

#include <QString>

#include <exception>

namespace vq::test {

// What differs, empty when the shape path agrees with the statement's own
// translation (or when neither runs the statement by shape).
inline QString shapeMismatch(const QString &sql)
{
    using namespace vq::db::accesssql;
    Shape shape;
    if (!liftLiterals(sql, shape))
        return {};
    const ShapeTranslation shaped = translateShape(sql, shape);
    if (!shaped.cacheable)
        return {};
    QString own;
    try {
        own = translate(sql).sql;
    } catch (const std::exception &e) {
        return QStringLiteral("shape runs what the statement's own translation refuses: ") + QString::fromUtf8(e.what());
    }
    // "?N" outside quotes becomes the N-th bound literal as the translator writes it
    QString back;
    const QString &s = shaped.sql;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s.at(i);
        if (c == u'[') { // SQLite's own bracketed names
            const qsizetype close = s.indexOf(u']', i);
            const qsizetype end = close < 0 ? s.size() : close + 1;
            back += QStringView(s).mid(i, end - i);
            i = end;
        } else if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < s.size() && !(s.at(j) == c && (j + 1 >= s.size() || s.at(j + 1) != c)))
                j += s.at(j) == c ? 2 : 1;
            back += QStringView(s).mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == u'?' && i + 1 < s.size() && s.at(i + 1).isDigit()) {
            qsizetype j = i + 1;
            while (j < s.size() && s.at(j).isDigit())
                ++j;
            const int p = QStringView(s).mid(i + 1, j - i - 1).toInt();
            if (p < 1 || p > shaped.bound.size())
                return QStringLiteral("a parameter of the statement's own beside the bound literals: ") + s;
            const Literal &l = shape.literals.at(shaped.bound.at(p - 1));
            back += l.text ? quoteString(l.value) : l.value;
            i = j;
        } else {
            back += c;
            ++i;
        }
    }
    if (back != own)
        return QStringLiteral("by shape: ") + back + QStringLiteral("\nits own: ") + own;
    return {};
}

} // namespace vq::test
