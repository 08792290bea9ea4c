// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two stops a send job's offer tests aim after the job's first message
// (or after a later one): the service refusing every later post, or the disk
// filling (the rows and the resume data alike) once that message's answer is
// written.

#include "CrashPoints.h"
#include "FailingDisk.h"
#include "FaultyForwarder.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace vq::test {

// Aims the stop after `answered` requests; a full disk's hook stays until
// the test clears it (vq::SetCrashPointHook({})). The job's own rows are
// written first, so the disk fills once the last answer's are.
inline void stopAfterAnswers(int answered, bool fullDisk, FaultyForwarder &forwarder, FailingDisk &disk)
{
    if (!fullDisk) {
        forwarder.aim(ForwarderFault::refuseAfter(answered, "api/send.aspx"));
        return;
    }
    auto written = std::make_shared<std::atomic<int>>(0);
    vq::SetCrashPointHook([written, answered, &disk](const char *point) {
        if (std::strcmp(point, "rows-written") == 0 && ++*written == answered + 1) {
            disk.fail(QStringLiteral("logs.mdb"), DiskFault::Full);
            disk.fail(QStringLiteral("SendCatch.ini"), DiskFault::Full);
        }
    });
}

inline void stopAfterTheFirstAnswer(bool fullDisk, FaultyForwarder &forwarder, FailingDisk &disk)
{
    stopAfterAnswers(1, fullDisk, forwarder, disk);
}

} // namespace vq::test
