// SPDX-License-Identifier: GPL-3.0-or-later
#include "Inflate.h"

#include <zlib.h>

#include <limits>

namespace vq {

// Feeds the whole input to zlib at once and collects the output in 64 KiB pieces until zlib
// reports anything but Z_OK. Output made before damage or a premature end stays in the result.
int inflateStream(const QByteArray &in, int windowBits, QByteArray &out, qsizetype maxOut)
{
    out.clear();
    if (in.size() > qsizetype(std::numeric_limits<uInt>::max()))
        return Z_MEM_ERROR;
    z_stream zs{};
    if (const int rc = inflateInit2(&zs, windowBits); rc != Z_OK)
        return rc;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    zs.avail_in = uInt(in.size());
    char chunk[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof chunk - zs.avail_out);
        // Subtracting avoids an overflowing sum, and testing before the append keeps the output
        // within the limit.
        if (produced > maxOut - out.size()) {
            rc = Z_MEM_ERROR;
            out.clear();
            break;
        }
        out.append(chunk, produced);
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            break; // the input ended inside the stream
    }
    inflateEnd(&zs);
    return rc;
}

} // namespace vq
