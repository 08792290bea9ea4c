// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The ranges TBaseTree's Nodes(), CheckedNodes(), VisibleNodes()… give.

#include "TreeTypes.h"

#include <cstdint>

namespace vq {

class TBaseTree;

enum TNzNodeEnumerationMode : uint8_t {
    vneAll,
    vneChecked,
    vneChild,
    vneCutCopy,
    vneInitialized,
    vneLeaf,
    vneLevel,
    vneNoInit,
    vneSelected,
    vneVisible,
    vneVisibleChild,
    vneVisibleNoInitChild,
    vneVisibleNoInit
};

// A range for "for (PNode n : tree.Nodes())", walked with the iterator family
// that its mode names.
struct TNtNodeEnumeration
{
    TNzNodeEnumerationMode FMode = vneAll;
    TBaseTree *FTree = nullptr;
    bool FConsiderChildrenAbove = false;
    PNode FNode = nullptr;
    uint32_t FNodeLevel = 0;
    TCheckState FState = csCheckedNormal;
    bool FIncludeFiltered = false;

    class Iterator
    {
    public:
        Iterator(const TNtNodeEnumeration *e, PNode n) : m_e(e), m_node(n) {}
        PNode operator*() const { return m_node; }
        Iterator &operator++();
        bool operator!=(const Iterator &o) const { return m_node != o.m_node; }

    private:
        const TNtNodeEnumeration *m_e;
        PNode m_node;
    };
    Iterator begin() const;
    Iterator end() const { return Iterator(this, nullptr); }
};

} // namespace vq
