// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard: navigation and range keys, expand and collapse keys, the space
// key check click, F2, incremental search; focus changes.
#include "TreeControl.h"
#include "TreeHeaderWidget.h"

#include <QApplication>
#include <QKeyEvent>

namespace vq {

TShiftState TBaseTree::ShiftStateOf(Qt::KeyboardModifiers m) const
{
    return ShiftStateFromModifiers(m);
}

// Modifiers other than these three are dropped, so a key from the numeric keypad still counts as
// unmodified where callers test shift.empty().
TShiftState ShiftStateFromModifiers(Qt::KeyboardModifiers m)
{
    TShiftState s;
    if (m & Qt::ShiftModifier)
        s.include(ssShift);
    if (m & Qt::ControlModifier)
        s.include(ssCtrl);
    if (m & Qt::AltModifier)
        s.include(ssAlt);
    return s;
}

// Both arguments are references, so a key or shift state replaced here is what keyPressEvent goes
// on with. False means the key is used up.
bool TBaseTree::DoKeyAction(int &key, TShiftState &shift)
{
    bool doDefault = true;
    if (OnKeyAction)
        OnKeyAction(this, key, shift, doDefault);
    return doDefault;
}

// When this returns false, Qt delivers Tab and Backtab to keyPressEvent as ordinary keys, which is
// how they reach HandleNavigationKey.
bool TBaseTree::focusNextPrevChild(bool next)
{
    // Tab moves between cells only when the tree wants tabs.
    if (FWantTabs)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// Offers the key in a fixed order: a header gesture, the OnKeyAction handler, then the tree's own
// keys. Cases that leave the switch with break accept the event; those that return have passed it
// to the base class, whose decision stands.
void TBaseTree::keyPressEvent(QKeyEvent *event)
{
    // Escape belongs to a running header gesture before the tree sees it.
    if (event->key() == Qt::Key_Escape && FHeaderWidget && FHeaderWidget->CancelGesture()) {
        event->accept();
        return;
    }
    EndToggleAnimation();
    int key = event->key();
    TShiftState shift = ShiftStateOf(event->modifiers());
    if (!DoKeyAction(key, shift)) {
        event->accept();
        return;
    }
    // Any other key pressed while Space is held abandons the check click; the false keeps the
    // check from being applied.
    if (FStates.contains(tsKeyCheckPending) && key != Qt::Key_Space) {
        DoStateChange({}, {tsKeyCheckPending});
        EndCheckClick(false);
    }
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // During a search Backspace is sent on as character 8, which HandleIncrementalSearch takes
        // as "remove the last character". Otherwise it moves to the parent node.
        if (key == Qt::Key_Backspace && FStates.contains(tsIncrementalSearching)) {
            HandleIncrementalSearch(QString(QChar(8)));
            break;
        }
        HandleNavigationKey(key, shift);
        break;
    case Qt::Key_Escape:
        // One Escape ends one thing: a selection rectangle first, and an edit only when no
        // rectangle is pending or being drawn.
        if (FStates.contains(tsDrawSelPending) || FStates.contains(tsDrawSelecting)) {
            DoStateChange({}, {tsDrawSelPending, tsDrawSelecting});
            viewport()->update();
        } else if (FStates.contains(tsEditing)) {
            CancelEditNode();
        }
        break;
    case Qt::Key_Space:
        // A focused node with a check type claims Space even when the click cannot start, for
        // instance because the node is disabled, so the key does not end up in the search.
        if (MiscOptions().contains(toCheckSupport) && FFocusedNode && FFocusedNode->CheckType != ctNone) {
            // A held key repeats its press events, and the pending state stops the repeats from
            // beginning a second click. It is set only when BeginCheckClick succeeds, because
            // keyReleaseEvent relies on it to finish the click.
            if (!FStates.contains(tsKeyCheckPending) && !FStates.contains(tsMouseCheckPending)
                && !FFocusedNode->States.contains(vsDisabled) && BeginCheckClick(FFocusedNode, false))
                DoStateChange({tsKeyCheckPending});
            break;
        }
        HandleIncrementalSearch(event->text());
        break;
    case Qt::Key_F1:
        if (OnGetHelpContext) {
            int context = 0;
            // The closest node with a nonzero context wins, from the focused node upwards. A
            // focused column below 0 is passed as 0.
            for (PNode run = FFocusedNode; run && run != FRoot && context == 0; run = run->Parent)
                OnGetHelpContext(this, run, std::max(FFocusedColumn, 0), context);
            // Then the tree's own, then its parents' ("HelpContext" property).
            if (context == 0)
                context = FHelpContext;
            // A parent without the property yields 0 from toInt, so the walk simply continues to
            // the next one.
            for (QWidget *w = parentWidget(); w && context == 0; w = w->parentWidget())
                context = w->property("HelpContext").toInt();
            FLastHelpContext = context;
            if (context != 0)
                DoShowHelp(context);
        } else {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        break;
    case Qt::Key_F2:
        if (shift.empty() && FFocusedNode && CanEdit(FFocusedNode, FFocusedColumn)) {
            FEditColumn = FFocusedColumn;
            DoEdit();
        }
        break;
    case Qt::Key_Menu:
        if (FFocusedNode) {
            // The menu opens at the middle of the focused label: a left edge of 20 and a width of
            // 60 give x = 50.
            const QRect r = GetDisplayRect(FFocusedNode, FFocusedColumn, true);
            DoPopupMenu(FFocusedNode, FFocusedColumn, QPoint(r.left() + r.width() / 2, r.center().y()));
        }
        break;
    default: {
        const QString text = event->text();
        // The shortcuts below compare the typed character, not the key code, so they work wherever
        // the keyboard layout puts it. Keys that produce no text give a null character and match
        // none of them.
        const QChar c = text.isEmpty() ? QChar() : text.at(0);
        // While a search runs, the characters * + - and / belong to the search text instead of
        // expanding or collapsing.
        const bool searching = FStates.contains(tsIncrementalSearching);
        if (key == Qt::Key_A && shift.contains(ssCtrl) && SelectionOptions().contains(toMultiSelect)) {
            SelectAll(true);
        } else if (c == u'*' && !searching) {
            if (FFocusedNode)
                FullExpand(FFocusedNode);
        } else if (c == u'+' && !searching) {
            // Ctrl+Shift is tested before Ctrl alone, since the second test would match both.
            if (shift.contains(ssCtrl) && shift.contains(ssShift))
                FullExpand();
            else if (shift.contains(ssCtrl))
                FHeader->AutoFitColumns(true, smaUseColumnOption);
            else if (FFocusedNode && !FFocusedNode->States.contains(vsExpanded))
                ToggleNode(FFocusedNode);
        } else if (c == u'-' && !searching) {
            if (shift.contains(ssCtrl) && shift.contains(ssShift))
                FullCollapse();
            else if (shift.contains(ssCtrl))
                FHeader->RestoreColumns();
            else if (FFocusedNode && FFocusedNode->States.contains(vsExpanded))
                ToggleNode(FFocusedNode);
        } else if (c == u'/' && !searching) {
            if (FFocusedNode)
                FullCollapse(FFocusedNode);
        } else if (!text.isEmpty() && c.isPrint() && !shift.contains(ssCtrl) && !shift.contains(ssAlt)) {
            HandleIncrementalSearch(text);
        } else {
            // Returning here skips the accept below, so an unused key can still travel on to the
            // parent widget.
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        break;
    }
    }
    event->accept();
}

// Completes the check click that Space began. Releases generated by key repeat are not taken as
// the end, so the click stays pending until the key really goes up.
void TBaseTree::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && FStates.contains(tsKeyCheckPending)) {
        DoStateChange({}, {tsKeyCheckPending});
        // The check applies only to the node that still has the focus.
        PNode node = FCheckNode;
        // The node was copied from FCheckNode beforehand, so the repaint below does not depend on
        // what this call leaves in that field.
        EndCheckClick(node == FFocusedNode);
        if (node)
            InvalidateNode(node);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

// Finds the column about one window width away, starting from the first visible column if the
// focused one is invalid. With 50 pixels of fixed columns, a window of 300 and columns of 100, the
// sums 150 and 250 fit and 350 does not, so the focus moves two columns if that many follow.
TColumnIndex TBaseTree::ColumnPageAway(bool left) const
{
    const TTreeColumns &cols = FHeader->Columns();
    TColumnIndex c = cols.IsValidColumn(FFocusedColumn) ? FFocusedColumn : cols.GetFirstVisibleColumn();
    // With no visible column the focused column is returned unchanged.
    if (c < 0)
        return FFocusedColumn;
    // Step while the columns passed and the current one fit the window.
    int width = cols.GetVisibleFixedWidth();
    for (;;) {
        const TColumnIndex next = left ? cols.GetPreviousVisibleColumn(c) : cols.GetNextVisibleColumn(c);
        // The step also ends before a fixed column, since the fixed width is already in the sum,
        // and at the last column in that direction.
        if (next < 0 || cols[next].Options().contains(coFixed) || width + cols[c].Width() >= ClientW())
            return c;
        width += cols[c].Width();
        c = next;
    }
}

// Works in three stages: the flags are taken from the state before the move, the switch scrolls or
// moves the focus, and the end brings selection and anchor in line by comparing FFocusedNode with
// lastFocused. A case that only scrolls still reaches that last stage.
void TBaseTree::HandleNavigationKey(int key, TShiftState shift)
{
    const bool multi = SelectionOptions().contains(toMultiSelect);
    // Shift extends the selection only with multi-selection on and no edit running.
    const bool extend = shift.contains(ssShift) && multi && !FStates.contains(tsEditing);
    // These keys can jump over many nodes, so the range between the old and the new focus is
    // handled in one go at the end. Single steps add or remove just one node.
    bool rangeKey = extend && (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home
                               || key == Qt::Key_End);
    // Taken now because the selected count may change below.
    const bool repaintAll = rangeKey || SelectedCount() > 1;
    // The old selection survives only with multi-selection and a modifier held, and not for
    // Backspace or Tab. With toGridExtensions the modifier must include Shift: Ctrl+Home then
    // clears, while Shift+Home does not.
    const bool clearOld = !(!shift.empty()
                            && (!MiscOptions().contains(toGridExtensions) || shift.contains(ssShift))
                            && multi && key != Qt::Key_Backspace && key != Qt::Key_Tab
                            && key != Qt::Key_Backtab);
    PNode lastFocused = FFocusedNode;
    // A range needs a starting node, so a modified key without a focus starts from the first
    // visible one. Without modifiers it stays null, and any new focus counts as moved.
    if (!lastFocused && !shift.empty())
        lastFocused = GetFirstVisible(nullptr, true);
    // Without an anchor the range starts at the first selected node, or at the first node of the
    // tree when nothing is selected.
    if (!FRangeAnchor) {
        FRangeAnchor = GetFirstSelected();
        if (!FRangeAnchor)
            FRangeAnchor = GetFirst();
    }
    const bool ctrl = shift.contains(ssCtrl);
    // OffsetX counts from the other end in a right-to-left tree.
    const int direction = UseRightToLeftReading() ? -1 : 1;
    const int ch = ClientH();
    // A missing target leaves the focus where it is.
    auto focus = [this](PNode n) {
        if (n)
            SetFocusedNode(n);
    };
    // False if either node is null, so a missing anchor never causes a node to be deselected.
    auto before = [this](PNode a, PNode b) { return a && b && CompareNodePositions(a, b) < 0; };
    switch (key) {
    case Qt::Key_Backspace:
        if (FFocusedNode && FFocusedNode->Parent != FRoot)
            focus(FFocusedNode->Parent);
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (SelectionOptions().contains(toExtendedFocus) && FHeader->UseColumns() && FFocusedNode) {
            const bool back = key == Qt::Key_Backtab || shift.contains(ssShift);
            const TTreeColumns &cols = FHeader->Columns();
            // The first cell in that direction whose focus change is allowed.
            PNode n = FFocusedNode;
            TColumnIndex c = FFocusedColumn;
            // Each cell that refuses the focus is passed over, always asking from the original
            // cell. The loop ends at the first cell that agrees, or when rows or columns run out,
            // which leaves the focus unchanged.
            while (n) {
                c = back ? cols.GetPreviousVisibleColumn(c, true) : cols.GetNextVisibleColumn(c, true);
                if (c < 0) {
                    // Past the end of a row, go on with the first cell of the next one, or going
                    // back, with the last cell of the previous one.
                    n = back ? GetPreviousVisible(n, true) : GetNextVisible(n, true);
                    c = back ? cols.GetLastVisibleColumn(true) : cols.GetFirstVisibleColumn(true);
                }
                if (!n || c < 0)
                    break;
                if (DoFocusChanging(FFocusedNode, n, FFocusedColumn, c)) {
                    SetFocusedNodeAndColumn(n, c);
                    break;
                }
            }
        }
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const bool up = key == Qt::Key_PageUp;
        if (ctrl && shift.contains(ssShift)) {
            // Offsets are 0 at the start and negative further on, so adding moves back towards the
            // start. The same holds for OffsetY below.
            SetOffsetX(FOffsetX + (up ? ClientW() : -ClientW()));
        } else if (shift == TShiftState{ssShift, ssAlt}) {
            if (FHeader->UseColumns())
                SetFocusedColumn(ColumnPageAway(up));
        } else if (ctrl) {
            SetOffsetY(FOffsetY + (up ? ch : -ch));
        } else if (!FFocusedNode) {
            focus(up ? GetFirstVisible(nullptr, true) : GetLastVisible(nullptr, true));
        } else {
            PNode n = FFocusedNode;
            int h = 0;
            for (;;) {
                PNode next = up ? GetPreviousVisible(n, true) : GetNextVisible(n, true);
                // Both the next and the current height must stay under the window height, which
                // keeps the move slightly short of a full page. With a height of 100 and nodes of
                // 20 the sums are 40, 60, 80 and 100, so the focus moves three nodes.
                if (!next || h + int(next->NodeHeight) + int(n->NodeHeight) >= ch)
                    break;
                h += int(next->NodeHeight);
                n = next;
            }
            // Nodes too tall for even one step would otherwise hold the focus in place, so move by
            // one node regardless.
            if (n == FFocusedNode) {
                PNode next = up ? GetPreviousVisible(n, true) : GetNextVisible(n, true);
                if (next)
                    n = next;
            }
            focus(n);
        }
        break;
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
        // In a right-to-left tree the ends swap: Home leads to the last node and column, and End
        // to the first.
        const bool first = (key == Qt::Key_Home) == (FBiDiMode == bdLeftToRight);
        PNode target = first ? GetFirstVisible(nullptr, true) : GetLastVisible(nullptr, true);
        const bool grid = MiscOptions().contains(toGridExtensions);
        // The first column from that end that accepts the focus.
        TColumnIndex column = NoColumn;
        // A tree without columns has nobody to ask, so the move is accepted with column left at
        // NoColumn.
        bool accepted = !FHeader->UseColumns();
        if (!accepted) {
            const TTreeColumns &cols = FHeader->Columns();
            for (TColumnIndex c = first ? cols.GetFirstVisibleColumn(true) : cols.GetLastVisibleColumn(true);
                 c >= 0 && !accepted;
                 c = first ? cols.GetNextVisibleColumn(c, true) : cols.GetPreviousVisibleColumn(c, true)) {
                if (DoFocusChanging(FFocusedNode, target, FFocusedColumn, c)) {
                    column = c;
                    accepted = true;
                }
            }
        }
        // If every column refused, neither the focus nor the scroll position changes.
        if (!accepted)
            break;
        // Ctrl without grid extensions only scrolls to that end and keeps the focus.
        if (ctrl && !grid) {
            ScrollIntoView(target, SelectionOptions().contains(toCenterScrollIntoView),
                           !AutoOptions().contains(toDisableAutoscrollOnFocus));
            // OffsetX 0 is the far left, or the far right of a right-to-left tree.
            SetOffsetX(key == Qt::Key_Home ? 0 : -FRangeX);
        } else {
            // In a grid, plain Home and End stay in the row and change just the column; Ctrl is
            // needed to change the row too.
            if (!grid || ctrl)
                focus(target);
            if (grid && !SelectionOptions().contains(toFullRowSelect) && column >= 0)
                SetFocusedColumn(column);
        }
        break;
    }
    case Qt::Key_Left:
        if (ctrl) {
            SetOffsetX(FOffsetX + FHeader->Columns().GetScrollWidth() * direction);
        } else if (SelectionOptions().contains(toExtendedFocus) && MiscOptions().contains(toGridExtensions)) {
            const TColumnIndex c = FHeader->Columns().GetPreviousVisibleColumn(FFocusedColumn, true);
            if (c >= 0)
                SetFocusedColumn(c);
        } else if (!FFocusedNode) {
            focus(GetFirstVisible(nullptr, true));
        } else if (shift.empty() && FFocusedNode->States.contains(vsExpanded) && HasChildren(FFocusedNode)) {
            // Left first collapses an expanded node and only the next press goes to its parent.
            // With Shift or Alt held the collapse is skipped and the focus moves at once.
            ToggleNode(FFocusedNode);
        } else if (FFocusedNode->Parent != FRoot) {
            if (extend) {
                // Going from a later child to its parent skips the siblings between them, so the
                // whole range is handled. A first child directly follows its parent, so it only
                // has to be dropped when the anchor lies above that parent.
                if (FFocusedNode->Index != 0)
                    rangeKey = true;
                else if (before(FRangeAnchor, FFocusedNode->Parent))
                    RemoveFromSelection(FFocusedNode);
            }
            focus(FFocusedNode->Parent);
        }
        break;
    case Qt::Key_Right:
        if (ctrl) {
            SetOffsetX(FOffsetX - FHeader->Columns().GetScrollWidth() * direction);
        } else if (SelectionOptions().contains(toExtendedFocus) && MiscOptions().contains(toGridExtensions)) {
            const TColumnIndex c = FHeader->Columns().GetNextVisibleColumn(FFocusedColumn, true);
            if (c >= 0)
                SetFocusedColumn(c);
        } else if (!FFocusedNode) {
            focus(GetFirstVisible(nullptr, true));
        } else if (shift.empty() && !FFocusedNode->States.contains(vsExpanded) && HasChildren(FFocusedNode)) {
            // The counterpart of Left: the first press expands, the next one enters the first
            // visible child.
            ToggleNode(FFocusedNode);
        } else if (PNode child = GetFirstVisibleChild(FFocusedNode)) {
            if (extend && before(child, FRangeAnchor))
                RemoveFromSelection(FFocusedNode);
            focus(child);
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool up = key == Qt::Key_Up;
        if (ctrl) {
            SetOffsetY(FOffsetY + (up ? 1 : -1) * int(FDefaultNodeHeight));
            break;
        }
        // Without a focus, Up enters the tree at the last visible node and Down at the first.
        PNode target = FFocusedNode ? (up ? GetPreviousVisible(FFocusedNode, true)
                                          : GetNextVisible(FFocusedNode, true))
                                    : (up ? GetLastVisible(nullptr, true) : GetFirstVisible(nullptr, true));
        if (!target) {
            InvalidateNode(FFocusedNode);
            break;
        }
        // End a running edit before the focus leaves its node.
        EndEditNode();
        // Walking back toward the anchor shrinks the range.
        if (extend && lastFocused
            && (up ? before(FRangeAnchor, lastFocused) : before(lastFocused, FRangeAnchor)))
            RemoveFromSelection(FFocusedNode);
        // With columns in use the focus needs a column, so an unset one becomes the main column.
        if (FFocusedColumn < 0 && FHeader->UseColumns())
            FFocusedColumn = FMainColumn;
        focus(target);
        break;
    }
    default:
        break;
    }
    const bool focusMoved = FFocusedNode != lastFocused;
    bool cleared = false;
    // A selection of several nodes is reduced even if the focus could not move. Pressing Up on the
    // first row with five nodes selected clears them, and the focused node is added again below.
    if (clearOld && (focusMoved || SelectedCount() != 1)) {
        ClearSelection();
        cleared = true;
    }
    // Only an unmodified key moves the anchor, so a series of Shift keys keeps extending from the
    // same node.
    if (shift.empty() && FFocusedNode) {
        FRangeAnchor = FFocusedNode;
        FLastSelectionLevel = int(GetNodeLevel(FFocusedNode));
    }
    if (FFocusedNode) {
        if (rangeKey && lastFocused)
            ToggleSelection(lastFocused, FFocusedNode);
        // Runs after the range step, so the focused node ends up selected whatever that step did
        // to it.
        if ((focusMoved || cleared) && !Selected(FFocusedNode))
            AddToSelection(FFocusedNode);
        if (focusMoved)
            ScrollIntoView(FFocusedNode, SelectionOptions().contains(toCenterScrollIntoView),
                           !AutoOptions().contains(toDisableAutoscrollOnFocus));
    }
    if (repaintAll)
        viewport()->update();
}

// ---- incremental search --------------------------------------------------------------------

int TBaseTree::DoIncrementalSearchStep(PNode node, const QString &text)
{
    // Without a handler every node matches (the string tree compares texts).
    int result = 0;
    if (OnIncrementalSearch)
        OnIncrementalSearch(this, node, text, result);
    // Zero means a match, and callers treat every other value as a mismatch.
    return result;
}

// Forgets both the typed text and the last hit, so the next key starts a new search, from the end
// of the tree if FSearchStart is ssLastHit.
void TBaseTree::StopIncrementalSearch()
{
    StopTimerFor(SearchTimer);
    DoStateChange({}, {tsIncrementalSearching});
    FSearchBuffer.clear();
    FLastSearchNode = nullptr;
}

// Handles one typed character, the first of text: chooses the start node and the text to look for,
// walks the nodes once around, then focuses and selects the first match.
void TBaseTree::HandleIncrementalSearch(const QString &text)
{
    StopTimerFor(SearchTimer);
    if (FIncrementalSearch == isNone)
        return;
    const QChar c = text.isEmpty() ? QChar() : text.at(0);
    // From here on every way out restarts the timer, so each key extends the search period, even
    // one that finds nothing.
    auto restart = qScopeGuard([this] { StartTimerFor(SearchTimer, FSearchTimeout); });
    if (c.isNull())
        return;
    DoStateChange({tsIncrementalSearching});
    const bool backspace = c.unicode() == 8;
    if (backspace && FSearchBuffer.isEmpty())
        return;
    PNode start = FSearchStart == ssLastHit       ? FLastSearchNode
                  : FSearchStart == ssFocusedNode ? FFocusedNode
                                                  : nullptr;
    // A start node outside the set being searched is dropped, and the search begins at the end of
    // the tree instead.
    if (start && FIncrementalSearch == isInitializedOnly && !start->States.contains(vsInitialized))
        start = nullptr;
    if (start && FIncrementalSearch == isVisibleOnly && (!FullyVisible(start) || GetEffectivelyFiltered(start)))
        start = nullptr;
    // Backspace turns the direction around, so a forward search looks backward for the shortened
    // text.
    const bool forward = (FSearchDirection == sdForward) != backspace;
    // Wraps to the other end after the last node, so null means there is no node to search at all.
    auto step = [this, forward](PNode n) -> PNode {
        switch (FIncrementalSearch) {
        case isInitializedOnly:
            n = forward ? GetNextNoInit(n) : GetPreviousNoInit(n);
            return n ? n : (forward ? GetFirstNoInit() : GetLastNoInit());
        case isVisibleOnly:
            n = forward ? GetNextVisible(n, true) : GetPreviousVisible(n, true);
            return n ? n : (forward ? GetFirstVisible(nullptr, true) : GetLastVisible(nullptr, true));
        default:
            n = forward ? GetNext(n) : GetPrevious(n);
            return n ? n : (forward ? GetFirst() : GetLast());
        }
    };
    auto first = [this, forward]() -> PNode {
        switch (FIncrementalSearch) {
        case isInitializedOnly:
            return forward ? GetFirstNoInit() : GetLastNoInit();
        case isVisibleOnly:
            return forward ? GetFirstVisible(nullptr, true) : GetLastVisible(nullptr, true);
        default:
            return forward ? GetFirst() : GetLast();
        }
    };
    // Typing b twice goes to the next node starting with b, unless the start node matches "bb", in
    // which case the text grows to "bb".
    bool sameChar = FSearchBuffer.size() == 1 && !backspace && FSearchBuffer.at(0) == c;
    // "bb" matching the start node means the second b narrows, not cycles.
    if (sameChar && start && DoIncrementalSearchStep(start, FSearchBuffer + c) == 0)
        sameChar = false;
    QString searchText;
    if (sameChar) {
        searchText = FSearchBuffer;
    } else if (backspace) {
        FSearchBuffer.chop(1);
        searchText = FSearchBuffer;
    } else {
        // The longer text stays local until it has a match. After "ab", an x that matches nothing
        // leaves the buffer at "ab", so the next key continues from there.
        searchText = FSearchBuffer + c;
    }
    PNode run;
    // When the text grows, the start node is tested first because it may match the longer text
    // too. In the other cases the search must leave it to find a different node.
    if (FSearchBuffer.isEmpty() || !start || sameChar || backspace)
        run = start ? step(start) : first();
    else
        run = start;
    PNode found = nullptr;
    PNode last = nullptr;
    const PNode stop = start;
    for (uint32_t guard = 0; run; ++guard) {
        last = run;
        if (DoIncrementalSearchStep(run, searchText) == 0) {
            found = run;
            break;
        }
        PNode next = step(run);
        // The round is over when it returns to the start node, or to the first node if there was
        // no start, or when a step makes no progress.
        if (next == stop || (!stop && next == first()) || next == run)
            break;
        run = next;
        // Bounds the walk by the node count in case it never meets one of those end points.
        if (guard > TotalCount())
            break;
    }
    if (found) {
        ClearSelection();
        // Becomes the buffer only now that a node matches, and the hit is kept as the start for
        // ssLastHit.
        FSearchBuffer = searchText;
        FLastSearchNode = found;
        SetFocusedNode(found);
        SetSelected(found, true);
        ScrollIntoView(found, SelectionOptions().contains(toCenterScrollIntoView));
    } else if (last && DoIncrementalSearchStep(last, searchText) != 0) {
        QApplication::beep();
    }
}

void TBaseTree::DoShowHelp(int) {}

// ---- editing requests ------------------------------------------------------------------------

bool TBaseTree::CanEdit(PNode node, TColumnIndex column)
{
    bool allowed = MiscOptions().contains(toEditable) && !MiscOptions().contains(toReadOnly)
                   && node && !node->States.contains(vsDisabled);
    // The callback is asked only when the tree's own conditions hold, so it can refuse an edit but
    // not permit one in a read-only tree or on a disabled node.
    if (allowed)
        DoCanEdit(node, column, allowed);
    return allowed;
}

// ---- focus -------------------------------------------------------------------------------------

void TBaseTree::focusInEvent(QFocusEvent *event)
{
    FHasFocus = true;
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
    NotifyAccessibleFocus(FFocusedNode);
}

// Ends whatever depends on the keyboard or a held button, since the matching release may go to
// another widget. Waiting timers are stopped so that no edit or scrolling starts in an unfocused
// tree.
void TBaseTree::focusOutEvent(QFocusEvent *event)
{
    FHasFocus = false;
    // A header drag or width tracking must not outlive the focus either, as Escape would no longer
    // reach keyPressEvent to cancel it.
    if (FHeaderWidget)
        FHeaderWidget->CancelGesture();
    QAbstractScrollArea::focusOutEvent(event);
    StopWheelPanning();
    StopTimerFor(EditTimer);
    StopTimerFor(ScrollTimer);
    StopIncrementalSearch();
    DoStateChange({}, {tsEditPending, tsNodeHeightTracking, tsNodeHeightTrackPending,
                       tsLeftButtonDown, tsMiddleButtonDown, tsOLEDragPending, tsRightButtonDown,
                       tsScrolling, tsScrollPending, tsToolkitDragPending});
    viewport()->update();
}

} // namespace vq
