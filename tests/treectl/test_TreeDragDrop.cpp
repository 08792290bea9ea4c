// SPDX-License-Identifier: GPL-3.0-or-later
// Drag and drop on the tree: drags started by the mouse, drops from other
// trees and from other widgets, drop modes and effects, auto expand, auto
// scroll and the drop mark.
#include "DragSimulator.h"
#include "TreeViewFixture.h"
#include "WaitUntil.h"

#include <QCursor>
#include <QMouseEvent>
#include <QTreeWidget>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// Every point in these tests is computed from this height: row r covers y from r * 18 to r * 18 +
// 17. The tests hold only while the tree lays out its rows at this height, starting at y = 0.
constexpr int RowH = 18;
// The vertical middle of a row, far enough left to lie on its text: onLabel(2) is (30, 45). The
// drop mode tests rely on x = 30 hitting the label, while x = 200 lies beside it.
QPoint onLabel(int row) { return QPoint(30, row * RowH + RowH / 2); }

// The fixture records what the tree reports in its handlers, and the tests compare those members
// once the drag is over. A test changes the behaviour through acceptDrags, forcedEffect and onDrop
// rather than by replacing the handlers of the tree.
class DragDrop : public ViewTest
{
protected:
    DragDrop()
    {
        tree.OnDragOver = [this](TBaseTree *, QObject *, TShiftState, TDragState state, const QPoint &, TDropMode,
                                 Qt::DropAction &effect, bool &accept) {
            states.push_back(state);
            // Saved before the override below, so overEffect is what the tree proposed and not
            // what the test forced.
            overEffect = effect;
            if (forcedEffect != Qt::IgnoreAction)
                effect = forcedEffect;
            // Written on each call, so the answer holds for entering as well as for the moves
            // after it.
            accept = acceptDrags;
        };
        tree.OnDragDrop = [this](TBaseTree *t, QObject *source, const QMimeData *data, const QStringList &formats,
                                 TShiftState shift, const QPoint &, TDropEffect &effect, TDropMode mode) {
            ++drops;
            dropSource = source;
            // Only the pointer is kept, for comparison with null after the drag. A test that needs
            // the contents reads them in onDrop, while the drop is still running.
            dropData = data;
            dropFormats = formats;
            dropShift = shift;
            dropMode = mode;
            // The target has to be read inside the event: once the drag has ended,
            // DropTargetNode() is null again.
            dropTarget = t->DropTargetNode();
            // Taken before onDrop runs, because ProcessDrop is handed the same effect object.
            suggested = effect.Suggested;
            if (onDrop)
                onDrop(t, data, effect, mode);
        };
        // Tests that drop on a second tree point this at the viewport of the other tree before
        // they start the drag.
        sim.target = tree.viewport();
    }

    // Presses on a row and moves past the drag threshold with the button held.
    void dragRowWithMouse(int row)
    {
        const QPoint start = onLabel(row);
        QMouseEvent press(QEvent::MouseButtonPress, start, tree.viewport()->mapToGlobal(start), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &press);
        const QPoint away = start + QPoint(0, 10);
        // Qt reports a move with no button of its own and the held ones in the buttons state,
        // hence NoButton followed by LeftButton. From row 0 the pointer goes from (30, 9) to (30,
        // 19), which is already over row 1, yet the pressed row is the one dragged.
        QMouseEvent move(QEvent::MouseMove, away, tree.viewport()->mapToGlobal(away), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        // The whole drag, drop included, runs inside this call, so tests can check the result as
        // soon as the helper returns. No release is sent afterwards.
        QApplication::sendEvent(tree.viewport(), &move);
    }

    // A second tree that takes every drag; its drops go where the test says.
    static void acceptAllDrags(TStringTree &other)
    {
        // The size keeps the drop point (50, 50) of the two-tree tests inside the viewport. The
        // effect argument is left alone, so the tree's own suggestion reaches the drop.
        other.resize(200, 100);
        other.OnDragOver = [](TBaseTree *, QObject *, TShiftState, TDragState, const QPoint &, TDropMode,
                              Qt::DropAction &, bool &accept) { accept = true; };
    }

    DragSimulator sim;
    bool acceptDrags = true;
    Qt::DropAction overEffect = Qt::IgnoreAction;
    // Qt::IgnoreAction stands for no override here, so a test cannot force that value itself.
    Qt::DropAction forcedEffect = Qt::IgnoreAction;
    std::vector<TDragState> states;
    int drops = 0;
    QObject *dropSource = nullptr;
    const QMimeData *dropData = nullptr;
    // Starts non-empty, so that an empty list after a drag proves that the drop handler ran and
    // was given no formats.
    QStringList dropFormats{QStringLiteral("unset")};
    TShiftState dropShift;
    TDropMode dropMode = dmNowhere;
    PNode dropTarget = nullptr;
    Qt::DropAction suggested = Qt::IgnoreAction;
    // May stay empty. The drop is then recorded, but nobody tells the tree what was done with it.
    std::function<void(TBaseTree *, const QMimeData *, TDropEffect &, TDropMode)> onDrop;
};

TEST_F(DragDrop, AGroupDraggedFromATreeWidgetArrivesWithTargetAndModeButNoData)
{
    add(nullptr, u"a"_s);
    add(nullptr, u"b"_s);
    show();
    QTreeWidget groups;
    auto *group = new QTreeWidgetItem(&groups, {u"同事"_s});
    groups.setCurrentItem(group);
    // The model builds the data from the current index, so the current item must be set first. The
    // caller owns the returned object, and it must outlive the drag.
    std::unique_ptr<QMimeData> data(groups.model()->mimeData({groups.currentIndex()}));
    ASSERT_TRUE(data);
    sim.path = {onLabel(1)};
    const Qt::DropAction result = sim.Drag(&groups, data.get(), Qt::MoveAction);

    EXPECT_EQ(drops, 1);
    EXPECT_EQ(dropSource, &groups);
    // The simulator was given real data, checked above, so the null comes from how the tree passes
    // on a drag by another widget.
    EXPECT_EQ(dropData, nullptr);
    EXPECT_TRUE(dropFormats.isEmpty());
    EXPECT_EQ(dropTarget, rows[1]);
    EXPECT_EQ(dropMode, dmOnNode);
    EXPECT_TRUE(dropShift.contains(ssLeft));
    // A widget's drag offers copy and move; from elsewhere copy is suggested.
    EXPECT_EQ(overEffect, Qt::CopyAction);
    EXPECT_EQ(suggested, Qt::CopyAction);
    EXPECT_EQ(states.front(), dsDragEnter);
    // The handler did not say what it did: the group tree is told nothing
    // moved, so it keeps its group.
    EXPECT_EQ(result, Qt::IgnoreAction);
    EXPECT_EQ(tree.DropTargetNode(), nullptr);
    EXPECT_FALSE(tree.TreeStates().contains(tsToolkitDragging));
}

TEST_F(DragDrop, ANodeDroppedOnItsOwnTreeIsKeptWhenTheHandlerIgnoresIt)
{
    for (const char *t : {"a", "b", "c"})
        add(nullptr, QString::fromLatin1(t));
    tree.SetDragMode(dmAutomatic);
    tree.SetDragOperations({});
    // The row count below only means something with this option on: a drop that the source took
    // for a finished move would then cost it the dragged node.
    ASSERT_TRUE(tree.AutoOptions().contains(toAutoDeleteMovedNodes));
    show();
    sim.path = {onLabel(2)};
    dragRowWithMouse(0);

    EXPECT_EQ(sim.runs, 1);
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(dropSource, &tree);
    EXPECT_TRUE(dropFormats.contains(NodeTreeDataFormat()));
    EXPECT_TRUE(dropFormats.contains(NodeTreeReferenceFormat()));
    EXPECT_EQ(suggested, Qt::MoveAction);
    EXPECT_EQ(dropTarget, rows[2]);
    EXPECT_EQ(tree.RootNodeCount(), 3u);
    // The drag-over handler may change the effect: a copy instead.
    forcedEffect = Qt::CopyAction;
    // Row 0 is still selected from the first drag. Clearing the selection keeps it out of the
    // second one, which should carry row 1 alone.
    tree.ClearSelection();
    dragRowWithMouse(1);
    // The two values differ on purpose: move is what the tree proposed to the drag-over handler,
    // copy is what the handler put in its place and what then reached the drop.
    EXPECT_EQ(overEffect, Qt::MoveAction);
    EXPECT_EQ(suggested, Qt::CopyAction);
    EXPECT_EQ(tree.GetFirst(), rows[0]);
    EXPECT_FALSE(tree.Dragging());
    EXPECT_TRUE(tree.DragSelection().empty());
    checkInvariants(tree);
}

TEST_F(DragDrop, APlainDragOfATreeArrivesLikeAWidgetDrag)
{
    add(nullptr, u"a"_s);
    add(nullptr, u"b"_s);
    tree.SetDragMode(dmAutomatic);
    // With this drag type the drop carries neither data nor formats, as with the tree widget
    // above. The source is still the tree itself, so move is suggested instead of copy.
    tree.SetDragType(dtToolkit);
    show();
    sim.path = {onLabel(1)};
    dragRowWithMouse(0);
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(dropSource, &tree);
    EXPECT_EQ(dropData, nullptr);
    EXPECT_TRUE(dropFormats.isEmpty());
    EXPECT_EQ(suggested, Qt::MoveAction);
    EXPECT_FALSE(tree.Dragging());
    EXPECT_EQ(tree.RootNodeCount(), 2u);
}

TEST_F(DragDrop, AReleaseTheTreeNeverSawDisarmsTheDrag)
{
    add(nullptr, u"a"_s);
    tree.SetDragMode(dmAutomatic);
    // As the receiver lists: the right button selects (and arms a drag) too.
    tree.TreeOptions().SetSelectionOptions(tree.SelectionOptions() + TNtSelectionOptions{toRightClickSelect});
    show();
    // Gives a drag somewhere to go, so one that started after all would show up in sim.runs.
    sim.path = {onLabel(0)};
    const QPoint start = onLabel(0);
    QMouseEvent press(QEvent::MouseButtonPress, start, tree.viewport()->mapToGlobal(start), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &press);
    ASSERT_TRUE(tree.Dragging()); // armed
    // A popup menu swallowed the release; the pointer later moves without a button.
    const QPoint away = start + QPoint(40, 0);
    // Both button arguments are empty: the held-buttons state is the only sign the tree gets that
    // the release took place. The 40 pixels are well beyond the 10 that start a drag elsewhere in
    // these tests, so distance is not what keeps this one from starting.
    QMouseEvent move(QEvent::MouseMove, away, tree.viewport()->mapToGlobal(away), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &move);
    EXPECT_EQ(sim.runs, 0);
    EXPECT_FALSE(tree.Dragging());
}

TEST_F(DragDrop, ProcessDropMovesWithinTheTreeAndTheSourceDeletesNothing)
{
    for (const char *t : {"a", "b", "c"})
        add(nullptr, QString::fromLatin1(t));
    tree.SetDragMode(dmAutomatic);
    onDrop = [](TBaseTree *t, const QMimeData *data, TDropEffect &effect, TDropMode) {
        // The insert position is fixed, whatever drop mode the tree found. Dropping a after c
        // turns a, b, c into b, c, a.
        t->ProcessDrop(data, t->DropTargetNode(), effect, amInsertAfter);
    };
    show();
    sim.path = {onLabel(2)};
    dragRowWithMouse(0);

    ASSERT_EQ(drops, 1);
    EXPECT_EQ(tree.RootNodeCount(), 3u);
    EXPECT_EQ(tree.GetFirst(), rows[1]);
    // Comparing with the old pointer shows that the node itself was moved, not copied and then
    // deleted. The count of three shows that the source did not remove it again after the drag.
    EXPECT_EQ(tree.GetNextSibling(rows[2]), rows[0]);
    checkInvariants(tree);
}

TEST_F(DragDrop, BetweenTreesCopyIsSuggestedAndShiftMoves)
{
    add(nullptr, u"a"_s);
    add(nullptr, u"b"_s);
    tree.SetDragMode(dmAutomatic);
    TStringTree other;
    acceptAllDrags(other);
    Qt::DropAction otherSuggested = Qt::IgnoreAction;
    other.OnDragDrop = [&](TBaseTree *t, QObject *, const QMimeData *data, const QStringList &, TShiftState,
                           const QPoint &, TDropEffect &effect, TDropMode) {
        otherSuggested = effect.Suggested;
        // A null target with amAddChildLast appends at the top level, which is why the root count
        // of the other tree grows by one with each drop.
        t->ProcessDrop(data, nullptr, effect, amAddChildLast);
    };
    show();
    other.show();
    sim.target = other.viewport();
    sim.path = {QPoint(50, 50)};

    dragRowWithMouse(0);
    EXPECT_EQ(otherSuggested, Qt::CopyAction);
    EXPECT_EQ(other.RootNodeCount(), 1u);
    EXPECT_EQ(tree.RootNodeCount(), 2u);

    // Shift turns the suggestion from copy into move. The second drop therefore adds a node to the
    // other tree and also takes one from the source, which goes from two nodes to one.
    sim.modifiers = Qt::ShiftModifier;
    tree.ClearSelection();
    dragRowWithMouse(1);
    EXPECT_EQ(otherSuggested, Qt::MoveAction);
    EXPECT_EQ(other.RootNodeCount(), 2u);
    EXPECT_EQ(tree.RootNodeCount(), 1u);
    checkInvariants(tree);
    checkInvariants(other);
}

TEST_F(DragDrop, DraggedNodesFreedWhileTheDragRunsAreNeitherMovedNorRendered)
{
    PNode a = add(nullptr, u"a"_s);
    add(a, u"child"_s);
    add(nullptr, u"b"_s);
    tree.SetDragMode(dmAutomatic);
    TStringTree other;
    acceptAllDrags(other);
    size_t draggedAtDrop = 0;
    // Starts non-empty, so the empty result checked below can only come from the handler having
    // asked for the data.
    QByteArray renderedAtDrop("unset");
    other.OnDragDrop = [&](TBaseTree *t, QObject *, const QMimeData *data, const QStringList &, TShiftState,
                           const QPoint &, TDropEffect &effect, TDropMode) {
        // The source tree is reloaded while the drag is still running.
        tree.Clear();
        // Read after Clear(): the list of dragged nodes must be emptied along with the tree, or
        // the steps below would work on freed nodes.
        draggedAtDrop = tree.DragSelection().size();
        // The data is requested only now, when the nodes it would describe are gone, so it has to
        // come back empty.
        renderedAtDrop = data->data(NodeTreeDataFormat());
        t->ProcessDrop(data, nullptr, effect, amAddChildLast);
    };
    show();
    other.show();
    sim.target = other.viewport();
    sim.path = {QPoint(50, 50)};
    sim.modifiers = Qt::ShiftModifier; // a move: the source's own nodes would be taken
    dragRowWithMouse(0);

    EXPECT_EQ(draggedAtDrop, 0u);
    EXPECT_TRUE(renderedAtDrop.isEmpty());
    EXPECT_EQ(other.RootNodeCount(), 0u);
    EXPECT_EQ(tree.RootNodeCount(), 0u);
    checkInvariants(tree);
    checkInvariants(other);
}

// The drag of rows is framed by its start and end events; the end tells
// the tree as target and the pointer in client coordinates.
TEST_F(DragDrop, ADragIsFramedByItsStartAndEndEvents)
{
    for (const char *t : {"a", "b"})
        add(nullptr, QString::fromLatin1(t));
    tree.SetDragMode(dmAutomatic);
    show();
    QStringList log;
    tree.OnStartDrag = [&](TBaseTree *t) {
        // The flag is logged as a number. "start 1" therefore means the tree was already in its
        // dragging state when the start event fired.
        log << QStringLiteral("start %1").arg(t->TreeStates().contains(tsOLEDragging));
    };
    tree.OnEndDrag = [&](TBaseTree *, QWidget *target, int x, int y) {
        log << QStringLiteral("end");
        EXPECT_EQ(target, &tree);
        // The simulated pointer is the real cursor position, mapped here from the screen to the
        // viewport.
        EXPECT_EQ(QPoint(x, y), tree.viewport()->mapFromGlobal(QCursor::pos()));
    };
    onDrop = [&](TBaseTree *, const QMimeData *, TDropEffect &, TDropMode) { log << QStringLiteral("drop"); };
    sim.path = {onLabel(1)};
    dragRowWithMouse(0);
    // One log for all three events checks their order as well: the drop is handled before the drag
    // is reported as ended.
    EXPECT_EQ(log, QStringList({QStringLiteral("start 1"), QStringLiteral("drop"), QStringLiteral("end")}));
}

TEST_F(DragDrop, ARefusedDragIsNotDropped)
{
    add(nullptr, u"a"_s);
    show();
    acceptDrags = false;
    QMimeData data;
    data.setText(u"x"_s);
    sim.path = {onLabel(0)};
    // A null source is what Qt reports for a drag from another application.
    EXPECT_EQ(sim.Drag(nullptr, &data, Qt::CopyAction), Qt::IgnoreAction);
    EXPECT_EQ(drops, 0);
    // Since the drag was refused, the last thing the handler hears is a leave, and no drop
    // follows.
    EXPECT_EQ(states.back(), dsDragLeave);
    EXPECT_EQ(tree.DropTargetNode(), nullptr);
}

TEST_F(DragDrop, DropModeFollowsThePointAndTheOptions)
{
    add(nullptr, u"a"_s);
    add(nullptr, u"b"_s);
    show();
    // Row 1 covers y 18 to 35. The upper point is y = 21, three pixels into the row, the lower one
    // y = 33, and y = 90 is far below both rows. Only x = 30 is on the label, where the drop goes
    // onto the node even with the drop mark on.
    struct Case
    {
        QPoint p;
        bool dropMark;
        TDropMode mode;
    } cases[] = {
        {QPoint(200, RowH + 3), false, dmOnNode},      // upper half, no drop mark
        {QPoint(200, RowH + 3), true, dmAbove},        // upper half
        {QPoint(200, 2 * RowH - 3), true, dmBelow},    // lower half
        {QPoint(30, RowH + 3), true, dmOnNode},        // on the label
        {QPoint(200, 5 * RowH), true, dmNowhere},      // below the last row
    };
    for (const Case &c : cases) {
        // Each case sets or removes the option explicitly, so the result does not depend on the
        // case before it.
        TNtPaintOptions paint = tree.PaintOptions();
        if (c.dropMark)
            paint.include(toShowDropmark);
        else
            paint.exclude(toShowDropmark);
        tree.TreeOptions().SetPaintOptions(paint);
        THitInfo hit;
        QRect r;
        EXPECT_EQ(tree.DetermineDropMode(c.p, hit, r), c.mode) << c.p.x() << "," << c.p.y();
    }
}

TEST_F(DragDrop, SuggestedEffectByKeysAndSource)
{
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QObject stranger;
    // Without keys the source decides: the tree itself gives move, while another object or none
    // gives copy. Keys override that, but only with an effect that is allowed. With Ctrl and only
    // move allowed, copy is not available and the answer stays move.
    struct Case
    {
        QObject *source;
        TShiftState shift;
        Qt::DropActions allowed;
        Qt::DropAction effect;
    } cases[] = {
        {&tree, {}, all, Qt::MoveAction},
        {&stranger, {}, all, Qt::CopyAction},
        {nullptr, {}, all, Qt::CopyAction},
        {&tree, {ssCtrl}, all, Qt::CopyAction},
        {&stranger, {ssShift}, all, Qt::MoveAction},
        {&tree, {ssCtrl, ssShift}, all, Qt::LinkAction},
        {&tree, {ssAlt}, all, Qt::LinkAction},
        {&tree, {ssCtrl}, Qt::MoveAction, Qt::MoveAction}, // copy not allowed: the key changes nothing
        {&stranger, {}, Qt::MoveAction | Qt::LinkAction, Qt::MoveAction},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tree.SuggestDropEffect(c.source, c.shift, QPoint(), c.allowed), c.effect);
}

TEST_F(DragDrop, TheTargetIsMarkedWhenTheDropGoesOntoItOrItIsSelected)
{
    add(nullptr, u"张三"_s);
    add(nullptr, u"李四"_s);
    add(nullptr, u"王五"_s);
    // A colour found by exact comparison in the picture. Fill and border share it, and the drop
    // mark gets a different one, so counted pixels belong to the target marking alone.
    const QColor target(255, 0, 255);
    tree.Colors().Set(clDropTarget, target);
    tree.Colors().Set(clDropTargetBorder, target);
    tree.Colors().Set(clDropMark, QColor(0, 0, 255));
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() - TNtPaintOptions{toHideSelection});
    show();
    const QRect label = tree.GetDisplayRect(rows[1], NoColumn, true);
    // The y of 21 is three pixels into row 1. The x must be clear of the label, or the mode would
    // be dmOnNode instead of dmAbove.
    const QPoint beside(label.right() + 40, 18 + 3); // right of the label, upper half: above
    struct Case
    {
        const char *name;
        bool selected;
        QPoint at;
        TDropMode mode;
        bool marked;
    } cases[] = {
        {"onto the label", false, onLabel(1), dmOnNode, true},
        {"onto a selected label", true, onLabel(1), dmOnNode, true},
        {"above a selected node", true, beside, dmAbove, true},
        {"above a node not selected", false, beside, dmAbove, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tree.ClearSelection();
        if (c.selected)
            tree.AddToSelection(rows[1]);
        QMimeData data;
        // The event goes straight to the viewport without the simulator. The drag then stays over
        // the node until the leave event, which gives time to take a picture.
        QDragEnterEvent enter(c.at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(tree.viewport(), &enter);
        ASSERT_EQ(tree.DropTargetNode(), rows[1]);
        ASSERT_EQ(tree.LastDropMode(), c.mode);
        const QImage shown = picture();
        // QRect's right() and bottom() are the last pixels inside, hence the inclusive loops.
        // Glyphs cover part of the fill, so a third of the area is enough: a label of 30 by 18
        // pixels needs more than 180 matches.
        int marked = 0;
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = label.left(); x <= label.right(); ++x)
                marked += shown.pixelColor(x, y) == target ? 1 : 0;
        // The mark's colour around the glyphs.
        if (c.marked)
            EXPECT_GT(marked, label.width() * label.height() / 3);
        else
            EXPECT_EQ(marked, 0);
        // Ends the drag, so the next case enters afresh and does not inherit this target.
        QDragLeaveEvent leave;
        QApplication::sendEvent(tree.viewport(), &leave);
    }
}

TEST_F(DragDrop, TheStaticTextOfAMarkedFullRowTargetTakesTheSelectionTextColour)
{
    add(nullptr, u"张三"_s);
    add(nullptr, u"李四"_s);
    // The static text is made of full blocks, because solid glyphs give many pixels of the exact
    // text colour, while thin strokes would mostly be blended with the background. The normal text
    // is looked up by the node's index in rows.
    tree.OnGetText = [this](TCustomStringTree *, PNode n, TColumnIndex, TVSTTextType type, QString &t) {
        t = type == ttStatic ? u"██"_s : texts[rows.indexOf(n)];
    };
    tree.TreeOptions().SetStringOptions(tree.TreeOptions().StringOptions() + toShowStaticText);
    tree.TreeOptions().SetSelectionOptions(tree.SelectionOptions() + toFullRowSelect);
    const QColor selectionText(0, 200, 0);
    tree.Colors().Set(clSelectionText, selectionText);
    show();
    const QRect label = tree.GetDisplayRect(rows[1], NoColumn, true);
    // Starts one pixel after the label's last column, so the node's own text is not counted.
    const QRect staticText(label.right() + 1, label.top(), 40, label.height());
    // Takes a new picture on each call, so the same count can be compared before, during and after
    // the drag.
    auto greenPixels = [&] {
        const QImage shown = picture();
        int green = 0;
        for (int y = staticText.top(); y <= staticText.bottom(); ++y)
            for (int x = staticText.left(); x <= staticText.right(); ++x)
                green += shown.pixelColor(x, y) == selectionText ? 1 : 0;
        return green;
    };
    // The baseline: without a drag nothing in this strip has the selection text colour.
    ASSERT_EQ(greenPixels(), 0);
    // Onto the label of a node that is not selected: the node and its static
    // text are marked as the drop target.
    QMimeData data;
    QDragEnterEvent enter(onLabel(1), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree.viewport(), &enter);
    ASSERT_EQ(tree.DropTargetNode(), rows[1]);
    ASSERT_EQ(tree.LastDropMode(), dmOnNode);
    // Rules out the selection as the cause of the green pixels: only the drop target marking is
    // left.
    ASSERT_FALSE(rows[1]->States.contains(vsSelected));
    EXPECT_GT(greenPixels(), 20);
    QDragLeaveEvent leave;
    QApplication::sendEvent(tree.viewport(), &leave);
    EXPECT_EQ(greenPixels(), 0);
}

TEST_F(DragDrop, HoldingOverACollapsedNodeExpandsItAfterTheDelay)
{
    PNode a = add(nullptr, u"a"_s);
    add(a, u"child"_s);
    tree.SetAutoExpandDelay(60);
    show();
    ASSERT_FALSE(tree.Expanded(a));
    QMimeData data;
    QDragEnterEvent enter(onLabel(0), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree.viewport(), &enter);
    EXPECT_EQ(tree.DropTargetNode(), a);
    EXPECT_FALSE(tree.Expanded(a)); // not before the delay
    // Waiting runs the event loop, without which the expand timer could not fire. It returns as
    // soon as the node is expanded, so the ceiling matters only when that never happens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.Expanded(a); }, vq::test::WaitCeilingMs));
    QDragLeaveEvent leave;
    QApplication::sendEvent(tree.viewport(), &leave);

    // Without the option the node stays collapsed.
    tree.SetExpanded(a, false);
    tree.TreeOptions().SetAutoOptions(tree.AutoOptions() - TNtAutoOptions{toAutoDropExpand});
    // A new enter event starts the hold over, this time with the option removed. The node was
    // collapsed again first, otherwise there would be nothing to expand.
    QDragEnterEvent again(onLabel(0), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree.viewport(), &again);
    QTest::qWait(200); // three expand delays: the node stays collapsed
    EXPECT_FALSE(tree.Expanded(a));
    QApplication::sendEvent(tree.viewport(), &leave);
}

TEST_F(DragDrop, ADragNearTheBottomScrollsAfterTheDelayOnATimer)
{
    // Forty rows of 18 pixels make 720, so that there is content below the viewport to scroll to.
    for (int i = 0; i < 40; ++i)
        add(nullptr, QString::number(i));
    tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + TNtAutoOptions{toAutoScroll});
    tree.SetAutoScrollDelay(80);
    tree.SetAutoScrollInterval(10);
    show();
    QMimeData data;
    const QPoint nearBottom(100, tree.viewport()->height() - 4);
    QDragEnterEvent enter(nearBottom, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree.viewport(), &enter);
    QDragMoveEvent move(nearBottom, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree.viewport(), &move);
    EXPECT_EQ(tree.OffsetY(), 0); // the delay runs first
    // Scrolling down moves the content up, so the offset becomes negative.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.OffsetY() < 0; }, vq::test::WaitCeilingMs));
    QDragLeaveEvent leave;
    QApplication::sendEvent(tree.viewport(), &leave);
    // Read only after the leave event, since the timer may have scrolled further while the wait
    // was returning.
    const int stopped = tree.OffsetY();
    QTest::qWait(100); // ten scroll intervals: the tree stays where it stopped
    EXPECT_EQ(tree.OffsetY(), stopped);
    EXPECT_FALSE(tree.TreeStates().contains(tsScrolling));
}

TEST_F(DragDrop, TheDropMarkIsPaintedAboveTheTargetRow)
{
    add(nullptr, u"a"_s);
    add(nullptr, u"b"_s);
    tree.SetColor(Qt::white);
    tree.Colors().Set(clDropMark, QColor(Qt::red));
    show();
    QMimeData data;
    const QPoint upper(200, RowH + 3);
    QDragEnterEvent enter(upper, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree.viewport(), &enter);
    ASSERT_EQ(tree.LastDropMode(), dmAbove);
    const QImage image = picture();
    // Row 1 covers y 18 to 35. The pixel at y = 19 is in its top edge, where the mark belongs, and
    // the one at y = 34 in its bottom edge, where a mark for dropping below would be.
    EXPECT_EQ(image.pixelColor(10, RowH + 1), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(10, 2 * RowH - 2), QColor(Qt::red));
    QDragLeaveEvent leave;
    QApplication::sendEvent(tree.viewport(), &leave);
    EXPECT_NE(picture().pixelColor(10, RowH + 1), QColor(Qt::red));
}

TEST_F(DragDrop, TheDragImageShowsTheSelectedRowsFadingOut)
{
    add(nullptr, u"a"_s);
    add(nullptr, u"b"_s);
    tree.SetDragMode(dmAutomatic);
    show();
    // Empty space below the two rows, which end at y = 36. Where the drop lands does not matter
    // here, only the image handed to the drag.
    sim.path = {QPoint(200, 150)};
    dragRowWithMouse(0);
    ASSERT_EQ(sim.runs, 1);
    ASSERT_FALSE(sim.lastImage.isNull());
    // The rectangle around the press point, cut off at the tree's origin.
    EXPECT_EQ(sim.lastImage.width(), onLabel(0).x() + tree.DragWidth() / 2);
    EXPECT_EQ(sim.lastImage.height(), onLabel(0).y() + tree.DragHeight() / 2);
    const QImage shown = sim.lastImage.toImage();
    // Rows that are not dragged are the colour key: transparent.
    EXPECT_EQ(qAlpha(shown.pixel(shown.width() / 2, shown.height() - 1)), 0);
    // The dragged rows fade out from the centre, at most 200 of 255 opaque.
    QImage plain(shown.size(), QImage::Format_RGB32);
    // An opaque image of one colour, so the alpha left after the falloff is the falloff alone and
    // can serve as the reference for each pixel.
    plain.fill(Qt::black);
    const QImage falloff = TNtDragImage::ApplyAlphaFalloff(plain, QColor());
    int rowPixels = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (const int alpha = qAlpha(shown.pixel(x, y)); alpha != 0) {
                // Counted because the loop skips transparent pixels: an entirely transparent image
                // would pass each alpha check without having shown a row.
                ++rowPixels;
                // The division rounds down: a falloff of 255 gives 200, and 128 gives 25600 / 255
                // = 100.
                ASSERT_EQ(alpha, qAlpha(falloff.pixel(x, y)) * 200 / 255) << x << "," << y;
            }
    EXPECT_GT(rowPixels, 50);

    tree.SetDragImageKind(diNoImage);
    tree.ClearSelection();
    dragRowWithMouse(1);
    // The first drag left an image here, so null shows that the second drag replaced it with none.
    EXPECT_TRUE(sim.lastImage.isNull());
}

} // namespace
