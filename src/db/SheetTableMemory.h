// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The large blocks of a SheetTable: mapped apart in huge pages where the
// system has them and grown without copying, every request asked of a
// test's memory hook first. Shared by SheetTable.cpp and its memory
// helpers; not for other callers.

#include "SheetTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace vq::db::tablememory {

// A large table is written into memory that was never touched, and where a
// first touch costs a page fault per 4 KB (dear on a virtual machine) those
// faults cost more than the reading: its large blocks are mapped apart in
// whole huge pages (2 MB, one fault each) where the system has them.
constexpr size_t HugePage = size_t(2) << 20;

using Ask = SheetTable::Ask;
using MemoryHook = SheetTable::MemoryHook;

inline size_t wholeHugePages(size_t bytes)
{
    return (bytes + HugePage - 1) & ~(HugePage - 1);
}

// `bytes` (whole huge pages) mapped at a huge page's boundary; nullptr
// where that cannot be (the caller then allocates as usual).
void *mapHugePages(size_t bytes, const MemoryHook *hook);
// A mapping of mapHugePages grown to `bytes` (whole huge pages), its pages
// moved, not copied; nullptr where it cannot grow.
void *remapPages(void *at, size_t bytes, size_t newBytes, const MemoryHook *hook);
void unmapPages(void *at, size_t bytes);
// realloc (malloc for nullptr), asking the hook first
void *reallocate(void *at, size_t bytes, const MemoryHook *hook);


// Items that may be copied as bytes, in one block: a small one grown by
// realloc, one past a few huge pages mapped apart and grown by the system
// (its pages moved, not copied), so the items of a million rows are not
// copied again and again as they come, nor once more when the table is
// done.
template <class T>
class GrownBlock
{
    static_assert(std::is_trivially_copyable_v<T>);
    // the least bytes mapped apart
    static constexpr size_t MappedBytes = 2 * HugePage;

public:
    // `hook` (a test's, or none) is asked before each allocation
    explicit GrownBlock(const MemoryHook *hook = nullptr) : m_hook(hook) {}
    GrownBlock(const GrownBlock &) = delete;
    GrownBlock &operator=(const GrownBlock &) = delete;
    GrownBlock(GrownBlock &&other) noexcept : m_hook(other.m_hook) { swap(other); }
    GrownBlock &operator=(GrownBlock &&other) noexcept
    {
        GrownBlock moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~GrownBlock() { release(); }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T *begin() { return m_at; }
    T *end() { return m_at + m_size; }
    const T *begin() const { return m_at; }
    const T *end() const { return m_at + m_size; }
    T &operator[](size_t i) { return m_at[i]; }
    const T &operator[](size_t i) const { return m_at[i]; }
    T &back() { return m_at[m_size - 1]; }
    void push_back(const T &item)
    {
        if (m_size == m_capacity)
            grow(m_size + 1);
        m_at[m_size++] = item;
    }
    void append(const T *first, const T *last)
    {
        const size_t count = size_t(last - first);
        if (m_size + count > m_capacity)
            grow(m_size + count);
        if (count > 0)
            std::memcpy(m_at + m_size, first, count * sizeof(T));
        m_size += count;
    }
    // `count` more of `item`
    void fill(size_t count, const T &item)
    {
        if (m_size + count > m_capacity)
            grow(m_size + count);
        std::fill_n(m_at + m_size, count, item);
        m_size += count;
    }
    // only up to the end: the items from `from` on are dropped
    void erase(T *from, T *) { m_size = size_t(from - m_at); }
    void clear() { m_size = 0; }
    void reserve(size_t count)
    {
        if (count > m_capacity)
            resize(count);
    }
    // gives back the room past the items; where that fails, the room is
    // kept (as a vector may keep it)
    void shrink_to_fit() noexcept
    {
        if (m_size == m_capacity)
            return;
        if (m_size == 0) {
            release();
            m_at = nullptr;
            m_capacity = m_mapped = 0;
        } else if (m_mapped > 0) {
            // the pages past the items given back where they stand
            const size_t keep = wholeHugePages(m_size * sizeof(T));
            if (keep < m_mapped) {
                unmapPages(reinterpret_cast<char *>(m_at) + keep, m_mapped - keep);
                m_mapped = keep;
                m_capacity = keep / sizeof(T);
            }
        } else if (void *moved = reallocate(m_at, m_size * sizeof(T), m_hook)) {
            m_at = static_cast<T *>(moved);
            m_capacity = m_size;
        }
    }

private:
    // the items and their room; each keeps its hook
    void swap(GrownBlock &other) noexcept
    {
        std::swap(m_at, other.m_at);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_mapped, other.m_mapped);
    }
    void release() noexcept
    {
        if (m_mapped > 0)
            unmapPages(m_at, m_mapped);
        else
            std::free(m_at);
    }
    void grow(size_t needed) { resize(std::max<size_t>({needed, m_capacity * 2, 1024})); }
    void resize(size_t capacity)
    {
        if (capacity == 0) {
            release();
            m_at = nullptr;
            m_capacity = m_mapped = 0;
            return;
        }
        // past what a byte count holds, realloc would be asked for a few
        // bytes, and the items written beyond them
        if (capacity > PTRDIFF_MAX / sizeof(T) - HugePage)
            throw std::bad_alloc();
        const size_t bytes = capacity * sizeof(T);
        if (bytes >= MappedBytes) {
            const size_t mapping = wholeHugePages(bytes);
            if (m_mapped > 0) {
                if (void *moved = remapPages(m_at, m_mapped, mapping, m_hook)) {
                    m_at = static_cast<T *>(moved);
                    m_mapped = mapping;
                    m_capacity = mapping / sizeof(T);
                    return;
                }
            } else if (void *mapped = mapHugePages(mapping, m_hook)) {
                if (m_size > 0)
                    std::memcpy(mapped, m_at, m_size * sizeof(T));
                release();
                m_at = static_cast<T *>(mapped);
                m_mapped = mapping;
                m_capacity = mapping / sizeof(T);
                return;
            }
        }
        if (m_mapped > 0) {
            // a mapping is not given to realloc (nor shrunk below a few huge
            // pages)
            void *moved = reallocate(nullptr, bytes, m_hook);
            if (!moved)
                throw std::bad_alloc();
            std::memcpy(moved, m_at, std::min(m_size, capacity) * sizeof(T));
            release();
            m_at = static_cast<T *>(moved);
            m_mapped = 0;
        } else {
            void *moved = reallocate(m_at, bytes, m_hook);
            if (!moved)
                throw std::bad_alloc();
            m_at = static_cast<T *>(moved);
        }
        m_capacity = capacity;
    }
    const MemoryHook *m_hook = nullptr;
    T *m_at = nullptr;
    size_t m_size = 0, m_capacity = 0;
    // the bytes mapped apart, or 0 when allocated
    size_t m_mapped = 0;
};


} // namespace vq::db::tablememory
