// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the one-file container reader (a downloaded address
// book is such a file): unpacks each input into a target folder inside a
// sandbox, with and without a password, and aborts when anything appears
// outside that folder or a refused container wrote anything. An input whose
// first byte is odd is the container's plain content (packed here), so the
// trailer and size checks are reached without finding a zlib stream first.

#include "ZipOperate.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Made on the first input, removed when the run ends.
QTemporaryDir &sandbox()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/container-fuzz-XXXXXX"));
    if (!dir.isValid())
        abort();
    return dir;
}

QString targetFolder()
{
    return sandbox().path() + QStringLiteral("/target");
}

QString inputFile()
{
    return sandbox().path() + QStringLiteral("/input.txt");
}

// Besides the input, the sandbox holds the target folder with at most one
// plain file; `allowFile` false: none.
void checkSandbox(bool allowFile)
{
    int files = 0;
    QDirIterator it(sandbox().path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.nextFileInfo());
        const QString path = info.absoluteFilePath();
        if (path == targetFolder() || path == inputFile())
            continue;
        if (info.absolutePath() != targetFolder() || !info.isFile() || info.isSymLink()) {
            fprintf(stderr, "written outside the target folder: %s\n", qPrintable(path));
            abort();
        }
        ++files;
    }
    if (files > (allowFile ? 1 : 0)) {
        fprintf(stderr, "a refused container wrote a file\n");
        abort();
    }
}

void clearTarget()
{
    QDir(targetFolder()).removeRecursively();
    QDir().mkpath(targetFolder());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QDir().mkpath(targetFolder());
    QFile input(inputFile());
    if (!input.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    if (size > 0 && (data[0] & 1)) {
        uLongf packedSize = compressBound(uLong(size - 1));
        QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
        if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize, data + 1, uLong(size - 1), 3) != Z_OK)
            abort();
        input.write(packed.constData(), qint64(packedSize));
    } else {
        input.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    input.close();
    for (const QString &password : {QStringLiteral("user"), QStringLiteral("北京市海淀区测试有限公司")}) {
        clearTarget();
        vq::Tmyzip unzip;
        unzip.setTargetFolder(targetFolder());
        unzip.setMaxUnpackedSize(1 << 20);
        const bool ok = unzip.jy_file(inputFile(), password);
        checkSandbox(ok);
    }
    return 0;
}
