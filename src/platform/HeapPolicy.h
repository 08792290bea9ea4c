// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vq::platform {

// Has the C library hand every large block (128 KiB or more) straight back
// to the system when it is freed, for the whole run: a list of a million
// rows, a sheet or a page of numbers let go returns its memory at once.
// Left to itself the library raises that size after the first large free,
// and later large blocks then land in heaps that small allocations of other
// threads keep pinned, so a closed window's memory stays with the program.
// Every thread allocates from the one heap: the small blocks a worker made
// (a million numbers read from a file) and the list freed later are then
// given back whole by vq::db::GiveBackFreedMemory, where a heap of the
// worker's own kept the pages at its end.
// Called first in `main`, before any thread starts (the setting is not
// safe to change while other threads allocate); the tests that measure
// what a window gives back call it the same way. Does nothing where the C
// library is not glibc.
void GiveLargeBlocksBackAtOnce();

} // namespace vq::platform
