// SPDX-License-Identifier: GPL-3.0-or-later
// The widget's event triggers: each fires its event when a handler is set
// and otherwise answers the default. The places where the events arise call
// these, so a descendant can change any of them.
#include "TreeControl.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>

#include <exception>

namespace vq {

// ---- painting ---------------------------------------------------------------------------------

void TBaseTree::DoBeforePaint(QPainter *canvas)
{
    if (OnBeforePaint)
        OnBeforePaint(this, canvas);
}

void TBaseTree::DoAfterPaint(QPainter *canvas)
{
    if (OnAfterPaint)
        OnAfterPaint(this, canvas);
}

bool TBaseTree::DoBeforeItemPaint(QPainter *canvas, PNode node, const QRect &itemRect)
{
    bool customDraw = false;
    if (OnBeforeItemPaint)
        OnBeforeItemPaint(this, canvas, node, itemRect, customDraw);
    return customDraw;
}

void TBaseTree::DoAfterItemPaint(QPainter *canvas, PNode node, const QRect &itemRect)
{
    if (OnAfterItemPaint)
        OnAfterItemPaint(this, canvas, node, itemRect);
}

void TBaseTree::DoBeforeItemErase(QPainter *canvas, PNode node, const QRect &itemRect, QColor &itemColor,
                                  TItemEraseAction &eraseAction)
{
    if (OnBeforeItemErase)
        OnBeforeItemErase(this, canvas, node, itemRect, itemColor, eraseAction);
}

void TBaseTree::DoAfterItemErase(QPainter *canvas, PNode node, const QRect &itemRect)
{
    if (OnAfterItemErase)
        OnAfterItemErase(this, canvas, node, itemRect);
}

void TBaseTree::DoBeforeCellPaint(QPainter *canvas, PNode node, TColumnIndex column, TNtCellPaintMode mode,
                                  const QRect &cellRect, QRect &contentRect)
{
    if (OnBeforeCellPaint)
        OnBeforeCellPaint(this, canvas, node, column, mode, cellRect, contentRect);
}

void TBaseTree::DoAfterCellPaint(QPainter *canvas, PNode node, TColumnIndex column, const QRect &cellRect)
{
    if (OnAfterCellPaint)
        OnAfterCellPaint(this, canvas, node, column, cellRect);
}

QPoint TBaseTree::DoGetCellContentMargin(PNode node, TColumnIndex column, TNtCellContentMarginType marginType,
                                         QPainter *canvas)
{
    if (!OnBeforeCellPaint)
        return {};
    const QRect cell = GetDisplayRect(node, column, false);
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

bool TBaseTree::DoPaintBackground(QPainter *canvas, const QRect &r)
{
    bool handled = false;
    if (OnPaintBackground)
        OnPaintBackground(this, canvas, r, handled);
    return handled;
}

void TBaseTree::DoGetLineStyle(std::array<uint8_t, 8> &bits)
{
    if (OnGetLineStyle)
        OnGetLineStyle(this, bits);
}

void TBaseTree::DoBeforeDrawLineImage(PNode node, int level, int &posX)
{
    if (OnBeforeDrawTreeLine)
        OnBeforeDrawTreeLine(this, node, level, posX);
}

void TBaseTree::DoGetImageText(PNode node, TNtImageKind kind, TColumnIndex column, QString &imageText)
{
    if (OnGetImageText)
        OnGetImageText(this, node, kind, column, imageText);
}

// ---- the header bar ---------------------------------------------------------------------------

void TBaseTree::DoHeaderClick(const TNtHeaderHitInfo &hitInfo)
{
    if (OnHeaderClick)
        OnHeaderClick(FHeader.get(), hitInfo);
}

void TBaseTree::DoHeaderDblClick(const TNtHeaderHitInfo &hitInfo)
{
    if (OnHeaderDblClick)
        OnHeaderDblClick(FHeader.get(), hitInfo);
}

void TBaseTree::DoColumnClick(TColumnIndex column, TShiftState shift)
{
    if (OnColumnClick)
        OnColumnClick(this, column, shift);
}

void TBaseTree::DoColumnDblClick(TColumnIndex column, TShiftState shift)
{
    if (OnColumnDblClick)
        OnColumnDblClick(this, column, shift);
}

void TBaseTree::DoHeaderMouseDown(Qt::MouseButton button, TShiftState shift, int x, int y)
{
    if (OnHeaderMouseDown)
        OnHeaderMouseDown(FHeader.get(), button, shift, x, y);
}

void TBaseTree::DoHeaderMouseMove(TShiftState shift, int x, int y)
{
    if (OnHeaderMouseMove)
        OnHeaderMouseMove(FHeader.get(), shift, x, y);
}

void TBaseTree::DoHeaderMouseUp(Qt::MouseButton button, TShiftState shift, int x, int y)
{
    if (OnHeaderMouseUp)
        OnHeaderMouseUp(FHeader.get(), button, shift, x, y);
}

bool TBaseTree::DoHeaderDragging(TColumnIndex column)
{
    return AskAllowed(OnHeaderDragging, FHeader.get(), column);
}

void TBaseTree::DoHeaderDragged(TColumnIndex column, int oldPosition)
{
    if (OnHeaderDragged)
        OnHeaderDragged(FHeader.get(), column, oldPosition);
}

void TBaseTree::DoHeaderDraggedOut(TColumnIndex column, const QPoint &dropPosition)
{
    if (OnHeaderDraggedOut)
        OnHeaderDraggedOut(FHeader.get(), column, dropPosition);
}

void TBaseTree::DoGetHeaderCursor(Qt::CursorShape &cursor)
{
    if (OnGetHeaderCursor)
        OnGetHeaderCursor(FHeader.get(), cursor);
}

bool TBaseTree::DoHeaderDraw(QPainter *canvas, const TTreeColumn &column, const QRect &r, bool hover, bool pressed)
{
    bool handled = false;
    if (OnHeaderDraw)
        OnHeaderDraw(FHeader.get(), canvas, column, r, hover, pressed, handled);
    return handled;
}

void TBaseTree::DoHeaderDrawQueryElements(THeaderPaintInfo &paintInfo, THeaderPaintElements &elements)
{
    if (OnHeaderDrawQueryElements)
        OnHeaderDrawQueryElements(FHeader.get(), paintInfo, elements);
}

void TBaseTree::DoAdvancedHeaderDraw(THeaderPaintInfo &paintInfo, const THeaderPaintElements &elements)
{
    if (OnAdvancedHeaderDraw)
        OnAdvancedHeaderDraw(FHeader.get(), paintInfo, elements);
}

// ---- mouse, cursor, scrolling -----------------------------------------------------------------

bool TBaseTree::DoCanSplitterResizeNode(const QPoint &p, PNode node, TColumnIndex column)
{
    return AskAllowed(OnCanSplitterResizeNode, this, p, node, column);
}

bool TBaseTree::DoNodeHeightTracking(PNode node, TColumnIndex column, TShiftState shift, QPoint &trackPoint,
                                     const QPoint &p)
{
    bool allowed = true;
    if (OnNodeHeightTracking)
        OnNodeHeightTracking(this, node, column, shift, trackPoint, p, allowed);
    return allowed;
}

bool TBaseTree::DoNodeHeightDblClickResize(PNode node, TColumnIndex column, TShiftState shift, const QPoint &p)
{
    return AskAllowed(OnNodeHeightDblClickResize, this, node, column, shift, p);
}

void TBaseTree::DoGetCursor(Qt::CursorShape &cursor)
{
    if (OnGetCursor)
        OnGetCursor(this, cursor);
}

void TBaseTree::DoScroll(int deltaX, int deltaY)
{
    if (OnScroll)
        OnScroll(this, deltaX, deltaY);
}

void TBaseTree::DoShowScrollbar(Qt::Orientation bar, bool show)
{
    if (OnShowScrollbar)
        OnShowScrollbar(this, bar, show);
}

// ---- editing, dragging, data transfer ---------------------------------------------------------

void TBaseTree::DoCanEdit(PNode node, TColumnIndex column, bool &allowed)
{
    if (OnEditing)
        OnEditing(this, node, column, allowed);
}

bool TBaseTree::DoBeforeDrag(PNode node, TColumnIndex column)
{
    bool allowed = false;
    if (OnDragAllowed)
        OnDragAllowed(this, node, column, allowed);
    return allowed;
}

void TBaseTree::DoStartDrag()
{
    if (OnStartDrag)
        OnStartDrag(this);
}

void TBaseTree::DoEndDrag(QWidget *target, int x, int y)
{
    if (OnEndDrag)
        OnEndDrag(this, target, x, y);
    DragFinished();
}

void TBaseTree::DragCanceled()
{
    DragFinished();
}

void TBaseTree::DragFinished()
{
    if (!FStates.intersects(TTreeStates{tsOLEDragging, tsToolkitDragging, tsToolkitDragPending, tsToolkitDragFinished}))
        return;
    DoStateChange({}, {tsUserDragObject, tsToolkitDragging, tsToolkitDragPending, tsToolkitDragFinished});
    // The drag took the button's release; the tree handles it now, where the
    // pointer is. Not while an error unwinds the drag.
    if (std::uncaught_exceptions() > 0)
        return;
    const Qt::MouseButton button = FStates.contains(tsRightButtonDown)    ? Qt::RightButton
                                   : FStates.contains(tsMiddleButtonDown) ? Qt::MiddleButton
                                                                          : Qt::LeftButton;
    const QPoint global = QCursor::pos();
    QMouseEvent release(QEvent::MouseButtonRelease, viewport()->mapFromGlobal(global), global, button,
                        Qt::NoButton, QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(viewport(), &release);
}

void TBaseTree::DoGetUserClipboardFormats(QStringList &formats)
{
    if (OnGetUserClipboardFormats)
        OnGetUserClipboardFormats(this, formats);
}

bool TBaseTree::DoRenderOLEData(const QString &mimeType, bool forClipboard, QByteArray &data)
{
    bool handled = false;
    if (OnRenderOLEData)
        OnRenderOLEData(this, mimeType, forClipboard, data, handled);
    return handled;
}

} // namespace vq
