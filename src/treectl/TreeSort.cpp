// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeControl.h"

namespace vq {

int TBaseTree::DoCompare(PNode node1, PNode node2, TColumnIndex column)
{
    int result = 0;
    if (OnCompareNodes)
        OnCompareNodes(this, node1, node2, column, result);
    return result;
}

// Once a comparison has failed (or the operation was cancelled) every further
// pair counts as equal, so the merge finishes with every node still chained.
int TBaseTree::SafeCompare(PNode a, PNode b, TColumnIndex column)
{
    if (FSortException || OperationCanceled())
        return 0;
    try {
        return DoCompare(a, b, column);
    } catch (...) {
        FSortException = std::current_exception();
        return 0;
    }
}

// Stable merge sort of the next `count` nodes chained by NextSibling from
// `head`; `head` moves on past them, `last` is the last node sorted. Uses no
// array. Two runs already in order are joined after one comparison (of the
// first run's last node with the second's first), so a list in order, as a
// long list is mostly added or when there is nothing to compare by, costs a
// comparison per node and one pass, not n log n steps through nodes spread
// over the memory: an update's end sorts every list again.
PNode TBaseTree::MergeSortChildren(PNode &head, uint32_t count, TColumnIndex column,
                                   TSortDirection direction, PNode &last)
{
    if (count == 1) {
        PNode single = head;
        head = head->NextSibling;
        single->NextSibling = nullptr;
        last = single;
        return single;
    }
    PNode aLast = nullptr;
    PNode bLast = nullptr;
    PNode a = MergeSortChildren(head, count / 2, column, direction, aLast);
    PNode b = MergeSortChildren(head, (count + 1) / 2, column, direction, bLast);
    auto takeB = [&](PNode x, PNode y) {
        const int c = SafeCompare(x, y, column);
        return direction == sdAscending ? c > 0 : c < 0;
    };
    if (!takeB(aLast, b)) {
        aLast->NextSibling = b;
        last = bLast;
        return a;
    }
    PNode result = nullptr;
    PNode *tail = &result;
    if (a == aLast) {
        // that comparison was the merge's first one
        *tail = b;
        tail = &b->NextSibling;
        b = b->NextSibling;
    }
    while (a && b) {
        PNode &from = takeB(a, b) ? b : a;
        *tail = from;
        tail = &from->NextSibling;
        from = from->NextSibling;
    }
    *tail = a ? a : b;
    last = a ? aLast : bLast;
    return result;
}

void TBaseTree::Sort(PNode node, TColumnIndex column, TSortDirection direction, bool doInit)
{
    InterruptValidation();
    if (FStates.contains(tsEditPending)) {
        FHost->StopTimer(EditTimer);
        DoStateChange({}, tsEditPending);
    }
    if (FStates.contains(tsEditing) && !DoEndEdit())
        return;
    if (!node)
        node = FRoot;
    if (!node->States.contains(vsHasChildren))
        return;
    if (doInit) {
        if (node->ChildCount == 0)
            InitChildren(node);
        if (node->ChildCount > 0)
            ValidateChildren(node, false);
    }
    std::exception_ptr failure;
    // Without a comparison every pair is equal and the merge is stable: the
    // order stays and only the indexes are renewed, in one pass (merging a
    // re-send's 200,000 receivers for nothing held the window for tens of
    // milliseconds).
    if (node->ChildCount > 1 && !OnCompareNodes) {
        uint32_t index = 0;
        PNode previous = nullptr;
        for (PNode run = node->FirstChild; run; run = run->NextSibling) {
            run->Index = index++;
            run->PrevSibling = previous;
            previous = run;
        }
        node->LastChild = previous;
        InvalidateCache();
    } else if (node->ChildCount > 1) {
        StartOperation(okSortNode);
        PNode head = node->FirstChild;
        FSortException = nullptr;
        PNode last = nullptr;
        PNode sorted = MergeSortChildren(head, node->ChildCount, column, direction, last);
        failure = FSortException;
        FSortException = nullptr;
        node->FirstChild = sorted;
        uint32_t index = 0;
        PNode previous = nullptr;
        for (PNode run = sorted; run; run = run->NextSibling) {
            run->Index = index++;
            run->PrevSibling = previous;
            previous = run;
        }
        node->LastChild = previous;
        EndOperation(okSortNode);
        InvalidateCache();
    }
    if (FUpdateCount == 0) {
        ValidateCache();
        Invalidate();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TBaseTree::SortRecursive(PNode node, TColumnIndex column, TSortDirection direction, bool doInit)
{
    Sort(node, column, direction, doInit);
    const bool expanded = node->States.contains(vsExpanded);
    for (PNode child = node->FirstChild; child && !OperationCanceled(); child = child->NextSibling) {
        if (doInit)
            InitIfNeeded(child);
        if (child->States.contains(vsInitialized) && expanded)
            SortRecursive(child, column, direction, doInit);
    }
}

void TBaseTree::SortTree(TColumnIndex column, TSortDirection direction, bool doInit)
{
    ++FUpdateCount;
    try {
        if (column >= NoColumn) {
            StartOperation(okSortTree);
            try {
                SortRecursive(FRoot, column, direction, doInit);
            } catch (...) {
                EndOperation(okSortTree);
                throw;
            }
            EndOperation(okSortTree);
        }
        InvalidateCache();
    } catch (...) {
        --FUpdateCount;
        throw;
    }
    --FUpdateCount;
    if (FUpdateCount == 0) {
        ValidateCache();
        Invalidate();
    }
}

} // namespace vq
