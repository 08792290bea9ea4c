// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the C library's heap holds, for the tests that measure what a window
// gives back: the blocks in use and the number of heaps.

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

#include <malloc.h>

namespace vq::test {

// What the program holds of the heap, in kB: blocks in use, the large
// ones the system maps included, whether their pages were touched yet.
inline long heapInUseKb()
{
    const struct mallinfo2 heap = mallinfo2();
    return long((heap.uordblks + heap.hblkhd) / 1024);
}

// The heaps the process has. Threads started before the heap was set to one
// for every thread made heaps of their own, and a later worker is given one
// of them; -1 when the library does not say.
inline int heapCount()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    const int count = int(QByteArray(text, qsizetype(size)).count("<heap nr="));
    std::free(text);
    return count;
}

} // namespace vq::test
