// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeTestUtil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <thread>

using namespace vq;
using namespace vq::test;

namespace {

// A tree whose nodes carry a number; OnFreeNode records what was freed.
class NodeOps : public ::testing::Test
{
protected:
    // The data size must be set before the first node is added, since the tests keep a Tagged in
    // each node's data. The free handler reads the tag while that data is still there, so freed
    // lists the tags in the order the nodes went.
    NodeOps()
    {
        tree.SetNodeDataSize(int(sizeof(Tagged)));
        tree.OnFreeNode = [this](TBaseTree *t, PNode n) { freed.push_back(tagOf(*t, n)); };
    }
    PNode add(PNode parent, int tag) { return addTagged(tree, parent, tag); }

    std::vector<int> freed; // outlives the tree, whose destructor frees nodes
    TBaseTree tree;
};

TEST_F(NodeOps, AddChildMakesUninitialisedNodes)
{
    TBaseTree plain;
    int inits = 0;
    plain.OnInitNode = [&](TBaseTree *, PNode, PNode, TNodeInitStates &) { ++inits; };
    PNode node = plain.AddChild(nullptr);
    // Adding a node does not initialise it; the first access through GetFirst() does, and
    // OnInitNode runs then, once.
    EXPECT_EQ(inits, 0);
    EXPECT_EQ(plain.GetFirst(), node);
    EXPECT_EQ(inits, 1);
    EXPECT_EQ(plain.GetNext(node), nullptr);
    EXPECT_EQ(plain.GetNext(nullptr), nullptr);
}

// Initial user data is stored as the pointer itself at the start of the node's data, so what comes
// back is &value, not a copy of the int. A data size of 0 leaves no room for it and raises
// ETreeError.
TEST_F(NodeOps, InitialUserDataNeedsRoomForAPointer)
{
    int value = 0;
    PNode node = tree.AddChild(nullptr, &value);
    void *stored;
    std::memcpy(&stored, tree.GetNodeData(node), sizeof(stored));
    EXPECT_EQ(stored, &value);
    EXPECT_TRUE(node->States.contains(vsInitialUserData));
    // The node's data holds a pointer now, not a tag, so the fixture's handler must not read it
    // when the tree is destroyed.
    tree.OnFreeNode = nullptr;

    TBaseTree small;
    small.SetNodeDataSize(0);
    try {
        small.AddChild(nullptr, &value);
        FAIL();
    } catch (const ETreeError &e) {
        EXPECT_EQ(e.HelpContext(), 2008);
        EXPECT_STREQ(e.what(),
                     "Cannot set initial user data because there is not enough user data space allocated.");
    }
    // The node was already linked in when the error was raised, so it stays in the tree without
    // user data. A caller that catches the error still has it.
    EXPECT_EQ(small.RootNodeCount(), 1u);
}

TEST_F(NodeOps, ReadOnlyTreeRefusesWrites)
{
    add(nullptr, 1);
    // Under toReadOnly the calls fail quietly: AddChild() returns null, Clear() and DeleteNode()
    // do nothing, and none throws. Callers that add nodes have to check for null.
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toReadOnly);
    EXPECT_EQ(tree.AddChild(nullptr), nullptr);
    tree.Clear();
    tree.DeleteNode(tree.RootNode()->FirstChild);
    EXPECT_EQ(tree.RootNodeCount(), 1u);
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() - toReadOnly);
}

TEST_F(NodeOps, DeleteNodeRenumbersFollowingSiblings)
{
    for (int i = 0; i < 5; ++i)
        add(nullptr, i);
    tree.DeleteNode(children(tree.RootNode())[1], true);
    EXPECT_EQ(childTags(tree, nullptr), (std::vector<int>{0, 2, 3, 4}));
    checkInvariants(tree);
    // Passing false skips the renumbering and leaves Index stale: once tag 0 is gone, tag 2 is the
    // first child but still says 1. The first deletion, with true, had closed the gap.
    tree.DeleteNode(children(tree.RootNode())[0], false);
    EXPECT_EQ(children(tree.RootNode())[0]->Index, 1u); // not renumbered
    EXPECT_EQ(freed, (std::vector<int>{1, 0}));
}

TEST_F(NodeOps, DeletingASubtreeFreesEveryNodeOnce)
{
    PNode a = add(nullptr, 1);
    PNode b = add(a, 2);
    add(b, 3);
    add(a, 4);
    add(nullptr, 5);
    tree.FullExpand();
    checkInvariants(tree);
    tree.DeleteNode(a);
    // Sorted because the order of freeing within a subtree is not part of what is checked; a node
    // freed twice would still show as a repeated tag.
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(tree.VisibleCount(), 1u);
    checkInvariants(tree);
}

// Deleting p also frees its selected child c, so the deletion must not come back to c through the
// selection. The unselected child 3 goes with its parent, and each tag must turn up in freed
// exactly once.
TEST_F(NodeOps, DeleteSelectedNodesWithSelectedParentAndChild)
{
    tree.TreeOptions().SetSelectionOptions(TNtSelectionOptions{toMultiSelect});
    PNode p = add(nullptr, 1);
    PNode c = add(p, 2);
    add(p, 3);
    PNode q = add(nullptr, 4);
    tree.FullExpand();
    tree.SetSelected(p, true);
    tree.SetSelected(c, true);
    tree.SetSelected(q, true);
    tree.DeleteSelectedNodes();
    EXPECT_EQ(tree.RootNodeCount(), 0u);
    EXPECT_EQ(tree.SelectedCount(), 0);
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 3, 4}));
    checkInvariants(tree);
}

TEST_F(NodeOps, ClearEmptiesEverythingAndDropsAPendingCut)
{
    RecordingHost host;
    tree.SetHost(&host);
    add(add(nullptr, 1), 2);
    tree.SetOffsetXY(-10, -20);
    tree.AddToSelection(tree.GetFirst());
    ASSERT_TRUE(tree.CutToClipboard());
    // Clear() empties the clipboard only while the tree owns it, so ownership is made sure of
    // first. ClearLeavesClipboardContentOfOthersAlone covers the other case.
    ASSERT_TRUE(tree.OwnsClipboard());
    tree.Clear();
    EXPECT_EQ(host.clipboardClears, 1);
    EXPECT_FALSE(tree.TreeStates().contains(tsCutPending));
    EXPECT_EQ(tree.OffsetX(), 0);
    EXPECT_EQ(tree.OffsetY(), 0);
    // The root counts itself and keeps a height of its own, so an empty tree has a TotalCount of 1
    // and a TotalHeight of one default row, not zeros.
    EXPECT_EQ(tree.RootNode()->TotalCount, 1u);
    EXPECT_EQ(tree.RootNode()->TotalHeight, tree.DefaultNodeHeight());
    EXPECT_EQ(freed.size(), 2u);
    // The host is a local and the tree lives on in the fixture, so the tree must let go of it
    // before the test returns.
    tree.SetHost(nullptr);
}

// The nodes Clear() would free are handed over loose instead, every one down
// the tree and none freed: the tree is left as Clear() leaves it, and the
// nodes are freed later, on another thread, their data only where some was
// written. A handler of nodes leaving the selection is still told of each.
TEST_F(NodeOps, TakeAllNodesLeavesTheTreeClearedAndTheNodesToTheCaller)
{
    std::vector<PNode> unselected;
    tree.OnRemoveFromSelection = [&](TBaseTree *, PNode node) { unselected.push_back(node); };
    tree.TreeOptions().SetSelectionOptions(TNtSelectionOptions{toMultiSelect});
    PNode a = add(nullptr, 1);
    PNode b = add(a, 2);
    add(b, 3);
    add(nullptr, 4);
    tree.FullExpand();
    tree.AddChild(nullptr); // neither initialised nor any data written to it
    tree.SetSelected(b, true);
    tree.SetSelected(a, true);
    tree.SetFocusedNode(b);
    tree.SetOffsetXY(0, -10);
    // FreeLooseNodes() is static and has no tree to ask, so the layout of the nodes travels
    // separately in this value.
    const TBaseTree::TNodeShape shape = tree.NodeShape();
    const PNode taken = tree.TakeAllNodes();
    EXPECT_TRUE(freed.empty()) << "a node handed over is not freed";
    EXPECT_EQ(taken, a);
    std::sort(unselected.begin(), unselected.end());
    // The nodes are compared in address order, because the order in which they leave the selection
    // is not checked.
    EXPECT_EQ(unselected, (std::vector<PNode>{std::min(a, b), std::max(a, b)}));
    // The handler refers to the local vector, which is gone before the tree is destroyed.
    tree.OnRemoveFromSelection = nullptr;
    EXPECT_EQ(tree.GetFirst(), nullptr);
    EXPECT_EQ(tree.RootNodeCount(), 0u);
    EXPECT_EQ(tree.RootNode()->TotalCount, 1u);
    EXPECT_EQ(tree.VisibleCount(), 0u);
    EXPECT_EQ(tree.SelectedCount(), 0);
    EXPECT_EQ(tree.FocusedNode(), nullptr);
    EXPECT_EQ(tree.OffsetY(), 0);
    checkInvariants(tree);
    // the tree goes on: a node added afterwards is freed by the tree again
    add(nullptr, 6);
    checkInvariants(tree);

    // Static, so that the callback can reach it without a capture. It keeps its contents when the
    // test is repeated in one run, hence the clear().
    static std::vector<int> loose;
    loose.clear();
    std::size_t went = 0;
    std::thread worker([&] {
        went = TBaseTree::FreeLooseNodes(taken, shape,
                                         [](void *data) { loose.push_back(static_cast<Tagged *>(data)->tag); });
    });
    // The join comes before went and loose are read; until then the worker may still be writing
    // them.
    worker.join();
    // All five nodes are freed and counted, but the callback ran for only four: the blank node had
    // no data written to it.
    EXPECT_EQ(went, 5u);
    std::sort(loose.begin(), loose.end());
    EXPECT_EQ(loose, (std::vector<int>{1, 2, 3, 4}));
    tree.Clear();
    EXPECT_EQ(freed, (std::vector<int>{6}));
}

// The hand-over is one step whatever the tree holds: no node is visited
// (the window's thread walked 400,000 receivers for a tenth of a second
// beside other work), and the worker's walk finds every one.
TEST(TakeAllNodes, VisitsNoNodeAndTheLooseWalkFreesEveryOne)
{
    struct Counting : TBaseTree
    {
        int visited = 0;
        // Counts each node the tree frees itself, so a TakeAllNodes() that walked the nodes
        // through this method would show up as a count above 0.
        void DoFreeNode(PNode node) override
        {
            ++visited;
            TBaseTree::DoFreeNode(node);
        }
    } tree;
    tree.SetNodeDataSize(int(sizeof(Tagged)));
    for (int group = 0; group < 100; ++group) {
        PNode parent = addTagged(tree, nullptr, group);
        for (int n = 0; n < 99; ++n)
            addTagged(tree, parent, n);
    }
    const TBaseTree::TNodeShape shape = tree.NodeShape();
    const PNode taken = tree.TakeAllNodes();
    EXPECT_EQ(tree.visited, 0);
    EXPECT_EQ(tree.RootNodeCount(), 0u);
    std::size_t went = 0;
    // With a null callback no data is looked at, but the nodes are still freed and counted: 100
    // groups of one parent and 99 children make 10000.
    std::thread worker([&] { went = TBaseTree::FreeLooseNodes(taken, shape, nullptr); });
    worker.join();
    EXPECT_EQ(went, 10000u);
}

TEST_F(NodeOps, ClearLeavesClipboardContentOfOthersAlone)
{
    RecordingHost host;
    tree.SetHost(&host);
    add(nullptr, 1);
    // A cut still marked while the clipboard already holds another's text.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    // Sets the state directly, without a cut, so the tree believes one is pending while the
    // clipboard is not its own. Clear() must drop the state and leave the text alone.
    tree.DoStateChange(tsCutPending);
    tree.Clear();
    EXPECT_EQ(host.clipboardClears, 0);
    EXPECT_FALSE(tree.TreeStates().contains(tsCutPending));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    tree.SetHost(nullptr);
}

TEST_F(NodeOps, InsertNodeModes)
{
    PNode a = add(nullptr, 1);
    PNode c = add(nullptr, 3);
    tree.GetNodeData<Tagged>(tree.InsertNode(c, amInsertBefore))->tag = 2;
    tree.GetNodeData<Tagged>(tree.InsertNode(c, amInsertAfter))->tag = 4;
    // Without a target node the new one goes in at the top level, here in front of all others, as
    // tag 0.
    tree.GetNodeData<Tagged>(tree.InsertNode(nullptr, amInsertBefore))->tag = 0;
    tree.GetNodeData<Tagged>(tree.InsertNode(a, amAddChildLast))->tag = 11;
    tree.GetNodeData<Tagged>(tree.InsertNode(a, amAddChildFirst))->tag = 10;
    // amNoWhere creates nothing and returns null, so the result must not be used unchecked.
    EXPECT_EQ(tree.InsertNode(a, amNoWhere), nullptr);
    EXPECT_EQ(childTags(tree, nullptr), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(childTags(tree, a), (std::vector<int>{10, 11}));
    checkInvariants(tree);
}

TEST_F(NodeOps, MoveWithinTheTree)
{
    PNode a = add(nullptr, 1);
    add(a, 11);
    add(a, 12);
    PNode b = add(nullptr, 2);
    tree.FullExpand();

    tree.MoveTo(a, a, amAddChildLast, false); // onto itself: nothing
    EXPECT_EQ(childTags(tree, nullptr), (std::vector<int>{1, 2}));

    // With the last argument true only the children move, so a node may be its own target here.
    // Nodes 11 and 12 join 1 and 2 at the top level, which makes four.
    tree.MoveTo(a, a, amInsertAfter, true); // children become a's siblings
    EXPECT_EQ(a->ChildCount, 0u);
    EXPECT_EQ(tree.RootNodeCount(), 4u);
    checkInvariants(tree);

    tree.MoveTo(b, a, amAddChildFirst, false);
    EXPECT_EQ(childTags(tree, a), (std::vector<int>{2}));
    checkInvariants(tree);

    try {
        // The move before put b under a, so a would now end up inside its own subtree. The error
        // has to come before anything is unlinked, and the invariants are checked again after it.
        tree.MoveTo(a, b, amAddChildLast, false);
        FAIL();
    } catch (const ETreeError &e) {
        EXPECT_EQ(e.HelpContext(), 2001);
        EXPECT_STREQ(e.what(), "Target node cannot be a child node of the node to be moved.");
    }
    checkInvariants(tree);
    // Moves within one tree relink the same nodes, so pointers to them stay valid and no free
    // handler runs.
    EXPECT_TRUE(freed.empty());
}

TEST_F(NodeOps, MoveRefusedByHandlerMovesNothing)
{
    PNode a = add(nullptr, 1);
    PNode b = add(nullptr, 2);
    tree.OnNodeMoving = [](TBaseTree *, PNode, PNode, bool &allowed) { allowed = false; };
    // A refusal by the handler is silent: no exception, and both nodes keep their places.
    tree.MoveTo(a, b, amAddChildLast, false);
    EXPECT_EQ(childTags(tree, nullptr), (std::vector<int>{1, 2}));
}

TEST_F(NodeOps, CopyChildrenOrderDependsOnMode)
{
    // Copies travel through the node stream; OnSaveNode/OnLoadNode carry the tag.
    tree.OnSaveNode = [](TBaseTree *t, PNode n, QIODevice &s) {
        if (n)
            s.write(reinterpret_cast<const char *>(&t->GetNodeData<Tagged>(n)->tag), sizeof(int));
    };
    // Must read exactly the bytes that OnSaveNode wrote, one int for each node. Both handlers use
    // the tree passed to them, so they work for another tree as well.
    tree.OnLoadNode = [](TBaseTree *t, PNode n, QIODevice &s) {
        s.read(reinterpret_cast<char *>(&t->GetNodeData<Tagged>(n)->tag), sizeof(int));
    };
    PNode source = add(nullptr, 100);
    for (int i = 1; i <= 3; ++i)
        add(source, i);
    PNode first = add(nullptr, 200);
    PNode last = add(nullptr, 300);
    // When only the children are copied there is no single new node to return, so the target comes
    // back. Each child is put in front of the one before it: 1, then 2 1, then 3 2 1.
    EXPECT_EQ(tree.CopyTo(source, first, amAddChildFirst, true), first);
    EXPECT_EQ(childTags(tree, first), (std::vector<int>{3, 2, 1}));
    tree.CopyTo(source, last, amAddChildLast, true);
    EXPECT_EQ(childTags(tree, last), (std::vector<int>{1, 2, 3}));
    checkInvariants(tree);

    TBaseTree other;
    other.SetNodeDataSize(int(sizeof(Tagged)));
    // The nodes are loaded by the receiving tree, so it needs the load handler; saving is done by
    // the source tree.
    other.OnLoadNode = tree.OnLoadNode;
    PNode copy = tree.CopyTo(source, &other, amAddChildLast, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(TBaseTree::OwnerTreeOfNode(copy), &other);
    EXPECT_EQ(tagOf(other, copy), 100);
    EXPECT_EQ(childTags(other, copy), (std::vector<int>{1, 2, 3}));
    checkInvariants(other);

    // The tree called owns neither the source nor the target, and the assertion stops the copy.
    EXPECT_THROW(other.CopyTo(source, first, amAddChildLast, false), ETreeAssertion);
    tree.OnNodeCopying = [](TBaseTree *, PNode, PNode, bool &allowed) { allowed = false; };
    EXPECT_EQ(tree.CopyTo(source, last, amAddChildLast, false), nullptr);
    EXPECT_EQ(last->ChildCount, 3u);
    checkInvariants(tree);
}

// The counts and heights of the subtree must leave one tree and arrive in the other, so the
// invariants of both are checked. No save or load handlers are set, and only the structure is
// compared, not the tags.
TEST_F(NodeOps, MoveToAnotherTree)
{
    PNode a = add(nullptr, 1);
    add(a, 2);
    TBaseTree other;
    other.SetNodeDataSize(int(sizeof(Tagged)));
    tree.MoveTo(a, &other, amAddChildLast, false);
    EXPECT_EQ(tree.RootNodeCount(), 0u);
    EXPECT_EQ(other.RootNodeCount(), 1u);
    EXPECT_EQ(other.RootNode()->FirstChild->ChildCount, 1u);
    checkInvariants(tree);
    checkInvariants(other);
}

TEST_F(NodeOps, FullExpandAndCollapse)
{
    PNode a = add(nullptr, 1);
    PNode b = add(a, 2);
    add(b, 3);
    PNode c = add(nullptr, 4);
    add(c, 5);
    // Given a node, FullExpand() stays within its subtree, so c remains collapsed; without one it
    // covers the whole tree.
    tree.FullExpand(a);
    EXPECT_TRUE(tree.Expanded(a));
    EXPECT_TRUE(tree.Expanded(b));
    EXPECT_FALSE(tree.Expanded(c));
    tree.FullExpand();
    EXPECT_TRUE(tree.Expanded(c));
    EXPECT_EQ(tree.VisibleCount(), 5u);
    checkInvariants(tree);
    tree.FullCollapse();
    EXPECT_FALSE(tree.Expanded(a));
    EXPECT_FALSE(tree.Expanded(b));
    EXPECT_FALSE(tree.Expanded(c));
    // Only a and c are left in view. The nested b was collapsed too, so opening a again would not
    // bring node 3 back into view.
    EXPECT_EQ(tree.VisibleCount(), 2u);
    checkInvariants(tree);
}

TEST_F(NodeOps, ReinitAndReset)
{
    std::vector<bool> reinit;
    tree.OnInitNode = [&](TBaseTree *, PNode, PNode, TNodeInitStates &s) {
        reinit.push_back(s.contains(ivsReInit));
    };
    PNode a = add(nullptr, 1);
    add(a, 2);
    // Initialises every node first, so that the calls recorded after the clear() are repeats and
    // carry ivsReInit: one for a and one for its child.
    tree.ValidateNode(nullptr, true);
    reinit.clear();
    tree.ReinitNode(a, true);
    EXPECT_EQ(reinit, (std::vector<bool>{true, true}));
    int resets = 0;
    tree.OnResetNode = [&](TBaseTree *, PNode) { ++resets; };
    tree.ResetNode(a);
    // Resetting takes a node back to its uninitialised state and removes its children. The handler
    // is told once, for a alone.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(a->ChildCount, 0u);
    EXPECT_FALSE(a->States.contains(vsInitialized));
    checkInvariants(tree);
}

TEST_F(NodeOps, DeletingDuringIterationIsRefused)
{
    add(nullptr, 1);
    add(nullptr, 2);
    EXPECT_THROW(tree.IterateSubtree(
                     nullptr, [](TBaseTree *t, PNode n, void *, bool &) { t->DeleteNode(n); }, nullptr),
                 ETreeAssertion);
    // The state must be dropped even when an exception ends the walk, or the tree would stay
    // marked as iterating.
    EXPECT_FALSE(tree.TreeStates().contains(tsIterating));
    EXPECT_EQ(tree.RootNodeCount(), 2u);
}

TEST_F(NodeOps, FailingFreeHandlerLeavesATreeWithoutFreedNodes)
{
    PNode a = add(nullptr, 1);
    add(a, 2);
    add(a, 3);
    tree.OnFreeNode = [](TBaseTree *, PNode) { throw std::runtime_error("free"); };
    EXPECT_THROW(tree.DeleteChildren(a), std::runtime_error);
    // The exception reaches the caller, but by then the parent must no longer point to any child,
    // as some may already be freed.
    EXPECT_EQ(a->ChildCount, 0u);
    EXPECT_EQ(a->FirstChild, nullptr);
    checkInvariants(tree);
    // Node a is still in the tree and will be freed by its destructor; an exception leaving a
    // destructor would end the program.
    tree.OnFreeNode = nullptr;
}

} // namespace
