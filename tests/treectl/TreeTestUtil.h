// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "StringTree.h"
#include "TreeControl.h"

#include <gtest/gtest.h>

#include <random>

#include <string>
#include <vector>

namespace vq::test {

// Recomputes every bookkeeping value from the links and compares it with what
// the tree keeps incrementally.
inline void checkInvariants(TBaseTree &tree)
{
    PNode root = tree.RootNode();
    uint32_t visible = 0;
    // Returns the size of the subtree under n, counting n itself, and checks each link and counter
    // on the way back up. A node with two leaf children must have ChildCount 2 and TotalCount 3.
    // It is a std::function because the lambda has to call itself.
    std::function<uint32_t(PNode)> count = [&](PNode n) {
        uint32_t total = 1;
        uint32_t index = 0;
        uint32_t children = 0;
        PNode prev = nullptr;
        for (PNode c = n->FirstChild; c; c = c->NextSibling) {
            EXPECT_EQ(c->Parent, n);
            EXPECT_EQ(c->PrevSibling, prev);
            EXPECT_EQ(c->Index, index++);
            total += count(c);
            ++children;
            prev = c;
        }
        // After the loop prev is the last child reached, or null if there was none, so a childless
        // node must have a null LastChild.
        EXPECT_EQ(n->LastChild, prev);
        EXPECT_EQ(n->ChildCount, children);
        EXPECT_EQ(n->TotalCount, total);
        return total;
    };
    std::function<uint32_t(PNode)> height = [&](PNode n) {
        // A filtered node adds no height of its own, but its children are still measured below.
        // The root is exempt from the filter test.
        uint32_t h = (n != root && tree.GetEffectivelyFiltered(n)) ? 0 : n->NodeHeight;
        uint32_t childHeights = 0;
        for (PNode c = n->FirstChild; c; c = c->NextSibling) {
            // Measured even for a hidden child, so that the heights inside its branch are checked
            // too; only a visible child adds to the sum.
            const uint32_t ch = height(c);
            if (c->States.contains(vsVisible))
                childHeights += ch;
        }
        // Children count only while n is expanded: with rows of 18 pixels, a node with two visible
        // leaves is 18 high collapsed and 54 expanded.
        if (n->States.contains(vsExpanded))
            h += childHeights;
        if (n == root)
            EXPECT_EQ(n->TotalHeight, std::max<uint32_t>(h, tree.DefaultNodeHeight()));
        else
            EXPECT_EQ(n->TotalHeight, h);
        // The stored value goes up rather than h, so a wrong height is reported at its own node
        // and not again at each ancestor.
        return n->TotalHeight;
    };
    // Carries down whether the whole chain of ancestors is expanded and visible. Hidden branches
    // are still walked, but nothing in them can be counted.
    std::function<void(PNode, bool)> countVisible = [&](PNode n, bool shown) {
        for (PNode c = n->FirstChild; c; c = c->NextSibling) {
            const bool childShown = shown && n->States.contains(vsExpanded) && c->States.contains(vsVisible);
            if (childShown && tree.GetEffectivelyVisible(c))
                ++visible;
            countVisible(c, childShown);
        }
    };
    count(root);
    height(root);
    countVisible(root, true);
    EXPECT_EQ(tree.VisibleCount(), visible);

    // The selection store holds exactly the nodes marked selected, and the
    // focus and range anchor point at nodes of this tree.
    int selected = 0;
    // A null focus or anchor is valid and counts as found from the start.
    bool focusFound = !tree.FocusedNode(), anchorFound = !tree.RangeAnchor();
    for (PNode n = tree.GetFirstNoInit(false); n; n = tree.GetNextNoInit(n, false)) {
        int index;
        EXPECT_EQ(tree.FindNodeInSelection(n, index), n->States.contains(vsSelected));
        selected += n->States.contains(vsSelected) ? 1 : 0;
        focusFound = focusFound || n == tree.FocusedNode();
        anchorFound = anchorFound || n == tree.RangeAnchor();
    }
    EXPECT_EQ(tree.SelectedCount(), selected);
    EXPECT_TRUE(focusFound);
    EXPECT_TRUE(anchorFound);
}

// A host that records what the model asks of its widget.
class RecordingHost : public ITreeHost
{
public:
    // The answers come from the public fields, so a test sets handle, width and height itself. By
    // default the model sees no handle and an empty client area.
    bool HandleAllocated() const override { return handle; }
    int ClientWidth() const override { return width; }
    int ClientHeight() const override { return height; }
    void Invalidate() override { ++invalidates; }
    void SetRedraw(bool on) override { redraw.push_back(on); }
    // Starts and stops go into separate lists in call order; stopping a timer does not remove its
    // entry here.
    void StartTimer(TTreeTimer id, int ms) override { timers.push_back({id, ms}); }
    void StopTimer(TTreeTimer id) override { stopped.push_back(id); }
    void ClearClipboard() override { ++clipboardClears; }

    bool handle = false;
    int width = 0;
    int height = 0;
    int invalidates = 0;
    int clipboardClears = 0;
    std::vector<bool> redraw;
    std::vector<std::pair<TTreeTimer, int>> timers;
    std::vector<TTreeTimer> stopped;
};

// Adds `count` nodes, each under a node picked at random from the tree.
inline void growRandomly(TBaseTree &tree, std::mt19937 &rng, int count)
{
    for (int i = 0; i < count; ++i) {
        // Collected again on each pass so that nodes just added can become parents too. The tree
        // must already hold a node, because the pick below takes a remainder by the list's size.
        std::vector<PNode> all;
        for (PNode n = tree.GetFirstNoInit(); n; n = tree.GetNextNoInit(n))
            all.push_back(n);
        tree.AddChild(all[rng() % all.size()]);
    }
}

inline std::vector<PNode> children(PNode node)
{
    // A snapshot in sibling order, so a caller can relink the nodes while going through it.
    std::vector<PNode> result;
    for (PNode c = node->FirstChild; c; c = c->NextSibling)
        result.push_back(c);
    return result;
}

// Gives every node a number in its user data so tests can follow nodes
// through moves, sorts and streams.
struct Tagged
{
    // The tree's node data size must cover a whole Tagged before nodes are added, since the
    // helpers below write straight into that memory.
    int tag;
    int spare[3];
};

inline int tagOf(TBaseTree &tree, PNode node)
{
    return tree.GetNodeData<Tagged>(node)->tag;
}

inline PNode addTagged(TBaseTree &tree, PNode parent, int tag)
{
    PNode node = tree.AddChild(parent);
    tree.GetNodeData<Tagged>(node)->tag = tag;
    return node;
}

inline std::vector<int> childTags(TBaseTree &tree, PNode parent)
{
    std::vector<int> tags;
    // A null parent stands for the top level, as it does for AddChild.
    for (PNode c : children(parent ? parent : tree.RootNode()))
        tags.push_back(tagOf(tree, c));
    return tags;
}

} // namespace vq::test
