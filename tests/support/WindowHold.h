// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The longest the window's thread worked without serving its events, in its
// own processor time: a machine whose cores are all busy delays the ticks,
// but only the thread's own work counts as holding the window.

#include <QTimer>

#include <algorithm>
#include <ctime>

namespace vq::test {

class WindowHold
{
public:
    // Starts measuring at once: a 5 ms timer on the window's thread.
    WindowHold()
    {
        m_last = threadMs();
        m_tick.setInterval(5);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, threadMs() - m_last);
            m_last = threadMs();
        });
        m_tick.start();
    }
    // The longest hold so far in ms, the stretch since the last tick included.
    qint64 Longest() const { return std::max(m_longest, threadMs() - m_last); }

private:
    static qint64 threadMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }
    QTimer m_tick;
    qint64 m_last = 0, m_longest = 0;
};

} // namespace vq::test
