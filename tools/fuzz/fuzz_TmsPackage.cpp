// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the MMS package reader: checks each input as the
// send does, unpacks it into a folder of its own inside a sandbox, reads its
// settings and packs them again, and aborts when anything appears outside
// that folder, or a package the check passed does not unpack, lists no
// frame or lists one without its files.

#include "TmsPackage.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Made on the first input, removed when the run ends.
QTemporaryDir &sandbox()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tms-fuzz-XXXXXX"));
    if (!dir.isValid()) { // no folder would make the target "/target"
        fprintf(stderr, "no sandbox folder: %s\n", qPrintable(dir.errorString()));
        abort();
    }
    return dir;
}

QString targetFolder()
{
    return sandbox().path() + QStringLiteral("/target");
}

// The sandbox holds the target folder and nothing else; the target folder
// holds plain files only.
void checkSandbox()
{
    QDirIterator it(sandbox().path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.nextFileInfo());
        const QString path = info.absoluteFilePath();
        if (path == targetFolder())
            continue;
        if (info.absolutePath() != targetFolder() || !info.isFile() || info.isSymLink()) {
            fprintf(stderr, "written outside the target folder: %s\n", qPrintable(path));
            abort();
        }
    }
}

// Every frame the settings list has its files there, and they list one.
bool showsEveryFrame(const vq::tms::TCxConfig &frames, const QDir &folder)
{
    bool listed = false;
    for (const vq::tms::TCxFile &frame : frames) {
        // the settings are no frame's picture or text
        auto there = [&folder](const QString &name) {
            return name.isEmpty() || (name != vq::tms::ConfigFileName && folder.exists(name));
        };
        listed = listed || frame.hasContent();
        if (!there(frame.cxPicFileName) || !there(frame.cxTxtFileName))
            return false;
    }
    return listed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString target = targetFolder();
    QDir().mkpath(target);
    const QByteArray package = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    // The send's check reads as unpacking does: a package it passes unpacks whole.
    bool reads = true;
    try {
        vq::tms::CheckPackage(package);
    } catch (const vq::tms::ETmsError &) {
        reads = false;
    }
    try {
        vq::tms::UnpackBytes(package, target);
    } catch (const vq::tms::ETmsError &e) {
        if (reads) {
            fprintf(stderr, "passed the check but did not unpack: %s\n", qPrintable(e.message()));
            abort();
        }
    }
    checkSandbox();
    const vq::tms::TCxConfig frames = vq::tms::ReadConfig(target);
    // A package the check passed shows every frame it lists whole.
    if (reads && !showsEveryFrame(frames, QDir(target))) {
        fprintf(stderr, "passed the check but shows a frame without its files\n");
        abort();
    }
    try {
        vq::tms::SaveConfig(target, frames);
        vq::tms::PackFolder(target, frames);
    } catch (const vq::tms::ETmsError &) {
    }
    checkSandbox();
    QDir dir(target);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
    return 0;
}
