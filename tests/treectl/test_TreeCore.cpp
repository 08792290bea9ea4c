// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeTestUtil.h"

#include <QString>

#include <cstdint>

using namespace vq;
using vq::test::checkInvariants;
using vq::test::children;

namespace {

// Pins down the behaviour of the tree core without a real view: node creation and initialisation,
// counts and heights, expanding, position lookup, update brackets and option changes. Nodes made
// through a count start out uninitialised, and the events fire only when some call needs the node,
// so many tests depend on what has been asked before. Counts and heights are kept in the nodes
// themselves, and checkInvariants compares them after a change. Handlers mostly just record what
// they receive, and the expectations then check both the state and the events that led to it. In a
// new tree the root counts itself in its own TotalCount, while the tree's TotalCount() leaves it
// out.
TEST(TreeCore, NewTreeHasOnlyTheRoot)
{
    TBaseTree tree;
    PNode root = tree.RootNode();
    EXPECT_EQ(root->TotalCount, 1u);
    EXPECT_EQ(root->TotalHeight, 18u);
    EXPECT_EQ(root->NodeHeight, 18u);
    EXPECT_EQ(root->FirstChild, nullptr);
    EXPECT_EQ(tree.TotalCount(), 0u);
    EXPECT_EQ(tree.RootNodeCount(), 0u);
    EXPECT_EQ(tree.NodeDataSize(), -1);
    // The root carries its tree explicitly; its parent link is no node.
    EXPECT_EQ(root->Parent, nullptr);
    EXPECT_EQ(TBaseTree::OwnerTreeOfNode(root), &tree);
}

TEST(TreeCore, RootNodeCountMakesUninitialisedTopLevelNodes)
{
    TBaseTree tree;
    int inits = 0;
    tree.OnInitNode = [&](TBaseTree *, PNode, PNode, TNodeInitStates &) { ++inits; };
    tree.SetRootNodeCount(5);
    auto nodes = children(tree.RootNode());
    ASSERT_EQ(nodes.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(nodes[i]->Index, i);
        EXPECT_FALSE(nodes[i]->States.contains(vsInitialized));
        EXPECT_EQ(TBaseTree::OwnerTreeOfNode(nodes[i]), &tree);
    }
    EXPECT_EQ(tree.VisibleCount(), 5u);
    // The total includes the root's own 18: 18 + 5 * 18 = 108.
    EXPECT_EQ(tree.RootNode()->TotalHeight, 108u);
    EXPECT_EQ(inits, 0);
    // Asking for the total count initialises every node, so the checks for uninitialised nodes and
    // zero events have to come before it.
    EXPECT_EQ(tree.TotalCount(), 5u);
    EXPECT_EQ(inits, 5);
    checkInvariants(tree);
}

// Only the size of this record matters here. No Receiver is constructed in the node; the test
// reads the area as raw bytes.
struct Receiver
{
    QString text;
    int32_t image;
    QString id;
};

TEST(TreeCore, UserDataAreaFollowsTheRecordAndIsAligned)
{
    TStringTree tree;
    tree.SetNodeDataSize(int(sizeof(Receiver)));
    PNode node = tree.AddChild(nullptr);
    auto *area = static_cast<unsigned char *>(tree.GetNodeData(node));
    ASSERT_NE(area, nullptr);
    // The caller may place any ordinary type in the area, so its address must suit the strictest
    // fundamental alignment, whatever the size of the record in front of it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(area) % alignof(std::max_align_t), 0u);
    for (std::size_t i = 0; i < sizeof(Receiver); ++i)
        ASSERT_EQ(area[i], 0) << i;
    // The root has no user data. Asking for it, or for that of a null node, gives null and no
    // exception.
    EXPECT_EQ(tree.GetNodeData(tree.RootNode()), nullptr);
    EXPECT_EQ(tree.GetNodeData(nullptr), nullptr);
}

TEST(TreeCore, NodeDataSizeRules)
{
    TBaseTree tree;
    // Any negative size is stored as -1, the value for "not set".
    tree.SetNodeDataSize(-5);
    EXPECT_EQ(tree.NodeDataSize(), -1);
    tree.SetRootNodeCount(3);
    // The inner handler checks the text and throws again, so that EXPECT_THROW still sees the
    // exception type.
    EXPECT_THROW(
        {
            try {
                tree.GetNodeData(tree.RootNode()->FirstChild);
            } catch (const ETreeAssertion &e) {
                EXPECT_STREQ(e.what(), "NodeDataSize not initialized.");
                throw;
            }
        },
        ETreeAssertion);

    int freed = 0;
    tree.OnFreeNode = [&](TBaseTree *, PNode) { ++freed; };
    tree.TotalCount(); // initialises the three nodes
    PNode oldFirst = tree.RootNode()->FirstChild;
    // A new size cannot be applied to existing records, so the nodes are freed and the same number
    // is created again, uninitialised. All three free events arrive because the nodes were
    // initialised just before.
    tree.SetNodeDataSize(16);
    EXPECT_EQ(freed, 3);
    EXPECT_EQ(tree.RootNodeCount(), 3u);
    for (PNode n : children(tree.RootNode()))
        EXPECT_FALSE(n->States.contains(vsInitialized));
    PNode newFirst = tree.RootNode()->FirstChild;
    // Setting the size already in use must leave the nodes alone: the first node keeps its address
    // and no further free event comes.
    tree.SetNodeDataSize(16);
    EXPECT_EQ(tree.RootNode()->FirstChild, newFirst);
    EXPECT_EQ(freed, 3);
    (void)oldFirst;
}

TEST(TreeCore, DefaultNodeHeightZeroMeansEighteen)
{
    TBaseTree tree;
    // The root's height follows the default height, which makes the change visible in an empty
    // tree.
    tree.SetDefaultNodeHeight(30);
    EXPECT_EQ(tree.RootNode()->TotalHeight, 30u);
    tree.SetDefaultNodeHeight(0);
    EXPECT_EQ(tree.DefaultNodeHeight(), 18u);
    EXPECT_EQ(tree.RootNode()->TotalHeight, 18u);
}

TEST(TreeCore, ChildCountChanges)
{
    TBaseTree tree;
    std::vector<TChangeReason> reasons;
    tree.OnStructureChange = [&](TBaseTree *, PNode, TChangeReason r) { reasons.push_back(r); };
    tree.SetRootNodeCount(1);
    PNode parent = tree.RootNode()->FirstChild;
    tree.SetChildCount(parent, 4);
    tree.SetExpanded(parent, true);
    // The parent and its four children, now that it is expanded.
    EXPECT_EQ(tree.VisibleCount(), 5u);
    checkInvariants(tree);

    reasons.clear();
    PNode first = parent->FirstChild;
    tree.SetChildCount(parent, 2);
    EXPECT_EQ(children(parent).front(), first); // shrinking deletes from the end
    ASSERT_FALSE(reasons.empty());
    // The last reason reported is crChildAdded even though the count went down. Handlers cannot
    // tell growing from shrinking by it.
    EXPECT_EQ(reasons.back(), crChildAdded);
    checkInvariants(tree);

    // Setting the count to zero also takes away vsHasChildren and vsExpanded, so the node no
    // longer claims children it could be asked for.
    tree.SetChildCount(parent, 0);
    EXPECT_EQ(parent->ChildCount, 0u);
    EXPECT_FALSE(parent->States.contains(vsHasChildren));
    EXPECT_FALSE(parent->States.contains(vsAllChildrenHidden));
    EXPECT_FALSE(parent->States.contains(vsExpanded));
    checkInvariants(tree);
}

TEST(TreeCore, ExpandingWithoutChildrenStaysCollapsed)
{
    TBaseTree tree;
    int expanding = 0, expanded = 0;
    // The node promises children, but the handler below then supplies none. OnExpanding fires
    // once, the promise is withdrawn, and OnExpanded never fires.
    tree.OnInitNode = [](TBaseTree *, PNode, PNode, TNodeInitStates &s) { s.include(ivsHasChildren); };
    tree.OnInitChildren = [](TBaseTree *, PNode, uint32_t &count) { count = 0; };
    tree.OnExpanding = [&](TBaseTree *, PNode, bool &) { ++expanding; };
    tree.OnExpanded = [&](TBaseTree *, PNode) { ++expanded; };
    PNode node = tree.AddChild(nullptr);
    tree.SetExpanded(node, true);
    EXPECT_FALSE(node->States.contains(vsExpanded));
    EXPECT_FALSE(node->States.contains(vsHasChildren));
    EXPECT_EQ(expanding, 1);
    EXPECT_EQ(expanded, 0);
}

TEST(TreeCore, ChildrenOnDemandAndAutoFreeOnCollapse)
{
    // The count outlives the tree, which frees the node left as it goes.
    int freed = 0;
    TBaseTree tree;
    // Only top-level nodes, for which parent is null, announce children. The three made on demand
    // therefore stay leaves.
    tree.OnInitNode = [](TBaseTree *t, PNode parent, PNode, TNodeInitStates &s) {
        if (!parent)
            s.include(ivsHasChildren);
        (void)t;
    };
    tree.OnInitChildren = [](TBaseTree *, PNode, uint32_t &count) { count = 3; };
    tree.OnFreeNode = [&](TBaseTree *, PNode) { ++freed; };
    tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + toAutoFreeOnCollapse);
    PNode node = tree.AddChild(nullptr);
    tree.SetExpanded(node, true);
    EXPECT_EQ(node->ChildCount, 3u);
    EXPECT_EQ(tree.VisibleCount(), 4u);
    checkInvariants(tree);
    // Only initialised nodes are reported to OnFreeNode, so exactly one of the three children is
    // set up to be counted.
    tree.ValidateNode(node->FirstChild, false); // one initialised child
    tree.SetExpanded(node, false);
    // Unlike SetChildCount(node, 0), the collapse keeps vsHasChildren, so the node can be expanded
    // and filled again.
    EXPECT_EQ(node->ChildCount, 0u);
    EXPECT_TRUE(node->States.contains(vsHasChildren));
    EXPECT_EQ(freed, 1); // the two never initialised children are freed silently
    EXPECT_EQ(tree.VisibleCount(), 1u);
    checkInvariants(tree);
    // Same node, same call: nothing happens.
    tree.SetExpanded(nullptr, true);
    // The root can be neither collapsed nor addressed through null; both calls are ignored and it
    // stays expanded.
    tree.SetExpanded(tree.RootNode(), false);
    EXPECT_TRUE(tree.RootNode()->States.contains(vsExpanded));
}

TEST(TreeCore, FilteredNodesAndTheShowFilteredOption)
{
    TBaseTree tree;
    tree.OnInitNode = [](TBaseTree *, PNode, PNode n, TNodeInitStates &s) {
        if (n->Index == 1)
            s.include(ivsFiltered);
    };
    tree.SetRootNodeCount(3);
    // The filter flag is set in OnInitNode, so the nodes must be initialised before the visible
    // count can drop from 3 to 2.
    tree.TotalCount();
    EXPECT_EQ(tree.VisibleCount(), 2u);
    EXPECT_EQ(tree.RootNode()->TotalHeight, 18u + 2 * 18u);
    checkInvariants(tree);
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + toShowFilteredNodes);
    EXPECT_EQ(tree.VisibleCount(), 3u);
    EXPECT_EQ(tree.RootNode()->TotalHeight, 18u + 3 * 18u);
    checkInvariants(tree);
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions() - toShowFilteredNodes);
    EXPECT_EQ(tree.VisibleCount(), 2u);
    checkInvariants(tree);
}

TEST(TreeCore, ToggleInsideOwnExpandedEventDoesNothing)
{
    TBaseTree tree;
    tree.SetRootNodeCount(1);
    PNode node = tree.RootNode()->FirstChild;
    tree.SetChildCount(node, 2);
    int collapsed = 0;
    // This handler runs while the outer toggle is still in progress. The nested call must return
    // without collapsing the node, or expanding would undo itself.
    tree.OnExpanded = [](TBaseTree *t, PNode n) { t->ToggleNode(n); };
    tree.OnCollapsed = [&](TBaseTree *, PNode) { ++collapsed; };
    tree.ToggleNode(node);
    EXPECT_TRUE(node->States.contains(vsExpanded));
    EXPECT_EQ(collapsed, 0);
    EXPECT_FALSE(node->States.contains(vsToggling));
    EXPECT_FALSE(tree.TreeStates().contains(tsToggling));
    EXPECT_THROW(tree.ToggleNode(nullptr), ETreeAssertion);
}

TEST(TreeCore, ExceptionFromExpandingLeavesTogglingClear)
{
    TBaseTree tree;
    tree.SetRootNodeCount(1);
    PNode node = tree.RootNode()->FirstChild;
    tree.SetChildCount(node, 1);
    // The exception passes through ToggleNode in the middle of its work. Both toggling marks have
    // to be cleared on the way out, since nothing else would end the toggle.
    tree.OnExpanding = [](TBaseTree *, PNode, bool &) { throw std::runtime_error("no"); };
    EXPECT_THROW(tree.ToggleNode(node), std::runtime_error);
    EXPECT_FALSE(node->States.contains(vsToggling));
    EXPECT_FALSE(tree.TreeStates().contains(tsToggling));
}

// A number of visible rows and the number of cache entries expected for it.
struct CacheCase
{
    uint32_t visible;
    std::size_t entries;
};

class PositionCache : public ::testing::TestWithParam<CacheCase>
{};

TEST_P(PositionCache, OneEntryPerTwoThousandVisibleNodes)
{
    TBaseTree tree;
    tree.SetRootNodeCount(GetParam().visible);
    tree.EnsurePositionCache();
    const TCache &cache = tree.PositionCache();
    ASSERT_EQ(cache.size(), GetParam().entries);
    for (std::size_t i = 0; i < cache.size(); ++i) {
        // All nodes are top-level and visible, so a node's index is also its row: entry 1 is row
        // 2000 with its top at 36000.
        EXPECT_EQ(cache[i].Node->Index, i * 2000);
        EXPECT_EQ(cache[i].AbsoluteTop, i * 2000 * 18);
    }
    if (!cache.empty()) {
        EXPECT_TRUE(tree.TreeStates().contains(tsUseCache));
    }
    // Position lookups give the same answer with or without the cache.
    for (int y : {0, 17, 18, 2000 * 18 - 1, 2000 * 18, int(GetParam().visible) * 18 - 1}) {
        // The list is shared by all sizes. With 2000 rows, y 36000 is already past the end and is
        // left out here.
        if (y >= int(GetParam().visible) * 18)
            continue;
        int top = -1;
        PNode hit = tree.GetNodeAt(0, y, false, top);
        ASSERT_NE(hit, nullptr) << y;
        EXPECT_EQ(hit->Index, uint32_t(y / 18));
        EXPECT_EQ(top, y / 18 * 18);
    }
    int top = 0;
    // The first pixel below the last row belongs to no node.
    EXPECT_EQ(tree.GetNodeAt(0, int(GetParam().visible) * 18, false, top), nullptr);
}

// Up to 2000 rows no cache is built. From 2001 on there is an entry at row 0 and at each further
// multiple of 2000 that exists: 4000 rows end at row 3999 and so have two entries, while 5000 have
// three.
INSTANTIATE_TEST_SUITE_P(Sizes, PositionCache,
                         ::testing::Values(CacheCase{2000, 0}, CacheCase{2001, 2},
                                           CacheCase{4000, 2}, CacheCase{5000, 3}));

TEST(TreeCore, CacheIsRebuiltAfterAChange)
{
    TBaseTree tree;
    tree.SetRootNodeCount(3000);
    ASSERT_TRUE(tree.EnsurePositionCache());
    // Any change to the rows makes the stored tops doubtful, so the cache is switched off at once
    // and rebuilt by the next lookup.
    tree.DeleteNode(tree.RootNode()->FirstChild);
    EXPECT_FALSE(tree.TreeStates().contains(tsUseCache));
    int top;
    // The deletion renumbers the siblings, so y 45000 again finds index 2500. The 2999 rows left
    // still need two entries.
    PNode hit = tree.GetNodeAt(0, 2500 * 18, false, top);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->Index, 2500u);
    EXPECT_EQ(tree.PositionCache().size(), 2u);
}

// A lookup walks on from the row the last one found when that is nearer
// than the cache entry; rows deleted, toggled or resized in between never
// lead it astray.
TEST(TreeCore, LookupsNearTheLastOneAgreeWithAWalkFromTheTop)
{
    TBaseTree tree;
    tree.SetRootNodeCount(3000);
    // Every tenth node gets three children but stays collapsed, so at first there are still 3000
    // rows, 54000 pixels in all.
    for (PNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
        if (n->Index % 10 == 0)
            tree.SetChildCount(n, 3);
    // The reference answer: adds up the heights from the first visible node, using neither the
    // cache nor the last row found. Past the end it returns null, and top then holds the total
    // height.
    auto walked = [&](int y, int &top) {
        top = 0;
        for (PNode n = tree.GetFirstVisible(); n; n = tree.GetNextVisible(n)) {
            if (y < top + int(n->NodeHeight))
                return n;
            top += int(n->NodeHeight);
        }
        return PNode{};
    };
    // Compares a lookup with the reference walk. The top is compared only on a hit, as it has no
    // meaning otherwise.
    auto check = [&](int y) {
        int top = -1, expected = -1;
        PNode hit = tree.GetNodeAt(0, y, false, top);
        EXPECT_EQ(hit, walked(y, expected)) << y;
        if (hit) {
            EXPECT_EQ(top, expected) << y;
        }
        return hit;
    };
    // Page by page down and up, then jumps.
    for (int y = 0; y < 60000; y += 594)
        check(y);
    // Stepping by 611 rather than a multiple of 18 makes the lookups land at varying places within
    // a row. Both loops begin or end past 54000, where no row lies.
    for (int y = 60000; y > 0; y -= 611)
        check(y);
    // The jumps include the last pixel of the list, the first one beyond it, and both sides of the
    // cache entry at row 2000.
    for (int y : {40000, 100, 53999, 54000, 39990, 2000 * 18, 2000 * 18 - 1})
        check(y);
    // Changes near the last row found.
    PNode last = check(30000);
    ASSERT_NE(last, nullptr);
    // Deletes the very node the last lookup ended on, so a remembered position would now point to
    // freed memory.
    tree.DeleteNode(last);
    last = check(30000);
    // Row 1665 begins at 29970 and now ends at 30010, so the next lookup asks for the first pixel
    // of the row after it.
    tree.SetNodeHeight(tree.GetPrevious(last), 40);
    check(30010);
    PNode parent = tree.GetFirst();
    // Index 1500 is a multiple of ten, so this node has children to show.
    for (int i = 0; i < 1500; ++i)
        parent = tree.GetNextSibling(parent);
    tree.ToggleNode(parent);
    // Expanded, the parent covers 27000 to 27017 and its children follow, so y 27040 falls in the
    // second child.
    check(parent->Index * 18 + 40);
    check(30000);
    tree.ToggleNode(parent);
    check(30000);
    check(29000);
}

TEST(TreeCore, UpdateBracketCollectsStructureChanges)
{
    TBaseTree tree;
    std::vector<std::pair<PNode, TChangeReason>> events;
    tree.OnStructureChange = [&](TBaseTree *, PNode n, TChangeReason r) { events.push_back({n, r}); };
    // Brackets nest. The inner EndUpdate only lowers the count; the three changes are reported
    // together by the outer one.
    tree.BeginUpdate();
    tree.BeginUpdate();
    PNode a = tree.AddChild(nullptr);
    tree.AddChild(nullptr);
    tree.DeleteNode(a);
    tree.EndUpdate();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(tree.UpdateCount(), 1u);
    tree.EndUpdate();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second, crAccumulated);
    EXPECT_FALSE(tree.TreeStates().contains(tsUpdating));

    // One change keeps its reason; a second one, even of the same reason,
    // makes the report one of several changes.
    events.clear();
    tree.BeginUpdate();
    tree.AddChild(nullptr);
    tree.EndUpdate();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second, crChildAdded);
    events.clear();
    tree.BeginUpdate();
    tree.AddChild(nullptr);
    tree.AddChild(nullptr);
    tree.EndUpdate();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second, crAccumulated);
}

TEST(TreeCore, UpdateBracketSwitchesRedrawOnce)
{
    TBaseTree tree;
    vq::test::RecordingHost host;
    host.handle = true;
    tree.SetHost(&host);
    std::vector<TNtUpdateState> states;
    tree.OnUpdating = [&](TBaseTree *, TNtUpdateState s) { states.push_back(s); };
    tree.BeginUpdate();
    tree.BeginUpdate();
    tree.EndUpdate();
    tree.EndUpdate();
    EXPECT_EQ(host.redraw, (std::vector<bool>{false, true}));
    // The outer pair reports usBegin and usEnd, the inner pair usUpdate each time, and redraw is
    // switched only at the outermost level.
    EXPECT_EQ(states, (std::vector<TNtUpdateState>{usBegin, usUpdate, usUpdate, usEnd}));
    // The host was declared after the tree and is destroyed first, so it must be detached before
    // the test ends.
    tree.SetHost(nullptr);
}

TEST(TreeCore, InternalDataOnlyBeforeNodes)
{
    TStringTree tree;
    tree.AddChild(nullptr);
    struct Probe : TStringTree
    {
        void allocate() { AllocateInternalDataArea(4); }
    };
    Probe probe;
    // The internal area is part of the layout of each node, so reserving it once a node exists has
    // to throw.
    probe.AddChild(nullptr);
    EXPECT_THROW(probe.allocate(), ETreeAssertion);
}

TEST(TreeCore, AssertionTexts)
{
    TBaseTree tree;
    // Gives the text of the assertion, or an empty string if none was thrown, so a missing
    // exception fails the comparison too.
    auto text = [](auto f) {
        try {
            f();
        } catch (const ETreeAssertion &e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(text([&] { tree.FullyVisible(nullptr); }), "Invalid parameter.");
    EXPECT_EQ(text([&] { tree.VisiblePath(tree.RootNode()); }), "Invalid parameters.");
    EXPECT_EQ(text([&] { tree.CompareNodePositions(nullptr, tree.RootNode()); }),
              "Nodes must never be nil.");
}

TEST(TreeCore, OptionsDefaultsAndReactions)
{
    TStringTree tree;
    // The defaults are compared as plain numbers. Renumbering an option or adding one to a default
    // set therefore shows up here.
    EXPECT_EQ(tree.PaintOptions().value(), 7008u);
    EXPECT_EQ(tree.TreeOptions().AnimationOptions().value(), 0u);
    EXPECT_EQ(tree.AutoOptions().value(), 329u);
    EXPECT_EQ(tree.SelectionOptions().value(), 0u);
    EXPECT_EQ(tree.MiscOptions().value(), 16809u);
    EXPECT_EQ(tree.TreeOptions().StringOptions().value(), 5u);

    vq::test::RecordingHost host;
    host.handle = true;
    tree.SetHost(&host);
    // Assigning the sets already in use must not repaint anything.
    tree.TreeOptions().SetPaintOptions(tree.PaintOptions());
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions());
    EXPECT_EQ(host.invalidates, 0);

    // Switching multi-selection clears the selection.
    tree.SetRootNodeCount(2);
    tree.SetSelected(tree.RootNode()->FirstChild, true);
    tree.TreeOptions().SetSelectionOptions(TNtSelectionOptions{toMultiSelect});
    EXPECT_EQ(tree.SelectedCount(), 0);

    TStringTree other;
    other.TreeOptions().SetExportMode(emChecked);
    other.TreeOptions().SetAutoOptions(other.AutoOptions() + toAutoSort);
    // Taking over another tree's options copies the automatic ones, but the export mode stays as
    // it was.
    tree.SetTreeOptions(other.TreeOptions());
    EXPECT_TRUE(tree.AutoOptions().contains(toAutoSort));
    EXPECT_EQ(tree.TreeOptions().ExportMode(), emAll);
    tree.SetHost(nullptr);
}

} // namespace
