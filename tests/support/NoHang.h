// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A bound on a test step that, when broken, would wait for ever (a window's
// modal wait for a worker that never runs): past the bound the test program
// ends at once with a line naming the step, instead of holding its ctest slot
// until the suite's timeout.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace vq::test {

class NoHang
{
public:
    explicit NoHang(std::string step, std::chrono::seconds bound = std::chrono::seconds(240))
        : m_watch([this, step = std::move(step), bound] {
              std::unique_lock lock(m_lock);
              if (!m_ended.wait_for(lock, bound, [this] { return m_done; })) {
                  std::fprintf(stderr, "still waiting %lld s after: %s\n", static_cast<long long>(bound.count()),
                               step.c_str());
                  std::fflush(nullptr);
                  std::_Exit(1);
              }
          })
    {
    }
    ~NoHang()
    {
        {
            std::lock_guard lock(m_lock);
            m_done = true;
        }
        m_ended.notify_all();
        m_watch.join();
    }
    NoHang(const NoHang &) = delete;
    NoHang &operator=(const NoHang &) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_watch;
};

} // namespace vq::test
