// SPDX-License-Identifier: GPL-3.0-or-later
// The widget's interaction beyond single keys and clicks: rubber band,
// header gestures, smooth scrolling, menus and edit requests, drops, the
// notice over the rows, accessibility, what the receiver pages rely on.
#include "TreeViewFixture.h"
#include "WaitUntil.h"

#include <QAccessible>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <thread>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// Rows are 18 pixels high, which the coordinates build on: the press at y = 23 falls in row 1, and
// the move to y = 3 * 18 + 9 = 63 in row 3, whose pixels run from 54 to 71. Row 4 starts at 72, so
// it has to stay unselected.
TEST_F(ViewTest, RubberBandSelectsTheRowsItCrosses)
{
    tree.TreeOptions().SetSelectionOptions({toMultiSelect});
    for (int i = 0; i < 6; ++i)
        add(nullptr, QString::number(i));
    show();
    // From the empty space right of the labels down over three rows.
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, QPoint(200, 18 + 5));
    // The press alone only arms the band. The first mouse move turns the pending state into
    // tsDrawSelecting, and the rows are selected while the band is being dragged, before the
    // release.
    EXPECT_TRUE(tree.TreeStates().contains(tsDrawSelPending));
    QTest::mouseMove(tree.viewport(), QPoint(20, 3 * 18 + 9));
    EXPECT_TRUE(tree.TreeStates().contains(tsDrawSelecting));
    EXPECT_TRUE(tree.Selected(rows[1]));
    EXPECT_TRUE(tree.Selected(rows[2]));
    EXPECT_TRUE(tree.Selected(rows[3]));
    EXPECT_FALSE(tree.Selected(rows[4]));
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, QPoint(20, 3 * 18 + 9));
    EXPECT_FALSE(tree.TreeStates().contains(tsDrawSelecting));
    EXPECT_EQ(tree.SelectedCount(), 3);
}

// Needs more rows than the viewport can show, multi-selection for the band and toAutoScroll for
// the edge. The option is added to the existing auto options so that the others stay as they were.
TEST_F(ViewTest, RubberBandScrollsAtTheBottomEdgeAfterTheDelay)
{
    tree.TreeOptions().SetSelectionOptions({toMultiSelect});
    tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + TNtAutoOptions{toAutoScroll});
    tree.SetAutoScrollDelay(30);
    for (int i = 0; i < 60; ++i)
        add(nullptr, QString::number(i));
    show();
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, QPoint(200, 20));
    // Two moves are made on purpose: this one gets the band going inside the window, the next one
    // takes it to 3 pixels above the bottom edge, where scrolling is armed.
    QTest::mouseMove(tree.viewport(), QPoint(20, 60));
    QTest::mouseMove(tree.viewport(), QPoint(20, tree.viewport()->height() - 3));
    EXPECT_TRUE(tree.TreeStates().contains(tsScrollPending));
    // Reaching the edge only sets tsScrollPending. The offset has to be still zero here, because
    // the delay of 30 ms runs in the event loop, which first gets its turn in the wait below.
    EXPECT_EQ(tree.OffsetY(), 0);
    // Offsets are zero or negative: the content moves up as the tree scrolls down. Less than -40
    // means that more than two rows of 18 pixels have gone by, so scrolling repeats and does not
    // stop after one step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.OffsetY() < -40; }));
    // Row 5 starts at 5 * 18 = 90 pixels, below the press at y = 20, so it lies inside the band
    // however far the tree has scrolled by now.
    EXPECT_TRUE(tree.Selected(rows[5]));
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, QPoint(20, tree.viewport()->height() - 3));
    EXPECT_FALSE(tree.TreeStates().contains(tsScrolling));
    const int stopped = tree.OffsetY();
    QTest::qWait(60); // two scroll delays: the tree stays where it stopped
    EXPECT_EQ(tree.OffsetY(), stopped);
}

// Two ways of panning share the press of the middle button, which sets both tsWheelPanning and
// tsWheelScrolling. What happens next decides: a release on the spot keeps the mode on until
// another click, while a drag turns it into panning that ends with the release.
TEST_F(ViewTest, MiddleButtonPanning)
{
    for (int i = 0; i < 60; ++i)
        add(nullptr, QString::number(i));
    show();
    QWidget *vp = tree.viewport();
    const QPoint start(100, 100);
    // An unmoved middle click keeps panning until the next click.
    QTest::mousePress(vp, Qt::MiddleButton, {}, start);
    EXPECT_TRUE(tree.TreeStates().contains(tsWheelPanning));
    EXPECT_TRUE(tree.TreeStates().contains(tsWheelScrolling));
    QTest::mouseRelease(vp, Qt::MiddleButton, {}, start);
    EXPECT_TRUE(tree.TreeStates().contains(tsWheelScrolling));
    QTest::mouseMove(vp, start + QPoint(0, 60));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.OffsetY() < 0; })); // below the start point the tree moves on down
    QTest::mouseClick(vp, Qt::LeftButton, {}, start);
    EXPECT_FALSE(tree.TreeStates().contains(tsWheelScrolling));
    EXPECT_FALSE(tree.TreeStates().contains(tsWheelPanning));
    // A press that moves beyond the threshold pans until the release.
    QTest::mousePress(vp, Qt::MiddleButton, {}, start);
    QTest::mouseMove(vp, start + QPoint(0, -30));
    // The drag of 30 pixels drops tsWheelScrolling but keeps tsWheelPanning. That difference is
    // how the release below knows that it has to end the panning, where the unmoved release above
    // left it on.
    EXPECT_FALSE(tree.TreeStates().contains(tsWheelScrolling));
    EXPECT_TRUE(tree.TreeStates().contains(tsWheelPanning));
    QTest::mouseRelease(vp, Qt::MiddleButton, {}, start + QPoint(0, -30));
    EXPECT_FALSE(tree.TreeStates().contains(tsWheelPanning));
}

// Both gestures start with a left press on the header, and the place decides: on the edge between
// two columns it resizes, inside a column it drags. New columns are 50 pixels wide, so the first
// edge is at x = 50.
TEST_F(ViewTest, HeaderSplitterResizesAndDragReorders)
{
    TTreeColumns &columns = tree.Header().Columns();
    for (int i = 0; i < 3; ++i)
        columns.Add()->SetText(QString::number(i));
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoVisible});
    TColumnIndex resized = NoColumn;
    tree.OnColumnResize = [&](TVTHeader *, TColumnIndex c) { resized = c; };
    show();
    QWidget *header = tree.HeaderWidget();
    // Width: grab the splitter at the right edge of column 0.
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(50, 8));
    QTest::mouseMove(header, QPoint(80, 8));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(80, 8));
    EXPECT_EQ(columns[0].Width(), 80);
    EXPECT_EQ(resized, 0);
    // The neighbour has to move along with the new width: column 1 starts where column 0 now ends.
    // The positions used for the drag below depend on this.
    EXPECT_EQ(columns[1].Left(), 80);
    // Order: drag column 0 onto the right half of column 2.
    int draggedFrom = -1;
    tree.OnHeaderDragged = [&](TVTHeader *, TColumnIndex, int old) { draggedFrom = old; };
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(20, 8));
    QTest::mouseMove(header, QPoint(60, 8));
    // After the resize the columns cover 0 to 79, 80 to 129 and 130 to 179. The middle of column 2
    // is at 155, so x = 170 is in its right half and column 0 lands behind it, which gives the
    // order 1, 2, 0.
    QTest::mouseMove(header, QPoint(170, 8));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(170, 8));
    EXPECT_EQ(columns.PositionToIndex(), std::vector<TColumnIndex>({1, 2, 0}));
    // The handler's last argument is the position the column had before the drag, here 0, and not
    // the one it was dropped at.
    EXPECT_EQ(draggedFrom, 0);
}

TEST_F(ViewTest, HeaderCheckBoxesToggleOnClick)
{
    TTreeColumns &columns = tree.Header().Columns();
    columns.Add()->SetCheckBox(true);
    columns.Add()->SetText(u"姓名"_s);
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoVisible, hoShowImages});
    // Copied out of the handler, which only gets a reference, so that it can be examined after
    // each click. The second click overwrites it, and OnCheckbox therefore has to turn false
    // again.
    TNtHeaderHitInfo clicked;
    tree.OnHeaderClick = [&](TVTHeader *, const TNtHeaderHitInfo &info) { clicked = info; };
    show();
    QWidget *header = tree.HeaderWidget();
    header->grab(); // lays the glyphs out
    // The rectangle is known only once the header has been painted, hence the grab before it. An
    // empty rectangle would send the click below to a meaningless point, so the test stops there.
    const QRect box = columns[0].ImageRect();
    ASSERT_FALSE(box.isEmpty());
    // After the button's 2-pixel edge and the margin, 4 pixels to the left
    // as the main column's box with root lines shown.
    EXPECT_EQ(box.left(), 2 + 4 - 4);
    QTest::mouseClick(header, Qt::LeftButton, {}, box.center());
    EXPECT_EQ(columns[0].CheckState(), csCheckedNormal);
    EXPECT_TRUE(clicked.OnCheckbox);
    EXPECT_EQ(clicked.Column, 0);
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(box.right() + 10, 8));
    EXPECT_EQ(columns[0].CheckState(), csCheckedNormal); // beside the box: only a click
    EXPECT_FALSE(clicked.OnCheckbox);
}

// The same call works in two ways. With a duration the offset reaches its target step by step in
// the event loop; with a duration of zero it is there when the call returns.
TEST_F(ViewTest, SmoothScrollingMovesOnATimer)
{
    for (int i = 0; i < 100; ++i)
        add(nullptr, QString::number(i));
    show();
    tree.SetAnimationDuration(50);
    tree.SmoothScrollBy(0, -180);
    EXPECT_EQ(tree.OffsetY(), 0); // nothing happens before the event loop runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.OffsetY() == -180; })) << tree.OffsetY();
    tree.SetAnimationDuration(0);
    // The distance is relative to the current offset, and a positive one moves back towards the
    // top: -180 + 90 = -90. No event loop runs between the call and the check.
    tree.SmoothScrollBy(0, 90);
    EXPECT_EQ(tree.OffsetY(), -90);
}

TEST_F(ViewTest, ScrollingIntoViewOpensAncestorsAndReachesColumns)
{
    PNode top = add(nullptr, u"top"_s);
    PNode mid = add(top, u"mid"_s);
    PNode deep = add(mid, u"deep"_s);
    for (int i = 0; i < 40; ++i)
        add(nullptr, QString::number(i));
    show();
    // Scrolled away first, so that the rows at the top are above the window and the call has to
    // open both ancestors and also scroll back up.
    tree.SetOffsetY(-300);
    tree.ScrollIntoView(deep, false);
    EXPECT_TRUE(tree.Expanded(top));
    EXPECT_TRUE(tree.Expanded(mid));
    const QRect shown = tree.GetDisplayRect(deep, NoColumn, false);
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom() + 1, tree.viewport()->height());
    tree.ScrollIntoView(rows.last(), false);
    // A row below the window comes up just far enough to rest on the bottom edge. QRect::bottom()
    // is the last pixel inside the rectangle, so 1 is added to compare it with the height.
    EXPECT_EQ(tree.GetDisplayRect(rows.last(), NoColumn, false).bottom() + 1, tree.viewport()->height());
    // Centring: a row above the window comes down with its top to the
    // middle, one below comes up with its bottom there.
    tree.ScrollIntoView(rows[20], true);
    EXPECT_EQ(tree.GetDisplayRect(rows[20], NoColumn, false).top(), tree.viewport()->height() / 2);
    tree.SetOffsetY(0);
    tree.ScrollIntoView(rows[30], true);
    EXPECT_EQ(tree.GetDisplayRect(rows[30], NoColumn, false).bottom() + 1, tree.viewport()->height() / 2);

    // The columns come last because the range then follows their widths instead of the rows: 4 *
    // 150 = 600. The horizontal checks need a viewport narrower than that, otherwise there would
    // be nothing to scroll.
    for (int i = 0; i < 4; ++i)
        tree.Header().Columns().Add()->SetWidth(150);
    EXPECT_EQ(tree.RangeX(), 600);
    EXPECT_TRUE(tree.ScrollIntoView(TColumnIndex(3), false));
    // The right edge of the last column ends at the right edge of the window. In a viewport 400
    // pixels wide, for example, the offset would be 400 - 600 = -200.
    EXPECT_EQ(tree.OffsetX(), tree.viewport()->width() - 600);
    EXPECT_TRUE(tree.ScrollIntoView(TColumnIndex(0), false));
    EXPECT_EQ(tree.OffsetX(), 0);
}

// Without columns the horizontal range is measured from the rows in view, so it changes as the
// tree scrolls vertically. The long row is the last of 31, out of sight at first, and must not
// count until it is scrolled to.
TEST_F(ViewTest, WithoutColumnsTheRangeFollowsTheRowsInView)
{
    for (int i = 0; i < 30; ++i)
        add(nullptr, QString::number(i));
    add(nullptr, u"一个很长很长很长很长很长很长很长很长很长很长很长很长很长很长的接收人名称"_s);
    show();
    const int narrow = tree.RangeX();
    EXPECT_LT(narrow, tree.viewport()->width());
    tree.ScrollIntoView(rows.last(), false);
    EXPECT_GT(tree.RangeX(), tree.viewport()->width());
    EXPECT_GT(tree.horizontalScrollBar()->maximum(), 0);
    tree.SetOffsetX(-50);
    EXPECT_EQ(tree.OffsetX(), -50);
    // Back at the top the long row has left the view and the range is narrower than the window
    // again. The horizontal offset of -50 would now lie outside the range, so it has to go back to
    // 0 by itself.
    tree.SetOffsetY(0);
    EXPECT_EQ(tree.RangeX(), narrow);
    EXPECT_EQ(tree.OffsetX(), 0);
}

// A chain of effects is tested: End brings the long row into view, the row widens the range, the
// wider range brings the horizontal bar, and the bar takes height from the viewport. The row must
// not end up cut off by the bar that it caused.
TEST_F(ViewTest, EndShowsALongLastRowAboveTheHorizontalBarThatItBrings)
{
    for (int i = 0; i < 30; ++i)
        add(nullptr, QString::number(i));
    add(nullptr, u"一个很长很长很长很长很长很长很长很长很长很长很长很长很长很长的接收人名称"_s);
    show();
    ASSERT_FALSE(tree.horizontalScrollBar()->isVisible());
    tree.SetFocusedNode(rows[0]);
    QTest::keyClick(&tree, Qt::Key_End);
    ASSERT_EQ(tree.FocusedNode(), rows.last());
    // Lets the pending layout and scroll bar changes happen before the bar and the viewport height
    // are looked at.
    QApplication::processEvents();
    ASSERT_TRUE(tree.horizontalScrollBar()->isVisible());
    // The whole row shows, right above the bar.
    EXPECT_EQ(tree.GetDisplayRect(rows.last(), NoColumn, false).bottom() + 1, tree.viewport()->height());
}

// The answer tells whether the call had to scroll, not whether the row is visible. The row perPage
// + 3 is past the first page, so the first call for it scrolls and a repeated one finds it in view
// and answers false. A null node answers false too.
TEST_F(ViewTest, ScrollIntoViewAnswersWhetherItHadToScroll)
{
    for (int i = 0; i < 40; ++i)
        add(nullptr, QString::number(i));
    show();
    const int perPage = tree.viewport()->height() / 18;
    EXPECT_FALSE(tree.ScrollIntoView(nullptr, false));
    EXPECT_FALSE(tree.ScrollIntoView(rows[1], false)); // in view already
    EXPECT_TRUE(tree.ScrollIntoView(rows[perPage + 3], false)); // below
    EXPECT_FALSE(tree.ScrollIntoView(rows[perPage + 3], false));
    EXPECT_TRUE(tree.ScrollIntoView(rows[0], false)); // above
    EXPECT_TRUE(tree.ScrollIntoView(rows[1], true)); // centring always counts
    // Horizontally, the focused column's answer is or-ed in.
    for (int i = 0; i < 4; ++i)
        tree.Header().Columns().Add()->SetWidth(150);
    tree.SetOffsetY(0);
    tree.SetFocusedColumn(3);
    // Row 1 is already in view at offset 0, so the vertical part has nothing to do. The answer can
    // be true only because the focused column 3, from 450 to 600, had to be brought into the
    // window.
    EXPECT_TRUE(tree.ScrollIntoView(rows[1], false, true));
    EXPECT_EQ(tree.OffsetX(), tree.viewport()->width() - 600);
}

// One tree goes through the keys in turn, each step starting from the focus and the offset that
// the last one left. The columns are added only at the end, since Home and End change their
// meaning with toGridExtensions.
TEST_F(ViewTest, PagesHomeAndEnd)
{
    for (int i = 0; i < 60; ++i)
        add(nullptr, QString::number(i));
    show();
    const int perPage = tree.viewport()->height() / 18;
    tree.SetFocusedNode(rows[0]);
    QTest::keyClick(&tree, Qt::Key_PageDown);
    // About one page further on, and still on the first page.
    const int landed = int(rows.indexOf(tree.FocusedNode()));
    // The range leaves room for how the page is rounded. With a viewport of 300 pixels perPage is
    // 300 / 18 = 16, and the focus may land on row 14 or 15. Both are still in view, so the offset
    // stays 0.
    EXPECT_GE(landed, perPage - 2);
    EXPECT_LE(landed, perPage - 1);
    EXPECT_EQ(tree.OffsetY(), 0);
    QTest::keyClick(&tree, Qt::Key_End);
    EXPECT_EQ(tree.FocusedNode(), rows.last());
    EXPECT_EQ(tree.GetDisplayRect(rows.last(), NoColumn, false).bottom() + 1, tree.viewport()->height());
    // Ctrl+Home only scrolls; the focus stays.
    QTest::keyClick(&tree, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(tree.OffsetY(), 0);
    EXPECT_EQ(tree.FocusedNode(), rows.last());
    // In a grid, Home and End move between the first and last columns.
    for (int i = 0; i < 3; ++i)
        tree.Header().Columns().Add();
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toGridExtensions});
    QTest::keyClick(&tree, Qt::Key_End);
    EXPECT_EQ(tree.FocusedColumn(), 2);
    // In the grid a plain End moves to the last column, index 2, and leaves the focused row alone.
    EXPECT_EQ(tree.FocusedNode(), rows.last());
    QTest::keyClick(&tree, Qt::Key_Home);
    EXPECT_EQ(tree.FocusedColumn(), 0);
}

TEST_F(ViewTest, KeysReachTheHandlersFirst)
{
    tree.TreeOptions().SetSelectionOptions({toMultiSelect});
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toEditable});
    for (int i = 0; i < 4; ++i)
        add(nullptr, QString::number(i));
    show();
    tree.SetFocusedNode(rows[0]);
    int swallowed = 0;
    // The handler runs before the tree's own key handling, and clearing doDefault keeps the tree
    // from acting on the key. Other keys leave the flag as it was, which is why Ctrl+A below still
    // selects all four rows.
    tree.OnKeyAction = [&](TBaseTree *, int &key, TShiftState &, bool &doDefault) {
        if (key == Qt::Key_Down) {
            ++swallowed;
            doDefault = false;
        }
    };
    QTest::keyClick(&tree, Qt::Key_Down);
    EXPECT_EQ(swallowed, 1);
    EXPECT_EQ(tree.FocusedNode(), rows[0]);
    QTest::keyClick(&tree, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(tree.SelectedCount(), 4);
    // F2 asks whether the node may be edited and reports the request.
    PNode asked = nullptr, edited = nullptr;
    tree.OnEditing = [&](TBaseTree *, PNode n, TColumnIndex, bool &allowed) {
        asked = n;
        allowed = true;
    };
    tree.OnEditRequested = [&](TBaseTree *, PNode n, TColumnIndex) { edited = n; };
    QTest::keyClick(&tree, Qt::Key_F2);
    EXPECT_EQ(asked, rows[0]);
    EXPECT_EQ(edited, rows[0]);
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toReadOnly});
    // Reset first, as the row remembered from the earlier F2 would hide the result. With
    // toReadOnly set next to toEditable the read-only option wins, and OnEditing is not even
    // asked.
    asked = nullptr;
    QTest::keyClick(&tree, Qt::Key_F2);
    EXPECT_EQ(asked, nullptr);
}

// The first click focuses the node, and only a click on a node that already has the focus arms the
// edit timer. This keeps a plain selection from opening an editor.
TEST_F(ViewTest, ASecondClickOnTheFocusedNodeAsksToEditAfterTheDelay)
{
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toEditable});
    tree.SetEditDelay(20);
    add(nullptr, u"张三"_s);
    show();
    int requests = 0;
    tree.OnEditRequested = [&](TBaseTree *, PNode, TColumnIndex) { ++requests; };
    // A point on the text: indent 18, margin 4 and 6 pixels into the label make x = 28, and y = 9
    // is the middle of the first row.
    const QPoint label(18 + 4 + 6, 9);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, label); // focuses and selects
    QTest::qWait(60); // three edit delays: the first click asks for nothing
    EXPECT_EQ(requests, 0);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, label);
    EXPECT_TRUE(tree.TreeStates().contains(tsEditPending));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests == 1; })) << requests;
    // A double click in between cancels the pending start.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, label);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, label);
    EXPECT_FALSE(tree.TreeStates().contains(tsEditPending));
    QTest::qWait(60); // three edit delays: no second request comes
    // The count is still the one from the delayed request above, so the wait has to be longer than
    // the edit delay to prove that the double click really cancelled the timer.
    EXPECT_EQ(requests, 1);
}

TEST_F(ViewTest, PopupMenusComeFromTheHandler)
{
    add(nullptr, u"a"_s);
    show();
    PNode asked = nullptr;
    QMenu menu;
    tree.OnGetPopupMenu = [&](TBaseTree *, PNode n, TColumnIndex, const QPoint &, bool &, QMenu *&m) {
        asked = n;
        m = nullptr; // no menu: the event goes on to the parent
    };
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(30, 9), tree.viewport()->mapToGlobal(QPoint(30, 9)));
    QApplication::sendEvent(tree.viewport(), &e);
    EXPECT_EQ(asked, rows[0]);
    // The event is sent directly, so the handler has run by now. Without a menu the tree must
    // leave the event unaccepted, as Qt passes only such an event on to the parent widget.
    EXPECT_FALSE(e.isAccepted());
}

TEST_F(ViewTest, PopupMenusAreAskedUpTheAncestors)
{
    PNode parent = add(nullptr, u"p"_s);
    PNode child = add(parent, u"c"_s);
    show();
    QMenu menu;
    QList<PNode> asked;
    tree.OnGetPopupMenu = [&](TBaseTree *, PNode n, TColumnIndex, const QPoint &, bool &, QMenu *&m) {
        asked << n;
        if (n == parent)
            m = &menu;
    };
    // The child is asked first. Its handler call sets no menu and leaves askParent alone, so the
    // walk goes on to the parent, which supplies one. The recorded order shows that the walk goes
    // upwards and ends at the first menu.
    EXPECT_EQ(tree.DoGetPopupMenuFor(child), &menu);
    EXPECT_EQ(asked, (QList<PNode>{child, parent}));
    // A handler that keeps the question to itself stops the walk.
    asked.clear();
    tree.OnGetPopupMenu = [&](TBaseTree *, PNode n, TColumnIndex, const QPoint &, bool &askParent, QMenu *&) {
        asked << n;
        askParent = false;
    };
    EXPECT_EQ(tree.DoGetPopupMenuFor(child), nullptr);
    EXPECT_EQ(asked, QList<PNode>{child});
}

// The context is looked for from the focused node upwards. The child leaves the value untouched,
// so its parent is asked and gives 42. When no node gives one, the tree's own context, 7 in the
// second half, is used.
TEST_F(ViewTest, HelpContextComesFromTheNodeOrItsAncestors)
{
    PNode parent = add(nullptr, u"p"_s);
    PNode child = add(parent, u"c"_s);
    show();
    tree.SetExpanded(parent, true);
    tree.SetFocusedNode(child);
    tree.OnGetHelpContext = [&](TBaseTree *, PNode n, TColumnIndex, int &context) {
        if (n == parent)
            context = 42;
    };
    QTest::keyClick(&tree, Qt::Key_F1);
    EXPECT_EQ(tree.LastHelpContext(), 42);
    tree.OnGetHelpContext = [](TBaseTree *, PNode, TColumnIndex, int &) {};
    tree.SetHelpContext(7);
    QTest::keyClick(&tree, Qt::Key_F1);
    EXPECT_EQ(tree.LastHelpContext(), 7);
}

TEST_F(ViewTest, AutoFitMeasuresTheWidestCellAndTellsTheHandlers)
{
    tree.Header().Columns().Add();
    tree.Header().Columns().Add();
    add(nullptr, u"short"_s);
    add(nullptr, u"a much longer receiver name"_s);
    QStringList calls;
    tree.OnBeforeAutoFitColumns = [&](TVTHeader *, TSmartAutoFitType &) { calls << u"before"_s; };
    // Each column can be refused on its own. A refused column keeps its width and is not measured
    // either, so the recorded calls hold "1" but no "0" between "before" and "after".
    tree.OnBeforeAutoFitColumn = [&](TVTHeader *, TColumnIndex c, TSmartAutoFitType &, bool &allowed) {
        allowed = c == 1;
    };
    tree.OnAfterGetMaxColumnWidth = [&](TVTHeader *, TColumnIndex c, int &) { calls << QString::number(c); };
    tree.OnAfterAutoFitColumns = [&](TVTHeader *) { calls << u"after"_s; };
    tree.Header().AutoFitColumns();
    EXPECT_EQ(calls, (QStringList{u"before"_s, u"1"_s, u"after"_s}));
    EXPECT_EQ(tree.Header().Columns()[0].Width(), 50); // refused
    // The expected width is built from the tree's own measuring, so the test does not depend on
    // the font. The second row has the longer text and decides the column: if it measures 150
    // pixels, the column becomes 150 + 4 + 8 = 162 wide.
    const int text = tree.CalculateTextWidth(rows[1], texts[1] + u" #1"_s, 1);
    EXPECT_EQ(tree.Header().Columns()[1].Width(), text + 4 + 2 * 4);
}

TEST_F(ViewTest, NodeHeightFollowsTheDraggedEdgeInAFixedColumn)
{
    tree.Header().Columns().Add()->SetOptions(DefaultColumnOptions + TNtColumnOptions{coFixed});
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions()
                                      + TNtMiscOptions{toNodeHeightResize, toNodeHeightDblClickResize});
    add(nullptr, u"a"_s);
    add(nullptr, u"b"_s);
    show();
    // Row a covers y = 0 to 17, and the press two pixels above its end takes hold of its lower
    // edge instead of selecting the row.
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, QPoint(30, 16)); // bottom band of row a
    QTest::mouseMove(tree.viewport(), QPoint(30, 40));
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, QPoint(30, 40));
    // The height follows the pointer's distance from the top of the row, not the distance dragged:
    // the pointer ends at y = 40, so the height is 40. Adding the 24 pixels moved since the press
    // would have made it 42.
    EXPECT_EQ(rows[0]->NodeHeight, 40);
    EXPECT_EQ(tree.GetDisplayRect(rows[1], NoColumn, false).top(), 40);
    // The edge is now at 40, so the double click has to aim at y = 38 to hit it. It sets the row
    // back to the default height of 18.
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, QPoint(30, 38));
    EXPECT_EQ(rows[0]->NodeHeight, 18);
}

// The drag remembers a row between press and release. When that row is deleted in between, the new
// row c takes its place on the screen, and the rest of the drag must neither resize it nor keep
// the tracking state alive.
TEST_F(ViewTest, ARowDeletedWhileItsEdgeIsDraggedIsLeftAlone)
{
    tree.Header().Columns().Add()->SetOptions(DefaultColumnOptions + TNtColumnOptions{coFixed});
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toNodeHeightResize});
    add(nullptr, u"a"_s);
    add(nullptr, u"b"_s);
    show();
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, QPoint(30, 16));
    tree.Clear(); // the receivers are reloaded under the held mouse
    // The fixture's list still holds pointers to the deleted nodes, so it is emptied before add
    // fills it again.
    rows.clear();
    PNode c = add(nullptr, u"c"_s);
    QTest::mouseMove(tree.viewport(), QPoint(30, 40));
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, QPoint(30, 40));
    EXPECT_EQ(c->NodeHeight, 18);
    EXPECT_FALSE(tree.TreeStates().contains(tsNodeHeightTracking));
}

// The rows handed over whole (TakeAllNodes, as a re-send replaces the
// receivers) while the mouse hovers, holds a check box or drags a row's
// edge, then freed on another thread: what the mouse, the wheel and the
// keys do next reaches none of them, and a row added afterwards is neither
// checked nor resized by the held mouse.
TEST_F(ViewTest, RowsHandedOverUnderTheMouseAreLeftAlone)
{
    TTreeColumn *column = tree.Header().Columns().Add();
    // The row edge is dragged in a fixed column here, and the width of 200 keeps the points used
    // below, at x = 30, 60 and 100, inside that column.
    column->SetOptions(DefaultColumnOptions + TNtColumnOptions{coFixed});
    column->SetWidth(200);
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toCheckSupport, toNodeHeightResize});
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + TNtPaintOptions{toHotTrack});
    tree.TreeOptions().SetSelectionOptions(TNtSelectionOptions{toMultiSelect});
    tree.setToolTip(u"接收人列表"_s);
    show();
    QWidget *vp = tree.viewport();
    struct Case
    {
        const char *name;
        // QPoint::isNull() is true for (0, 0), so a default point can stand for "no press". A real
        // press must therefore never use the top left corner.
        QPoint press; // null: none
        TTreeStates held;
    };
    const Case cases[] = {
        {"hovered", {}, {}},
        {"a check box held", QPoint(30, 18 + 9), TTreeStates{tsMouseCheckPending}},
        {"an edge dragged", QPoint(100, 16), TTreeStates{tsNodeHeightTrackPending}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &name : {u"接收人甲"_s, u"接收人乙"_s, u"接收人丙"_s})
            tree.SetCheckType(add(nullptr, name), ctCheckBox);
        tree.SetSelected(rows[0], true);
        tree.SetFocusedNode(rows[0]);
        const QPoint over(60, 2 * 18 + 9);
        // The real cursor is put where the sent event says it is, so that code asking for either
        // position gets the same answer: y = 2 * 18 + 9 = 45, the third row.
        QCursor::setPos(vp->mapToGlobal(over));
        QMouseEvent move(QEvent::MouseMove, over, vp->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        ASSERT_EQ(tree.HotNode(), rows[2]);
        QHelpEvent help(QEvent::ToolTip, over, vp->mapToGlobal(over));
        QApplication::sendEvent(vp, &help);
        // The press comes after the hover and the tooltip request, so that these cases have a hot
        // node, a possible hint, a focus and a held button at the same moment. All of them can
        // refer to rows about to be handed over.
        if (!c.press.isNull()) {
            QTest::mousePress(vp, Qt::LeftButton, {}, c.press);
            ASSERT_TRUE(tree.TreeStates().intersects(c.held));
        }

        // Fetched while the tree still has its rows: FreeLooseNodes gets the shape as an argument
        // and works on another thread without the tree.
        const TBaseTree::TNodeShape shape = tree.NodeShape();
        const PNode taken = tree.TakeAllNodes();
        rows.clear();
        texts.clear();
        std::size_t freed = 0;
        // Joined at once, so the nodes are certainly gone before the checks go on, and the locals
        // captured by reference outlive the thread. The count of 3 shows that the whole chain
        // behind the first node was freed.
        std::thread([&] { freed = TBaseTree::FreeLooseNodes(taken, shape, nullptr); }).join();
        EXPECT_EQ(freed, 3u);
        EXPECT_EQ(tree.HotNode(), nullptr);
        EXPECT_EQ(tree.CheckNode(), nullptr);
        EXPECT_EQ(tree.FocusedNode(), nullptr);
        // TakeAllNodes has to end the pending mouse states along with the pointers. A state left
        // behind would make the next move or release act on a row that no longer exists, or on the
        // new one.
        EXPECT_FALSE(tree.TreeStates().intersects(
            TTreeStates{tsHint, tsMouseCheckPending, tsNodeHeightTracking, tsNodeHeightTrackPending}));

        PNode added = add(nullptr, u"接收人丁"_s);
        tree.SetCheckType(added, ctCheckBox);
        // The pointer goes on from where it was held: (30, 27) becomes (30, 47) for the check box
        // and (100, 16) becomes (100, 36) for the edge. The hover case instead moves onto the new
        // row.
        const QPoint to = c.press.isNull() ? QPoint(60, 9) : c.press + QPoint(0, 20);
        QTest::mouseMove(vp, to);
        if (!c.press.isNull())
            QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
        QWheelEvent wheel(to, vp->mapToGlobal(to), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &wheel);
        QTest::keyClick(&tree, Qt::Key_Down);
        // Painting visits the selection, the focus and the hot row as well, so it would touch a
        // node that had been kept by mistake.
        picture();
        EXPECT_EQ(added->NodeHeight, 18);
        EXPECT_EQ(added->CheckState, csUncheckedNormal);
        tree.Clear();
        rows.clear();
        texts.clear();
    }
    // The tooltip belongs to the application and not to this tree, so it is taken down before the
    // next test looks at it.
    QToolTip::hideText();
}

TEST_F(ViewTest, ImagesFromTheExtendedEventWin)
{
    TImageList normal, other;
    QPixmap red(16, 16), green(16, 16);
    red.fill(Qt::red);
    green.fill(Qt::green);
    normal.Add(red);
    other.Add(green);
    tree.SetImages(&normal);
    tree.SetColor(Qt::white);
    tree.OnGetImageIndex = [](TBaseTree *, PNode, TNtImageKind, TColumnIndex, bool &, int &i) { i = 0; };
    add(nullptr, u"a"_s);
    show();
    // The image starts after indent 18 and margin 4 and is 16 pixels wide, so x = 30 and y = 9 is
    // its middle. The white background set above cannot be mistaken for either image.
    EXPECT_EQ(picture().pixelColor(18 + 4 + 8, 9), QColor(Qt::red));
    // The plain handler stays connected, so the change from red to green shows that the extended
    // event is preferred when both exist. The overlay is left out, as it would otherwise get the
    // index 0 too.
    tree.OnGetImageIndexEx = [&](TBaseTree *, PNode, TNtImageKind kind, TColumnIndex, bool &, int &i,
                                 TImageList *&list) {
        if (kind != ikOverlay) {
            i = 0;
            list = &other;
        }
    };
    EXPECT_EQ(picture().pixelColor(18 + 4 + 8, 9), QColor(Qt::green));
}

TEST_F(ViewTest, ExportHandlersMaySkipNodes)
{
    add(nullptr, u"keep"_s);
    add(nullptr, u"skip"_s);
    QList<TNtExportType> done;
    tree.OnBeforeNodeExport = [&](TBaseTree *, TNtExportType, PNode n, bool &result) {
        result = n == rows[0];
    };
    QList<PNode> during;
    tree.OnNodeExport = [&](TBaseTree *, TNtExportType type, PNode n, bool &) {
        during << n;
        done << type;
    };
    tree.OnAfterNodeExport = [&](TBaseTree *, TNtExportType type, PNode, bool &) { done << type; };
    EXPECT_EQ(tree.ContentToText(tstAll, u"\t"_s), u"keep\r\n"_s);
    EXPECT_FALSE(tree.ContentToHTML(tstAll).contains("skip"));
    const QByteArray rtf = tree.ContentToRTF(tstAll);
    EXPECT_TRUE(rtf.contains("\\u107\\'3f\\u101")) << rtf.toStdString(); // "ke"
    EXPECT_FALSE(rtf.contains("\\u107\\'3f\\u105")) << rtf.toStdString(); // "ki"
    // Each node taken is announced while it is written, the skipped one never.
    EXPECT_EQ(done, (QList<TNtExportType>{etText, etText, etHTML, etHTML, etRTF, etRTF}));
    EXPECT_EQ(during, (QList<PNode>{rows[0], rows[0], rows[0]}));
    // The Unicode text asks no handler.
    EXPECT_EQ(tree.ContentToUnicode(tstAll, u"\t"_s), u"keep\r\nskip\r\n"_s);
}

TEST_F(ViewTest, TooltipsShowCutOffLabelsAndHintsAskTheHandler)
{
    tree.Header().Columns().Add()->SetWidth(60);
    tree.Header().Columns().Add()->SetWidth(200);
    add(nullptr, u"13800138000 张三 北京"_s);
    add(nullptr, u"ok"_s);
    show();
    // Returns the text only when the tree says that it is showing a hint. QToolTip::text() alone
    // could still give the previous tip, since hiding a tooltip may take a moment.
    auto tipAt = [&](QPoint p) {
        QToolTip::hideText();
        QHelpEvent e(QEvent::ToolTip, p, tree.viewport()->mapToGlobal(p));
        QApplication::sendEvent(tree.viewport(), &e);
        return tree.TreeStates().contains(tsHint) ? QToolTip::text() : QString();
    };
    tree.SetHintMode(hmTooltip);
    EXPECT_EQ(tipAt(QPoint(40, 9)), u"13800138000 张三 北京"_s); // cut off by its column
    EXPECT_EQ(tipAt(QPoint(40, 18 + 9)), QString());             // fits
    tree.SetHintMode(hmHint);
    tree.OnGetHint = [](TBaseTree *, PNode, TColumnIndex c, TNtTooltipLineBreakStyle &, QString &hint) {
        hint = u"列 "_s + QString::number(c);
    };
    // Column 0 is 60 pixels wide, so x = 100 lies in column 1, and the handler gets that index. In
    // this mode the hint appears although the label fits.
    EXPECT_EQ(tipAt(QPoint(100, 18 + 9)), u"列 1"_s);
    // The handler chooses how the hint breaks its lines.
    struct LineBreakCase
    {
        TNtHintMode mode;
        TNtTooltipLineBreakStyle style;
        QString shown;
    };
    // A wrapping hint is rich text: pre-wrap keeps the line break, and the ampersand has to be
    // escaped. The plain forms below show the same text unescaped, with the break either kept or
    // replaced by a space.
    const QString wrapped = u"<p style='white-space:pre-wrap'>第一行\n第二行 &amp; 三</p>"_s;
    for (const LineBreakCase &c : {LineBreakCase{hmHint, hlbDefault, u"第一行\n第二行 & 三"_s},
                                   LineBreakCase{hmHint, hlbForceSingleLine, u"第一行 第二行 & 三"_s},
                                   LineBreakCase{hmHint, hlbForceMultiLine, wrapped},
                                   // A tooltip of a single-line node keeps to one line...
                                   LineBreakCase{hmTooltip, hlbDefault, u"第一行 第二行 & 三"_s},
                                   LineBreakCase{hmTooltip, hlbForceMultiLine, wrapped}}) {
        tree.SetHintMode(c.mode);
        tree.OnGetHint = [style = c.style](TBaseTree *, PNode, TColumnIndex, TNtTooltipLineBreakStyle &s,
                                           QString &hint) {
            s = style;
            hint = u"第一行\n第二行 & 三"_s;
        };
        EXPECT_EQ(tipAt(QPoint(40, 9)), c.shown) << int(c.mode) << " " << int(c.style);
    }
    // ...and one of a multi-line node wraps.
    tree.OnGetHint = [](TBaseTree *, PNode, TColumnIndex, TNtTooltipLineBreakStyle &, QString &hint) {
        hint = u"第一行\n第二行 & 三"_s;
    };
    rows[0]->States.include(vsMultiline);
    tree.SetHintMode(hmTooltip);
    EXPECT_EQ(tipAt(QPoint(40, 9)), wrapped);
    rows[0]->States.exclude(vsMultiline);
    // With the handler removed and the default mode set, the tree falls back to the ordinary
    // tooltip of the widget, even over a label that fits.
    tree.OnGetHint = nullptr;
    tree.SetHintMode(hmDefault);
    tree.setToolTip(u"接收人列表"_s);
    EXPECT_EQ(tipAt(QPoint(100, 18 + 9)), u"接收人列表"_s);
    // Column hints in the header.
    tree.Header().Columns()[1].SetHint(u"接收人的姓名"_s);
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoVisible, hoShowHint});
    QWidget *header = tree.HeaderWidget();
    // The header answers its own tooltip events. At x = 100 the pointer is over column 1, which
    // starts at 60, and both hoVisible and hoShowHint are set for it.
    QHelpEvent e(QEvent::ToolTip, QPoint(100, 5), header->mapToGlobal(QPoint(100, 5)));
    QApplication::sendEvent(header, &e);
    EXPECT_EQ(QToolTip::text(), u"接收人的姓名"_s);
    QToolTip::hideText();
}

TEST_F(ViewTest, AWheelScrollEndsTheHintAndMovesTheHotNode)
{
    for (int i = 0; i < 60; ++i)
        add(nullptr, u"接收人"_s + QString::number(i));
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + TNtPaintOptions{toHotTrack});
    tree.setToolTip(u"接收人列表"_s);
    show();
    QWidget *vp = tree.viewport();
    const QPoint pointer(40, 2 * 18 + 9); // on the label of the third row
    QCursor::setPos(vp->mapToGlobal(pointer));
    QMouseEvent move(QEvent::MouseMove, pointer, vp->mapToGlobal(pointer), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    ASSERT_EQ(tree.HotNode(), rows[2]);
    QHelpEvent help(QEvent::ToolTip, pointer, vp->mapToGlobal(pointer));
    QApplication::sendEvent(vp, &help);
    ASSERT_TRUE(tree.TreeStates().contains(tsHint));
    ASSERT_TRUE(QToolTip::isVisible());
    // One notch down: three rows of 18 pixels.
    QWheelEvent wheel(pointer, vp->mapToGlobal(pointer), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &wheel);
    ASSERT_EQ(tree.OffsetY(), -54);
    // The tree's state has to be cleared as soon as the wheel event has been handled. The tooltip
    // window itself may close a little later, so the next line waits for it.
    EXPECT_FALSE(tree.TreeStates().contains(tsHint));
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, vq::test::WaitCeilingMs));
    // No mouse move was sent after the wheel, so the scrolling itself has to find the new hot row.
    // The pointer at y = 45 is now over 45 + 54 = 99 in the content, and 99 / 18 gives row 5.
    EXPECT_EQ(tree.HotNode(), rows[5]);
}

TEST_F(ViewTest, DropsAskTheHandlerAndReportWhere)
{
    add(nullptr, u"a"_s);
    add(nullptr, u"b"_s);
    show();
    TDragState lastState = dsDragEnter;
    tree.OnDragOver = [&](TBaseTree *, QObject *, TShiftState, TDragState s, const QPoint &, TDropMode,
                          Qt::DropAction &, bool &accept) {
        lastState = s;
        accept = true;
    };
    TDropMode dropped = dmNowhere;
    QString payload;
    tree.OnDragDrop = [&](TBaseTree *, QObject *, const QMimeData *data, const QStringList &, TShiftState,
                          const QPoint &, TDropEffect &, TDropMode mode) {
        dropped = mode;
        // The text is copied here, since the mime data belongs to the drag and the handler only
        // gets a pointer to it.
        payload = data->text();
    };
    QMimeData data;
    data.setText(u"13800138000"_s);
    // The middle of row b, so the drop counts as on the node and not above or below it.
    const QPoint onB(30, 18 + 9);
    QDragEnterEvent enter(onB, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(lastState, dsDragEnter);
    EXPECT_EQ(tree.DropTargetNode(), rows[1]);
    QDropEvent drop(onB, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree.viewport(), &drop);
    EXPECT_EQ(dropped, dmOnNode);
    EXPECT_EQ(payload, u"13800138000"_s);
    // The target is kept only while something is being dragged over the tree. A pointer left after
    // the drop would keep the row marked and could outlive it.
    EXPECT_EQ(tree.DropTargetNode(), nullptr);
}

TEST_F(ViewTest, TheNoticeIsPaintedOverTheRows)
{
    tree.SetColor(Qt::white);
    for (int i = 0; i < 10; ++i)
        add(nullptr, QString::number(i));
    show();
    const QImage before = picture();
    tree.SetOverlayNotice(u"正在处理中,请稍等..."_s);
    const QImage during = picture();
    const QPoint middle(tree.viewport()->width() / 2, tree.viewport()->height() / 2);
    // The point lies 9 pixels above the middle of the window and should show the band's own colour
    // instead of a letter. For a viewport 300 pixels high it would be at y = 141.
    EXPECT_EQ(during.pixelColor(middle.x() - 2, middle.y() - 8 - 2 + 1), tree.palette().color(QPalette::ToolTipBase))
        << "the band behind the text";
    EXPECT_NE(before, during);
    tree.SetOverlayNotice(QString());
    // The whole picture is compared, so removing the notice has to repaint everything that it
    // covered and must not have changed the rows below.
    EXPECT_EQ(picture(), before);
    // Pages may also paint on the tree's painter after the rows.
    bool painted = false;
    tree.OnAfterPaint = [&](TBaseTree *, QPainter *p) {
        painted = p != nullptr;
    };
    picture();
    EXPECT_TRUE(painted);
}

TEST_F(ViewTest, AccessibleRowsTellTextAndStates)
{
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toCheckSupport});
    PNode a = add(nullptr, u"张三"_s);
    add(a, u"child"_s);
    PNode b = add(nullptr, u"李四"_s);
    tree.SetCheckType(b, ctCheckBox);
    tree.SetCheckState(b, csCheckedNormal);
    show();
    QAccessibleInterface *iface = tree.Accessible();
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Tree);
    // Only the rows that are shown count as children, in one flat list: the collapsed child is
    // missing. After expanding, it takes index 1 and pushes the second top row from 1 to 2, so an
    // index is valid only until the rows change.
    ASSERT_EQ(iface->childCount(), 2);
    QAccessibleInterface *first = iface->child(0);
    EXPECT_EQ(first->text(QAccessible::Name), u"张三"_s);
    EXPECT_TRUE(first->state().expandable);
    EXPECT_TRUE(first->state().collapsed);
    EXPECT_TRUE(iface->child(1)->state().checked);
    tree.SetExpanded(a, true);
    EXPECT_EQ(iface->childCount(), 3);
    EXPECT_EQ(iface->child(1)->text(QAccessible::Name), u"child"_s);
    tree.OnGetImageText = [](TBaseTree *, PNode, TNtImageKind, TColumnIndex, QString &t) { t = u"联系人"_s; };
    EXPECT_EQ(iface->child(1)->text(QAccessible::Description), u"联系人"_s);
    tree.SetFocusedNode(b);
    tree.SetSelected(b, true);
    EXPECT_EQ(iface->indexOfChild(iface->focusChild()), 2);
    EXPECT_TRUE(iface->child(2)->state().selected);
}

TEST_F(ViewTest, TheWidgetFontIsTheMeasuringFont)
{
    PNode n = add(nullptr, u"13800138000"_s);
    const int before = tree.CalculateTextWidth(n, texts[0], NoColumn);
    // The fixture's text is measured before and after, with the point size doubled. If the tree
    // kept its own copy of the font or cached widths, the second measure would not grow.
    QFont big = tree.font();
    big.setPointSize(big.pointSize() * 2);
    tree.setFont(big);
    EXPECT_EQ(tree.Font(), big);
    EXPECT_GT(tree.CalculateTextWidth(n, texts[0], NoColumn), before);
}

TEST_F(ViewTest, ReceiverPageUse)
{
    // The sending pages: no columns, hidden header, check boxes, images,
    // incremental search, nodes added and freed in a bracket.
    TImageList images;
    images.Width = images.Height = 16;
    QPixmap person(16, 16);
    person.fill(Qt::blue);
    images.Add(person);
    tree.SetImages(&images);
    tree.OnGetImageIndex = [](TBaseTree *, PNode, TNtImageKind kind, TColumnIndex, bool &, int &index) {
        if (kind == ikNormal || kind == ikSelected)
            index = 0;
    };
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toCheckSupport});
    tree.SetIncrementalSearch(isAll);
    tree.SetColor(Qt::white);
    tree.BeginUpdate();
    for (int i = 0; i < 50; ++i) {
        // The LL suffix makes the sum 64 bits wide, as the number does not fit into a 32-bit int.
        PNode n = add(nullptr, QString::number(13800000000LL + i));
        tree.SetCheckType(n, ctCheckBox);
    }
    tree.EndUpdate();
    EXPECT_FALSE(tree.HeaderWidget()->isVisible());
    show();
    const QImage image = picture();
    // The image follows the check box: indent 18, margin 4, check 16 + 2.
    EXPECT_EQ(image.pixelColor(18 + 4 + 18 + 8, 9), QColor(Qt::blue));
    // Rows 0 to 9 share their first ten digits, so only the eleventh tells them apart. The focus
    // ends on row 4 only if the typed keys add up to one search text instead of starting a new
    // search each time.
    QTest::keyClicks(&tree, u"13800000004"_s);
    EXPECT_EQ(tree.FocusedNode(), rows[4]);
    tree.Clear();
    EXPECT_EQ(tree.VisibleCount(), 0u);
}

} // namespace
