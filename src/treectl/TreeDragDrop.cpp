// SPDX-License-Identifier: GPL-3.0-or-later
// Drag and drop, tree side: starting a drag of the selection, the drop
// target (target node, drop mode, effect, auto expand and auto scroll) and
// the drop itself.
#include "TreeControl.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QtGlobal>

#include <exception>

namespace vq {

namespace {

// Adds the mouse buttons held to the keyboard state, because the drag handlers get both in one
// set. Left, right and middle are carried over; other buttons are dropped.
TShiftState dragShift(TShiftState shift, Qt::MouseButtons buttons)
{
    if (buttons & Qt::LeftButton)
        shift.include(ssLeft);
    if (buttons & Qt::RightButton)
        shift.include(ssRight);
    if (buttons & Qt::MiddleButton)
        shift.include(ssMiddle);
    return shift;
}

// Picks by the fixed order copy, move, link, not by what the source prefers: move and link
// together give move. An empty set gives IgnoreAction, which callers take as a refusal.
Qt::DropAction firstOf(Qt::DropActions allowed)
{
    for (Qt::DropAction a : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction})
        if (allowed & a)
            return a;
    return Qt::IgnoreAction;
}

// Where the drag events came from: Qt names the source while its own loop
// runs, another loop names it through the drag loop.
QObject *eventSource(const QDropEvent *event)
{
    return event->source() ? event->source() : TDragLoop::SimulatedSource();
}

// A widget's drag offers copy and move, whatever its own loop allows.
Qt::DropActions allowedOf(const QDropEvent *event, bool fromWidget)
{
    return fromWidget ? Qt::DropActions(Qt::CopyAction | Qt::MoveAction) : event->possibleActions();
}

} // namespace

// ---- starting a drag -------------------------------------------------------------------------

void TBaseTree::BeginDrag(bool immediate, int threshold)
{
    // A second call while a drag is pending or running does nothing, so the threshold and state of
    // the first one stay as they are.
    if (FStates.intersects(TTreeStates{tsOLEDragPending, tsOLEDragging, tsToolkitDragPending, tsToolkitDragging}))
        return;
    // A negative threshold stands for the metrics' default; 0 is a real value and is kept.
    FDragThreshold = threshold < 0 ? TTreeMetrics::Current().DragThreshold : threshold;
    // An immediate drag runs its whole loop inside this call and returns after the drop. Otherwise
    // just a pending state is set, and the drag type decides which of the two.
    if (immediate)
        DoDragging(FLastClickPos);
    else
        DoStateChange({FDragType == dtToolkit ? tsToolkitDragPending : tsOLEDragPending});
}

bool TBaseTree::Dragging() const
{
    return FStates.intersects(TTreeStates{tsOLEDragging, tsOLEDragPending, tsToolkitDragging, tsToolkitDragPending});
}

// Runs one drag from start to end: it settles edit and selection, builds data and image, blocks in
// DragAndDrop, then reports the end and deletes moved nodes if the options ask for it.
void TBaseTree::DoDragging(const QPoint &p)
{
    DoCancelEdit();
    if (FCurrentHotNode) {
        InvalidateNode(FCurrentHotNode);
        FCurrentHotNode = nullptr;
    }
    // The focused node joins the selection first, so the snapshot below holds it even when it was
    // not selected.
    if (FFocusedNode && !Selected(FFocusedNode)) {
        TNodeArray one{FFocusedNode};
        InternalAddToSelection(one, 1, false);
        InvalidateNode(FFocusedNode);
    }
    // Taken before DoStartDrag and the loop, so it keeps the selection as it was at the start. The
    // guard below clears it on the way out.
    FDragSelection = GetSortedSelection(true);
    const bool toolkit = FDragType == dtToolkit;
    // The running state goes in and the pending ones go out in one call, so Dragging() has no
    // moment in between where it is false.
    DoStateChange({toolkit ? tsToolkitDragging : tsOLEDragging},
                  {tsClearPending, tsOLEDragPending, tsToolkitDragPending});
    DoStartDrag();
    bool ended = false;
    // Sets the flag before calling DoEndDrag, so that an exception thrown there does not make the
    // guard call it a second time.
    const auto endDrag = [this, &ended] {
        ended = true;
        const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
        DoEndDrag(this, at.x(), at.y());
    };
    // Declared after the flag and the lambda it refers to, so it is destroyed before them on each
    // way out.
    Finally end{[this, &ended, &endDrag] {
        // A drag that an error broke off ends too.
        if (!ended)
            endDrag();
        FDragSelection.clear();
        FDragImage->EndDrag();
        // The button states go too, since the drag took the release that would have cleared them.
        DoStateChange({}, {tsOLEDragging, tsToolkitDragging, tsToolkitDragPending, tsToolkitDragFinished,
                           tsUserDragObject, tsLeftButtonDown, tsRightButtonDown, tsMiddleButtonDown});
    }};
    // A plain drag of the widget carries no data of the tree.
    QMimeData *data = toolkit ? new QMimeData : DoCreateDataObject(false);
    // Has to come before DragAndDrop, which reads the pixmap and the hot spot from FDragImage.
    PrepareDragImage(p);
    FLastDropMode = dmOnNode;
    Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    // An empty set of operations means no restriction, so all three actions stay allowed. With
    // doCopy alone, the drag offers copy and nothing else.
    if (!FDragOperations.empty()) {
        allowed = {};
        if (FDragOperations.contains(doCopy))
            allowed |= Qt::CopyAction;
        if (FDragOperations.contains(doMove))
            allowed |= Qt::MoveAction;
        if (FDragOperations.contains(doLink))
            allowed |= Qt::LinkAction;
    }
    const Qt::DropAction effect = DragAndDrop(allowed, data);
    // The end is reported before the deletion below, so its handlers run while the moved nodes
    // still exist. The guard then sees the flag and does not report again.
    endDrag();
    // Nodes go only if the target reported a move and the option is on; a copy, a link or a
    // refused drop leaves them.
    if (effect == Qt::MoveAction && AutoOptions().contains(toAutoDeleteMovedNodes))
        DeleteSelectedNodes();
}

Qt::DropAction TBaseTree::DragAndDrop(Qt::DropActions allowed, QMimeData *dataObject)
{
    // Move is preferred when allowed, otherwise the order of firstOf decides: copy and link
    // together give copy.
    const Qt::DropAction preferred = (allowed & Qt::MoveAction) ? Qt::MoveAction : firstOf(allowed);
    return TDragLoop::Run(this, dataObject, allowed, preferred, FDragImage->Pixmap(), FDragImage->HotSpot());
}

void TBaseTree::PrepareDragImage(const QPoint &hotSpot)
{
    FDragImage->EndDrag();
    if (FDragImageKind == diNoImage || FDragWidth <= 0 || FDragHeight <= 0)
        return;
    // The rectangle around the hot spot in tree coordinates, without the
    // part above or left of the tree's origin.
    const QPoint treePoint(hotSpot.x() + FEffectiveOffsetX - RTLOffset(), hotSpot.y() - FOffsetY);
    // Centred on the hot spot, then cut at the origin. With a width of 200 and the hot spot at x
    // 50, it spans -50 to 149; setLeft(0) moves just that edge, leaving 150 pixels, and the hot
    // spot within the image is 50 instead of 100.
    QRect r(treePoint.x() - FDragWidth / 2, treePoint.y() - FDragHeight / 2, FDragWidth, FDragHeight);
    r.setLeft(std::max(r.left(), 0));
    r.setTop(std::max(r.top(), 0));
    if (r.isEmpty())
        return;
    QImage image(r.size(), QImage::Format_RGB32);
    image.fill(Color());
    {
        // The painter lives in its own block so that it has finished with the image before
        // PrepareDrag receives it.
        QPainter painter(&image);
        TNtInternalPaintOptions options{poDrawSelection, poSelectedOnly};
        if (FDragImageKind == diMainColumnOnly)
            options.include(poMainOnly);
        PaintTree(painter, r, QPoint(0, 0), options);
    }
    // The key must be the colour the image was filled with above; change both together.
    FDragImage->SetColorKey(Color());
    FDragImage->PrepareDrag(image, treePoint - r.topLeft());
}

void TBaseTree::DragFinished()
{
    // tsOLEDragging lets the call through but is not cleared here; the guard in DoDragging does
    // that.
    if (!FStates.intersects(TTreeStates{tsOLEDragging, tsToolkitDragging, tsToolkitDragPending, tsToolkitDragFinished}))
        return;
    DoStateChange({}, {tsUserDragObject, tsToolkitDragging, tsToolkitDragPending, tsToolkitDragFinished});
    // The drag took the button's release; the tree handles it now, where the
    // pointer is. Not while an error unwinds the drag.
    if (std::uncaught_exceptions() > 0)
        return;
    // Read from the states, since the physical button may already be up. Right is tested before
    // middle, and left is the answer when neither is set.
    const Qt::MouseButton button = FStates.contains(tsRightButtonDown)    ? Qt::RightButton
                                   : FStates.contains(tsMiddleButtonDown) ? Qt::MiddleButton
                                                                          : Qt::LeftButton;
    const QPoint global = QCursor::pos();
    QMouseEvent release(QEvent::MouseButtonRelease, viewport()->mapFromGlobal(global), global, button,
                        Qt::NoButton, QGuiApplication::keyboardModifiers());
    // sendEvent delivers before it returns, so an event on the stack is enough. It goes to the
    // viewport, whose coordinates the position is in.
    QCoreApplication::sendEvent(viewport(), &release);
}

// ---- drop target -----------------------------------------------------------------------------

TDropMode TBaseTree::DetermineDropMode(const QPoint &p, THitInfo &hitInfo, QRect &nodeRect)
{
    GetHitTestInfoAt(p.x(), p.y(), true, hitInfo);
    nodeRect = hitInfo.HitNode ? GetDisplayRect(hitInfo.HitNode, NoColumn, false) : QRect();
    const bool fullRow = hitInfo.HitPositions.contains(hiOnItem)
                         && (MiscOptions().contains(toFullRowDrag) || SelectionOptions().contains(toFullRowSelect));
    const bool onLabel = hitInfo.HitPositions.intersects(THitPositions{hiOnItemLabel, hiOnNormalIcon, hiOnStateIcon});
    // A hit without a column, or a header without columns, counts as the main column.
    const bool mainColumn = hitInfo.HitColumn == NoColumn || hitInfo.HitColumn == FMainColumn
                            || !FHeader->UseColumns();
    // In report mode just the label or icons of the main column count as the node, unless full
    // rows do. Elsewhere the hit is dropped, so the point is treated as empty space.
    if (MiscOptions().contains(toReportMode) && !fullRow && !(onLabel && mainColumn))
        hitInfo.HitNode = nullptr;
    if (!hitInfo.HitNode)
        return dmNowhere;
    // Without drop marks there is nothing to show for above or below, so the whole row means the
    // node itself.
    if (onLabel || fullRow || !PaintOptions().contains(toShowDropmark))
        return dmOnNode;
    // The middle belongs to the lower half. A row with top 40 and height 20 gives (40 + 40 + 20) /
    // 2 = 50, so y 49 is above and y 50 is below.
    const int middle = (nodeRect.top() + nodeRect.top() + nodeRect.height()) / 2;
    return p.y() < middle ? dmAbove : dmBelow;
}

// Starts from move inside this tree and copy from elsewhere, falls back to firstOf, and then lets
// the modifier keys override. OnDragOver can still change the suggestion.
Qt::DropAction TBaseTree::SuggestDropEffect(QObject *source, TShiftState shift, const QPoint &,
                                            Qt::DropActions allowed) const
{
    Qt::DropAction result;
    if (source == this && (allowed & Qt::MoveAction))
        result = Qt::MoveAction;
    else if (source != this && (allowed & Qt::CopyAction))
        result = Qt::CopyAction;
    else
        result = firstOf(allowed);
    // A key asking for an action the source does not allow is ignored: with just move allowed,
    // Ctrl still gives move.
    auto take = [&](Qt::DropAction a) {
        if (allowed & a)
            result = a;
    };
    // The pair has to be tested first, or Ctrl alone would catch it and give copy.
    if (shift.contains(ssCtrl) && shift.contains(ssShift))
        take(Qt::LinkAction);
    else if (shift.contains(ssCtrl))
        take(Qt::CopyAction);
    else if (shift.contains(ssShift))
        take(Qt::MoveAction);
    else if (shift.contains(ssAlt))
        take(Qt::LinkAction);
    return result;
}

bool TBaseTree::DoDragOver(QObject *source, TShiftState shift, TDragState state, const QPoint &p, TDropMode mode,
                           Qt::DropAction &effect)
{
    // Refused unless a handler says otherwise, so a tree without OnDragOver takes no drops.
    bool accept = false;
    if (OnDragOver)
        OnDragOver(this, source, shift, state, p, mode, effect, accept);
    return accept;
}

void TBaseTree::DoDragDrop(QObject *source, const QMimeData *data, const QStringList &formats, TShiftState shift,
                           const QPoint &p, TDropEffect &effect, TDropMode mode)
{
    if (OnDragDrop)
        OnDragDrop(this, source, data, formats, shift, p, effect, mode);
}

// Keeps FDropTargetNode and FLastDropMode in step with the pointer and asks for a repaint when one
// of them changes.
void TBaseTree::UpdateDropTarget(PNode node, TDropMode mode)
{
    if (node == FDropTargetNode && mode == FLastDropMode)
        return;
    FLastDropMode = mode;
    // The expand timer restarts just for a different node. Moving from the upper to the lower half
    // of one row changes the mode but does not start the delay again.
    if (node != FDropTargetNode) {
        StopTimerFor(ExpandTimer);
        // The old target is invalidated before it is overwritten, so its drop mark goes away; the
        // call at the end draws the new one.
        InvalidateNode(FDropTargetNode);
        FDropTargetNode = node;
        if (FFocusedColumn == NoColumn && FHeader->UseColumns())
            FFocusedColumn = FMainColumn;
        if (node && AutoOptions().contains(toAutoDropExpand) && node->States.contains(vsHasChildren)
            && !node->States.contains(vsExpanded))
            StartTimerFor(ExpandTimer, FAutoExpandDelay);
    }
    InvalidateNode(FDropTargetNode);
}

bool TBaseTree::DragFromWidget(QObject *source, const QMimeData *data) const
{
    // Drags that another widget of the program starts carry no data object
    // of ours; a tree's plain drag (dtToolkit) counts as such a drag too,
    // a tree's drag with a data object of its handler's does not.
    if (!source)
        return false;
    if (auto *tree = qobject_cast<const TBaseTree *>(source))
        return tree->DragType() == dtToolkit;
    // No data at all also counts as a widget's drag, because the cast of a null pointer gives
    // null.
    return !qobject_cast<const TNtDataObject *>(data);
}

// Finds the source the handlers are told about: a widget's own drag keeps its sender, a tree is
// returned as it is, and otherwise the data object is asked for its tree.
QObject *TBaseTree::DragSourceTree(QObject *source, const QMimeData *data) const
{
    if (DragFromWidget(source, data))
        return source;
    if (auto *tree = qobject_cast<TBaseTree *>(source))
        return tree;
    return GetTreeFromDataObject(data);
}

bool TBaseTree::DragEnter(QObject *source, const QMimeData *, TShiftState shift, const QPoint &p,
                          Qt::DropActions allowed, Qt::DropAction &effect)
{
    FDragScrollStart = 0;
    // dragMoveEvent ignores moves until this is set; DragLeave and DragDrop reset it.
    FIsDropTarget = true;
    FDropSource = source;
    return DragOver(source, shift, dsDragEnter, p, allowed, effect);
}

// Common step of enter, move and drop. It updates scrolling and target even when the drop is then
// refused, and it returns false exactly when effect ends as IgnoreAction.
bool TBaseTree::DragOver(QObject *source, TShiftState shift, TDragState state, const QPoint &p,
                         Qt::DropActions allowed, Qt::DropAction &effect)
{
    // Near an edge the scroll timer scrolls (after AutoScrollDelay) for as
    // long as the pointer stays there.
    FLastMovePos = p;
    if (CanAutoScroll())
        DoAutoScroll(p.x(), p.y());
    THitInfo hit;
    QRect r;
    const TDropMode mode = DetermineDropMode(p, hit, r);
    UpdateDropTarget(hit.HitNode, mode);
    effect = SuggestDropEffect(source, shift, p, allowed);
    // The handler may change effect through the reference, so accepting while leaving IgnoreAction
    // there still refuses the drop.
    if (!DoDragOver(source, shift, state, p, FLastDropMode, effect))
        effect = Qt::IgnoreAction;
    return effect != Qt::IgnoreAction;
}

void TBaseTree::DragLeave()
{
    StopTimerFor(ExpandTimer);
    StopTimerFor(ScrollTimer);
    DoStateChange({}, {tsToolkitDragging, tsScrolling, tsScrollPending});
    InvalidateNode(FDropTargetNode);
    FDropTargetNode = nullptr;
    FIsDropTarget = false;
    FDropSource = nullptr;
    Qt::DropAction none = Qt::IgnoreAction;
    // The handler hears of the leave after the target is cleared, with no source and an empty
    // point. Its answer is not used.
    DoDragOver(nullptr, {}, dsDragLeave, QPoint(), FLastDropMode, none);
}

Qt::DropAction TBaseTree::DragDrop(QObject *source, const QMimeData *data, TShiftState shift, const QPoint &p,
                                   Qt::DropActions allowed)
{
    StopTimerFor(ExpandTimer);
    StopTimerFor(ScrollTimer);
    DoStateChange({}, {tsScrolling, tsScrollPending});
    // Runs on each way out, also after a refusal or an exception. The target must stay set until
    // then, so that the drop handler can still ask for it.
    Finally end{[this] {
        InvalidateNode(FDropTargetNode);
        FDropTargetNode = nullptr;
        FIsDropTarget = false;
        FDropSource = nullptr;
        DoStateChange({}, {tsToolkitDragging});
    }};
    Qt::DropAction suggested = Qt::IgnoreAction;
    // Asked once more for the drop's own point, so node, mode and effect fit where the button came
    // up. A refusal ends the drop before OnDragDrop is called.
    if (!DragOver(source, shift, dsDragMove, p, allowed, suggested))
        return Qt::IgnoreAction;
    const bool fromWidget = DragFromWidget(source, data);
    TDropEffect effect{suggested, Qt::IgnoreAction};
    try {
        // For a widget's drag the handler gets null data and no formats, and has to work from the
        // source object.
        DoDragDrop(source, fromWidget ? nullptr : data, fromWidget || !data ? QStringList() : data->formats(), shift,
                   p, effect, FLastDropMode);
    } catch (const std::exception &e) {
        // Nothing of a failed drop may reach the platform's drag loop.
        qWarning("tree drop failed: %s", e.what());
        return Qt::IgnoreAction;
    }
    // What the handler left as the result is passed on, not the suggestion.
    return effect.Result;
}

void TBaseTree::DoDragExpand()
{
    StopTimerFor(ExpandTimer);
    PNode node = FDropTargetNode;
    // Tested again because the node may have been expanded, or lost its children, since the timer
    // was started.
    if (!node || !node->States.contains(vsHasChildren) || node->States.contains(vsExpanded))
        return;
    ToggleNode(node);
    viewport()->update();
}

void TBaseTree::PaintDropMark(QPainter &painter, PNode, const QRect &r)
{
    // R and B lie one past the last pixel, unlike QRect::right() and bottom(), hence the B - 1 for
    // the lowest row.
    const int L = r.left(), T = r.top(), R = r.left() + r.width(), B = r.top() + r.height();
    QPolygon mark;
    // A bar with a leg at both ends pointing into the row. For L 0, R 100 and T 20 it runs from x
    // 2 to 98 at y 20, with legs down to y 26. Modes other than dmAbove draw the mark at the
    // bottom.
    if (FLastDropMode == dmAbove)
        mark << QPoint(L + 2, T) << QPoint(R - 2, T) << QPoint(R - 2, T + 6) << QPoint(R - 6, T + 2)
             << QPoint(L + 6, T + 2) << QPoint(L + 2, T + 6);
    else
        mark << QPoint(L + 2, B - 1) << QPoint(R - 2, B - 1) << QPoint(R - 2, B - 8) << QPoint(R - 7, B - 3)
             << QPoint(L + 7, B - 3) << QPoint(L + 2, B - 8);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(FColors.Color(clDropMark, palette()));
    painter.drawPolygon(mark);
    painter.restore();
}

// ---- Qt's drag events ------------------------------------------------------------------------

void TBaseTree::dragEnterEvent(QDragEnterEvent *event)
{
    if (!MiscOptions().contains(toAcceptOLEDrop)) {
        event->ignore();
        return;
    }
    QObject *raw = eventSource(event);
    // The raw source is kept beside the resolved one, because DragFromWidget has to judge the
    // sender of the events and not the tree found through the data.
    QObject *source = DragSourceTree(raw, event->mimeData());
    if (DragFromWidget(raw, event->mimeData()))
        DoStateChange({tsToolkitDragging});
    Qt::DropAction effect = Qt::IgnoreAction;
    const Qt::DropActions allowed = allowedOf(event, DragFromWidget(raw, event->mimeData()));
    const bool ok = DragEnter(source, event->mimeData(), dragShift(ShiftStateOf(event->modifiers()), event->buttons()),
                              event->position().toPoint(), allowed, effect);
    event->setDropAction(ok ? effect : Qt::IgnoreAction);
    // The moves that follow decide; the enter only asks for them.
    event->accept();
}

void TBaseTree::dragMoveEvent(QDragMoveEvent *event)
{
    // True after a drag whose enter was ignored, so its moves are refused as well.
    if (!FIsDropTarget) {
        event->ignore();
        return;
    }
    QObject *raw = eventSource(event);
    const Qt::DropActions allowed = allowedOf(event, DragFromWidget(raw, event->mimeData()));
    Qt::DropAction effect = Qt::IgnoreAction;
    if (DragOver(DragSourceTree(raw, event->mimeData()), dragShift(ShiftStateOf(event->modifiers()), event->buttons()),
                 dsDragMove, event->position().toPoint(), allowed, effect)) {
        // The action is set before accept(), which keeps it; acceptProposedAction() would put the
        // proposed one back.
        event->setDropAction(effect);
        event->accept();
    } else {
        event->ignore();
    }
}

void TBaseTree::dragLeaveEvent(QDragLeaveEvent *event)
{
    DragLeave();
    event->accept();
}

void TBaseTree::dropEvent(QDropEvent *event)
{
    QObject *raw = eventSource(event);
    const Qt::DropActions allowed = allowedOf(event, DragFromWidget(raw, event->mimeData()));
    const Qt::DropAction result =
        DragDrop(DragSourceTree(raw, event->mimeData()), event->mimeData(),
                 dragShift(ShiftStateOf(event->modifiers()), event->buttons()), event->position().toPoint(), allowed);
    if (result == Qt::IgnoreAction) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    } else {
        // The source learns from this action what happened, and a move tells it that it may remove
        // what was dragged.
        event->setDropAction(result);
        event->accept();
    }
}

} // namespace vq
