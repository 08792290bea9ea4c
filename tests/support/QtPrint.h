// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Readable GoogleTest output for the Qt types the tests compare.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[';
    for (qsizetype i = 0; i < l.size(); ++i)
        *os << (i ? ", \"" : "\"") << l.at(i).toStdString() << '"';
    *os << ']';
}
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << "\"" << b.toPercentEncoding(" :/=&;,.-_+*<>()\"").toStdString() << "\"";
}
