// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeControl.h"

#include <algorithm>

namespace vq {

// ---- tree states and change notification -------------------------------------------

void TBaseTree::DoStateChange(TTreeStates enter, TTreeStates leave)
{
    // The handler runs only when the call changes something: a flag to enter is missing or a flag
    // to leave is set. It runs before FStates is updated, so it still sees the old states.
    if (OnStateChange && (!FStates.containsAll(enter) || FStates.intersects(leave)))
        OnStateChange(this, enter, leave);
    FStates = FStates + enter - leave;
}

void TBaseTree::AdviseChangeEvent(bool structureChange, PNode node, TChangeReason reason)
{
    if (structureChange) {
        // A pending report is merged with the new one. Its timer is stopped here, and the caller
        // starts it again, so the delay counts from the latest change.
        if (FStates.contains(tsStructureChangePending))
            FHost->StopTimer(StructureChangeTimer);
        else
            DoStateChange(tsStructureChangePending);
        FLastStructureChangeNode = node;
        // A second reason, even the same one again, makes the report one of
        // several changes.
        if (FLastStructureChangeReason == crIgnore)
            FLastStructureChangeReason = reason;
        else if (reason != crIgnore)
            FLastStructureChangeReason = crAccumulated;
    } else {
        if (FStates.contains(tsChangePending))
            FHost->StopTimer(ChangeTimer);
        else
            DoStateChange(tsChangePending);
        // Only the latest node is kept. Several changes within one delay therefore end in a single
        // report that names the last of them.
        FLastChangedNode = node;
    }
}

void TBaseTree::Change(PNode node)
{
    AdviseChangeEvent(false, node, crIgnore);
    // While an update runs, the change is only noted as pending. Neither the handler nor the timer
    // is started from here.
    if (FUpdateCount > 0)
        return;
    if (FChangeDelay == 0 || FStates.contains(tsSynchMode))
        DoChange(node);
    else
        FHost->StartTimer(ChangeTimer, FChangeDelay);
}

void TBaseTree::DoChange(PNode node)
{
    FHost->StopTimer(ChangeTimer);
    if (OnChange)
        OnChange(this, node);
    // The pending flag and the node are cleared after the handler returns, so OnChange still finds
    // tsChangePending in the states.
    DoStateChange({}, tsChangePending);
    FLastChangedNode = nullptr;
}

void TBaseTree::StructureChange(PNode node, TChangeReason reason)
{
    AdviseChangeEvent(true, node, reason);
    if (FUpdateCount > 0)
        return;
    // The direct call passes on this call's own reason. The timer path reports the gathered one,
    // so two changes within one delay arrive as crAccumulated.
    if (FChangeDelay == 0 || FStates.contains(tsSynchMode))
        DoStructureChange(node, reason);
    else
        FHost->StartTimer(StructureChangeTimer, FChangeDelay);
}

void TBaseTree::DoStructureChange(PNode node, TChangeReason reason)
{
    FHost->StopTimer(StructureChangeTimer);
    if (OnStructureChange)
        OnStructureChange(this, node, reason);
    DoStateChange({}, tsStructureChangePending);
    FLastStructureChangeNode = nullptr;
    // Going back to crIgnore marks that no reason is stored, which lets AdviseChangeEvent take the
    // next reason as it is instead of accumulating it.
    FLastStructureChangeReason = crIgnore;
}

void TBaseTree::TimerEvent(TTreeTimer id)
{
    switch (id) {
    case ChangeTimer:
        // DoChange and DoStructureChange stop their own timers, so these two cases need no
        // StopTimer. Any other timer is stopped in the default case and has no further effect
        // here.
        DoChange(FLastChangedNode);
        break;
    case StructureChangeTimer:
        DoStructureChange(FLastStructureChangeNode, FLastStructureChangeReason);
        break;
    default:
        FHost->StopTimer(id);
        break;
    }
}

// ---- long operations -------------------------------------------------------------------

void TBaseTree::StartOperation(TNtOperationKind kind)
{
    ++FOperationCount;
    DoStartOperation(kind);
    // Operations nest, and only the outermost one clears the cancel flag. A cancel made while it
    // runs thus still holds when a nested operation starts.
    if (FOperationCount == 1)
        FOperationCanceled = false;
}

void TBaseTree::EndOperation(TNtOperationKind kind)
{
    // Each end must match an earlier start. The check comes before the decrement, so an unmatched
    // call throws and leaves the counter at zero.
    if (FOperationCount == 0)
        throw ETreeAssertion("EndOperation must not be called when no operation in progress.");
    --FOperationCount;
    DoEndOperation(kind);
}

void TBaseTree::CancelOperation()
{
    // With no operation running the request is dropped, so it can't cancel one that starts later.
    if (FOperationCount > 0)
        FOperationCanceled = true;
}

void TBaseTree::DoStartOperation(TNtOperationKind kind)
{
    if (OnStartOperation)
        OnStartOperation(this, kind);
}

void TBaseTree::DoEndOperation(TNtOperationKind kind)
{
    if (OnEndOperation)
        OnEndOperation(this, kind);
}

// ---- hit test ----------------------------------------------------------------------------

int TBaseTree::DoGetImageIndex(PNode node, TNtImageKind kind, TColumnIndex column, bool &ghosted)
{
    int index = -1;
    // The list is reset before each query, so an image list named for an earlier cell can't be
    // taken for this one. OnGetImageIndexEx wins when both handlers are set, and an index left at
    // -1 means no image.
    FQueriedImages = nullptr;
    if (OnGetImageIndexEx)
        OnGetImageIndexEx(this, node, kind, column, ghosted, index, FQueriedImages);
    else if (OnGetImageIndex)
        OnGetImageIndex(this, node, kind, column, ghosted, index);
    return index;
}

bool TBaseTree::HasImage(PNode node, TNtImageKind kind, TColumnIndex column)
{
    InitIfNeeded(node);
    bool ghosted = false;
    return DoGetImageIndex(node, kind, column, ghosted) >= 0;
}

int TBaseTree::DoGetNodeWidth(PNode, TColumnIndex, QPainter *)
{
    // With this base width of zero, a hit past the images of a left-aligned cell counts as
    // hiOnItemRight, since there is no text to hit.
    return 0;
}

bool TBaseTree::ColumnIsEmpty(PNode node, TColumnIndex column)
{
    // Without a handler a cell counts as empty. With toAutoSpanColumns this decides whether
    // GetHitTestInfoAt passes a hit on to a neighbour.
    bool empty = true;
    if (OnGetCellIsEmpty)
        OnGetCellIsEmpty(this, node, column, empty);
    return empty;
}

void TBaseTree::DoHotChange(PNode oldNode, PNode newNode)
{
    if (OnHotChange)
        OnHotChange(this, oldNode, newNode);
}

void TBaseTree::GetHitTestInfoAt(int x, int y, bool relative, THitInfo &hitInfo)
{
    hitInfo = THitInfo{};
    // The area reaches to the wider of the window and the content, so a point right of narrow
    // content but inside the window isn't to the right of the tree.
    const int width = std::max(FHost->ClientWidth(), FRangeX);
    if (x < 0)
        hitInfo.HitPositions.include(hiToLeft);
    else if (x > width)
        hitInfo.HitPositions.include(hiToRight);
    if (y < 0)
        hitInfo.HitPositions.include(hiAbove);
    else if (y > std::max(FHost->ClientHeight(), FRangeY))
        hitInfo.HitPositions.include(hiBelow);
    const bool useColumns = FHeader && FHeader->UseColumns();
    if (relative) {
        // Fixed columns do not scroll.
        if (useColumns && FHeader->Columns().OverFixedArea(x))
            x -= FixedOffset();
        else
            x += FEffectiveOffsetX - RTLOffset();
        // Turns a window position into a tree position: with FOffsetY at -40, y = 10 becomes 50.
        y -= FOffsetY;
    }
    // A point outside carries only its direction flags. Node and column keep the defaults set at
    // the top.
    if (!hitInfo.HitPositions.empty())
        return;
    int nodeTop = 0;
    hitInfo.HitNode = GetNodeAt(x, y, false, nodeTop);
    InitIfNeeded(hitInfo.HitNode);
    // Without columns the whole width is one cell.
    hitInfo.HitColumn = NoColumn;
    int right = width;
    if (useColumns) {
        const TTreeColumns &columns = FHeader->Columns();
        TColumnIndex column = columns.ColumnFromPosition(x, false);
        int left = 0;
        if (column >= 0) {
            columns[column].GetAbsoluteBounds(left, right);
            if (hitInfo.HitNode && AutoOptions().contains(toAutoSpanColumns)) {
                // Empty cells lend their room to the text of the cell before.
                for (TColumnIndex prev = columns.GetPreviousVisibleColumn(column);
                     ColumnIsEmpty(hitInfo.HitNode, column) && prev >= 0;
                     prev = columns.GetPreviousVisibleColumn(column)) {
                    column = prev;
                    // The left edge moves along with the column, because x is measured from it
                    // below. If the hit cell starts at 180 and the walk passes columns 80 and 100
                    // wide, left ends at 0.
                    left -= columns[prev].Width();
                }
                for (TColumnIndex next = columns.GetNextVisibleColumn(column);
                     next >= 0 && ColumnIsEmpty(hitInfo.HitNode, next);
                     next = columns.GetNextVisibleColumn(next))
                    right += columns[next].Width();
            }
            // From here on x and right count from the left edge of the cell, which is what both
            // DetermineHitPosition methods expect.
            x -= left;
            right -= left;
        }
        hitInfo.HitColumn = column;
    }
    if (hitInfo.HitNode && hitInfo.HitColumn != InvalidColumn) {
        hitInfo.HitPositions = THitPositions(hiOnItem);
        if (MiscOptions().contains(toNodeHeightResize)) {
            // The splitter zones are the top two and the bottom three pixels of the row. For a row
            // at 100 that is 20 high, these are y = 100 to 101 and 117 to 119.
            if (y <= nodeTop + 1)
                hitInfo.HitPositions.include(hiUpperSplitter);
            else if (y >= nodeTop + int(hitInfo.HitNode->NodeHeight) - 3)
                hitInfo.HitPositions.include(hiLowerSplitter);
        }
        TTreeBiDiMode bidi = FBiDiMode;
        TTreeAlignment alignment = FAlignment;
        // A column's own direction and alignment replace those of the tree, which hold only when
        // no columns are in use.
        if (useColumns) {
            bidi = FHeader->Columns()[hitInfo.HitColumn].BiDiMode();
            alignment = FHeader->Columns()[hitInfo.HitColumn].Alignment();
        }
        if (bidi == bdLeftToRight)
            DetermineHitPositionLTR(hitInfo, x, right, alignment);
        else
            DetermineHitPositionRTL(hitInfo, x, right, alignment);
    } else {
        hitInfo.HitPositions.include(hiNowhere);
    }
}

int TBaseTree::HitIndent(PNode node, bool mainColumnHit) const
{
    if (!mainColumnHit)
        return 0;
    // Example: at level 2 with FIndent = 18 the indent is 36, and toShowRoot makes it 54. With
    // toFixedIndent the level plays no part. Only the main column is indented.
    int indent = PaintOptions().contains(toFixedIndent) ? FIndent : int(GetNodeLevel(node)) * FIndent;
    if (PaintOptions().contains(toShowRoot))
        indent += FIndent;
    return indent;
}

void TBaseTree::DetermineHitPositionLTR(THitInfo &hitInfo, int offset, int right,
                                        TTreeAlignment alignment)
{
    PNode node = hitInfo.HitNode;
    const TColumnIndex column = hitInfo.HitColumn;
    const bool mainColumnHit = column == MainColumn();
    const int indent = HitIndent(node, mainColumnHit);
    // Everything before the margin's end belongs to the indent, so the method ends here even when
    // no button is hit. With indent 54, FIndent 18 and FButtonWidth 9, hiOnItemButton starts at 36
    // and hiOnItemButtonExact at 45.
    if (mainColumnHit && offset < indent + FMargin) {
        if (PaintOptions().contains(toShowButtons) && node->States.contains(vsHasChildren)) {
            if (offset >= indent - FIndent)
                hitInfo.HitPositions.include(hiOnItemButton);
            if (offset >= indent - FButtonWidth)
                hitInfo.HitPositions.include(hiOnItemButtonExact);
        }
        return;
    }
    // In report mode the other columns give no detail beyond what the caller has already set.
    if (MiscOptions().contains(toReportMode) && !mainColumnHit)
        return;
    int imageOffset = indent + FMargin;
    if (mainColumnHit && MiscOptions().contains(toCheckSupport) && FCheckImagesWidth > 0
        && node->CheckType != ctNone) {
        imageOffset += FCheckImagesWidth + 2;
        if (offset < imageOffset) {
            // The set is replaced, not extended, so splitter flags set by the caller are dropped
            // over a check box.
            hitInfo.HitPositions = THitPositions{hiOnItem, hiOnItemCheckbox};
            return;
        }
    }
    // imageOffset moves right past each image that is present, and the first zone that holds the
    // offset wins. The width is tested first, so the image handler isn't asked when there are no
    // state images.
    if (FStateImagesWidth > 0 && HasImage(node, ikState, column)) {
        imageOffset += FStateImagesWidth + 2;
        if (offset < imageOffset) {
            hitInfo.HitPositions.include(hiOnStateIcon);
            return;
        }
    }
    if (FImagesWidth > 0 && HasImage(node, ikNormal, column)) {
        imageOffset += FImagesWidth + 2;
        if (offset < imageOffset) {
            hitInfo.HitPositions.include(hiOnNormalIcon);
            return;
        }
    }
    const int textWidth = DoGetNodeWidth(node, column);
    // Text wider than the room left fills all of it, so alignment no longer matters and the hit is
    // on the label.
    if (right - imageOffset < textWidth) {
        hitInfo.HitPositions.include(hiOnItemLabel);
        return;
    }
    switch (alignment) {
    case taRightJustify:
        hitInfo.HitPositions.include(offset < right - textWidth ? hiOnItemLeft : hiOnItemLabel);
        break;
    case taCenter: {
        // Centres the text between the images and the right edge: with right = 200, imageOffset =
        // 40 and textWidth = 60 the label covers 90 to 149.
        const int middle = (right + imageOffset - textWidth) / 2;
        if (offset < middle)
            hitInfo.HitPositions.include(hiOnItemLeft);
        else if (offset < middle + textWidth)
            hitInfo.HitPositions.include(hiOnItemLabel);
        else
            hitInfo.HitPositions.include(hiOnItemRight);
        break;
    }
    case taLeftJustify:
        hitInfo.HitPositions.include(offset < imageOffset + textWidth ? hiOnItemLabel : hiOnItemRight);
        break;
    }
}

void TBaseTree::DetermineHitPositionRTL(THitInfo &hitInfo, int offset, int right,
                                        TTreeAlignment alignment)
{
    PNode node = hitInfo.HitNode;
    const TColumnIndex column = hitInfo.HitColumn;
    const bool mainColumnHit = column == MainColumn();
    const int indent = HitIndent(node, mainColumnHit);
    // The cell is mirrored: the indent lies at the right edge and the content runs left from
    // nodeRight. With right = 200 and indent = 54, nodeRight is 146.
    const int nodeRight = right - indent;
    if (mainColumnHit && offset >= nodeRight) {
        if (PaintOptions().contains(toShowButtons) && node->States.contains(vsHasChildren)) {
            // The button zone starts at nodeRight and goes right: with nodeRight = 146 and FIndent
            // = 18 it covers 146 to 163.
            if (offset < nodeRight + FIndent)
                hitInfo.HitPositions.include(hiOnItemButton);
            if (offset < nodeRight + FButtonWidth)
                hitInfo.HitPositions.include(hiOnItemButtonExact);
        }
        return;
    }
    if (MiscOptions().contains(toReportMode) && !mainColumnHit)
        return;
    int imageOffset = nodeRight - FMargin;
    if (mainColumnHit && MiscOptions().contains(toCheckSupport) && FCheckImagesWidth > 0) {
        imageOffset -= FCheckImagesWidth + 2;
        if (offset >= imageOffset) {
            hitInfo.HitPositions = THitPositions(hiOnItem);
            if (node->CheckType != ctNone)
                hitInfo.HitPositions.include(hiOnItemCheckbox);
            return;
        }
    }
    if (FStateImagesWidth > 0 && HasImage(node, ikState, column)) {
        // Here imageOffset is the left edge of the image zone and moves left with each image. From
        // 142, images 16 wide bring it to 124, so offsets from 124 up hit the icon.
        imageOffset -= FStateImagesWidth + 2;
        if (offset >= imageOffset) {
            hitInfo.HitPositions.include(hiOnStateIcon);
            return;
        }
    }
    if (FImagesWidth > 0 && HasImage(node, ikNormal, column)) {
        imageOffset -= FImagesWidth + 2;
        if (offset >= imageOffset) {
            hitInfo.HitPositions.include(hiOnNormalIcon);
            return;
        }
    }
    const int textWidth = DoGetNodeWidth(node, column);
    // The room for text runs from 0 to imageOffset, so imageOffset is itself the width available.
    if (imageOffset < textWidth) {
        hitInfo.HitPositions.include(hiOnItemLabel);
        return;
    }
    // Left and right justification swap in a right-to-left cell.
    int start;
    switch (alignment) {
    case taLeftJustify: start = imageOffset - textWidth; break;
    case taRightJustify: start = 0; break;
    default: start = (imageOffset - textWidth) / 2; break;
    }
    // Only the start depends on the alignment. With imageOffset = 140 and textWidth = 60 it is 80
    // for taLeftJustify, 0 for taRightJustify and 40 when centred, and the label covers 60 pixels
    // from there.
    if (offset < start)
        hitInfo.HitPositions.include(hiOnItemLeft);
    else if (offset < start + textWidth)
        hitInfo.HitPositions.include(hiOnItemLabel);
    else
        hitInfo.HitPositions.include(hiOnItemRight);
}

} // namespace vq
