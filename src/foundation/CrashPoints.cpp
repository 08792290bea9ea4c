// SPDX-License-Identifier: GPL-3.0-or-later
#include "CrashPoints.h"

#if VQ_CRASH_POINTS

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <string>

#include <csignal>
#include <unistd.h>

namespace vq {

namespace {

// Kills the process when a chosen named point has been reached often enough. CrashPoint calls the
// hook first, then compares the name with the target read from VQ_CRASH_AT, so a hook runs even at
// the fatal point.
struct Target
{
    std::string name;
    int nth = 1;
};

const Target &CrashTarget()
{
    static const Target target = [] {
        Target t;
        const char *value = std::getenv("VQ_CRASH_AT");
        if (!value)
            return t;
        t.name = value;
        const auto at = t.name.find('@');
        if (at != std::string::npos) {
            // "rows-written@3" gives 3 and the name "rows-written"; the number must be read before
            // resize cuts it off.
            t.nth = std::atoi(t.name.c_str() + at + 1);
            t.name.resize(at);
        }
        return t;
    }();
    return target;
}

std::atomic<int> g_reached{0};

std::atomic<bool> g_hooked{false};
// A hook may run steps of its own that reach points (on its thread): those
// calls find the hook again.
std::recursive_mutex g_hookLock;
std::function<void(const char *)> &hook()
{
    static std::function<void(const char *)> h;
    return h;
}

} // namespace

void SetCrashPointHook(std::function<void(const char *name)> h)
{
    std::lock_guard lock(g_hookLock);
    hook() = std::move(h);
    g_hooked = bool(hook());
}

void CrashPoint(const char *name)
{
    if (g_hooked) {
        std::lock_guard lock(g_hookLock);
        // Checked again under the lock, as the hook may have been emptied after g_hooked was read.
        if (hook())
            hook()(name);
    }
    const Target &target = CrashTarget();
    if (target.name.empty() || target.name != name)
        return;
    // Only arrivals at the target count, and the atomic step gives each thread its own number.
    if (g_reached.fetch_add(1) + 1 == target.nth)
        ::kill(::getpid(), SIGKILL);
}

bool CrashPointsCompiled()
{
    return true;
}

} // namespace vq

#else

namespace vq {

void SetCrashPointHook(std::function<void(const char *)>) {}

bool CrashPointsCompiled()
{
    return false;
}

} // namespace vq

#endif
