// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionIdle.h"

#include <QGuiApplication>
#include <QString>

#include <mutex>

// Xlib defines macros (None, Bool, Status…) that clash with Qt's names: it
// comes after every Qt header.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace vq {

namespace {

// -1, or the idle time of an open display.
int queryIdle(Display *display)
{
    int event = 0;
    int error = 0;
    if (!display || !XScreenSaverQueryExtension(display, &event, &error))
        return -1;
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    if (!info)
        return -1;
    int idle = -1;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        idle = int(qMin<unsigned long>(info->idle, 0x7FFFFFFF));
    XFree(info);
    return idle;
}

} // namespace

int XDisplayIdleMilliseconds(const QByteArray &displayName)
{
    Display *display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!display)
        return -1;
    const int idle = queryIdle(display);
    XCloseDisplay(display);
    return idle;
}

int SessionIdleMilliseconds()
{
    // Only where the application itself is an X client: the session is the
    // X server's then. One connection of its own, kept for the process.
    static std::once_flag once;
    static Display *display = nullptr;
    static std::mutex lock;
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return -1;
    std::call_once(once, [] { display = XOpenDisplay(nullptr); });
    std::lock_guard guard(lock);
    return queryIdle(display);
}

} // namespace vq
