// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeControl.h"

namespace vq {

// ---- queries ------------------------------------------------------------------------------

PNode TBaseTree::GetNodeAt(int x, int y)
{
    int top;
    return GetNodeAt(x, y, true, top);
}

// Finds the visible node that covers y by walking down from the best known start; x plays no part.
// Below the last node the result is null and nodeTop 0. nodeTop uses the same coordinates as y:
// with FOffsetY = -100, y = 30 means position 130, and a node at 120 is reported at 20.
PNode TBaseTree::GetNodeAt(int /*x*/, int y, bool relative, int &nodeTop)
{
    // Clamped before the scroll offset is applied, so a point above the window finds the node at
    // its top edge.
    if (y < 0)
        y = 0;
    if (relative)
        y -= FOffsetY;
    const uint32_t position = uint32_t(y);
    uint32_t current = 0;
    PNode run = nullptr;
    if (EnsurePositionCache()) {
        run = FindInPositionCache(position, current);
        // The last hit is the better start if it lies at or above the position but below the
        // cache's entry. With the entry at 1000, the last hit at 1400 and position 1450, the walk
        // begins at 1400.
        if (FLastFound.Node && FLastFound.AbsoluteTop <= position && (!run || FLastFound.AbsoluteTop > current)) {
            run = FLastFound.Node;
            current = FLastFound.AbsoluteTop;
        }
    }
    if (!run) {
        run = GetFirstVisibleNoInit(nullptr, true);
        current = 0;
    }
    while (run) {
        const uint32_t height = uint32_t(GetNodeHeight(run));
        // A node at 100 with height 20 covers 100 to 119; position 120 belongs to the next one.
        if (position < current + height)
            break;
        current += height;
        run = GetNextVisibleNoInit(run, true);
    }
    if (run && FStates.contains(tsUseCache))
        FLastFound = {run, current};
    nodeTop = run ? int(current) + (relative ? FOffsetY : 0) : 0;
    return run;
}

// Counts the nodes before this one by stepping back over siblings and up through parents. An
// earlier sibling adds its TotalCount, a parent other than the root adds 1: after one sibling with
// TotalCount 4, below a first top-level node, the index is 5. Null and the root give 0.
uint32_t TBaseTree::AbsoluteIndex(PNode node)
{
    uint32_t result = 0;
    while (node && node != FRoot) {
        InitIfNeeded(node);
        if (node->PrevSibling) {
            node = node->PrevSibling;
            InitIfNeeded(node);
            result += node->TotalCount;
        } else {
            node = node->Parent;
            if (node != FRoot)
                ++result;
        }
    }
    return result;
}

// Ends at FRoot, not null, when no ancestor qualifies, so callers have to compare with the root.
PNode TBaseTree::GetVisibleParent(PNode node, bool includeFiltered)
{
    if (!node)
        throw ETreeAssertion("Node must not be nil.");
    AssertNotRoot(node);
    PNode result = node->Parent;
    while (result != FRoot
           && !(FullyVisible(result) && (includeFiltered || !GetEffectivelyFiltered(result))))
        result = result->Parent;
    return result;
}

// The nodes in the given state in tree order; with resolve only the topmost
// ones (a listed node's subtree is skipped).
static TNodeArray collectInTreeOrder(TBaseTree &tree, TNodeState state, bool resolve, std::size_t hint)
{
    TNodeArray result;
    result.reserve(hint);
    PNode run = tree.GetFirstNoInit(false);
    while (run) {
        if (run->States.contains(state)) {
            result.push_back(run);
            // Goes on at the next sibling of the node or of its nearest ancestor that has one. If
            // A is listed and its child B has the state too, the walk continues with A's sibling C
            // and B is left out.
            if (resolve) {
                PNode next = nullptr;
                for (PNode up = run; up && up != tree.RootNode() && !next; up = up->Parent)
                    next = up->NextSibling;
                run = next;
                continue;
            }
        }
        run = tree.GetNextNoInit(run, false);
    }
    return result;
}

TNodeArray TBaseTree::GetSortedSelection(bool resolve)
{
    if (SelectedCount() <= 0)
        return {};
    // The selection store is ordered by address, so tree order needs this walk; the count just
    // sizes the result.
    return collectInTreeOrder(*this, vsSelected, resolve, std::size_t(SelectedCount()));
}

TNodeArray TBaseTree::GetSortedCutCopySet(bool resolve)
{
    return collectInTreeOrder(*this, vsCutOrCopy, resolve, 100);
}

// Visits node and its descendants, or the whole tree for a null node. Returns the node at which
// the callback set abort, null if the walk ran to its end. A node must have all the states in
// filter to be reported; an empty filter passes every node.
PNode TBaseTree::IterateSubtree(PNode node, const TNtGetNodeProc &callback, void *data,
                                TNodeStates filter, bool doInit, bool childNodesOnly)
{
    AssertNotRoot(node);
    // A callback may iterate again. The call that set tsIterating is the one that clears it, so an
    // inner call does not end the outer one's state.
    const bool wasIterating = FStates.contains(tsIterating);
    if (!wasIterating)
        DoStateChange(tsIterating);
    // A destructor does the clearing, so it also happens on an early return or when the callback
    // throws.
    struct Leave
    {
        TBaseTree *tree;
        bool wasIterating;
        ~Leave()
        {
            if (!wasIterating)
                tree->DoStateChange({}, tsIterating);
        }
    } leave{this, wasIterating};

    PNode stop = nullptr;
    PNode run;
    if (node) {
        if (doInit)
            InitIfNeeded(node);
        // Looked up once, before any callback runs; null means the subtree reaches the end of the
        // tree.
        stop = NextAfterSubtree(node);
        run = node;
    } else {
        run = GetFirstNoInit(false);
    }
    if (run && doInit)
        InitIfNeeded(run);
    if (run && childNodesOnly) {
        // Children may be announced but not yet created, so they are made before FirstChild is
        // tested.
        if (doInit && run->States.contains(vsHasChildren) && run->ChildCount == 0)
            InitChildren(run);
        run = run->FirstChild ? NextImpl(run, false, doInit) : nullptr;
    }
    bool abort = false;
    while (run && run != stop) {
        if (filter.empty() || run->States.containsAll(filter)) {
            callback(this, run, data, abort);
            if (abort)
                return run;
        }
        // The successor is taken after the callback, so run must still exist when the callback
        // returns.
        run = NextImpl(run, false, doInit);
    }
    return nullptr;
}

// ---- enumerations ----------------------------------------------------------------------------

TNtNodeEnumeration TBaseTree::MakeEnumeration(TNzNodeEnumerationMode mode, PNode node, bool cca,
                                              bool incl)
{
    // Stores the arguments without touching a node; the walk starts in begin(). CheckedNodes and
    // LevelNodes add their extra value afterwards.
    TNtNodeEnumeration e;
    e.FTree = this;
    e.FMode = mode;
    e.FNode = node;
    e.FConsiderChildrenAbove = cca;
    e.FIncludeFiltered = incl;
    return e;
}

TNtNodeEnumeration TBaseTree::Nodes(bool cca) { return MakeEnumeration(vneAll, nullptr, cca); }
TNtNodeEnumeration TBaseTree::ChildNodes(PNode node) { return MakeEnumeration(vneChild, node); }
TNtNodeEnumeration TBaseTree::CutCopyNodes(bool cca) { return MakeEnumeration(vneCutCopy, nullptr, cca); }
TNtNodeEnumeration TBaseTree::InitializedNodes(bool cca) { return MakeEnumeration(vneInitialized, nullptr, cca); }
TNtNodeEnumeration TBaseTree::LeafNodes() { return MakeEnumeration(vneLeaf); }
TNtNodeEnumeration TBaseTree::NoInitNodes(bool cca) { return MakeEnumeration(vneNoInit, nullptr, cca); }
TNtNodeEnumeration TBaseTree::SelectedNodes(bool cca) { return MakeEnumeration(vneSelected, nullptr, cca); }
TNtNodeEnumeration TBaseTree::VisibleNodes(PNode node, bool cca, bool incl)
{
    return MakeEnumeration(vneVisible, node, cca, incl);
}
TNtNodeEnumeration TBaseTree::VisibleChildNodes(PNode node, bool incl)
{
    return MakeEnumeration(vneVisibleChild, node, false, incl);
}
TNtNodeEnumeration TBaseTree::VisibleChildNoInitNodes(PNode node, bool incl)
{
    return MakeEnumeration(vneVisibleNoInitChild, node, false, incl);
}
TNtNodeEnumeration TBaseTree::VisibleNoInitNodes(PNode node, bool cca, bool incl)
{
    return MakeEnumeration(vneVisibleNoInit, node, cca, incl);
}
TNtNodeEnumeration TBaseTree::CheckedNodes(TCheckState state, bool cca)
{
    auto e = MakeEnumeration(vneChecked, nullptr, cca);
    e.FState = state;
    return e;
}
TNtNodeEnumeration TBaseTree::LevelNodes(uint32_t nodeLevel)
{
    auto e = MakeEnumeration(vneLevel);
    e.FNodeLevel = nodeLevel;
    return e;
}

// The iterator keeps a pointer to this enumeration, which must therefore outlive it. A range-based
// for over a returned enumeration takes care of that.
TNtNodeEnumeration::Iterator TNtNodeEnumeration::begin() const
{
    TBaseTree *t = FTree;
    const bool cca = FConsiderChildrenAbove;
    PNode first = nullptr;
    switch (FMode) {
    case vneAll: first = t->GetFirst(cca); break;
    case vneChecked: first = t->GetFirstChecked(FState, cca); break;
    case vneChild: first = FNode ? t->GetFirstChild(FNode) : nullptr; break;
    case vneCutCopy: first = t->GetFirstCutCopy(cca); break;
    case vneInitialized: first = t->GetFirstInitialized(cca); break;
    case vneLeaf: first = t->GetFirstLeaf(); break;
    case vneLevel: first = t->GetFirstLevel(FNodeLevel); break;
    case vneNoInit: first = t->GetFirstNoInit(cca); break;
    case vneSelected: first = t->GetFirstSelected(cca); break;
    case vneVisible: first = t->FirstVisibleImpl(FNode, cca, true, FIncludeFiltered); break;
    case vneVisibleChild: first = t->GetFirstVisibleChild(FNode, FIncludeFiltered); break;
    case vneVisibleNoInitChild: first = t->GetFirstVisibleChildNoInit(FNode, FIncludeFiltered); break;
    case vneVisibleNoInit: first = t->FirstVisibleImpl(FNode, cca, false, FIncludeFiltered); break;
    }
    return Iterator(this, first);
}

// Each case has to continue the walk that begin() started for the same mode, with the same flags,
// so a new mode needs an entry in both switches. The current node must still be in the tree at
// this point.
TNtNodeEnumeration::Iterator &TNtNodeEnumeration::Iterator::operator++()
{
    TBaseTree *t = m_e->FTree;
    const bool cca = m_e->FConsiderChildrenAbove;
    const bool incl = m_e->FIncludeFiltered;
    switch (m_e->FMode) {
    case vneAll: m_node = t->GetNext(m_node, cca); break;
    case vneChecked: m_node = t->GetNextChecked(m_node, m_e->FState, cca); break;
    case vneChild: m_node = t->GetNextSibling(m_node); break;
    case vneCutCopy: m_node = t->GetNextCutCopy(m_node, cca); break;
    case vneInitialized: m_node = t->GetNextInitialized(m_node, cca); break;
    case vneLeaf: m_node = t->GetNextLeaf(m_node); break;
    case vneLevel: m_node = t->GetNextLevel(m_node, m_e->FNodeLevel); break;
    case vneNoInit: m_node = t->GetNextNoInit(m_node, cca); break;
    case vneSelected: m_node = t->GetNextSelected(m_node, cca); break;
    case vneVisible: m_node = t->NextVisibleImpl(m_node, cca, true, incl); break;
    case vneVisibleChild: m_node = t->GetNextVisibleSibling(m_node, incl); break;
    case vneVisibleNoInitChild: m_node = t->GetNextVisibleSiblingNoInit(m_node, incl); break;
    case vneVisibleNoInit: m_node = t->NextVisibleImpl(m_node, cca, false, incl); break;
    }
    return *this;
}

} // namespace vq
