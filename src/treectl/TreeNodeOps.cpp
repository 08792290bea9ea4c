// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeControl.h"

#include <QBuffer>

#include <cstring>

namespace vq {

namespace {

// Carries out the structural edits of a tree: adding, deleting, copying, moving, resetting,
// expanding and collapsing nodes. An edit changes the links first, then marks the position cache
// stale, and refreshes scroll bars and display only while FUpdateCount is zero, so a bracketed
// batch does not refresh at each step. DeleteNode and DeleteChildren call each other down a
// subtree, and vsClearing on the parent tells DeleteNode that DeleteChildren does the closing
// work. Copies, and moves between trees, write the nodes to a memory stream and read them back as
// new nodes of the target tree.
constexpr int NodeStreamVersion = 2;

// The tree that receives a copy or move, with the target and mode made
// concrete: no target means this tree's root, and a root target takes
// children instead of siblings.
TBaseTree *transferTarget(TBaseTree *self, PNode &target, TNtNodeAttachMode &mode)
{
    // Stays self only for a missing target; a given target may belong to another tree, so its
    // owner is looked up.
    TBaseTree *targetTree = self;
    if (!target) {
        target = self->RootNode();
        mode = amAddChildFirst;
    } else {
        targetTree = TBaseTree::OwnerTreeOfNode(target);
    }
    // The root has no siblings. Before becomes first child and after becomes last child, which
    // keeps the side the caller asked for.
    if (target == targetTree->RootNode()) {
        if (mode == amInsertBefore)
            mode = amAddChildFirst;
        else if (mode == amInsertAfter)
            mode = amAddChildLast;
    }
    return targetTree;
}

} // namespace

// Stores the pointer value itself, not what it points to, at the start of the node's data area.
// The vsInitialUserData mark set at the end is what SortAfterAddition reads to tell a filled new
// node from an empty one. A null pointer leaves both the area and the mark untouched.
static void storeInitialUserData(TBaseTree *tree, int nodeDataSize, PNode node, void *userData)
{
    if (!userData)
        return;
    // The data area must hold a whole pointer: where pointers take 8 bytes, a size of 4 throws and
    // a size of 8 passes.
    if (nodeDataSize < int(sizeof(void *)))
        throw ETreeError("Cannot set initial user data because there is not enough user data space allocated.",
                         2008);
    void *area = tree->GetNodeData(node);
    std::memcpy(area, &userData, sizeof(userData));
    node->States.include(vsInitialUserData);
}

void TBaseTree::SortAfterAddition(PNode parent, PNode added)
{
    // The sort compares initialised nodes, but the caller fills a new node's
    // record only after the addition returns: OnInitNode would see it empty.
    // So the new node waits, unless it came with its data.
    for (PNode run = parent->FirstChild; run; run = run->NextSibling)
        if (run != added || run->States.contains(vsInitialUserData))
            InitIfNeeded(run);
    Sort(parent, SortColumn(), SortDirection(), false);
}

// Grows the parent's child count by one through SetChildCount and then picks up the new node as
// LastChild. A null parent means the root, and a read-only tree gives nullptr.
PNode TBaseTree::AddChild(PNode parent, void *userData)
{
    if (MiscOptions().contains(toReadOnly))
        return nullptr;
    CancelEditNode();
    if (!parent)
        parent = FRoot;
    if (!parent->States.contains(vsInitialized))
        InitNode(parent);
    // While the count is raised, work that waits for a zero count is held back until the user data
    // is stored. The catch block lowers it again, so a failing SetChildCount does not leave the
    // tree stuck in an update.
    ++FUpdateCount;
    try {
        SetChildCount(parent, parent->ChildCount + 1);
    } catch (...) {
        --FUpdateCount;
        throw;
    }
    --FUpdateCount;
    parent->States.exclude(vsAllChildrenHidden);
    PNode result = parent->LastChild;
    storeInitialUserData(this, FNodeDataSize, result, userData);
    InvalidateCache();
    if (FUpdateCount == 0) {
        ValidateCache();
        // The root is an internal node, so a change directly below it is reported with nullptr.
        if (FStates.contains(tsStructureChangePending))
            StructureChange(parent == FRoot ? nullptr : parent, crChildAdded);
        if (AutoOptions().contains(toAutoSort) && SortColumn() >= NoColumn)
            SortAfterAddition(parent, result);
        InvalidateToBottom(parent);
        UpdateScrollBars(true);
    }
    return result;
}

// Creates a single node and links it relative to the given one; a null node means the root. With
// amNoWhere it returns before anything is created.
PNode TBaseTree::InsertNode(PNode node, TNtNodeAttachMode mode, void *userData)
{
    if (mode == amNoWhere)
        return nullptr;
    CancelEditNode();
    if (!node)
        node = FRoot;
    PNode result = MakeNewNode();
    // The same conversion as in transferTarget, because nothing can stand beside the root.
    if (node == FRoot) {
        if (mode == amInsertBefore)
            mode = amAddChildFirst;
        else if (mode == amInsertAfter)
            mode = amAddChildLast;
    }
    // Only a node that becomes the parent has to be initialised; one that merely marks a sibling
    // position is left as it is.
    if ((mode == amAddChildFirst || mode == amAddChildLast) && !node->States.contains(vsInitialized))
        InitNode(node);
    InternalConnectNode(result, node, this, mode);
    storeInitialUserData(this, FNodeDataSize, result, userData);
    if (FUpdateCount == 0) {
        // The list to sort is the one that received the node: for the sibling modes that is the
        // list of node's parent, otherwise node's own children.
        if (AutoOptions().contains(toAutoSort) && SortColumn() >= NoColumn)
            SortAfterAddition(mode == amInsertBefore || mode == amInsertAfter ? node->Parent : node, result);
        UpdateScrollBars(true);
        // Inserted before node, the new row pushes node down, so repainting starts at the new row;
        // in the other modes it starts at node.
        InvalidateToBottom(mode == amInsertBefore ? result : node);
    }
    StructureChange(result, crNodeAdded);
    return result;
}

// Deletes a node with its whole subtree. If the parent carries vsClearing, the call comes from
// DeleteChildren, which does the reporting, cache and scroll bar work once for all children, so
// those steps are skipped here.
void TBaseTree::DeleteNode(PNode node, bool reindex)
{
    if (!node || node == FRoot || MiscOptions().contains(toReadOnly))
        return;
    if (FStates.contains(tsIterating))
        throw ETreeAssertion("Deleting nodes during tree iteration leads to invalid pointers.");
    PNode parent = node->Parent;
    const bool parentClearing = parent->States.contains(vsClearing);
    // Reported before anything is unlinked, while the child is still in its place in the tree.
    if (!parentClearing)
        StructureChange(parent == FRoot ? nullptr : parent, crChildDeleted);
    // Kept to notice whether the later scroll bar update moves the view; if it does, the whole
    // window has to be repainted.
    const int oldX = FOffsetX;
    const int oldY = FOffsetY;
    if (node->States.contains(vsSelected)) {
        if (FUpdateCount > 0) {
            InternalRemoveFromSelection(node);
        } else {
            // Remembers whether the mode was already on, so that the guard does not switch off a
            // mode that a caller had set.
            const bool wasSynch = FStates.contains(tsSynchMode);
            DoStateChange(tsSynchMode);
            Finally restore{[&] {
                if (!wasSynch)
                    DoStateChange({}, tsSynchMode);
            }};
            RemoveFromSelection(node);
        }
        if (FUpdateCount == 0)
            InvalidateToBottom(parent);
    }
    if (FStates.contains(tsHint))
        DoStateChange({}, tsHint);
    if (!parentClearing)
        InterruptValidation();
    // Holds the first exception from deleting the children or freeing the node. It is thrown again
    // only at the end, after the node is unlinked and the parent's bookkeeping is complete.
    std::exception_ptr pending;
    try {
        DeleteChildren(node, false);
    } catch (...) {
        pending = std::current_exception();
    }
    // Unlinking works on the node's own links, so it has to come before DoFreeNode.
    InternalDisconnectNode(node, false, reindex);
    try {
        DoFreeNode(node);
    } catch (...) {
        if (!pending)
            pending = std::current_exception();
    }
    if (!parentClearing) {
        DetermineHiddenChildrenFlag(parent);
        InvalidateCache();
        if (FUpdateCount == 0) {
            ValidateCache();
            UpdateScrollBars(true);
            if (oldX != FOffsetX || oldY != FOffsetY)
                Invalidate();
        }
    }
    if (pending)
        std::rethrow_exception(pending);
}

// Deletes the children from last to first and resets the node's counts and heights. With
// resetHasChildren false a set vsHasChildren survives, which marks a node whose children can be
// created again: MoveTo, for instance, calls InitChildren on such a target.
void TBaseTree::DeleteChildren(PNode node, bool resetHasChildren)
{
    if (!node || node->ChildCount == 0 || MiscOptions().contains(toReadOnly))
        return;
    if (FStates.contains(tsIterating))
        throw ETreeAssertion("Deleting nodes during tree iteration leads to invalid pointers.");
    const int oldX = FOffsetX;
    const int oldY = FOffsetY;
    std::exception_ptr pending;
    // With the count above zero the nested DeleteNode calls skip their own refresh. The guard
    // lowers it when the block ends, also after an exception, so the test for zero further down
    // sees the caller's value.
    ++FUpdateCount;
    {
        Finally lower{[&] { --FUpdateCount; }};
        InterruptValidation();
        // Worked out before the loop, because vsExpanded is cleared afterwards. Children of the
        // root need no expanded parent to be on screen.
        const bool onScreen = node == FRoot
                              || (FullyVisible(node) && node->States.contains(vsExpanded));
        node->States.include(vsClearing);
        PNode child = node->LastChild;
        while (child) {
            // Counts only the direct children; the nested DeleteChildren call for each child deals
            // with the level below.
            if (onScreen && GetEffectivelyVisible(child))
                --FVisibleCount;
            // Makes the nested DeleteChildren set the child's totals directly instead of going
            // through the Adjust methods, since the child itself is about to go.
            child->States.include(vsDeleting);
            // Read now, because the child is gone after DeleteNode.
            PNode previous = child->PrevSibling;
            if (previous)
                previous->NextSibling = nullptr;
            // A failing OnFreeNode must not leave freed children linked.
            try {
                DeleteNode(child, true);
            } catch (...) {
                if (!pending)
                    pending = std::current_exception();
            }
            child = previous;
        }
        node->States.exclude(vsClearing);
        if (resetHasChildren)
            node->States.exclude(vsHasChildren);
        if (node != FRoot)
            node->States.exclude(vsExpanded);
        node->ChildCount = 0;
        // A total count of 1 stands for the node itself. For the root that means an empty tree,
        // which is why FullExpand and FullCollapse return when it is below 2.
        if (node == FRoot || node->States.contains(vsDeleting)) {
            node->TotalHeight = node == FRoot ? FDefaultNodeHeight
                                              : node->NodeHeight + FDefaultNodeHeight;
            node->TotalCount = 1;
        } else {
            // The last argument false passes a new total rather than a difference. A filtered node
            // adds no height of its own, hence 0.
            AdjustTotalHeight(node, GetEffectivelyFiltered(node) ? 0 : node->NodeHeight, false);
            AdjustTotalCount(node, 1, false);
        }
        node->FirstChild = nullptr;
        node->LastChild = nullptr;
    }
    InvalidateCache();
    if (FUpdateCount == 0) {
        PackSelection();
        ValidateCache();
        UpdateScrollBars(true);
        // If the view has moved, every row has shifted; otherwise only the rows from node
        // downwards can look different.
        if (oldX != FOffsetX || oldY != FOffsetY)
            Invalidate();
        else
            InvalidateToBottom(node);
    }
    StructureChange(node == FRoot ? nullptr : node, crChildDeleted);
    if (pending)
        std::rethrow_exception(pending);
}

// Works from the end of the sorted selection, inside one update bracket.
void TBaseTree::DeleteSelectedNodes()
{
    if (FSelectionCount == 0 || MiscOptions().contains(toReadOnly))
        return;
    BeginUpdate();
    Finally end{[&] { EndUpdate(); }};
    TNodeArray nodes = GetSortedSelection(true);
    // Siblings are reindexed only with the last deletion in a run under the same parent. For A1,
    // A2, B1 with parents A, A and B, B1 is deleted with true, A2 with false, and A1 after the
    // loop with true. The loop stops at index 1 because it reads the entry before; with one entry
    // or none it does not run.
    for (std::size_t i = nodes.size(); i-- > 1;)
        DeleteNode(nodes[i], nodes[i]->Parent != nodes[i - 1]->Parent);
    if (!nodes.empty())
        DeleteNode(nodes[0], true);
}

// The common start of Clear and TakeAllNodes: background validation, editing and a pending cut or
// copy must end before the nodes they may refer to are gone.
void TBaseTree::BeginClearing()
{
    InterruptValidation();
    CancelEditNode();
    if (FStates.intersects(TTreeStates{tsCutPending, tsCopyPending})) {
        // Only our own data: what another tree or program put there since stays.
        if (OwnsClipboard())
            FHost->ClearClipboard();
        DoStateChange({}, TTreeStates{tsCutPending, tsCopyPending});
    }
}

// Empties the tree and scrolls back to the origin. A read-only tree refuses, unless it is being
// destroyed.
void TBaseTree::Clear()
{
    if (MiscOptions().contains(toReadOnly) && !FDestroying)
        return;
    BeginUpdate();
    Finally end{[&] { EndUpdate(); }};
    BeginClearing();
    ClearSelection();
    // These pointers are dropped before DeleteChildren frees the nodes, so none of them is left
    // pointing at a freed node.
    FFocusedNode = nullptr;
    FCurrentHotNode = nullptr;
    FDropTargetNode = nullptr;
    FLastChangedNode = nullptr;
    FRangeAnchor = nullptr;
    FCheckNode = nullptr;
    FLastSearchNode = nullptr;
    DeleteChildren(FRoot, true);
    FOffsetX = 0;
    FOffsetY = 0;
    FEffectiveOffsetX = 0;
}

// Detaches all nodes in one step, without visiting or freeing them, and returns the first
// top-level node; the others follow through NextSibling. The caller has to deal with the nodes
// from then on. Their own fields, Parent included, are not changed here. A read-only or empty tree
// gives nullptr.
PNode TBaseTree::TakeAllNodes()
{
    if (MiscOptions().contains(toReadOnly) || FRoot->ChildCount == 0)
        return nullptr;
    if (FStates.contains(tsIterating))
        throw ETreeAssertion("Deleting nodes during tree iteration leads to invalid pointers.");
    BeginUpdate();
    Finally end{[&] { EndUpdate(); }};
    BeginClearing();
    // The selected nodes go with their marks: only a handler told of each
    // one leaving the selection makes the tree visit them.
    if (OnRemoveFromSelection)
        ClearSelection();
    // If ClearSelection has not emptied the list already, it is dropped as a whole, and a single
    // Change(nullptr) reports it however many nodes were selected.
    if (SelectedCount() > 0) {
        FSelection.clear();
        FSelectionCount = 0;
        FMarkedSelectionCount = 0;
        DoStateChange({}, tsClearPending);
        Change(nullptr);
    }
    // What points at a node, as freeing each would have let go of it.
    FFocusedNode = nullptr;
    FCurrentHotNode = nullptr;
    FDropTargetNode = nullptr;
    FLastChangedNode = nullptr;
    FRangeAnchor = nullptr;
    FLastSelectionLevel = -1;
    FLastSearchNode = nullptr;
    FLastStructureChangeNode = nullptr;
    FDragSelection.clear();
    ClearTempCache();
    // The tracking states make sense only together with this node, so pointer and states are
    // cleared as a pair; the check node below is treated alike.
    if (FHeightTrackNode) {
        FHeightTrackNode = nullptr;
        DoStateChange({}, TTreeStates{tsNodeHeightTracking, tsNodeHeightTrackPending});
    }
    if (FCheckNode) {
        FCheckNode = nullptr;
        DoStateChange({}, TTreeStates{tsMouseCheckPending, tsKeyCheckPending});
    }
    if (FStates.contains(tsHint))
        DoStateChange({}, tsHint);
    // The root lets go of its children as DeleteChildren leaves it.
    const PNode taken = FRoot->FirstChild;
    FRoot->FirstChild = nullptr;
    FRoot->LastChild = nullptr;
    FRoot->ChildCount = 0;
    FRoot->TotalCount = 1;
    FRoot->TotalHeight = FDefaultNodeHeight;
    // Matches DeleteChildren with resetHasChildren set to true, as Clear calls it.
    FRoot->States.exclude(vsHasChildren);
    FVisibleCount = 0;
    InvalidateCache();
    StructureChange(nullptr, crChildDeleted);
    FOffsetX = 0;
    FOffsetY = 0;
    FEffectiveOffsetX = 0;
    return taken;
}

// Copies and moves travel through the node stream, also between trees.
void TBaseTree::WriteForTransfer(QIODevice &stream, PNode source, bool childrenOnly)
{
    // Opened for both directions, because the caller reads from the same buffer that is filled
    // here.
    stream.open(QIODevice::ReadWrite);
    // Each child becomes a record of its own, and the reading loops create one top-level node for
    // each record.
    if (childrenOnly) {
        for (PNode child = source->FirstChild; child; child = child->NextSibling)
            WriteNode(stream, child);
    } else {
        WriteNode(stream, source);
    }
    // Back to the start, since the callers read from the current position up to the size of the
    // stream.
    stream.seek(0);
}

// Passes the other tree's root as target, so a sibling mode ends up as a child mode in
// transferTarget.
PNode TBaseTree::CopyTo(PNode source, TBaseTree *tree, TNtNodeAttachMode mode, bool childrenOnly)
{
    return CopyTo(source, tree->RootNode(), mode, childrenOnly);
}

// Copies a node, or only its children, into the tree that owns the target. Returns the copy read
// last, or nullptr if that one was refused; with childrenOnly it returns the target, which is the
// root if none was given.
PNode TBaseTree::CopyTo(PNode source, PNode target, TNtNodeAttachMode mode, bool childrenOnly)
{
    if (source && OwnerTreeOfNode(source) != this)
        throw ETreeAssertion("The source tree must contain the source node.");
    if (mode == amNoWhere || !source || source == FRoot)
        return nullptr;
    TBaseTree *targetTree = transferTarget(this, target, mode);
    if (targetTree->MiscOptions().contains(toReadOnly))
        return nullptr;
    QBuffer stream;
    WriteForTransfer(stream, source, childrenOnly);
    PNode result = nullptr;
    {
        targetTree->BeginUpdate();
        Finally end{[&] { targetTree->EndUpdate(); }};
        // Every copy is linked first, then filled from the stream, and only then is OnNodeCopying
        // asked. The handler therefore sees a complete node in its new place, and a refusal
        // deletes it again.
        while (stream.pos() < stream.size()) {
            PNode node = targetTree->MakeNewNode();
            targetTree->InternalConnectNode(node, target, targetTree, mode);
            targetTree->InternalAddFromStream(stream, NodeStreamVersion, node);
            if (targetTree->DoNodeCopying(node, target == targetTree->FRoot ? nullptr : target)) {
                targetTree->DoNodeCopied(node);
                result = node;
            } else {
                targetTree->DeleteNode(node, true);
                result = nullptr;
            }
        }
    }
    targetTree->InvalidateCache();
    // The bracket above has closed by now, so the count is zero here unless the caller has an
    // update of its own open.
    if (targetTree->FUpdateCount == 0) {
        targetTree->ValidateCache();
        targetTree->UpdateScrollBars(true);
        targetTree->Invalidate();
    }
    StructureChange(source, crNodeCopied);
    return childrenOnly ? target : result;
}

void TBaseTree::MoveTo(PNode source, TBaseTree *tree, TNtNodeAttachMode mode, bool childrenOnly)
{
    MoveTo(source, tree->RootNode(), mode, childrenOnly);
}

// Within one tree the same nodes are relinked, so pointers to them stay valid. Into another tree
// new nodes are read from a stream and the old ones deleted, so pointers to the old nodes must not
// be used afterwards.
void TBaseTree::MoveTo(PNode source, PNode target, TNtNodeAttachMode mode, bool childrenOnly)
{
    if (source && OwnerTreeOfNode(source) != this)
        throw ETreeAssertion("The source tree must contain the source node.");
    // A node cannot move relative to itself, but its children can be taken out and placed before
    // or after it, so that case goes on.
    if (!(source != target
          || (childrenOnly && (mode == amInsertBefore || mode == amInsertAfter))))
        return;
    if (mode == amNoWhere || !source || source == FRoot || MiscOptions().contains(toReadOnly))
        return;
    TBaseTree *targetTree = transferTarget(this, target, mode);
    if (!target->States.contains(vsInitialized))
        targetTree->InitNode(target);
    // A target that announces children but has none yet gets them first, so the moved nodes are
    // placed among them.
    if (target->States.contains(vsHasChildren) && target->ChildCount == 0)
        targetTree->InitChildren(target);
    PNode reportedTarget = target == targetTree->FRoot ? nullptr : target;
    // Asked once for the source, even if several children are moved.
    bool allowed = DoNodeMoving(source, reportedTarget);
    if (allowed) {
        if (targetTree == this) {
            // Linking a node below one of its own descendants would cut the branch off from the
            // root and close it into a loop.
            if (source != target && HasAsParent(target, source))
                throw ETreeError("Target node cannot be a child node of the node to be moved.", 2001);
            if (!childrenOnly) {
                InternalDisconnectNode(source, true, true);
                InternalConnectNode(source, target, this, mode);
                DoNodeMoved(source);
            } else {
                // Added in front one by one, the children go last to first so
                // that they keep their order.
                const bool backwards = mode == amAddChildFirst;
                // With children 1, 2, 3 and amAddChildFirst, 3 is put in front first, then 2, then
                // 1, which gives 1, 2, 3 again.
                for (PNode child = backwards ? source->LastChild : source->FirstChild; child;) {
                    // Read before the child is unlinked, because connecting it elsewhere rewrites
                    // its sibling links.
                    PNode following = backwards ? child->PrevSibling : child->NextSibling;
                    InternalDisconnectNode(child, true, false);
                    InternalConnectNode(child, target, this, mode);
                    DoNodeMoved(child);
                    child = following;
                }
            }
        } else {
            QBuffer stream;
            WriteForTransfer(stream, source, childrenOnly);
            {
                targetTree->BeginUpdate();
                Finally end{[&] { targetTree->EndUpdate(); }};
                while (stream.pos() < stream.size()) {
                    PNode node = targetTree->MakeNewNode();
                    targetTree->InternalConnectNode(node, target, targetTree, mode);
                    targetTree->InternalAddFromStream(stream, NodeStreamVersion, node);
                    DoNodeMoved(node);
                }
            }
            // The source nodes are deleted only after the target has read everything, so an
            // exception while reading leaves them in place.
            BeginUpdate();
            Finally end{[&] { EndUpdate(); }};
            if (childrenOnly)
                DeleteChildren(source, false);
            else
                DeleteNode(source, true);
        }
    }
    InvalidateCache();
    if (FUpdateCount == 0 && allowed) {
        ValidateCache();
        UpdateScrollBars(true);
        Invalidate();
        if (targetTree != this)
            targetTree->Invalidate();
    }
    // After a move to another tree the source node may be gone; report it
    // only while it still belongs to this tree.
    StructureChange(targetTree == this || childrenOnly ? source : nullptr, crNodeMoved);
}

// Runs InitNode again even if the node is already initialised. Together with ReinitChildren it
// covers the whole subtree when recursive is true. The root is skipped here, but ReinitChildren
// accepts it.
void TBaseTree::ReinitNode(PNode node, bool recursive)
{
    if (!node || node == FRoot)
        return;
    node->States -= TNodeStates{vsChecking, vsCutOrCopy, vsDeleting, vsHeightMeasured};
    InitNode(node);
    if (recursive)
        ReinitChildren(node, true);
}

// Treats null as the root. With recursive false only the direct children are initialised again,
// not those below them.
void TBaseTree::ReinitChildren(PNode node, bool recursive)
{
    if (!node)
        node = FRoot;
    InitChildren(node);
    for (PNode child = node->FirstChild; child; child = child->NextSibling)
        ReinitNode(child, recursive);
}

// Puts a node back into its uninitialised state without its children, while the node itself stays
// in the tree. Null or the root clears the whole tree instead.
void TBaseTree::ResetNode(PNode node)
{
    DoCancelEdit();
    if (!node || node == FRoot) {
        Clear();
        return;
    }
    // The handler is told first, while the node still has its children and states.
    DoReset(node);
    DeleteChildren(node, false);
    node->States -= TNodeStates{vsInitialized, vsChecking,    vsCutOrCopy,     vsDeleting,
                                vsExpanded,    vsHasChildren, vsHeightMeasured};
    InvalidateNode(node);
}

// Climbs from the node until it or an ancestor has a next sibling. If A holds A1 and A2 and is
// followed by B, then A2 has none, A has B, and B is returned. For B itself the climb reaches the
// root and gives nullptr.
PNode TBaseTree::NextAfterSubtree(PNode node) const
{
    for (PNode run = node; run && run != FRoot; run = run->Parent) {
        if (run->NextSibling)
            return run->NextSibling;
    }
    return nullptr;
}

// Expands a subtree, or the whole tree for null or the root, by walking forward in tree order.
// Children that appear when a node is expanded are reached by the same walk.
void TBaseTree::FullExpand(PNode node)
{
    if (FRoot->TotalCount < 2)
        return;
    DoStateChange(tsExpanding);
    BeginUpdate();
    Finally end{[&] {
        EndUpdate();
        DoStateChange({}, tsExpanding);
    }};
    PNode run;
    PNode stop = nullptr;
    if (!node || node == FRoot) {
        run = FRoot->FirstChild;
    } else {
        run = node;
        // Lies outside the subtree, so expanding the nodes in between does not change it.
        stop = NextAfterSubtree(node);
    }
    // The first node does not come out of GetNext, so it is initialised here.
    if (run && !run->States.contains(vsInitialized))
        InitNode(run);
    while (run && run != stop) {
        if (!run->States.contains(vsExpanded))
            ToggleNode(run);
        run = GetNext(run, false);
    }
}

// Walks backwards from the last visible node, so inner nodes are collapsed before the nodes that
// contain them. A given node ends the loop and is collapsed last.
void TBaseTree::FullCollapse(PNode node)
{
    if (FRoot->TotalCount < 2)
        return;
    if (node == FRoot)
        node = nullptr;
    DoStateChange(tsCollapsing);
    BeginUpdate();
    Finally end{[&] {
        EndUpdate();
        DoStateChange({}, tsCollapsing);
    }};
    auto collapse = [this](PNode n) {
        // ToggleNode flips the state, so a node that is already collapsed must not reach it or it
        // would open.
        if (n->States.containsAll(TNodeStates{vsExpanded, vsHasChildren}))
            ToggleNode(n);
    };
    for (PNode run = GetLastVisibleNoInit(node, true, false); run && run != node;
         run = GetPreviousNoInit(run, true))
        collapse(run);
    if (node)
        collapse(node);
}

// The answer decides whether MoveTo changes anything; a null target stands for the root.
bool TBaseTree::DoNodeMoving(PNode node, PNode target)
{
    return AskAllowed(OnNodeMoving, this, node, target);
}

void TBaseTree::DoNodeMoved(PNode node)
{
    if (OnNodeMoved)
        OnNodeMoved(this, node);
}

// Asked when the copy already exists in this tree; on a refusal CopyTo deletes it.
bool TBaseTree::DoNodeCopying(PNode node, PNode target)
{
    return AskAllowed(OnNodeCopying, this, node, target);
}

void TBaseTree::DoNodeCopied(PNode node)
{
    if (OnNodeCopied)
        OnNodeCopied(this, node);
}

void TBaseTree::DoReset(PNode node)
{
    if (OnResetNode)
        OnResetNode(this, node);
}

} // namespace vq
