// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeControl.h"

namespace vq {

namespace {
// One cache entry stands for this many visible rows, so a position lookup walks at most about that
// far from the nearest entry. Trees with 2000 visible rows or fewer get no cache at all. With 4500
// rows there are three entries, at rows 0, 2000 and 4000.
constexpr uint32_t CacheThreshold = 2000;
} // namespace

// ---- expanding and collapsing ----------------------------------------------------

void TBaseTree::ToggleNode(PNode node)
{
    if (!node)
        throw ETreeAssertion("Node must not be nil.");
    // A handler called further down may toggle the same node again. The vsToggling mark turns that
    // inner call into a no-op, and a node under deletion is left alone too.
    if (node->States.intersects(TNodeStates{vsDeleting, vsToggling}))
        return;
    // Read before tsToggling is entered below, so that only the outermost toggle leaves that state
    // again.
    const bool wasToggling = FStates.contains(tsToggling);
    EndToggleAnimation();
    // A toggle inside another toggle (an ancestor opened on the way) is not
    // animated on its own.
    std::optional<TToggleStart> start = CaptureToggleStart(node, wasToggling);
    DoStateChange(tsToggling);
    node->States.include(vsToggling);
    struct Guard
    {
        TBaseTree *tree;
        PNode node;
        bool wasToggling;
        // Runs on every way out, including a refused expand or collapse and an exception from a
        // handler, so the node cannot stay locked by vsToggling.
        ~Guard()
        {
            node->States.exclude(vsToggling);
            if (!wasToggling)
                tree->DoStateChange({}, tsToggling);
        }
    } guard{this, node, wasToggling};

    bool allowed = false;
    if (node->States.contains(vsExpanded)) {
        if (!DoCollapsing(node))
            return;
        allowed = true;
        const bool fullyVisible = FullyVisible(node);
        // Counted while the node is still marked expanded. The expanding branch likewise sets
        // vsExpanded before it counts, so both directions add and subtract the same rows.
        const uint32_t visibleChildren = fullyVisible ? CountVisibleChildren(node) : 0;
        // With false the value is the new total rather than a difference: a 20 high node with
        // three visible 20 high children drops from 80 to 20, and a filtered node to 0.
        AdjustTotalHeight(node, GetEffectivelyFiltered(node) ? 0 : GetNodeHeight(node), false);
        if (fullyVisible)
            FVisibleCount -= visibleChildren;
        node->States.exclude(vsExpanded);
        DoCollapsed(node);
        if (AutoOptions().contains(toAutoFreeOnCollapse) && node->ChildCount > 0) {
            DeleteChildren(node);
            // The flag without any child nodes is what makes the next expand call InitChildren,
            // which brings the freed children back on demand.
            node->States.include(vsHasChildren);
        }
    } else {
        if (!DoExpanding(node))
            return;
        allowed = true;
        // Initialization comes first because vsHasChildren and ChildCount are read right after it.
        if (!node->States.contains(vsInitialized))
            InitNode(node);
        if (node->States.contains(vsHasChildren) && node->ChildCount == 0)
            InitChildren(node);
        // If there are still no children, the node is not marked expanded and DoExpanded is not
        // called. The code below then just repaints the node.
        if (node->ChildCount > 0) {
            int64_t heightDelta = 0;
            for (PNode child = node->FirstChild; child; child = child->NextSibling) {
                if (child->States.contains(vsVisible)) {
                    // Measured before TotalHeight is read, so that the sum uses the measured
                    // height. Hidden children are left out, as they are when InternalConnectNode
                    // adds to an expanded parent.
                    MeasureItemHeight(nullptr, child);
                    heightDelta += child->TotalHeight;
                }
            }
            node->States.include(vsExpanded);
            AdjustTotalHeight(node, heightDelta, true);
            if (FullyVisible(node))
                FVisibleCount += CountVisibleChildren(node);
            DoExpanded(node);
        }
    }
    if (allowed) {
        // The difference is signed: growing from 80 to 140 gives 60, and the collapse back gives
        // -60.
        if (start)
            start->Geometry.HeightDelta = int64_t(node->TotalHeight) - start->Geometry.TotalHeight;
        InvalidateCache();
        // Inside an update bracket only the range is kept current. The cache, scroll bars and
        // repaint are left to the last EndUpdate.
        if (FUpdateCount != 0) {
            UpdateVerticalRange();
        } else {
            ValidateCache();
            if (node->ChildCount > 0) {
                UpdateVerticalRange();
                if (start) {
                    ScrollAfterToggle(node, start->Geometry);
                } else {
                    UpdateScrollBars(true);
                    InvalidateToBottom(node);
                }
            } else {
                InvalidateNode(node);
            }
        }
        // Must come last, because InvalidateCache above ends any toggle animation that is running.
        if (start)
            StartToggleAnimation(node, std::move(*start));
    }
}

// ---- linking and unlinking -------------------------------------------------------

void TBaseTree::InternalConnectNode(PNode node, PNode destination, TBaseTree *target,
                                    TNtNodeAttachMode mode)
{
    // Stays null for amNoWhere, which skips all linking and counting below. Every other mode
    // dereferences the destination, and the two sibling modes also need it to have a parent.
    PNode parent = nullptr;
    switch (mode) {
    case amInsertBefore: {
        parent = destination->Parent;
        // The destination's old neighbour has to be copied before the destination is pointed at
        // the new node, otherwise the link to it is lost.
        node->PrevSibling = destination->PrevSibling;
        node->NextSibling = destination;
        destination->PrevSibling = node;
        if (node->PrevSibling)
            node->PrevSibling->NextSibling = node;
        else
            parent->FirstChild = node;
        // The node takes over the destination's index and the rest of the row moves up: inserted
        // before index 3, it becomes 3 and the old 3 and 4 become 4 and 5.
        node->Index = destination->Index;
        for (PNode run = destination; run; run = run->NextSibling)
            ++run->Index;
        break;
    }
    case amInsertAfter: {
        parent = destination->Parent;
        node->PrevSibling = destination;
        node->NextSibling = destination->NextSibling;
        destination->NextSibling = node;
        if (node->NextSibling)
            node->NextSibling->PrevSibling = node;
        else
            parent->LastChild = node;
        // Only the siblings behind the new node are renumbered; the destination keeps its index.
        node->Index = destination->Index + 1;
        for (PNode run = node->NextSibling; run; run = run->NextSibling)
            ++run->Index;
        break;
    }
    case amAddChildFirst: {
        parent = destination;
        node->PrevSibling = nullptr;
        node->NextSibling = destination->FirstChild;
        // A parent without children has no last child either, so the new node then becomes both
        // ends of the list.
        if (destination->FirstChild)
            destination->FirstChild->PrevSibling = node;
        else
            destination->LastChild = node;
        destination->FirstChild = node;
        node->Index = 0;
        for (PNode run = node->NextSibling; run; run = run->NextSibling)
            ++run->Index;
        break;
    }
    case amAddChildLast: {
        parent = destination;
        node->NextSibling = nullptr;
        node->PrevSibling = destination->LastChild;
        if (destination->LastChild) {
            destination->LastChild->NextSibling = node;
            // Appending needs no renumbering walk, since the index follows from the last child.
            node->Index = destination->LastChild->Index + 1;
        } else {
            destination->FirstChild = node;
            node->Index = 0;
        }
        destination->LastChild = node;
        break;
    }
    case amNoWhere:
        break;
    }
    if (parent) {
        // Parent has to be set before the visibility checks below, which judge the node at its new
        // place.
        node->Parent = parent;
        ++parent->ChildCount;
        parent->States.include(vsHasChildren);
        // The whole branch is added, not just one node. All totals go to the target tree, which
        // need not be the tree this method is called on.
        target->AdjustTotalCount(parent, node->TotalCount, true);
        // An expanded parent counts its visible children's heights whether or
        // not it is itself on screen (as the unlinking takes them off).
        if (parent->States.contains(vsExpanded) && node->States.contains(vsVisible))
            target->AdjustTotalHeight(parent, node->TotalHeight, true);
        // Rows count only when the node can be reached through expanded parents. The node's own
        // row is added separately because CountVisibleChildren covers only what lies beneath it.
        if (target->FullyVisible(node))
            target->FVisibleCount += target->CountVisibleChildren(node)
                                     + (target->GetEffectivelyVisible(node) ? 1 : 0);
    }
    // These states describe an operation in progress and must not travel with the node to its new
    // place. They are cleared for amNoWhere too.
    node->States -= TNodeStates{vsChecking, vsCutOrCopy, vsDeleting, vsClearing};
    if (mode != amNoWhere && parent != target->FRoot) {
        // One visible child is enough to clear the flag. A hidden child sets it only as the sole
        // child; with siblings present, the flag already tells their state and a further hidden
        // one changes nothing.
        if (target->GetEffectivelyVisible(node))
            parent->States.exclude(vsAllChildrenHidden);
        else if (parent->ChildCount == 1)
            parent->States.include(vsAllChildrenHidden);
    }
}

// Takes a node out of its parent's list and subtracts its branch from the counts and heights,
// mirroring InternalConnectNode. The node's own Parent and sibling pointers are not reset, so they
// still show the old place afterwards.
void TBaseTree::InternalDisconnectNode(PNode node, bool keepFocus, bool reindex)
{
    if (!node || node == FRoot)
        throw ETreeAssertion("Node must neither be nil nor the root node.");
    if (node == FFocusedNode && !keepFocus) {
        DoFocusNode(nullptr, false);
        DoFocusChange(FFocusedNode, FFocusedColumn);
    }
    if (node == FRangeAnchor)
        ResetRangeAnchor();
    PNode parent = node->Parent;
    if (parent != FRoot && !parent->States.contains(vsClearing)) {
        // Working out the flag for each removal would be wasteful in a bulk change, so EndUpdate
        // does it once for the whole tree.
        if (FUpdateCount > 0)
            DoStateChange(tsUpdateHiddenChildrenNeeded);
        else
            DetermineHiddenChildrenFlag(parent);
    }
    // A node marked vsDeleting stops here: its links, its parent's child count and the totals are
    // left as they are.
    if (node->States.contains(vsDeleting))
        return;
    node->States.exclude(vsChecking);
    --parent->ChildCount;
    // Taken before vsExpanded may be cleared below, since removing the last child would otherwise
    // leave its height in the parent's total.
    const bool adjustHeight = parent->States.contains(vsExpanded) && node->States.contains(vsVisible);
    // Judged before the parent may lose its expanded state below.
    const bool shown = FullyVisible(node);
    if (parent->ChildCount == 0) {
        parent->States -= TNodeStates{vsAllChildrenHidden, vsHasChildren};
        if (parent != FRoot)
            parent->States.exclude(vsExpanded);
    }
    AdjustTotalCount(parent, -int64_t(node->TotalCount), true);
    if (adjustHeight)
        AdjustTotalHeight(parent, -int64_t(node->TotalHeight), true);
    if (shown)
        FVisibleCount -= CountVisibleChildren(node) + (GetEffectivelyVisible(node) ? 1 : 0);
    if (node->PrevSibling)
        node->PrevSibling->NextSibling = node->NextSibling;
    else
        parent->FirstChild = node->NextSibling;
    if (node->NextSibling) {
        node->NextSibling->PrevSibling = node->PrevSibling;
        if (reindex) {
            // The followers close the gap: with index 2 removed, 3 and 4 become 2 and 3. Without
            // reindex they keep their old numbers, which still sort correctly but are no longer
            // consecutive.
            uint32_t index = node->Index;
            for (PNode run = node->NextSibling; run; run = run->NextSibling)
                run->Index = index++;
        }
    } else {
        parent->LastChild = node->PrevSibling;
    }
}

// ---- child counts -------------------------------------------------------------

void TBaseTree::SetChildCount(PNode node, uint32_t newCount)
{
    if (MiscOptions().contains(toReadOnly))
        return;
    if (!node)
        node = FRoot;
    if (newCount == 0) {
        DeleteChildren(node, true);
        node->States.exclude(vsAllChildrenHidden);
        return;
    }
    if (newCount == node->ChildCount)
        return;
    if (newCount > node->ChildCount) {
        // All nodes are made first and linked in one go, so the totals, the cache and the change
        // notice are handled once instead of per node.
        std::vector<PNode> made(newCount - node->ChildCount);
        for (PNode &child : made)
            child = MakeNewNode();
        AppendLooseNodes(node, made);
        return;
    }
    InterruptValidation();
    // Removing from the end leaves the indexes of the remaining children untouched.
    while (node->ChildCount > newCount)
        DeleteNode(node->LastChild, true);
    if (FUpdateCount == 0) {
        ValidateCache();
        UpdateScrollBars(true);
        Invalidate();
    }
    // The root is internal, so a change at the top level is reported with a null node.
    StructureChange(node == FRoot ? nullptr : node, crChildAdded);
}

// Links freshly made nodes behind the parent's last child, with null meaning the root. Each node
// is counted as a single visible row with its own NodeHeight, so it must have no children and must
// not be hidden. NextSibling is not written for the last one, so it has to be null already.
void TBaseTree::AppendLooseNodes(PNode parent, const std::vector<PNode> &nodes)
{
    if (!parent)
        parent = FRoot;
    if (nodes.empty())
        return;
    InterruptValidation();
    // Numbering goes on from the last child: after index 4 the new nodes get 5, 6 and so on.
    uint32_t index = parent->LastChild ? parent->LastChild->Index + 1 : 0;
    parent->States.include(vsHasChildren);
    parent->States -= TNodeStates{vsAllChildrenHidden, vsHeightMeasured};
    int64_t heights = 0;
    for (PNode child : nodes) {
        child->Index = index++;
        child->PrevSibling = parent->LastChild;
        child->Parent = parent;
        if (parent->LastChild)
            parent->LastChild->NextSibling = child;
        else
            parent->FirstChild = child;
        parent->LastChild = child;
        heights += child->NodeHeight;
    }
    const auto added = uint32_t(nodes.size());
    // A collapsed parent does not include its children's heights; they are added when ToggleNode
    // expands it.
    if (parent->States.contains(vsExpanded)) {
        AdjustTotalHeight(parent, heights, true);
        if (FullyVisible(parent))
            FVisibleCount += added;
    }
    AdjustTotalCount(parent, added, true);
    parent->ChildCount += added;
    // Inside an update bracket the sort is left to EndUpdate, which sorts the whole tree once.
    if (FUpdateCount == 0 && AutoOptions().contains(toAutoSort) && SortColumn() >= NoColumn)
        Sort(parent, SortColumn(), SortDirection(), true);
    InvalidateCache();
    if (FUpdateCount == 0) {
        ValidateCache();
        UpdateScrollBars(true);
        Invalidate();
    }
    StructureChange(parent == FRoot ? nullptr : parent, crChildAdded);
}

// ---- update bracket -------------------------------------------------------------

void TBaseTree::SetUpdateState(bool updating)
{
    // BeginUpdate calls this before raising the counter and EndUpdate after lowering it, so the
    // test for zero holds only for the outermost pair. Changing that order would leave redrawing
    // untouched.
    if (HandleAllocated() && FUpdateCount == 0)
        FHost->SetRedraw(!updating);
}

// Brackets nest, and only the outermost one switches redrawing off. The counter also rises during
// destruction, where the notifications are skipped, so that paired calls stay balanced.
void TBaseTree::BeginUpdate()
{
    if (!FDestroying) {
        if (FUpdateCount == 0) {
            DoUpdating(usBegin);
            SetUpdateState(true);
        } else {
            DoUpdating(usUpdate);
        }
    }
    ++FUpdateCount;
    DoStateChange(tsUpdating);
}

// Only the call that brings the counter to zero does the postponed work: hidden-children flags,
// selection, cache, pending notices, sorting and redrawing. An unpaired call cannot push the
// counter below zero.
void TBaseTree::EndUpdate()
{
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (FDestroying)
        return;
    if (FUpdateCount == 0 && FStates.contains(tsUpdating)) {
        if (FStates.contains(tsUpdateHiddenChildrenNeeded)) {
            DetermineHiddenChildrenFlagAllNodes();
            DoStateChange({}, tsUpdateHiddenChildrenNeeded);
        }
        DoStateChange({}, tsUpdating);
        PackSelection();
        InvalidateCache();
        ValidateCache();
        if (HandleAllocated())
            UpdateScrollBars(false);
        // Handlers may throw, but redrawing must be switched on again first. The first exception
        // is kept until then and a later one from sorting is dropped.
        std::exception_ptr pending;
        try {
            if (FStates.contains(tsStructureChangePending))
                DoStructureChange(FLastStructureChangeNode, FLastStructureChangeReason);
            if (FStates.contains(tsChangePending))
                DoChange(FLastChangedNode);
        } catch (...) {
            pending = std::current_exception();
        }
        // A separate try block, so that sorting takes place even if a change handler threw.
        try {
            if (AutoOptions().contains(toAutoSort))
                SortTree(SortColumn(), SortDirection(), true);
        } catch (...) {
            if (!pending)
                pending = std::current_exception();
        }
        SetUpdateState(false);
        if (HandleAllocated())
            Invalidate();
        if (pending)
            std::rethrow_exception(pending);
    }
    DoUpdating(FUpdateCount == 0 ? usEnd : usUpdate);
}

// Enters synchronous mode. The outermost call stops the timers and then delivers changes that were
// still pending, so nothing waits for a timer that no longer runs.
void TBaseTree::BeginSynch()
{
    if (!FDestroying) {
        if (FSynchUpdateCount == 0) {
            DoUpdating(usBeginSynch);
            for (TTreeTimer t : {ChangeTimer, StructureChangeTimer, ExpandTimer, EditTimer,
                                 HeaderTimer, ScrollTimer, SearchTimer})
                FHost->StopTimer(t);
            FLastSearchNode = nullptr;
            DoStateChange({}, TTreeStates{tsEditPending, tsScrollPending, tsScrolling,
                                          tsIncrementalSearching});
            if (FStates.contains(tsStructureChangePending))
                DoStructureChange(FLastStructureChangeNode, FLastStructureChangeReason);
            if (FStates.contains(tsChangePending))
                DoChange(FLastChangedNode);
        } else {
            DoUpdating(usSynch);
        }
    }
    ++FSynchUpdateCount;
    DoStateChange(tsSynchMode);
}

void TBaseTree::EndSynch()
{
    if (FSynchUpdateCount > 0)
        --FSynchUpdateCount;
    if (FDestroying)
        return;
    if (FSynchUpdateCount > 0) {
        DoUpdating(usSynch);
    } else {
        // The state is left before usEndSynch is sent, so a handler already sees the tree out of
        // synchronous mode.
        DoStateChange({}, tsSynchMode);
        DoUpdating(usEndSynch);
    }
}

// ---- position cache ---------------------------------------------------------------

void TBaseTree::InvalidateCache()
{
    // The rows changed: the picture the toggle animation moves is stale.
    EndToggleAnimation();
    // The first argument names the states to enter and the second those to leave. Lookups stop
    // using the old entries at once, and the rebuild is marked as due.
    DoStateChange(tsValidationNeeded, tsUseCache);
}

void TBaseTree::ValidateCache()
{
    InterruptValidation();
    FStartIndex = 0;
    // Queued: the cache is built when a position lookup first needs it.
    if (FStates.contains(tsValidationNeeded))
        DoStateChange({}, tsStopValidation);
}

// Stops the cache from being used but, unlike InvalidateCache, does not mark it for rebuilding.
void TBaseTree::InterruptValidation()
{
    DoStateChange(tsStopValidation, tsUseCache);
}

// Tells whether position lookups may use the cache, building it first if that is due. During an
// update the answer is false unless a valid cache exists, since the rows are still changing.
bool TBaseTree::EnsurePositionCache()
{
    if (FStates.contains(tsUseCache))
        return true;
    if (FUpdateCount > 0 || !FStates.contains(tsValidationNeeded))
        return false;
    // tsStopValidation has to go, or DoValidateCache would give up at its first check.
    DoStateChange(tsValidating, TTreeStates{tsUseCache, tsStopValidation});
    if (DoValidateCache())
        DoStateChange(tsUseCache, TTreeStates{tsStopValidation, tsValidating, tsValidationNeeded});
    else
        DoStateChange({}, TTreeStates{tsStopValidation, tsValidating});
    return FStates.contains(tsUseCache);
}

bool TBaseTree::DoValidateCache()
{
    FLastFound = {nullptr, 0};
    if (FStates.contains(tsStopValidation))
        return false;
    if (FStartIndex == 0)
        FPositionCache.clear();
    if (FVisibleCount <= CacheThreshold)
        return false;
    // Rounds up, so a partly filled last block gets an entry too: 4500 rows give 6499 / 2000 = 3,
    // and 4000 rows give 2.
    const std::size_t entries = (FVisibleCount + CacheThreshold - 1) / CacheThreshold;
    FPositionCache.assign(entries, TCacheEntry{nullptr, 0});
    FStartIndex = 0;
    std::size_t index = 0;
    uint32_t top = 0;
    uint32_t number = 0;
    PNode last = nullptr;
    bool stepped = false;
    for (PNode node = GetFirstVisibleNoInit(nullptr, true); node;
         node = GetNextVisibleNoInit(node, true)) {
        if (number % CacheThreshold == 0) {
            if (index == entries)
                break;
            // Stored before this node's height is added, so top is the node's upper edge. With
            // rows 20 high the entries lie at 0, 40000 and 80000.
            FPositionCache[index++] = TCacheEntry{node, top};
        }
        top += uint32_t(GetNodeHeight(node));
        ++number;
        last = node;
        stepped = true;
        if (index == entries && number % CacheThreshold == 0)
            break;
    }
    if (index < entries) {
        // The walk met fewer rows than FVisibleCount promised. The unfilled tail is cut off, as
        // its null nodes would make CompareNodePositions throw.
        FPositionCache.resize(index + 1);
        FPositionCache[index] = TCacheEntry{last, top};
    }
    if (stepped && MiscOptions().contains(toVariableNodeHeight))
        UpdateScrollBars(true);
    return stepped;
}

// Binary search for the last entry that is not behind the target. The predicate must be false for
// a leading run of entries and true for the rest; low ends on the first true one. With tops 0,
// 40000 and 80000, position 50000 ends with low at 2 and yields entry 1 and curPos 40000.
template <typename Before>
PNode TBaseTree::SearchPositionCache(Before before, uint32_t &curPos)
{
    int low = 0;
    int high = int(FPositionCache.size()) - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        if (before(FPositionCache[std::size_t(middle)]))
            high = middle - 1;
        else
            low = middle + 1;
    }
    // The cache is empty or the target lies ahead of its first entry, so there is no node to start
    // from.
    if (low == 0) {
        curPos = 0;
        return nullptr;
    }
    curPos = FPositionCache[std::size_t(low - 1)].AbsoluteTop;
    return FPositionCache[std::size_t(low - 1)].Node;
}

PNode TBaseTree::FindInPositionCache(uint32_t position, uint32_t &curPos)
{
    // The comparison is strict, so a position exactly on an entry's top finds that entry and not
    // the one before.
    return SearchPositionCache([position](const TCacheEntry &e) { return position < e.AbsoluteTop; },
                               curPos);
}

PNode TBaseTree::FindInPositionCache(PNode node, uint32_t &curPos)
{
    return SearchPositionCache(
        [this, node](const TCacheEntry &e) { return CompareNodePositions(e.Node, node, false) > 0; },
        curPos);
}

// Negative when node1 comes first, positive when node2 does, and 0 for the same node. By default
// an ancestor precedes its descendants; considerChildrenAbove together with toChildrenAbove
// reverses that.
int TBaseTree::CompareNodePositions(PNode node1, PNode node2, bool considerChildrenAbove)
{
    if (!node1 || !node2)
        throw ETreeAssertion("Nodes must never be nil.");
    if (node1 == node2)
        return 0;
    const bool childrenAbove = considerChildrenAbove && PaintOptions().contains(toChildrenAbove);
    if (HasAsParent(node1, node2))
        return childrenAbove ? -1 : 1;
    if (HasAsParent(node2, node1))
        return childrenAbove ? 1 : -1;
    uint32_t level1 = GetNodeLevel(node1);
    uint32_t level2 = GetNodeLevel(node2);
    // The deeper node climbs until both are on one level. Ancestors were dealt with above, so the
    // two cannot meet here.
    while (level1 > level2) {
        node1 = node1->Parent;
        --level1;
    }
    while (level2 > level1) {
        node2 = node2->Parent;
        --level2;
    }
    // Both climb in step until they are siblings, where Index decides. This relies on sibling
    // indexes rising along the list.
    while (node1->Parent != node2->Parent) {
        node1 = node1->Parent;
        node2 = node2->Parent;
    }
    // Widened to signed before subtracting, so that 2 against 5 gives -3 instead of wrapping
    // around.
    return int(int64_t(node1->Index) - int64_t(node2->Index));
}

// ---- host forwarding -----------------------------------------------------------------

void TBaseTree::Invalidate()
{
    FHost->Invalidate();
}

void TBaseTree::InvalidateNode(PNode node)
{
    FHost->InvalidateNode(node);
}

void TBaseTree::InvalidateToBottom(PNode node)
{
    FHost->InvalidateToBottom(node);
}

void TBaseTree::UpdateScrollBars(bool doRepaint)
{
    FHost->UpdateScrollBars(doRepaint);
}

void TBaseTree::SetIndent(int v)
{
    if (v == FIndent)
        return;
    FIndent = v;
    // Indentation affects the scroll bars as well as the picture. Inside an update both are left
    // to EndUpdate.
    if (FUpdateCount == 0) {
        UpdateScrollBars(true);
        Invalidate();
    }
}

void TBaseTree::SetMargin(int v)
{
    if (v != FMargin) {
        FMargin = v;
        Invalidate();
    }
}

void TBaseTree::SetTextMargin(int v)
{
    if (v != FTextMargin) {
        FTextMargin = v;
        Invalidate();
    }
}

void TBaseTree::SetAlignment(TTreeAlignment v)
{
    FAlignment = v;
    Invalidate();
}


} // namespace vq
