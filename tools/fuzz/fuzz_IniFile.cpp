// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the program's profile (INI) files: any bytes read as
// a file, every value of it read as text, number and flag, changed and
// written back; what is written must read back with the same sections.
#include "IniFile.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vq::IniDocument doc =
        vq::IniDocument::fromBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QStringList sections = doc.sections();
    for (const QString &section : sections) {
        (void)doc.sectionExists(section);
        (void)doc.sectionValues(section);
        for (const QString &key : doc.keys(section)) {
            (void)doc.readString(section, key);
            (void)doc.readInteger(section, key, -1);
            (void)doc.readBool(section, key);
            (void)doc.valueExists(section, key);
        }
    }
    if (!sections.isEmpty()) {
        const QString first = sections.first();
        const QStringList keys = doc.keys(first);
        if (!keys.isEmpty())
            doc.deleteKey(first, keys.first());
        doc.writeString(first, u"Added"_s, u"值"_s);
        doc.eraseSection(sections.last());
    }
    doc.writeInteger(u"New"_s, u"Count"_s, 3);
    const vq::IniDocument again = vq::IniDocument::fromBytes(doc.toBytes());
    if (again.sections().size() != doc.sections().size() || again.readInteger(u"New"_s, u"Count"_s) != 3)
        abort();
    return 0;
}
