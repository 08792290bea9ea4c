// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for what a second start sends the running copy over its
// local socket: any bytes, cut into the pieces they may arrive in (each
// piece's length is the byte before it), read as requests. What is kept of an
// unfinished line stays small, and no more requests are counted than there
// are whole "front" lines.
#include "ProgramCopy.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray pending;
    QByteArray seen; // what arrived, whole
    int asked = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = qMin<qsizetype>(uint8_t(bytes[at]), bytes.size() - at - 1);
        const QByteArray piece = bytes.mid(at + 1, length);
        at += 1 + length;
        seen += piece;
        asked += vq::shell::TakeFrontRequests(pending, piece);
        if (pending.size() > vq::shell::MaxPendingRequest + 1)
            std::abort();
    }
    const QByteArray line(vq::shell::FrontRequest);
    if (asked > seen.count(line))
        std::abort();
    return 0;
}
