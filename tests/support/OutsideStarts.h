// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the program starts outside itself, recorded instead of started. The
// tests' main keeps a recorder for the whole run that answers "not started",
// as on a machine with nothing installed; a test that wants programs and
// openers to be there sets its own for its span.
#include "OutsideStart.h"

#include <QList>

#include <mutex>
#include <ostream>

namespace vq::test {

class OutsideStartRecorder
{
public:
    using Answer = std::function<bool(const vq::platform::OutsideStart &)>;
    // Every start is answered "started" unless `answer` says otherwise.
    explicit OutsideStartRecorder(Answer answer = {});
    ~OutsideStartRecorder(); // puts the previous function back
    OutsideStartRecorder(const OutsideStartRecorder &) = delete;
    OutsideStartRecorder &operator=(const OutsideStartRecorder &) = delete;

    // What was started (or tried) since the last take, in order.
    QList<vq::platform::OutsideStart> starts() const;
    // The same, and forgets it.
    QList<vq::platform::OutsideStart> take();
    // Of what take() returns, the addresses and files handed to the
    // desktop's opener.
    QList<QUrl> takeAddresses();

private:
    mutable std::mutex m_lock;
    QList<vq::platform::OutsideStart> m_starts;
    vq::platform::StartOutsideFunction m_previous;
};

} // namespace vq::test

namespace vq::platform {
inline void PrintTo(const OutsideStart &start, std::ostream *os)
{
    *os << start.toString().toStdString();
    if (!start.folder.isEmpty())
        *os << " (in " << start.folder.toStdString() << ")";
}
} // namespace vq::platform
