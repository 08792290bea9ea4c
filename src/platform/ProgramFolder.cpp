// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

using namespace Qt::StringLiterals;

namespace vq::platform {
namespace {

// Settles where the program finds its resources and where it keeps its own files. At the start
// initProgramFolder takes the root from the arguments or picks one, stores it in g_folder and
// copies in the resources that are missing there; programFolder then hands out the stored path
// under g_folderLock. Both folder getters return absolute paths that end in a slash.
std::mutex g_folderLock;
QString g_folder;

QString withSlash(QString path)
{
    path = QDir::cleanPath(QDir(path).absolutePath());
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

QString executableFolder()
{
    // Qt knows the program's path only once the application object exists; before that the link in
    // /proc gives it.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

bool writable(const QString &dir)
{
    QFileInfo fi(dir);
    return fi.isDir() && fi.isWritable();
}

} // namespace

QString resourceFolder()
{
    // Installed layout first, then the build tree (resources copied beside the binary).
    const QString exe = executableFolder();
    for (const QString &candidate : {exe + u"/resources"_s, exe + u"/../share/vorqline"_s,
                                     QStringLiteral(VQ_SOURCE_RESOURCES)}) {
        if (QFileInfo(candidate).isDir())
            return withSlash(candidate);
    }
    return withSlash(exe);
}

void seedFolder(const QString &from, const QString &to)
{
    QDir src(from);
    if (!src.exists())
        return;
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(src.relativeFilePath(file));
        // A file already there is kept, so the user's changes survive each start.
        if (QFileInfo::exists(target))
            continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
        // The copy takes over the source's permissions, and a read-only resource would leave a
        // file its owner can't write.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    }
}

QStringList initProgramFolder(const QStringList &arguments)
{
    QStringList rest;
    QString root;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // A last "--root" without a value is not taken and stays in the returned arguments. When
        // several are given, the last one counts.
        if (arguments[i] == u"--root"_s && i + 1 < arguments.size()) {
            root = arguments[++i];
            continue;
        }
        if (arguments[i].startsWith(u"--root="_s)) {
            root = arguments[i].mid(7);
            continue;
        }
        rest << arguments[i];
    }
    if (root.isEmpty()) {
        const QString exe = executableFolder();
        if (writable(exe))
            root = exe; // a portable install keeps its settings beside the program
        else
            root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/vorqline"_s;
    }
    setProgramFolder(root);
    // Comes after setProgramFolder, or the files would go to the folder set before or to the
    // executable's.
    seedFolder(resourceFolder(), programFolder());
    return rest;
}

void setProgramFolder(const QString &folder)
{
    QDir().mkpath(folder);
    std::lock_guard lock(g_folderLock);
    g_folder = withSlash(folder);
}

QString programFolder()
{
    std::lock_guard lock(g_folderLock);
    // Nothing was set yet: the executable's folder is used and remembered.
    if (g_folder.isEmpty())
        g_folder = withSlash(executableFolder());
    return g_folder;
}

QString programFileName()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', -1);
}

QString nativePath(const QString &path)
{
    // One pass may leave pairs behind: "a////b" becomes "a//b" and only then "a/b".
    QString p = path;
    p.replace(u'\\', u'/');
    // "Skins\\\\x" style doubled separators read as one, as on Windows.
    while (p.contains(u"//"_s))
        p.replace(u"//"_s, u"/"_s);
    return p;
}

} // namespace vq::platform
