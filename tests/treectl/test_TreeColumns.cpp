// SPDX-License-Identifier: GPL-3.0-or-later
// The column model as a caller sees it: removing columns, scrolled edges,
// the scroll step, navigation, comparing and copying columns.
#include "TreeViewFixture.h"

#include <QScrollBar>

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

namespace {

TEST_F(ColumnTest, DisplayNamesAndNavigationByPosition)
{
    addColumns({50, 50, 50, 50});
    struct Case {
        QString text, name;
    };
    for (const Case &c : {Case{u"Name"_s, u"Name"_s}, Case{u"Größe"_s, u"Größe"_s}, Case{u"号码"_s, u"Column 1"_s},
                          Case{u"Mobile №"_s, u"Column 1"_s}, Case{QString(), QString()}}) {
        columns()[1].SetText(c.text);
        EXPECT_EQ(columns()[1].GetDisplayName(), c.name) << c.text.toStdString();
    }
    columns()[3].SetPosition(0); // order 3 0 1 2
    columns()[1].SetOptions(columns()[1].Options() - TNtColumnOptions{coVisible});
    EXPECT_EQ(columns().GetNextColumn(3), 0);
    EXPECT_EQ(columns().GetNextColumn(0), 1); // hidden ones count
    EXPECT_EQ(columns().GetNextVisibleColumn(0), 2);
    EXPECT_EQ(columns().GetNextColumn(2), InvalidColumn);
    EXPECT_EQ(columns().GetPreviousColumn(0), 3);
    EXPECT_EQ(columns().GetPreviousColumn(3), InvalidColumn);
    EXPECT_EQ(columns().GetPreviousColumn(NoColumn), InvalidColumn);
    EXPECT_EQ(columns().GetNextColumn(9), InvalidColumn);
}

TEST_F(ColumnTest, WritersKeepTheirFlags)
{
    addColumns({50});
    TTreeColumn &c = columns()[0];
    c.SetAlignment(taCenter);
    EXPECT_EQ(c.CaptionAlignmentInUse(), taCenter);
    c.SetCaptionAlignment(taLeftJustify); // the default value still counts
    EXPECT_TRUE(c.Options().contains(coUseCaptionAlignment));
    EXPECT_EQ(c.CaptionAlignmentInUse(), taLeftJustify);
    c.SetBiDiMode(bdRightToLeft);
    EXPECT_FALSE(c.Options().contains(coParentBidiMode));
    EXPECT_TRUE(c.UseRightToLeftReading());
    c.SetOptions(c.Options() + TNtColumnOptions{coParentBidiMode}); // follows the tree again
    EXPECT_EQ(c.BiDiMode(), tree.BiDiMode());
    c.SetStyle(vsOwnerDraw);
    c.SetLayout(blGlyphTop);
    EXPECT_EQ(c.Style(), vsOwnerDraw);
    EXPECT_EQ(c.Layout(), blGlyphTop);
}

// Assign gives another tree equal columns, in the same order; a change of
// any one property makes them differ.
TEST_F(ColumnTest, AssignedColumnsAreEqual)
{
    addColumns({50, 70, 90});
    columns()[0].SetText(u"姓名"_s);
    columns()[1].SetHint(u"hint"_s);
    columns()[1].SetCaptionAlignment(taRightJustify);
    columns()[2].SetOptions(columns()[2].Options() + TNtColumnOptions{coFixed} - TNtColumnOptions{coDraggable});
    columns()[2].SetPosition(0);
    columns()[0].SetColor(QColor(Qt::yellow));
    columns()[1].SetTag(5);
    TStringTree other;
    TTreeColumns &copy = other.Header().Columns();
    copy.Assign(columns());
    EXPECT_TRUE(copy.Equals(columns()));
    EXPECT_EQ(copy.PositionToIndex(), columns().PositionToIndex());
    EXPECT_EQ(copy[1].Left(), columns()[1].Left());
    EXPECT_EQ(other.MainColumn(), 0);
    const std::pair<const char *, std::function<void(TTreeColumn &)>> changes[] = {
        {"text", [](TTreeColumn &c) { c.SetText(u"x"_s); }},
        {"hint", [](TTreeColumn &c) { c.SetHint(u"x"_s); }},
        {"width", [](TTreeColumn &c) { c.SetWidth(c.Width() + 1); }},
        {"tag", [](TTreeColumn &c) { c.SetTag(9); }},
        {"caption alignment", [](TTreeColumn &c) { c.SetCaptionAlignment(taCenter); }},
        {"options", [](TTreeColumn &c) { c.SetOptions(c.Options() - TNtColumnOptions{coEnabled}); }},
    };
    for (const auto &[name, change] : changes) {
        TStringTree third;
        third.Header().Columns().Assign(columns());
        change(third.Header().Columns()[1]);
        EXPECT_FALSE(third.Header().Columns().Equals(columns())) << name;
        EXPECT_FALSE(third.Header().Columns()[1].Equals(columns()[1])) << name;
    }
    copy[0].SetPosition(2);
    EXPECT_FALSE(copy.Equals(columns()));
}

} // namespace

namespace {

TEST_F(ColumnTest, ANewMainColumnTakesTheFocusAndRemeasures)
{
    addColumns({80, 80});
    PNode n = add(nullptr, u"a somewhat long name"_s);
    show();
    const int width = tree.GetDisplayRect(n, 0, true, true).width();
    ASSERT_GT(tree.CachedWidth(n), 0u);
    tree.SetFocusedNode(n);
    tree.SetFocusedColumn(0);
    tree.Header().SetMainColumn(1);
    EXPECT_EQ(tree.FocusedColumn(), 1);
    EXPECT_EQ(tree.CachedWidth(n), 0u); // measured again when next asked
    EXPECT_GT(width, 0);
    // With extended focus the focus stays where it is.
    tree.TreeOptions().SetSelectionOptions({toExtendedFocus});
    tree.Header().SetMainColumn(0);
    EXPECT_EQ(tree.FocusedColumn(), 1);
}

TEST_F(ColumnTest, AHorizontalPageLeavesOutTheFixedColumns)
{
    addColumns({70, 300, 300});
    columns()[0].SetOptions(columns()[0].Options() + TNtColumnOptions{coFixed});
    show();
    EXPECT_EQ(tree.horizontalScrollBar()->pageStep(), tree.viewport()->width() - 70);
    tree.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(tree.OffsetXEffective(), tree.viewport()->width() - 70);
}

} // namespace

namespace {

// Below the header, the edge between the fixed area and the scrolling
// columns can be dragged over the rows too.
TEST_F(ColumnTest, TheFixedAreasEdgeCanBeDraggedOverTheRows)
{
    addColumns({80, 100, 100});
    columns()[0].SetOptions(columns()[0].Options() + TNtColumnOptions{coFixed});
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoVisible});
    for (int i = 0; i < 3; ++i)
        add(nullptr, u"row"_s);
    show();
    QWidget *vp = tree.viewport();
    QTest::mouseMove(vp, QPoint(81, 20));
    EXPECT_EQ(vp->cursor().shape(), Qt::SplitHCursor);
    QTest::mouseMove(vp, QPoint(181, 20)); // between two scrolling columns: no
    EXPECT_NE(vp->cursor().shape(), Qt::SplitHCursor);
    QTest::mouseMove(vp, QPoint(81, 3 * 18 + 10)); // below the last row: no
    EXPECT_NE(vp->cursor().shape(), Qt::SplitHCursor);
    std::vector<TColumnIndex> resized;
    tree.OnColumnResize = [&](TVTHeader *, TColumnIndex c) { resized.push_back(c); };
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(80, 20));
    QTest::mouseMove(vp, QPoint(100, 30));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(100, 30));
    EXPECT_EQ(columns()[0].Width(), 100);
    EXPECT_EQ(resized, std::vector<TColumnIndex>{0});
    EXPECT_TRUE(tree.Header().States().empty());
    EXPECT_EQ(tree.SelectedCount(), 0); // the press selected nothing
}

} // namespace
