// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The widget's event triggers (TreeTriggers.cpp). Each fires its On… event
// of TTreeViewEvents, with the tree as sender (the header's events with the
// header); a result starts at the default named here. The places where an
// event arises call the trigger, never the handler, so a descendant of
// TBaseTree changes what an event does by overriding its trigger. The model's
// triggers and DoSetOffsetXY, the routine that scrolls, are TBaseTree's own
// (TreeControl.h).

#include "TreeViewEvents.h"

#include <QByteArray>
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class QPainter;
class QWidget;

namespace vq {

class TVTHeader;

// A part of TBaseTree, and of nothing else: the triggers reach their tree by
// a cast.
class TTreeViewTriggers : public TTreeViewEvents
{
protected:
    TTreeViewTriggers() = default;
    ~TTreeViewTriggers() = default;
    TTreeViewTriggers(const TTreeViewTriggers &) = delete;
    TTreeViewTriggers &operator=(const TTreeViewTriggers &) = delete;

    // ---- painting ---------------------------------------------------------------------------
    virtual void DoBeforePaint(QPainter *canvas);
    virtual void DoAfterPaint(QPainter *canvas);
    // True (default false): the handler painted the row itself.
    virtual bool DoBeforeItemPaint(QPainter *canvas, PNode node, const QRect &itemRect);
    virtual void DoAfterItemPaint(QPainter *canvas, PNode node, const QRect &itemRect);
    virtual void DoBeforeItemErase(QPainter *canvas, PNode node, const QRect &itemRect, QColor &itemColor,
                                   TItemEraseAction &eraseAction);
    virtual void DoAfterItemErase(QPainter *canvas, PNode node, const QRect &itemRect);
    virtual void DoBeforeCellPaint(QPainter *canvas, PNode node, TColumnIndex column, TNtCellPaintMode mode,
                                   const QRect &cellRect, QRect &contentRect);
    virtual void DoAfterCellPaint(QPainter *canvas, PNode node, TColumnIndex column, const QRect &cellRect);
    // The margins OnBeforeCellPaint takes off the cell's display rectangle
    // (asked in cpmGetContentMargin mode): (left + right, top + bottom), the
    // top-left or the bottom-right ones; (0, 0) without a handler.
    virtual QPoint DoGetCellContentMargin(PNode node, TColumnIndex column, TNtCellContentMarginType marginType,
                                          QPainter *canvas = nullptr);
    // True (default false): the handler painted the area below the rows.
    virtual bool DoPaintBackground(QPainter *canvas, const QRect &r);
    virtual void DoGetLineStyle(std::array<uint8_t, 8> &bits);
    virtual void DoBeforeDrawLineImage(PNode node, int level, int &posX);
    virtual void DoGetImageText(PNode node, TNtImageKind kind, TColumnIndex column, QString &imageText);

    // ---- the header bar ---------------------------------------------------------------------
    virtual void DoHeaderClick(const TNtHeaderHitInfo &hitInfo);
    virtual void DoHeaderDblClick(const TNtHeaderHitInfo &hitInfo);
    virtual void DoColumnClick(TColumnIndex column, TShiftState shift);
    virtual void DoColumnDblClick(TColumnIndex column, TShiftState shift);
    virtual void DoHeaderMouseDown(Qt::MouseButton button, TShiftState shift, int x, int y);
    virtual void DoHeaderMouseMove(TShiftState shift, int x, int y);
    virtual void DoHeaderMouseUp(Qt::MouseButton button, TShiftState shift, int x, int y);
    // True (default): the pressed column may be dragged.
    virtual bool DoHeaderDragging(TColumnIndex column);
    virtual void DoHeaderDragged(TColumnIndex column, int oldPosition);
    virtual void DoHeaderDraggedOut(TColumnIndex column, const QPoint &dropPosition);
    virtual void DoGetHeaderCursor(Qt::CursorShape &cursor);
    // True (default false): the handler painted the button.
    virtual bool DoHeaderDraw(QPainter *canvas, const TTreeColumn &column, const QRect &r, bool hover,
                              bool pressed);
    virtual void DoHeaderDrawQueryElements(THeaderPaintInfo &paintInfo, THeaderPaintElements &elements);
    virtual void DoAdvancedHeaderDraw(THeaderPaintInfo &paintInfo, const THeaderPaintElements &elements);

    // ---- mouse, cursor, scrolling -----------------------------------------------------------
    // True (default): the node's height may be dragged at p.
    virtual bool DoCanSplitterResizeNode(const QPoint &p, PNode node, TColumnIndex column);
    // True (default): the height follows the pointer at p.
    virtual bool DoNodeHeightTracking(PNode node, TColumnIndex column, TShiftState shift, QPoint &trackPoint,
                                      const QPoint &p);
    // True (default): the node's height goes back to the default.
    virtual bool DoNodeHeightDblClickResize(PNode node, TColumnIndex column, TShiftState shift, const QPoint &p);
    virtual void DoGetCursor(Qt::CursorShape &cursor);
    // The content moved by (deltaX, deltaY) pixels.
    virtual void DoScroll(int deltaX, int deltaY);
    // A scroll bar came or went.
    virtual void DoShowScrollbar(Qt::Orientation bar, bool show);

    // ---- editing, dragging, data transfer ---------------------------------------------------
    // allowed comes in as the caller's value.
    virtual void DoCanEdit(PNode node, TColumnIndex column, bool &allowed);
    // True (default false): a press on the node arms a drag although the
    // drag mode is manual.
    virtual bool DoBeforeDrag(PNode node, TColumnIndex column);
    virtual void DoStartDrag();
    // The drag of the rows ended with the pointer at (x, y) over target.
    virtual void DoEndDrag(QWidget *target, int x, int y);
    // A drag of the rows armed by a press was given up before it started.
    virtual void DragCanceled();
    virtual void DoGetUserClipboardFormats(QStringList &formats);
    // True (default false): the handler rendered the format into data.
    virtual bool DoRenderOLEData(const QString &mimeType, bool forClipboard, QByteArray &data);

private:
    TBaseTree *Tree();
    TVTHeader *TreeHeader();
};

} // namespace vq
