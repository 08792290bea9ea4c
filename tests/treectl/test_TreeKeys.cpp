// SPDX-License-Identifier: GPL-3.0-or-later
// Keys and the pointer over the rows: column paging, Tab over refused
// cells, keys with Alt held, F1, the row splitter and the hot cursor.
#include "TreeViewFixture.h"

#include <QMouseEvent>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// Sends synthesized key clicks and pointer moves to the fixture's tree and checks where the focus,
// the help context and the cursor shape end up. The tests build columns and rows, set options and
// show the window before the first event, because the results depend on real widths and row
// positions. Handlers set on the tree then refuse cells, answer requests or change the cursor, and
// the same event is sent again to see the difference. Pixel positions assume rows 18 high.
class KeyTest : public ViewTest
{
protected:
    TTreeColumns &columns() { return tree.Header().Columns(); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&tree, k, m); }
};

// Shift+Alt+PgDn/PgUp move the focused column by about a window's width:
// past the columns that fit together with the fixed ones.
TEST_F(KeyTest, ShiftAltPageKeysMoveTheFocusedColumnByAWindow)
{
    for (int w : {60, 100, 100, 100, 100, 100, 100})
        columns().Add()->SetWidth(w);
    columns()[0].SetOptions(columns()[0].Options() + TNtColumnOptions{coFixed});
    tree.TreeOptions().SetSelectionOptions({toExtendedFocus});
    add(nullptr, u"a"_s);
    show();
    // The table of steps below holds only for viewport widths from 261 to 299. ASSERT stops the
    // test here when a frame or scroll bar leaves another width, so that the steps don't fail for
    // a reason unrelated to paging.
    ASSERT_LT(tree.viewport()->width(), 300);
    ASSERT_GT(tree.viewport()->width(), 260);
    tree.SetFocusedNode(rows[0]);
    tree.SetFocusedColumn(1);
    const Qt::KeyboardModifiers shiftAlt = Qt::ShiftModifier | Qt::AltModifier;
    struct Step {
        Qt::Key key;
        TColumnIndex focused;
    };
    // 60 fixed + 100 + 100 fit below the client width; a third does not.
    const Step steps[] = {{Qt::Key_PageDown, 3}, {Qt::Key_PageDown, 5}, {Qt::Key_PageDown, 6},
                          {Qt::Key_PageDown, 6}, {Qt::Key_PageUp, 4},   {Qt::Key_PageUp, 2},
                          {Qt::Key_PageUp, 1}}; // never onto the fixed column
    // Each page moves two columns: 1, 3, 5, then 7 is cut to the last index 6, where another page
    // stays. Back it goes 4, 2, and then 1, since 0 is the fixed column.
    for (const Step &s : steps) {
        key(s.key, shiftAlt);
        EXPECT_EQ(tree.FocusedColumn(), s.focused) << (s.key == Qt::Key_PageDown ? "down" : "up");
    }
    EXPECT_EQ(tree.FocusedNode(), rows[0]);
}

TEST_F(KeyTest, TabSkipsCellsWhoseFocusIsRefused)
{
    for (int i = 0; i < 3; ++i)
        columns().Add();
    tree.TreeOptions().SetSelectionOptions({toExtendedFocus});
    add(nullptr, u"a"_s);
    add(nullptr, u"b"_s);
    show();
    tree.SetFocusedNode(rows[0]);
    tree.SetFocusedColumn(0);
    // Column 1 never takes the focus; the last row's cells neither.
    tree.OnFocusChanging = [&](TBaseTree *, PNode, PNode n, TColumnIndex, TColumnIndex c, bool &allowed) {
        // Refuses column 1 in both rows and column 2 in the last row, which leaves (0,0), (0,2)
        // and (1,0) as the cells that can be reached.
        allowed = c != 1 && !(n == rows[1] && c == 2);
    };
    key(Qt::Key_Tab);
    EXPECT_EQ(std::make_pair(tree.FocusedNode(), tree.FocusedColumn()), std::make_pair(rows[0], 2));
    key(Qt::Key_Tab); // over to the next row's first cell
    EXPECT_EQ(std::make_pair(tree.FocusedNode(), tree.FocusedColumn()), std::make_pair(rows[1], 0));
    // Columns 1 and 2 both refuse and there is no further row, so the focus must stay where it was
    // and not be lost or wrap round.
    key(Qt::Key_Tab); // nothing left that takes the focus
    EXPECT_EQ(std::make_pair(tree.FocusedNode(), tree.FocusedColumn()), std::make_pair(rows[1], 0));
    key(Qt::Key_Backtab);
    EXPECT_EQ(std::make_pair(tree.FocusedNode(), tree.FocusedColumn()), std::make_pair(rows[0], 2));
}

TEST_F(KeyTest, LettersWithAltOrCtrlDoNotSearch)
{
    tree.SetIncrementalSearch(isAll);
    add(nullptr, u"apple"_s);
    add(nullptr, u"banana"_s);
    show();
    tree.SetFocusedNode(rows[0]);
    key(Qt::Key_B, Qt::AltModifier);
    key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(tree.FocusedNode(), rows[0]);
    // The plain letter shows that the search does work here, so the unmoved focus above is due to
    // the modifiers.
    key(Qt::Key_B);
    EXPECT_EQ(tree.FocusedNode(), rows[1]);
}

TEST_F(KeyTest, F1AsksTheNodesThenTheTreeThenItsParents)
{
    QWidget parent;
    parent.setProperty("HelpContext", 77);
    tree.setParent(&parent);
    PNode a = add(nullptr, u"a"_s);
    PNode child = add(a, u"child"_s);
    parent.show();
    tree.SetFocusedNode(child);
    std::vector<PNode> asked;
    int answer = 0;
    tree.OnGetHelpContext = [&](TBaseTree *, PNode n, TColumnIndex, int &context) {
        asked.push_back(n);
        // The child leaves context as it came, which sends the question on to its parent a. An
        // answer of 0 counts as none.
        if (n == a)
            context = answer;
    };
    struct Case {
        int fromNode, ofTree, expected;
    };
    for (const Case &c : {Case{5, 9, 5}, Case{0, 9, 9}, Case{0, 0, 77}}) {
        answer = c.fromNode;
        tree.SetHelpContext(c.ofTree);
        asked.clear();
        key(Qt::Key_F1);
        EXPECT_EQ(tree.LastHelpContext(), c.expected);
        EXPECT_EQ(asked, (std::vector<PNode>{child, a}));
    }
    // The local parent would delete its child widgets when it goes out of scope, but the tree
    // belongs to the fixture, so it is detached first.
    tree.setParent(nullptr);
}

TEST_F(KeyTest, ThePointerShowsTheRowSplitterAndTheHotCursor)
{
    columns().Add()->SetWidth(200);
    columns()[0].SetOptions(columns()[0].Options() + TNtColumnOptions{coFixed});
    for (int i = 0; i < 3; ++i)
        add(nullptr, u"row"_s);
    show();
    auto shapeAt = [&](QPoint p) {
        QTest::mouseMove(tree.viewport(), QPoint(250, 150)); // below the rows: a move each time
        QTest::mouseMove(tree.viewport(), p);
        return tree.viewport()->cursor().shape();
    };
    // The second row covers y 18 to 35: the label point is at its middle, 27, and the edges are
    // tried at 34 and 19, one pixel inside the row's borders.
    const QPoint label(40, 18 + 9), lowerEdge(40, 2 * 18 - 2), upperEdge(40, 18 + 1);
    EXPECT_EQ(shapeAt(lowerEdge), Qt::ArrowCursor);
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + TNtMiscOptions{toNodeHeightResize});
    EXPECT_EQ(shapeAt(lowerEdge), Qt::SplitVCursor);
    EXPECT_EQ(shapeAt(upperEdge), Qt::SplitVCursor);
    EXPECT_EQ(shapeAt(label), Qt::ArrowCursor);
    PNode refused = rows[1];
    tree.OnCanSplitterResizeNode = [&](TBaseTree *, const QPoint &, PNode n, TColumnIndex, bool &allowed) {
        allowed = n != refused;
    };
    EXPECT_EQ(shapeAt(lowerEdge), Qt::ArrowCursor);
    tree.SetHotCursor(Qt::PointingHandCursor);
    EXPECT_EQ(shapeAt(label), Qt::ArrowCursor); // without hot tracking
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + TNtPaintOptions{toHotTrack});
    EXPECT_EQ(shapeAt(label), Qt::PointingHandCursor);
    // The handler is asked after the hot cursor has been chosen, so its shape wins.
    tree.OnGetCursor = [](TBaseTree *, Qt::CursorShape &c) { c = Qt::CrossCursor; };
    EXPECT_EQ(shapeAt(label), Qt::CrossCursor);
}

} // namespace
