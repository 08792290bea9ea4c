// SPDX-License-Identifier: GPL-3.0-or-later
// What a second start sends the running copy, read apart from the socket so
// that the fuzzer reads it alone.
#include "ProgramCopy.h"

namespace vq::shell {

int TakeFrontRequests(QByteArray &pending, const QByteArray &arrived)
{
    int asked = 0;
    // a line dropped as too long is dropped to its end: its tail is no line
    bool dropping = pending.size() > MaxPendingRequest;
    qsizetype from = 0;
    while (from < arrived.size()) {
        const qsizetype end = arrived.indexOf('\n', from);
        if (end < 0) {
            if (!dropping)
                pending += arrived.mid(from);
            if (pending.size() > MaxPendingRequest)
                pending = QByteArray(MaxPendingRequest + 1, '\0'); // marks the drop
            return asked;
        }
        if (!dropping && pending.size() + (end - from) <= MaxPendingRequest) {
            pending += arrived.mid(from, end - from + 1);
            asked += pending == FrontRequest ? 1 : 0;
        }
        pending.clear();
        dropping = false;
        from = end + 1;
    }
    return asked;
}

} // namespace vq::shell
