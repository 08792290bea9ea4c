// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse: presses, releases and double clicks, check clicks, hot tracking,
// the wheel, middle-button panning, automatic scrolling; hints, context
// menus and drops.
#include "TreeControl.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDrag>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

namespace vq {

namespace {

TDropMode dropModeAt(TBaseTree *tree, const QPoint &p)
{
    THitInfo hit;
    tree->GetHitTestInfoAt(p.x(), p.y(), true, hit);
    if (!hit.HitNode)
        return dmNowhere;
    const QRect r = tree->GetDisplayRect(hit.HitNode, NoColumn, false, true);
    const int quarter = std::max(r.height() / 4, 1);
    if (p.y() < r.top() + quarter)
        return dmAbove;
    if (p.y() >= r.bottom() - quarter)
        return dmBelow;
    return dmOnNode;
}

} // namespace

void TBaseTree::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    switch (event->button()) {
    case Qt::LeftButton:
        DoStateChange({tsLeftButtonDown});
        break;
    case Qt::RightButton:
        DoStateChange({tsRightButtonDown});
        break;
    case Qt::MiddleButton:
        DoStateChange({tsMiddleButtonDown});
        if (MiscOptions().contains(toWheelPanning) && !FStates.contains(tsWheelPanning)
            && !FStates.contains(tsWheelScrolling) && (ClientW() < FRangeX || ClientH() < FRangeY)) {
            FLastClickPos = pos;
            StartWheelPanning(pos);
            return;
        }
        StopWheelPanning();
        if (!SelectionOptions().contains(toMiddleClickSelect))
            return;
        break;
    default:
        return;
    }
    if (event->button() == Qt::RightButton && !SelectionOptions().contains(toRightClickSelect))
        return;
    if (!hasFocus() && focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    THitInfo hit;
    GetHitTestInfoAt(pos.x(), pos.y(), true, hit);
    HandleMouseDown(event, hit);
}

void TBaseTree::HandleMouseDown(QMouseEvent *event, THitInfo &hit)
{
    const QPoint pos = event->position().toPoint();
    if (FStates.contains(tsWheelPanning) || FStates.contains(tsWheelScrolling)) {
        StopWheelPanning();
        return;
    }
    StopTimerFor(EditTimer);
    DoStateChange({}, {tsEditPending});
    if (FStates.contains(tsEditing) && !EndEditNode())
        return;
    FHeader->Columns().FClickIndex = hit.HitColumn;
    const bool onLabel = hit.HitPositions.contains(hiOnItemLabel);
    const bool fullRow = SelectionOptions().contains(toFullRowSelect);
    TColumnIndex newColumn = FFocusedColumn;
    bool columnChange = false;
    if (onLabel || fullRow || MiscOptions().contains(toGridExtensions)) {
        columnChange = hit.HitColumn != FFocusedColumn && FHeader->UseColumns();
        newColumn = SelectionOptions().contains(toExtendedFocus) ? hit.HitColumn : FMainColumn;
        if (FHeader->UseColumns() && FHeader->Columns().IsValidColumn(newColumn)
            && !FHeader->Columns()[newColumn].Options().contains(coAllowFocus))
            columnChange = false, newColumn = FFocusedColumn;
        if (newColumn == FFocusedColumn)
            columnChange = false;
    }
    TShiftState shift = ShiftStateOf(event->modifiers());
    const bool alt = shift.contains(ssAlt);
    shift.exclude(ssAlt);
    const bool shiftEmpty = shift.empty();
    const bool multi = SelectionOptions().contains(toMultiSelect);
    const bool isLabelHit = !alt && !SelectionOptions().contains(toSimpleDrawSelection)
                            && (onLabel || hit.HitPositions.contains(hiOnNormalIcon));
    const bool isCellHit = !alt && !isLabelHit && hit.HitNode
                           && !hit.HitPositions.contains(hiOnItemButton)
                           && !hit.HitPositions.contains(hiOnItemCheckbox)
                           && (fullRow || (MiscOptions().contains(toGridExtensions) && hit.HitColumn >= 0));
    const bool isAnyHit = isLabelHit || isCellHit;
    const bool nodeSelected = isAnyHit && Selected(hit.HitNode);
    const bool autoDrag = false; // drags start through the page's own handlers

    if (hit.HitNode && hit.HitPositions.contains(hiOnItemButton)) {
        ToggleNode(hit.HitNode);
        return;
    }
    if (hit.HitPositions.contains(hiOnItemCheckbox)) {
        if (!FCheckNode && !hit.HitNode->States.contains(vsDisabled) && event->button() == Qt::LeftButton)
            BeginCheckClick(hit.HitNode, true);
        return;
    }
    if ((FRoot->ChildCount > 0 && shiftEmpty) || SelectedCount() == 0) {
        PNode levelNode = hit.HitNode ? hit.HitNode : GetLastVisible(nullptr, true);
        FLastSelectionLevel = levelNode ? int(GetNodeLevel(levelNode)) : -1;
    }
    if (!FSelectionLocked
        && ((!isAnyHit && multi && shiftEmpty) || (isAnyHit && (!nodeSelected || !autoDrag) && (shiftEmpty || !multi)))) {
        if (nodeSelected || (alt && hit.HitNode && hit.HitColumn == FMainColumn)) {
            const int before = SelectedCount();
            InternalClearSelection();
            TNodeArray one{hit.HitNode};
            InternalAddToSelection(one, 1, true);
            if (before > 1) {
                Invalidate();
                Change(nullptr);
            }
        } else {
            ClearSelection();
        }
    }
    if (hasFocus() && onLabel && nodeSelected && !columnChange && shiftEmpty)
        DoStateChange({tsEditPending});
    FLastClickPos = pos;
    if (isAnyHit && DoFocusChanging(FFocusedNode, hit.HitNode, FFocusedColumn, newColumn)) {
        PNode lastFocused = FFocusedNode;
        const bool nodeChange = hit.HitNode != FFocusedNode;
        if (columnChange) {
            FFocusedColumn = newColumn;
            viewport()->update();
        }
        if (nodeChange)
            DoFocusNode(hit.HitNode, false);
        if (!multi || shiftEmpty) {
            if (shiftEmpty)
                FRangeAnchor = hit.HitNode;
            if (!Selected(hit.HitNode))
                AddToSelection(hit.HitNode);
        } else {
            HandleClickSelection(lastFocused, hit.HitNode, shift.contains(ssShift), shift.contains(ssCtrl),
                                 autoDrag);
        }
        if (nodeChange || columnChange) {
            ScrollIntoView(FFocusedNode, SelectionOptions().contains(toCenterScrollIntoView),
                           !AutoOptions().contains(toDisableAutoscrollOnFocus) && !fullRow);
            DoFocusChange(FFocusedNode, FFocusedColumn);
        }
    }
}

void TBaseTree::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    THitInfo hit;
    GetHitTestInfoAt(pos.x(), pos.y(), true, hit);
    switch (event->button()) {
    case Qt::LeftButton:
        DoStateChange({}, {tsLeftButtonDown});
        break;
    case Qt::RightButton:
        DoStateChange({}, {tsRightButtonDown});
        break;
    case Qt::MiddleButton:
        DoStateChange({}, {tsMiddleButtonDown});
        if (FStates.contains(tsWheelPanning) || FStates.contains(tsWheelScrolling)) {
            // An unmoved middle click keeps panning until the next click.
            if (FStates.contains(tsWheelScrolling))
                DoStateChange({}, {tsWheelPanning});
            else
                StopWheelPanning();
            return;
        }
        break;
    default:
        break;
    }
    HandleMouseUp(event, hit);
}

void TBaseTree::HandleMouseUp(QMouseEvent *event, const THitInfo &hit)
{
    if (FStates.contains(tsDrawSelPending) || FStates.contains(tsDrawSelecting)) {
        DoStateChange({}, {tsDrawSelPending, tsDrawSelecting, tsToggleFocusedSelection});
        viewport()->update();
    }
    if (FStates.contains(tsClearPending)) {
        const bool wasSelected = Selected(FFocusedNode);
        ClearSelection();
        if (wasSelected && FFocusedNode)
            AddToSelection(FFocusedNode);
    }
    if (FStates.contains(tsToggleFocusedSelection) && hit.HitNode == FFocusedNode && FFocusedNode) {
        if (Selected(FFocusedNode))
            RemoveFromSelection(FFocusedNode);
        else
            AddToSelection(FFocusedNode);
        InvalidateNode(FFocusedNode);
    }
    DoStateChange({}, {tsToggleFocusedSelection, tsClearPending, tsDrawSelPending, tsOLEDragging,
                       tsOLEDragPending, tsScrolling, tsScrollPending});
    StopTimerFor(ScrollTimer);
    if (FStates.contains(tsMouseCheckPending)) {
        // The check applies only when the release is still on the pressed node.
        EndCheckClick(hit.HitNode == FCheckNode && hit.HitPositions.contains(hiOnItem));
    }
    if (FHeader->Columns().IsValidColumn(hit.HitColumn) && FHeader->Columns().FClickIndex == hit.HitColumn
        && OnColumnClick)
        OnColumnClick(this, hit.HitColumn, ShiftStateOf(event->modifiers()));
    if (hit.HitNode)
        DoNodeClick(hit);
    if (FStates.contains(tsEditPending)) {
        if (hit.HitNode == FFocusedNode && hit.HitPositions.contains(hiOnItem)
            && MiscOptions().contains(toEditOnClick) && CanEdit(FFocusedNode, hit.HitColumn)) {
            FEditColumn = FFocusedColumn;
            StartTimerFor(EditTimer, FEditDelay);
        } else {
            DoStateChange({}, {tsEditPending});
        }
    }
}

void TBaseTree::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    THitInfo hit;
    GetHitTestInfoAt(pos.x(), pos.y(), true, hit);
    HandleMouseDblClick(event, hit);
}

void TBaseTree::HandleMouseDblClick(QMouseEvent *event, const THitInfo &hit)
{
    bool mayEdit = !FStates.contains(tsEditing) && MiscOptions().contains(toEditOnDblClick);
    StopTimerFor(EditTimer);
    DoStateChange({}, {tsEditPending});
    if (FStates.contains(tsEditing) && !EndEditNode())
        return;
    if (FHeader->Columns().IsValidColumn(hit.HitColumn) && OnColumnDblClick)
        OnColumnDblClick(this, hit.HitColumn, ShiftStateOf(event->modifiers()));
    if (hit.HitNode)
        DoNodeDblClick(hit);
    if (hit.HitPositions.contains(hiOnItemCheckbox)) {
        if (!FCheckNode && hit.HitNode && !hit.HitNode->States.contains(vsDisabled)
            && event->button() == Qt::LeftButton && BeginCheckClick(hit.HitNode, true))
            mayEdit = false;
    } else if (hit.HitNode
               && (hit.HitPositions.contains(hiOnItemButton)
                   || (MiscOptions().contains(toToggleOnDblClick)
                       && (hit.HitPositions.intersects(THitPositions{hiOnItemLabel, hiOnNormalIcon, hiOnStateIcon})
                           || SelectionOptions().contains(toFullRowSelect))))) {
        ToggleNode(hit.HitNode);
        mayEdit = false;
    }
    if (mayEdit && hit.HitNode == FFocusedNode && CanEdit(FFocusedNode, FFocusedColumn)) {
        DoStateChange({tsEditPending});
        FEditColumn = FFocusedColumn;
        StartTimerFor(EditTimer, FEditDelay);
    }
}

void TBaseTree::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (FStates.contains(tsWheelPanning) && FStates.contains(tsWheelScrolling)
        && (std::abs(pos.x() - FLastClickPos.x()) >= TTreeMetrics::Current().DragThreshold
            || std::abs(pos.y() - FLastClickPos.y()) >= TTreeMetrics::Current().DragThreshold))
        DoStateChange({}, {tsWheelScrolling});
    if (CanAutoScroll())
        DoAutoScroll(pos.x(), pos.y());
    HandleHotTrack(pos.x(), pos.y());
}

void TBaseTree::HandleHotTrack(int x, int y)
{
    THitInfo hit;
    GetHitTestInfoAt(x, y, true, hit);
    PNode newHot = hit.HitNode;
    if (!hit.HitPositions.intersects(THitPositions{hiOnItemLabel, hiOnItemCheckbox})
        && !SelectionOptions().contains(toFullRowSelect))
        newHot = nullptr;
    bool doInvalidate = false;
    if (newHot != FCurrentHotNode || hit.HitColumn != FCurrentHotColumn) {
        doInvalidate = PaintOptions().contains(toHotTrack) || MiscOptions().contains(toCheckSupport);
        PNode old = FCurrentHotNode;
        DoHotChange(old, newHot);
        if (old && doInvalidate)
            InvalidateNode(old);
        FCurrentHotNode = newHot;
        FCurrentHotColumn = hit.HitColumn;
    }
    const bool buttonHit = hit.HitPositions.contains(hiOnItemButtonExact) && PaintOptions().contains(toHotTrack);
    if (FCurrentHotNode) {
        if (FHotNodeButtonHit != buttonHit || doInvalidate) {
            FHotNodeButtonHit = buttonHit;
            InvalidateNode(FCurrentHotNode);
        }
    } else {
        FHotNodeButtonHit = false;
    }
}

void TBaseTree::leaveEvent(QEvent *event)
{
    if (!FStates.contains(tsWheelPanning)) {
        StopTimerFor(ScrollTimer);
        DoStateChange({}, {tsScrolling, tsScrollPending});
    }
    if (FCurrentHotNode) {
        DoHotChange(FCurrentHotNode, nullptr);
        if (PaintOptions().contains(toHotTrack) || MiscOptions().contains(toCheckSupport))
            InvalidateNode(FCurrentHotNode);
        FCurrentHotNode = nullptr;
    }
    QAbstractScrollArea::leaveEvent(event);
}

void TBaseTree::wheelEvent(QWheelEvent *event)
{
    StopWheelPanning();
    const TShiftState shift = ShiftStateOf(event->modifiers());
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    bool handled = false;
    if (OnMouseWheel)
        OnMouseWheel(this, shift, delta, event->position().toPoint(), handled);
    event->accept();
    if (handled || delta == 0)
        return;
    const TTreeMetrics &m = TTreeMetrics::Current();
    if (ClientH() < FRangeY && !shift.contains(ssShift)) {
        SetOffsetY(FOffsetY + treegeom::WheelDistance(delta, ClientH(), m.WheelScrollLines,
                                                      int(FDefaultNodeHeight), shift.contains(ssCtrl)));
    } else {
        const int page = ClientW() - FHeader->Columns().GetVisibleFixedWidth();
        int d = treegeom::WheelDistance(delta, page, std::max(m.WheelScrollLines, 1),
                                        FHeader->Columns().GetScrollWidth(), shift.contains(ssCtrl));
        if (FBiDiMode != bdLeftToRight)
            d = -d;
        SetOffsetX(FOffsetX + d);
    }
}

// ---- automatic scrolling and panning -------------------------------------------------------------

bool TBaseTree::CanAutoScroll() const
{
    const bool panning = FStates.contains(tsWheelPanning) || FStates.contains(tsWheelScrolling);
    return (AutoOptions().contains(toAutoScroll) || panning) && FHeader->States().empty()
           && (FStates.contains(tsDrawSelPending) || FStates.contains(tsDrawSelecting)
               || FStates.contains(tsToolkitDragging) || FStates.contains(tsOLEDragging) || panning);
}

TScrollDirections TBaseTree::DetermineScrollDirections(int x, int y)
{
    TScrollDirections result;
    if (!CanAutoScroll())
        return result;
    if (FStates.contains(tsWheelPanning) || FStates.contains(tsWheelScrolling)) {
        if (x < FLastClickPos.x() - 8)
            result.include(sdLeft);
        else if (x > FLastClickPos.x() + 8)
            result.include(sdRight);
        if (y < FLastClickPos.y() - 8)
            result.include(sdUp);
        else if (y > FLastClickPos.y() + 8)
            result.include(sdDown);
        return result;
    }
    const int zone = int(FDefaultNodeHeight);
    if (x < zone && FEffectiveOffsetX != 0)
        result.include(sdLeft);
    if (x > ClientW() - zone && ClientW() + FEffectiveOffsetX < FRangeX)
        result.include(sdRight);
    if (y < zone && FOffsetY != 0)
        result.include(sdUp);
    if (y > ClientH() - zone && ClientH() - FOffsetY < FRangeY)
        result.include(sdDown);
    if (!result.empty() && (FStates.contains(tsOLEDragging) || FStates.contains(tsToolkitDragging))) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (FDragScrollStart == 0)
            FDragScrollStart = now;
        if (now - FDragScrollStart < FAutoScrollDelay)
            result = {};
    }
    return result;
}

void TBaseTree::DoAutoScroll(int x, int y)
{
    FScrollDirections = DetermineScrollDirections(x, y);
    if (FStates.contains(tsWheelPanning) || FStates.contains(tsWheelScrolling))
        return;
    if (!FScrollDirections.empty() && !FStates.contains(tsScrolling) && !FStates.contains(tsScrollPending)) {
        DoStateChange({tsScrollPending});
        StartTimerFor(ScrollTimer, FAutoScrollDelay);
    } else if (FScrollDirections.empty()
               && (FStates.contains(tsScrolling) || FStates.contains(tsScrollPending))) {
        StopTimerFor(ScrollTimer);
        DoStateChange({}, {tsScrolling, tsScrollPending});
    }
}

void TBaseTree::DoTimerScroll()
{
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    if (FStates.contains(tsWheelPanning) || FStates.contains(tsWheelScrolling)) {
        // The further the pointer from where panning began, the faster.
        const int dx = pos.x() - FLastClickPos.x(), dy = pos.y() - FLastClickPos.y();
        SetOffsetX(FOffsetX - (std::abs(dx) > 8 ? dx / 8 : 0));
        SetOffsetY(FOffsetY - (std::abs(dy) > 8 ? dy / 8 : 0));
        return;
    }
    FScrollDirections = DetermineScrollDirections(pos.x(), pos.y());
    if (FScrollDirections.empty()) {
        StopTimerFor(ScrollTimer);
        DoStateChange({}, {tsScrolling, tsScrollPending});
        return;
    }
    const int step = int(FDefaultNodeHeight);
    if (FScrollDirections.contains(sdUp))
        SetOffsetY(FOffsetY + step);
    if (FScrollDirections.contains(sdDown))
        SetOffsetY(FOffsetY - step);
    if (FScrollDirections.contains(sdLeft))
        SetOffsetX(FOffsetX + step);
    if (FScrollDirections.contains(sdRight))
        SetOffsetX(FOffsetX - step);
}

void TBaseTree::StartWheelPanning(const QPoint &)
{
    StopTimerFor(ScrollTimer);
    DoStateChange({tsWheelPanning, tsWheelScrolling});
    setFocus(Qt::MouseFocusReason);
    viewport()->setCursor(ClientW() < FRangeX && ClientH() < FRangeY ? Qt::SizeAllCursor
                          : ClientW() < FRangeX                      ? Qt::SizeHorCursor
                                                                     : Qt::SizeVerCursor);
    viewport()->grabMouse();
    StartTimerFor(ScrollTimer, 20);
}

void TBaseTree::StopWheelPanning()
{
    if (!FStates.contains(tsWheelPanning) && !FStates.contains(tsWheelScrolling))
        return;
    StopTimerFor(ScrollTimer);
    viewport()->releaseMouse();
    DoStateChange({}, {tsWheelPanning, tsWheelScrolling});
    viewport()->unsetCursor();
}

// ---- clicks, hints, menus, drops -----------------------------------------------------------------

void TBaseTree::DoNodeClick(const THitInfo &info)
{
    if (OnNodeClick)
        OnNodeClick(this, info);
}

void TBaseTree::DoNodeDblClick(const THitInfo &info)
{
    if (OnNodeDblClick)
        OnNodeDblClick(this, info);
}

QString TBaseTree::DoGetHint(PNode node, TColumnIndex column)
{
    QString hint;
    if (OnGetHint)
        OnGetHint(this, node, column, hint);
    return hint;
}

bool TBaseTree::DoPopupMenu(PNode node, TColumnIndex column, const QPoint &position)
{
    bool askParent = true;
    QMenu *menu = nullptr;
    if (OnGetPopupMenu)
        OnGetPopupMenu(this, node, column, position, askParent, menu);
    if (!menu)
        return false;
    DoStateChange({tsPopupMenuShown});
    menu->exec(viewport()->mapToGlobal(position));
    DoStateChange({}, {tsPopupMenuShown});
    return true;
}

void TBaseTree::contextMenuEvent(QContextMenuEvent *event)
{
    const QPoint pos = viewport()->mapFromGlobal(event->globalPos());
    bool handled = false;
    if (OnContextPopup)
        OnContextPopup(this, pos, handled);
    if (handled)
        return;
    THitInfo hit;
    GetHitTestInfoAt(pos.x(), pos.y(), true, hit);
    if (!DoPopupMenu(hit.HitNode, hit.HitColumn, pos))
        event->ignore();
}

bool TBaseTree::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        THitInfo hit;
        GetHitTestInfoAt(help->pos().x(), help->pos().y(), true, hit);
        QString text;
        if (hit.HitNode && FHintMode != hmDefault)
            text = DoGetHint(hit.HitNode, hit.HitColumn);
        if (text.isEmpty() && hit.HitNode && FHintMode != hmHint) {
            // The default hint shows a label that does not fit in full.
            const QRect full = GetDisplayRect(hit.HitNode, hit.HitColumn, true, true);
            const QRect shown = GetDisplayRect(hit.HitNode, hit.HitColumn, true, false);
            if (full.width() > shown.width() || full.right() > ClientW())
                text = DoGetHint(hit.HitNode, hit.HitColumn);
        }
        if (text.isEmpty() && !toolTip().isEmpty())
            text = toolTip();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TBaseTree::dragEnterEvent(QDragEnterEvent *event)
{
    FDragScrollStart = 0;
    DoStateChange({tsToolkitDragging});
    dragMoveEvent(event);
}

void TBaseTree::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint pos = event->position().toPoint();
    bool accept = false;
    if (OnDragOver)
        OnDragOver(this, event->source(), ShiftStateOf(event->modifiers()), dsDragMove, pos,
                   dropModeAt(this, pos), accept);
    THitInfo hit;
    GetHitTestInfoAt(pos.x(), pos.y(), true, hit);
    if (hit.HitNode != FDropTargetNode) {
        InvalidateNode(FDropTargetNode);
        FDropTargetNode = accept ? hit.HitNode : nullptr;
        InvalidateNode(FDropTargetNode);
    }
    if (CanAutoScroll())
        DoAutoScroll(pos.x(), pos.y());
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TBaseTree::dropEvent(QDropEvent *event)
{
    const QPoint pos = event->position().toPoint();
    DoStateChange({}, {tsToolkitDragging, tsScrolling, tsScrollPending});
    StopTimerFor(ScrollTimer);
    InvalidateNode(FDropTargetNode);
    if (OnDragDrop)
        OnDragDrop(this, event->source(), event->mimeData(), ShiftStateOf(event->modifiers()), pos,
                   dropModeAt(this, pos));
    FDropTargetNode = nullptr;
    event->acceptProposedAction();
}

} // namespace vq
