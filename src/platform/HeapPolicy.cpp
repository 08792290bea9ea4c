// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeapPolicy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vq::platform {

void GiveLargeBlocksBackAtOnce()
{
#if defined(__GLIBC__)
    // A fixed threshold also stops the library from moving it on its own.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // One heap for every thread: malloc_trim gives back the free end of the
    // main heap only, and a thread's heap of its own keeps it.
    mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace vq::platform
