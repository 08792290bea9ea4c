// SPDX-License-Identifier: GPL-3.0-or-later
// The receiver lists of the sending pages, used the way the pages use them.
#include "TreeTestUtil.h"

#include "ReceiverRecord.h"

#include <QString>

#include <memory>
#include <new>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// A tree set up with the page's options and handlers. Data first goes into a node's TMyRec;
// OnInitNode later copies the check fields from there into the node, and OnFreeNode ends the
// record's life.
class ReceiverTree : public ::testing::Test
{
protected:
    ReceiverTree()
    {
        rcvtree.TreeOptions().SetAutoOptions(TNtAutoOptions{
            toAutoDropExpand, toAutoExpand, toAutoScroll, toAutoScrollOnExpand, toAutoSort,
            toAutoTristateTracking, toAutoDeleteMovedNodes});
        rcvtree.TreeOptions().SetMiscOptions(TNtMiscOptions{toAcceptOLEDrop, toCheckSupport,
                                                            toFullRepaintOnResize, toInitOnSave,
                                                            toToggleOnDblClick, toWheelPanning,
                                                            toEditOnClick});
        rcvtree.TreeOptions().SetSelectionOptions(
            TNtSelectionOptions{toDisableDrawSelection, toRightClickSelect});
        // Initialisation overwrites the node's check type and state with the record's, so the
        // record must be filled before the node is initialised.
        rcvtree.OnInitNode = [](TBaseTree *t, PNode, PNode n, TNodeInitStates &) {
            auto *rec = t->GetNodeData<TMyRec>(n);
            n->CheckType = TCheckType(rec->CheckType);
            n->CheckState = TCheckState(rec->CheckState);
        };
        rcvtree.OnFreeNode = [this](TBaseTree *t, PNode n) {
            // The record was built by placement new in memory the tree owns, so its destructor is
            // called by hand to release the two strings.
            t->GetNodeData<TMyRec>(n)->~TMyRec();
            ++freed;
        };
        rcvtree.OnGetText = [](TCustomStringTree *t, PNode n, TColumnIndex, TVSTTextType, QString &s) {
            s = t->GetNodeData<TMyRec>(n)->Text;
        };
    }

    // What the page does for every receiver.
    PNode addReceiver(PNode parent, const QString &name, const QString &number)
    {
        // Repeated for each receiver, also when the tree already has nodes; this relies on an
        // unchanged size leaving them alone.
        rcvtree.SetNodeDataSize(int(sizeof(TMyRec)));
        PNode node = rcvtree.AddChild(parent);
        auto *rec = new (rcvtree.GetNodeData(node)) TMyRec{};
        rec->Text = name;
        rec->Id = number;
        // Set in the record and not in the node: OnInitNode carries it over.
        rec->CheckType = ctTriStateCheckBox;
        return node;
    }

    // A linear search in tree order, so the first of several equal numbers wins. The match is
    // checked, selected and made reachable by expanding its ancestors; without a match nothing of
    // this happens and the result is null.
    PNode findNumber(const QString &number)
    {
        for (PNode n = rcvtree.GetFirst(); n; n = rcvtree.GetNext(n)) {
            if (rcvtree.GetNodeData<TMyRec>(n)->Id == number) {
                // Written straight to the field, not through SetCheckState.
                n->CheckState = csCheckedNormal;
                rcvtree.SetSelected(n, true);
                // Climbs from the parent and stops before the root node, which is not a row of the
                // list.
                for (PNode p = n->Parent; p != rcvtree.RootNode(); p = p->Parent)
                    rcvtree.SetExpanded(p, true);
                return n;
            }
        }
        return nullptr;
    }

    // The base does not fit in 32 bits, hence the LL. number(11) gives "13800000011".
    static QString number(int i) { return QString::number(13800000000LL + i); }

    // Declared before the tree so that it outlives it: the tree's destruction still calls
    // OnFreeNode, which counts here.
    int freed = 0;
    TStringTree rcvtree;
};

TEST_F(ReceiverTree, HundredThousandReceiversInOneBracket)
{
    constexpr int count = 100000;
    rcvtree.BeginUpdate();
    for (int i = 0; i < count; ++i)
        addReceiver(nullptr, u"收件人%1"_s.arg(i), number(i));
    rcvtree.EndUpdate();
    EXPECT_EQ(rcvtree.RootNodeCount(), uint32_t(count));
    EXPECT_EQ(rcvtree.VisibleCount(), uint32_t(count));

    // Auto sort without a compare handler keeps the order of addition.
    int i = 0;
    // One flag for the whole walk, so a broken order gives one failure and not up to 100,000.
    bool inOrder = true;
    for (PNode n = rcvtree.GetFirst(); n; n = rcvtree.GetNext(n), ++i)
        inOrder = inOrder && rcvtree.GetNodeData<TMyRec>(n)->Id == number(i) && n->Index == uint32_t(i);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(i, count);
    EXPECT_EQ(rcvtree.Text(rcvtree.GetFirst()), u"收件人0"_s);
    // Shows that the check type travelled from the record to the node through OnInitNode.
    EXPECT_EQ(rcvtree.RootNode()->FirstChild->CheckType, ctTriStateCheckBox);
    rcvtree.Clear();
    EXPECT_EQ(freed, count);
}

TEST_F(ReceiverTree, FindSelectAndRemove)
{
    rcvtree.BeginUpdate();
    for (int i = 0; i < 3; ++i)
        addReceiver(nullptr, u"单个%1"_s.arg(i), number(i));
    PNode group = addReceiver(nullptr, u"同事(3)"_s, u"0"_s);
    for (int i = 10; i < 13; ++i)
        addReceiver(group, u"同事%1"_s.arg(i), number(i));
    rcvtree.EndUpdate();
    checkInvariants(rcvtree);

    PNode found = findNumber(number(11));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Parent, group);
    EXPECT_EQ(found->CheckState, csCheckedNormal);
    EXPECT_TRUE(rcvtree.Selected(found));
    EXPECT_TRUE(rcvtree.Expanded(group));
    // Three single receivers, the group and its three members; the members count because
    // findNumber expanded the group.
    EXPECT_EQ(rcvtree.VisibleCount(), 7u);

    // Only one receiver is selected at a time on the page.
    PNode other = findNumber(number(1));
    // The second search selects without clearing anything itself; the tree drops the earlier
    // selection because the options do not include multiple selection.
    EXPECT_FALSE(rcvtree.Selected(found));
    EXPECT_EQ(rcvtree.GetFirstSelected(), other);

    PNode removed = rcvtree.GetFirstSelected();
    // Fetched before the deletion, while removed can still be read. It is the third top-level
    // node, so its index must drop from 2 to 1.
    PNode following = removed->NextSibling;
    rcvtree.DeleteNode(removed, true);
    EXPECT_EQ(following->Index, 1u);
    EXPECT_EQ(rcvtree.GetFirstSelected(), nullptr);
    EXPECT_EQ(freed, 1);
    checkInvariants(rcvtree);
}

TEST_F(ReceiverTree, GroupCheckStatesFollowTheirMembers)
{
    // Added one by one outside a bracket: the automatic sort after each
    // addition must leave the new node for OnInitNode to see it filled.
    PNode group = addReceiver(nullptr, u"组"_s, u"0"_s);
    PNode a = addReceiver(group, u"a"_s, number(1));
    PNode b = addReceiver(group, u"b"_s, number(2));
    // Initialises the whole tree first. A node initialised after the check calls below would get
    // its state reset from the record, where it is still 0.
    rcvtree.ValidateNode(nullptr, true);
    rcvtree.SetCheckState(a, csCheckedNormal);
    // One of two members checked makes the group mixed; checking the group then reaches down to b
    // as well.
    EXPECT_EQ(group->CheckState, csMixedNormal);
    rcvtree.SetCheckState(group, csCheckedNormal);
    EXPECT_EQ(b->CheckState, csCheckedNormal);
    // The group and both members.
    EXPECT_EQ(rcvtree.CheckedCount(), 3u);
}

TEST(ReceiverRelease, NeverInitialisedReceiversAreReleasedToo)
{
    // No auto sort: nothing initialises these nodes before the tree goes, yet
    // the strings the page put into them must be released.
    int released = 0;
    // Held by pointer so that the test can destroy the tree before it reads the counter.
    auto tree = std::make_unique<TStringTree>();
    tree->OnFreeNode = [&](TBaseTree *t, PNode n) {
        t->GetNodeData<TMyRec>(n)->~TMyRec();
        ++released;
    };
    tree->SetNodeDataSize(int(sizeof(TMyRec)));
    tree->BeginUpdate();
    for (int i = 0; i < 50; ++i) {
        PNode n = tree->AddChild(nullptr);
        new (tree->GetNodeData(n)) TMyRec{u"一个相当长的名字，不适合短字符串优化"_s, 0, QString::number(i), 0, 0};
    }
    tree->EndUpdate();
    // Confirms the case under test. The node is reached through the links because GetFirst would
    // initialise it.
    EXPECT_FALSE(tree->RootNode()->FirstChild->States.contains(vsInitialized));
    tree.reset();
    EXPECT_EQ(released, 50);
}

TEST_F(ReceiverTree, SettingTheSameDataSizeKeepsTheList)
{
    // The second call sets the data size again while the first node exists; a tree that started
    // over would show one node and a release.
    addReceiver(nullptr, u"a"_s, number(1));
    addReceiver(nullptr, u"b"_s, number(2));
    EXPECT_EQ(rcvtree.RootNodeCount(), 2u);
    EXPECT_EQ(freed, 0);
}

} // namespace
