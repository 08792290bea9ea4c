// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the skins we ship and packs each into <folder>/<name>.skn.
//   vq_skinart <folder>            (resources/Skins for the shipped files)
//   vq_skinart <folder> --sources  also writes each skin's INI and bitmaps
#include "SkinArtwork.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

using namespace vq::skin;
using namespace Qt::StringLiterals;

// Goes through the shipped palettes one at a time: DrawSkin turns a palette into entries,
// BuildSkinContainer packs them in memory, and the result is written out before the next palette
// starts. The exit code is 2 without a folder and 1 at the first .skn that cannot be written;
// skins finished before that stay on disk.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: vq_skinart <folder> [--sources]\n");
        return 2;
    }
    const QDir out(args[0]);
    QDir().mkpath(out.path());
    for (const art::SkinPalette &palette : art::ShippedPalettes()) {
        const QList<TSkinEntry> entries = art::DrawSkin(palette);
        QSaveFile f(out.filePath(palette.fileName + u".skn"_s));
        const QByteArray packed = BuildSkinContainer(entries, 60000);
        // QSaveFile replaces the target only on commit, so a failed or short write leaves an
        // earlier .skn as it was.
        if (!f.open(QIODevice::WriteOnly) || f.write(packed) != packed.size() || !f.commit()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            return 1;
        }
        std::printf("%s: %lld entries, %lld bytes\n", qPrintable(f.fileName()), qlonglong(entries.size()),
                    qlonglong(packed.size()));
        // The switch may stand anywhere after the folder, which is always the first argument.
        if (args.contains(u"--sources"_s)) {
            const QString dir = out.filePath(palette.fileName);
            QDir().mkpath(dir);
            for (const TSkinEntry &e : entries) {
                QFile s(QDir(dir).filePath(e.name));
                if (s.open(QIODevice::WriteOnly))
                    s.write(e.data);
            }
        }
    }
    return 0;
}
