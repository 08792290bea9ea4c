// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the skin file reader: the container unpacker, the
// directory and size table, the INI store and the skin description reader
// with its BMP entries. The first byte picks the form of the rest: even, a
// skin file as stored; odd, an unpacked container image, packed here first,
// so the fuzzer reaches the directory and the description without having to
// produce a valid packed stream.
#include "SkinData.h"
#include "SkinFile.h"

#include <cstddef>
#include <cstdint>

using namespace vq::skin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QByteArray file = (data[0] & 1) ? TLZH::Compress(body) : body;

    TSkinReader reader;
    if (reader.Loadfromstream(file)) {
        QString name;
        reader.readIni(QStringLiteral(".ini"), name);
        for (const QString &entry : reader.Dir)
            reader.readfile(entry);
    }
    TSkinData skin;
    skin.LoadFromStream(file);
    return 0;
}
