// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeControl.h"

#include <algorithm>

namespace vq {

namespace {

// A selection drawn up or to the left has its moving corner before its anchor: Left 80 and Right
// 20 become 20 and 80. The tests in inRect need this order.
TTreeRect normalized(TTreeRect r)
{
    if (r.Left > r.Right)
        std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom)
        std::swap(r.Top, r.Bottom);
    return r;
}

// Horizontal extent of a node's text in tree coordinates, with both ends counted as part of it.
struct Span
{
    int left;
    int right;
};

bool inRect(const TTreeRect &r, Span text, int top, int nextTop)
{
    // Horizontally a touch is enough, vertically the rectangle must reach into the row. For a row
    // from 20 to 40, a rectangle with Top 40 misses it, and one with Top and Bottom both 30 hits
    // it.
    return text.right >= r.Left && r.Right >= text.left && r.Top < nextTop && top < r.Bottom;
}

} // namespace

void TBaseTree::StartDrawSelection(int x, int y, bool ctrl)
{
    const int treeX = x + FEffectiveOffsetX - RTLOffset();
    const int treeY = y - FOffsetY;
    // Kept in tree coordinates, so the anchor stays on its node when the tree scrolls. Left and
    // Top hold the anchor from here on.
    FNewSelRect = TTreeRect{treeX, treeY, treeX, treeY};
    FLastSelRect = TTreeRect{};
    FDrawSelCtrl = ctrl;
    // Pending at first; HandleDrawSelection does nothing until tsDrawSelecting is set.
    DoStateChange(tsDrawSelPending, tsDrawSelecting);
}

// Moves the free corner to the pointer and tells whether the rectangle changed.
bool TBaseTree::CalculateSelectionRect(int x, int y)
{
    // While the selection is still pending the last rectangle stays empty, so the first walk
    // compares with nothing selected and picks up all rows covered so far.
    if (FStates.contains(tsDrawSelecting))
        FLastSelRect = FNewSelRect;
    // Limited to the larger of window and content. With a client width of 300 and FRangeX 500, a
    // pointer at 620 gives 500 and one at -15 gives 0.
    FNewSelRect.Right = std::clamp(x + FEffectiveOffsetX - RTLOffset(), 0, std::max(FHost->ClientWidth(), FRangeX));
    FNewSelRect.Bottom = std::clamp(y - FOffsetY, 0, std::max(FHost->ClientHeight(), FRangeY));
    return !(FLastSelRect == FNewSelRect);
}

// Applies the step from the last rectangle to the new one. Rows to deselect are handled during the
// walk; rows to select are cached and added together afterwards.
void TBaseTree::HandleDrawSelection(int, int)
{
    if (FRoot->TotalCount <= 1 || !FStates.contains(tsDrawSelecting))
        return;
    const TTreeRect newRect = normalized(FNewSelRect);
    const TTreeRect oldRect = normalized(FLastSelRect);
    ClearTempCache();
    // The main column gives the node area (in tree coordinates), its
    // direction and alignment; without columns the client width and the tree's.
    int left = 0, right = FHost->ClientWidth();
    TTreeBiDiMode bidi = FBiDiMode;
    TTreeAlignment alignment = FAlignment;
    const TColumnIndex main = MainColumn();
    if (FHeader->UseColumns() && FHeader->Columns().IsValidColumn(main)) {
        const TTreeColumn &c = FHeader->Columns()[main];
        c.GetAbsoluteBounds(left, right);
        bidi = c.BiDiMode();
        alignment = c.Alignment();
    }
    const bool changed = bidi == bdLeftToRight
                             ? CollectSelectedNodesLTR(main, left, newRect, oldRect, alignment, right)
                             : CollectSelectedNodesRTL(main, left, newRect, oldRect, alignment, right);
    if (changed) {
        // Comes after the removals of the walk and before the cached nodes are added to the
        // selection.
        PackSelection();
        if (FTempNodeCount > 0)
            AddToSelection(FTempNodeCache, int(FTempNodeCount), false);
        ClearTempCache();
        Change(nullptr);
    }
}

// Walks the rows the two rectangles cover. nodeEdge is where the current
// node's indentation ends (moving by levelSign x Indent per level), textSpan
// gives the horizontal extent of the node's text from there.
template <typename SpanOf>
bool TBaseTree::CollectSelectedNodes(const TTreeRect &newRect, const TTreeRect &oldRect, int levelSign,
                                     int nodeEdge, SpanOf textSpan)
{
    int currentTop = 0;
    // Starts at the higher top of both rectangles, so that rows the rectangle has just left are
    // visited too. currentTop receives the top of that row.
    PNode run = GetNodeAt(0, std::min(oldRect.Top, newRect.Top), false, currentTop);
    if (!run)
        return false;
    const int level = int(GetNodeLevel(run)) + (PaintOptions().contains(toShowRoot) ? 1 : 0);
    // With indent 18, margin 4, a visible root and a node at level 2, the shift is 3 * 18 + 4 =
    // 58: left to right from 0 it gives 58, right to left from 300 it gives 242.
    nodeEdge += levelSign * (level * FIndent + FMargin);
    const int bottom = std::max(newRect.Bottom, oldRect.Bottom);
    bool result = false;
    while (run) {
        // The height has to be known before nextTop is computed, or every later row would be
        // tested at a wrong position.
        MeasureItemHeight(nullptr, run);
        const int nextTop = currentTop + run->NodeHeight;
        bool inNew;
        bool inOld;
        // The simple mode looks at rows alone, so it needs no text widths.
        if (SelectionOptions().contains(toSimpleDrawSelection)) {
            inNew = newRect.Top < nextTop && currentTop < newRect.Bottom;
            inOld = oldRect.Top < nextTop && currentTop < oldRect.Bottom;
        } else {
            const Span text = textSpan(run, nodeEdge);
            inNew = inRect(newRect, text, currentTop, nextTop);
            inOld = inRect(oldRect, text, currentTop, nextTop);
        }
        // A row is touched just when it enters or leaves the rectangle; rows covered by both keep
        // their state.
        if (inNew != inOld) {
            result = true;
            // With Ctrl the node's state is flipped on entering and flipped back on leaving.
            // Without it, entering selects and leaving deselects.
            const bool add = FDrawSelCtrl ? !run->States.contains(vsSelected) : inNew;
            if (add)
                InternalCacheNode(run);
            else
                InternalRemoveFromSelection(run);
        }
        currentTop = nextTop;
        if (currentTop > bottom)
            break;
        PNode next = GetNextVisibleNoInit(run, true);
        // The edge is carried along by the level difference to the next row, so it must be updated
        // before run moves on.
        if (next)
            nodeEdge += levelSign * CountLevelDifference(run, next) * FIndent;
        run = next;
    }
    return result;
}

bool TBaseTree::CollectSelectedNodesLTR(TColumnIndex mainColumn, int nodeLeft, const TTreeRect &newRect,
                                        const TTreeRect &oldRect, TTreeAlignment alignment, int nodeRight)
{
    // The two extra pixels are the gap after the check box. The images below have the same gap.
    const int checkOffset =
        MiscOptions().contains(toCheckSupport) && FCheckImagesWidth > 0 ? FCheckImagesWidth + 2 : 0;
    auto span = [&](PNode node, int left) {
        int textLeft = left;
        if (node->CheckType != ctNone)
            textLeft += checkOffset;
        if (FImagesWidth > 0 && HasImage(node, ikNormal, mainColumn))
            textLeft += FImagesWidth + 2;
        if (FStateImagesWidth > 0 && HasImage(node, ikState, mainColumn))
            textLeft += FStateImagesWidth + 2;
        // Saves measuring the text. When it starts at or right of both left edges, its width
        // cannot change the answer of inRect; what counts is whether the rectangles reach
        // textLeft.
        if (alignment == taLeftJustify && textLeft >= oldRect.Left && textLeft >= newRect.Left)
            return Span{textLeft, nodeRight};
        const int width = DoGetNodeWidth(node, mainColumn);
        // A text as wide as the room or wider fills it up to the cell's edge, whatever the
        // alignment.
        if (width >= nodeRight - textLeft)
            return Span{textLeft, nodeRight};
        switch (alignment) {
        case taLeftJustify: return Span{textLeft, textLeft + width};
        case taCenter: {
            // Centred in the room after the images: textLeft 40, nodeRight 200 and width 60 give
            // 90, so the text spans 90 to 150.
            const int start = (nodeRight + textLeft - width) / 2;
            return Span{start, start + width};
        }
        default: return Span{nodeRight - width, nodeRight};
        }
    };
    return CollectSelectedNodes(newRect, oldRect, 1, nodeLeft, span);
}

// Mirror of the left-to-right walk: the edge starts at the cell's right side and moves left with
// each level, check box and image.
bool TBaseTree::CollectSelectedNodesRTL(TColumnIndex mainColumn, int nodeLeft, const TTreeRect &newRect,
                                        const TTreeRect &oldRect, TTreeAlignment alignment, int nodeRight)
{
    const int checkOffset =
        MiscOptions().contains(toCheckSupport) && FCheckImagesWidth > 0 ? FCheckImagesWidth + 2 : 0;
    // Left and right justification swap in a right-to-left cell.
    const TTreeAlignment mirrored = alignment == taLeftJustify    ? taRightJustify
                                    : alignment == taRightJustify ? taLeftJustify
                                                                  : taCenter;
    auto span = [&](PNode node, int right) {
        int textRight = right;
        if (node->CheckType != ctNone)
            textRight -= checkOffset;
        if (FImagesWidth > 0 && HasImage(node, ikNormal, mainColumn))
            textRight -= FImagesWidth + 2;
        if (FStateImagesWidth > 0 && HasImage(node, ikState, mainColumn))
            textRight -= FStateImagesWidth + 2;
        // The same shortcut from the other side: a text ending at or left of both right edges is
        // decided by textRight alone.
        if (mirrored == taRightJustify && textRight <= oldRect.Right && textRight <= newRect.Right)
            return Span{nodeLeft, textRight};
        const int width = DoGetNodeWidth(node, mainColumn);
        if (width >= textRight - nodeLeft)
            return Span{nodeLeft, textRight};
        switch (mirrored) {
        case taRightJustify: return Span{textRight - width, textRight};
        case taCenter: {
            const int start = (textRight + nodeLeft - width) / 2;
            return Span{start, start + width};
        }
        default: return Span{nodeLeft, nodeLeft + width};
        }
    };
    // The sign -1 makes deeper levels move the edge to the left, and nodeRight is where it starts.
    return CollectSelectedNodes(newRect, oldRect, -1, nodeRight, span);
}

} // namespace vq
