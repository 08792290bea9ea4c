// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace vq {

// Inflates the first deflate stream of `in` into `out` (replaced). `windowBits`
// as zlib takes it: 15 zlib-wrapped, -15 raw, 15 + 32 gzip or zlib. Returns
// zlib's last code: Z_STREAM_END when the stream was complete and intact,
// Z_BUF_ERROR when the input ended inside it, Z_DATA_ERROR (or another error)
// for damage, Z_MEM_ERROR when the output would pass `maxOut` bytes (a small
// input can claim any size, so callers bound what they are ready to hold).
// Bytes after the stream are ignored.
int inflateStream(const QByteArray &in, int windowBits, QByteArray &out, qsizetype maxOut);

} // namespace vq
