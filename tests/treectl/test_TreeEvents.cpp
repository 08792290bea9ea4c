// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeTestUtil.h"

using namespace vq;
using namespace vq::test;

namespace {

TEST(TreeEvents, StateChangeFiresOnlyForRealChanges)
{
    // The count outlives the tree: the tree's clearing as it goes fires one
    // change more.
    int fired = 0;
    TBaseTree tree;
    tree.OnStateChange = [&](TBaseTree *, TTreeStates, TTreeStates) { ++fired; };
    tree.DoStateChange(tsHint);
    EXPECT_EQ(fired, 1);
    tree.DoStateChange(tsHint, tsPainting); // entered already, not set
    EXPECT_EQ(fired, 1);
    tree.DoStateChange(tsPainting, tsPainting); // in both: ends up cleared
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(tree.TreeStates().contains(tsPainting));
    // The mask keeps the ordinal order: tsCancelHintAnimation is bit 0, the last state bit 56.
    EXPECT_EQ(TTreeStates(tsUseExplorerTheme).value(), uint64_t(1) << 56);
    EXPECT_EQ(TTreeStates(tsCancelHintAnimation).value(), 1u);
}

TEST(TreeEvents, DelayedChangesFireOnceForTheLastNode)
{
    TBaseTree tree;
    RecordingHost host;
    tree.SetHost(&host);
    tree.SetChangeDelay(100);
    tree.TreeOptions().SetSelectionOptions(TNtSelectionOptions{toMultiSelect});
    tree.SetRootNodeCount(5);
    std::vector<PNode> changes;
    tree.OnChange = [&](TBaseTree *, PNode n) { changes.push_back(n); };
    for (PNode n : children(tree.RootNode()))
        tree.SetSelected(n, true);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(host.timers.size(), 5u);
    EXPECT_EQ(host.timers.back(), (std::pair<TTreeTimer, int>{ChangeTimer, 100}));
    tree.TimerEvent(ChangeTimer);
    EXPECT_EQ(changes, (std::vector<PNode>{tree.RootNode()->LastChild}));
    EXPECT_FALSE(tree.TreeStates().contains(tsChangePending));

    // In synchronous mode the delay is ignored.
    changes.clear();
    tree.BeginSynch();
    tree.SetSelected(tree.RootNode()->FirstChild, false);
    tree.EndSynch();
    EXPECT_EQ(changes.size(), 1u);
    tree.SetHost(nullptr);
}

TEST(TreeEvents, OperationsAndCancelling)
{
    TBaseTree tree;
    tree.CancelOperation(); // nothing runs: no effect on the next operation
    tree.StartOperation(okSortTree);
    EXPECT_FALSE(tree.OperationCanceled());
    tree.StartOperation(okSortNode);
    tree.CancelOperation();
    tree.EndOperation(okSortNode);
    EXPECT_TRUE(tree.OperationCanceled()); // stays until the outermost ends
    tree.EndOperation(okSortTree);
    EXPECT_FALSE(tree.OperationCanceled());
    tree.StartOperation(okSortTree);
    EXPECT_FALSE(tree.OperationCanceled());
    tree.EndOperation(okSortTree);
    try {
        tree.EndOperation(okSortTree);
        FAIL();
    } catch (const ETreeAssertion &e) {
        EXPECT_STREQ(e.what(), "EndOperation must not be called when no operation in progress.");
    }
}

class HitTest : public ::testing::Test
{
protected:
    HitTest()
    {
        host.width = 200;
        host.height = 100;
        tree.SetHost(&host);
        tree.OnInitNode = [](TBaseTree *, PNode, PNode n, TNodeInitStates &s) {
            n->CheckType = ctCheckBox;
            if (n->Index == 0)
                s.include(ivsHasChildren);
        };
        tree.OnInitChildren = [](TBaseTree *, PNode, uint32_t &count) { count = 1; };
        tree.SetRootNodeCount(2);
    }
    ~HitTest() override { tree.SetHost(nullptr); }
    THitPositions hit(int x, int y)
    {
        THitInfo info;
        tree.GetHitTestInfoAt(x, y, true, info);
        lastNode = info.HitNode;
        EXPECT_EQ(info.HitColumn, NoColumn);
        return info.HitPositions;
    }

    RecordingHost host;
    TBaseTree tree;
    PNode lastNode = nullptr;
};

TEST_F(HitTest, OutsideTheArea)
{
    EXPECT_EQ(hit(-1, -1), (THitPositions{hiToLeft, hiAbove}));
    EXPECT_EQ(lastNode, nullptr);
    EXPECT_EQ(hit(250, 10), THitPositions(hiToRight));
    EXPECT_EQ(hit(10, 101), THitPositions(hiBelow));
    EXPECT_EQ(hit(10, 50), THitPositions(hiNowhere)); // below the last node, inside the window
}

TEST_F(HitTest, ButtonZoneAndCheckBox)
{
    // Root level with toShowRoot: indent 18, margin 4; the button zone is the indent.
    EXPECT_EQ(hit(2, 5), (THitPositions{hiOnItem, hiOnItemButton}));
    EXPECT_EQ(hit(12, 5), (THitPositions{hiOnItem, hiOnItemButton, hiOnItemButtonExact}));
    EXPECT_EQ(lastNode, tree.RootNode()->FirstChild);
    EXPECT_EQ(hit(12, 20), THitPositions(hiOnItem)); // second node has no children
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toCheckSupport);
    // No check images: no check box; the base tree's text is empty, so right of it.
    // (The widget brings the system's 16-pixel images; take them away.)
    tree.SetCheckImagesWidth(0);
    EXPECT_EQ(hit(30, 5), (THitPositions{hiOnItem, hiOnItemRight}));
    tree.SetCheckImagesWidth(16);
    EXPECT_EQ(hit(30, 5), (THitPositions{hiOnItem, hiOnItemCheckbox}));
    EXPECT_EQ(hit(60, 5), (THitPositions{hiOnItem, hiOnItemRight}));
}

TEST_F(HitTest, CheckBoxInTheMarginOnlyRightToLeft)
{
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toCheckSupport);
    tree.SetCheckImagesWidth(16);
    EXPECT_EQ(hit(20, 20), THitPositions(hiOnItem)); // margin, left to right
    tree.SetBiDiMode(bdRightToLeft);
    // Mirrored: node area ends at 200 - 18, the margin belongs to the check box zone.
    EXPECT_EQ(hit(200 - 18 - 2, 20), (THitPositions{hiOnItem, hiOnItemCheckbox}));
    EXPECT_EQ(hit(200 - 15, 5), (THitPositions{hiOnItem, hiOnItemButton, hiOnItemButtonExact}));
    EXPECT_EQ(hit(200 - 5, 5), (THitPositions{hiOnItem, hiOnItemButton}));
}

TEST_F(HitTest, SplitterBands)
{
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toNodeHeightResize);
    EXPECT_TRUE(hit(60, 19).contains(hiUpperSplitter));
    EXPECT_TRUE(hit(60, 33).contains(hiLowerSplitter));
    EXPECT_FALSE(hit(60, 26).contains(hiLowerSplitter));
}

} // namespace

namespace {

TEST(TreeEvents, SynchBracketDeliversPendingChangesAtOnce)
{
    TBaseTree tree;
    RecordingHost host;
    tree.SetHost(&host);
    tree.SetChangeDelay(50);
    std::vector<TChangeReason> reasons;
    tree.OnStructureChange = [&](TBaseTree *, PNode, TChangeReason r) { reasons.push_back(r); };
    tree.AddChild(nullptr);
    EXPECT_TRUE(reasons.empty()); // waits for its timer
    EXPECT_TRUE(tree.TreeStates().contains(tsStructureChangePending));
    std::vector<TNtUpdateState> states;
    tree.OnUpdating = [&](TBaseTree *, TNtUpdateState s) { states.push_back(s); };
    tree.BeginSynch();
    // The addition was advised twice (the new child count, then the addition
    // itself), so what waited is accumulated.
    EXPECT_EQ(reasons, (std::vector<TChangeReason>{crAccumulated}));
    tree.AddChild(nullptr); // fires at once inside the bracket
    EXPECT_EQ(reasons.size(), 2u);
    tree.BeginSynch();
    tree.EndSynch();
    tree.EndSynch();
    EXPECT_EQ(states, (std::vector<TNtUpdateState>{usBeginSynch, usSynch, usSynch, usEndSynch}));
    EXPECT_FALSE(tree.TreeStates().contains(tsSynchMode));
    tree.SetHost(nullptr);
}

TEST(TreeEvents, AutoExpandFollowsTheFocus)
{
    TBaseTree tree;
    tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + toAutoExpand);
    PNode a = tree.AddChild(nullptr);
    tree.AddChild(a);
    PNode b = tree.AddChild(nullptr);
    tree.AddChild(b);
    tree.SetFocusedNode(a);
    EXPECT_TRUE(tree.Expanded(a));
    tree.SetFocusedNode(b); // a sibling: the old one closes
    EXPECT_FALSE(tree.Expanded(a));
    EXPECT_TRUE(tree.Expanded(b));
    checkInvariants(tree);
}

} // namespace
