// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse: presses, releases and double clicks, check clicks, hot tracking,
// the wheel, middle-button panning, automatic scrolling.
#include "TreeControl.h"
#include "TreeHeaderWidget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QWheelEvent>

namespace vq {

// Turns the viewport's mouse events into selection, focus, checks, edits, drags and scrolling. A
// press sets flags in FStates, and later moves, releases and timer ticks read them to carry on,
// finish or drop the gesture. The event handlers hit-test the position and pass it to
// HandleMouseDown, HandleMouseUp or HandleMouseDblClick. FLastClickPos is the origin for drag
// thresholds and panning distances, while FLastMovePos feeds the scroll timer between moves. A
// left press on the splitter at the inner edge of the fixed columns goes to the header widget
// instead, along with the moves and the release that follow.
TColumnIndex TBaseTree::FixedSplitterAt(const QPoint &pos) const
{
    // FOffsetY is zero or negative, so the subtraction gives the height within the whole content.
    // With FOffsetY -100 and y 50 that is 150: in a tree 140 high this lies below the last row and
    // no splitter is there.
    if (!FHeader->Options().contains(hoColumnResize) || !FHeader->UseColumns() || pos.y() - FOffsetY >= FRangeY)
        return NoColumn;
    const TTreeColumns &columns = FHeader->Columns();
    const TColumnIndex c = FHeader->DetermineSplitterIndex(pos.x());
    if (c < 0 || !columns[c].Options().contains(coFixed))
        return NoColumn;
    // The edge the scrolling columns pass under.
    const TColumnIndex neighbour =
        columns.FixedAtRight() ? columns.GetPreviousVisibleColumn(c) : columns.GetNextVisibleColumn(c);
    // Just the fixed column that borders on a scrolling one counts. With columns 0 and 1 fixed at
    // the left and 2 scrolling, the splitter of 1 is returned, while that of 0 has a fixed
    // neighbour and gives NoColumn.
    return neighbour >= 0 && !columns[neighbour].Options().contains(coFixed) ? c : NoColumn;
}

void TBaseTree::ForwardToHeader(QMouseEvent *event)
{
    // The pointer is over the rows, so its y would miss the header; the middle of the header's
    // height stands in for it. The x is passed unchanged, which relies on viewport and header
    // sharing their left edge.
    const QPoint at(event->position().toPoint().x(), FHeaderWidget->height() / 2);
    QMouseEvent forwarded(event->type(), at, FHeaderWidget->mapToGlobal(at), event->button(), event->buttons(),
                          event->modifiers());
    // sendEvent delivers before it returns, so the event may live on the stack.
    QCoreApplication::sendEvent(FHeaderWidget, &forwarded);
}

void TBaseTree::mousePressEvent(QMouseEvent *event)
{
    // FHeaderWidget is tested first because ForwardToHeader dereferences it.
    if (event->button() == Qt::LeftButton && FHeaderWidget && FixedSplitterAt(event->position().toPoint()) >= 0) {
        // Keeps the following moves and the release going to the header even when the pointer has
        // left the splitter.
        FSplitterToHeader = true;
        ForwardToHeader(event);
        return;
    }
    // The user acts on the rows as they are, so they show at once.
    EndToggleAnimation();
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
        // Panning needs content larger than the viewport in at least one direction. While panning
        // is already running the test fails, and the press stops it below.
        if (MiscOptions().contains(toWheelPanning) && !FStates.contains(tsWheelPanning)
            && !FStates.contains(tsWheelScrolling) && (ClientW() < FRangeX || ClientH() < FRangeY)) {
            // This path returns before HandleMouseDown, which otherwise sets the click position,
            // and the panning measures its distance from here.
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
    // Focus is requested before HandleMouseDown runs, because that method tests hasFocus() when it
    // decides whether the click may lead to an edit.
    if (!hasFocus() && focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    THitInfo hit;
    GetHitTestInfoAt(pos.x(), pos.y(), true, hit);
    HandleMouseDown(event, hit);
}

void TBaseTree::HandleMouseDown(QMouseEvent *event, THitInfo &hit)
{
    const QPoint pos = event->position().toPoint();
    // A left press during panning is spent on ending it: selection, focus and a pending edit stay
    // as they are.
    if (FStates.contains(tsWheelPanning) || FStates.contains(tsWheelScrolling)) {
        StopWheelPanning();
        return;
    }
    // An edit still waiting from the previous click is dropped first, or its timer could open the
    // editor in the middle of this gesture.
    StopTimerFor(EditTimer);
    DoStateChange({}, {tsEditPending});
    // When the running edit refuses to end, the whole press is dropped, so focus and selection
    // stay with the edited node.
    if (FStates.contains(tsEditing) && !EndEditNode())
        return;
    // HandleMouseUp and HandleMouseDblClick compare their column with this one before they report
    // a column click.
    FHeader->Columns().FClickIndex = hit.HitColumn;
    const bool onLabel = hit.HitPositions.contains(hiOnItemLabel);
    const bool fullRow = SelectionOptions().contains(toFullRowSelect);
    TColumnIndex newColumn = FFocusedColumn;
    bool columnChange = false;
    if (onLabel || fullRow || MiscOptions().contains(toGridExtensions)) {
        // The change is first judged by the column hit, but without toExtendedFocus the focus goes
        // to the main column. With main and focused column 0, a press in column 3 gives newColumn
        // 0, and the last test below takes the change back. With toExtendedFocus it gives 3 and a
        // change, unless column 3 lacks coAllowFocus, which brings back 0 and no change.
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
    // Alt is taken out so that an Alt press counts as one without modifiers. The saved flag
    // instead makes both hit kinds below false, so such a press moves no focus.
    shift.exclude(ssAlt);
    const bool shiftEmpty = shift.empty();
    const bool multi = SelectionOptions().contains(toMultiSelect);
    // With toSimpleDrawSelection a label does not count as a label hit, which lets the rubber band
    // start on it.
    const bool isLabelHit = !alt && !SelectionOptions().contains(toSimpleDrawSelection)
                            && (onLabel || hit.HitPositions.contains(hiOnNormalIcon));
    // A cell hit is the rest of the row. Button and check box are left out because they have their
    // own handling further down.
    const bool isCellHit = !alt && !isLabelHit && hit.HitNode
                           && !hit.HitPositions.contains(hiOnItemButton)
                           && !hit.HitPositions.contains(hiOnItemCheckbox)
                           && (fullRow || (MiscOptions().contains(toGridExtensions) && hit.HitColumn >= 0));
    const bool isAnyHit = isLabelHit || isCellHit;
    const bool nodeSelected = isAnyHit && Selected(hit.HitNode);
    // A press on a node may arm a drag: always with automatic drags, else
    // when OnDragAllowed says so.
    const bool fullRowDrag = MiscOptions().contains(toFullRowDrag);
    // A press on a cell outside the label arms a drag only with toFullRowDrag; a label hit needs
    // no such option.
    bool autoDrag = (FDragMode == dmAutomatic || Dragging()) && (!isCellHit || fullRowDrag);
    if (FDragMode == dmManual && hit.HitNode && !autoDrag && (!isCellHit || fullRowDrag))
        autoDrag = DoBeforeDrag(hit.HitNode, newColumn);

    // Node height drag from a row's edge in a fixed column.
    if (event->button() == Qt::LeftButton && hit.HitNode
        && (hit.HitPositions.contains(hiUpperSplitter) || hit.HitPositions.contains(hiLowerSplitter))) {
        // The upper edge of a row is the lower edge of the row above, so that row is resized. For
        // the topmost row there may be none, and CanSplitterResizeNode turns a null node down.
        PNode node = hit.HitPositions.contains(hiUpperSplitter) ? GetPreviousVisible(hit.HitNode, true)
                                                                 : hit.HitNode;
        if (CanSplitterResizeNode(pos, node, hit.HitColumn)) {
            FHeightTrackNode = node;
            FHeightTrackColumn = hit.HitColumn;
            // The top of the node stays put during the drag; mouseMoveEvent takes the new height
            // as the distance from it to the pointer.
            FHeightTrackPoint = GetDisplayRect(node, hit.HitColumn, false, true).topLeft();
            // The drag proper starts at the next move; a release before that clears the flag and
            // leaves the height alone.
            DoStateChange({tsNodeHeightTrackPending});
            return;
        }
    }
    if (hit.HitNode && hit.HitPositions.contains(hiOnItemButton)) {
        // The button acts at the press and returns, so expanding or collapsing this way skips the
        // selection and focus steps below.
        ToggleNode(hit.HitNode);
        return;
    }
    if (hit.HitPositions.contains(hiOnItemCheckbox)) {
        // A set FCheckNode means that a check click is already under way, and a second one must
        // not replace it. The return applies in either case, so a press on a check box does not go
        // on to select the node.
        if (!FCheckNode && !hit.HitNode->States.contains(vsDisabled) && event->button() == Qt::LeftButton)
            BeginCheckClick(hit.HitNode, true);
        return;
    }
    // The level is noted when a new selection begins. A press below the rows takes the level of
    // the last visible node, and a tree without visible nodes gives -1.
    if ((FRoot->ChildCount > 0 && shiftEmpty) || SelectedCount() == 0) {
        PNode levelNode = hit.HitNode ? hit.HitNode : GetLastVisible(nullptr, true);
        FLastSelectionLevel = levelNode ? int(GetNodeLevel(levelNode)) : -1;
    }
    // A plain press on one of several selected nodes may be the start of dragging them all, so the
    // clearing waits. With five nodes selected, all five stay for a drag, while a release without
    // one leaves just the focused node (HandleMouseUp).
    if (multi && shiftEmpty && isAnyHit && autoDrag && nodeSelected && !FSelectionLocked)
        DoStateChange({tsClearPending});
    // A right click on a selection that a menu will act on keeps it.
    const bool noDragNoPopup = !autoDrag
                               && (!FStates.contains(tsRightButtonDown)
                                   || !HasPopupMenu(hit.HitNode, hit.HitColumn, pos));
    // A press beside the labels arms the rubber band.
    if (!SelectionOptions().contains(toDisableDrawSelection) && !isLabelHit
        && !MiscOptions().contains(toFullRowDrag) && multi) {
        // The grab brings moves and the release to the viewport even from outside it, which
        // scrolling during the selection relies on. HandleMouseUp gives it back.
        viewport()->grabMouse();
        StartDrawSelection(pos.x(), pos.y(), shift.contains(ssCtrl));
    }
    // Two kinds of press clear at once: a plain one beside the nodes with multiple selection, and
    // one on a node that is not selected yet or for which neither a drag nor a menu is to be
    // expected. The second kind needs no modifiers, or single selection, where modifiers do not
    // extend anything.
    if (!FSelectionLocked
        && ((!isAnyHit && multi && shiftEmpty)
            || (isAnyHit && (!nodeSelected || noDragNoPopup) && (shiftEmpty || !multi)))) {
        // The pressed node is to remain as the sole selected one. Alt on the main column gets here
        // too, since Alt has made isAnyHit false.
        if (nodeSelected || (alt && hit.HitNode && hit.HitColumn == FMainColumn)) {
            const int before = SelectedCount();
            InternalClearSelection();
            TNodeArray one{hit.HitNode};
            InternalAddToSelection(one, 1, true);
            // Going from three nodes to one repaints and reports a change; pressing the one node
            // that was already selected does neither here.
            if (before > 1) {
                Invalidate();
                Change(nullptr);
            }
        } else {
            ClearSelection();
        }
    }
    // A click on the selected, focused node (on its label, or with grid
    // extensions anywhere on its row) may start an edit at the release.
    const bool editHit = onLabel || (MiscOptions().contains(toGridExtensions) && hit.HitPositions.contains(hiOnItem));
    // nodeSelected was read before the clearing above, so the first click on a node selects it and
    // a later one can edit it. HandleMouseUp decides whether the edit follows.
    if (hasFocus() && editHit && nodeSelected && !columnChange && shiftEmpty)
        DoStateChange({tsEditPending});
    // From here mouseMoveEvent measures whether an armed drag has passed its threshold.
    FLastClickPos = pos;
    // A refusal skips not just the focus but also adding the node to the selection and arming the
    // drag.
    if (isAnyHit && DoFocusChanging(FFocusedNode, hit.HitNode, FFocusedColumn, newColumn)) {
        // Saved because DoFocusNode moves the focus, and HandleClickSelection needs the node that
        // had it before the press.
        PNode lastFocused = FFocusedNode;
        const bool nodeChange = hit.HitNode != FFocusedNode;
        if (columnChange) {
            FFocusedColumn = newColumn;
            viewport()->update();
        }
        if (nodeChange)
            DoFocusNode(hit.HitNode, false);
        // A plain press makes the node the new anchor for range selection. In single selection a
        // press with Shift or Ctrl selects the node but leaves the anchor where it was.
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
            // Reported after selection and scrolling, so a handler sees the tree in its new state.
            DoFocusChange(FFocusedNode, FFocusedColumn);
        }
        // The button flags are read again because focus and selection handlers have run since the
        // press. If the release was processed meanwhile, they are gone and no drag is armed.
        if (autoDrag && FStates.intersects(TTreeStates{tsLeftButtonDown, tsMiddleButtonDown, tsRightButtonDown}))
            BeginDrag(false, -1);
    }
}

void TBaseTree::mouseReleaseEvent(QMouseEvent *event)
{
    if (FSplitterToHeader) {
        // Cleared before forwarding, so that the tree treats mouse events as its own again even if
        // the header's reaction leads to more of them.
        FSplitterToHeader = false;
        ForwardToHeader(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    THitInfo hit;
    GetHitTestInfoAt(pos.x(), pos.y(), true, hit);
    switch (event->button()) {
    case Qt::LeftButton:
        // The height was applied during the moves, so ending the drag needs nothing but dropping
        // its state.
        DoStateChange({}, {tsNodeHeightTracking, tsNodeHeightTrackPending, tsLeftButtonDown});
        FHeightTrackNode = nullptr;
        break;
    case Qt::RightButton:
        DoStateChange({}, {tsRightButtonDown});
        // The right and middle buttons act on the rows only when they select.
        if (!SelectionOptions().contains(toRightClickSelect))
            return;
        break;
    case Qt::MiddleButton:
        DoStateChange({}, {tsMiddleButtonDown});
        // mouseMoveEvent drops tsWheelScrolling once the pointer has moved by the threshold with
        // the button held. If it is still set here, the click was unmoved: tsWheelPanning goes,
        // and tsWheelScrolling alone keeps the panning alive with no button down.
        if (FStates.contains(tsWheelPanning) || FStates.contains(tsWheelScrolling)) {
            // An unmoved middle click keeps panning until the next click.
            if (FStates.contains(tsWheelScrolling))
                DoStateChange({}, {tsWheelPanning});
            else
                StopWheelPanning();
            return;
        }
        if (!SelectionOptions().contains(toMiddleClickSelect))
            return;
        break;
    default:
        break;
    }
    HandleMouseUp(event, hit);
}

void TBaseTree::HandleMouseUp(QMouseEvent *event, const THitInfo &hit)
{
    // Panning that goes on after the release still needs moves from outside the viewport, so the
    // grab stays in that case.
    if (QWidget::mouseGrabber() == viewport() && !FStates.contains(tsWheelPanning)
        && !FStates.contains(tsWheelScrolling))
        viewport()->releaseMouse();
    // A drag of the widget armed by the press never started: giving it up
    // hands this release back to the tree (DragFinished).
    if (FStates.contains(tsToolkitDragPending)) {
        DragCanceled();
        return;
    }
    // The toggle flag is dropped along with the rubber band; otherwise the step further down would
    // also flip the focused node. The update wipes the drawn rectangle.
    if (FStates.contains(tsDrawSelPending) || FStates.contains(tsDrawSelecting)) {
        DoStateChange({}, {tsDrawSelPending, tsDrawSelecting, tsToggleFocusedSelection});
        viewport()->update();
    }
    // The clearing put off at the press is made up for here, as no drag came of it. Whether the
    // focused node was selected has to be read before ClearSelection empties the answer.
    if (FStates.contains(tsClearPending)) {
        const bool wasSelected = Selected(FFocusedNode);
        ClearSelection();
        if (wasSelected && FFocusedNode)
            AddToSelection(FFocusedNode);
    }
    // The toggle takes effect if the release is on the focused node; released elsewhere, it is
    // dropped with the other flags below.
    if (FStates.contains(tsToggleFocusedSelection) && hit.HitNode == FFocusedNode && FFocusedNode) {
        if (Selected(FFocusedNode))
            RemoveFromSelection(FFocusedNode);
        else
            AddToSelection(FFocusedNode);
        InvalidateNode(FFocusedNode);
    }
    DoStateChange({}, {tsToggleFocusedSelection, tsClearPending, tsDrawSelPending, tsOLEDragging,
                       tsOLEDragPending, tsToolkitDragPending, tsScrolling, tsScrollPending});
    StopTimerFor(ScrollTimer);
    if (FStates.contains(tsMouseCheckPending)) {
        // The check applies only when the release is still on the pressed node.
        EndCheckClick(hit.HitNode == FCheckNode && hit.HitPositions.contains(hiOnItem));
    }
    // Press and release must be in the same column: pressed in column 1 and released in column 2,
    // no column click is reported.
    if (FHeader->Columns().IsValidColumn(hit.HitColumn) && FHeader->Columns().FClickIndex == hit.HitColumn)
        DoColumnClick(hit.HitColumn, ShiftStateOf(event->modifiers()));
    if (hit.HitNode)
        DoNodeClick(hit);
    if (FStates.contains(tsEditPending)) {
        if (hit.HitNode == FFocusedNode && hit.HitPositions.contains(hiOnItem)
            && MiscOptions().contains(toEditOnClick) && CanEdit(FFocusedNode, hit.HitColumn)) {
            FEditColumn = FFocusedColumn;
            // The editor waits for the timer so that a double click can still come first;
            // HandleMouseDblClick stops the timer.
            StartTimerFor(EditTimer, FEditDelay);
        } else {
            DoStateChange({}, {tsEditPending});
        }
    }
}

// Qt sends this event in place of the second press, so HandleMouseDown does not run for it. Ending
// an edit, toggling a button and starting a check click are therefore handled on this path as
// well.
void TBaseTree::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The click after the one that left the panning running may come as a
    // double click: like any press, it ends the panning.
    if (FStates.contains(tsWheelPanning) || FStates.contains(tsWheelScrolling)) {
        StopWheelPanning();
        return;
    }
    TTreeState state = tsLeftDblClick;
    bool handle = true;
    switch (event->button()) {
    case Qt::LeftButton:
        break;
    case Qt::MiddleButton:
        state = tsMiddleDblClick;
        handle = SelectionOptions().contains(toMiddleClickSelect);
        break;
    case Qt::RightButton:
        state = tsRightDblClick;
        handle = SelectionOptions().contains(toRightClickSelect);
        break;
    default:
        return;
    }
    DoStateChange({state});
    // The flag marks just the time of the handling. Clearing it through leave covers the early
    // return for a button that does not act on the rows too.
    Finally leave{[this, state] { DoStateChange({}, {state}); }};
    if (!handle)
        return;
    const QPoint pos = event->position().toPoint();
    THitInfo hit;
    GetHitTestInfoAt(pos.x(), pos.y(), true, hit);
    HandleMouseDblClick(event, hit);
}

void TBaseTree::HandleMouseDblClick(QMouseEvent *event, const THitInfo &hit)
{
    // Read before EndEditNode below, so a double click that closes an editor does not open another
    // one.
    bool mayEdit = !FStates.contains(tsEditing) && MiscOptions().contains(toEditOnDblClick);
    // The release of the first click may have started this timer, and its edit would come on top
    // of what the double click does.
    StopTimerFor(EditTimer);
    DoStateChange({}, {tsEditPending});
    if (FStates.contains(tsEditing) && !EndEditNode())
        return;
    if (FHeader->Columns().IsValidColumn(hit.HitColumn) && FHeader->Columns().FClickIndex == hit.HitColumn)
        DoColumnDblClick(hit.HitColumn, ShiftStateOf(event->modifiers()));
    if (hit.HitNode)
        DoNodeDblClick(hit);
    if (hit.HitNode && FHeader->Columns().IsValidColumn(hit.HitColumn)
        && FHeader->Columns()[hit.HitColumn].Options().contains(coFixed)
        && (hit.HitPositions.contains(hiUpperSplitter) || hit.HitPositions.contains(hiLowerSplitter))) {
        PNode node = hit.HitPositions.contains(hiUpperSplitter) ? GetPreviousVisible(hit.HitNode, true)
                                                                 : hit.HitNode;
        // A double click on a row's edge in a fixed column returns the row to the default height,
        // if the option is set and the trigger agrees. The node can be null when the upper edge
        // belongs to the topmost row.
        if (MiscOptions().contains(toNodeHeightDblClickResize) && node
            && DoNodeHeightDblClickResize(node, hit.HitColumn, ShiftStateOf(event->modifiers()),
                                          event->position().toPoint())) {
            SetNodeHeight(node, FDefaultNodeHeight);
            viewport()->update();
            mayEdit = false;
        }
    } else if (hit.HitPositions.contains(hiOnItemCheckbox)) {
        // The second click on a check box starts a check click of its own, which the next release
        // ends. Two quick clicks thus count as two.
        if (!FCheckNode && hit.HitNode && !hit.HitNode->States.contains(vsDisabled)
            && event->button() == Qt::LeftButton && BeginCheckClick(hit.HitNode, true))
            mayEdit = false;
    } else if (hit.HitNode
               && (hit.HitPositions.contains(hiOnItemButton)
                   || (MiscOptions().contains(toToggleOnDblClick)
                       && (hit.HitPositions.intersects(THitPositions{hiOnItemLabel, hiOnNormalIcon, hiOnStateIcon})
                           || SelectionOptions().contains(toFullRowSelect))))) {
        // The first press on a button has toggled the node already, so a quick double click there
        // leaves it as it was. On label or icons, just the double click toggles, given
        // toToggleOnDblClick.
        ToggleNode(hit.HitNode);
        mayEdit = false;
    }
    if (mayEdit && hit.HitNode == FFocusedNode && CanEdit(FFocusedNode, FFocusedColumn)) {
        DoStateChange({tsEditPending});
        FEditColumn = FFocusedColumn;
        StartTimerFor(EditTimer, FEditDelay);
    }
}

void TBaseTree::UpdateCursor(const QPoint &pos)
{
    // The choices go by rank: the splitter of the fixed columns, then a row edge that can be
    // dragged, then the hot cursor. A later one is tried while the cursor is still the arrow.
    Qt::CursorShape cursor = FixedSplitterAt(pos) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor;
    THitInfo hit;
    GetHitTestInfoAt(pos.x(), pos.y(), true, hit);
    if (cursor == Qt::ArrowCursor && MiscOptions().contains(toNodeHeightResize) && hit.HitNode) {
        PNode node = hit.HitPositions.contains(hiUpperSplitter) ? GetPreviousVisible(hit.HitNode, true)
                     : hit.HitPositions.contains(hiLowerSplitter) ? hit.HitNode
                                                                   : nullptr;
        if (node && CanSplitterResizeNode(pos, node, hit.HitColumn))
            cursor = Qt::SplitVCursor;
    }
    if (cursor == Qt::ArrowCursor) {
        const bool hot = PaintOptions().contains(toHotTrack) && hit.HitNode
                         && (hit.HitPositions.intersects(THitPositions{hiOnItemLabel, hiOnItemCheckbox})
                             || SelectionOptions().contains(toFullRowSelect));
        // An arrow as hot cursor counts as not set. The widget's own cursor is used then, as it is
        // over places that are not hot.
        cursor = hot && FHotCursor != Qt::ArrowCursor ? FHotCursor : this->cursor().shape();
    }
    DoGetCursor(cursor);
    viewport()->setCursor(cursor);
}

bool TBaseTree::CanSplitterResizeNode(const QPoint &p, PNode node, TColumnIndex column)
{
    // Rules out the null node that GetPreviousVisible can deliver, the hidden root and columns
    // that are not fixed, before the trigger is asked.
    if (!MiscOptions().contains(toNodeHeightResize) || !node || node == FRoot
        || !FHeader->Columns().IsValidColumn(column)
        || !FHeader->Columns()[column].Options().contains(coFixed))
        return false;
    return DoCanSplitterResizeNode(p, node, column);
}

void TBaseTree::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (FSplitterToHeader) {
        ForwardToHeader(event);
        return;
    }
    // DoTimerScroll works from this position, as a pointer held still sends no moves.
    FLastMovePos = pos;
    if (FStates.contains(tsNodeHeightTrackPending)) {
        StopWheelPanning();
        // The first move turns the pending height drag into a real one, without a threshold, and
        // drops the gestures that could compete with it.
        DoStateChange({tsNodeHeightTracking}, {tsEditPending, tsNodeHeightTrackPending, tsIncrementalSearching,
                                               tsOLEDragPending, tsScrolling, tsScrollPending,
                                               tsToolkitDragPending});
    }
    if (FStates.contains(tsNodeHeightTracking)) {
        if (FHeightTrackNode
            && DoNodeHeightTracking(FHeightTrackNode, FHeightTrackColumn, ShiftStateOf(event->modifiers()),
                                    FHeightTrackPoint, pos)) {
            // Keeps the height at one pixel or more, so the unsigned cast below cannot wrap. With
            // the node's top at 40, a pointer at 65 gives 25, and one at 30 is raised to 41 and
            // gives 1.
            const int y = std::max(pos.y(), FHeightTrackPoint.y() + 1);
            SetNodeHeight(FHeightTrackNode, uint32_t(y - FHeightTrackPoint.y()));
            viewport()->update();
        }
        return;
    }
    // During panning AdjustPanningCursor looks after the cursor instead.
    if (!FStates.contains(tsWheelPanning) && !FStates.contains(tsWheelScrolling))
        UpdateCursor(pos);
    // Both flags together mean that the middle button has not been released yet. Moving by the
    // threshold makes this a held panning, which the release then ends.
    if (FStates.contains(tsWheelPanning) && FStates.contains(tsWheelScrolling)
        && (std::abs(pos.x() - FLastClickPos.x()) >= TTreeMetrics::Current().DragThreshold
            || std::abs(pos.y() - FLastClickPos.y()) >= TTreeMetrics::Current().DragThreshold))
        DoStateChange({}, {tsWheelScrolling});
    // Past the threshold an armed drag starts (and runs its own loop). A
    // release that never reached the tree (a popup menu took it) disarms it.
    if (FStates.intersects(TTreeStates{tsOLEDragPending, tsToolkitDragPending})) {
        if (event->buttons() == Qt::NoButton) {
            DoStateChange({}, {tsOLEDragPending, tsToolkitDragPending, tsClearPending, tsLeftButtonDown,
                               tsMiddleButtonDown, tsRightButtonDown});
        } else if (std::abs(pos.x() - FLastClickPos.x()) >= FDragThreshold
                   || std::abs(pos.y() - FLastClickPos.y()) >= FDragThreshold) {
            // The drag is given the place of the press, not the current one, since the pointer may
            // have left the pressed node on its way to the threshold.
            DoDragging(FLastClickPos);
            return;
        }
    }
    if (CanAutoScroll())
        DoAutoScroll(pos.x(), pos.y());
    if (FStates.contains(tsWheelPanning) || FStates.contains(tsWheelScrolling))
        AdjustPanningCursor(pos.x(), pos.y());
    if (FStates.contains(tsDrawSelPending)) {
        if (CalculateSelectionRect(pos.x(), pos.y()))
            viewport()->update();
        const TTreeRect &r = NewSelRect();
        const int threshold = TTreeMetrics::Current().DragThreshold;
        // Both sides have to stay within the threshold for the wait to go on. With a threshold of
        // 10, a rectangle of 10 by 3 keeps waiting and one of 11 by 3 starts the selection.
        if (std::abs(r.Right - r.Left) <= threshold && std::abs(r.Bottom - r.Top) <= threshold)
            return;
        // The rubber band replaces the old selection, so the clearing put off at the press happens
        // now. Dropping the flag keeps HandleMouseUp from clearing the new selection later.
        if (FStates.contains(tsClearPending)) {
            DoStateChange({}, {tsClearPending});
            ClearSelection();
        }
        DoStateChange({tsDrawSelecting}, {tsDrawSelPending});
        FFocusedColumn = FMainColumn;
        HandleDrawSelection(pos.x(), pos.y());
        viewport()->update();
        return;
    }
    if (FStates.contains(tsDrawSelecting)) {
        // While the timer scrolls, DoTimerScroll brings the rectangle and the selection up to
        // date, so moves leave them alone.
        if (!FStates.contains(tsScrolling) && CalculateSelectionRect(pos.x(), pos.y())) {
            HandleDrawSelection(pos.x(), pos.y());
            viewport()->update();
        }
        return;
    }
    HandleHotTrack(pos.x(), pos.y());
}

void TBaseTree::HandleHotTrack(int x, int y)
{
    THitInfo hit;
    GetHitTestInfoAt(x, y, true, hit);
    // Without toFullRowSelect just the label and the check box make a node hot; elsewhere on the
    // row the hot node becomes null.
    PNode newHot = hit.HitNode;
    if (!hit.HitPositions.intersects(THitPositions{hiOnItemLabel, hiOnItemCheckbox})
        && !SelectionOptions().contains(toFullRowSelect))
        newHot = nullptr;
    bool doInvalidate = false;
    if (newHot != FCurrentHotNode || hit.HitColumn != FCurrentHotColumn) {
        // Check boxes need the repaint even without hot tracking, as they can look different under
        // the pointer.
        doInvalidate = PaintOptions().contains(toHotTrack) || MiscOptions().contains(toCheckSupport);
        PNode old = FCurrentHotNode;
        // The trigger runs before FCurrentHotNode changes, so during the call the field still
        // names the old node.
        DoHotChange(old, newHot);
        if (old && doInvalidate)
            InvalidateNode(old);
        FCurrentHotNode = newHot;
        FCurrentHotColumn = hit.HitColumn;
    }
    const bool buttonHit = hit.HitPositions.contains(hiOnItemButtonExact) && PaintOptions().contains(toHotTrack);
    if (FCurrentHotNode) {
        // The new hot node is repainted here after the fields are set, either because it has just
        // become hot or because the pointer went onto or off its button.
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
    // Panning with the button held goes on outside the viewport, so its timer must survive the
    // leave.
    if (!FStates.contains(tsWheelPanning)) {
        StopTimerFor(ScrollTimer);
        DoStateChange({}, {tsScrolling, tsScrollPending});
    }
    // The column is left as it is: coming back over a node still counts as a change, because the
    // hot node is null by then.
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
    EndToggleAnimation();
    StopWheelPanning();
    const TShiftState shift = ShiftStateOf(event->modifiers());
    // A purely sideways turn has no vertical part, so its horizontal part is used instead.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    bool handled = false;
    if (OnMouseWheel)
        OnMouseWheel(this, shift, delta, event->position().toPoint(), handled);
    // Accepted even if nothing scrolls, so that the wheel does not go on to a parent widget and
    // scroll that.
    event->accept();
    if (handled || delta == 0)
        return;
    const TTreeMetrics &m = TTreeMetrics::Current();
    // The wheel moves the rows if they do not fit the viewport. With Shift, or when the rows fit,
    // it scrolls sideways.
    if (ClientH() < FRangeY && !shift.contains(ssShift)) {
        SetOffsetY(FOffsetY + treegeom::WheelDistance(delta, ClientH(), m.WheelScrollLines,
                                                      int(FDefaultNodeHeight), shift.contains(ssCtrl)));
    } else {
        int d = treegeom::WheelDistance(delta, HorizontalPage(), std::max(m.WheelScrollLines, 1),
                                        FHeader->Columns().GetScrollWidth(), shift.contains(ssCtrl));
        // In right-to-left layout the horizontal offset runs the other way.
        if (FBiDiMode != bdLeftToRight)
            d = -d;
        SetOffsetX(FOffsetX + d);
    }
}

// ---- automatic scrolling and panning -------------------------------------------------------------

bool TBaseTree::CanAutoScroll() const
{
    const bool panning = FStates.contains(tsWheelPanning) || FStates.contains(tsWheelScrolling);
    // Panning works without toAutoScroll, since the user asked for it directly. A header that is
    // in a state of its own blocks scrolling in either case.
    return (AutoOptions().contains(toAutoScroll) || panning) && FHeader->States().empty()
           && (FStates.contains(tsDrawSelPending) || FStates.contains(tsDrawSelecting)
               || FStates.contains(tsToolkitDragging) || FIsDropTarget || panning);
}

TScrollDirections TBaseTree::DetermineScrollDirections(int x, int y)
{
    TScrollDirections result;
    FScrollDelayed = false;
    if (!CanAutoScroll())
        return result;
    if (FStates.contains(tsWheelPanning) || FStates.contains(tsWheelScrolling)) {
        // Around the press lies a dead zone of 8 pixels to each side. Pressed at x 100, positions
        // 92 to 108 give no direction, 91 gives left and 109 gives right.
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
    // The edge zone is one default row high, and the same size serves for the left and right
    // edges.
    const int zone = int(FDefaultNodeHeight);
    if (x < zone && FEffectiveOffsetX != 0)
        result.include(sdLeft);
    if (x > ClientW() - zone && ClientW() + FEffectiveOffsetX < FRangeX)
        result.include(sdRight);
    if (y < zone && FOffsetY != 0)
        result.include(sdUp);
    // A direction counts only while content is left on that side. With a viewport 300 high,
    // FOffsetY -700 and a range of 1000, the sum is 1000, so the end is reached and there is no
    // scrolling down.
    if (y > ClientH() - zone && ClientH() - FOffsetY < FRangeY)
        result.include(sdDown);
    if (!result.empty() && (FIsDropTarget || FStates.contains(tsToolkitDragging))) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Zero means that the waiting time has not begun. With a delay of 500 and a start at 1000,
        // a call at 1400 still gives no direction, and one at 1500 lets it through.
        if (FDragScrollStart == 0)
            FDragScrollStart = now;
        if (now - FDragScrollStart < FAutoScrollDelay) {
            result = {};
            // Tells the callers that the empty result is a wait and not an end, so they leave the
            // timer running.
            FScrollDelayed = true;
        }
    }
    return result;
}

void TBaseTree::DoAutoScroll(int x, int y)
{
    FScrollDirections = DetermineScrollDirections(x, y);
    // For panning, storing the directions is the whole task: DoTimerScroll uses them as they are.
    if (FStates.contains(tsWheelPanning) || FStates.contains(tsWheelScrolling))
        return;
    // A drag held still in an edge zone gets no further events: the timer
    // that waits out the delay is armed already.
    if ((!FScrollDirections.empty() || FScrollDelayed) && !FStates.contains(tsScrolling)
        && !FStates.contains(tsScrollPending)) {
        DoStateChange({tsScrollPending});
        // The pending flag set just before keeps further moves from starting the timer anew, which
        // would put the scrolling off as long as the pointer moves.
        StartTimerFor(ScrollTimer, FAutoScrollDelay);
    } else if (FScrollDirections.empty() && !FScrollDelayed
               && (FStates.contains(tsScrolling) || FStates.contains(tsScrollPending))) {
        // The pointer has left the edge zone, or there is nothing more to scroll to.
        StopTimerFor(ScrollTimer);
        DoStateChange({}, {tsScrolling, tsScrollPending});
    }
}

void TBaseTree::DoTimerScroll()
{
    // The pointer as the last move reported it (the viewport holds the mouse
    // while selecting or panning, so moves outside it arrive too).
    const QPoint pos = FLastMovePos;
    const bool panning = FStates.contains(tsWheelPanning) || FStates.contains(tsWheelScrolling);
    const bool selecting = FStates.contains(tsDrawSelecting);
    const QRect client(0, 0, ClientW(), ClientH());
    const bool inRect = client.contains(pos);
    // Worked out again on each tick, because the content may have reached its end or the drag
    // delay may have run out without a move.
    if (!panning)
        FScrollDirections = DetermineScrollDirections(pos.x(), pos.y());
    const int incX = FScrollBarOptions.IncrementX, incY = FScrollBarOptions.IncrementY;
    int dx = 0, dy = 0;
    // Outside the viewport just the rubber band and panning go on scrolling.
    if (selecting || inRect || panning) {
        // Scrolling up raises the negative offset towards zero. In panning the step grows with the
        // distance: pressed at y 200 with the pointer at 170, it is 200 - 170 - 8 = 22. Above the
        // viewport it is a multiple of the increment: 20 at y -5 gives 100.
        if (FScrollDirections.contains(sdUp) && FOffsetY != 0)
            dy = panning ? FLastClickPos.y() - pos.y() - 8
                 : inRect ? std::min(ClientH(), incY)
                          : incY * std::abs(pos.y());
        if (FScrollDirections.contains(sdDown) && ClientH() - FOffsetY < FRangeY)
            dy = panning ? FLastClickPos.y() - pos.y() + 8
                 : inRect ? -incY
                          : -incY * std::abs(pos.y() - ClientH());
        // The horizontal steps follow the same pattern, with positive values moving towards the
        // left end.
        if (FScrollDirections.contains(sdLeft) && FEffectiveOffsetX != 0)
            dx = panning ? FLastClickPos.x() - pos.x() - 8 : inRect ? incX : incX * std::abs(pos.x());
        if (FScrollDirections.contains(sdRight) && ClientW() + FEffectiveOffsetX < FRangeX)
            dx = panning ? FLastClickPos.x() - pos.x() + 8
                 : inRect ? -incX
                          : -incX * std::abs(pos.x() - ClientW());
        // The directions are those seen on screen, while FOffsetX is mirrored in right-to-left
        // layout.
        if (FBiDiMode != bdLeftToRight)
            dx = -dx;
        if (dx != 0)
            SetOffsetX(FOffsetX + dx);
        if (dy != 0)
            SetOffsetY(FOffsetY + dy);
        // Scrolling brings other rows under a pointer that has not moved, so the rectangle and the
        // selection have to grow here.
        if (selecting && (dx != 0 || dy != 0) && CalculateSelectionRect(pos.x(), pos.y())) {
            HandleDrawSelection(pos.x(), pos.y());
            viewport()->update();
        }
    }
    // A drag still waiting out its delay has no directions either, but stopping the timer then
    // would leave a pointer held still without scrolling.
    if (FScrollDirections.empty() && !panning && !FScrollDelayed) {
        StopTimerFor(ScrollTimer);
        DoStateChange({}, {tsScrolling, tsScrollPending});
    }
}

// ---- node clicks -----------------------------------------------------------------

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

} // namespace vq
