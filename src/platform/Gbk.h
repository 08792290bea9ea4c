// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The program's "ANSI" text is GBK (code page 936). Characters that GBK can't
// hold are written as '?'; reading is lenient (GB18030), so any byte sequence
// decodes.
namespace vq::gbk {

QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);
// The characters of a text that GBK can't hold, each once, in the order they
// first appear: encode writes each of them as '?'.
QStringList unencodable(const QString &text);
// The text as a reader of its GBK bytes gets it: what GBK can't hold is '?'.
inline QString asEncoded(const QString &text) { return decode(encode(text)); }
inline QString decode(const char *bytes, qsizetype size) { return decode(QByteArray(bytes, size)); }

// A text file's bytes as text: a byte-order mark decides; otherwise UTF-8
// when the bytes are valid UTF-8 and hold more than ASCII, else GBK. A DOS
// end-of-file mark at the end is dropped.
QString decodeText(QByteArray bytes);

} // namespace vq::gbk
