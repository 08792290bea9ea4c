// SPDX-License-Identifier: GPL-3.0-or-later
// A right-to-left tree: the column order and the header laid out from the
// right, cells painted mirrored, clicks landing on the mirrored cells, the
// splitters on the columns' left edges, the background and grid lines, the
// horizontal offset counted from the right end, the keys that scroll, and
// the fixed columns standing at the right edge.
#include "TreeViewFixture.h"

#include <QApplication>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QWheelEvent>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// The column expected at x in a direction.
struct ColumnCase {
    TTreeBiDiMode mode;
    int x;
    TColumnIndex column;
};

class RightToLeftTest : public ViewTest
{
protected:
    TTreeColumns &columns() { return tree.Header().Columns(); }
    int clientWidth() const { return tree.viewport()->width(); }
    void addColumns(std::initializer_list<int> widths)
    {
        for (int w : widths)
            columns().Add()->SetWidth(w);
        tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoVisible});
        tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + toAutoBidiColumnOrdering);
    }
    // Each header button is filled with its column's colour.
    void fillHeaderButtons(QList<QColor> colours)
    {
        tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoOwnerDraw});
        tree.OnHeaderDraw = [colours](TVTHeader *, QPainter *p, const TTreeColumn &c, const QRect &r, bool, bool,
                                      bool &handled) {
            p->fillRect(r, colours[c.Index()]);
            handled = true;
        };
    }
    THitInfo hitAt(int x, int y)
    {
        THitInfo info;
        tree.GetHitTestInfoAt(x, y, true, info);
        return info;
    }
    // Leftmost and rightmost x of pixels that differ from the background in
    // the band of rows [top, bottom).
    std::pair<int, int> inkSpan(const QImage &image, int top, int bottom)
    {
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1); // below the rows
        int first = image.width(), last = -1;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return {first, last};
    }
};

TEST_F(RightToLeftTest, ColumnsFollowingTheTreeTakeItsModeAndTheirOrderIsMirrored)
{
    addColumns({50, 60, 70});
    columns()[2].SetOptions(columns()[2].Options() - coParentBidiMode); // keeps its own mode
    tree.SetBiDiMode(bdRightToLeft);
    EXPECT_EQ(columns()[0].BiDiMode(), bdRightToLeft);
    EXPECT_EQ(columns()[1].BiDiMode(), bdRightToLeft);
    EXPECT_EQ(columns()[2].BiDiMode(), bdLeftToRight);
    EXPECT_EQ(columns().PositionToIndex(), (std::vector<TColumnIndex>{2, 1, 0}));
    EXPECT_EQ(columns()[0].Position(), 2u);
    tree.SetBiDiMode(bdLeftToRight);
    EXPECT_EQ(columns().PositionToIndex(), (std::vector<TColumnIndex>{0, 1, 2}));
    EXPECT_EQ(columns()[0].BiDiMode(), bdLeftToRight);

    // A column added later reads in the tree's direction.
    tree.SetBiDiMode(bdRightToLeft);
    EXPECT_EQ(columns().Add()->BiDiMode(), bdRightToLeft);
    columns().Delete(3);
    tree.SetBiDiMode(bdLeftToRight);

    // Without toAutoBidiColumnOrdering the order stays.
    tree.TreeOptions().SetAutoOptions(tree.AutoOptions() - toAutoBidiColumnOrdering);
    tree.SetBiDiMode(bdRightToLeft);
    EXPECT_EQ(columns().PositionToIndex(), (std::vector<TColumnIndex>{0, 1, 2}));
}

// Columns narrower than the window end at its right edge; a click lands on
// the column and the node drawn under it.
TEST_F(RightToLeftTest, ClicksLandOnTheMirroredColumns)
{
    addColumns({50, 60, 70});
    add(nullptr, u"first"_s);
    add(nullptr, u"second"_s);
    show();
    const int cw = clientWidth();
    const ColumnCase cases[] = {
        {bdLeftToRight, 0, 0},        {bdLeftToRight, 49, 0},       {bdLeftToRight, 50, 1},
        {bdLeftToRight, 115, 2},      {bdLeftToRight, 185, InvalidColumn}, {bdRightToLeft, cw - 1, 0},
        {bdRightToLeft, cw - 50, 0},  {bdRightToLeft, cw - 51, 1},  {bdRightToLeft, cw - 110, 1},
        {bdRightToLeft, cw - 111, 2}, {bdRightToLeft, cw - 180, 2}, {bdRightToLeft, cw - 181, InvalidColumn},
        {bdRightToLeft, 0, InvalidColumn},
    };
    for (const ColumnCase &c : cases) {
        tree.SetBiDiMode(c.mode);
        const THitInfo info = hitAt(c.x, 20);
        EXPECT_EQ(info.HitColumn, c.column) << "mode " << int(c.mode) << " x " << c.x;
        if (c.column >= 0) {
            EXPECT_EQ(info.HitNode, rows[1]) << "mode " << int(c.mode) << " x " << c.x;
        }
    }
    // The columns report the same mirrored edges.
    tree.SetBiDiMode(bdRightToLeft);
    int left = 0, right = 0;
    columns().GetColumnBounds(0, left, right);
    EXPECT_EQ(left, cw - 50);
    EXPECT_EQ(right, cw);
    EXPECT_EQ(columns()[2].Left(), cw - 180);
    EXPECT_EQ(columns().ColumnFromPosition(cw - 51), 1);
    EXPECT_EQ(columns().ColumnFromPosition(cw - 181), InvalidColumn);
}

// The expand button sits at the right end of the main column: a click there
// toggles the node, a click at the left end of the column does not.
TEST_F(RightToLeftTest, AClickOnTheMirroredButtonTogglesTheNode)
{
    addColumns({100, 60});
    add(nullptr, u"parent"_s);
    add(rows[0], u"child"_s);
    tree.SetBiDiMode(bdRightToLeft);
    show();
    const int cw = clientWidth(), middle = int(tree.DefaultNodeHeight()) / 2;
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(cw - 100 + 9, middle));
    EXPECT_FALSE(tree.Expanded(rows[0]));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(cw - 9, middle));
    EXPECT_TRUE(tree.Expanded(rows[0]));
}

// An application laid out right to left changes nothing of the tree, in
// either of its own modes: it looks as under one laid out left to right, and
// a click on a check box toggles that box, which changes where it was hit.
TEST_F(RightToLeftTest, UnderARightToLeftApplicationAClickTogglesTheCheckBoxWhereItIsDrawn)
{
    addColumns({150, 60});
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toCheckSupport});
    add(nullptr, u"甲组"_s);
    add(nullptr, u"乙组"_s);
    for (PNode n : rows)
        tree.SetCheckType(n, ctCheckBox);
    const auto restore = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
    show();
    for (const TTreeBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode));
        tree.SetBiDiMode(mode);
        tree.SetFocusedNode(rows[1]);
        tree.ClearSelection();
        QApplication::setLayoutDirection(Qt::LeftToRight);
        QCoreApplication::processEvents();
        const QImage leftToRight = picture();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        QCoreApplication::processEvents();
        const QImage before = picture();
        EXPECT_TRUE(before == leftToRight) << "the rows are painted elsewhere";
        // the check box of the second row, as the tree hits it
        const int y = tree.GetDisplayRect(rows[1], 0, false).center().y();
        int first = -1, last = -1;
        for (int x = 0; x < clientWidth(); ++x)
            if (hitAt(x, y).HitPositions.contains(hiOnItemCheckbox)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        ASSERT_GE(first, 0);
        const QPoint box((first + last) / 2, y);
        const TCheckState was = tree.CheckState(rows[1]);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, box);
        EXPECT_NE(tree.CheckState(rows[1]), was);
        const QImage after = picture();
        QRect changed;
        for (int py = 0; py < after.height(); ++py)
            for (int px = 0; px < after.width(); ++px)
                if (after.pixel(px, py) != before.pixel(px, py))
                    changed |= QRect(px, py, 1, 1);
        EXPECT_TRUE(changed.contains(box)) << "changed " << changed.x() << "," << changed.y() << " "
                                           << changed.width() << "x" << changed.height();
        EXPECT_LE(changed.width(), 2 * (last - first + 1));
    }
}

// The tree lays itself out by its own mode only: under an application laid
// out right to left its scroll bars, header and rows stand where they stand
// under one laid out left to right, whichever mode the tree has (were it to
// take the application's direction, its scroll bar would move to the left
// edge and its header would be mirrored once more).
TEST_F(RightToLeftTest, UnderARightToLeftApplicationTheWholeTreeLooksAsUnderALeftToRightOne)
{
    addColumns({150, 200}); // wider than the window: a scroll bar across
    for (int i = 0; i < 30; ++i) // more rows than the window: a scroll bar down
        add(nullptr, u"第%1组"_s.arg(i + 1));
    const auto restore = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
    show();
    for (const TTreeBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode));
        tree.SetBiDiMode(mode);
        QApplication::setLayoutDirection(Qt::LeftToRight);
        QCoreApplication::processEvents();
        const QImage leftToRight = tree.grab().toImage();
        ASSERT_TRUE(tree.verticalScrollBar()->isVisible());
        const QPoint bar = tree.verticalScrollBar()->mapTo(&tree, QPoint(0, 0));
        EXPECT_GT(bar.x(), tree.width() / 2);
        QApplication::setLayoutDirection(Qt::RightToLeft);
        QCoreApplication::processEvents();
        EXPECT_EQ(tree.verticalScrollBar()->mapTo(&tree, QPoint(0, 0)), bar);
        EXPECT_TRUE(tree.grab().toImage() == leftToRight) << "the tree is laid out elsewhere";
    }
}

// The header is laid out from the right too: a click sorts by the column
// shown under the pointer.
TEST_F(RightToLeftTest, HeaderClicksLandOnTheMirroredColumns)
{
    addColumns({100, 60});
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoHeaderClickAutoSort});
    tree.SetBiDiMode(bdRightToLeft);
    show();
    const int cw = clientWidth();
    struct Case {
        int x;
        TColumnIndex sorted;
    };
    for (const Case &c : {Case{cw - 10, 0}, Case{cw - 130, 1}, Case{cw - 95, 0}, Case{cw - 105, 1}}) {
        tree.Header().SetSortColumn(NoColumn);
        QTest::mouseClick(tree.HeaderWidget(), Qt::LeftButton, {}, QPoint(c.x, 8));
        EXPECT_EQ(tree.Header().SortColumn(), c.sorted) << "x " << c.x;
    }
}

// Right to left a column's splitter is its left edge, with the zone leaning
// the other way; dragging it keeps the right edge and the width follows.
TEST_F(RightToLeftTest, TheSplitterIsTheLeftEdgeOfAMirroredColumn)
{
    addColumns({100, 60});
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoColumnResize});
    show();
    const int cw = clientWidth();
    const ColumnCase cases[] = {
        {bdLeftToRight, 97, NoColumn},      {bdLeftToRight, 98, 0},        {bdLeftToRight, 104, 0},
        {bdLeftToRight, 105, NoColumn},     {bdLeftToRight, 160, 1},       {bdRightToLeft, cw - 105, NoColumn},
        {bdRightToLeft, cw - 104, 0},       {bdRightToLeft, cw - 100, 0},  {bdRightToLeft, cw - 98, 0},
        {bdRightToLeft, cw - 97, NoColumn}, {bdRightToLeft, cw - 160, 1},  {bdRightToLeft, cw - 1, NoColumn},
        {bdRightToLeft, 100, NoColumn},
    };
    for (const ColumnCase &c : cases) {
        tree.SetBiDiMode(c.mode);
        EXPECT_EQ(tree.Header().DetermineSplitterIndex(c.x), c.column) << "mode " << int(c.mode) << " x " << c.x;
    }

    tree.SetBiDiMode(bdRightToLeft);
    QWidget *bar = tree.HeaderWidget();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(cw - 100, 8));
    QTest::mouseMove(bar, QPoint(cw - 120, 8));
    QTest::mouseMove(bar, QPoint(cw - 130, 8));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(cw - 130, 8));
    EXPECT_EQ(columns()[0].Width(), 130);
    EXPECT_EQ(columns()[1].Width(), 60);
    EXPECT_EQ(columns()[0].Left(), cw - 130);
    EXPECT_EQ(tree.Header().DetermineSplitterIndex(cw - 130), 0);
}

// The tiled background lies where it lies left to right, in the rows and
// below them, though the columns start further into the window.
TEST_F(RightToLeftTest, TheBackgroundTilesKeepTheirPlaceInTheWindow)
{
    addColumns({50, 60});
    add(nullptr, QString());
    // One pixel row whose colour tells the picture's x.
    QImage strip(512, 1, QImage::Format_RGB32);
    for (int x = 0; x < strip.width(); ++x)
        strip.setPixel(x, 0, qRgb(x & 255, x >> 8, 0));
    tree.SetBackground(QPixmap::fromImage(strip));
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + TNtPaintOptions{toShowBackground});
    show();
    const int cw = clientWidth(), below = int(tree.DefaultNodeHeight()) + 10;
    struct Case {
        TTreeBiDiMode mode;
        int x, y;
    };
    const Case cases[] = {
        {bdLeftToRight, 120, 5},  {bdLeftToRight, cw - 3, 5},  {bdLeftToRight, 120, below},
        {bdRightToLeft, 3, 5},    {bdRightToLeft, cw - 120, 5}, {bdRightToLeft, 3, below},
        {bdRightToLeft, cw - 120, below},
    };
    for (const Case &c : cases) {
        tree.SetBiDiMode(c.mode);
        ASSERT_EQ(tree.RTLOffset() > 0, c.mode == bdRightToLeft) << "the columns must be narrower than the window";
        EXPECT_EQ(picture().pixel(c.x, c.y), strip.pixel(c.x, 0)) << "mode " << int(c.mode) << " x " << c.x
                                                                  << " y " << c.y;
    }
}

// A right-to-left cell with nothing in it draws no vertical grid line;
// left to right every cell draws one.
TEST_F(RightToLeftTest, EmptyMirroredCellsDrawNoVerticalGridLine)
{
    addColumns({80, 80});
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + TNtPaintOptions{toShowVertGridLines});
    tree.Colors().Set(clGridLine, QColor(0, 200, 0));
    add(nullptr, QString()); // column 0 empty, column 1 shows " #1"
    add(nullptr, u"text"_s);
    show();
    const int cw = clientWidth(), rowHeight = int(tree.DefaultNodeHeight());
    struct Case {
        TTreeBiDiMode mode;
        int row;
        int x;
        bool line;
    };
    const Case cases[] = {
        {bdLeftToRight, 0, 79, true},     {bdLeftToRight, 0, 159, true},   {bdLeftToRight, 1, 79, true},
        {bdRightToLeft, 0, cw - 1, false}, {bdRightToLeft, 0, cw - 81, true}, {bdRightToLeft, 1, cw - 1, true},
        {bdRightToLeft, 1, cw - 81, true},
    };
    for (const Case &c : cases) {
        tree.SetBiDiMode(c.mode);
        const bool line = picture().pixelColor(c.x, c.row * rowHeight + rowHeight / 2) == QColor(0, 200, 0);
        EXPECT_EQ(line, c.line) << "mode " << int(c.mode) << " row " << c.row << " x " << c.x;
    }
}

// A scrolling column that passes under a fixed one is painted first right
// to left, so that the fixed button stays on top.
TEST_F(RightToLeftTest, TheFixedHeaderButtonsStayOnTop)
{
    addColumns({80, 200, 200});
    tree.TreeOptions().SetAutoOptions(tree.AutoOptions() - toAutoBidiColumnOrdering);
    columns()[0].SetOptions(columns()[0].Options() + coFixed);
    fillHeaderButtons({Qt::red, Qt::green, Qt::blue});
    tree.SetBiDiMode(bdRightToLeft);
    show();
    QWidget *bar = tree.HeaderWidget();
    ASSERT_LT(columns()[1].Left(), columns()[0].Left() + columns()[0].Width()) << "column 1 must pass under column 0";
    const QImage image = bar->grab().toImage();
    const int x = columns()[0].Left() + 40;
    EXPECT_EQ(image.pixelColor(x, 5), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(columns()[0].Left() + columns()[0].Width() + 5, 5), QColor(Qt::green));
}

// The dragged button's picture shows that button and starts over it, where
// the mirrored header shows it.
TEST_F(RightToLeftTest, TheDraggedButtonIsPicturedWhereItIsShown)
{
    addColumns({100, 60});
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoDrag});
    fillHeaderButtons({Qt::red, Qt::green});
    tree.SetBiDiMode(bdRightToLeft);
    show();
    const int cw = clientWidth();
    QWidget *bar = tree.HeaderWidget();
    ASSERT_EQ(columns()[1].Left(), cw - 160);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(cw - 130, 8));
    QTest::mouseMove(bar, QPoint(cw - 120, 8));
    ASSERT_TRUE(tree.Header().States().contains(hsDragging));
    const TNtDragImage &image = tree.Header().DragImage();
    EXPECT_EQ(image.GetDragImageRect(), QRect(bar->mapToGlobal(QPoint(cw - 160, 0)), QSize(60, bar->height())));
    for (const int x : {1, 30, 58}) {
        const QColor shown = image.Image().pixelColor(x, 5);
        EXPECT_GT(shown.green(), 100) << "x " << x;
        EXPECT_LT(shown.red(), 50) << "x " << x;
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(cw - 120, 8));
}

TEST_F(RightToLeftTest, CellsPaintFromTheirRightEdge)
{
    addColumns({120, 120});
    add(nullptr, u"WWWW"_s);
    show();
    const int cw = clientWidth();
    const int rowHeight = int(tree.DefaultNodeHeight());
    const auto [ltrFirst, ltrLast] = inkSpan(picture(), 0, rowHeight);
    EXPECT_LT(ltrFirst, 60);
    EXPECT_LT(ltrLast, 240);

    tree.SetBiDiMode(bdRightToLeft);
    QApplication::processEvents();
    const QImage image = picture();
    // Nothing left of the columns; the main column's text stands at the
    // right end of its cell, the other column's at the right of its own.
    const auto [first, last] = inkSpan(image, 0, rowHeight);
    EXPECT_GE(first, cw - 240);
    EXPECT_GT(last, cw - 60);
    // The display rectangle of the text agrees with what was painted.
    const QRect text = tree.GetDisplayRect(rows[0], 0, true);
    EXPECT_GT(text.left(), cw - 120);
    EXPECT_GT(text.right(), cw - 60);
    const QRect textLtr = [&] {
        tree.SetBiDiMode(bdLeftToRight);
        return tree.GetDisplayRect(rows[0], 0, true);
    }();
    EXPECT_EQ(text.width(), textLtr.width());
}

// A band drawn over the right end of a right-to-left tree whose columns stand
// in from the left selects the rows whose text it crosses.
TEST_F(RightToLeftTest, TheRubberBandMeetsTheMirroredText)
{
    addColumns({50, 60, 70});
    tree.TreeOptions().SetSelectionOptions({toMultiSelect});
    for (const QString &t : {u"a"_s, u"b"_s, u"c"_s, u"d"_s})
        add(nullptr, t);
    tree.SetBiDiMode(bdRightToLeft);
    show();
    const int cw = clientWidth(), row = int(tree.DefaultNodeHeight());
    tree.StartDrawSelection(cw - 2, 2, false);
    ASSERT_TRUE(tree.CalculateSelectionRect(cw - 30, 2 * row + 2));
    tree.DoStateChange(tsDrawSelecting, tsDrawSelPending);
    tree.HandleDrawSelection(cw - 30, 2 * row + 2);
    std::vector<PNode> selected;
    for (PNode n = tree.GetFirstSelected(); n; n = tree.GetNextSelected(n))
        selected.push_back(n);
    EXPECT_EQ(selected, (std::vector<PNode>{rows[0], rows[1], rows[2]}));
}

// The horizontal offset counts from the right end: a right-to-left tree
// starts scrolled to its right end and stays there when the window grows.
TEST_F(RightToLeftTest, TheScrollOriginIsTheRightEdge)
{
    addColumns({200, 200, 200});
    add(nullptr, u"a"_s);
    tree.SetBiDiMode(bdRightToLeft);
    show();
    const int cw = clientWidth();
    EXPECT_EQ(tree.OffsetX(), 0);
    EXPECT_EQ(tree.OffsetXEffective(), 600 - cw);
    EXPECT_EQ(tree.horizontalScrollBar()->value(), 600 - cw);
    EXPECT_EQ(columns()[0].Left(), cw - 200); // the first column at the right edge
    EXPECT_EQ(hitAt(cw - 1, 5).HitColumn, 0);

    // The bar's value is the distance from the left end in either mode.
    tree.horizontalScrollBar()->setValue(100);
    EXPECT_EQ(tree.OffsetXEffective(), 100);
    EXPECT_EQ(tree.OffsetX(), 100 + cw - 600);
    EXPECT_EQ(hitAt(0, 5).HitColumn, 2);
    EXPECT_EQ(hitAt(150, 5).HitColumn, 1);

    // A column scrolled into view lands inside the window.
    tree.horizontalScrollBar()->setValue(600 - cw);
    EXPECT_TRUE(tree.ScrollIntoView(TColumnIndex(2), false));
    EXPECT_EQ(columns()[2].Left(), 0);
    EXPECT_TRUE(tree.ScrollIntoView(TColumnIndex(0), false));
    EXPECT_EQ(columns()[0].Left() + 200, cw);

    tree.horizontalScrollBar()->setValue(600 - cw);
    tree.resize(400, 200);
    QApplication::processEvents();
    EXPECT_EQ(tree.OffsetXEffective(), 600 - clientWidth());
    EXPECT_EQ(columns()[0].Left(), clientWidth() - 200);
}

TEST_F(RightToLeftTest, CtrlArrowsAndCtrlHomeEndScrollTheSameWayOnScreen)
{
    addColumns({200, 200, 200});
    add(nullptr, u"a"_s);
    show();
    const int far = 600 - clientWidth();
    struct Step {
        Qt::Key key;
        int ltr; // the effective offset after the key, left to right
        int rtl; // and right to left
    };
    // Each run starts at its natural end: the left end, or the right end.
    const Step steps[] = {
        {Qt::Key_Right, 200, far},   {Qt::Key_Left, 0, far - 200}, {Qt::Key_Left, 0, 0},
        {Qt::Key_End, far, 0},       {Qt::Key_Home, 0, far},       {Qt::Key_Right, 200, far},
    };
    for (TTreeBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        tree.SetBiDiMode(mode);
        tree.horizontalScrollBar()->setValue(mode == bdLeftToRight ? 0 : far);
        for (const Step &s : steps) {
            QTest::keyClick(&tree, s.key, Qt::ControlModifier);
            EXPECT_EQ(tree.OffsetXEffective(), mode == bdLeftToRight ? s.ltr : s.rtl)
                << "mode " << int(mode) << " key " << s.key;
        }
    }
}

// A wheel turn moves the view the same way on screen in either direction.
TEST_F(RightToLeftTest, TheWheelScrollsSidewaysTheSameWayOnScreen)
{
    addColumns({200, 200, 200});
    add(nullptr, u"a"_s);
    show();
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(50, 5), tree.viewport()->mapToGlobal(QPointF(50, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(tree.viewport(), &e);
    };
    int moved[2] = {0, 0};
    for (TTreeBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        tree.SetBiDiMode(mode);
        tree.horizontalScrollBar()->setValue(100);
        wheel(-120); // towards the right end
        moved[mode] = tree.OffsetXEffective() - 100;
        wheel(120); // three scroll widths back: past the left end
        EXPECT_EQ(tree.OffsetXEffective(), 0) << "mode " << int(mode);
    }
    EXPECT_GT(moved[bdLeftToRight], 0);
    EXPECT_EQ(moved[bdRightToLeft], moved[bdLeftToRight]);
}

TEST_F(RightToLeftTest, HomeAndEndFocusTheMirroredEnds)
{
    add(nullptr, u"a"_s);
    add(nullptr, u"b"_s);
    add(nullptr, u"c"_s);
    show();
    tree.SetBiDiMode(bdRightToLeft);
    tree.SetFocusedNode(rows[1]);
    QTest::keyClick(&tree, Qt::Key_Home);
    EXPECT_EQ(tree.FocusedNode(), rows[2]);
    QTest::keyClick(&tree, Qt::Key_End);
    EXPECT_EQ(tree.FocusedNode(), rows[0]);
}

// Fixed columns keep the window's edge at their end of the column order.
// Right to left, automatic ordering puts them last: they stand at the right
// edge and the scrolling columns pass under them from the left.
class FixedColumnTest : public RightToLeftTest
{
protected:
    struct Layout
    {
        const char *name;
        TTreeBiDiMode mode;
        bool autoOrdering;
        bool fixedAtRight;
    };
    static constexpr Layout layouts[] = {
        {"left to right", bdLeftToRight, true, false},
        {"right to left, ordered automatically", bdRightToLeft, true, true},
        {"right to left, in index order", bdRightToLeft, false, false},
    };
    static constexpr int fixedWidth = 80;

    FixedColumnTest()
    {
        addColumns({fixedWidth, 150, 150, 150});
        columns()[0].SetOptions(columns()[0].Options() + coFixed);
    }
    void apply(const Layout &layout)
    {
        tree.SetBiDiMode(bdLeftToRight);
        TNtAutoOptions options = tree.AutoOptions() - toAutoBidiColumnOrdering;
        if (layout.autoOrdering)
            options.include(toAutoBidiColumnOrdering);
        tree.TreeOptions().SetAutoOptions(options);
        tree.SetBiDiMode(layout.mode);
        QApplication::processEvents();
    }
    // [left, right) of the fixed column in the window.
    std::pair<int, int> fixedArea(const Layout &layout)
    {
        const int left = layout.fixedAtRight ? clientWidth() - fixedWidth : 0;
        return {left, left + fixedWidth};
    }
    // The scroll positions to try: both ends of the range and its middle.
    std::vector<int> scrollPositions()
    {
        const int last = tree.horizontalScrollBar()->maximum();
        EXPECT_GT(last, 0) << "the columns must be wider than the window";
        return {0, last / 2, last};
    }
    void scrollTo(int value)
    {
        tree.horizontalScrollBar()->setValue(value);
        QApplication::processEvents();
    }
};

// At every scroll position the header buttons, the painted cells and the
// hit tests agree on which column is where, and the fixed one is in its
// place.
TEST_F(FixedColumnTest, HeaderRowsAndHitTestsAgreeAtEveryScrollPosition)
{
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow};
    fillHeaderButtons(colours);
    for (int i = 0; i < columns().Count(); ++i)
        columns()[i].SetColor(colours[i]);
    // Nothing but the cells' colours in the rows.
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() - toShowTreeLines);
    tree.OnGetText = [](TCustomStringTree *, PNode, TColumnIndex, TVSTTextType, QString &t) { t.clear(); };
    add(nullptr, QString());
    add(nullptr, QString());
    show();
    const int cw = clientWidth(), rowY = int(tree.DefaultNodeHeight()) / 2;
    for (const Layout &layout : layouts) {
        apply(layout);
        const auto [fixedLeft, fixedRight] = fixedArea(layout);
        for (const int value : scrollPositions()) {
            SCOPED_TRACE(testing::Message() << layout.name << ", scrolled to " << value);
            scrollTo(value);
            EXPECT_EQ(columns()[0].Left(), fixedLeft);
            const QImage header = tree.HeaderWidget()->grab().toImage();
            const QImage rows = picture();
            for (int x = 1; x < cw; x += 6) {
                const TColumnIndex c = hitAt(x, rowY).HitColumn;
                ASSERT_GE(c, 0) << "x " << x;
                EXPECT_EQ(c == 0, x >= fixedLeft && x < fixedRight) << "x " << x;
                EXPECT_EQ(columns().ColumnFromPosition(x), c) << "x " << x;
                EXPECT_EQ(header.pixelColor(x, 5), colours[c]) << "x " << x;
                EXPECT_EQ(rows.pixelColor(x, rowY), colours[c]) << "x " << x;
            }
        }
    }
}

// The fixed column's expand button and check box are in the window at every
// scroll position and answer clicks; its header button sorts and its inner
// edge resizes it; every column can be scrolled into view beside it.
TEST_F(FixedColumnTest, EveryCellIsReachable)
{
    tree.Header().SetOptions(tree.Header().Options()
                             + TNtHeaderOptions{hoHeaderClickAutoSort, hoColumnResize});
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toCheckSupport});
    const PNode parent = add(nullptr, u"parent"_s);
    add(parent, u"child"_s);
    tree.SetCheckType(parent, ctCheckBox);
    show();
    const int cw = clientWidth(), rowY = int(tree.DefaultNodeHeight()) / 2;
    auto find = [&](THitPosition position) {
        for (int x = 0; x < cw; ++x)
            if (hitAt(x, rowY).HitPositions.contains(position))
                return x;
        return -1;
    };
    for (const Layout &layout : layouts) {
        apply(layout);
        const auto [fixedLeft, fixedRight] = fixedArea(layout);
        // The scrolling columns show on the other side of the fixed one.
        const int viewLeft = layout.fixedAtRight ? 0 : fixedRight;
        const int viewRight = layout.fixedAtRight ? fixedLeft : cw;
        for (const int value : scrollPositions()) {
            SCOPED_TRACE(testing::Message() << layout.name << ", scrolled to " << value);
            scrollTo(value);
            const int button = find(hiOnItemButton), check = find(hiOnItemCheckbox);
            EXPECT_TRUE(button >= fixedLeft && button < fixedRight) << button;
            EXPECT_TRUE(check >= fixedLeft && check < fixedRight) << check;
            const bool expanded = tree.Expanded(parent);
            QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(button, rowY));
            EXPECT_NE(tree.Expanded(parent), expanded);
            const TCheckState checked = tree.CheckState(parent);
            QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(check, rowY));
            EXPECT_NE(tree.CheckState(parent), checked);
            EXPECT_EQ(tree.OffsetXEffective(), value) << "a click on the fixed column scrolls nothing";

            tree.Header().SetSortColumn(NoColumn);
            QTest::mouseClick(tree.HeaderWidget(), Qt::LeftButton, {}, QPoint((fixedLeft + fixedRight) / 2, 8));
            EXPECT_EQ(tree.Header().SortColumn(), 0);
            // The edge the scrolling columns pass under is the fixed column's splitter.
            const int inner = layout.fixedAtRight ? fixedLeft : fixedRight;
            if (layout.mode == bdLeftToRight || layout.fixedAtRight) {
                EXPECT_EQ(tree.Header().DetermineSplitterIndex(inner), 0);
            }

            for (TColumnIndex c = 0; c < columns().Count(); ++c) {
                for (const bool center : {false, true}) {
                    scrollTo(value);
                    EXPECT_TRUE(tree.ScrollIntoView(c, center));
                    const int left = columns()[c].Left(), right = left + columns()[c].Width();
                    if (c == 0) {
                        EXPECT_EQ(tree.OffsetXEffective(), value);
                        continue;
                    }
                    EXPECT_GE(left, viewLeft) << "column " << c << " centred " << center;
                    EXPECT_LE(right, viewRight) << "column " << c << " centred " << center;
                    EXPECT_EQ(hitAt((left + right) / 2, rowY).HitColumn, c) << "column " << c;
                }
            }
        }
    }
}

// A moved column takes its fixed-ness from the neighbour on the side of the
// fixed end: at the right edge, a column moved to the last position joins
// the fixed ones and a fixed column moved to the first leaves them.
TEST_F(FixedColumnTest, AMovedColumnFollowsTheNeighbourTowardsTheFixedEnd)
{
    struct Case
    {
        const Layout &layout;
        TColumnIndex column;
        TColumnPosition position;
        bool fixed;
    };
    const Case cases[] = {
        {layouts[0], 1, 0, true},  {layouts[0], 0, 3, false}, {layouts[0], 2, 1, false},
        {layouts[1], 1, 3, true},  {layouts[1], 0, 0, false}, {layouts[1], 2, 2, false},
    };
    show();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout.name << ", column " << c.column << " to " << c.position);
        for (int i = 0; i < columns().Count(); ++i)
            columns()[i].SetOptions(columns()[i].Options() - coFixed);
        columns()[0].SetOptions(columns()[0].Options() + coFixed);
        columns().ReorderColumns(false);
        apply(c.layout);
        columns()[c.column].SetPosition(c.position);
        EXPECT_EQ(columns()[c.column].Options().contains(coFixed), c.fixed);
        // Fixed columns left at the right end keep it.
        EXPECT_EQ(columns().FixedAtRight(), c.layout.fixedAtRight && c.column != 0);
    }
}

} // namespace
