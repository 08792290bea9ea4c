// SPDX-License-Identifier: GPL-3.0-or-later
// The header's hooks as the application sees them, driven through the real
// header bar with the mouse: owner drawing, column drags, width and height
// tracking, the splitter cursor.
#include "TreeViewFixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <functional>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// The tests share one pattern: install hooks on the tree, call show(), then send mouse events to
// bar() at points worked out from the current column layout. SetUp() runs before the window is
// shown, so a test can still change options and hooks before the first paint. Hooks capture test
// locals by reference and run inside the mouse or grab call that triggers them.
class HeaderTest : public ViewTest
{
protected:
    // Three columns of 50 pixels with a visible header.
    void SetUp() override
    {
        // No width is set here, so the fixed x values in the tests (50, 70, 101, 125) rest on the
        // default column width of 50.
        for (int i = 0; i < 3; ++i)
            columns().Add()->SetText(u"列"_s + QString::number(i));
        // The new option is added to the current set; assigning it alone would drop the default
        // options.
        tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoVisible});
    }
    TTreeColumns &columns() { return tree.Header().Columns(); }
    QWidget *bar() { return tree.HeaderWidget(); }
    // grab() paints the widget synchronously, so the drawing hooks have run by the time this
    // returns. Widget coordinates can be used as image coordinates as long as the device pixel
    // ratio is 1.
    QImage barPicture() { return bar()->grab().toImage(); }
    // Takes a column index, not a position, and reads Left() on each call, so the result follows a
    // reorder. In the initial layout column 1 starts at 50, which gives x = 75.
    QPoint mid(int column) { return QPoint(columns()[column].Left() + 25, bar()->height() / 2); }
};

TEST_F(HeaderTest, OwnerDrawReplacesTheButtonsItHandles)
{
    // The hook is asked only while hoOwnerDraw is set; the end of the test takes the option out
    // again with the hook still assigned.
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoOwnerDraw});
    std::vector<std::tuple<TColumnIndex, bool, bool>> calls;
    // The handler sets handled for column 1 and leaves the flag as it came for the others, which
    // is how a single handler mixes its own buttons with default ones.
    tree.OnHeaderDraw = [&](TVTHeader *, QPainter *p, const TTreeColumn &c, const QRect &r, bool hover,
                            bool pressed, bool &handled) {
        calls.emplace_back(c.Index(), hover, pressed);
        if (c.Index() == 1) {
            p->fillRect(r, Qt::red);
            handled = true;
        }
    };
    show();
    QImage image = barPicture();
    EXPECT_EQ(image.pixelColor(mid(1)), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(mid(0)), QColor(Qt::red)); // not handled: the default button
    EXPECT_NE(image.pixelColor(mid(2)), QColor(Qt::red));
    // At least three, not exactly three: showing the window may already have painted the buttons
    // before the grab does it again.
    ASSERT_GE(calls.size(), 3u);
    // Pressing a button tells the handler it is down.
    calls.clear();
    // The grab has to sit between press and release, because the pressed look ends with the
    // release.
    QTest::mousePress(bar(), Qt::LeftButton, {}, mid(2));
    barPicture();
    QTest::mouseRelease(bar(), Qt::LeftButton, {}, mid(2));
    // The whole bar may be repainted, so the call for column 2 is searched for instead of being
    // expected at a fixed place. The tuple reads: column 2, not hovered, pressed.
    EXPECT_NE(std::find(calls.begin(), calls.end(), std::make_tuple(TColumnIndex(2), false, true)), calls.end());
    // Without the option the handler is not asked.
    tree.Header().SetOptions(tree.Header().Options() - TNtHeaderOptions{hoOwnerDraw});
    calls.clear();
    EXPECT_NE(barPicture().pixelColor(mid(1)), QColor(Qt::red));
    EXPECT_TRUE(calls.empty());
}

TEST_F(HeaderTest, AdvancedOwnerDrawPaintsOnlyTheRequestedParts)
{
    // hoOwnerDraw is set and the plain hook is assigned as well, so the test can tell which of the
    // two drawing paths wins.
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoOwnerDraw, hoShowSortGlyphs});
    tree.Header().SetSortColumn(0);
    bool plainAsked = false;
    tree.OnHeaderDraw = [&](TVTHeader *, QPainter *, const TTreeColumn &, const QRect &, bool, bool, bool &) {
        plainAsked = true;
    };
    std::vector<std::pair<TColumnIndex, uint8_t>> drawn;
    std::vector<THeaderPaintInfo> infos;
    // The query hook runs first and names the parts the application wants to draw; the draw hook
    // is then called for those. A null Column stands for the bar's own area beside the buttons.
    // Columns 1 and 2 match neither branch, so their element set stays as it was handed in.
    tree.OnHeaderDrawQueryElements = [&](TVTHeader *, THeaderPaintInfo &info, THeaderPaintElements &elements) {
        if (!info.Column)
            elements = {hpeBackground};
        else if (info.Column->Index() == 0)
            elements = {hpeBackground, hpeText, hpeSortGlyph};
    };
    // The fill is deliberately 30 pixels too wide for a column. Column 0 ends at x = 49, so
    // without clipping its blue would reach x = 79 and show up in the check at column 1's left
    // edge.
    tree.OnAdvancedHeaderDraw = [&](TVTHeader *, THeaderPaintInfo &info, const THeaderPaintElements &elements) {
        drawn.emplace_back(info.Column ? info.Column->Index() : NoColumn, elements.value());
        if (elements.contains(hpeBackground))
            info.TargetCanvas->fillRect(info.PaintRectangle.adjusted(0, 0, info.Column ? 30 : 0, 0),
                                        info.Column ? Qt::blue : Qt::green);
        // The info is copied to be examined after painting. Its TargetCanvas belongs to the
        // finished paint by then, so only the geometry and flags of the copy may be read.
        if (info.Column)
            infos.push_back(info);
    };
    show();
    // The three columns take 150 pixels, so in a window 400 wide the point x = 300 used below lies
    // on the bar's background.
    tree.resize(400, 200); // room right of the columns for the bar's own background
    QImage image = barPicture();
    EXPECT_FALSE(plainAsked); // the pair takes over from the plain hook
    EXPECT_EQ(image.pixelColor(mid(0)), QColor(Qt::blue)); // no caption: the handler took it
    EXPECT_EQ(image.pixelColor(QPoint(300, bar()->height() / 2)), QColor(Qt::green));
    EXPECT_NE(image.pixelColor(mid(1)), QColor(Qt::blue)); // column 1 asked for nothing
    // Column 0: its background alone, then the caption and sort mark together.
    const uint8_t background = THeaderPaintElements{hpeBackground}.value();
    // Both elements must arrive in one call. If caption and sort mark came separately, neither
    // call would carry this combined value and the search would fail.
    const uint8_t rest = THeaderPaintElements{hpeText, hpeSortGlyph}.value();
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), std::make_pair(TColumnIndex(0), background)), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), std::make_pair(TColumnIndex(0), rest)), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), std::make_pair(NoColumn, background)), drawn.end());
    for (const auto &d : drawn)
        EXPECT_NE(d.first, 1);
    ASSERT_FALSE(infos.empty());
    // The query hook requests elements for no column but 0, the sort column, so the last recorded
    // info describes the button that carries both a caption and a sort mark.
    const THeaderPaintInfo &last = infos.back();
    EXPECT_TRUE(last.ShowSortGlyph);
    EXPECT_FALSE(last.TextRectangle.isEmpty());
    EXPECT_LT(last.TextRectangle.right(), last.SortGlyphPos.x()); // the caption stops before the mark
    // A handler painting too wide stays within its button.
    EXPECT_NE(image.pixelColor(QPoint(columns()[1].Left() + 5, bar()->height() / 2)), QColor(Qt::blue));
}

TEST_F(HeaderTest, ColumnDragsCanBeRefusedOrEndOutside)
{
    // Captured by reference: the handler reads the value at the time of the drag, so setting it to
    // true later switches the same handler from refusing to allowing.
    bool allow = false;
    std::vector<TColumnIndex> asked;
    tree.OnHeaderDragging = [&](TVTHeader *, TColumnIndex c, bool &allowed) {
        asked.push_back(c);
        allowed = allow;
    };
    int dragged = 0;
    tree.OnHeaderDragged = [&](TVTHeader *, TColumnIndex, int) { ++dragged; };
    std::vector<std::pair<TColumnIndex, QPoint>> out;
    tree.OnHeaderDraggedOut = [&](TVTHeader *, TColumnIndex c, const QPoint &p) { out.emplace_back(c, p); };
    QStringList mouse;
    // The raw mouse hooks log x alone, enough to show that a refused drag still reaches the
    // application as an ordinary press and release.
    tree.OnHeaderMouseDown = [&](TVTHeader *, Qt::MouseButton, TShiftState, int x, int) {
        mouse << u"down %1"_s.arg(x);
    };
    tree.OnHeaderMouseUp = [&](TVTHeader *, Qt::MouseButton, TShiftState, int x, int) {
        mouse << u"up %1"_s.arg(x);
    };
    show();
    const std::vector<TColumnIndex> order{0, 1, 2};
    // Plays a whole gesture. The first move of 10 pixels goes beyond the drag threshold and starts
    // the drag, the second carries it to the target. Both points are worked out before the call,
    // so they refer to the layout before the drop.
    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(bar(), Qt::LeftButton, {}, from);
        QTest::mouseMove(bar(), from + QPoint(10, 0));
        QTest::mouseMove(bar(), to);
        QTest::mouseRelease(bar(), Qt::LeftButton, {}, to);
    };
    // Refused: the press stays a press, nothing moves.
    drag(mid(0), mid(2));
    // One entry although two moves went beyond the threshold: a refusal holds for the rest of the
    // press and the application is not asked again.
    EXPECT_EQ(asked, std::vector<TColumnIndex>({0}));
    EXPECT_EQ(columns().PositionToIndex(), order);
    EXPECT_EQ(dragged, 0);
    EXPECT_FALSE(tree.Header().States().contains(hsDragging));
    // The press was at mid(0), x = 25, and the release at mid(2), x = 125.
    EXPECT_EQ(mouse, QStringList({u"down 25"_s, u"up 125"_s}));
    // Allowed but dropped below the tree's window: only the dragged-out
    // hook, with a screen point.
    allow = true;
    // The point is in bar coordinates. The bar lies inside the tree, so a y of the tree's height
    // plus 40 is below the window wherever the bar starts.
    const QPoint below(mid(2).x(), tree.height() + 40);
    drag(mid(1), below);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].first, 1);
    EXPECT_EQ(out[0].second, bar()->mapToGlobal(below));
    EXPECT_EQ(columns().PositionToIndex(), order);
    EXPECT_EQ(dragged, 0);
    // Dropped inside on another column: reordered, no dragged-out.
    drag(mid(1), mid(2) + QPoint(20, 0));
    // The drop is at x = 125 + 20 = 145, in the right half of column 2 (100 to 149), so column 1
    // lands behind it and the order becomes 0, 2, 1.
    EXPECT_EQ(dragged, 1);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(columns().PositionToIndex(), std::vector<TColumnIndex>({0, 2, 1}));
    // Over the rows below the bar it is a drop too: the tree's window counts.
    drag(mid(0), QPoint(mid(1).x() + 20, bar()->height() + 40));
    // After the first reorder column 1 starts at x = 100, so this drop is at 145 in its right
    // half. Column 0 goes behind it and 0, 2, 1 turns into 2, 1, 0.
    EXPECT_EQ(dragged, 2);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(columns().PositionToIndex(), std::vector<TColumnIndex>({2, 1, 0}));
}

TEST_F(HeaderTest, WidthTrackingAsksBeforeEachStepAndReportsTheEnd)
{
    QStringList log;
    // The four hooks write to one log, so the comparison at the end checks their order as well as
    // their arguments.
    tree.OnBeforeColumnWidthTracking = [&](TVTHeader *, TColumnIndex c, TShiftState) {
        log << u"before %1"_s.arg(c);
    };
    tree.OnColumnWidthTracking = [&](TVTHeader *, TColumnIndex c, TShiftState, QPoint &, const QPoint &p,
                                     bool &allowed) {
        // Column 0 starts at x = 0, so the pointer's x is the width the step would give: 70
        // passes, 130 is refused.
        allowed = p.x() <= 100; // the application caps the width
        log << u"track %1 %2"_s.arg(c).arg(p.x());
    };
    tree.OnColumnResize = [&](TVTHeader *, TColumnIndex c) { log << u"resize %1"_s.arg(c); };
    tree.OnAfterColumnWidthTracking = [&](TVTHeader *, TColumnIndex c) { log << u"after %1"_s.arg(c); };
    show();
    QTest::mousePress(bar(), Qt::LeftButton, {}, QPoint(50, 8)); // the splitter right of column 0
    // The press alone leaves the header in the pending state; the width changes with the moves
    // that follow.
    EXPECT_TRUE(tree.Header().States().contains(hsColumnWidthTrackPending));
    QTest::mouseMove(bar(), QPoint(70, 8));
    QTest::mouseMove(bar(), QPoint(130, 8)); // refused
    QTest::mouseRelease(bar(), Qt::LeftButton, {}, QPoint(130, 8));
    // The refused step leaves the width of the last accepted one. In the log "track 0 130" has no
    // "resize 0" behind it for the same reason, while "after 0" still comes once at the release.
    EXPECT_EQ(columns()[0].Width(), 70);
    EXPECT_EQ(log, QStringList({u"before 0"_s, u"track 0 70"_s, u"resize 0"_s, u"track 0 130"_s,
                                         u"after 0"_s}));
    EXPECT_TRUE(tree.Header().States().empty());
    // Refused splitter: no tracking at all, the press is a plain press.
    log.clear();
    tree.OnCanSplitterResizeColumn = [](TVTHeader *, TColumnIndex, bool &allowed) { allowed = false; };
    // The splitter moved with the column, so it is now at x = 70 instead of 50.
    QTest::mousePress(bar(), Qt::LeftButton, {}, QPoint(70, 8));
    QTest::mouseMove(bar(), QPoint(90, 8));
    QTest::mouseRelease(bar(), Qt::LeftButton, {}, QPoint(90, 8));
    EXPECT_EQ(columns()[0].Width(), 70);
    // An empty log means that not even the before and after hooks ran, so the refusal takes effect
    // before tracking begins.
    EXPECT_TRUE(log.empty());
}

TEST_F(HeaderTest, HeightTrackingFollowsTheLowerEdge)
{
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoHeightResize});
    tree.Header().SetMaxHeight(40);
    QStringList log;
    tree.OnBeforeHeaderHeightTracking = [&](TVTHeader *, TShiftState) { log << u"before"_s; };
    // The point is passed by reference and the height is taken from it after the hook returns. The
    // log is written before the change, so it shows 30 where the header ends up at 32.
    tree.OnHeaderHeightTracking = [&](TVTHeader *, QPoint &p, TShiftState, bool &) {
        log << u"track %1"_s.arg(p.y());
        p.setY(p.y() + 2); // the handler may move the point
    };
    tree.OnAfterHeaderHeightTracking = [&](TVTHeader *) { log << u"after"_s; };
    show();
    // The last pixel row of the bar, where a press grabs the lower edge. It is read once, before
    // tracking changes the height.
    const int edge = bar()->height() - 1;
    QTest::mousePress(bar(), Qt::LeftButton, {}, QPoint(20, edge));
    QTest::mouseMove(bar(), QPoint(20, 30));
    EXPECT_EQ(tree.Header().Height(), 32);
    QTest::mouseMove(bar(), QPoint(20, 80)); // limited by the maximum
    // The handler turns 80 into 82, and the limit is applied after that, giving 40. The limit
    // therefore holds whatever the handler does to the point.
    EXPECT_EQ(tree.Header().Height(), 40);
    QTest::mouseRelease(bar(), Qt::LeftButton, {}, QPoint(20, 80));
    EXPECT_EQ(log, QStringList({u"before"_s, u"track 30"_s, u"track 80"_s, u"after"_s}));
    // The widget has to follow the header's own height, not just the stored value.
    EXPECT_EQ(bar()->height(), 40);
}

TEST_F(HeaderTest, TheSplitterCursorCanBeReplaced)
{
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoColumnResize});
    QList<QPoint> moves;
    tree.OnHeaderMouseMove = [&](TVTHeader *, TShiftState, int x, int y) { moves << QPoint(x, y); };
    show();
    // Columns 0 and 1 meet at x = 50. No cursor hook is assigned yet, so this shows the default
    // splitter cursor.
    QTest::mouseMove(bar(), QPoint(50, 8));
    EXPECT_EQ(bar()->cursor().shape(), Qt::SplitHCursor);
    EXPECT_EQ(moves, QList<QPoint>({QPoint(50, 8)}));
    int asked = 0;
    // The cursor is an in and out value: it arrives preset to the splitter shape and what the
    // handler leaves in it is used.
    tree.OnGetHeaderCursor = [&](TVTHeader *, Qt::CursorShape &cursor) {
        ++asked;
        EXPECT_EQ(cursor, Qt::SplitHCursor);
        cursor = Qt::SizeHorCursor;
    };
    QTest::mouseMove(bar(), QPoint(25, 8));
    EXPECT_EQ(bar()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(asked, 0); // away from a splitter the arrow is not offered
    // One pixel right of the edge at 100 between columns 1 and 2, so the splitter zone reaches
    // into the next button. The move to x = 25 before it took the pointer off the first splitter.
    QTest::mouseMove(bar(), QPoint(101, 8));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(bar()->cursor().shape(), Qt::SizeHorCursor);
}

} // namespace

namespace {

// A press on a button starts a column drag only once the pointer has left
// the drag threshold in one direction; a diagonal move inside it in both is
// still a press.
TEST_F(HeaderTest, AColumnDragStartsBeyondTheThresholdInEitherDirection)
{
    show();
    // Read at run time so that the cases hold for whatever threshold is in force. With a threshold
    // of 4, for example, a move by (4, 4) stays a press while (5, 0) starts a drag: the limit
    // itself still belongs to the press, and the two directions are not added up.
    const int t = TTreeMetrics::Current().DragThreshold;
    struct Case
    {
        QPoint move;
        bool drags;
    } cases[] = {{{t, t}, false}, {{-t, t}, false}, {{t + 1, 0}, true}, {{0, -(t + 1)}, true}, {{-(t + 1), 1}, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.move.x() << "," << c.move.y());
        QTest::mousePress(bar(), Qt::LeftButton, {}, mid(1));
        QTest::mouseMove(bar(), mid(1) + c.move);
        // Has to be checked before the release, which clears the state in either case.
        EXPECT_EQ(tree.Header().States().contains(hsDragging), c.drags);
        QTest::mouseRelease(bar(), Qt::LeftButton, {}, mid(1) + c.move);
        // Also makes sure that the next case starts without a gesture left over.
        EXPECT_TRUE(tree.Header().States().empty());
    }
}

TEST_F(HeaderTest, EscapeAndFocusLossEndGesturesWithoutDropping)
{
    // One counter for each way a gesture can report its end, so that both a missing and a doubled
    // report show up.
    int dragged = 0, draggedOut = 0, clicks = 0, afterWidth = 0, afterHeight = 0;
    tree.OnHeaderDragged = [&](TVTHeader *, TColumnIndex, int) { ++dragged; };
    tree.OnHeaderDraggedOut = [&](TVTHeader *, TColumnIndex, const QPoint &) { ++draggedOut; };
    tree.OnHeaderClick = [&](TVTHeader *, const TNtHeaderHitInfo &) { ++clicks; };
    tree.OnAfterColumnWidthTracking = [&](TVTHeader *, TColumnIndex) { ++afterWidth; };
    tree.OnAfterHeaderHeightTracking = [&](TVTHeader *) { ++afterHeight; };
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoHeightResize});
    show();
    tree.activateWindow();
    tree.setFocus();
    // Escape goes to the tree, and the last gesture below ends by losing the focus, so the tree
    // must really be active and focused first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tree));
    const std::vector<TColumnIndex> order{0, 1, 2};
    // A drag cancelled by Escape: the release neither drops, drops out, nor clicks.
    QTest::mousePress(bar(), Qt::LeftButton, {}, mid(0));
    QTest::mouseMove(bar(), mid(0) + QPoint(10, 0));
    QTest::mouseMove(bar(), mid(2));
    ASSERT_TRUE(tree.Header().States().contains(hsDragging));
    // Sent to the tree, not to the bar: the tree holds the keyboard focus while the mouse gesture
    // runs on the header.
    QTest::keyClick(&tree, Qt::Key_Escape);
    EXPECT_TRUE(tree.Header().States().empty());
    QTest::mouseMove(bar(), mid(2) + QPoint(0, 60));
    QTest::mouseRelease(bar(), Qt::LeftButton, {}, mid(2) + QPoint(0, 60));
    EXPECT_EQ(columns().PositionToIndex(), order);
    // The sum covers the three outcomes a release could have had here: a drop, a drop outside, or
    // a click on the button.
    EXPECT_EQ(dragged + draggedOut + clicks, 0);
    // A width tracking cancelled by Escape reports its end once; later moves change nothing.
    QTest::mousePress(bar(), Qt::LeftButton, {}, QPoint(50, 8));
    QTest::mouseMove(bar(), QPoint(60, 8));
    QTest::keyClick(&tree, Qt::Key_Escape);
    EXPECT_EQ(afterWidth, 1);
    QTest::mouseMove(bar(), QPoint(90, 8));
    QTest::mouseRelease(bar(), Qt::LeftButton, {}, QPoint(90, 8));
    // Escape ends the tracking but keeps the last tracked width: 60, neither the original 50 nor
    // the 90 of the move made afterwards.
    EXPECT_EQ(columns()[0].Width(), 60);
    EXPECT_EQ(afterWidth, 1);
    EXPECT_EQ(clicks, 0);
    // A height tracking ended by the tree losing the focus.
    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    const int height = tree.Header().Height();
    QTest::mousePress(bar(), Qt::LeftButton, {}, QPoint(20, bar()->height() - 1));
    QTest::mouseMove(bar(), QPoint(20, height + 5));
    other.activateWindow();
    other.setFocus();
    // Focus changes come through the window system and the event loop, so the loss has to be
    // waited for before its effects are checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree.hasFocus(); }));
    EXPECT_EQ(afterHeight, 1);
    EXPECT_TRUE(tree.Header().States().empty());
    QTest::mouseMove(bar(), QPoint(20, height + 20));
    QTest::mouseRelease(bar(), Qt::LeftButton, {}, QPoint(20, height + 20));
    // The step made before the focus was lost stays; the move to height + 20 after it is ignored.
    EXPECT_EQ(tree.Header().Height(), height + 5);
    EXPECT_EQ(afterHeight, 1);
    // With nothing running Escape is the tree's own.
    bool keySeen = false;
    // The handler notes whether the key it sees is Escape. During a gesture that key ends the
    // gesture; here none is running, so it must reach the tree's own key handling.
    tree.OnKeyAction = [&](TBaseTree *, int &key, TShiftState &, bool &) { keySeen = key == Qt::Key_Escape; };
    tree.activateWindow();
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Escape);
    EXPECT_TRUE(keySeen);
}

} // namespace

namespace {

TEST_F(HeaderTest, RightClicksReportTheColumnAndAskForTheHeaderMenu)
{
    std::vector<std::pair<TColumnIndex, Qt::MouseButton>> clicks;
    tree.OnHeaderClick = [&](TVTHeader *, const TNtHeaderHitInfo &info) { clicks.emplace_back(info.Column, info.Button); };
    show();
    QTest::mouseClick(bar(), Qt::RightButton, {}, mid(1));
    // An ASSERT, because the next line indexes into the list.
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], std::make_pair(TColumnIndex(1), Qt::RightButton));
    // The middle button clicks the same way.
    QTest::mouseClick(bar(), Qt::MiddleButton, {}, mid(2));
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[1], std::make_pair(TColumnIndex(2), Qt::MiddleButton));
    clicks.clear();
    // The menu: no node, the column under the point; shown and closed again.
    std::vector<std::pair<PNode, TColumnIndex>> asked;
    QMenu menu;
    menu.addAction(u"隐藏此列"_s);
    bool shown = false;
    // aboutToShow is emitted before the menu appears. The zero timer queued here fires once an
    // event loop runs again, including the menu's own, so a menu run modally closes itself and
    // sendEvent() below can return.
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        shown = true;
        QTimer::singleShot(0, &menu, &QMenu::close);
    });
    // The handler supplies the menu through the pointer reference. The menu is a local of this
    // test, so it stays owned here.
    tree.OnGetPopupMenu = [&](TBaseTree *, PNode n, TColumnIndex c, const QPoint &, bool &, QMenu *&m) {
        asked.emplace_back(n, c);
        m = &menu;
    };
    bool treeMenuAsked = false;
    tree.OnContextPopup = [&](TBaseTree *, const QPoint &, bool &) { treeMenuAsked = true; };
    // The context menu event is built and sent by hand, because QTest::mouseClick delivers just
    // the press and release. It needs the point in both bar and screen coordinates.
    QContextMenuEvent e(QContextMenuEvent::Mouse, mid(2), bar()->mapToGlobal(mid(2)));
    QApplication::sendEvent(bar(), &e);
    EXPECT_TRUE(e.isAccepted());
    EXPECT_TRUE(shown);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(PNode(nullptr), TColumnIndex(2)));
    // The header's menu request must not also run the tree's general context popup hook.
    EXPECT_FALSE(treeMenuAsked);
}

} // namespace

namespace {

// The picture of a dragged button lives in a window of its own.
QLabel *dragPicture()
{
    // Hidden windows are skipped, so a null result means that no picture is on the screen, not
    // that none exists. The returned label stays owned by whoever made it.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"dragImage"_s && w->isVisible())
            return qobject_cast<QLabel *>(w);
    return nullptr;
}

class HeaderDragPictureTest : public HeaderTest
{
protected:
    // Presses on column 1 and moves beyond the drag threshold.
    void startDrag()
    {
        QTest::mousePress(bar(), Qt::LeftButton, {}, mid(1));
        QTest::mouseMove(bar(), mid(1) + QPoint(10, 0));
        // A failed ASSERT in a helper leaves just the helper, so callers still check the picture
        // themselves.
        ASSERT_TRUE(tree.Header().States().contains(hsDragging));
    }
    // The upper left corner of a column's button in screen coordinates, to compare with the
    // position of the picture, which is a top-level window.
    QPoint buttonOnScreen(int column) { return bar()->mapToGlobal(QPoint(columns()[column].Left(), 0)); }
};

TEST_F(HeaderDragPictureTest, TheDraggedButtonFollowsThePointer)
{
    show();
    // Taken before the drag starts, while the button has its normal look; it is the reference for
    // the pixel comparison below.
    const QImage bar1 = barPicture().copy(columns()[1].Left(), 0, 50, bar()->height());
    ASSERT_TRUE(bar1.pixelColor(25, 0).isValid());
    for (const bool restricted : {false, true}) {
        SCOPED_TRACE(restricted ? "hoRestrictDrag" : "free");
        TNtHeaderOptions options = tree.Header().Options();
        if (restricted)
            options.include(hoRestrictDrag);
        tree.Header().SetOptions(options);
        // Clears any drop target so that both rounds start from the same state.
        columns().FDropTarget = NoColumn;
        ASSERT_EQ(dragPicture(), nullptr);
        startDrag();
        QLabel *picture = dragPicture();
        ASSERT_NE(picture, nullptr);
        // Becomes null when the label is destroyed, so the check after the drop proves that the
        // window was deleted and not merely hidden.
        QPointer<QLabel> window(picture);
        // Over the dragged button, of its size, showing it a little darker
        // and evenly see-through.
        EXPECT_EQ(picture->pos(), buttonOnScreen(1));
        EXPECT_EQ(picture->size(), QSize(50, bar()->height()));
        // Converted to a format without premultiplied alpha, so that the colours can be compared
        // with the opaque reference. The conversion rounds, hence the tolerance of 2 in the
        // checks.
        const QImage shown = picture->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), bar1.size());
        int captionPixels = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb want = bar1.pixel(x, y), got = shown.pixel(x, y);
                ASSERT_EQ(qAlpha(got), 140) << x << "," << y;
                // Scales by 255/256, takes off 50 and stops at 0. A channel of 240 becomes 239 and
                // then 189; one of 30 becomes 29 and then 0.
                const auto darker = [](int c) { return std::max(((c * 255) >> 8) - 50, 0); };
                ASSERT_NEAR(qRed(got), darker(qRed(want)), 2) << x << "," << y;
                ASSERT_NEAR(qGreen(got), darker(qGreen(want)), 2) << x << "," << y;
                ASSERT_NEAR(qBlue(got), darker(qBlue(want)), 2) << x << "," << y;
                // Counts pixels more than 60 grey levels darker than the face at (1, 1). The
                // comparison adds 0 or 1.
                captionPixels += qGray(want) < qGray(bar1.pixel(1, 1)) - 60;
            }
        EXPECT_GT(captionPixels, 5); // the caption is in the picture, not just the face
        // It moves with the pointer, horizontally only when restricted.
        QTest::mouseMove(bar(), mid(1) + QPoint(30, 25));
        // The picture is placed at the button when the drag starts, 10 pixels right of the press,
        // and later moves are measured from there: 30 - 10 = 20 here, and -15 - 10 = -25 for the
        // next one.
        EXPECT_EQ(picture->pos(), buttonOnScreen(1) + QPoint(20, restricted ? 0 : 25));
        QTest::mouseMove(bar(), mid(1) + QPoint(-15, 5));
        EXPECT_EQ(picture->pos(), buttonOnScreen(1) + QPoint(-25, restricted ? 0 : 5));
        EXPECT_TRUE(tree.Header().DragImage().Visible());
        // The drop still reorders, and the picture is gone.
        QTest::mouseMove(bar(), mid(2) + QPoint(20, 0));
        QTest::mouseRelease(bar(), Qt::LeftButton, {}, mid(2) + QPoint(20, 0));
        EXPECT_TRUE(window.isNull());
        EXPECT_FALSE(tree.Header().DragImage().Visible());
        EXPECT_EQ(columns().PositionToIndex(), std::vector<TColumnIndex>({0, 2, 1}));
        // Puts column 1 back so that the second round starts from the original order.
        columns()[1].SetPosition(1);
        ASSERT_EQ(columns().PositionToIndex(), std::vector<TColumnIndex>({0, 1, 2}));
    }
}

TEST_F(HeaderDragPictureTest, TheBarRepaintsOnlyTheButtonsWhoseMarkChanges)
{
    show();
    QRegion painted;
    // Adds up the regions of the paint events sent to the bar. It returns false, so the bar still
    // paints as usual.
    struct PaintRecorder : QObject
    {
        QRegion *region;
        explicit PaintRecorder(QRegion *r) : region(r) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                *region += static_cast<QPaintEvent *>(e)->region();
            return false;
        }
    } recorder(&painted);
    bar()->installEventFilter(&recorder);
    // Builds the expected region from whole buttons over the full bar height. It is compared for
    // equality, so painting too much fails just like painting too little.
    const auto buttons = [&](std::initializer_list<int> list) {
        QRegion r;
        for (int c : list)
            r += QRect(columns()[c].Left(), 0, columns()[c].Width(), bar()->height());
        return r;
    };
    // The first processEvents() delivers repaints still pending from earlier steps, so that they
    // are not counted. The second delivers those the move has asked for, since updates are queued
    // and not painted at once.
    const auto moveTo = [&](QPoint to) {
        QCoreApplication::processEvents();
        painted = QRegion();
        QTest::mouseMove(bar(), to);
        QCoreApplication::processEvents();
    };
    // Hovering repaints the button left and the button entered.
    moveTo(mid(0));
    moveTo(mid(2));
    EXPECT_EQ(painted, buttons({0, 2}));
    startDrag();
    QLabel *picture = dragPicture();
    ASSERT_NE(picture, nullptr);
    struct Step
    {
        QPoint to;
        std::initializer_list<int> repainted;
        const char *what;
    };
    // Column 2 spans 100..149, its middle at 125; nothing lies right of 150.
    const Step steps[] = {
        {{110, 8}, {2}, "onto column 2, before it"},
        {{115, 8}, {}, "same column and side"},
        {{120, 30}, {}, "below the bar, same column and side"},
        {{130, 8}, {2}, "after column 2"},
        {{145, 2}, {}, "still after"},
        {{60, 8}, {1, 2}, "onto column 1"},
        {{200, 8}, {1}, "past the last column: no target"},
        {{220, 8}, {}, "still no target"},
    };
    // The steps build on each other, because what is repainted depends on the mark left by the
    // step before. At x = 110 the mark stands before column 2, at 130 behind it, so that button is
    // painted again; at 60 column 2 loses its mark and column 1 gets one.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const QPoint before = picture->pos();
        moveTo(step.to);
        // An empty list gives an empty region, so those steps expect no painting of the bar at
        // all.
        EXPECT_EQ(painted, buttons(step.repainted));
        EXPECT_NE(picture->pos(), before); // the picture moves either way
    }
    QTest::mouseRelease(bar(), Qt::LeftButton, {}, QPoint(220, 8));
    bar()->removeEventFilter(&recorder);
}

TEST_F(HeaderDragPictureTest, ThePictureGoesWhenTheDragEndsAnyWay)
{
    show();
    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);
    struct Ending
    {
        const char *what;
        std::function<void()> end;
    };
    // Each ending runs against a fresh drag. The lambdas work on the fixture's tree and on the
    // local window above, which outlives the loop.
    const Ending endings[] = {
        {"release outside", [&] { QTest::mouseRelease(bar(), Qt::LeftButton, {}, QPoint(60, 90)); }},
        {"Escape", [&] { QTest::keyClick(&tree, Qt::Key_Escape); }},
        {"focus loss",
         [&] {
             other.show();
             other.activateWindow();
             other.setFocus();
             ASSERT_TRUE(QTest::qWaitFor([&] { return !tree.hasFocus(); }));
         }},
        {"tree hidden", [&] { tree.hide(); }},
    };
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.what);
        show();
        tree.activateWindow();
        tree.setFocus();
        // Needed in every round, since the focus loss and the hiding take the focus away from the
        // tree.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tree.hasFocus(); }));
        startDrag();
        QPointer<QLabel> window(dragPicture());
        ASSERT_FALSE(window.isNull());
        ending.end();
        // Checked directly after the ending, with no event loop in between: the window must be
        // gone by then, not just scheduled for deletion.
        EXPECT_TRUE(window.isNull());
        EXPECT_EQ(dragPicture(), nullptr);
        EXPECT_FALSE(tree.Header().States().contains(hsDragging));
        // Whatever was still pressed lets go without effect.
        show();
        QTest::mouseRelease(bar(), Qt::LeftButton, {}, QPoint(60, 90));
        EXPECT_EQ(columns().PositionToIndex(), std::vector<TColumnIndex>({0, 1, 2}));
    }
}

TEST(HeaderDragPicture, GoesWithATreeFreedDuringTheDrag)
{
    // Created on the heap, outside the fixture, because the test deletes it in the middle of a
    // gesture.
    auto *doomed = new TStringTree;
    doomed->resize(300, 200);
    for (int i = 0; i < 3; ++i)
        doomed->Header().Columns().Add();
    doomed->Header().SetOptions(doomed->Header().Options() + TNtHeaderOptions{hoVisible});
    doomed->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(doomed));
    QWidget *bar = doomed->HeaderWidget();
    // x = 75 is the middle of column 1 at the default width; the move by 15 pixels starts the
    // drag.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(75, 8));
    QTest::mouseMove(bar, QPoint(90, 8));
    QPointer<QLabel> window(dragPicture());
    ASSERT_FALSE(window.isNull());
    delete doomed;
    EXPECT_TRUE(window.isNull());
    // The mouse button the test pressed is let go elsewhere.
    QWidget elsewhere;
    elsewhere.show();
    QTest::mouseRelease(&elsewhere, Qt::LeftButton, {}, QPoint(1, 1));
}

} // namespace
