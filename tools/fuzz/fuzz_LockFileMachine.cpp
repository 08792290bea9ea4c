// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the text of "vorqline.lock" that a copy on another
// machine wrote (any bytes a file on a shared folder may hold): the machine
// it names is empty or a host name of letters, digits, ".", "-" and "_".
#include "FolderGuard.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString machine =
        vq::platform::MachineNamedInLockFile(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (machine.size() > 253)
        std::abort();
    for (const QChar c : machine) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u'_')
            std::abort();
    }
    return 0;
}
