// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutsideStart.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <mutex>

using namespace Qt::StringLiterals;

namespace vq::platform {

namespace {

// Starts programs and addresses outside the process through one replaceable function, g_start.
// StartOutside calls whatever is set there; at first that is StartOnTheDesktop, which refuses
// without a desktop and otherwise passes the request to StartDetached.
bool headless()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform.isEmpty() || platform == u"offscreen"_s || platform == u"minimal"_s;
}

std::mutex g_lock;
StartOutsideFunction g_start = StartOnTheDesktop;

} // namespace

bool StartOnTheDesktop(const OutsideStart &what)
{
    return !headless() && StartDetached(what);
}

bool StartDetached(const OutsideStart &what)
{
    if (what.program.isEmpty())
        return !what.address.isEmpty() && QDesktopServices::openUrl(what.address);
    const QString program =
        what.program.contains(u'/') ? what.program : QStandardPaths::findExecutable(what.program);
    // A bare name not found on PATH comes back empty, and a path may name a file that cannot be
    // run.
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        return false;
    return QProcess::startDetached(program, what.arguments, what.folder);
}

QString OutsideStart::toString() const
{
    if (program.isEmpty())
        return address.toString();
    return (QStringList{program} + arguments).join(u' ');
}

bool StartOutside(const OutsideStart &what)
{
    StartOutsideFunction start;
    {
        std::lock_guard lock(g_lock);
        // Copied so that the call runs outside the lock: g_lock is not recursive, and the function
        // may itself replace g_start.
        start = g_start;
    }
    return start && start(what);
}

StartOutsideFunction SetStartOutsideFunction(StartOutsideFunction function)
{
    std::lock_guard lock(g_lock);
    // After the swap the parameter holds the previous function.
    std::swap(g_start, function);
    return function;
}

} // namespace vq::platform
