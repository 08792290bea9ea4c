// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeTestUtil.h"

#include <algorithm>
#include <random>

using namespace vq;
using namespace vq::test;

namespace {

// Drives node selection, focus and check states of a TBaseTree through its public calls and
// compares the outcome with lists of node pointers. Two fixtures build a fresh tree for their
// tests and hook its callbacks, which append to vectors, so a test can check what was reported as
// well as what changed. Their OnInitNode handlers read fixture fields when a node is initialised,
// so a test sets those fields before it validates the nodes. Two table-like tests at the end need
// no fixture state and pin the check image indexes and the next state after a click.
class Selection : public ::testing::Test
{
protected:
    Selection()
    {
        tree.SetRootNodeCount(6);
        nodes = children(tree.RootNode());
        tree.OnChange = [this](TBaseTree *, PNode n) { changes.push_back(n); };
        tree.OnInitNode = [this](TBaseTree *, PNode, PNode n, TNodeInitStates &s) {
            if (n == disabled)
                s.include(ivsDisabled);
        };
    }
    // Passes a complete option set instead of adding to the current one, so a second call in the
    // same test drops the extra options of the first.
    void multi(TNtSelectionOptions extra = {})
    {
        tree.TreeOptions().SetSelectionOptions(TNtSelectionOptions{toMultiSelect} + extra);
    }
    // The result keeps the order in which the tree walks its selection, and comparing vectors
    // checks that order too. Nodes selected in another sequence are still expected in tree order.
    std::vector<PNode> selected()
    {
        std::vector<PNode> result;
        for (PNode n = tree.GetFirstSelected(); n; n = tree.GetNextSelected(n))
            result.push_back(n);
        return result;
    }
    // The store is ordered by node address, not by position in the tree. Strictly ascending
    // addresses also rule out duplicates. A failed size check leaves this helper only; the calling
    // test goes on.
    void expectStoreSorted()
    {
        const auto &store = tree.SelectionStore();
        ASSERT_EQ(int(store.size()), tree.SelectedCount());
        // Starts at 1 because each entry is compared with the one before it, so an empty or
        // one-entry store passes. The casts give integers, whose order is defined even for nodes
        // from separate allocations.
        for (std::size_t i = 1; i < store.size(); ++i)
            EXPECT_LT(reinterpret_cast<uintptr_t>(store[i - 1].Node), reinterpret_cast<uintptr_t>(store[i].Node));
        for (const auto &e : store)
            EXPECT_TRUE(e.Node->States.contains(vsSelected));
    }

    // Declared before the tree, and therefore destroyed after it, so a callback that fires while
    // the tree is torn down still finds these two fields alive.
    PNode disabled = nullptr;
    std::vector<PNode> changes;
    TBaseTree tree;
    std::vector<PNode> nodes;
};

TEST_F(Selection, SingleSelectionReplacesThePreviousNode)
{
    tree.SetSelected(nodes[1], true);
    tree.SetSelected(nodes[3], true);
    EXPECT_EQ(selected(), (std::vector<PNode>{nodes[3]}));
    changes.clear();
    tree.SetSelected(nodes[3], true); // already selected: nothing
    EXPECT_TRUE(changes.empty());
    // Had either call worked here, the count would give it away: selecting all makes 6, and
    // inverting one selected node makes 5.
    tree.SelectAll(false); // needs multi-selection
    tree.InvertSelection(false);
    EXPECT_EQ(tree.SelectedCount(), 1);
}

TEST_F(Selection, DisabledNodeChangesNothingEvenInSingleMode)
{
    disabled = nodes[2];
    // Validation runs OnInitNode, which marks the node as disabled; the field has to be set before
    // this call.
    tree.ValidateNode(disabled, false);
    tree.SetSelected(nodes[0], true);
    changes.clear();
    tree.SetSelected(disabled, true);
    // The refusal has to come before the old selection is cleared, otherwise single mode would end
    // with nothing selected.
    EXPECT_EQ(selected(), (std::vector<PNode>{nodes[0]}));
    EXPECT_TRUE(changes.empty());
    multi();
    tree.SelectAll(false);
    EXPECT_EQ(tree.SelectedCount(), 5);
    EXPECT_FALSE(tree.Selected(disabled));
    expectStoreSorted();
}

TEST_F(Selection, StoreStaysSortedThroughBulkChanges)
{
    multi();
    // The mixed order makes the store insert at the right place; plain appending would be unlikely
    // to leave the addresses sorted.
    for (int i : {4, 0, 5, 2})
        tree.SetSelected(nodes[i], true);
    expectStoreSorted();
    tree.InvertSelection(false);
    EXPECT_EQ(selected(), (std::vector<PNode>{nodes[1], nodes[3]}));
    expectStoreSorted();
    // The range includes both ends. Nodes 1 and 3 are selected already, so only 2 and 4 are new
    // and the store must not take 1 and 3 twice.
    tree.SelectNodes(nodes[1], nodes[4], false);
    EXPECT_EQ(selected(), (std::vector<PNode>{nodes[1], nodes[2], nodes[3], nodes[4]}));
    tree.UnselectNodes(nodes[2], nodes[3]);
    EXPECT_EQ(selected(), (std::vector<PNode>{nodes[1], nodes[4]}));
    expectStoreSorted();
    int index = -1;
    EXPECT_TRUE(tree.FindNodeInSelection(nodes[4], index));
    tree.ClearSelection();
    EXPECT_FALSE(tree.FindNodeInSelection(nodes[4], index));
    // After the miss index is 0, the one position an empty store has.
    EXPECT_EQ(index, 0);
}

TEST_F(Selection, ToggleRangeAroundTheAnchor)
{
    multi();
    tree.SetSelected(nodes[2], true); // anchor
    tree.SetSelected(nodes[3], true);
    // Within 2 to 5, node 3 goes off and nodes 4 and 5 go on. Node 2 is the anchor and keeps its
    // selection; a plain flip of the range would leave just 4 and 5.
    tree.ToggleSelection(nodes[2], nodes[5]);
    EXPECT_EQ(selected(), (std::vector<PNode>{nodes[2], nodes[4], nodes[5]}));
    expectStoreSorted();
}

TEST_F(Selection, LevelAndSiblingConstraints)
{
    PNode child = tree.AddChild(nodes[0]);
    tree.SetExpanded(nodes[0], true);
    multi(TNtSelectionOptions{toLevelSelectConstraint});
    tree.SetSelected(child, true);
    // The first selected node fixes the level. The child sits one level below nodes[1], so
    // nodes[1] is refused until the selection is cleared.
    tree.SetSelected(nodes[1], true);
    EXPECT_EQ(selected(), (std::vector<PNode>{child}));
    tree.ClearSelection();
    tree.SetSelected(nodes[1], true);
    EXPECT_EQ(selected(), (std::vector<PNode>{nodes[1]}));

    multi(TNtSelectionOptions{toSiblingSelectConstraint});
    tree.SetSelected(nodes[2], true);
    tree.SetSelected(child, true);
    tree.SetSelected(nodes[4], true);
    // The child has another parent than nodes[2] and is refused, while nodes[4] is a sibling and
    // joins. nodes[1], selected before the options changed, is no longer in the list.
    EXPECT_EQ(selected(), (std::vector<PNode>{nodes[2], nodes[4]}));
}

TEST_F(Selection, DeletionInsideAnUpdateMarksAndPacksAtTheEnd)
{
    multi();
    for (PNode n : nodes)
        tree.SetSelected(n, true);
    std::vector<PNode> removed;
    tree.OnRemoveFromSelection = [&](TBaseTree *, PNode n) { removed.push_back(n); };
    tree.BeginUpdate();
    tree.DeleteNode(nodes[1]);
    tree.DeleteNode(nodes[4]);
    // Six selected nodes less two deleted ones: the count is right at once, although the store is
    // packed later.
    EXPECT_EQ(tree.SelectedCount(), 4);
    // Re-selecting while marked slots wait must not duplicate anything.
    PNode fresh = tree.AddChild(nullptr);
    tree.SetSelected(fresh, true);
    tree.EndUpdate();
    EXPECT_EQ(removed, (std::vector<PNode>{nodes[1], nodes[4]}));
    EXPECT_EQ(tree.SelectedCount(), 5);
    // Checked only after EndUpdate, because slots still marked inside the update could make the
    // store larger than the selected count.
    expectStoreSorted();
    EXPECT_EQ(tree.GetSortedSelection(false).size(), 5u);
    // The handler refers to the local vector, which dies before the fixture's tree does. Without
    // this reset, a removal during the tree's destruction would write to a dead object.
    tree.OnRemoveFromSelection = nullptr;
}

// PackArray closes the gaps left by null entries and returns how many nodes remain, or -1 for a
// count of 0. With {n0, null, n2} it returns 2 and n2 moves to slot 1.
TEST_F(Selection, PackArray)
{
    TNodeArray empty;
    EXPECT_EQ(TBaseTree::PackArray(empty, 0), -1);
    TNodeArray a{nodes[0], nodes[1]};
    EXPECT_EQ(TBaseTree::PackArray(a, 2), 2);
    a = {nodes[0], nullptr, nodes[2]};
    EXPECT_EQ(TBaseTree::PackArray(a, 3), 2);
    EXPECT_EQ(a[1], nodes[2]);
}

TEST_F(Selection, FocusChangesAndRefusals)
{
    std::vector<PNode> focused;
    tree.OnFocusChanged = [&](TBaseTree *, PNode n, TColumnIndex) { focused.push_back(n); };
    tree.SetFocusedNode(nodes[1]);
    EXPECT_EQ(tree.FocusedNode(), nodes[1]);
    tree.OnFocusChanging = [](TBaseTree *, PNode, PNode, TColumnIndex, TColumnIndex, bool &ok) { ok = false; };
    tree.SetFocusedNode(nodes[2]);
    EXPECT_EQ(tree.FocusedNode(), nodes[1]);
    tree.OnFocusChanging = nullptr;
    tree.DeleteNode(nodes[1]); // focus moves to nothing without asking, and is reported
    EXPECT_EQ(tree.FocusedNode(), nullptr);
    // Two reports: the first focus and the null after the deletion. The refused move to nodes[2]
    // leaves no entry.
    EXPECT_EQ(focused, (std::vector<PNode>{nodes[1], nullptr}));
}

// ---- check states --------------------------------------------------------------------

class Checks : public ::testing::Test
{
protected:
    // The OnChecking handler leaves the new state and the permission flag alone, so it records
    // each question without vetoing it. The type is copied into a node at its initialisation, so
    // changing the field later does not affect that node.
    Checks()
    {
        tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toCheckSupport);
        tree.OnInitNode = [this](TBaseTree *, PNode, PNode n, TNodeInitStates &s) {
            n->CheckType = type;
            if (n == disabled)
                s.include(ivsDisabled);
        };
        tree.OnChecked = [this](TBaseTree *, PNode n) { checked.push_back(n); };
        tree.OnChecking = [this](TBaseTree *, PNode n, TCheckState &, bool &) { asked.push_back(n); };
    }

    TCheckType type = ctTriStateCheckBox;
    PNode disabled = nullptr;
    std::vector<PNode> checked, asked;
    TBaseTree tree;
};

TEST_F(Checks, ParentWithADisabledChildBecomesMixed)
{
    PNode parent = tree.AddChild(nullptr);
    PNode a = tree.AddChild(parent);
    PNode b = tree.AddChild(parent);
    PNode c = tree.AddChild(parent);
    // Can be set only once the node exists, and must be set before the validation below
    // initialises it.
    disabled = c;
    tree.ValidateNode(nullptr, true);
    tree.SetCheckState(parent, csCheckedNormal);
    EXPECT_EQ(a->CheckState, csCheckedNormal);
    EXPECT_EQ(b->CheckState, csCheckedNormal);
    EXPECT_EQ(c->CheckState, csUncheckedNormal);
    // The parent was asked to become checked, but only two of its three children followed, so its
    // own state falls back to mixed.
    EXPECT_EQ(parent->CheckState, csMixedNormal);
    // The flag marks a propagation in progress and must be gone when the call returns.
    EXPECT_FALSE(tree.TreeStates().contains(tsCheckPropagation));
}

TEST_F(Checks, PropagationUpwards)
{
    PNode top = tree.AddChild(nullptr);
    PNode parent = tree.AddChild(top);
    PNode a = tree.AddChild(parent);
    PNode b = tree.AddChild(parent);
    tree.ValidateNode(nullptr, true);
    tree.SetCheckState(a, csCheckedNormal);
    EXPECT_EQ(parent->CheckState, csMixedNormal);
    // The only child of top is mixed, not checked, and that alone makes top mixed: the change
    // climbs through every level.
    EXPECT_EQ(top->CheckState, csMixedNormal);
    tree.SetCheckState(b, csCheckedNormal);
    EXPECT_EQ(parent->CheckState, csCheckedNormal);
    EXPECT_EQ(top->CheckState, csCheckedNormal);
    tree.SetCheckState(a, csUncheckedNormal);
    tree.SetCheckState(b, csUncheckedNormal);
    EXPECT_EQ(parent->CheckState, csUncheckedNormal);
    EXPECT_EQ(top->CheckState, csUncheckedNormal);
    EXPECT_EQ(tree.CheckedCount(), 0u);
}

// Any sequence of checks and unchecks leaves every tri-state parent
// summarising its children: checked when all are, unchecked when none is
// checked or mixed, mixed otherwise.
TEST_F(Checks, RandomChecksKeepParentsSummarisingTheirChildren)
{
    // A fixed seed repeats the same sequence of checks on every run, so a reported step can be
    // reproduced.
    std::mt19937 rng(7);
    tree.SetRootNodeCount(3);
    growRandomly(tree, rng, 40);
    tree.ValidateNode(nullptr, true);
    std::vector<PNode> all;
    for (PNode n = tree.GetFirst(); n; n = tree.GetNext(n))
        all.push_back(n);
    for (int step = 0; step < 300; ++step) {
        // Picks parents as well as leaves, so changes spread both down to children and up to
        // ancestors.
        PNode n = all[rng() % all.size()];
        tree.SetCheckState(n, rng() % 2 ? csCheckedNormal : csUncheckedNormal);
        for (PNode p : all) {
            // A childless node has nothing to summarise; the rule below would find 0 of 0 children
            // checked and demand a checked state.
            if (p->ChildCount == 0)
                continue;
            int checkedChildren = 0;
            bool mixed = false;
            for (PNode c = p->FirstChild; c; c = c->NextSibling) {
                checkedChildren += c->CheckState == csCheckedNormal ? 1 : 0;
                mixed = mixed || c->CheckState == csMixedNormal;
            }
            // With three children, one checked gives mixed. None checked but one mixed also gives
            // mixed, which is why the second case tests both values.
            const TCheckState expected = checkedChildren == int(p->ChildCount) ? csCheckedNormal
                                         : checkedChildren == 0 && !mixed   ? csUncheckedNormal
                                                                            : csMixedNormal;
            ASSERT_EQ(p->CheckState, expected) << "step " << step;
        }
    }
    EXPECT_FALSE(tree.TreeStates().contains(tsCheckPropagation));
}

TEST_F(Checks, ReadOnlyRefusesBeforeAsking)
{
    PNode n = tree.AddChild(nullptr);
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toReadOnly);
    tree.SetCheckState(n, csCheckedNormal);
    EXPECT_EQ(n->CheckState, csUncheckedNormal);
    EXPECT_TRUE(asked.empty());
}

TEST_F(Checks, RadioButtonsUncheckSiblingsSilently)
{
    type = ctRadioButton;
    tree.SetRootNodeCount(3);
    tree.ValidateNode(nullptr, true);
    auto radios = children(tree.RootNode());
    tree.SetCheckState(radios[0], csCheckedNormal);
    // Drops the events of the first check, so the lists below hold only what the switch to
    // radios[2] causes.
    asked.clear();
    checked.clear();
    tree.SetCheckState(radios[2], csCheckedNormal);
    EXPECT_EQ(radios[0]->CheckState, csUncheckedNormal);
    EXPECT_EQ(radios[2]->CheckState, csCheckedNormal);
    // radios[0] loses its check without a question or a report; just the clicked button shows up
    // in both lists.
    EXPECT_EQ(asked, (std::vector<PNode>{radios[2]}));
    EXPECT_EQ(checked, (std::vector<PNode>{radios[2]}));
}

TEST_F(Checks, PendingClickReleasedElsewhereChangesNothing)
{
    type = ctCheckBox;
    PNode n = tree.AddChild(nullptr);
    tree.ValidateNode(n, false);
    ASSERT_TRUE(tree.BeginCheckClick(n, true));
    EXPECT_EQ(n->CheckState, csUncheckedPressed);
    EXPECT_FALSE(tree.BeginCheckClick(n, false)); // one at a time
    // Ends the click begun first, since the second one was refused. The pressed look goes back to
    // unchecked and OnChecked stays silent.
    tree.EndCheckClick(false);
    EXPECT_EQ(n->CheckState, csUncheckedNormal);
    EXPECT_TRUE(checked.empty());
    ASSERT_TRUE(tree.BeginCheckClick(n, false));
    tree.EndCheckClick(true);
    EXPECT_EQ(n->CheckState, csCheckedNormal);
    EXPECT_EQ(checked.size(), 1u);
    // A node deleted while its click is held leaves nothing pending.
    ASSERT_TRUE(tree.BeginCheckClick(n, true));
    tree.DeleteNode(n);
    EXPECT_EQ(tree.CheckNode(), nullptr);
    EXPECT_FALSE(tree.TreeStates().contains(tsMouseCheckPending));
    // The release can still arrive after the node is gone, and then has to cope with a null check
    // node.
    tree.EndCheckClick(true);
}

struct ImageCase
{
    TCheckType type;
    TCheckState state;
    bool enabled;
    int index;
};

class CheckImages : public ::testing::TestWithParam<ImageCase>
{};

TEST_P(CheckImages, IndexOfEachState)
{
    TBaseTree tree;
    const auto &c = GetParam();
    // No node is passed, so the index depends on the type, state and enabled flag of the row
    // alone. A type of ctNone gives -1, meaning no image, even when the state is checked.
    EXPECT_EQ(tree.GetCheckImage(nullptr, c.type, c.state, c.enabled), c.index);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckImages,
    ::testing::Values(ImageCase{ctNone, csCheckedNormal, true, -1},
                      ImageCase{ctCheckBox, csUncheckedNormal, true, 9},
                      ImageCase{ctTriStateCheckBox, csCheckedPressed, true, 15},
                      ImageCase{ctCheckBox, csMixedNormal, false, 20},
                      ImageCase{ctRadioButton, csCheckedNormal, true, 5},
                      ImageCase{ctRadioButton, csUncheckedPressed, false, 4},
                      ImageCase{ctButton, csCheckedNormal, true, 21}));

// A mixed box goes to checked first, and a checked radio button stays checked because a click on
// it cannot clear it. ctNone yields mixed even from checked.
TEST(CheckStates, NextStateTable)
{
    EXPECT_EQ(TBaseTree::DetermineNextCheckState(ctCheckBox, csMixedNormal), csCheckedNormal);
    EXPECT_EQ(TBaseTree::DetermineNextCheckState(ctTriStateCheckBox, csCheckedNormal), csUncheckedNormal);
    EXPECT_EQ(TBaseTree::DetermineNextCheckState(ctRadioButton, csCheckedNormal), csCheckedNormal);
    EXPECT_EQ(TBaseTree::DetermineNextCheckState(ctButton, csCheckedNormal), csUncheckedNormal);
    EXPECT_EQ(TBaseTree::DetermineNextCheckState(ctNone, csCheckedNormal), csMixedNormal);
}

} // namespace
