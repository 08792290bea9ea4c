// SPDX-License-Identifier: GPL-3.0-or-later
// Renders a preview of each skin file given: vq_skinpreview <out-folder> <file.skn>...
// Each preview is saved as <out-folder>/skin-<name>.png.
#include "SkinData.h"
#include "SkinPreview.h"

#include <QDir>
#include <QFileInfo>
#include <QApplication>

#include <cstdio>

using namespace vq::skin;
using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    // a QApplication: the controls whose strip a skin lacks draw in its style
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: vq_skinpreview <out-folder> <file.skn>...\n");
        return 2;
    }
    QDir().mkpath(args[0]);
    for (const QString &file : args.mid(1)) {
        TSkinData skin;
        skin.LoadFromFile(file);
        if (skin.Empty) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(skin.LastError().replace(u'\r', u' ')));
            return 1;
        }
        const QString name = QFileInfo(file).completeBaseName();
        const QString out = QDir(args[0]).filePath(u"skin-"_s + name + u".png"_s);
        if (!RenderSkinPreview(skin, u"短信群发 - "_s + skin.SkinName).save(out)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
            return 1;
        }
        std::printf("%s\n", qPrintable(out));
    }
    return 0;
}
