// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// The program's "ANSI" text is GBK (code page 936). Characters that GBK can't
// hold are written as '?'; reading is lenient (GB18030), so any byte sequence
// decodes.
namespace vq::gbk {

QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);
inline QString decode(const char *bytes, qsizetype size) { return decode(QByteArray(bytes, size)); }

} // namespace vq::gbk
