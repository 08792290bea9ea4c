// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Holds this process's address space to what it has mapped now and a
// headroom, for as long as the object lasts: an allocation past it fails
// (std::bad_alloc), as on a machine out of memory. A window test reads a
// file under it to show the window holds what the file fills, not what its
// shape would cost held whole (which fails the read in words of memory).
// The cap holds every thread of the process, and each thread started under
// it may reserve a 64 MB heap of the C library besides its stack: a window's
// reads start several, so a headroom of 512 MB was once used up by them
// alone (the reader's thread could not start). While it holds, threads that
// allocate for the first time share the heaps already made instead; the
// library takes that limit once, so the rest of the test program shares its
// heaps too (only a little slower). Leave room for stacks all the same.

#include <QFile>

#include <malloc.h>
#include <sys/resource.h>

namespace vq::test {

class AddressSpaceCap
{
public:
    explicit AddressSpaceCap(qint64 headroomMb)
    {
        m_set = getrlimit(RLIMIT_AS, &m_old) == 0 && Mapped() > 0;
        if (!m_set)
            return;
        rlim_t cap = rlim_t(Mapped() + (headroomMb << 20));
        if (m_old.rlim_max != RLIM_INFINITY && cap > m_old.rlim_max)
            cap = m_old.rlim_max;
        const rlimit limit{cap, m_old.rlim_max};
        mallopt(M_ARENA_MAX, 1);
        m_set = setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~AddressSpaceCap()
    {
        if (m_set)
            setrlimit(RLIMIT_AS, &m_old);
    }
    AddressSpaceCap(const AddressSpaceCap &) = delete;
    AddressSpaceCap &operator=(const AddressSpaceCap &) = delete;
    // false where the system keeps no such limit (the test then reads uncapped)
    bool Set() const { return m_set; }

    // The address space the process has mapped now, in bytes; -1 unknown.
    static qint64 Mapped()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmSize:"))
                return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return -1;
    }

private:
    rlimit m_old{};
    bool m_set = false;
};

} // namespace vq::test
