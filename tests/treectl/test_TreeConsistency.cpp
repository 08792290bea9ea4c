// SPDX-License-Identifier: GPL-3.0-or-later
// Random sequences of structural operations; after each one the incremental
// bookkeeping must equal what a full recount gives.
#include "TreeTestUtil.h"

#include <QBuffer>

#include <random>

using namespace vq;
using namespace vq::test;

namespace {

// Drives two trees through seeded random sequences of inserting, moving, copying, sorting,
// streaming and toggling, and runs checkInvariants on both after every step. Each step takes a
// fresh list of the nodes, picks two of them and applies one of twenty operations, some inside an
// update bracket. The event handlers draw from the same generator, so initialisation varies as
// well. A run ends with a save and load, and a separate test covers measured heights. The listing
// walks with the NoInit calls, so that collecting nodes does not itself initialise them.
std::vector<PNode> allNodes(TBaseTree &tree)
{
    std::vector<PNode> nodes;
    for (PNode n = tree.GetFirstNoInit(); n; n = tree.GetNextNoInit(n))
        nodes.push_back(n);
    return nodes;
}

// The parameter is the seed of the random generator.
class Consistency : public ::testing::TestWithParam<unsigned>
{};

TEST_P(Consistency, RandomOperationsKeepCountsAndHeights)
{
    // Operations and handlers share this one generator, so adding or removing a single draw
    // changes everything that follows for a given seed.
    std::mt19937 rng(GetParam());
    TBaseTree tree;
    TBaseTree other;
    tree.TreeOptions().SetSelectionOptions(TNtSelectionOptions{toMultiSelect});
    tree.OnInitNode = [&](TBaseTree *, PNode, PNode, TNodeInitStates &s) {
        if (rng() % 7 == 0)
            s.include(ivsFiltered);
        if (rng() % 5 == 0)
            s.include(ivsHasChildren);
        if (rng() % 6 == 0)
            s.include(ivsExpanded);
    };
    // The answer is random, so two nodes may compare differently each time. Sorting has to keep
    // the links and counts intact even without a consistent order.
    tree.OnCompareNodes = [&](TBaseTree *, PNode, PNode, TColumnIndex, int &r) { r = int(rng() % 3) - 1; };
    tree.OnInitChildren = [&](TBaseTree *, PNode, uint32_t &c) { c = rng() % 3; };
    int freedUninitialised = 0;
    tree.OnFreeNode = [&](TBaseTree *, PNode n) {
        if (!n->States.contains(vsInitialized))
            ++freedUninitialised;
    };
    // Null comes back only for an empty list, and then no number is drawn.
    auto pick = [&](std::vector<PNode> &nodes) { return nodes.empty() ? nullptr : nodes[rng() % nodes.size()]; };

    for (int step = 0; step < 600; ++step) {
        // Taken anew each step, because the previous operation may have freed or moved any node.
        auto nodes = allNodes(tree);
        PNode a = pick(nodes);
        PNode b = pick(nodes);
        const int op = int(rng() % 20);
        SCOPED_TRACE(::testing::Message() << "step " << step << " op " << op);
        const bool bracket = rng() % 4 == 0;
        if (bracket)
            tree.BeginUpdate();
        // On an empty tree both picks are null. Cases without a guard, such as DeleteNode,
        // FullCollapse and Sort, are then called with null.
        switch (op) {
        case 0:
        case 1: tree.AddChild(rng() % 3 ? a : nullptr); break;
        case 2: if (a) tree.InsertNode(a, TNtNodeAttachMode(1 + rng() % 4)); break;
        case 3: tree.DeleteNode(a, true); break; // without reindexing indexes are stale by design
        case 4: if (a) tree.ToggleNode(a); break;
        case 5:
            // Moving a node beneath its own descendant would close a cycle, so that pairing is
            // skipped.
            if (a && b && !tree.HasAsParent(b, a))
                tree.MoveTo(a, b, TNtNodeAttachMode(1 + rng() % 4), rng() % 4 == 0);
            break;
        case 6: if (a) tree.SetChildCount(a, rng() % 4); break;
        case 7: if (a) tree.SetNodeHeight(a, 10 + rng() % 20); break;
        case 8: if (a) tree.SetSelected(a, true); break;
        case 9:
            tree.TreeOptions().SetPaintOptions(tree.PaintOptions().contains(toShowFilteredNodes)
                                                   ? tree.PaintOptions() - toShowFilteredNodes
                                                   : tree.PaintOptions() + toShowFilteredNodes);
            break;
        // There is no ancestor test here, unlike for MoveTo: the target b may be the copied node
        // itself or lie inside its subtree.
        case 10: if (a) tree.CopyTo(a, rng() % 2 ? b : other.RootNode(), amAddChildLast, false); break;
        case 11: if (rng() % 10 == 0) tree.DeleteSelectedNodes(); else tree.FullExpand(a); break;
        case 12: tree.FullCollapse(a); break;
        case 13: if (a) tree.ResetNode(a); break;
        case 14: tree.Sort(a, NoColumn, TSortDirection(rng() % 2)); break;
        case 15:
            if (a) {
                QBuffer buffer;
                buffer.open(QIODevice::ReadWrite);
                tree.SaveToStream(buffer, a);
                buffer.seek(0);
                tree.AddFromStream(buffer, rng() % 2 ? b : nullptr);
            }
            break;
        case 16: // to the other tree and, now and then, back
            if (a)
                tree.MoveTo(a, other.RootNode(), TNtNodeAttachMode(1 + rng() % 4), rng() % 4 == 0);
            if (PNode back = other.RootNode()->LastChild; back && rng() % 2) {
                // The earlier list is stale by now, since a and everything below it may have gone
                // to the other tree.
                auto now = allNodes(tree);
                PNode into = pick(now);
                other.MoveTo(back, into ? into : tree.RootNode(), TNtNodeAttachMode(1 + rng() % 4),
                             rng() % 4 == 0);
            }
            break;
        case 17: tree.SetFocusedNode(a); break;
        case 18: if (b) tree.SelectNodes(a, b, rng() % 2 == 0); break;
        case 19:
            if (a && b)
                tree.ToggleSelection(a, b);
            break;
        }
        if (bracket)
            tree.EndUpdate();
        checkInvariants(tree);
        checkInvariants(other);
        // Stops at the first broken step, so the trace names the operation that caused it.
        if (::testing::Test::HasFailure())
            return;
        // Copying and streaming can multiply whole subtrees. This bound, which counts the root
        // too, keeps a run from growing without limit.
        ASSERT_LE(tree.RootNode()->TotalCount, 2000u);
    }
    // A save and load gives the same tree again.
    QBuffer a;
    a.open(QIODevice::ReadWrite);
    tree.SaveToStream(a);
    TBaseTree copy;
    a.seek(0);
    copy.LoadFromStream(a);
    checkInvariants(copy);
    EXPECT_EQ(copy.RootNode()->TotalCount, tree.RootNode()->TotalCount);
    (void)freedUninitialised;
}

// The end of the range is excluded: seeds 1 to 32.
INSTANTIATE_TEST_SUITE_P(Seeds, Consistency, ::testing::Range(1u, 33u));

TEST(VariableHeight, MeasuredHeightsFeedPositions)
{
    TBaseTree tree;
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toVariableNodeHeight);
    // With Index 0 to 3 the tops come to 0, 10, 25 and 45, so the third node covers y 25 to 44.
    tree.OnMeasureItem = [](TBaseTree *, QPainter *, PNode n, int &h) { h = 10 + int(n->Index) * 5; };
    tree.SetRootNodeCount(4);
    int top = -1;
    // Heights 10, 15, 20, 25: y 30 is inside the third node.
    PNode hit = tree.GetNodeAt(0, 30, false, top);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->Index, 2u);
    EXPECT_EQ(top, 25);
    checkInvariants(tree);
}

} // namespace
