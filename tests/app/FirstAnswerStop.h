// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two stops a send job's offer tests aim after the job's first message:
// the service refusing every later post, or the disk filling (the rows and
// the resume data alike) once that first message's answer is written.

#include "CrashPoints.h"
#include "FailingDisk.h"
#include "FaultyForwarder.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace vq::test {

// Aims the stop; a full disk's hook stays until the test clears it
// (vq::SetCrashPointHook({})).
inline void stopAfterTheFirstAnswer(bool fullDisk, FaultyForwarder &forwarder, FailingDisk &disk)
{
    if (!fullDisk) {
        forwarder.aim(ForwarderFault::refuseAfter(1, "api/send.aspx"));
        return;
    }
    auto written = std::make_shared<std::atomic<int>>(0);
    vq::SetCrashPointHook([written, &disk](const char *point) {
        if (std::strcmp(point, "rows-written") == 0 && ++*written == 2) {
            disk.fail(QStringLiteral("logs.mdb"), DiskFault::Full);
            disk.fail(QStringLiteral("SendCatch.ini"), DiskFault::Full);
        }
    });
}

} // namespace vq::test
