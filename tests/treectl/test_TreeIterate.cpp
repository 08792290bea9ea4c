// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeTestUtil.h"

#include <algorithm>
#include <random>
#include <stdexcept>

using namespace vq;
using namespace vq::test;

namespace {

// 1 { 11 { 111 }, 12 }, 2, 3 { 31 }
class Iterate : public ::testing::Test
{
protected:
    Iterate()
    {
        // The data size is set before the first node is added, so that each node has room for its
        // Tagged record.
        tree.SetNodeDataSize(int(sizeof(Tagged)));
        n1 = addTagged(tree, nullptr, 1);
        n11 = addTagged(tree, n1, 11);
        n111 = addTagged(tree, n11, 111);
        n12 = addTagged(tree, n1, 12);
        n2 = addTagged(tree, nullptr, 2);
        n3 = addTagged(tree, nullptr, 3);
        n31 = addTagged(tree, n3, 31);
    }

    // Collects the tags from first on, stepping with the given member function until it returns
    // null. cca goes to each step, but the caller fetches first and has to ask for it with the
    // same flag: with children above, the walk starts at 111, not at 1.
    std::vector<int> walk(PNode first, PNode (TBaseTree::*next)(PNode, bool), bool cca = false)
    {
        std::vector<int> tags;
        for (PNode n = first; n; n = (tree.*next)(n, cca))
            tags.push_back(tagOf(tree, n));
        return tags;
    }

    TBaseTree tree;
    // Pointers into tree, usable only while their nodes are still in it.
    PNode n1, n11, n111, n12, n2, n3, n31;
};

TEST_F(Iterate, TreeOrderBothWays)
{
    EXPECT_EQ(walk(tree.GetFirst(), &TBaseTree::GetNext),
              (std::vector<int>{1, 11, 111, 12, 2, 3, 31}));
    EXPECT_EQ(walk(tree.GetLast(), &TBaseTree::GetPrevious),
              (std::vector<int>{31, 3, 2, 12, 111, 11, 1}));
    // Given a node, GetLast looks below it: 12 ends the branch of n1, while n2 has no children and
    // gives null. The tree's own root is refused as a starting point.
    EXPECT_EQ(tree.GetLast(n1), n12);
    EXPECT_EQ(tree.GetLast(n2), nullptr);
    EXPECT_THROW(tree.GetNext(tree.RootNode()), ETreeAssertion);
}

TEST_F(Iterate, ChildrenAboveOrder)
{
    // The paint option and the flag on the call are both set for this order. Each node then
    // follows its whole branch: 111 before 11, 11 and 12 before 1, 31 before 3.
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + toChildrenAbove);
    EXPECT_EQ(walk(tree.GetFirst(true), &TBaseTree::GetNext, true),
              (std::vector<int>{111, 11, 12, 1, 2, 31, 3}));
    // Without the flag on the call, tree order stays.
    EXPECT_EQ(walk(tree.GetFirst(false), &TBaseTree::GetNext, false).front(), 1);
    // A negative result puts the first node earlier. The same pair changes sign with the last
    // argument, as parent and child swap places.
    EXPECT_LT(tree.CompareNodePositions(n1, n11, false), 0);
    EXPECT_GT(tree.CompareNodePositions(n1, n11, true), 0); // the child is shown first
}

TEST_F(Iterate, VisibleWalkFollowsExpansion)
{
    // Nothing is expanded yet, so only the top level is walked. Once n1 is expanded, 11 and 12
    // join in, but 111 stays out because n11 is still collapsed.
    EXPECT_EQ(walk(tree.GetFirstVisible(), &TBaseTree::GetNextVisible), (std::vector<int>{1, 2, 3}));
    tree.SetExpanded(n1, true);
    EXPECT_EQ(walk(tree.GetFirstVisible(), &TBaseTree::GetNextVisible),
              (std::vector<int>{1, 11, 12, 2, 3}));
    EXPECT_EQ(walk(tree.GetLastVisible(), &TBaseTree::GetPreviousVisible),
              (std::vector<int>{3, 2, 12, 11, 1}));
    // From inside a collapsed branch the walk continues after it.
    EXPECT_EQ(tree.GetNextVisible(n111), n12);
    // As with GetLast, the search stays below the given node: n2 is a leaf, and the last node
    // shown under n1 is 12.
    EXPECT_EQ(tree.GetLastVisible(n2), nullptr);
    EXPECT_EQ(tree.GetLastVisible(n1), n12);
    // n11 is collapsed, which hides its child but not n11 itself, so the nearest visible ancestor
    // is the direct parent.
    EXPECT_EQ(tree.GetVisibleParent(n111), n11);

    // The flag is cleared on the node itself, not through a method of the tree, and the next steps
    // already respect it.
    n2->States.exclude(vsVisible); // hidden nodes are skipped both ways
    EXPECT_EQ(tree.GetNextVisible(n12), n3);
    EXPECT_EQ(tree.GetPreviousVisible(n3), n12);
    EXPECT_EQ(tree.GetNextVisibleSibling(n1), n3);
    EXPECT_THROW(tree.GetNextVisibleSibling(nullptr), ETreeAssertion);
}

TEST_F(Iterate, AbsoluteIndexCountsCollapsedNodes)
{
    EXPECT_EQ(tree.AbsoluteIndex(n1), 0u);
    EXPECT_EQ(tree.AbsoluteIndex(n11), 1u);
    // TotalCount includes the node itself: n1 counts 1, 11, 111 and 12, so n2 has index 4.
    EXPECT_EQ(tree.AbsoluteIndex(n2), n1->TotalCount);
    EXPECT_EQ(tree.AbsoluteIndex(n31), 6u);
    // Null gives 0, the same as the first node, so a result of 0 does not prove that there is a
    // node.
    EXPECT_EQ(tree.AbsoluteIndex(nullptr), 0u);
    // Levels count from 0 at the top, so 111 is at level 2. HasAsParent accepts a grandparent too,
    // but a node is not its own parent.
    EXPECT_EQ(tree.GetNodeLevel(n111), 2u);
    EXPECT_TRUE(tree.HasAsParent(n111, n1));
    EXPECT_FALSE(tree.HasAsParent(n1, n1));
}

// On random trees with collapsed and filtered nodes the iterators agree with
// each other: backward walks mirror forward ones, the visible walk is the
// tree walk without hidden nodes, AbsoluteIndex is the place in the walk and
// each visible node is found again at its own top.
class IterationProperties : public ::testing::TestWithParam<std::pair<unsigned, bool>>
{};

TEST_P(IterationProperties, IteratorsAgree)
{
    const auto [seed, above] = GetParam();
    std::mt19937 rng(seed);
    TBaseTree tree;
    if (above)
        tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + toChildrenAbove);
    // The handler is set before any node exists, so it can take part in the first initialisation.
    // It draws from the same generator as growRandomly, so an added or removed draw changes the
    // whole tree a seed stands for.
    tree.OnInitNode = [&](TBaseTree *, PNode, PNode, TNodeInitStates &s) {
        if (rng() % 5 == 0)
            s.include(ivsFiltered);
        if (rng() % 3 == 0)
            s.include(ivsExpanded);
    };
    tree.SetRootNodeCount(4);
    growRandomly(tree, rng, 60);
    // The nodes are initialised before the walks, so the random states are settled and no walk
    // changes what a later one sees.
    tree.ValidateNode(nullptr, true);

    std::vector<PNode> order;
    for (PNode n = tree.GetFirst(above); n; n = tree.GetNext(n, above))
        order.push_back(n);
    // The root counts itself in TotalCount but is not part of the walk, hence the 1 taken off. The
    // checks below build on order, so a wrong length ends the test.
    ASSERT_EQ(order.size(), tree.RootNode()->TotalCount - 1);
    std::vector<PNode> backwards;
    for (PNode n = tree.GetLast(nullptr, above); n; n = tree.GetPrevious(n, above))
        backwards.push_back(n);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, order);
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Single steps are checked as well as the whole walk; the first node has nothing before
        // it.
        EXPECT_EQ(tree.GetPrevious(order[i], above), i ? order[i - 1] : nullptr);
        if (!above) { // the index counts in tree order
            EXPECT_EQ(tree.AbsoluteIndex(order[i]), i);
        }
    }

    std::vector<PNode> shown;
    // The reference list for the visible walks: order, reduced to nodes that pass both visibility
    // tests. Its length also checks the count the tree keeps.
    for (PNode n : order) {
        if (tree.FullyVisible(n) && tree.GetEffectivelyVisible(n))
            shown.push_back(n);
    }
    EXPECT_EQ(shown.size(), tree.VisibleCount());
    std::vector<PNode> visible;
    for (PNode n = tree.GetFirstVisible(nullptr, above); n; n = tree.GetNextVisible(n, above))
        visible.push_back(n);
    EXPECT_EQ(visible, shown);
    std::vector<PNode> visibleBack;
    for (PNode n = tree.GetLastVisible(nullptr, above); n; n = tree.GetPreviousVisible(n, above))
        visibleBack.push_back(n);
    std::reverse(visibleBack.begin(), visibleBack.end());
    EXPECT_EQ(visibleBack, shown);

    // The tops are added up from the node heights, starting at 0, so a gap or overlap between two
    // rows shows at the first node after it.
    int y = 0;
    for (PNode n : shown) {
        // Starts at -1, which is not a valid top here, so a call that leaves it unset fails the
        // check.
        int top = -1;
        EXPECT_EQ(tree.GetNodeAt(0, y, false, top), n);
        EXPECT_EQ(top, y);
        y += n->NodeHeight;
    }
    checkInvariants(tree);
}

// The same three seeds run in both orders. std::mt19937 gives the same numbers for a seed on each
// platform, so a failing case can be repeated.
INSTANTIATE_TEST_SUITE_P(Seeds, IterationProperties,
                         ::testing::Values(std::pair{1u, false}, std::pair{2u, false}, std::pair{3u, false},
                                           std::pair{1u, true}, std::pair{2u, true}, std::pair{3u, true}));

TEST_F(Iterate, IterateSubtree)
{
    std::vector<int> seen;
    auto collect = [&](TBaseTree *t, PNode n, void *, bool &) { seen.push_back(tagOf(*t, n)); };
    // A walk that runs to its end returns null; a node comes back only after an abort. The
    // starting node itself is visited first.
    EXPECT_EQ(tree.IterateSubtree(n1, collect, nullptr), nullptr);
    EXPECT_EQ(seen, (std::vector<int>{1, 11, 111, 12}));
    seen.clear();
    // The last argument leaves out the starting node, so 1 is missing while the whole branch below
    // it is still walked.
    tree.IterateSubtree(n1, collect, nullptr, {}, false, true);
    EXPECT_EQ(seen, (std::vector<int>{11, 111, 12}));
    seen.clear();
    tree.IterateSubtree(n2, collect, nullptr, {}, false, true); // a leaf: nothing
    EXPECT_TRUE(seen.empty());

    int calls = 0;
    // Null starts at the top of the tree. The third call sets abort, and the nodes come as 1, 11,
    // 111, so n111 is returned as the place where the walk stopped.
    PNode stop = tree.IterateSubtree(
        nullptr, [&](TBaseTree *, PNode, void *, bool &abort) { abort = ++calls == 3; }, nullptr);
    EXPECT_EQ(stop, n111);
    EXPECT_THROW(tree.IterateSubtree(tree.RootNode(), collect, nullptr), ETreeAssertion);

    tree.SetExpanded(n1, true);
    seen.clear();
    // Only nodes with the given states reach the callback; n1 is the one node expanded here.
    tree.IterateSubtree(nullptr, collect, nullptr, TNodeStates{vsExpanded});
    EXPECT_EQ(seen, (std::vector<int>{1}));
}

TEST_F(Iterate, EnumerationsWalkTheirFamily)
{
    std::vector<int> tags;
    for (PNode n : tree.Nodes())
        tags.push_back(tagOf(tree, n));
    EXPECT_EQ(tags, (std::vector<int>{1, 11, 111, 12, 2, 3, 31}));
    tags.clear();
    // Direct children only: 111, a grandchild of n1, is not in the list.
    for (PNode n : tree.ChildNodes(n1))
        tags.push_back(tagOf(tree, n));
    EXPECT_EQ(tags, (std::vector<int>{11, 12}));
    tags.clear();
    // Level 1 is gathered across parents, 11 and 12 from n1 and 31 from n3, although their
    // branches are collapsed.
    for (PNode n : tree.LevelNodes(1))
        tags.push_back(tagOf(tree, n));
    EXPECT_EQ(tags, (std::vector<int>{11, 12, 31}));
    tags.clear();
    for (PNode n : tree.LeafNodes())
        tags.push_back(tagOf(tree, n));
    EXPECT_EQ(tags, (std::vector<int>{111, 12, 2, 31}));
}

TEST_F(Iterate, NodeAtPositionsAndBottomSpace)
{
    // Three collapsed rows of 18 pixels end at 54, and the bottom space adds 50 below them. A y of
    // 23 is in the second row, whose top is 18; 64 is in the bottom space and finds no node; a y
    // above the content gives the first node.
    tree.SetBottomSpace(50);
    int top = -1;
    EXPECT_EQ(tree.GetNodeAt(0, 18 + 5, false, top), n2);
    EXPECT_EQ(top, 18);
    EXPECT_EQ(tree.GetNodeAt(0, 3 * 18 + 10, false, top), nullptr);
    EXPECT_EQ(tree.GetNodeAt(0, -5, false, top), n1);
    // With the third argument true, y counts from the window's edge: 0 is then 18 in the tree,
    // which is n2, and top is given in window terms too, 0 instead of 18.
    tree.SetOffsetXY(0, -18); // scrolled down by one row
    EXPECT_EQ(tree.GetNodeAt(0, 0, true, top), n2);
    EXPECT_EQ(top, 0);
}

// ---- sorting -------------------------------------------------------------------

class Sorting : public ::testing::Test
{
protected:
    Sorting() { tree.SetNodeDataSize(int(sizeof(Tagged))); }
    // Adds the tags in the order given, which the stability checks rely on.
    void addAll(PNode parent, std::initializer_list<int> tags)
    {
        for (int t : tags)
            addTagged(tree, parent, t);
    }
    // Orders by tag / 10, so 31 and 35 compare equal.
    void byTens()
    {
        tree.OnCompareNodes = [](TBaseTree *t, PNode a, PNode b, TColumnIndex, int &r) {
            r = tagOf(*t, a) / 10 - tagOf(*t, b) / 10;
        };
    }
    TBaseTree tree;
};

TEST_F(Sorting, StableInBothDirections)
{
    addAll(nullptr, {31, 12, 35, 20, 11, 38});
    byTens();
    tree.Sort(nullptr, NoColumn, sdAscending);
    EXPECT_EQ(childTags(tree, nullptr), (std::vector<int>{12, 11, 20, 31, 35, 38}));
    // Descending is not the ascending list reversed: the tens go 3, 2, 1, but 31, 35, 38 and 12,
    // 11 keep the order they had among themselves.
    tree.Sort(nullptr, NoColumn, sdDescending);
    EXPECT_EQ(childTags(tree, nullptr), (std::vector<int>{31, 35, 38, 20, 12, 11}));
    checkInvariants(tree);
}

TEST_F(Sorting, WithoutHandlerOnlyRenumbers)
{
    addAll(nullptr, {5, 3, 9, 1});
    // Removes 5; the false argument leaves the remaining indexes as they were, so there is
    // something for Sort to renumber. With no compare handler the order 3, 9, 1 stays.
    tree.DeleteNode(tree.RootNode()->FirstChild, false);
    tree.Sort(nullptr, NoColumn, sdAscending);
    EXPECT_EQ(childTags(tree, nullptr), (std::vector<int>{3, 9, 1}));
    checkInvariants(tree); // indexes 0, 1, 2 again
}

TEST_F(Sorting, ThrowingCompareLosesNoNodes)
{
    addAll(nullptr, {9, 8, 7, 6, 5, 4, 3, 2, 1});
    int calls = 0;
    int ends = 0;
    tree.OnEndOperation = [&](TBaseTree *, TNtOperationKind) { ++ends; };
    tree.OnCompareNodes = [&](TBaseTree *t, PNode a, PNode b, TColumnIndex, int &r) {
        // Sorting nine nodes takes at least eight comparisons, so the fifth is sure to come, in
        // the middle of the work.
        if (++calls == 5)
            throw std::runtime_error("compare");
        r = tagOf(*t, a) - tagOf(*t, b);
    };
    EXPECT_THROW(tree.Sort(nullptr, NoColumn, sdAscending), std::runtime_error);
    EXPECT_EQ(calls, 5); // no comparison after the failure
    // The end of the operation is reported although the exception leaves Sort, so a caller's begin
    // and end handlers stay paired.
    EXPECT_EQ(ends, 1);
    auto tags = childTags(tree, nullptr);
    // The order after a failure is not promised, only that the nodes are still there; the tags are
    // therefore sorted before the comparison.
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    checkInvariants(tree);
    EXPECT_FALSE(tree.OperationCanceled());
}

TEST_F(Sorting, CancelledSortKeepsTheRestInOrder)
{
    addAll(nullptr, {4, 3, 2, 1});
    int calls = 0;
    tree.OnCompareNodes = [&](TBaseTree *t, PNode a, PNode b, TColumnIndex, int &r) {
        ++calls;
        // Cancels during the first comparison, whose result still counts: 4 and 3 change places,
        // then 2 and 1 are appended as they stood, with no further comparison.
        t->CancelOperation();
        r = tagOf(*t, a) - tagOf(*t, b);
    };
    tree.Sort(nullptr, NoColumn, sdAscending);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(childTags(tree, nullptr), (std::vector<int>{3, 4, 2, 1}));
}

TEST(SortTree, ExpandedLevelsAreSorted)
{
    TBaseTree tree;
    tree.SetNodeDataSize(int(sizeof(Tagged)));
    PNode a = addTagged(tree, nullptr, 2);
    addTagged(tree, a, 22);
    PNode a1 = addTagged(tree, a, 21);
    addTagged(tree, a1, 212);
    addTagged(tree, a1, 211);
    addTagged(tree, nullptr, 1);
    tree.OnCompareNodes = [](TBaseTree *t, PNode x, PNode y, TColumnIndex, int &r) {
        r = tagOf(*t, x) - tagOf(*t, y);
    };
    tree.SortTree(NoColumn, sdAscending);
    EXPECT_EQ(childTags(tree, nullptr), (std::vector<int>{1, 2}));
    EXPECT_EQ(childTags(tree, a), (std::vector<int>{21, 22})); // parent (root) expanded
    // Children are sorted when the parent of their parent is expanded: those of a, under the root,
    // are, while those of a1 wait until a is opened. a1 itself stays collapsed and its children
    // are sorted all the same.
    EXPECT_EQ(childTags(tree, a1), (std::vector<int>{212, 211})); // a is collapsed
    tree.SetExpanded(a, true);
    tree.SortTree(NoColumn, sdAscending);
    EXPECT_EQ(childTags(tree, a1), (std::vector<int>{211, 212}));
    checkInvariants(tree);
}

TEST(SortTree, AutoSortAfterAdditionsKeepsInsertionOrderWithoutHandler)
{
    TBaseTree tree;
    tree.SetNodeDataSize(int(sizeof(Tagged)));
    tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + toAutoSort);
    // Five nodes are added one by one and five inside an update, so automatic sorting is tried
    // both ways. Without a compare handler neither may move a node.
    for (int i = 0; i < 5; ++i)
        addTagged(tree, nullptr, i);
    tree.BeginUpdate();
    for (int i = 5; i < 10; ++i)
        addTagged(tree, nullptr, i);
    tree.EndUpdate();
    EXPECT_EQ(childTags(tree, nullptr), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    checkInvariants(tree);
}

// An update's end sorts the list again: runs already in order are joined
// after one comparison, so a list added in order (a page's million
// receivers) costs one comparison per node, not the merge's n log n. Lists
// in any other order sort as a stable sort does.
TEST(SortTree, RunsInOrderAreJoinedAfterOneComparison)
{
    // A fixed seed keeps the list the same in each run. Tags below 300 give at most 30 different
    // tens for 1000 nodes, so many keys are equal and an unstable sort would show.
    std::mt19937 random(75);
    std::vector<int> shuffled(1000);
    for (int &t : shuffled)
        t = int(random() % 300);
    std::vector<int> ascending(1000), descending(1000);
    for (int i = 0; i < 1000; ++i) {
        ascending[i] = i / 3; // equal neighbours too
        descending[i] = 999 - i;
    }
    struct
    {
        const char *name;
        std::vector<int> tags;
        TSortDirection direction;
        // Joining 1000 single nodes into one list takes 999 joins, and at one comparison each that
        // makes 999. The other orders need real merging, so only their result is checked.
        int comparisons; // -1: not counted
    } cases[] = {
        {"in order", ascending, sdAscending, 999},
        {"in order, descending", descending, sdDescending, 999},
        {"reversed", descending, sdAscending, -1},
        {"shuffled", shuffled, sdAscending, -1},
        {"shuffled, descending", shuffled, sdDescending, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TBaseTree tree;
        tree.SetNodeDataSize(int(sizeof(Tagged)));
        tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + toAutoSort);
        tree.SetSortDirection(c.direction);
        int comparisons = 0;
        // by tens: equal keys keep the order they were added in
        tree.OnCompareNodes = [&](TBaseTree *t, PNode a, PNode b, TColumnIndex, int &r) {
            ++comparisons;
            r = tagOf(*t, a) / 10 - tagOf(*t, b) / 10;
        };
        // Additions inside the update wait for EndUpdate to sort, so the counter covers one sort
        // of the whole list; sorting after each addition would go far beyond 999.
        tree.BeginUpdate();
        for (int t : c.tags)
            addTagged(tree, nullptr, t);
        tree.EndUpdate();
        std::vector<int> expected = c.tags;
        // The comparison is strict in both directions, so equal tens count as equal and
        // std::stable_sort keeps them in the order they were added, descending too.
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            return c.direction == sdAscending ? a / 10 < b / 10 : a / 10 > b / 10;
        });
        EXPECT_EQ(childTags(tree, nullptr), expected);
        if (c.comparisons >= 0) {
            EXPECT_EQ(comparisons, c.comparisons);
        }
        checkInvariants(tree);
    }
}

} // namespace
