// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeControl.h"

namespace vq {

// ---- the basic walk orders ---------------------------------------------------------

PNode TBaseTree::ChildImpl(PNode node, bool init, bool last)
{
    // A null node stands for the root, so callers can ask for the top-level children without
    // having access to FRoot.
    if (!node)
        node = FRoot;
    // The node is initialised first because vsHasChildren is read right after. That flag together
    // with a ChildCount of 0 means children are announced but not yet created, so InitChildren
    // must run before the child pointers below are read.
    if (init) {
        InitIfNeeded(node);
        if (node->States.contains(vsHasChildren) && node->ChildCount == 0)
            InitChildren(node);
    }
    PNode result = last ? node->LastChild : node->FirstChild;
    if (init)
        InitIfNeeded(result);
    return result;
}

// Gives the successor of node in one of two orders. For A with children A1 and A2, followed by B,
// the children-above order is A1, A2, A, B and the normal order is A, A1, A2, B. With init off,
// only nodes that already exist are reached.
PNode TBaseTree::NextImpl(PNode node, bool considerChildrenAbove, bool init)
{
    if (!node)
        return nullptr;
    // The root is a hidden anchor and not a position in either order, so it may not be used as a
    // starting point.
    AssertNotRoot(node);
    if (ChildrenAboveOrder(considerChildrenAbove)) {
        PNode result = node->NextSibling;
        if (result) {
            // A sibling's subtree comes before the sibling itself, so the walk drops along first
            // children to the deepest one. From A, with B holding B1 and B1 holding B1a, the
            // result is B1a.
            for (PNode child = FirstChildImpl(result, init); child; child = FirstChildImpl(child, init))
                result = child;
            if (init)
                InitIfNeeded(result);
        } else {
            // The last sibling is followed by its parent, whose children have now all been passed.
            // A top-level node ends the walk, since the root must not be returned.
            result = node->Parent == FRoot ? nullptr : node->Parent;
        }
        return result;
    }
    // Children must exist before FirstChild is tested, otherwise an unpopulated node would be
    // treated as a leaf and its subtree skipped.
    if (init && node->States.contains(vsHasChildren) && node->ChildCount == 0)
        InitChildren(node);
    PNode result = node->FirstChild ? node->FirstChild : NextAfterSubtree(node);
    if (init)
        InitIfNeeded(result);
    return result;
}

// Mirrors NextImpl: in either order it undoes one forward step, and it returns null in front of
// the first node.
PNode TBaseTree::PreviousImpl(PNode node, bool considerChildrenAbove, bool init)
{
    if (!node)
        return nullptr;
    AssertNotRoot(node);
    PNode result = nullptr;
    if (ChildrenAboveOrder(considerChildrenAbove)) {
        // With children above, the node just before a parent is its last child, so no deeper
        // descent is needed here.
        result = LastChildImpl(node, init);
        if (!result) {
            // A childless node is preceded by the previous sibling of the nearest ancestor-or-self
            // that has one. With A, then B holding B1 holding B1a, the step back from B1a climbs
            // past B1 and B and yields A. Reaching the root without a hit means node was the
            // first.
            for (PNode run = node; run && run != FRoot; run = run->Parent) {
                if (run->PrevSibling) {
                    result = run->PrevSibling;
                    break;
                }
            }
        }
    } else if (node->PrevSibling) {
        result = node->PrevSibling;
        if (init)
            InitIfNeeded(result);
        // The predecessor is the deepest last descendant of the previous sibling, not the sibling
        // itself, unless that sibling has no children.
        for (PNode child = LastChildImpl(result, init); child; child = LastChildImpl(child, init))
            result = child;
    } else {
        result = node->Parent == FRoot ? nullptr : node->Parent;
    }
    if (init)
        InitIfNeeded(result);
    return result;
}

// Finds the last node below node, never node itself, so a childless node gives null. A null node
// covers the whole tree.
PNode TBaseTree::LastImpl(PNode node, bool considerChildrenAbove, bool init)
{
    if (!node)
        node = FRoot;
    // A parent follows its children in this order, so the last direct child is already the end of
    // the subtree.
    if (ChildrenAboveOrder(considerChildrenAbove))
        return LastChildImpl(node, init);
    PNode result = nullptr;
    for (PNode run = LastChildImpl(node, init); run; run = LastChildImpl(run, init))
        result = run;
    return result;
}

PNode TBaseTree::GetFirst(bool considerChildrenAbove)
{
    if (ChildrenAboveOrder(considerChildrenAbove)) {
        PNode result = nullptr;
        // The first node in this order is the end of the chain of first children. Passing true
        // creates children on the way down, so the chain can grow while it is followed.
        for (PNode run = FirstChildImpl(FRoot, true); run; run = FirstChildImpl(run, true))
            result = run;
        return result;
    }
    PNode result = FRoot->FirstChild;
    InitIfNeeded(result);
    return result;
}

PNode TBaseTree::GetFirstNoInit(bool considerChildrenAbove)
{
    if (ChildrenAboveOrder(considerChildrenAbove)) {
        if (!FRoot->States.contains(vsHasChildren))
            return nullptr;
        PNode result = nullptr;
        for (PNode run = FRoot->FirstChild; run; run = run->FirstChild)
            result = run;
        return result;
    }
    return FRoot->FirstChild;
}

// The plain variants initialise nodes and create children as they walk, which can populate large
// parts of the tree. The NoInit variants follow existing links only and miss children that have
// not been created.
PNode TBaseTree::GetNext(PNode node, bool cca) { return NextImpl(node, cca, true); }
PNode TBaseTree::GetNextNoInit(PNode node, bool cca) { return NextImpl(node, cca, false); }
PNode TBaseTree::GetPrevious(PNode node, bool cca) { return PreviousImpl(node, cca, true); }
PNode TBaseTree::GetPreviousNoInit(PNode node, bool cca) { return PreviousImpl(node, cca, false); }
PNode TBaseTree::GetLast(PNode node, bool cca) { return LastImpl(node, cca, true); }
PNode TBaseTree::GetLastNoInit(PNode node, bool cca) { return LastImpl(node, cca, false); }
PNode TBaseTree::GetFirstChild(PNode node) { return FirstChildImpl(node, true); }
// Reads the link directly, so a node whose children are announced but not yet created gives null
// here.
PNode TBaseTree::GetFirstChildNoInit(PNode node) { return (node ? node : FRoot)->FirstChild; }
PNode TBaseTree::GetLastChild(PNode node) { return LastChildImpl(node, true); }
PNode TBaseTree::GetLastChildNoInit(PNode node) { return (node ? node : FRoot)->LastChild; }

// Shared forward search. An inclusive search tests start itself, an exclusive one begins with its
// successor. It walks without initialising, so testing many nodes does not populate the tree, and
// a null start gives null.
template <typename Pred>
PNode TBaseTree::FindForward(PNode start, bool inclusive, bool cca, Pred pred)
{
    PNode run = inclusive ? start : NextImpl(start, cca, false);
    while (run && !pred(run))
        run = NextImpl(run, cca, false);
    return run;
}

// Backward counterpart of FindForward, with the same treatment of inclusive and null starts.
template <typename Pred>
PNode TBaseTree::FindBackward(PNode start, bool inclusive, bool cca, Pred pred)
{
    PNode run = inclusive ? start : PreviousImpl(start, cca, false);
    while (run && !pred(run))
        run = PreviousImpl(run, cca, false);
    return run;
}

namespace {
bool isInitialized(PNode n)
{
    return n->States.contains(vsInitialized);
}
bool isSelected(PNode n)
{
    return n->States.contains(vsSelected);
}
bool isCutCopy(PNode n)
{
    return n->States.contains(vsCutOrCopy);
}
} // namespace

PNode TBaseTree::GetFirstInitialized(bool cca)
{
    return FindForward(GetFirstNoInit(cca), true, cca, isInitialized);
}

// A null node gives null here, unlike the selection, check and cut/copy searches, which then start
// from the end of the tree that suits their direction.
PNode TBaseTree::GetNextInitialized(PNode node, bool cca)
{
    return FindForward(node, false, cca, isInitialized);
}

PNode TBaseTree::GetPreviousInitialized(PNode node, bool cca)
{
    return FindBackward(node, false, cca, isInitialized);
}

PNode TBaseTree::GetLastInitialized(PNode node, bool cca)
{
    return FindBackward(GetLastNoInit(node, cca), true, cca, isInitialized);
}

PNode TBaseTree::GetFirstSelected(bool cca)
{
    // Without a selection the search would visit every existing node for nothing.
    if (FSelectionCount <= 0)
        return nullptr;
    PNode result = FindForward(GetFirstNoInit(cca), true, cca, isSelected);
    // Only the node handed out is initialised. The nodes passed over during the search stay as
    // they were.
    InitIfNeeded(result);
    return result;
}

PNode TBaseTree::GetNextSelected(PNode node, bool cca)
{
    if (FSelectionCount <= 0)
        return nullptr;
    // A null node restarts from the first node and tests it too, while a given node is excluded so
    // that repeated calls make progress.
    PNode result = node ? FindForward(node, false, cca, isSelected)
                        : FindForward(GetFirstNoInit(cca), true, cca, isSelected);
    InitIfNeeded(result);
    return result;
}

PNode TBaseTree::GetPreviousSelected(PNode node, bool cca)
{
    if (FSelectionCount <= 0)
        return nullptr;
    // With a null node the search begins at the last node of the whole tree and includes it.
    PNode result = node ? FindBackward(node, false, cca, isSelected)
                        : FindBackward(GetLastNoInit(nullptr, cca), true, cca, isSelected);
    InitIfNeeded(result);
    return result;
}

PNode TBaseTree::GetFirstChecked(TCheckState state, bool cca)
{
    // The null node makes GetNextChecked start at the first node and include it.
    return GetNextChecked(nullptr, state, cca);
}

PNode TBaseTree::GetNextChecked(PNode node, TCheckState state, bool cca)
{
    auto checked = [state](PNode n) { return n->CheckState == state; };
    PNode result = node ? FindForward(node, false, cca, checked)
                        : FindForward(GetFirstNoInit(cca), true, cca, checked);
    InitIfNeeded(result);
    return result;
}

PNode TBaseTree::GetPreviousChecked(PNode node, TCheckState state, bool cca)
{
    auto checked = [state](PNode n) { return n->CheckState == state; };
    PNode result = node ? FindBackward(node, false, cca, checked)
                        : FindBackward(GetLastNoInit(nullptr, cca), true, cca, checked);
    InitIfNeeded(result);
    return result;
}

PNode TBaseTree::GetFirstCutCopy(bool cca)
{
    return GetNextCutCopy(nullptr, cca);
}

PNode TBaseTree::GetNextCutCopy(PNode node, bool cca)
{
    // Unless a cut or copy is pending the search is skipped, and vsCutOrCopy flags on nodes are
    // not looked at.
    if (!FStates.intersects(TTreeStates{tsCutPending, tsCopyPending}))
        return nullptr;
    PNode result = node ? FindForward(node, false, cca, isCutCopy)
                        : FindForward(GetFirstNoInit(cca), true, cca, isCutCopy);
    InitIfNeeded(result);
    return result;
}

PNode TBaseTree::GetPreviousCutCopy(PNode node, bool cca)
{
    if (!FStates.intersects(TTreeStates{tsCutPending, tsCopyPending}))
        return nullptr;
    PNode result = node ? FindBackward(node, false, cca, isCutCopy)
                        : FindBackward(GetLastNoInit(nullptr, cca), true, cca, isCutCopy);
    InitIfNeeded(result);
    return result;
}

// The leaf searches use the initialising walk because vsHasChildren decides what counts as a leaf.
// They therefore create the children of the nodes they pass.
PNode TBaseTree::GetFirstLeaf()
{
    PNode run = GetFirst(false);
    while (run && run->States.contains(vsHasChildren))
        run = GetNext(run, false);
    return run;
}

PNode TBaseTree::GetNextLeaf(PNode node)
{
    PNode run = GetNext(node, false);
    while (run && run->States.contains(vsHasChildren))
        run = GetNext(run, false);
    return run;
}

PNode TBaseTree::GetPreviousLeaf(PNode node)
{
    PNode run = GetPrevious(node, false);
    while (run && run->States.contains(vsHasChildren))
        run = GetPrevious(run, false);
    return run;
}

// The level searches walk existing nodes only, so a level whose nodes have not been created yet is
// not found. The match alone is initialised.
PNode TBaseTree::GetFirstLevel(uint32_t nodeLevel)
{
    PNode run = GetFirstNoInit(false);
    while (run && GetNodeLevel(run) != nodeLevel)
        run = GetNextNoInit(run, false);
    InitIfNeeded(run);
    return run;
}

PNode TBaseTree::GetNextLevel(PNode node, uint32_t nodeLevel)
{
    PNode run = GetNextNoInit(node, false);
    while (run && GetNodeLevel(run) != nodeLevel)
        run = GetNextNoInit(run, false);
    InitIfNeeded(run);
    return run;
}

PNode TBaseTree::GetPreviousLevel(PNode node, uint32_t nodeLevel)
{
    PNode run = GetPreviousNoInit(node, false);
    while (run && GetNodeLevel(run) != nodeLevel)
        run = GetPreviousNoInit(run, false);
    InitIfNeeded(run);
    return run;
}

PNode TBaseTree::GetNextSibling(PNode node)
{
    PNode result = node ? node->NextSibling : nullptr;
    InitIfNeeded(result);
    return result;
}

PNode TBaseTree::GetPreviousSibling(PNode node)
{
    PNode result = node ? node->PrevSibling : nullptr;
    InitIfNeeded(result);
    return result;
}

// ---- visible nodes ---------------------------------------------------------------------

bool TBaseTree::AcceptVisible(PNode node, bool includeFiltered, bool init)
{
    // Initialisation comes before the tests so that they see the states it leaves behind.
    if (init)
        InitIfNeeded(node);
    // A top-level node has no ancestors that could hide it. Deeper nodes also need VisiblePath to
    // hold, since their own vsVisible flag says nothing about their parents.
    return node->States.contains(vsVisible) && (includeFiltered || !GetEffectivelyFiltered(node))
           && (node->Parent == FRoot || VisiblePath(node));
}

// Steps along the sibling chain in one direction. Only the sibling's own flag and filter state are
// tested, not its ancestors, so the result may sit under a collapsed parent.
PNode TBaseTree::VisibleSiblingImpl(PNode node, bool forward, bool init, bool includeFiltered)
{
    if (!node || node == FRoot)
        throw ETreeAssertion("Invalid parameter.");
    PNode run = node;
    // The step happens before the test, so node itself is never the result.
    do {
        run = forward ? run->NextSibling : run->PrevSibling;
        if (init)
            InitIfNeeded(run);
    } while (run
             && !(run->States.contains(vsVisible) && (includeFiltered || !GetEffectivelyFiltered(run))));
    return run;
}

PNode TBaseTree::GetNextVisibleSibling(PNode node, bool incl)
{
    return VisibleSiblingImpl(node, true, true, incl);
}
PNode TBaseTree::GetNextVisibleSiblingNoInit(PNode node, bool incl)
{
    return VisibleSiblingImpl(node, true, false, incl);
}
PNode TBaseTree::GetPreviousVisibleSibling(PNode node, bool incl)
{
    return VisibleSiblingImpl(node, false, true, incl);
}
PNode TBaseTree::GetPreviousVisibleSiblingNoInit(PNode node, bool incl)
{
    return VisibleSiblingImpl(node, false, false, incl);
}

// Finds the next node that is shown. The children-above branch tests every node in that order,
// while the normal order skips whole subtrees that cannot be shown.
PNode TBaseTree::NextVisibleImpl(PNode node, bool cca, bool init, bool includeFiltered)
{
    if (!node)
        return nullptr;
    AssertNotRoot(node);
    if (ChildrenAboveOrder(cca)) {
        PNode run = NextImpl(node, true, init);
        while (run && !AcceptVisible(run, includeFiltered, init))
            run = NextImpl(run, true, init);
        return run;
    }
    // Steps through the display order: into a node only while it is shown
    // expanded, over the whole subtree of anything hidden.
    auto step = [&](PNode run, bool descend) -> PNode {
        // The filter state is left out of this test on purpose of reach: a filtered but expanded
        // node is still entered, and its children are judged one by one.
        if (descend && run->States.containsAll(TNodeStates{vsExpanded, vsVisible})) {
            if (init && run->States.contains(vsHasChildren) && run->ChildCount == 0)
                InitChildren(run);
            if (run->FirstChild)
                return run->FirstChild;
        }
        return NextAfterSubtree(run);
    };
    // The start node is entered only if it is itself fully visible. Otherwise the search continues
    // behind its subtree.
    PNode run = step(node, FullyVisible(node));
    while (run) {
        if (init)
            InitIfNeeded(run);
        const bool pathShown = run->Parent == FRoot || VisiblePath(run);
        if (pathShown && run->States.contains(vsVisible)
            && (includeFiltered || !GetEffectivelyFiltered(run)))
            return run;
        // When an ancestor hides run, its descendants are hidden as well, so the step passes over
        // them without visiting them.
        run = step(run, pathShown);
    }
    return nullptr;
}

PNode TBaseTree::PreviousVisibleImpl(PNode node, bool cca, bool init, bool includeFiltered)
{
    if (!node)
        return nullptr;
    AssertNotRoot(node);
    if (ChildrenAboveOrder(cca)) {
        PNode run = PreviousImpl(node, true, init);
        while (run && !AcceptVisible(run, includeFiltered, init))
            run = PreviousImpl(run, true, init);
        return run;
    }
    // Goes one step back in display order: to the parent if there is no previous sibling,
    // otherwise down the last children of that sibling for as long as they are expanded and
    // visible. A collapsed sibling is returned itself and its children are not entered.
    auto back = [&](PNode run) -> PNode {
        PNode r = run->PrevSibling;
        if (!r)
            return run->Parent == FRoot ? nullptr : run->Parent;
        for (;;) {
            if (init)
                InitIfNeeded(r);
            if (!r->States.containsAll(TNodeStates{vsExpanded, vsVisible}))
                break;
            if (init && r->States.contains(vsHasChildren) && r->ChildCount == 0)
                InitChildren(r);
            if (!r->LastChild)
                break;
            r = r->LastChild;
        }
        return r;
    };
    // back does not check ancestors or filters, so each candidate still has to pass AcceptVisible.
    for (PNode run = back(node); run; run = back(run)) {
        if (AcceptVisible(run, includeFiltered, init))
            return run;
    }
    return nullptr;
}

PNode TBaseTree::FirstVisibleImpl(PNode node, bool cca, bool init, bool includeFiltered)
{
    if (!node)
        node = FRoot;
    PNode result;
    if (ChildrenAboveOrder(cca)) {
        result = nullptr;
        // The root is exempt from the state test. Below it the descent stops at the first node
        // that is collapsed or hidden, because nothing under it is shown.
        for (PNode run = node; run == FRoot || run->States.containsAll(TNodeStates{vsExpanded, vsVisible});) {
            PNode child = FirstChildImpl(run, init);
            if (!child)
                break;
            result = child;
            run = child;
        }
    } else {
        result = FirstChildImpl(node, init);
    }
    // The first child may be hidden or filtered, in which case the forward search continues from
    // it.
    if (result && !AcceptVisible(result, includeFiltered, init))
        result = NextVisibleImpl(result, cca, init, includeFiltered);
    return result;
}

PNode TBaseTree::LastVisibleImpl(PNode node, bool cca, bool init, bool includeFiltered)
{
    if (!node)
        node = FRoot;
    PNode candidate = nullptr;
    // Follows last children only through expanded, visible nodes, which leads to the lowest
    // candidate on display. If node is not the root and is collapsed or hidden, there is no
    // candidate and the result is null.
    for (PNode run = node; run == FRoot || run->States.containsAll(TNodeStates{vsExpanded, vsVisible});) {
        PNode child = LastChildImpl(run, init);
        if (!child)
            break;
        candidate = child;
        run = child;
    }
    if (!candidate)
        return nullptr;
    if (!AcceptVisible(candidate, includeFiltered, init))
        candidate = PreviousVisibleImpl(candidate, cca, init, includeFiltered);
    // The backward search knows no lower bound and can climb to node or leave its subtree. Such a
    // result is not below node and is turned into null.
    if (!candidate || candidate == node || (node != FRoot && !HasAsParent(candidate, node)))
        return nullptr;
    return candidate;
}

PNode TBaseTree::GetFirstVisible(PNode node, bool cca, bool incl)
{
    return FirstVisibleImpl(node, cca, true, incl);
}
PNode TBaseTree::GetFirstVisibleNoInit(PNode node, bool cca, bool incl)
{
    return FirstVisibleImpl(node, cca, false, incl);
}
// The next and previous variants have no parameter for filtered nodes and always leave them out.
PNode TBaseTree::GetNextVisible(PNode node, bool cca)
{
    return NextVisibleImpl(node, cca, true, false);
}
PNode TBaseTree::GetNextVisibleNoInit(PNode node, bool cca)
{
    return NextVisibleImpl(node, cca, false, false);
}
PNode TBaseTree::GetPreviousVisible(PNode node, bool cca)
{
    return PreviousVisibleImpl(node, cca, true, false);
}
PNode TBaseTree::GetPreviousVisibleNoInit(PNode node, bool cca)
{
    return PreviousVisibleImpl(node, cca, false, false);
}
PNode TBaseTree::GetLastVisible(PNode node, bool cca, bool incl)
{
    return LastVisibleImpl(node, cca, true, incl);
}
PNode TBaseTree::GetLastVisibleNoInit(PNode node, bool cca, bool incl)
{
    return LastVisibleImpl(node, cca, false, incl);
}

PNode TBaseTree::GetFirstVisibleChild(PNode node, bool incl)
{
    PNode result = FirstChildImpl(node, true);
    // A first child that fails the test serves as the starting point for the sibling search, which
    // returns null if no later sibling qualifies.
    if (result && !(result->States.contains(vsVisible) && (incl || !GetEffectivelyFiltered(result))))
        result = VisibleSiblingImpl(result, true, true, incl);
    return result;
}

PNode TBaseTree::GetFirstVisibleChildNoInit(PNode node, bool incl)
{
    // The direct read keeps this variant from creating children or initialising the node.
    PNode result = (node ? node : FRoot)->FirstChild;
    if (result && !(result->States.contains(vsVisible) && (incl || !GetEffectivelyFiltered(result))))
        result = VisibleSiblingImpl(result, true, false, incl);
    return result;
}

PNode TBaseTree::GetLastVisibleChild(PNode node, bool incl)
{
    if (!node)
        node = FRoot;
    // A node that is collapsed or not fully visible shows no children, so the answer is null
    // before any child is created. The root is exempt.
    if (node != FRoot && !(FullyVisible(node) && node->States.contains(vsExpanded)))
        return nullptr;
    PNode result = LastChildImpl(node, true);
    if (result && !(result->States.contains(vsVisible) && (incl || !GetEffectivelyFiltered(result))))
        result = VisibleSiblingImpl(result, false, true, incl);
    return result;
}

PNode TBaseTree::GetLastVisibleChildNoInit(PNode node, bool incl)
{
    if (!node)
        node = FRoot;
    if (node != FRoot && !(FullyVisible(node) && node->States.contains(vsExpanded)))
        return nullptr;
    PNode result = node->LastChild;
    // Searches backwards from the last child, so the result is the qualifying sibling closest to
    // the end.
    if (result && !(result->States.contains(vsVisible) && (incl || !GetEffectivelyFiltered(result))))
        result = VisibleSiblingImpl(result, false, false, incl);
    return result;
}

} // namespace vq
