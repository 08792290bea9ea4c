// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the kept answers of send jobs ("backup/skt/发送记录_…
// .ans", read at every start and before every job's rows): any bytes read as
// such a file. What reads has one row and one kept byte per receiver, and
// every answer slot.
#include "KeptAnswers.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<vq::db::KeptAnswers> kept = vq::db::ParseKeptAnswers(bytes);
    if (!kept)
        return 0;
    if (kept->ids.size() != kept->kept.size() || kept->answers.size() != vq::db::KeptAnswers::Slots)
        abort();
    return 0;
}
