// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// QtPrinters.h plus readable GoogleTest output for byte strings (wire data):
// control and non-ASCII bytes as %XX.
#include "QtPrinters.h"

#include <QByteArray>

inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << "\"" << b.toPercentEncoding(" :/=&;,.-_+*<>()\"").toStdString() << "\"";
}
