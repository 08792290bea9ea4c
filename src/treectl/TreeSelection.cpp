// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeControl.h"

#include <algorithm>

namespace vq {

namespace {

// Keeps selection, focus and check states. A selected node is recorded twice: by vsSelected in its
// States and by an entry in FSelection, which is sorted by address so it can be searched by
// halving. Bulk changes mark removed entries and gather new nodes in FTempNodeCache; PackSelection
// then closes the gaps before InternalAddToSelection merges the new nodes. Focus moves through
// DoFocusNode, whose callers compare the focus before and after to decide on the event. Check
// changes ask DoChecking first, then go through DoCheckClick to ChangeCheckState, which can spread
// to children and parent.
uintptr_t key(PNode node)
{
    return reinterpret_cast<uintptr_t>(node);
}

// Indexed by the current TCheckState, so the order of the pairs has to match the enum.
// BeginCheckClick uses this table for the pressed look.
constexpr TCheckState PressedState[] = {csUncheckedPressed, csUncheckedPressed, csCheckedPressed,
                                        csCheckedPressed,   csMixedPressed,     csMixedPressed};
// The way back for a cancelled click: csCheckedPressed becomes csCheckedNormal, and a normal state
// stays as it is.
constexpr TCheckState UnpressedState[] = {csUncheckedNormal, csUncheckedNormal, csCheckedNormal,
                                          csCheckedNormal,   csMixedNormal,     csMixedNormal};

bool isCheckBox(TCheckType t)
{
    return t == ctTriStateCheckBox || t == ctCheckBox;
}

// Calls f for every visible node from the earlier of the two to the later,
// both included.
template <typename F>
void forVisibleRange(TBaseTree &tree, PNode a, PNode b, F f)
{
    // Callers may pass the ends in either order; the walk below goes forward.
    if (tree.CompareNodePositions(a, b, true) > 0)
        std::swap(a, b);
    // Stops at b, or at the last visible node if b is not met on the way.
    for (PNode run = a; run; run = tree.GetNextVisible(run, true)) {
        f(run);
        if (run == b)
            break;
    }
}

} // namespace

// ---- the selection store ---------------------------------------------------------------

int TBaseTree::PackArray(TNodeArray &array, int count)
{
    // Moves the non-null entries to the front in their order and returns their number; {a, null,
    // b} gives 2 with a and b in front. The -1 for a count of 0 tells callers to leave their count
    // alone.
    if (count == 0)
        return -1;
    int target = 0;
    for (int i = 0; i < count; ++i) {
        if (array[std::size_t(i)])
            array[std::size_t(target++)] = array[std::size_t(i)];
    }
    return target;
}

int TBaseTree::PackArray(std::vector<TSelectionEntry> &array, int count)
{
    // Here a flag marks the gap instead of a null pointer: the address has to stay until packing,
    // or the search through the sorted store would lose its way.
    if (count == 0)
        return -1;
    int target = 0;
    for (int i = 0; i < count; ++i) {
        if (!array[std::size_t(i)].Removed)
            array[std::size_t(target++)] = array[std::size_t(i)];
    }
    return target;
}

void TBaseTree::PackSelection()
{
    // Nothing is marked and the vector is as long as the count, so the store is already tight.
    if (FMarkedSelectionCount == 0 && int(FSelection.size()) == FSelectionCount)
        return;
    const int packed = PackArray(FSelection, FSelectionCount);
    if (packed >= 0)
        FSelectionCount = packed;
    FSelection.resize(std::size_t(FSelectionCount));
    FMarkedSelectionCount = 0;
}

// Halving search by address. index receives the entry's position or, for a missing node, the place
// where it would belong: among 10, 20, 30 a search for 25 gives 2. A marked entry counts as not
// found although index points at it. Negative bounds stand for the whole store.
bool TBaseTree::FindNodeInSelection(PNode node, int &index, int lowBound, int highBound) const
{
    int low = lowBound < 0 ? 0 : lowBound;
    int high = highBound < 0 ? FSelectionCount - 1 : highBound;
    bool found = false;
    while (high >= low) {
        const int mid = (low + high) / 2;
        const PNode entry = FSelection[std::size_t(mid)].Node;
        if (key(entry) < key(node)) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (entry == node) {
                // With high now at mid - 1, this ends the loop and leaves index on the entry.
                low = mid;
                found = !FSelection[std::size_t(mid)].Removed;
            }
        }
    }
    index = low;
    return found;
}

// Flags the accepted nodes and merges them into the store; returns false if none was accepted.
// newItems is altered on the way: rejected nodes are dropped, the rest moved to the front and
// sorted by address. Repainting and Change are left to the caller.
bool TBaseTree::InternalAddToSelection(TNodeArray &newItems, int newLength, bool forceInsert)
{
    // Slots marked by earlier removals go first, so every address is in the
    // store at most once when the new ones are merged in.
    PackSelection();
    // This path skips the tests below, so the nodes passed must not be in the store yet; a
    // selected one would be entered twice.
    if (forceInsert) {
        for (int i = 0; i < newLength; ++i) {
            newItems[std::size_t(i)]->States.include(vsSelected);
            DoAddToSelection(newItems[std::size_t(i)]);
        }
    } else if (newLength > 0) {
        const bool levelConstrained = SelectionOptions().contains(toLevelSelectConstraint);
        // The first node of a fresh selection sets the level the others must match; -1, set by
        // ResetRangeAnchor, means no level yet.
        if (levelConstrained && FLastSelectionLevel == -1)
            FLastSelectionLevel = int(GetNodeLevel(newItems[0]));
        const bool siblingConstrained = SelectionOptions().contains(toSiblingSelectConstraint);
        // The parent of the anchor decides which siblings may join, so the test below needs an
        // anchor.
        if (siblingConstrained && !FRangeAnchor)
            FRangeAnchor = newItems[0];
        for (int i = 0; i < newLength; ++i) {
            PNode node = newItems[std::size_t(i)];
            // Testing vsSelected also catches a node listed twice in newItems: its first
            // occurrence has set the flag by then.
            if (node->States.intersects(TNodeStates{vsDisabled, vsSelected})
                || (levelConstrained && int(GetNodeLevel(node)) != FLastSelectionLevel)
                || (siblingConstrained && node->Parent != FRangeAnchor->Parent)) {
                newItems[std::size_t(i)] = nullptr;
                continue;
            }
            node->States.include(vsSelected);
            DoAddToSelection(node);
        }
    }
    const int packed = PackArray(newItems, newLength);
    if (packed >= 0)
        newLength = packed;
    if (newLength <= 0)
        return false;
    // Both runs must be in address order for the merge.
    std::sort(newItems.begin(), newItems.begin() + newLength,
              [](PNode a, PNode b) { return key(a) < key(b); });
    FSelection.resize(std::size_t(FSelectionCount + newLength));
    int i = FSelectionCount - 1;
    int j = newLength - 1;
    int k = FSelectionCount + newLength - 1;
    // Merges from the back, so no second array is needed and no entry is overwritten before it has
    // moved. With 10, 30 in the store and 20 new, 30 goes to slot 2 and 20 to slot 1; 10 is in
    // place already, which is why the loop can end with the new items.
    while (j >= 0) {
        if (i >= 0 && key(FSelection[std::size_t(i)].Node) > key(newItems[std::size_t(j)]))
            FSelection[std::size_t(k--)] = FSelection[std::size_t(i--)];
        else
            FSelection[std::size_t(k--)] = TSelectionEntry{newItems[std::size_t(j--)], false};
    }
    FSelectionCount += newLength;
    return true;
}

void TBaseTree::AddToSelection(PNode node)
{
    if (FSelectionLocked)
        return;
    if (!node)
        throw ETreeAssertion("Node must not be nil!");
    FSingletonNodeArray.assign(1, node);
    // A node that is disabled, already selected or ruled out by a constraint causes no repaint and
    // no Change.
    if (InternalAddToSelection(FSingletonNodeArray, 1, false)) {
        InvalidateNode(node);
        Change(node);
    }
}

void TBaseTree::AddToSelection(TNodeArray &newItems, int newLength, bool forceInsert)
{
    if (FSelectionLocked)
        return;
    const int before = FSelectionCount;
    if (InternalAddToSelection(newItems, newLength, forceInsert)) {
        // If exactly one node came in, it is at newItems[0] wherever it stood before, because the
        // array was packed. Otherwise Change gets null for a change of several nodes.
        if (FSelectionCount - before == 1) {
            InvalidateNode(newItems[0]);
            Change(newItems[0]);
        } else {
            Invalidate();
            Change(nullptr);
        }
    }
}

// Takes out a single node at once, without marking. The vector and FSelectionCount shrink
// together, which later insertions rely on.
void TBaseTree::RemoveFromSelection(PNode node)
{
    if (FSelectionLocked)
        return;
    if (!node)
        throw ETreeAssertion("Node must not be nil!");
    if (!node->States.contains(vsSelected))
        return;
    node->States.exclude(vsSelected);
    int index;
    if (FindNodeInSelection(node, index)) {
        FSelection.erase(FSelection.begin() + index);
        if (FSelectionCount > 0)
            --FSelectionCount;
    }
    if (SelectedCount() == 0)
        ResetRangeAnchor();
    DoRemoveFromSelection(node);
    Change(node);
}

// Marks the entry and leaves it in the store, so a run of removals does not shift the vector each
// time; the caller must call PackSelection when done. Nodes that are not selected are passed over,
// so whole ranges can be handed in.
void TBaseTree::InternalRemoveFromSelection(PNode node)
{
    int index;
    if (!FindNodeInSelection(node, index))
        return;
    node->States.exclude(vsSelected);
    FSelection[std::size_t(index)].Removed = true;
    ++FMarkedSelectionCount;
    DoRemoveFromSelection(node);
    AdviseChangeEvent(false, node, crIgnore);
}

void TBaseTree::InternalClearSelection()
{
    // Packing first keeps marked nodes, whose removal has been reported already, from being
    // reported again.
    PackSelection();
    while (FSelectionCount > 0) {
        // The count goes down before the handler runs, so it no longer includes the node being
        // removed.
        --FSelectionCount;
        PNode node = FSelection[std::size_t(FSelectionCount)].Node;
        node->States.exclude(vsSelected);
        DoRemoveFromSelection(node);
    }
    ResetRangeAnchor();
    FSelection.clear();
    DoStateChange({}, tsClearPending);
}

void TBaseTree::ClearSelection()
{
    if (FSelectionLocked || SelectedCount() == 0 || FDestroying)
        return;
    if (FUpdateCount == 0 && HandleAllocated() && FVisibleCount > 0)
        Invalidate();
    InternalClearSelection();
    Change(nullptr);
}

// Range selection starts afresh from the focused node, which may be null, and the next node added
// sets the level again.
void TBaseTree::ResetRangeAnchor()
{
    FRangeAnchor = FFocusedNode;
    FLastSelectionLevel = -1;
}

// FTempNodeCount, not the vector's size, says how many entries are valid; existing slots are
// reused before the vector grows.
void TBaseTree::InternalCacheNode(PNode node)
{
    if (FTempNodeCount < FTempNodeCache.size())
        FTempNodeCache[FTempNodeCount] = node;
    else
        FTempNodeCache.push_back(node);
    ++FTempNodeCount;
}

void TBaseTree::ClearTempCache()
{
    FTempNodeCache.clear();
    FTempNodeCount = 0;
}

void TBaseTree::SetSelected(PNode node, bool value)
{
    if (FSelectionLocked || !node || node == FRoot || value == node->States.contains(vsSelected))
        return;
    if (value) {
        // A disabled node cannot be selected, so nothing else may change either.
        if (node->States.contains(vsDisabled))
            return;
        // The first selected node becomes the anchor. Without toMultiSelect the old selection has
        // to go before the new node is added.
        if (SelectedCount() == 0)
            FRangeAnchor = node;
        else if (!SelectionOptions().contains(toMultiSelect))
            ClearSelection();
        AddToSelection(node);
        if (FFocusedColumn == NoColumn && MainColumn() >= 0)
            FFocusedColumn = MainColumn();
        // ClearSelection above resets the anchor to the focused node, which may be null.
        if (!FRangeAnchor)
            FRangeAnchor = node;
    } else {
        RemoveFromSelection(node);
        if (SelectedCount() == 0)
            ResetRangeAnchor();
    }
    if (FullyVisible(node) && !GetEffectivelyFiltered(node))
        InvalidateNode(node);
}

template <typename F>
void TBaseTree::ForEachNode(bool visibleOnly, bool init, F f)
{
    PNode run = visibleOnly ? FirstVisibleImpl(nullptr, true, init, false) : GetFirstNoInit(false);
    // The visible walk initialises its first node by itself; the full walk starts with
    // GetFirstNoInit, so that is done here.
    if (!visibleOnly && init)
        InitIfNeeded(run);
    while (run) {
        f(run);
        // The successor is looked up after f, so f may change the selection but must leave run in
        // the tree.
        run = visibleOnly ? NextVisibleImpl(run, true, init, false) : NextImpl(run, false, init);
    }
}

void TBaseTree::SelectAll(bool visibleOnly)
{
    if (FSelectionLocked || !SelectionOptions().contains(toMultiSelect))
        return;
    ClearTempCache();
    // The nodes are gathered first and added together, which gives one merge and one Change
    // instead of one per node. It also keeps the store unchanged during the walk.
    ForEachNode(visibleOnly, true, [this](PNode run) {
        if (!run->States.contains(vsSelected))
            InternalCacheNode(run);
    });
    AddToSelection(FTempNodeCache, int(FTempNodeCount), false);
    ClearTempCache();
    Invalidate();
}

void TBaseTree::InvertSelection(bool visibleOnly)
{
    if (FSelectionLocked || !SelectionOptions().contains(toMultiSelect))
        return;
    ClearTempCache();
    ForEachNode(visibleOnly, false, [this](PNode run) {
        if (run->States.contains(vsSelected))
            InternalRemoveFromSelection(run);
        else
            InternalCacheNode(run);
    });
    // Read before packing, while marked entries still count, so it tells whether anything was
    // selected at the start.
    const bool hadEntries = FSelectionCount > 0;
    // AddToSelection compares the count before and after, so marked entries must be gone by then.
    PackSelection();
    const bool cacheEmpty = FTempNodeCount == 0;
    if (!cacheEmpty)
        AddToSelection(FTempNodeCache, int(FTempNodeCount), false);
    ClearTempCache();
    Invalidate();
    // AddToSelection reports the change when it adds nodes; with nothing to add it is not called,
    // and the removals are reported here.
    if (hadEntries && cacheEmpty)
        Change(nullptr);
}

void TBaseTree::SelectNodes(PNode startNode, PNode endNode, bool addOnly)
{
    if (!endNode)
        throw ETreeAssertion("EndNode must not be nil!");
    if (FSelectionLocked)
        return;
    ClearTempCache();
    if (!startNode) {
        startNode = GetFirstVisible(nullptr, true);
    } else if (!FullyVisible(startNode)) {
        // A hidden start is replaced by the nearest visible node before it, or by the first
        // visible node if there is none.
        PNode previous = GetPreviousVisible(startNode, true);
        startNode = previous ? previous : GetFirstVisible(nullptr, true);
    }
    if (!startNode)
        return;
    // InternalClearSelection resets the anchor, so it is remembered here and put back at the end
    // if it is still selected. That way repeated range selections keep the same fixed end.
    PNode anchor = FRangeAnchor;
    if (!addOnly)
        InternalClearSelection();
    forVisibleRange(*this, startNode, endNode, [this](PNode run) { InternalCacheNode(run); });
    AddToSelection(FTempNodeCache, int(FTempNodeCount), false);
    ClearTempCache();
    int index;
    if (anchor && FindNodeInSelection(anchor, index))
        FRangeAnchor = anchor;
}

// Flips the nodes between two positions of a moving range end, leaving out the end nearer the
// anchor. With the anchor at row 3, going from row 5 to row 8 flips 6, 7 and 8; going back from 8
// to 5 flips the same three again.
void TBaseTree::ToggleSelection(PNode startNode, PNode endNode)
{
    if (FSelectionLocked)
        return;
    if (!endNode)
        throw ETreeAssertion("EndNode must not be nil!");
    if (!startNode)
        startNode = FRoot->FirstChild;
    else if (!FullyVisible(startNode))
        startNode = GetPreviousVisible(startNode, true);
    if (!startNode)
        return;
    const int order = CompareNodePositions(startNode, endNode, false);
    if (order == 0)
        return;
    ClearTempCache();
    PNode from = order < 0 ? startNode : endNode;
    // The inner walk goes forward, so the ends are put in tree order first.
    PNode to = order < 0 ? endNode : startNode;
    auto toggle = [this](PNode node) {
        if (node->States.contains(vsSelected))
            InternalRemoveFromSelection(node);
        else
            InternalCacheNode(node);
    };
    if (FRangeAnchor && CompareNodePositions(from, FRangeAnchor, false) < 0)
        toggle(from);
    for (PNode run = GetNextVisible(from, true); run && run != to; run = GetNextVisible(run, true))
        toggle(run);
    if (FRangeAnchor && CompareNodePositions(to, FRangeAnchor, false) > 0)
        toggle(to);
    PackSelection();
    // An unselected anchor is queued for selection. If toggle has queued it already, the second
    // entry is dropped by the vsSelected test in InternalAddToSelection.
    if (FRangeAnchor && !FRangeAnchor->States.contains(vsSelected))
        InternalCacheNode(FRangeAnchor);
    if (FTempNodeCount > 0)
        AddToSelection(FTempNodeCache, int(FTempNodeCount), false);
    ClearTempCache();
}

void TBaseTree::UnselectNodes(PNode startNode, PNode endNode)
{
    if (FSelectionLocked)
        return;
    if (!endNode)
        throw ETreeAssertion("EndNode must not be nil!");
    // A hidden start moves to the visible node before it; with no such node, or no start at all,
    // the range begins at the first top-level node.
    if (!startNode || !FullyVisible(startNode)) {
        PNode previous = startNode ? GetPreviousVisible(startNode, true) : nullptr;
        startNode = previous ? previous : FRoot->FirstChild;
    }
    if (!startNode)
        return;
    forVisibleRange(*this, startNode, endNode, [this](PNode run) { InternalRemoveFromSelection(run); });
    PackSelection();
}

void TBaseTree::HandleClickSelection(PNode /*lastFocused*/, PNode newNode, bool shift, bool ctrl,
                                     bool dragPending)
{
    // With both keys the range from the anchor is added to the selection; with Shift alone it
    // replaces the selection. Ctrl flips a single node. A plain click adds the node and makes it
    // the anchor, but clears nothing here.
    if (ctrl && shift) {
        SelectNodes(FRangeAnchor, newNode, true);
        Invalidate();
    } else if (ctrl) {
        // Under the sibling constraint the anchor stays, since its parent decides which nodes may
        // be selected.
        if (!SelectionOptions().contains(toSiblingSelectConstraint))
            FRangeAnchor = newNode;
        // While a drag may still begin, the flip is put off: the state is noted and the node's
        // selection stays as it is.
        if (dragPending) {
            DoStateChange(tsToggleFocusedSelection);
        } else if (newNode->States.contains(vsSelected)) {
            RemoveFromSelection(newNode);
        } else {
            AddToSelection(newNode);
        }
        Invalidate();
    } else if (shift) {
        if (!FRangeAnchor)
            FRangeAnchor = FRoot->FirstChild;
        if (FRangeAnchor) {
            SelectNodes(FRangeAnchor, newNode, false);
            Invalidate();
        }
    } else {
        if (!newNode->States.contains(vsSelected)) {
            AddToSelection(newNode);
            InvalidateNode(newNode);
        }
        FRangeAnchor = newNode;
    }
}

bool TBaseTree::IsMouseSelecting() const
{
    return FStates.intersects(TTreeStates{tsDrawSelPending, tsDrawSelecting});
}

// ---- focus ---------------------------------------------------------------------------------

void TBaseTree::SetFocusedNode(PNode value)
{
    // DoFocusNode can leave the focus unchanged, because an edit does not end or the change is
    // refused, so the event depends on the comparison and not on the call.
    PNode old = FFocusedNode;
    DoFocusNode(value, true);
    if (FFocusedNode != old)
        DoFocusChange(FFocusedNode, FFocusedColumn);
}

void TBaseTree::SetFocusedColumn(TColumnIndex value)
{
    // The node is passed as both old and new, which tells the handler that the column alone
    // changes.
    if (value == FFocusedColumn || !DoFocusChanging(FFocusedNode, FFocusedNode, FFocusedColumn, value))
        return;
    CancelEditNode();
    Invalidate();
    FFocusedColumn = value;
    if (FFocusedNode && !AutoOptions().contains(toDisableAutoscrollOnFocus))
        ScrollIntoView(FFocusedNode, SelectionOptions().contains(toCenterScrollIntoView), true);
    if (FDropTargetNode)
        InvalidateNode(FDropTargetNode);
    DoFocusChange(FFocusedNode, FFocusedColumn);
}

void TBaseTree::ColumnRemoved(TColumnIndex index, TColumnIndex focusedBefore)
{
    // Columns behind the removed one move down by one. With the focus on column 4, removing 2
    // gives 3, removing 6 leaves 4, and removing 4 gives NoColumn.
    if (index == NoColumn || focusedBefore == index)
        FFocusedColumn = NoColumn;
    else
        FFocusedColumn = focusedBefore > index ? focusedBefore - 1 : focusedBefore;
}

void TBaseTree::SetFocusedNodeAndColumn(PNode node, TColumnIndex column)
{
    const TColumnIndex oldColumn = FFocusedColumn;
    const bool differs = node != FFocusedNode || column != FFocusedColumn;
    // Set ahead of DoFocusNode, so that the question it asks and its scrolling see the new column.
    // If the focus does not end up on node, the old column is put back.
    FFocusedColumn = column;
    DoFocusNode(node, true);
    if (FFocusedNode == (node == FRoot ? nullptr : node)) {
        CancelEditNode();
        if (differs)
            DoFocusChange(FFocusedNode, FFocusedColumn);
    } else {
        FFocusedColumn = oldColumn;
    }
}

void TBaseTree::DoFocusNode(PNode node, bool ask)
{
    // An edit that will not end keeps the focus where it is.
    if (FStates.contains(tsEditing) && !EndEditNode())
        return;
    if (node == FRoot)
        node = nullptr;
    if (node != FFocusedNode
        && (!ask || DoFocusChanging(FFocusedNode, node, FFocusedColumn, FFocusedColumn))) {
        if (FFocusedNode) {
            // With toAutoExpand, moving from an expanded node to a sibling collapses the old one.
            // Moving into its own child does not, because the parents differ.
            if (AutoOptions().contains(toAutoExpand) && node && node->Parent == FFocusedNode->Parent
                && FFocusedNode->States.contains(vsExpanded))
                ToggleNode(FFocusedNode);
            else
                InvalidateNode(FFocusedNode);
        }
        FFocusedNode = node;
    }
    // Runs even if the focus did not move, so focusing the same node again still expands it under
    // toAutoExpand and scrolls it into view.
    if (FFocusedNode) {
        if (AutoOptions().contains(toAutoExpand) && !FFocusedNode->States.contains(vsExpanded))
            ToggleNode(FFocusedNode);
        InvalidateNode(FFocusedNode);
        if (FUpdateCount == 0 && !AutoOptions().contains(toDisableAutoscrollOnFocus)) {
            // No centring while a mouse button is held; the node would jump away from under the
            // pointer.
            const bool buttonDown = FStates.intersects(
                TTreeStates{tsLeftButtonDown, tsMiddleButtonDown, tsRightButtonDown});
            ScrollIntoView(FFocusedNode,
                           SelectionOptions().contains(toCenterScrollIntoView) && !buttonDown,
                           !SelectionOptions().contains(toFullRowSelect));
        }
    }
    if (SelectedCount() == 0)
        ResetRangeAnchor();
}

bool TBaseTree::DoFocusChanging(PNode oldNode, PNode newNode, TColumnIndex oldColumn,
                                TColumnIndex newColumn)
{
    return AskAllowed(OnFocusChanging, this, oldNode, newNode, oldColumn, newColumn);
}

void TBaseTree::DoFocusChange(PNode node, TColumnIndex column)
{
    if (OnFocusChanged)
        OnFocusChanged(this, node, column);
    if (FHost->HandleAllocated())
        NotifyAccessibleFocus(node);
}

void TBaseTree::DoAddToSelection(PNode node)
{
    if (OnAddToSelection)
        OnAddToSelection(this, node);
}

void TBaseTree::DoRemoveFromSelection(PNode node)
{
    if (OnRemoveFromSelection)
        OnRemoveFromSelection(this, node);
}

// ---- check states -------------------------------------------------------------------------

TCheckState TBaseTree::DetermineNextCheckState(TCheckType checkType, TCheckState checkState)
{
    // An unchecked or mixed box becomes checked, so a click never produces the mixed state. A
    // radio button can be checked but not unchecked by a click.
    switch (checkType) {
    case ctTriStateCheckBox:
    case ctCheckBox:
        return checkState == csCheckedNormal ? csUncheckedNormal : csCheckedNormal;
    case ctRadioButton:
        return csCheckedNormal;
    case ctButton:
        return csUncheckedNormal;
    default:
        return csMixedNormal;
    }
}

// Returns an index into the strips DrawCheckImage fills, or -1 without a check type. A given node
// overrides the other arguments. Examples: a hot checked box is 13 + 1 = 14, a pressed unchecked
// radio button 1 + 2 = 3, a disabled mixed box 17 + 3 = 20.
int TBaseTree::GetCheckImage(PNode node, TCheckType checkType, TCheckState checkState,
                             bool enabled) const
{
    bool hot = false;
    if (node) {
        checkType = node->CheckType;
        checkState = node->CheckState;
        enabled = !node->States.contains(vsDisabled) && FEnabled;
        hot = node == FCurrentHotNode;
    }
    if (checkType == ctNone)
        return -1;
    if (checkType == ctTriStateCheckBox)
        checkType = ctCheckBox;
    const bool pressed = checkState == csUncheckedPressed || checkState == csCheckedPressed
                         || checkState == csMixedPressed;
    const bool mixed = checkState == csMixedNormal || checkState == csMixedPressed;
    const bool checked = checkState == csCheckedNormal || checkState == csCheckedPressed;
    int base;
    // Tested before the type, so mixed has one group of images for whatever type the node has.
    if (mixed)
        base = 17;
    else if (checkType == ctButton)
        base = 21;
    else if (checkType == ctRadioButton)
        base = checked ? 5 : 1;
    else
        base = checked ? 13 : 9;
    // Disabled wins over pressed, and pressed over hot.
    if (!enabled)
        return base + 3;
    if (pressed)
        return base + 2;
    return base + (hot ? 1 : 0);
}

void TBaseTree::SetCheckType(PNode node, TCheckType value)
{
    if (!node || node == FRoot || node->CheckType == value)
        return;
    node->CheckType = value;
    InvalidateNode(node);
}

void TBaseTree::SetCheckState(PNode node, TCheckState value)
{
    if (!node || node == FRoot || node->CheckState == value || node->States.contains(vsDisabled))
        return;
    // value goes to DoChecking by reference, so the state applied is the one it holds after the
    // question.
    if (DoChecking(node, value))
        DoCheckClick(node, value);
}

bool TBaseTree::DoChecking(PNode node, TCheckState &newState)
{
    // A read-only tree refuses without asking the handler.
    if (MiscOptions().contains(toReadOnly))
        return false;
    bool allowed = true;
    if (OnChecking)
        OnChecking(this, node, newState, allowed);
    return allowed;
}

// Does not ask for permission; callers have done that through DoChecking.
void TBaseTree::DoCheckClick(PNode node, TCheckState newState)
{
    if (ChangeCheckState(node, newState))
        DoChecked(node);
}

void TBaseTree::DoChecked(PNode node)
{
    if (OnChecked)
        OnChecked(this, node);
    FHost->NotifyAccessibleStateChange();
}

// Sets a node's state, first spreading it to the children and afterwards to the parent. vsChecking
// marks nodes whose change is in progress, so a child does not climb back into the parent that is
// just changing it, and a handler cannot start the same change again.
bool TBaseTree::ChangeCheckState(PNode node, TCheckState value)
{
    if (node->States.contains(vsChecking))
        return false;
    node->States.include(vsChecking);
    InitIfNeeded(node);
    // Nested calls share the state: the outermost sets it, and the last Leave to run clears it,
    // also when a handler throws.
    if (FCheckPropagationCount == 0)
        DoStateChange(tsCheckPropagation);
    ++FCheckPropagationCount;
    struct Leave
    {
        TBaseTree *tree;
        PNode node;
        ~Leave()
        {
            node->States.exclude(vsChecking);
            if (--tree->FCheckPropagationCount == 0)
                tree->DoStateChange({}, tsCheckPropagation);
        }
    } leave{this, node};

    const bool tracking = AutoOptions().contains(toAutoTristateTracking);
    if (node->CheckType == ctTriStateCheckBox && tracking
        && (value == csCheckedNormal || value == csUncheckedNormal) && node->ChildCount > 0) {
        int unchecked = 0, checked = 0, mixed = 0;
        for (PNode child = node->FirstChild; child; child = child->NextSibling) {
            if (!isCheckBox(child->CheckType))
                continue;
            // A child may be disabled or its change refused, so its state is read back and counted
            // instead of assumed.
            SetCheckState(child, value);
            switch (child->CheckState) {
            case csUncheckedNormal: ++unchecked; break;
            case csCheckedNormal: ++checked; break;
            case csMixedNormal: ++mixed; break;
            default: break;
            }
        }
        // Children that did not follow show in the node: if two of three become checked and a
        // disabled one stays unchecked, the node turns mixed.
        if (mixed > 0)
            value = csMixedNormal;
        else if (checked > 0)
            value = unchecked > 0 ? csMixedNormal : csCheckedNormal;
    }
    if (node->CheckType == ctRadioButton && value == csCheckedNormal) {
        // The loop clears node itself too, so its own state must be set after it. The siblings
        // change without events of their own.
        for (PNode run = node->Parent->FirstChild; run; run = run->NextSibling) {
            if (run->CheckType == ctRadioButton)
                run->CheckState = csUncheckedNormal;
        }
        Invalidate();
    }
    node->CheckState = value;
    bool result = true;
    PNode parent = node->Parent;
    InitIfNeeded(parent);
    // A parent that is changing its children works out its state itself, so it is not called back
    // from here.
    if (tracking && !parent->States.intersects(TNodeStates{vsChecking, vsDisabled})
        && isCheckBox(node->CheckType) && parent != FRoot && parent->CheckType == ctTriStateCheckBox)
        result = CheckParentCheckState(node, value);
    InvalidateNode(node);
    return result;
}

bool TBaseTree::CheckParentCheckState(PNode node, TCheckState newCheckState)
{
    PNode parent = node->Parent;
    int count = 0, checked = 0;
    bool mixed = false;
    for (PNode run = parent->FirstChild; run; run = run->NextSibling) {
        if (!isCheckBox(run->CheckType))
            continue;
        // For node the new state counts, whatever its field holds at this moment.
        const TCheckState state = run == node ? newCheckState : run->CheckState;
        ++count;
        if (state == csCheckedNormal || state == csCheckedPressed)
            ++checked;
        if (state == csMixedNormal)
            mixed = true;
    }
    TCheckState parentState;
    // Of three boxes, one checked gives mixed, three give checked and none gives unchecked; a
    // single mixed child is enough for mixed.
    if (mixed || (checked > 0 && checked < count))
        parentState = csMixedNormal;
    else if (checked == count && count > 0)
        parentState = csCheckedNormal;
    else
        parentState = csUncheckedNormal;
    if (!DoChecking(parent, parentState))
        return false;
    // This climbs on to the grandparent in the same way. Going down again, SetCheckState returns
    // at once for children already in that state.
    DoCheckClick(parent, parentState);
    return true;
}

uint32_t TBaseTree::CheckedCount()
{
    uint32_t count = 0;
    // Walks the nodes on each call; a box held down is in a pressed state and is not counted.
    for (PNode run = GetFirstChecked(csCheckedNormal); run; run = GetNextChecked(run, csCheckedNormal))
        ++count;
    return count;
}

void TBaseTree::ClearChecked()
{
    for (PNode run = FRoot->FirstChild; run; run = GetNextNoInit(run, false)) {
        // Going through SetCheckState means that disabled nodes, and nodes whose change is
        // refused, keep their state.
        if (run->CheckState != csUncheckedNormal)
            SetCheckState(run, csUncheckedNormal);
    }
}

bool TBaseTree::BeginCheckClick(PNode node, bool byMouse)
{
    if (!node || FStates.intersects(TTreeStates{tsMouseCheckPending, tsKeyCheckPending}))
        return false;
    // Worked out before the pressed look is stored: from csCheckedPressed the result would be
    // checked again instead of unchecked.
    TCheckState next = DetermineNextCheckState(node->CheckType, node->CheckState);
    // Permission is asked at the start of the click, so EndCheckClick applies FPendingCheckState
    // without asking again.
    if (!DoChecking(node, next))
        return false;
    DoStateChange(byMouse ? tsMouseCheckPending : tsKeyCheckPending);
    FCheckNode = node;
    FPendingCheckState = next;
    node->CheckState = PressedState[node->CheckState];
    InvalidateNode(node);
    return true;
}

void TBaseTree::EndCheckClick(bool apply)
{
    PNode node = FCheckNode;
    if (!node)
        return;
    // Cleared before any event is raised, so a handler that ends the click again finds nothing
    // pending.
    FCheckNode = nullptr;
    DoStateChange({}, TTreeStates{tsMouseCheckPending, tsKeyCheckPending});
    if (apply)
        DoCheckClick(node, FPendingCheckState);
    else
        node->CheckState = UnpressedState[node->CheckState];
    InvalidateNode(node);
}

} // namespace vq
