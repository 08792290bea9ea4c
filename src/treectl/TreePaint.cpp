// SPDX-License-Identifier: GPL-3.0-or-later
// Painting of the rows: background, selection and focus marks, tree lines,
// buttons, check boxes and images; the cell content is DoPaintNode's.
#include "TreeControl.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>

#include <algorithm>

namespace vq {

namespace {

// Leaves the painting state also when an event handler throws.
struct PaintingGuard
{
    // Borrowed, not owned: the tree has to outlive the guard, which holds here because the guard
    // is a local of the tree's own PaintTree.
    TBaseTree *tree;
    ~PaintingGuard() { tree->DoStateChange({}, {tsPainting}); }
};

} // namespace

void TBaseTree::paintEvent(QPaintEvent *event)
{
    // Reset ahead of the early returns, so a paint that merely shows a held picture restarts the
    // count as well.
    FRowInvalidations = 0;
    QPainter painter(viewport());
    // While a toggle picture is held it stands in for the whole tree: no node is visited and
    // PaintTree is not entered. It is tested first, so it wins over a resize picture.
    if (!FToggleCanvas.isNull()) {
        painter.drawImage(0, 0, FToggleCanvas);
        return;
    }
    if (!FResizeCanvas.isNull()) {
        PaintResizePicture(painter, FResizeCanvas, viewport()->rect(), Color());
        return;
    }
    // Both stay 0 without columns, which sends the pieces below down the branch that has no fixed
    // part.
    int fixedLeft = 0, fixedRight = 0;
    if (FHeader->UseColumns())
        FHeader->Columns().GetFixedArea(fixedLeft, fixedRight);
    const int rtlOffset = RTLOffset();
    // Rows invalidated apart (the old and the new focus, say) are painted
    // alone rather than with every row between them; a region split into
    // many pieces is painted as its bounding rectangle.
    const QRegion &region = event->region();
    // A piece costs at least one PaintTree pass with its own search for the first node, and up to
    // three passes with fixed columns, so the limit of 8 keeps the number of passes bounded. Nine
    // scattered rectangles become one pass over their bounds.
    const QList<QRect> pieces = region.rectCount() <= 8 ? QList<QRect>(region.begin(), region.end())
                                                        : QList<QRect>{region.boundingRect()};
    for (const QRect &update : pieces) {
        if (fixedRight > fixedLeft) {
            // The fixed columns never scroll horizontally; the scrolling
            // ones are painted on either side of them (left of them when
            // the fixed columns are not the first ones, or stand at the right).
            QRect fixedPart = update, before = update, after = update;
            // The fixed area is half open while QRect's right edge is inclusive, hence the -1 here
            // and below. With a fixed area of 0 to 100 and an update of 0..299, fixedPart becomes
            // 0..99, before gets right edge -1 and is therefore invalid, and after becomes
            // 100..299. The three parts do not overlap.
            fixedPart.setLeft(std::max(update.left(), fixedLeft));
            fixedPart.setRight(std::min(update.right(), fixedRight - 1));
            before.setRight(std::min(update.right(), fixedLeft - 1));
            after.setLeft(std::max(update.left(), fixedRight));
            if (fixedPart.isValid()) {
                painter.setClipRect(fixedPart);
                PaintTree(painter, fixedPart.translated(-FixedOffset(), -FOffsetY), fixedPart.topLeft(),
                          WindowPaintOptions);
            }
            for (const QRect &rest : {before, after})
                if (rest.isValid()) {
                    painter.setClipRect(rest);
                    PaintTree(painter, rest.translated(FEffectiveOffsetX - rtlOffset, -FOffsetY), rest.topLeft(),
                              WindowPaintOptions);
                }
        } else {
            painter.setClipRect(update);
            PaintTree(painter, update.translated(FEffectiveOffsetX - rtlOffset, -FOffsetY), update.topLeft(),
                      WindowPaintOptions);
        }
    }
    // The clip still holds the last piece painted. The notice is centred in the viewport and may
    // reach outside that piece, so clipping goes off first; being painted last, the notice lies
    // over the rows.
    painter.setClipping(false);
    if (!FOverlayNotice.isEmpty())
        PaintOverlayNotice(painter, FOverlayNotice);
}

// Paints the part of the tree given by window, in tree coordinates, so that its top left corner
// lands on targetPos in the target's coordinates. It finds the row at the window's top, walks down
// the visible nodes until the target height is used up, and fills what remains below the last
// node.
void TBaseTree::PaintTree(QPainter &target, const QRect &window, const QPoint &targetPos,
                          TNtInternalPaintOptions options)
{
    // tsPainting doubles as a lock against re-entry: a handler that asks for painting while a
    // paint is running gets nothing drawn, instead of a nested walk over the nodes.
    if (FStates.contains(tsPainting) || window.isEmpty())
        return;
    DoStateChange({tsPainting});
    // Texts are placed by the tree's bidi mode, whatever direction the
    // painter took from its device (a picture's takes the application's).
    const Qt::LayoutDirection direction = target.layoutDirection();
    target.setLayoutDirection(Qt::LeftToRight);
    const auto restoreDirection = qScopeGuard([&] { target.setLayoutDirection(direction); });
    // Locals are destroyed in reverse order, so the painting state is left before the layout
    // direction is restored, on a normal return as well as on an exception.
    PaintingGuard guard{this};
    DoBeforePaint(&target);
    const bool focused = hasFocus() || FHasFocus;
    // toPopupMode keeps the selection shown without focus, but it does not override
    // toAlwaysHideSelection. Removing the flag from options here hides the selection from the row
    // fill and from the cell marks alike, as both test it.
    if (PaintOptions().contains(toAlwaysHideSelection)
        || (!focused && PaintOptions().contains(toHideSelection) && !PaintOptions().contains(toPopupMode)))
        options.exclude(poDrawSelection);
    if (PaintOptions().contains(toHideFocusRect))
        options.exclude(poDrawFocusRect);

    // Exclusive bound: the first target line below the part to be painted.
    const int maximumBottom = targetPos.y() + window.height();
    int nodeTop = 0;
    // nodeTop receives the top of the row found, which may lie above window.top(). Without a node
    // it is set to the window's top, so targetTop equals targetPos.y() and the area below the last
    // node covers the full height.
    PNode node = GetNodeAt(0, window.top(), false, nodeTop);
    if (!node)
        nodeTop = window.top();
    int targetTop = targetPos.y() + nodeTop - window.top();
    while (node && targetTop < maximumBottom) {
        // Initialising and measuring come first because PaintNodeRow and the step to the next row
        // both read NodeHeight; a height settled later would shift the rows that follow.
        InitIfNeeded(node);
        MeasureItemHeight(&target, node);
        PaintNodeRow(target, node, nodeTop, window, targetPos, targetTop, options);
        // targetTop and nodeTop advance together, which keeps the distance between target and tree
        // coordinates constant. This happens also for a row that PaintNodeRow skipped, so a
        // skipped row leaves a gap of its height.
        const int h = int(node->NodeHeight);
        targetTop += h;
        nodeTop += h;
        node = GetNextVisible(node, true);
    }
    if (targetTop < maximumBottom)
        PaintBelowLastNode(target,
                           QRect(targetPos.x(), targetTop, window.width(), maximumBottom - targetTop),
                           window.left());
    // Comes after the rows and the area below them, so the rectangle lies on top of both.
    if (FStates.contains(tsDrawSelecting))
        PaintSelectionRectangle(target, window, targetPos);
    if (FRoot->ChildCount == 0 && !FEmptyListMessage.isEmpty())
        // At the tree's corner, whatever part of the tree is being painted.
        PaintEmptyListMessage(target, QRect(targetPos - window.topLeft(), QSize(window.right() + 1, window.bottom() + 1)));
    DoAfterPaint(&target);
}

// Returns one line type per indent level, the outermost first, and counts the selected ancestors
// in selectLevel; the node itself is left to the caller. The size of the result matters even
// without tree lines: PaintNodeRow and PaintCell take the indent from it, so the early return
// still hands back a full-length vector of ltNone.
TLineImage TBaseTree::DetermineLineImageAndSelectLevel(PNode node, int &selectLevel)
{
    selectLevel = 0;
    const bool showRoot = PaintOptions().contains(toShowRoot);
    int levels = int(GetNodeLevel(node)) + (showRoot ? 1 : 0);
    TLineImage image(std::size_t(std::max(levels, 0)), ltNone);
    for (PNode run = node->Parent; run && run != FRoot; run = run->Parent)
        if (run->States.contains(vsSelected))
            ++selectLevel;
    if (levels == 0 || !PaintOptions().contains(toShowTreeLines))
        return image;
    const bool childrenAbove = PaintOptions().contains(toChildrenAbove);
    // The side on which the line runs on depends on the order of painting: with children below
    // their parent a later sibling continues it, with children above an earlier one does.
    auto laterSibling = [this](PNode n) { return GetNextVisibleSiblingNoInit(n) != nullptr; };
    auto earlierSibling = [this](PNode n) { return GetPreviousVisibleSiblingNoInit(n) != nullptr; };
    // Slots are filled from the innermost outwards. For a node on level 2 with the root shown
    // there are three: slot 2 is the node's own branch, slot 1 tells whether its parent has
    // further siblings, slot 0 the same for its grandparent. Without the root there are two, and
    // the top-level ancestor gets none.
    int i = levels - 1;
    PNode run = node;
    if (node->Parent != FRoot) {
        if (childrenAbove) {
            image[std::size_t(i)] = earlierSibling(node) ? ltTopDownRight : ltBottomRight;
        } else {
            image[std::size_t(i)] = laterSibling(node) ? ltTopDownRight : ltTopRight;
        }
        --i;
        run = node->Parent;
        // An ancestor contributes a plain vertical line when it has a sibling that the line must
        // still reach past this row, and an empty slot otherwise.
        while (run->Parent != FRoot && i >= 0) {
            const bool more = childrenAbove ? earlierSibling(run) : laterSibling(run);
            image[std::size_t(i)] = more ? ltTopDown : ltNone;
            --i;
            run = run->Parent;
        }
        if (showRoot && i >= 0) {
            const bool more = childrenAbove ? earlierSibling(run) : laterSibling(run);
            image[std::size_t(i)] = more ? ltTopDown : ltNone;
        }
    } else if (showRoot) {
        // A top-level node has just slot 0, and its own position picks the shape: an only node
        // gets a horizontal stub, the first a line going down, the last a line coming from above,
        // one in between both.
        const bool first = !earlierSibling(node);
        const bool last = !laterSibling(node);
        if (childrenAbove)
            image[0] = first ? (last ? ltRight : ltBottomRight) : (last ? ltTopRight : ltTopDownRight);
        else
            image[0] = first && last ? ltRight : last ? ltTopRight : first ? ltBottomRight : ltTopDownRight;
    }
    return image;
}

// Gives the distance in pixels from the row's top to the vertical centre on which tree lines,
// button and images are placed. Align counts pixels from the top or from the bottom, or is a
// percentage in the remaining mode.
int TBaseTree::DetermineNodeAlignment(PNode node)
{
    const int height = int(node->NodeHeight);
    const int align = node->Align;
    if (FNodeAlignment == naFromBottom)
        return height - align;
    if (FNodeAlignment == naFromTop)
        return align;
    // The first kind in use decides the height: normal images, then state images, then the
    // buttons.
    int imageHeight = 0;
    if (FImages)
        imageHeight = FImages->Height;
    else if (FStateImages)
        imageHeight = FStateImages->Height;
    else if (PaintOptions().contains(toShowButtons))
        imageHeight = FButtonWidth;
    // The percentage is spread over the room the image leaves, so an image that fits stays inside
    // the row. With a row of 20 and an image of 16, Align 0 gives 8, 50 gives 10 and 100 gives 12;
    // the image then starts at 0, 2 or 4.
    if (imageHeight > 0)
        return (height - imageHeight) * align / 100 + imageHeight / 2;
    return height * align / 100;
}

// Paints one row in its own coordinate system: background once over the row, then the cells that
// touch the window, then the drop mark. nodeTop is the row's top in the tree, targetTop the same
// line on the target.
void TBaseTree::PaintNodeRow(QPainter &painter, PNode node, int nodeTop, const QRect &window,
                             const QPoint &target, int targetTop, TNtInternalPaintOptions options)
{
    int selectLevel = 0;
    const TLineImage lineImage = DetermineLineImageAndSelectLevel(node, selectLevel);
    const int indentSize = int(lineImage.size());
    // Worked out once for the row from the number of indent levels; PaintCell uses it for the main
    // column.
    const int buttonX = treegeom::ButtonX(FIndent, FButtonWidth, indentSize,
                                          PaintOptions().contains(toFixedIndent));
    // From here selectLevel includes the node itself, unless children stand above their parents.
    // With poSelectedOnly a row is thus painted when the node or one of its ancestors is selected.
    if (node->States.contains(vsSelected) && !PaintOptions().contains(toChildrenAbove))
        ++selectLevel;
    if (options.contains(poSelectedOnly) && selectLevel == 0)
        return;
    const int height = int(node->NodeHeight);
    // Without columns the cell reaches at least to the window's edge, even when the tree's range
    // is narrower.
    const int maximumRight = std::max(ClientW(), FRangeX);

    painter.save();
    // Row coordinates: x is the tree's x, y is 0 at the row's top.
    painter.translate(target.x() - window.left(), targetTop);
    // A row that runs past the painted part is cut: at targetTop 90 with a part ending at 100, a
    // row of height 20 is clipped to 10. An existing clip is intersected rather than replaced, so
    // a row painted for the scrolling columns cannot spill onto the fixed ones.
    const QRect rowClip(window.left(), 0, window.width(), std::min(height, target.y() + window.height() - targetTop));
    painter.setClipRect(rowClip, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    TPaintInfo info;
    info.Canvas = &painter;
    info.Node = node;
    // The pattern's phase follows tree coordinates, so dotted lines keep it
    // across rows of any height and while scrolling.
    info.BrushOrigin = QPoint(0, -nodeTop);
    const int vAlign = DetermineNodeAlignment(node);
    const int buttonY = vAlign - FButtonWidth / 2;
    const QRect itemRect(0, 0, maximumRight, height);
    // A true result means the handler takes over the row: background and cells are skipped, but
    // DoAfterItemPaint and the drop mark still follow.
    if (!DoBeforeItemPaint(&painter, node, itemRect)) {
        info.PaintOptions = options;
        EraseNodeBackground(info, QRect(window.left(), 0, window.width(), height));
        const bool useColumns = FHeader->UseColumns();
        const TTreeColumns &columns = FHeader->Columns();
        std::vector<TColumnIndex> visible;
        if (useColumns)
            visible = columns.GetVisibleColumns();
        std::size_t next = 0;
        for (;;) {
            // Starts afresh from the row's options, since flags excluded for one column must not
            // carry over to the next.
            info.PaintOptions = options;
            if (useColumns) {
                if (next >= visible.size())
                    break;
                const TTreeColumn &c = columns[visible[next++]];
                info.Column = c.Index();
                info.Position = c.Position();
                info.Alignment = c.Alignment();
                info.BidiMode = c.BiDiMode();
                int left = 0, right = 0;
                c.GetAbsoluteBounds(left, right);
                info.CellRect = QRect(left, 0, right - left, height);
                if (c.Options().contains(coParentColor))
                    info.PaintOptions.exclude(poColumnColor);
                // Columns other than the main one are passed over without ending the loop.
                if (options.contains(poMainOnly) && info.Column != FMainColumn)
                    continue;
            } else {
                info.Column = NoColumn;
                info.Alignment = FAlignment;
                info.BidiMode = FBiDiMode;
                info.CellRect = itemRect;
                info.PaintOptions.exclude(poColumnColor);
            }
            // The selection was already laid over the row by EraseNodeBackground, and a column
            // colour filled afterwards would cover it.
            if (node->States.contains(vsSelected) && SelectionOptions().contains(toFullRowSelect))
                info.PaintOptions.exclude(poColumnColor);
            TColumnIndex nextNonEmpty = NoColumn;
            // Comes before the visibility test because it can change the cell's rectangle, and the
            // test must see the final one.
            AdjustPaintCellRect(info, nextNonEmpty);
            if (info.CellRect.right() >= window.left() && info.CellRect.left() < window.right() + 1)
                PaintCell(info, lineImage, vAlign, buttonX, buttonY);
            // Without columns there is a single cell, so one pass is enough. With columns the loop
            // ends at the first cell that starts beyond the window's right edge, which relies on
            // the columns coming in order from left to right.
            if (!useColumns || info.CellRect.left() > window.right())
                break;
        }
    }
    DoAfterItemPaint(&painter, node, itemRect);
    // Only drops beside the node are marked here; a drop onto it is shown by PrepareCell as a
    // coloured cell. It comes before restore() because the rectangle is in row coordinates.
    if (node == FDropTargetNode && options.contains(poDrawDropMark)
        && (FLastDropMode == dmAbove || FLastDropMode == dmBelow))
        PaintDropMark(painter, node, QRect(window.left(), 0, window.width(), height));
    painter.restore();
}

// Works in two stages. First it measures the cell, places the images from the leading edge and
// narrows ContentRect to what is left; then it paints from back to front: grid lines, cell
// background and marks, tree lines, button, images, content. Moving a step forward lets a later
// fill cover it.
void TBaseTree::PaintCell(TPaintInfo &info, const TLineImage &lineImage, int vAlign, int buttonX,
                          int buttonY)
{
    QPainter &p = *info.Canvas;
    PNode node = info.Node;
    const bool useColumns = FHeader->UseColumns();
    const bool isMain = !useColumns || info.Column == FMainColumn;
    p.save();
    if (useColumns)
        p.setClipRect(info.CellRect, Qt::IntersectClip);
    info.NodeWidth = MeasureCell(info);
    // The margin is taken off the leading side alone, left or right by the cell's direction.
    info.ContentRect = info.CellRect;
    if (info.BidiMode == bdLeftToRight)
        info.ContentRect.setLeft(info.ContentRect.left() + FMargin);
    else
        info.ContentRect.setRight(info.ContentRect.right() - FMargin);
    // info is shared by the columns of a row, so indexes and positions left by the previous cell
    // are wiped before the tests on Index below.
    for (auto &ii : info.ImageInfo)
        ii = TNtImageInfo{};
    // The next free position: the leftmost free pixel left to right, but one past the last free
    // pixel right to left, which is why ContentRect gets edge - 1 further down.
    int edge = info.BidiMode == bdLeftToRight ? info.ContentRect.left() : info.ContentRect.right() + 1;
    // Puts an image at the free edge and moves the edge past it plus a gap of 2. With width 16,
    // edge 4 gives XPos 4 and a new edge of 22; right to left, edge 100 gives XPos 84 and a new
    // edge of 82. Vertically the image is centred on vAlign.
    auto place = [&](TNtImageInfo &ii, int w, int h) {
        ii.XPos = info.BidiMode == bdLeftToRight ? edge : edge - w;
        ii.YPos = info.ContentRect.top() + vAlign - h / 2;
        edge += info.BidiMode == bdLeftToRight ? w + 2 : -(w + 2);
    };
    if (isMain && MiscOptions().contains(toCheckSupport) && FCheckImagesWidth > 0) {
        const int index = GetCheckImage(node);
        if (index >= 0) {
            info.ImageInfo[iiCheck].Index = index;
            place(info.ImageInfo[iiCheck], FCheckImagesWidth, FCheckImagesWidth);
        }
    }
    if (FStateImages && GetImageIndex(info, ikState, iiState, FStateImages) >= 0)
        place(info.ImageInfo[iiState], FStateImages->Width, FStateImages->Height);
    if (FImages
        && GetImageIndex(info, node->States.contains(vsSelected) ? ikSelected : ikNormal, iiNormal, FImages) >= 0)
        place(info.ImageInfo[iiNormal], FImages->Width, FImages->Height);
    if (info.BidiMode == bdLeftToRight)
        info.ContentRect.setLeft(edge);
    else
        info.ContentRect.setRight(edge - 1);
    // The images were placed as if there were no indent; content and images now move together by
    // the levels' width. Three levels of 18 shift them by 54 pixels, to the left when the cell
    // runs right to left. With toFixedIndent one level counts, whatever the depth.
    if (isMain) {
        const int n = PaintOptions().contains(toFixedIndent) ? 1 : int(lineImage.size());
        const int shift = (info.BidiMode == bdLeftToRight ? 1 : -1) * n * FIndent;
        if (info.BidiMode == bdLeftToRight)
            info.ContentRect.setLeft(info.ContentRect.left() + shift);
        else
            info.ContentRect.setRight(info.ContentRect.right() + shift);
        for (int k : {iiNormal, iiState, iiCheck})
            info.ImageInfo[k].XPos += shift;
    }
    const QColor gridColor = FColors.Color(clGridLine, palette());
    // Takes the cell's bottom pixel line, then shortens both rectangles by it, so that the fills
    // in PrepareCell leave the grid line standing. The vertical line below does the same with the
    // rightmost pixel.
    if (info.PaintOptions.contains(poGridLines) && PaintOptions().contains(toShowHorzGridLines)) {
        QRect line(info.CellRect.left(), info.CellRect.bottom(), info.CellRect.width(), 1);
        if (isMain && FLineMode == lmBands) {
            // The bands close their own levels: the line starts after them.
            const int n = PaintOptions().contains(toFixedIndent) ? 1 : int(lineImage.size());
            if (info.BidiMode == bdLeftToRight)
                line.setLeft(line.left() + n * FIndent);
            else
                line.setRight(line.right() - n * FIndent);
            line.setRight(line.right() - 1);
        }
        p.fillRect(line, gridColor);
        info.CellRect.setBottom(info.CellRect.bottom() - 1);
        info.ContentRect.setBottom(info.ContentRect.bottom() - 1);
    }
    // A column the header stretches to the window's edge draws no line there;
    // an empty right-to-left cell draws none either but keeps the place.
    if (useColumns && info.PaintOptions.contains(poGridLines) && PaintOptions().contains(toShowVertGridLines)
        && (!FHeader->Options().contains(hoAutoResize) || info.Column != FHeader->Columns().GetLastVisibleColumn())) {
        if (info.BidiMode == bdLeftToRight || !ColumnIsEmpty(node, info.Column))
            p.fillRect(QRect(info.CellRect.right(), info.CellRect.top(), 1, info.CellRect.height()), gridColor);
        // Outside the test for an empty cell on purpose: the pixel is given up whether or not the
        // line was drawn.
        info.CellRect.setRight(info.CellRect.right() - 1);
        info.ContentRect.setRight(info.ContentRect.right() - 1);
    }
    // Has to come before the tree lines, button and images, since its colour and selection fills
    // would cover them.
    PrepareCell(info);
    if (isMain) {
        if (PaintOptions().contains(toShowTreeLines))
            PaintTreeLines(info, vAlign, int(lineImage.size()), lineImage);
        // A button needs children, and with toAutoHideButtons at least one child that is not
        // hidden.
        if (PaintOptions().contains(toShowButtons) && node->States.contains(vsHasChildren)
            && !(AutoOptions().contains(toAutoHideButtons) && node->States.contains(vsAllChildrenHidden)))
            PaintNodeButton(p, node, info.CellRect, buttonX, buttonY, info.BidiMode);
        if (info.ImageInfo[iiCheck].Index >= 0)
            PaintCheckImage(p, info.ImageInfo[iiCheck], node->States.contains(vsSelected));
    }
    if (info.ImageInfo[iiState].Index >= 0)
        PaintImage(info, iiState, false);
    if (info.ImageInfo[iiNormal].Index >= 0)
        PaintImage(info, iiNormal, true);
    // The content is left out under an open editor. FEditColumn counts only when there are
    // columns.
    const bool editing = FStates.contains(tsEditing) && node == FFocusedNode
                         && (info.Column == FEditColumn || !useColumns);
    if (!editing)
        DoPaintNode(info);
    DoAfterCellPaint(&p, node, info.Column, info.CellRect);
    p.restore();
}

int TBaseTree::MeasureCell(TPaintInfo &info)
{
    return DoGetNodeWidth(info.Node, info.Column, info.Canvas);
}

// Fills the row's background according to the action the handler leaves. itemColor takes effect
// with eaColor alone, and eaNone leaves the target as it is; DoAfterItemErase runs in each case.
void TBaseTree::EraseNodeBackground(TPaintInfo &info, const QRect &r)
{
    QPainter &p = *info.Canvas;
    QColor itemColor = Color();
    TItemEraseAction action = eaDefault;
    DoBeforeItemErase(&p, info.Node, r, itemColor, action);
    const bool useBackground = PaintOptions().contains(toShowBackground)
                               && info.PaintOptions.contains(poBackground) && !FBackground.isNull();
    switch (action) {
    case eaColor:
        p.fillRect(r, itemColor);
        break;
    case eaNone:
        break;
    case eaDefault:
        if (useBackground) {
            // The tiles are anchored to the tree: BrushOrigin.y() is -nodeTop, so its negative is
            // the row's top and the picture continues from row to row.
            if (PaintOptions().contains(toStaticBackground))
                StaticBackground(p, r);
            else
                TileBackground(p, r, QPoint(RTLOffset() - FEffectiveOffsetX, -info.BrushOrigin.y()));
        } else if (info.Node->States.contains(vsSelected) && SelectionOptions().contains(toFullRowSelect)
                   && info.PaintOptions.contains(poDrawSelection)
                   && !PaintOptions().contains(toUseBlendedSelection)) {
            // The rounded corners of the selection do not cover the whole row, so the plain colour
            // goes underneath.
            p.fillRect(r, Color());
            const bool active = hasFocus() || FHasFocus || PaintOptions().contains(toPopupMode);
            QRect sel = r;
            // Leaves the bottom line free for the horizontal grid line that PaintCell draws.
            if (PaintOptions().contains(toShowHorzGridLines))
                sel.setBottom(sel.bottom() - 1);
            p.save();
            p.setBrush(FColors.Color(active ? clFocusedSelection : clUnfocusedSelection, palette()));
            p.setPen(FColors.Color(active ? clFocusedSelectionBorder : clUnfocusedSelectionBorder, palette()));
            // An outline drawn with a one pixel pen reaches one pixel beyond the rectangle's size,
            // so the size is reduced by one to keep the border inside.
            p.drawRoundedRect(sel.adjusted(0, 0, -1, -1), FSelectionCurveRadius, FSelectionCurveRadius);
            p.restore();
        } else {
            p.fillRect(r, Color());
        }
        break;
    }
    DoAfterItemErase(&p, info.Node, r);
}

// Lays the cell's layers under its content: column colour, whatever the handler paints, selection
// or drop mark, focus rectangle. Expects NodeWidth and ContentRect from PaintCell, already
// shortened by the grid lines.
void TBaseTree::PrepareCell(TPaintInfo &info)
{
    QPainter &p = *info.Canvas;
    PNode node = info.Node;
    if (info.PaintOptions.contains(poColumnColor) && FHeader->Columns().IsValidColumn(info.Column)) {
        const QColor c = FHeader->Columns()[info.Column].Color();
        if (c.isValid())
            p.fillRect(info.CellRect, c);
    }
    DoBeforeCellPaint(&p, node, info.Column, cpmPaint, info.CellRect, info.ContentRect);
    QRect inner = info.ContentRect;
    // Narrows the mark to the content's width at the place the alignment gives it. In a content
    // area of 0..99 a width of 40 becomes 0..39 left, 60..99 right and 30..69 centred. Content
    // wider than the area keeps the whole area.
    if (!MiscOptions().contains(toGridExtensions)) {
        const int w = info.NodeWidth;
        if (info.Alignment == taLeftJustify) {
            if (inner.left() + w <= inner.right() + 1)
                inner.setWidth(w);
        } else if (info.Alignment == taRightJustify) {
            if (w < inner.width())
                inner.setLeft(inner.right() + 1 - w);
        } else if (w < inner.width()) {
            inner.setLeft((inner.left() + inner.right() + 1 - w) / 2);
            inner.setWidth(w);
        }
    }
    const bool fullRow = SelectionOptions().contains(toFullRowSelect);
    // With full-row selection the selection marks belong to the cells of every column, not just to
    // the focused one.
    const bool inFocusedColumn = info.Column == FFocusedColumn || fullRow;
    const bool active = hasFocus() || FHasFocus || PaintOptions().contains(toPopupMode);
    if (inFocusedColumn && info.PaintOptions.contains(poDrawSelection)) {
        if (MiscOptions().contains(toGridExtensions) || fullRow)
            inner = info.CellRect;
        QColor brush, pen;
        bool mark = false;
        // Tested before the selection, so a selected drop target takes the drop colours.
        if (node == FDropTargetNode) {
            // Dropping onto the node marks it; a drop beside it marks it
            // only when it is selected anyway.
            if (FLastDropMode == dmOnNode || node->States.contains(vsSelected)) {
                brush = FColors.Color(clDropTarget, palette());
                pen = FColors.Color(clDropTargetBorder, palette());
                mark = true;
            }
        } else if (node->States.contains(vsSelected)) {
            brush = FColors.Color(active ? clFocusedSelection : clUnfocusedSelection, palette());
            pen = FColors.Color(active ? clFocusedSelectionBorder : clUnfocusedSelectionBorder, palette());
            mark = true;
        }
        // A full-row selection was painted once over the whole row already.
        const bool paintedWithRow = fullRow && !PaintOptions().contains(toUseBlendedSelection) && node != FDropTargetNode;
        if (mark && !inner.isEmpty() && !paintedWithRow) {
            // Blended marks are laid on cell by cell here, because EraseNodeBackground leaves the
            // selection out when blending is on.
            if (PaintOptions().contains(toUseBlendedSelection)) {
                QColor c = brush;
                c.setAlpha(FSelectionBlendFactor);
                p.fillRect(inner, c);
            } else {
                p.save();
                p.setBrush(brush);
                p.setPen(pen);
                p.drawRoundedRect(inner.adjusted(0, 0, -1, -1), FSelectionCurveRadius, FSelectionCurveRadius);
                p.restore();
            }
        }
    }
    // The test on FFocusedColumn is repeated because inFocusedColumn is true for each column of a
    // full-row selection; without it every cell would get its own focus rectangle.
    if (inFocusedColumn && info.PaintOptions.contains(poDrawFocusRect) && active && node == FFocusedNode
        && (info.Column == FFocusedColumn || !FHeader->UseColumns())) {
        const QRect focus = MiscOptions().contains(toGridExtensions) ? info.CellRect : inner;
        p.save();
        QPen dots(palette().color(QPalette::Text), 1, Qt::DotLine);
        p.setPen(dots);
        p.setBrush(Qt::NoBrush);
        p.drawRect(focus.adjusted(0, 0, -1, -1));
        p.restore();
    }
}

// Returns the cached tile picture, rebuilding it if it does not fit the request. The two
// dotted-line methods read FLineTiles directly, so this has to be called with the right colour and
// size before they are used, as PaintTreeLines does.
const QImage &TBaseTree::LineTiles(const QColor &lineColor, QSize size) const
{
    // Built once for the style, the colours and the tallest row, not for every row.
    const QRgb line = lineColor.rgba(), back = Color().rgba();
    // A copy may start up to 7 pixels into the pattern to meet its phase, so 8 extra pixels keep
    // the longest line inside the picture: 21 pixels from phase 7 end at 28 of 29.
    const QSize needed = size + QSize(8, 8);
    // Colours and size are compared, the line style is not: whoever changes the style or a custom
    // pattern must clear FLineBrushValid, or the old dots stay.
    if (FLineBrushValid && FLineBrushLine == line && FLineBrushBack == back && FLineTiles.width() >= needed.width()
        && FLineTiles.height() >= needed.height())
        return FLineTiles;
    std::array<uint8_t, 8> bits = treegeom::LinePattern(FLineStyle);
    if (FLineStyle == lsCustomStyle)
        const_cast<TBaseTree *>(this)->DoGetLineStyle(bits);
    // A valid picture grows in both directions and does not shrink, so rows of changing height do
    // not rebuild it back and forth: 27 by 40 asked for 30 by 28 becomes 30 by 40.
    const QSize tiled = FLineBrushValid ? needed.expandedTo(FLineTiles.size()) : needed;
    QImage tiles(tiled, QImage::Format_ARGB32_Premultiplied);
    // The pixels are written directly into a premultiplied image, so the colours must be
    // premultiplied first.
    const QRgb lineColour = qPremultiply(line), backColour = qPremultiply(back);
    for (int y = 0; y < tiles.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(tiles.scanLine(y));
        // A set bit gives the background and a clear one the line colour, with the highest bit at
        // the left. A pattern byte 0xAA would put line pixels at x 1, 3, 5 and 7, repeated every 8
        // pixels.
        for (int x = 0; x < tiles.width(); ++x)
            row[x] = (bits[std::size_t(y & 7)] & (0x80 >> (x & 7))) ? backColour : lineColour;
    }
    FLineTiles = tiles;
    FLineBrushLine = line;
    FLineBrushBack = back;
    FLineBrushValid = true;
    return FLineTiles;
}

namespace {

// Copies the part r of the tiled pattern in the phase of the pattern's origin:
// what a fill with the pattern brush gives, without a brush set up per row.
void copyDotted(const TPaintInfo &info, const QImage &tiles, const QRect &r)
{
    const QPoint phase((r.left() - info.BrushOrigin.x()) & 7, (r.top() - info.BrushOrigin.y()) & 7);
    info.Canvas->drawImage(r.topLeft(), tiles, QRect(phase, r.size()));
}

} // namespace

void TBaseTree::DrawDottedHLine(const TPaintInfo &info, int left, int top, int right)
{
    // Both ends are inclusive and may come in either order; right to left the horizontal lines run
    // from the middle to a smaller x.
    copyDotted(info, FLineTiles, QRect(std::min(left, right), top, std::abs(right - left) + 1, 1));
}

void TBaseTree::DrawDottedVLine(const TPaintInfo &info, int top, int bottom, int left)
{
    copyDotted(info, FLineTiles, QRect(left, std::min(top, bottom), 1, std::abs(bottom - top) + 1));
}

void TBaseTree::PaintTreeLines(const TPaintInfo &info, int vAlign, int indentSize,
                               const TLineImage &lineImage)
{
    const bool bands = FLineMode == lmBands;
    // Bands are drawn in the grid line colour and disappear together with the grid lines.
    if (bands && !info.PaintOptions.contains(poGridLines))
        return;
    // The longest lines: a row's height and an indent (plus their last pixel).
    LineTiles(FColors.Color(bands ? clGridLine : clTreeLine, palette()),
              QSize(FIndent + 1, int(info.Node->NodeHeight) + 1));
    TLineImage bandImage;
    // The bands are derived from the ordinary line types; besides these it matters whether the
    // node is expanded with children that show.
    if (bands)
        bandImage = treegeom::BandImage(lineImage, info.Node->States.contains(vsExpanded)
                                                       && !info.Node->States.contains(vsAllChildrenHidden));
    const TLineImage &drawn = bands ? bandImage : lineImage;
    // One less for bands, so that their closing line at y + h falls on the row's last pixel line:
    // 19 in a row of 20. Ordinary lines run one pixel past the row, where the row's clip cuts
    // them.
    const int height = int(info.Node->NodeHeight) - (bands ? 1 : 0);
    const bool rtl = info.BidiMode != bdLeftToRight;
    // Levels are laid out from the leading edge. Right to left with an indent of 18 and a cell
    // ending at 199, the first level starts at 182 and the next at 164.
    int x = rtl ? info.CellRect.right() + 1 - FIndent : info.CellRect.left();
    const int step = rtl ? -FIndent : FIndent;
    const bool showRoot = PaintOptions().contains(toShowRoot);
    for (int i = 0; i < indentSize && i < int(drawn.size()); ++i) {
        // The handler gets a fresh copy for each level, so moving one line does not move the
        // levels after it. The level passed starts at 1 when the root level is not shown.
        int pos = x;
        DoBeforeDrawLineImage(info.Node, i + (showRoot ? 0 : 1), pos);
        DrawLineImage(info, pos, info.CellRect.top(), height, vAlign, drawn[std::size_t(i)], rtl);
        x += step;
    }
}

void TBaseTree::DrawLineImage(const TPaintInfo &info, int x, int y, int h, int vAlign,
                              TNtLineType style, bool reverse)
{
    const int half = treegeom::RoundEven(FIndent / 2.0);
    const int mid = x + half;
    // The end of a horizontal branch: the right edge of the indent cell, or its left edge when
    // reversed. The "Right" line types therefore point to the left in a right-to-left cell.
    const int targetX = reverse ? x : x + FIndent;
    const int rowMid = y + vAlign;
    switch (style) {
    case ltNone:
        break;
    // Lines that start or end at rowMid meet the branch at the centre found by
    // DetermineNodeAlignment, level with button and images.
    case ltBottomRight:
        DrawDottedVLine(info, rowMid, y + h, mid);
        DrawDottedHLine(info, mid, rowMid, targetX);
        break;
    case ltTopDown:
        DrawDottedVLine(info, y, y + h, mid);
        break;
    case ltTopDownRight:
        DrawDottedVLine(info, y, y + h, mid);
        DrawDottedHLine(info, mid, rowMid, targetX);
        break;
    case ltRight:
        DrawDottedHLine(info, mid, rowMid, targetX);
        break;
    case ltTopRight:
        DrawDottedVLine(info, y, rowMid, mid);
        DrawDottedHLine(info, mid, rowMid, targetX);
        break;
    // Band edges stand on the leading side of the indent cell, not in its middle, so reversing
    // moves them to the right edge.
    case ltLeft:
        DrawDottedVLine(info, y, y + h, reverse ? x + FIndent : x);
        break;
    case ltLeftBottom:
        DrawDottedVLine(info, y, y + h, reverse ? x + FIndent : x);
        DrawDottedHLine(info, x, y + h, x + FIndent);
        break;
    }
}

// Fills the area under the last row, in target coordinates; windowLeft is the tree's x at the
// area's left edge. A true result from DoPaintBackground means that the handler has painted it and
// nothing more is done.
void TBaseTree::PaintBelowLastNode(QPainter &painter, const QRect &area, int windowLeft)
{
    if (DoPaintBackground(&painter, area))
        return;
    if (PaintOptions().contains(toShowBackground) && !FBackground.isNull()) {
        if (PaintOptions().contains(toStaticBackground))
            StaticBackground(painter, area);
        else
            // Right to left the columns start RTLOffset() into the window;
            // the tiles stay where they lie left to right.
            TileBackground(painter, area, QPoint(windowLeft - area.left() + RTLOffset(), -FOffsetY));
        // The picture replaces the plain colour, the column colours and the extended grid lines.
        return;
    }
    painter.fillRect(area, Color());
    if (FHeader->UseColumns()) {
        const TTreeColumns &columns = FHeader->Columns();
        // Scrolling columns first: the fixed ones lie on top of them.
        std::vector<TColumnIndex> order = columns.GetVisibleColumns();
        // Keeps the order within both groups: with column 0 fixed, 0, 1, 2 becomes 1, 2, 0, and
        // column 0 is painted over what has scrolled beneath it.
        std::stable_partition(order.begin(), order.end(),
                              [&](TColumnIndex i) { return !columns[i].Options().contains(coFixed); });
        for (TColumnIndex i : order) {
            const TTreeColumn &c = columns[i];
            const QRect strip(c.Left(), area.top(), c.Width(), area.height());
            if (c.Color().isValid())
                painter.fillRect(strip, c.Color());
            // The same exception for the last auto-sized column as in PaintCell, so the lines here
            // continue those of the rows.
            if (PaintOptions().contains(toFullVertGridLines) && PaintOptions().contains(toShowVertGridLines)
                && (!FHeader->Options().contains(hoAutoResize) || i != columns.GetLastVisibleColumn()))
                painter.fillRect(QRect(strip.right(), strip.top(), 1, strip.height()),
                                 FColors.Color(clGridLine, palette()));
        }
    }
}

void TBaseTree::PaintEmptyListMessage(QPainter &painter, const QRect &area)
{
    painter.save();
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    // The width is kept at 1 or more for very narrow areas, and TextDontClip lets the message run
    // beyond the rectangle, so it is cut by the painter's clip and not by this width.
    painter.drawText(QRect(area.left() + 3, area.top() + 2, std::max(area.width() - 5, 1), area.height() - 4),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, FEmptyListMessage);
    painter.restore();
}

void TBaseTree::PaintOverlayNotice(QPainter &painter, const QString &text)
{
    // A band in the middle of the rows, like a page paints while it fills the list.
    const QFontMetrics fm(font());
    // Leaves 12 pixels at either side of the text and 6 above and below. Text wider than the
    // window gives a negative left edge, so the band stays centred and loses both ends.
    const int w = fm.horizontalAdvance(text) + 24, h = fm.height() + 12;
    const QRect r((ClientW() - w) / 2, (ClientH() - h) / 2, w, h);
    painter.save();
    painter.fillRect(r, palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawText(r, Qt::AlignCenter, text);
    painter.restore();
}

void TBaseTree::PaintSelectionRectangle(QPainter &painter, const QRect &window, const QPoint &target)
{
    const TTreeRect &t = FNewSelRect;
    // The corners may be stored in either order, and their right and bottom are exclusive. Left 50
    // and Right 20 become 20..49, a width of 30; equal corners give an empty rectangle, which
    // returns below before the painter is saved.
    QRect r = QRect(QPoint(std::min(t.Left, t.Right), std::min(t.Top, t.Bottom)),
                    QPoint(std::max(t.Left, t.Right) - 1, std::max(t.Top, t.Bottom) - 1));
    // From tree coordinates to those of the target.
    r.translate(target - window.topLeft());
    if (r.isEmpty())
        return;
    painter.save();
    // Visual styles count as always available: the theme-aware option
    // blends the band whatever the mode.
    const bool themed = FStates.contains(tsUseThemes) || PaintOptions().contains(toThemeAware);
    if (FDrawSelectionMode == smDottedRectangle && !themed) {
        // A focus frame: white dots on black.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 0));
        // The solid black frame goes first; the white dashes of one pixel on, one off then leave
        // it showing in their gaps. Pen width 0 means one pixel at any scale.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        QPen dots(Qt::white, 0, Qt::CustomDashLine);
        dots.setDashPattern({1, 1});
        painter.setPen(dots);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.restore();
        return;
    }
    QColor blend = FColors.Color(clSelectionRectangleBlend, palette());
    blend.setAlpha(FSelectionBlendFactor);
    painter.fillRect(r, blend);
    painter.setPen(FColors.Color(clSelectionRectangleBorder, palette()));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.restore();
}

// Draws nothing here. PaintCell calls it after the images, with ContentRect already reduced to the
// room left for the content.
void TBaseTree::DoPaintNode(TPaintInfo &) {}

// Leaves the cell's rectangle as it is and names no following column.
void TBaseTree::AdjustPaintCellRect(TPaintInfo &, TColumnIndex &nextNonEmpty)
{
    nextNonEmpty = NoColumn;
}

} // namespace vq
