// SPDX-License-Identifier: GPL-3.0-or-later
// The widget's event triggers: each fires its event when a handler is set
// and otherwise answers the default. The places where the events arise call
// these, so a descendant can change any of them.
#include "TreeControl.h"

namespace vq {

// TTreeViewTriggers is a base of TBaseTree and of no other class.
TBaseTree *TTreeViewTriggers::Tree()
{
    return static_cast<TBaseTree *>(this);
}

TVTHeader *TTreeViewTriggers::TreeHeader()
{
    return Tree()->FHeader.get();
}

// ---- painting ---------------------------------------------------------------------------------

void TTreeViewTriggers::DoBeforePaint(QPainter *canvas)
{
    if (OnBeforePaint)
        OnBeforePaint(Tree(), canvas);
}

void TTreeViewTriggers::DoAfterPaint(QPainter *canvas)
{
    if (OnAfterPaint)
        OnAfterPaint(Tree(), canvas);
}

bool TTreeViewTriggers::DoBeforeItemPaint(QPainter *canvas, PNode node, const QRect &itemRect)
{
    bool customDraw = false;
    if (OnBeforeItemPaint)
        OnBeforeItemPaint(Tree(), canvas, node, itemRect, customDraw);
    return customDraw;
}

void TTreeViewTriggers::DoAfterItemPaint(QPainter *canvas, PNode node, const QRect &itemRect)
{
    if (OnAfterItemPaint)
        OnAfterItemPaint(Tree(), canvas, node, itemRect);
}

void TTreeViewTriggers::DoBeforeItemErase(QPainter *canvas, PNode node, const QRect &itemRect, QColor &itemColor,
                                  TItemEraseAction &eraseAction)
{
    if (OnBeforeItemErase)
        OnBeforeItemErase(Tree(), canvas, node, itemRect, itemColor, eraseAction);
}

void TTreeViewTriggers::DoAfterItemErase(QPainter *canvas, PNode node, const QRect &itemRect)
{
    if (OnAfterItemErase)
        OnAfterItemErase(Tree(), canvas, node, itemRect);
}

void TTreeViewTriggers::DoBeforeCellPaint(QPainter *canvas, PNode node, TColumnIndex column, TNtCellPaintMode mode,
                                  const QRect &cellRect, QRect &contentRect)
{
    if (OnBeforeCellPaint)
        OnBeforeCellPaint(Tree(), canvas, node, column, mode, cellRect, contentRect);
}

void TTreeViewTriggers::DoAfterCellPaint(QPainter *canvas, PNode node, TColumnIndex column, const QRect &cellRect)
{
    if (OnAfterCellPaint)
        OnAfterCellPaint(Tree(), canvas, node, column, cellRect);
}

QPoint TTreeViewTriggers::DoGetCellContentMargin(PNode node, TColumnIndex column, TNtCellContentMarginType marginType,
                                         QPainter *canvas)
{
    if (!OnBeforeCellPaint)
        return {};
    const QRect cell = Tree()->GetDisplayRect(node, column, false);
    QRect content = cell;
    DoBeforeCellPaint(canvas, node, column, cpmGetContentMargin, cell, content);
    const int left = content.left() - cell.left(), top = content.top() - cell.top();
    const int right = cell.right() - content.right(), bottom = cell.bottom() - content.bottom();
    switch (marginType) {
    case ccmtTopLeftOnly:
        return {left, top};
    case ccmtBottomRightOnly:
        return {right, bottom};
    case ccmtAllSides:
        break;
    }
    return {left + right, top + bottom};
}

bool TTreeViewTriggers::DoPaintBackground(QPainter *canvas, const QRect &r)
{
    bool handled = false;
    if (OnPaintBackground)
        OnPaintBackground(Tree(), canvas, r, handled);
    return handled;
}

void TTreeViewTriggers::DoGetLineStyle(std::array<uint8_t, 8> &bits)
{
    if (OnGetLineStyle)
        OnGetLineStyle(Tree(), bits);
}

void TTreeViewTriggers::DoBeforeDrawLineImage(PNode node, int level, int &posX)
{
    if (OnBeforeDrawTreeLine)
        OnBeforeDrawTreeLine(Tree(), node, level, posX);
}

void TTreeViewTriggers::DoGetImageText(PNode node, TNtImageKind kind, TColumnIndex column, QString &imageText)
{
    if (OnGetImageText)
        OnGetImageText(Tree(), node, kind, column, imageText);
}

// ---- the header bar ---------------------------------------------------------------------------

void TTreeViewTriggers::DoHeaderClick(const TNtHeaderHitInfo &hitInfo)
{
    if (OnHeaderClick)
        OnHeaderClick(TreeHeader(), hitInfo);
}

void TTreeViewTriggers::DoHeaderDblClick(const TNtHeaderHitInfo &hitInfo)
{
    if (OnHeaderDblClick)
        OnHeaderDblClick(TreeHeader(), hitInfo);
}

void TTreeViewTriggers::DoColumnClick(TColumnIndex column, TShiftState shift)
{
    if (OnColumnClick)
        OnColumnClick(Tree(), column, shift);
}

void TTreeViewTriggers::DoColumnDblClick(TColumnIndex column, TShiftState shift)
{
    if (OnColumnDblClick)
        OnColumnDblClick(Tree(), column, shift);
}

void TTreeViewTriggers::DoHeaderMouseDown(Qt::MouseButton button, TShiftState shift, int x, int y)
{
    if (OnHeaderMouseDown)
        OnHeaderMouseDown(TreeHeader(), button, shift, x, y);
}

void TTreeViewTriggers::DoHeaderMouseMove(TShiftState shift, int x, int y)
{
    if (OnHeaderMouseMove)
        OnHeaderMouseMove(TreeHeader(), shift, x, y);
}

void TTreeViewTriggers::DoHeaderMouseUp(Qt::MouseButton button, TShiftState shift, int x, int y)
{
    if (OnHeaderMouseUp)
        OnHeaderMouseUp(TreeHeader(), button, shift, x, y);
}

bool TTreeViewTriggers::DoHeaderDragging(TColumnIndex column)
{
    return TBaseTree::AskAllowed(OnHeaderDragging, TreeHeader(), column);
}

void TTreeViewTriggers::DoHeaderDragged(TColumnIndex column, int oldPosition)
{
    if (OnHeaderDragged)
        OnHeaderDragged(TreeHeader(), column, oldPosition);
}

void TTreeViewTriggers::DoHeaderDraggedOut(TColumnIndex column, const QPoint &dropPosition)
{
    if (OnHeaderDraggedOut)
        OnHeaderDraggedOut(TreeHeader(), column, dropPosition);
}

void TTreeViewTriggers::DoGetHeaderCursor(Qt::CursorShape &cursor)
{
    if (OnGetHeaderCursor)
        OnGetHeaderCursor(TreeHeader(), cursor);
}

bool TTreeViewTriggers::DoHeaderDraw(QPainter *canvas, const TTreeColumn &column, const QRect &r, bool hover, bool pressed)
{
    bool handled = false;
    if (OnHeaderDraw)
        OnHeaderDraw(TreeHeader(), canvas, column, r, hover, pressed, handled);
    return handled;
}

void TTreeViewTriggers::DoHeaderDrawQueryElements(THeaderPaintInfo &paintInfo, THeaderPaintElements &elements)
{
    if (OnHeaderDrawQueryElements)
        OnHeaderDrawQueryElements(TreeHeader(), paintInfo, elements);
}

void TTreeViewTriggers::DoAdvancedHeaderDraw(THeaderPaintInfo &paintInfo, const THeaderPaintElements &elements)
{
    if (OnAdvancedHeaderDraw)
        OnAdvancedHeaderDraw(TreeHeader(), paintInfo, elements);
}

// ---- mouse, cursor, scrolling -----------------------------------------------------------------

bool TTreeViewTriggers::DoCanSplitterResizeNode(const QPoint &p, PNode node, TColumnIndex column)
{
    return TBaseTree::AskAllowed(OnCanSplitterResizeNode, Tree(), p, node, column);
}

bool TTreeViewTriggers::DoNodeHeightTracking(PNode node, TColumnIndex column, TShiftState shift, QPoint &trackPoint,
                                     const QPoint &p)
{
    bool allowed = true;
    if (OnNodeHeightTracking)
        OnNodeHeightTracking(Tree(), node, column, shift, trackPoint, p, allowed);
    return allowed;
}

bool TTreeViewTriggers::DoNodeHeightDblClickResize(PNode node, TColumnIndex column, TShiftState shift, const QPoint &p)
{
    return TBaseTree::AskAllowed(OnNodeHeightDblClickResize, Tree(), node, column, shift, p);
}

void TTreeViewTriggers::DoGetCursor(Qt::CursorShape &cursor)
{
    if (OnGetCursor)
        OnGetCursor(Tree(), cursor);
}

void TTreeViewTriggers::DoScroll(int deltaX, int deltaY)
{
    if (OnScroll)
        OnScroll(Tree(), deltaX, deltaY);
}

void TTreeViewTriggers::DoShowScrollbar(Qt::Orientation bar, bool show)
{
    if (OnShowScrollbar)
        OnShowScrollbar(Tree(), bar, show);
}

// ---- editing, dragging, data transfer ---------------------------------------------------------

void TTreeViewTriggers::DoCanEdit(PNode node, TColumnIndex column, bool &allowed)
{
    if (OnEditing)
        OnEditing(Tree(), node, column, allowed);
}

bool TTreeViewTriggers::DoBeforeDrag(PNode node, TColumnIndex column)
{
    bool allowed = false;
    if (OnDragAllowed)
        OnDragAllowed(Tree(), node, column, allowed);
    return allowed;
}

void TTreeViewTriggers::DoStartDrag()
{
    if (OnStartDrag)
        OnStartDrag(Tree());
}

void TTreeViewTriggers::DoEndDrag(QWidget *target, int x, int y)
{
    if (OnEndDrag)
        OnEndDrag(Tree(), target, x, y);
    Tree()->DragFinished();
}

void TTreeViewTriggers::DragCanceled()
{
    Tree()->DragFinished();
}

void TTreeViewTriggers::DoGetUserClipboardFormats(QStringList &formats)
{
    if (OnGetUserClipboardFormats)
        OnGetUserClipboardFormats(Tree(), formats);
}

bool TTreeViewTriggers::DoRenderOLEData(const QString &mimeType, bool forClipboard, QByteArray &data)
{
    bool handled = false;
    if (OnRenderOLEData)
        OnRenderOLEData(Tree(), mimeType, forClipboard, data, handled);
    return handled;
}

} // namespace vq
