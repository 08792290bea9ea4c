// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutsideStarts.h"

namespace vq::test {

// Puts a recording function in place of the platform's, and the destructor puts the earlier one
// back, so nested recorders must end in reverse order.
OutsideStartRecorder::OutsideStartRecorder(Answer answer)
{
    m_previous = vq::platform::SetStartOutsideFunction(
        [this, answer = std::move(answer)](const vq::platform::OutsideStart &start) {
            {
                std::lock_guard lock(m_lock);
                m_starts << start;
            }
            // Called after the lock is released, so an answer may itself call starts() or take().
            return answer ? answer(start) : true;
        });
}

OutsideStartRecorder::~OutsideStartRecorder()
{
    vq::platform::SetStartOutsideFunction(std::move(m_previous));
}

QList<vq::platform::OutsideStart> OutsideStartRecorder::starts() const
{
    std::lock_guard lock(m_lock);
    return m_starts;
}

QList<vq::platform::OutsideStart> OutsideStartRecorder::take()
{
    std::lock_guard lock(m_lock);
    return std::exchange(m_starts, {});
}

// Starts that name a program are dropped too, since take() empties the whole list.
QList<QUrl> OutsideStartRecorder::takeAddresses()
{
    QList<QUrl> addresses;
    for (const auto &start : take())
        if (start.program.isEmpty())
            addresses << start.address;
    return addresses;
}

} // namespace vq::test
