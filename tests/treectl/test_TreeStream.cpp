// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeTestUtil.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QFile>
#include <QtEndian>

#include "TestProgramFolder.h"

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// Pins the binary format in which trees are saved, loaded, appended and put on the clipboard. Some
// tests save a tree and compare bytes or load them into another tree; others assemble streams by
// hand from small helpers for headers, leaves and little-endian integers, to reach old versions
// and damaged data. Node and base chunks start with a type and a size of four bytes each, and
// children are nested inside their parent's base chunk, so the sizes must add up. Failed loads are
// also checked for leaving a usable tree with no update still open. The clipboard test replaces
// whatever the clipboard held.
QByteArray save(TBaseTree &tree, PNode node = nullptr)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    tree.SaveToStream(buffer, node);
    return buffer.data();
}

// The data is set before opening because QBuffer ignores setData while open. Errors thrown by the
// load pass through to the test.
void load(TBaseTree &tree, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    tree.LoadFromStream(buffer);
}

// Converts first and then copies the four bytes, so the expected streams are the same on any host.
// For example, le32(-8) gives F8 FF FF FF.
QByteArray le32(int32_t v)
{
    v = qToLittleEndian(v);
    return QByteArray(reinterpret_cast<const char *>(&v), 4);
}

TEST(TreeStream, EmptyTreeIsSixteenBytes)
{
    TBaseTree tree;
    // Twelve fixed bytes followed by a node count of zero, the same bytes that header(0) builds.
    EXPECT_EQ(save(tree), QByteArray::fromHex("45205600540002002000462000000000"));

    int copied = 0, loaded = 0;
    tree.OnNodeCopied = [&](TBaseTree *, PNode n) {
        EXPECT_EQ(n, nullptr);
        ++copied;
    };
    tree.OnLoadTree = [&](TBaseTree *, QIODevice &) { ++loaded; };
    load(tree, save(tree));
    EXPECT_EQ(tree.RootNodeCount(), 0u);
    // An empty load still reports once, with a null node because nothing was added.
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(loaded, 1);
}

TEST(TreeStream, OneInitialisedLeafIsFortyNineBytes)
{
    TBaseTree tree;
    tree.AddChild(nullptr);
    tree.TotalCount(); // initialise
    const QByteArray bytes = save(tree);
    // 16 bytes of header and count, 8 for the node chunk's type and size, 8 for those of the base
    // chunk, and a 17-byte body. The node chunk's size of 25 covers the base chunk with its own 8
    // bytes.
    ASSERT_EQ(bytes.size(), 49);
    EXPECT_EQ(bytes.mid(12, 4), le32(1));                                // node count
    EXPECT_EQ(bytes.mid(16, 8), le32(1) + le32(25));                     // node chunk
    EXPECT_EQ(bytes.mid(24, 8), le32(2) + le32(17));                     // base chunk
    // The body starts with the child count and the node height and continues with two state bytes:
    // 4 + 4 + 2 + 3 + 4 = 17.
    EXPECT_EQ(bytes.mid(32, 17), le32(0) + le32(18) + QByteArray::fromHex("8100") // states
                                     + QByteArray::fromHex("320000") + le32(0));
}

TEST(TreeStream, RoundTripKeepsStructureStatesAndUserData)
{
    TBaseTree source;
    source.SetNodeDataSize(int(sizeof(Tagged)));
    // Accepts a null node and writes nothing for it, so the user data consists of four bytes per
    // real node.
    source.OnSaveNode = [](TBaseTree *t, PNode n, QIODevice &s) {
        if (n)
            s.write(reinterpret_cast<const char *>(&t->GetNodeData<Tagged>(n)->tag), sizeof(int));
    };
    PNode a = addTagged(source, nullptr, 1);
    addTagged(source, a, 11);
    PNode b = addTagged(source, a, 12);
    addTagged(source, nullptr, 2);
    source.SetExpanded(a, true);
    b->CheckType = ctCheckBox;
    b->CheckState = csCheckedNormal;
    source.ValidateNode(nullptr, true);
    const QByteArray bytes = save(source);

    TBaseTree target;
    target.SetNodeDataSize(int(sizeof(Tagged)));
    int partial = 0;
    target.OnLoadNode = [&](TBaseTree *t, PNode n, QIODevice &s) {
        // Reads less than the chunk holds: the following chunks stay intact.
        s.read(reinterpret_cast<char *>(&t->GetNodeData<Tagged>(n)->tag), 2);
        ++partial;
    };
    addTagged(target, nullptr, 99); // replaced by the load
    load(target, bytes);
    // One call for each of the four saved nodes, nested ones included.
    EXPECT_EQ(partial, 4);
    ASSERT_EQ(target.RootNodeCount(), 2u);
    PNode la = target.RootNode()->FirstChild;
    EXPECT_EQ(childTags(target, nullptr), (std::vector<int>{1, 2}));
    EXPECT_EQ(childTags(target, la), (std::vector<int>{11, 12}));
    EXPECT_TRUE(target.Expanded(la));
    EXPECT_EQ(la->LastChild->CheckState, csCheckedNormal);
    EXPECT_EQ(la->LastChild->CheckType, ctCheckBox);
    // Tags 1, 11, 12 and 2 all count as visible because the expanded state of the first node came
    // back too.
    EXPECT_EQ(target.VisibleCount(), 4u);
    checkInvariants(target);
    // The handler works on the tree it is given and captures nothing, so both trees can share it.
    // Equal bytes then cover fields that the checks above do not name.
    target.OnSaveNode = source.OnSaveNode;
    EXPECT_EQ(save(target), bytes);
}

TEST(TreeStream, StringTreeCaptionsAndFiles)
{
    TestProgramFolder folder;
    TStringTree source;
    source.OnGetText = [](TCustomStringTree *, PNode n, TColumnIndex, TVSTTextType, QString &t) {
        t = u"收件人 %1"_s.arg(n->Index);
    };
    source.SetRootNodeCount(2);
    source.TotalCount();
    const QString file = folder.file(u"tree.bin"_s);
    source.SaveToFile(file);
    // Each caption has five UTF-16 units, hence 10 bytes, in a chunk with its own 8 bytes of type
    // and size. That makes 51 bytes per node and 16 + 102 = 118 for the file.
    EXPECT_EQ(QFile(file).size(), 16 + 2 * (8 + 25 + 8 + 2 * 5));

    TStringTree target;
    QStringList texts;
    // Captions read from the file arrive through this event, once per node and in stream order.
    target.OnNewText = [&](TCustomStringTree *, PNode, TColumnIndex, const QString &t) { texts << t; };
    target.LoadFromFile(file);
    EXPECT_EQ(texts, (QStringList{u"收件人 0"_s, u"收件人 1"_s}));
}

TEST(TreeStream, SavingWithoutInitOnSaveKeepsChildrenOnDemand)
{
    TBaseTree tree;
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() - toInitOnSave);
    tree.OnInitNode = [](TBaseTree *, PNode, PNode, TNodeInitStates &s) { s.include(ivsHasChildren); };
    tree.OnInitChildren = [](TBaseTree *, PNode, uint32_t &c) { c = 2; };
    PNode n = tree.AddChild(nullptr);
    tree.ValidateNode(n, false);
    tree.SetChildCount(n, 0);
    // Set by hand after the count went to 0, which gives a node that announces children but has
    // none yet.
    n->States.include(vsHasChildren);
    TBaseTree copy;
    // The copy gets no OnInitNode handler, so no handler of its own can supply the children flag
    // found after the load.
    copy.OnInitChildren = tree.OnInitChildren;
    load(copy, save(tree));
    PNode loaded = copy.RootNode()->FirstChild;
    EXPECT_EQ(loaded->ChildCount, 0u);
    EXPECT_TRUE(loaded->States.contains(vsHasChildren));
    // Expanding is what asks for the children: OnInitChildren then raises the count from 0 to 2.
    copy.SetExpanded(loaded, true);
    EXPECT_EQ(loaded->ChildCount, 2u);
}

TEST(TreeStream, VersionOneStreamsLoad)
{
    TBaseTree tree;
    tree.TreeOptions().SetSelectionOptions(TNtSelectionOptions{toMultiSelect});
    // Version 1 has no node count after its 12 bytes, yet both nodes must be found. The seventh
    // byte is 01 here and 02 in the current format.
    QByteArray v1 = QByteArray::fromHex("452056005400010020004620");
    // The body has 12 bytes instead of 17: a single state byte, and no four-byte field at the end.
    // The node chunk's size is therefore 8 + 12 = 20.
    auto node = [](uint8_t states) {
        return le32(1) + le32(8 + 12) + le32(2) + le32(12) + le32(0) + le32(20)
               + QByteArray(1, char(states)) + QByteArray::fromHex("320000");
    };
    // The two nodes differ in bit 0x80 alone, and just the second one has to come back selected.
    v1 += node(0x01) + node(0x81);
    load(tree, v1);
    ASSERT_EQ(tree.RootNodeCount(), 2u);
    PNode first = tree.RootNode()->FirstChild;
    EXPECT_TRUE(first->States.contains(vsVisible));
    EXPECT_FALSE(first->States.contains(vsSelected));
    EXPECT_TRUE(first->NextSibling->States.contains(vsSelected));
    EXPECT_EQ(tree.SelectedCount(), 1);
    EXPECT_EQ(first->NodeHeight, 20u);
    checkInvariants(tree);

    TBaseTree single; // without multi-selection nothing stays selected
    load(single, v1);
    EXPECT_EQ(single.SelectedCount(), 0);
    // The flag is removed from the node as well as from the count, so the two agree.
    EXPECT_FALSE(single.RootNode()->LastChild->States.contains(vsSelected));
}

struct StreamError
{
    const char *name;
    QByteArray bytes;
    int helpContext; // 0: the stream's read error
    const char *text;
    // True for failures in the header, which are found before the old nodes are dropped. Errors
    // inside the nodes come later, when the old content is already gone.
    bool keepsOldNodes;
};

QByteArray header(int count)
{
    return QByteArray::fromHex("452056005400020020004620") + le32(count);
}

// Builds a childless node of 33 bytes, 8 + 8 + 17, with the same chunk sizes a saved leaf has.
QByteArray leaf()
{
    return le32(1) + le32(25) + le32(2) + le32(17) + le32(0) + le32(18)
           + QByteArray::fromHex("8000320000") + le32(0);
}

class StreamErrors : public ::testing::TestWithParam<StreamError>
{};

TEST_P(StreamErrors, GiveTheirTextAndCode)
{
    const StreamError &c = GetParam();
    TBaseTree tree;
    // Gives the tree content to lose, so that a refused header can be told apart from a load that
    // cleared it.
    tree.SetRootNodeCount(3);
    try {
        load(tree, c.bytes);
        FAIL() << c.name;
    } catch (const ETreeError &e) {
        EXPECT_EQ(e.HelpContext(), c.helpContext) << c.name;
        EXPECT_STREQ(e.what(), c.text) << c.name;
    } catch (const EStreamReadError &e) {
        // This exception has no help code, so it is acceptable only for rows that expect 0.
        EXPECT_EQ(c.helpContext, 0) << c.name;
        EXPECT_STREQ(e.what(), c.text) << c.name;
    }
    if (c.keepsOldNodes) {
        EXPECT_EQ(tree.RootNodeCount(), 3u) << c.name; // a wrong file does not wipe the tree
    }
    // The update begun by the load has to be closed on the error path too, or the tree would stay
    // locked.
    EXPECT_EQ(tree.UpdateCount(), 0u);
    checkInvariants(tree);
}

const char *const shortText = "Unable to load tree structure, not enough data available.";
const char *const corrupt = "Stream data corrupt. Unexpected data after node's end position.";

// The sizes decide each case. Under "extra data" the node claims 27 bytes while its base chunk
// takes 25, leaving 2 over; the 8 zero bytes behind it keep a further chunk header readable.
// "overlong chunk" claims 100 bytes inside a node of 8. "truncated" promises two nodes but cuts
// the second after 20 of its 33 bytes, so the stream simply ends. "children beyond the chunk"
// claims a million children although the base chunk has no bytes left for them.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamErrors,
    ::testing::Values(
        StreamError{"short", QByteArray::fromHex("45205600"), 2004, shortText, true},
        StreamError{"no count", QByteArray::fromHex("452056005400020020004620"), 2004, shortText, true},
        StreamError{"format", QByteArray::fromHex("45215600540002002000462000000000"), 2002,
                    "Unable to load tree structure, the format is wrong.", true},
        StreamError{"version", QByteArray::fromHex("45205600540003002000462000000000"), 2003,
                    "Unable to load tree structure, the version is unknown.", true},
        StreamError{"anchor", header(1) + le32(2) + le32(0), 2005,
                    "Stream data corrupt. A node's anchor chunk is missing.", false},
        StreamError{"negative node size", header(1) + le32(1) + le32(-8), 2006, corrupt, false},
        StreamError{"negative chunk size", header(1) + le32(1) + le32(8) + le32(7) + le32(-16), 2006,
                    corrupt, false},
        StreamError{"overlong chunk", header(1) + le32(1) + le32(8) + le32(7) + le32(100), 2006,
                    corrupt, false},
        StreamError{"extra data", header(1) + le32(1) + le32(27) + le32(2) + le32(17) + le32(0)
                                      + le32(18) + QByteArray::fromHex("8000320000") + le32(0)
                                      + QByteArray(8, '\0'),
                    2006, corrupt, false},
        StreamError{"truncated", header(2) + leaf() + leaf().left(20), 0, "Stream read error.", false},
        StreamError{"children beyond the chunk",
                    header(1) + le32(1) + le32(25) + le32(2) + le32(17) + le32(1000000) + le32(18)
                        + QByteArray::fromHex("8000320000") + le32(0),
                    2006, corrupt, false}));

TEST(TreeStream, NodesReadBeforeAnErrorStayConsistent)
{
    TBaseTree tree;
    try {
        // Three nodes are promised, but after two leaves only 4 of the 8 bytes of a chunk's type
        // and size follow, so the read fails at the third.
        load(tree, header(3) + leaf() + leaf() + le32(3));
    } catch (const EStreamReadError &) {
    }
    EXPECT_EQ(tree.RootNodeCount(), 3u); // the third is the empty node the error left
    checkInvariants(tree);
}

// A stream whose nodes nest deeper than any real tree is refused with a
// clear error instead of running the reader out of stack.
TEST(TreeStream, NestingBeyondAnyRealTreeIsRefused)
{
    constexpr int levels = 100000;
    QByteArray nested;
    nested.reserve(levels * 33 + 16);
    for (int level = 0; level < levels; ++level) {
        // Bytes taken by all deeper levels, at 33 each: 0 for the innermost node and 99999 * 33 =
        // 3299967 for the outermost. Both chunk sizes grow by it because a child lies within its
        // parent's chunks.
        const int inner = (levels - 1 - level) * 33;
        nested += le32(1) + le32(25 + inner) + le32(2) + le32(17 + inner)
                  + le32(level + 1 < levels ? 1 : 0) + le32(18) + QByteArray::fromHex("8100320000")
                  + le32(0);
    }
    TBaseTree tree;
    try {
        load(tree, header(1) + nested);
        FAIL();
    } catch (const ETreeError &e) {
        EXPECT_EQ(e.HelpContext(), 2006);
        EXPECT_STREQ(e.what(), "Stream data corrupt. The nodes are nested too deeply.");
    }
    EXPECT_EQ(tree.UpdateCount(), 0u);
    EXPECT_EQ(tree.RootNodeCount(), 1u);
    // The nodes read before the refusal may form a deep chain, and clearing must remove it
    // completely. The root counts itself, so 1 means empty.
    tree.Clear();
    EXPECT_EQ(tree.RootNode()->TotalCount, 1u);

    // A tree of a thousand levels still loads.
    TBaseTree source;
    PNode run = nullptr;
    for (int level = 0; level < 1000; ++level)
        run = source.AddChild(run);
    source.FullExpand();
    load(tree, save(source));
    EXPECT_EQ(tree.RootNode()->TotalCount, 1001u);
    checkInvariants(tree);
}

TEST(TreeStream, AddFromStreamAppendsUnderATarget)
{
    TBaseTree tree;
    PNode target = tree.AddChild(nullptr);
    QBuffer buffer;
    buffer.setData(header(2) + leaf() + leaf());
    buffer.open(QIODevice::ReadOnly);
    PNode reported = nullptr;
    tree.OnNodeCopied = [&](TBaseTree *, PNode n) { reported = n; };
    tree.AddFromStream(buffer, target);
    EXPECT_EQ(target->ChildCount, 2u);
    // The report names the node that received the new children, not the children themselves.
    EXPECT_EQ(reported, target);
    checkInvariants(tree);
    QBuffer shortBuffer;
    shortBuffer.setData(QByteArray("E "));
    shortBuffer.open(QIODevice::ReadOnly);
    // Here a cut header is a plain read error, whereas LoadFromStream turns it into a tree error
    // with code 2004.
    EXPECT_THROW(tree.AddFromStream(shortBuffer, nullptr), EStreamReadError);
}

} // namespace

namespace {

TEST(TreeClipboard, CopyThenPasteBetweenTwoTreesGivesEqualContent)
{
    TStringTree source, target;
    source.SetRootNodeCount(2);
    source.SetChildCount(source.GetFirst(), 3);
    source.SetChildCount(source.GetFirst()->LastChild, 2);
    EXPECT_FALSE(source.CopyToClipboard()); // nothing selected
    source.TreeOptions().SetSelectionOptions(source.SelectionOptions() + TNtSelectionOptions{toMultiSelect});
    source.SelectAll(false);
    ASSERT_TRUE(source.CopyToClipboard());
    // The payload: a little-endian byte count, then the node chunks.
    const QByteArray data = QGuiApplication::clipboard()->mimeData()->data(TBaseTree::NodeTreeDataMimeType());
    ASSERT_GE(data.size(), 4);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(data.constData()), uint32_t(data.size() - 4));
    // The payload consists of the two top nodes one after the other, with descendants inside their
    // ancestor's chunk. NodeTreeData starts with a byte count as well, so its first four bytes are
    // skipped before comparing.
    EXPECT_EQ(data.mid(4), source.NodeTreeData({source.GetFirst()}).mid(4)
                               + source.NodeTreeData({source.GetFirst()->NextSibling}).mid(4));
    std::vector<TChangeReason> reasons;
    target.OnStructureChange = [&](TBaseTree *, PNode, TChangeReason r) { reasons.push_back(r); };
    ASSERT_TRUE(target.PasteFromClipboard());
    // Two nodes came: one report of several changes.
    EXPECT_EQ(reasons, std::vector<TChangeReason>{crAccumulated});
    QByteArray a, b;
    QBuffer ba(&a), bb(&b);
    ba.open(QIODevice::WriteOnly);
    bb.open(QIODevice::WriteOnly);
    source.ClearSelection(); // selection is part of the stream, not of the content
    source.SaveToStream(ba);
    target.SaveToStream(bb);
    EXPECT_EQ(a, b);
    EXPECT_EQ(target.TotalCount(), source.TotalCount());
    // Foreign clipboard content pastes nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("text"));
    EXPECT_FALSE(target.PasteFromClipboard());
}

} // namespace
