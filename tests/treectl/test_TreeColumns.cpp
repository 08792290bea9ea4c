// SPDX-License-Identifier: GPL-3.0-or-later
// The column model as a caller sees it: removing columns, scrolled edges,
// the scroll step, navigation, comparing and copying columns.
#include "TreeViewFixture.h"

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

class ColumnTest : public ViewTest
{
protected:
    // Columns of the given widths, all visible.
    void addColumns(std::initializer_list<int> widths)
    {
        for (int w : widths)
            columns().Add()->SetWidth(w);
    }
    TTreeColumns &columns() { return tree.Header().Columns(); }
};

TEST_F(ColumnTest, TheFocusLeavesARemovedColumnAndStaysOnAnyOther)
{
    addColumns({50, 50, 50, 50});
    tree.TreeOptions().SetSelectionOptions({toExtendedFocus});
    tree.SetFocusedColumn(2);
    columns().Delete(3); // after it: nothing moves
    EXPECT_EQ(tree.FocusedColumn(), 2);
    columns().Delete(0); // before it: the same column, one index lower
    EXPECT_EQ(tree.FocusedColumn(), 1);
    columns().Delete(1);
    EXPECT_EQ(tree.FocusedColumn(), NoColumn);
    tree.SetFocusedColumn(0);
    columns().Clear();
    EXPECT_EQ(tree.FocusedColumn(), NoColumn);
    EXPECT_EQ(tree.MainColumn(), NoColumn);
}

// Left and the column bounds are client coordinates: scrolled with the tree
// unless the column is fixed.
TEST_F(ColumnTest, EdgesFollowTheHorizontalScroll)
{
    addColumns({80, 200, 200, 200});
    columns()[0].SetOptions(columns()[0].Options() + TNtColumnOptions{coFixed});
    show();
    tree.SetOffsetX(-100);
    ASSERT_EQ(tree.OffsetXEffective(), 100);
    EXPECT_EQ(columns()[0].Left(), 0);
    EXPECT_EQ(columns()[1].Left(), 80 - 100);
    EXPECT_EQ(columns()[2].Left(), 280 - 100);
    int left = 0, right = 0;
    columns().GetColumnBounds(2, left, right);
    EXPECT_EQ(std::make_pair(left, right), std::make_pair(180, 380));
    columns().GetColumnBounds(0, left, right);
    EXPECT_EQ(std::make_pair(left, right), std::make_pair(0, 80));
    columns()[2].GetAbsoluteBounds(left, right);
    EXPECT_EQ(std::make_pair(left, right), std::make_pair(280, 480));
    columns().GetColumnBounds(NoColumn, left, right);
    EXPECT_EQ(std::make_pair(left, right), std::make_pair(0, tree.viewport()->width()));
    // A cell's display rectangle starts at its column's scrolled edge.
    PNode n = add(nullptr, u"x"_s);
    EXPECT_EQ(tree.GetDisplayRect(n, 2, false).left(), 180);
    EXPECT_EQ(tree.GetDisplayRect(n, 0, false).left(), 0);
}

TEST_F(ColumnTest, TheScrollStepIsTheAverageScrollingColumn)
{
    tree.SetIndent(21);
    EXPECT_EQ(columns().GetScrollWidth(), 21); // no columns
    addColumns({300, 40, 61, 30});
    columns()[0].SetOptions(columns()[0].Options() + TNtColumnOptions{coFixed});
    columns()[3].SetOptions(columns()[3].Options() - TNtColumnOptions{coVisible});
    EXPECT_EQ(columns().GetScrollWidth(), 51); // (40 + 61) / 2, rounded
    columns()[1].SetOptions(columns()[1].Options() + TNtColumnOptions{coFixed});
    columns()[2].SetOptions(columns()[2].Options() + TNtColumnOptions{coFixed});
    EXPECT_EQ(columns().GetScrollWidth(), 21); // only fixed ones
}

} // namespace

namespace {

// The splitter at a column's right edge E is hit for E - 3 < x < E + 5; a
// scrolling column's splitter does not count under the fixed area.
TEST_F(ColumnTest, SplittersAreHitFromThreeLeftToFiveRightOfTheEdge)
{
    addColumns({50, 50, 50});
    const TVTHeader &header = tree.Header();
    struct Case {
        int x;
        TColumnIndex split;
    };
    for (const Case &c : {Case{47, NoColumn}, Case{48, 0}, Case{50, 0}, Case{54, 0}, Case{55, NoColumn},
                          Case{98, 1}, Case{154, 2}, Case{155, NoColumn}})
        EXPECT_EQ(header.DetermineSplitterIndex(c.x), c.split) << c.x;
    // Not resizable, or refused by the application: not a splitter.
    columns()[1].SetOptions(columns()[1].Options() - TNtColumnOptions{coResizable});
    EXPECT_EQ(header.DetermineSplitterIndex(100), NoColumn);
    tree.OnCanSplitterResizeColumn = [](TVTHeader *, TColumnIndex c, bool &allowed) { allowed = c != 0; };
    EXPECT_EQ(header.DetermineSplitterIndex(50), NoColumn);
    EXPECT_EQ(header.DetermineSplitterIndex(150), 2);
}

TEST_F(ColumnTest, AFixedColumnsSplitterStaysWhileTheOthersScroll)
{
    addColumns({50, 200, 200, 200});
    columns()[0].SetOptions(columns()[0].Options() + TNtColumnOptions{coFixed});
    show();
    tree.SetOffsetX(-160);
    ASSERT_EQ(tree.OffsetXEffective(), 160);
    const TVTHeader &header = tree.Header();
    EXPECT_EQ(header.DetermineSplitterIndex(51), 0);
    EXPECT_EQ(header.DetermineSplitterIndex(250 - 160), 1);
    tree.SetOffsetX(-205); // column 1's edge now lies at 45, under the fixed area
    ASSERT_EQ(columns()[1].Left() + columns()[1].Width(), 45);
    EXPECT_EQ(header.DetermineSplitterIndex(44), NoColumn);
    EXPECT_EQ(header.DetermineSplitterIndex(48), 0);
}

// With hoAutoResize, dragging the auto-size column's splitter takes the width
// from the column right of it; the auto-size column keeps filling the rest.
TEST_F(ColumnTest, TrackingTheAutoSizeColumnResizesItsNeighbour)
{
    addColumns({50, 50, 50});
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoVisible, hoAutoResize});
    show();
    const int client = tree.viewport()->width();
    ASSERT_EQ(columns()[0].Width(), client - 100);
    QWidget *bar = tree.HeaderWidget();
    const int edge = client - 100;
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(edge, 8));
    QTest::mouseMove(bar, QPoint(edge - 10, 8));
    QTest::mouseMove(bar, QPoint(edge - 30, 8));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(edge - 30, 8));
    EXPECT_EQ(columns()[1].Width(), 80);
    EXPECT_EQ(columns()[2].Width(), 50);
    EXPECT_EQ(columns()[0].Width(), client - 130);
    // Another column's splitter changes that column only.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(client - 50, 8));
    QTest::mouseMove(bar, QPoint(client - 40, 8));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(client - 40, 8));
    EXPECT_EQ(columns()[1].Width(), 90);
    EXPECT_EQ(columns()[0].Width(), client - 140);
}

} // namespace
