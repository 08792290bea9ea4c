// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Faults and timing of a window's long read (a sheet's rows, a file's
// numbers), through vq::db::ReadRowProbe: the test decides when a read fails
// or how long it waits. Each lasts as long as the object; the read it
// watches must have ended (RunningWorkers() == 0) before the object goes.

#include "ReadWork.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

namespace vq::test {

// Every controlled read fails at its `at`-th row (from 0) as an allocation
// fails.
struct FailingAllocation
{
    explicit FailingAllocation(qint64 at)
    {
        vq::db::ReadRowProbe = [at, seen = std::make_shared<std::atomic<qint64>>(0)](qint64) {
            if (seen->fetch_add(1) == at)
                throw std::bad_alloc();
        };
    }
    ~FailingAllocation() { vq::db::ReadRowProbe = nullptr; }
    FailingAllocation(const FailingAllocation &) = delete;
    FailingAllocation &operator=(const FailingAllocation &) = delete;
};

// Counts the rows of every controlled read; a read waits at its `at`-th row
// (from 0; -1: never) until the gate opens.
class ReadGate
{
public:
    explicit ReadGate(qint64 at = -1) : m_at(at)
    {
        vq::db::ReadRowProbe = [this](qint64) {
            if (m_rows.fetch_add(1) != m_at)
                return;
            std::unique_lock lock(m_lock);
            m_reached = true;
            m_changed.wait(lock, [this] { return m_open; });
        };
    }
    ~ReadGate()
    {
        Open();
        vq::db::ReadRowProbe = nullptr;
    }
    ReadGate(const ReadGate &) = delete;
    ReadGate &operator=(const ReadGate &) = delete;

    bool Reached() const
    {
        std::lock_guard lock(m_lock);
        return m_reached;
    }
    void Open()
    {
        {
            std::lock_guard lock(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // the rows met so far
    qint64 Rows() const { return m_rows.load(); }

private:
    const qint64 m_at;
    std::atomic<qint64> m_rows{0};
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_open = false;
};

} // namespace vq::test
