// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace vq::test {

// How long a wait for an event that is bound to come goes on before it
// gives up: only a bound against a hang, so it is far above what a run takes
// even when every core is busy (a wait that checks that something does NOT
// come names its own short bound).
inline constexpr int WaitCeilingMs = 120000;

// Serves the main thread's events (and so the workers' hand-offs) until
// `done` holds or `ms` have passed; tells whether it holds.
inline bool waitUntil(const std::function<bool()> &done, int ms = WaitCeilingMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

} // namespace vq::test
