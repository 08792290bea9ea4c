// SPDX-License-Identifier: GPL-3.0-or-later
// The system's side of a SheetTable's large blocks.

#include "SheetTableMemory.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vq::db::tablememory {

namespace {

// whether the hook (a test's) lets the table ask the system for it
bool granted(const MemoryHook *hook, Ask what, size_t bytes)
{
    // A null pointer or an empty hook grants the request; calling an empty std::function would
    // throw.
    return !hook || !*hook || (*hook)(what, bytes);
}

} // namespace

void *mapHugePages(size_t bytes, const MemoryHook *hook)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (!granted(hook, Ask::Map, bytes))
        return nullptr;
    // One HugePage extra leaves room for an aligned start wherever the mapping lands. With 2 MB
    // pages, 2 MB asked and a mapping at 3 MB, 4 MB are mapped, `at` becomes 4 MB, and 1 MB is cut
    // from each end.
    const size_t span = bytes + HugePage;
    void *mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t at = (start + HugePage - 1) & ~uintptr_t(HugePage - 1);
    if (at > start)
        munmap(mapped, at - start);
    if (start + span > at + bytes)
        munmap(reinterpret_cast<void *>(at + bytes), start + span - (at + bytes));
    // Only advice, so its result is ignored: the mapping works with ordinary pages too.
    madvise(reinterpret_cast<void *>(at), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(at);
#else
    Q_UNUSED(bytes);
    Q_UNUSED(hook);
    // Null makes Data::room() fall back to reallocate().
    return nullptr;
#endif
}

void *remapPages(void *at, size_t bytes, size_t newBytes, const MemoryHook *hook)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE) && defined(MREMAP_MAYMOVE)
    if (!granted(hook, Ask::Remap, newBytes))
        return nullptr;
    // The pages may move, so pointers into the old range must be renewed; on failure that range
    // stays mapped.
    void *moved = mremap(at, bytes, newBytes, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED)
        return nullptr;
    madvise(moved, newBytes, MADV_HUGEPAGE);
    return moved;
#else
    Q_UNUSED(at);
    Q_UNUSED(bytes);
    Q_UNUSED(newBytes);
    Q_UNUSED(hook);
    return nullptr;
#endif
}

void unmapPages(void *at, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    munmap(at, bytes);
#else
    Q_UNUSED(at);
    Q_UNUSED(bytes);
#endif
}

void *reallocate(void *at, size_t bytes, const MemoryHook *hook)
{
    // On null the old block is untouched, which lets squeeze() simply keep it.
    return granted(hook, Ask::Allocate, bytes) ? std::realloc(at, bytes) : nullptr;
}

} // namespace vq::db::tablememory
