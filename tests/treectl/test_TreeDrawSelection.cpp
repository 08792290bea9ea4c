// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeTestUtil.h"

using namespace vq;
using namespace vq::test;

namespace {

// Drives rubber-band selection on a host-backed tree of six root rows, without real mouse input.
// Each test starts a band with StartDrawSelection, moves its free corner through drag() and reads
// the result back with selected(), which walks the selection in tree order. The start must come
// first, since drag() only moves the corner of a band already begun.
class RubberBand : public ::testing::Test
{
protected:
    RubberBand()
    {
        host.width = 200;
        host.height = 200;
        tree.SetHost(&host);
        tree.TreeOptions().SetSelectionOptions(TNtSelectionOptions{toMultiSelect});
        tree.SetRootNodeCount(6);
        nodes = children(tree.RootNode());
    }
    ~RubberBand() override { tree.SetHost(nullptr); }
    void drag(int x, int y)
    {
        // Selection is handled only when the call reports true; the state change then enters
        // tsDrawSelecting and leaves tsDrawSelPending.
        if (tree.CalculateSelectionRect(x, y)) {
            tree.DoStateChange(tsDrawSelecting, tsDrawSelPending);
            tree.HandleDrawSelection(x, y);
        }
    }
    std::vector<PNode> selected()
    {
        std::vector<PNode> result;
        for (PNode n = tree.GetFirstSelected(); n; n = tree.GetNextSelected(n))
            result.push_back(n);
        return result;
    }

    RecordingHost host;
    TBaseTree tree;
    std::vector<PNode> nodes;
};

TEST_F(RubberBand, SelectsRowsAndGivesThemBackWhenDraggedBack)
{
    int changes = 0;
    tree.OnChange = [&](TBaseTree *, PNode) { ++changes; };
    tree.StartDrawSelection(5, 5, false);
    drag(100, 40); // rows 0 to 2 (row 2 starts at 36)
    EXPECT_EQ(selected(), (std::vector<PNode>{nodes[0], nodes[1], nodes[2]}));
    drag(100, 20); // row 2 is only in the old rectangle now
    EXPECT_EQ(selected(), (std::vector<PNode>{nodes[0], nodes[1]}));
    EXPECT_GE(changes, 2);
    drag(100, 20); // no change, no new event
    const int before = changes;
    drag(100, 20);
    EXPECT_EQ(changes, before);
}

TEST_F(RubberBand, WithCtrlTheBandToggles)
{
    tree.SetSelected(nodes[1], true);
    tree.StartDrawSelection(5, 5, true);
    drag(100, 40);
    // The band covers rows 0 to 2: row 1 was selected and drops out, the other two come in.
    EXPECT_EQ(selected(), (std::vector<PNode>{nodes[0], nodes[2]}));
}

TEST_F(RubberBand, BandLeftOfTheTextMissesWithoutRowMode)
{
    // The text starts at indent 18 + margin 4; a band from x 2 to 10 stays left of it.
    tree.StartDrawSelection(2, 5, false);
    drag(10, 40);
    EXPECT_TRUE(selected().empty());
    // The setter replaces the whole set, so toMultiSelect is repeated.
    tree.TreeOptions().SetSelectionOptions(TNtSelectionOptions{toMultiSelect, toSimpleDrawSelection});
    tree.StartDrawSelection(2, 5, false);
    drag(10, 40);
    EXPECT_EQ(selected().size(), 3u);
}

TEST_F(RubberBand, RectangleStaysInsideTheTree)
{
    tree.StartDrawSelection(50, 50, false);
    tree.CalculateSelectionRect(-20, 500);
    // Right and Bottom hold the dragged corner, not the larger coordinate: -20 is clamped to 0,
    // left of the start at 50, and 500 to the host's height of 200.
    EXPECT_EQ(tree.NewSelRect().Right, 0);
    EXPECT_EQ(tree.NewSelRect().Bottom, 200);
}

} // namespace
