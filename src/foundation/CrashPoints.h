// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named places in the send paths where a test build kills its own process,
// so that the kill tests can stop a job at an exact step instead of guessing
// with timers. A build configured with VQ_CRASH_POINTS (on with the tests)
// reads the environment variable VQ_CRASH_AT once: "name" kills the process
// (SIGKILL, nothing of it runs after) the first time it reaches the point of
// that name, "name@n" the n-th time. Without that option, or without the
// variable, a crash point does nothing.
//
// The points, in the order a batch meets them:
//   "request-written"  the transport has written a request, no byte of the
//                      reply is read (form posts and the SOAP exchanges)
//   "reply-read"       the transport has read a whole reply
//   "rows-insert"      a sender's rows are inserted, their transaction not
//                      yet committed (the scheduled sender: its row update)
//   "rows-written"     the rows are committed
//   "resume-written"   the resume point on disk has moved past the batch
//   "drop-checked"     a removal of rows never posted (a job's end, or one
//                      kept for later) knows which rows it removes, none
//                      removed yet

#include "CrashPointsConfig.h"

#include <functional>

namespace vq {

#if VQ_CRASH_POINTS
void CrashPoint(const char *name);
#else
// Compiled out: a build without the option keeps nothing of its crash points.
inline void CrashPoint(const char *) {}
#endif

// Whether this build has the crash points compiled in.
bool CrashPointsCompiled();

// A test that stays in its process (one that fails the disk at an exact
// step) is called at every point reached, on the thread that reaches it,
// one call at a time (a point the hook's own steps reach calls it again on
// its thread); an empty function ends that, once a call under way has
// returned. Without the option it is never called.
void SetCrashPointHook(std::function<void(const char *name)> hook);

} // namespace vq
