// SPDX-License-Identifier: GPL-3.0-or-later
// Packs a folder into a skin file, and shows or unpacks a skin file. It
// reads skin files through the same reader as the program, so it refuses
// what the program refuses (a file unpacking past the cap, a container
// without a description); and it packs nothing that reader would refuse.
//   vq_skintool pack <folder> <out.skn> [--version N]   the INI first, then the rest by name
//   vq_skintool dump <file.skn>                         version, entries, the INI text
//   vq_skintool unpack <file.skn> <folder>
//   vq_skintool image <file.skn> <out>                  the unpacked container image
#include "SkinFile.h"
#include "WholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>

using namespace vq::skin;
using namespace Qt::StringLiterals;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: vq_skintool pack <folder> <out.skn> [--version N]\n"
                         "       vq_skintool dump <file.skn>\n"
                         "       vq_skintool unpack <file.skn> <folder>\n"
                         "       vq_skintool image <file.skn> <out>\n");
    return 2;
}

// The file is replaced whole or stays as it was; a failure is said with the
// file and its cause.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    const QString cause = vq::platform::ReplaceFileWhole(path, bytes);
    if (!cause.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(u"无法写入文件 '%1'：%2"_s.arg(QDir::toNativeSeparators(path), cause)));
    return cause.isEmpty();
}

int pack(const QString &folder, const QString &out, int version)
{
    QDir dir(folder);
    if (!dir.exists()) {
        std::fprintf(stderr, "cannot pack %s: no such folder\n", qPrintable(folder));
        return 1;
    }
    QStringList names = dir.entryList(QDir::Files, QDir::Name);
    // The reader takes the first name containing ".ini" as the description.
    std::stable_partition(names.begin(), names.end(),
                          [](const QString &n) { return n.toLower().contains(u".ini"_s); });
    QList<TSkinEntry> entries;
    for (const QString &name : names) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(f.fileName()));
            return 1;
        }
        entries.append({name, f.readAll()});
    }
    // Nothing is written that the program (and dump) would refuse.
    if (const QString problem = SkinEntriesProblem(entries, version); !problem.isEmpty()) {
        std::fprintf(stderr, "cannot pack %s: %s\n", qPrintable(folder), qPrintable(problem));
        return 1;
    }
    const QByteArray packed = BuildSkinContainer(entries, version);
    if (TSkinReader reader; !reader.Loadfromstream(packed)) {
        std::fprintf(stderr, "cannot pack %s: the program would refuse the file (%s)\n", qPrintable(folder),
                     qPrintable(reader.ErrorText.replace(u'\r', u' ')));
        return 1;
    }
    if (!writeAll(out, packed))
        return 1;
    std::printf("%s: %lld entries\n", qPrintable(out), qlonglong(entries.size()));
    return 0;
}

bool load(const QString &file, TSkinReader &reader)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
        return false;
    }
    if (!reader.Loadfromstream(f.readAll())) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(reader.ErrorText.replace(u'\r', u' ')));
        return false;
    }
    return true;
}

int dump(const QString &file)
{
    TSkinReader reader;
    if (!load(file, reader))
        return 1;
    std::printf("version %d, %d entries\n", reader.header.Version, reader.Num);
    for (int i = 0; i < reader.Num; ++i)
        std::printf("%10d  %s\n", reader.sizes[size_t(i)], qPrintable(reader.Dir.at(i)));
    QString name;
    const QByteArray ini = reader.readIni(u".ini"_s, name);
    if (!name.isEmpty())
        std::printf("--- %s\n%s\n", qPrintable(name), qPrintable(AnsiToWide(ini)));
    return 0;
}

int unpack(const QString &file, const QString &folder)
{
    TSkinReader reader;
    if (!load(file, reader))
        return 1;
    QDir().mkpath(folder);
    for (int i = 0; i < reader.Num; ++i) {
        const QString name = reader.Dir.at(i);
        if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == u".."_s)
            continue; // never write outside the folder
        if (!writeAll(QDir(folder).filePath(name), reader.readfile(name)))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() >= 3 && args[0] == u"pack"_s) {
        int version = 20000;
        const qsizetype v = args.indexOf(u"--version"_s);
        if (v >= 0 && v + 1 < args.size())
            version = args[v + 1].toInt();
        return pack(args[1], args[2], version);
    }
    if (args.size() == 2 && args[0] == u"dump"_s)
        return dump(args[1]);
    if (args.size() == 3 && args[0] == u"image"_s) {
        QFile f(args[1]);
        QByteArray image;
        if (!f.open(QIODevice::ReadOnly) || !TSkinReader::Decompress(f.readAll(), image) || !writeAll(args[2], image))
            return 1;
        return 0;
    }
    if (args.size() == 3 && args[0] == u"unpack"_s)
        return unpack(args[1], args[2]);
    return usage();
}
