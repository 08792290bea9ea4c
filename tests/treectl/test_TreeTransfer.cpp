// SPDX-License-Identifier: GPL-3.0-or-later
// Data transfer: the format list, the tree reference and the registry of live
// trees, the lazily rendering data object, cut, copy and paste, and the drag
// image's falloff.
#include "TreeTestUtil.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QtEndian>

#include <memory>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// Trees whose nodes carry a tag that travels with the node stream.
class Transfer : public ::testing::Test
{
protected:
    // The save and load handlers mirror each other: each moves exactly sizeof(int) bytes of the
    // node's tag. If one side changed its size alone, the other would read tags out of step with
    // the stream.
    static void tagged(TBaseTree &tree)
    {
        tree.SetNodeDataSize(int(sizeof(Tagged)));
        tree.OnSaveNode = [](TBaseTree *t, PNode n, QIODevice &s) {
            s.write(reinterpret_cast<const char *>(&t->GetNodeData<Tagged>(n)->tag), sizeof(int));
        };
        tree.OnLoadNode = [](TBaseTree *t, PNode n, QIODevice &s) {
            s.read(reinterpret_cast<char *>(&t->GetNodeData<Tagged>(n)->tag), sizeof(int));
        };
    }
    // Both trees get the same handlers before any node exists, so every node has room for its tag.
    // The source then holds roots 1, 2 and 3 with one child each, 10, 20 and 30, six nodes in all;
    // the target stays empty.
    Transfer()
    {
        tagged(source);
        tagged(target);
        for (int i = 1; i <= 3; ++i)
            addTagged(source, addTagged(source, nullptr, i), 10 * i);
    }
    // The body of a destructor runs before the members are destroyed, so the clipboard is emptied
    // while both trees still exist, and the next test does not start with this one's data.
    ~Transfer() override { QGuiApplication::clipboard()->clear(); }

    TBaseTree source;
    TBaseTree target;
};

TEST(ClipboardFormats, OfferedInPriorityOrderPerTreeClass)
{
    TClipboardFormatList &list = TClipboardFormatList::Instance();
    const QStringList stringFormats = list.EnumerateFormats(&TStringTree::staticMetaObject);
    EXPECT_EQ(stringFormats,
              (QStringList{NodeTreeDataFormat(), u"text/html"_s, u"application/rtf"_s, u"text/rtf"_s,
                           u"text/csv"_s, u"text/plain;charset=utf-8"_s, u"text/plain"_s}));
    // The text formats belong to the string tree classes, so the base class is left with the node
    // stream alone.
    EXPECT_EQ(list.EnumerateFormats(&TBaseTree::staticMetaObject), QStringList{NodeTreeDataFormat()});
    // The filter takes format names, not MIME types, and ignores their case. Its own order does
    // not count: csv is named first here, yet the node stream still leads the result.
    const QStringList allowed{u"csv"_s, u"Node Tree Data"_s};
    EXPECT_EQ(list.EnumerateFormats(&TStringTree::staticMetaObject, &allowed),
              (QStringList{NodeTreeDataFormat(), u"text/csv"_s}));
    QString mime;
    // The lookup also ignores case and returns the class the format is registered for, which is
    // TCustomStringTree although TStringTree offers the format too. The MIME type comes back
    // through the pointer.
    EXPECT_EQ(list.FindFormat(u"rich text format"_s, &mime), &TCustomStringTree::staticMetaObject);
    EXPECT_EQ(mime, u"text/rtf"_s);
    EXPECT_EQ(list.FindFormat(u"Node Tree Reference"_s), nullptr); // answered, never listed

    // A tree keeps only names registered for its class, sorted.
    TBaseTree base;
    // CSV is a known name but not one of the base class, so it is dropped just like the unknown
    // one.
    base.SetClipboardFormats({u"CSV"_s, u"Node Tree Data"_s, u"nonsense"_s});
    EXPECT_EQ(base.ClipboardFormats(), QStringList{u"Node Tree Data"_s});
    TStringTree strings;
    // The two spellings of CSV collapse into one entry in the registered spelling, and sorting
    // puts it before the plain text that was asked for first.
    strings.SetClipboardFormats({u"Plain text"_s, u"CSV"_s, u"nonsense"_s, u"csv"_s});
    EXPECT_EQ(strings.ClipboardFormats(), (QStringList{u"CSV"_s, u"Plain text"_s}));
    EXPECT_EQ(strings.GetNativeClipboardFormats(), (QStringList{u"text/csv"_s, u"text/plain"_s}));
}

TEST_F(Transfer, TheDataObjectRendersAFormatOnlyWhenAsked)
{
    // Counts the handler's runs, to tell the moment a format is offered from the moment its bytes
    // are made.
    int renders = 0;
    source.OnGetUserClipboardFormats = [](TBaseTree *, QStringList &formats) { formats << u"application/x-test"_s; };
    source.OnRenderOLEData = [&](TBaseTree *, const QString &mime, bool forClipboard, QByteArray &data,
                                 bool &handled) {
        ++renders;
        EXPECT_TRUE(forClipboard);
        // Only the test's own type is claimed; for any other type the handler would report that it
        // did not handle the request.
        handled = mime == u"application/x-test"_s;
        data = "rendered";
    };
    source.AddToSelection(source.GetFirst());
    ASSERT_TRUE(source.CopyToClipboard());
    // Asking which formats exist must not render them, so the counter is checked both before and
    // after the hasFormat calls.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(renders, 0);
    EXPECT_TRUE(data->hasFormat(u"application/x-test"_s));
    EXPECT_TRUE(data->hasFormat(NodeTreeReferenceFormat()));
    EXPECT_EQ(renders, 0);
    // Reading the bytes is what triggers the handler, once.
    EXPECT_EQ(data->data(u"application/x-test"_s), QByteArray("rendered"));
    EXPECT_EQ(renders, 1);
    // "Node Tree Data": a little-endian byte count, then the node chunks.
    const QByteArray nodes = data->data(NodeTreeDataFormat());
    ASSERT_GE(nodes.size(), 4);
    // The count leaves out its own four bytes, hence the size minus 4.
    EXPECT_EQ(qFromLittleEndian<uint32_t>(nodes.constData()), uint32_t(nodes.size() - 4));
    // NodeTreeData writes the count as well, so its result can be compared byte for byte with the
    // clipboard's.
    EXPECT_EQ(nodes, source.NodeTreeData({source.GetFirst()}));
}

TEST(StringTreeClipboard, TextFormatsComeFromTheExportsOfTheCopiedNodes)
{
    TStringTree tree;
    const QStringList texts{u"张三"_s, u"李四"_s, u"王五"_s};
    // The text is looked up by the node's absolute index, 0 to 2 here, so the nodes need no data
    // of their own.
    tree.OnGetText = [&](TCustomStringTree *t, PNode n, TColumnIndex, TVSTTextType, QString &s) {
        s = texts[int(t->AbsoluteIndex(n))];
    };
    tree.SetRootNodeCount(3);
    tree.SetClipboardFormats({u"Node Tree Data"_s, u"Plain text"_s, u"HTML Format"_s});
    // The first and the last row are selected and the middle one is not. Its absence from the text
    // below shows that only selected nodes are exported.
    tree.AddToSelection(tree.GetFirst());
    tree.AddToSelection(tree.GetLast());
    // The standard copy action (1) of the window's edit menu.
    ASSERT_TRUE(tree.UpdateAction(1));
    ASSERT_TRUE(tree.ExecuteAction(1));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(data->hasFormat(u"text/html"_s));
    // CSV was left out of the tree's format list, so it is not offered although the class supports
    // it.
    EXPECT_FALSE(data->hasFormat(u"text/csv"_s));
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.contains(u"张三"_s));
    EXPECT_TRUE(text.contains(u"王五"_s));
    EXPECT_FALSE(text.contains(u"李四"_s));
    EXPECT_TRUE(QString::fromUtf8(data->data(u"text/html"_s)).contains(u"王五"_s));
    // Without a format the tree offers, copy and cut are not offered.
    tree.SetClipboardFormats({});
    EXPECT_FALSE(tree.UpdateAction(1));
    // This test has no fixture to clear the clipboard, so it does so itself while the tree is
    // still alive.
    QGuiApplication::clipboard()->clear();
}

TEST_F(Transfer, TheReferenceNamesTheProcessAndALiveTree)
{
    // Held by pointer so that the test can destroy the tree halfway and look at what its reference
    // then leads to.
    auto tree = std::make_unique<TBaseTree>();
    tree->AddToSelection(tree->AddChild(nullptr));
    ASSERT_TRUE(tree->CopyToClipboard());
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    const QByteArray reference = data->data(NodeTreeReferenceFormat());
    // Two little-endian 32-bit numbers: the process id in bytes 0 to 3 and the tree's id in bytes
    // 4 to 7.
    ASSERT_EQ(reference.size(), 8);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(reference.constData()), uint32_t(QCoreApplication::applicationPid()));
    EXPECT_EQ(qFromLittleEndian<uint32_t>(reference.constData() + 4), tree->TreeId());
    EXPECT_EQ(TBaseTree::GetTreeFromDataObject(data), tree.get());
    EXPECT_TRUE(tree->OwnsClipboard());

    // The same reference once the tree is gone: the registry answers "gone".
    QMimeData stale;
    stale.setData(NodeTreeReferenceFormat(), reference);
    // The id has to be read before the reset, as the registry is asked for it once the tree is
    // gone.
    const uint32_t id = tree->TreeId();
    tree.reset();
    EXPECT_EQ(TTreeRegistry::Find(id), nullptr);
    EXPECT_EQ(TBaseTree::GetTreeFromDataObject(&stale), nullptr);
    // Another process's reference is never followed.
    QByteArray foreign = MakeTreeReference(target.TreeId());
    // Only the first four bytes change. The tree id behind them still names a live tree of this
    // process, so the null result can come only from the process check.
    qToLittleEndian<uint32_t>(uint32_t(QCoreApplication::applicationPid()) + 1, foreign.data());
    stale.setData(NodeTreeReferenceFormat(), foreign);
    EXPECT_EQ(TBaseTree::GetTreeFromDataObject(&stale), nullptr);
    // The counterpart: with the right process id the same tree id is resolved, which rules out a
    // bad id as the cause above.
    stale.setData(NodeTreeReferenceFormat(), MakeTreeReference(target.TreeId()));
    EXPECT_EQ(TBaseTree::GetTreeFromDataObject(&stale), &target);
}

// The data object renders on demand and therefore depends on its tree. Once the tree is gone it
// has to return empty bytes instead of reaching for the freed nodes.
TEST_F(Transfer, ADataObjectThatOutlivesItsTreeAnswersNothingOfIt)
{
    auto tree = std::make_unique<TBaseTree>();
    tree->AddToSelection(tree->AddChild(nullptr));
    // A drag's data object, not the clipboard's: nobody flushes it.
    std::unique_ptr<QMimeData> data(tree->DoCreateDataObject(false));
    ASSERT_TRUE(data->hasFormat(NodeTreeDataFormat()));
    tree.reset();
    EXPECT_TRUE(data->data(NodeTreeDataFormat()).isEmpty());
    EXPECT_TRUE(data->data(NodeTreeReferenceFormat()).isEmpty());
    EXPECT_EQ(TBaseTree::GetTreeFromDataObject(data.get()), nullptr);
    // Success here does not mean that nodes arrived: empty data is accepted and adds nothing, as
    // the count below confirms.
    EXPECT_TRUE(target.ProcessOLEData(nullptr, data.get(), nullptr, amAddChildLast, false));
    EXPECT_EQ(target.RootNodeCount(), 0u);
}

TEST_F(Transfer, PastingAfterTheSourceTreeWasFreedCopiesTheFlushedData)
{
    auto tree = std::make_unique<TBaseTree>();
    // The freed tree needs the same save handler as the fixture's trees, or the target's load
    // handler would find no tags in the stream.
    tagged(*tree);
    addTagged(*tree, addTagged(*tree, nullptr, 7), 70);
    tree->AddToSelection(tree->GetFirst());
    ASSERT_TRUE(tree->CutToClipboard());
    // Destroying the tree while it owns the clipboard leaves the node bytes there, already
    // rendered. The tree reference is withdrawn, since it would name a tree that no longer exists.
    tree.reset();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->hasFormat(NodeTreeReferenceFormat()));
    std::vector<TChangeReason> reasons;
    target.OnStructureChange = [&](TBaseTree *, PNode, TChangeReason r) { reasons.push_back(r); };
    ASSERT_TRUE(target.PasteFromClipboard());
    EXPECT_EQ(childTags(target, nullptr), std::vector<int>{7});
    // The child travels with its parent although only the parent was selected.
    EXPECT_EQ(childTags(target, target.GetFirst()), std::vector<int>{70});
    // Bytes without a tree behind them are added nodes.
    EXPECT_EQ(reasons, std::vector<TChangeReason>{crNodeAdded});
    checkInvariants(target);
}

TEST_F(Transfer, CutThenPasteMovesBetweenTrees)
{
    source.AddToSelection(source.GetFirst());
    // GetLast(nullptr) goes down to the very last node, the child 30, so its parent is root 3.
    source.AddToSelection(source.GetLast(nullptr)->Parent);
    ASSERT_TRUE(source.CutToClipboard());
    // Counts the two cut roots, not the children that go with them.
    EXPECT_EQ(source.CutCopyCount(), 2u);
    EXPECT_TRUE(source.TreeStates().contains(tsCutPending));
    ASSERT_TRUE(target.PasteFromClipboard());
    EXPECT_EQ(childTags(target, nullptr), (std::vector<int>{1, 3}));
    EXPECT_EQ(childTags(target, target.GetFirst()), std::vector<int>{10});
    // The nodes are moved, not copied: only root 2 remains in the source, and the pending cut ends
    // with the paste.
    EXPECT_EQ(childTags(source, nullptr), std::vector<int>{2});
    EXPECT_FALSE(source.TreeStates().contains(tsCutPending));
    // The nodes arrive without their cut mark.
    EXPECT_EQ(target.CutCopyCount(), 0u);
    checkInvariants(source);
    checkInvariants(target);
}

// A cut pasted elsewhere leaves its tree only by moving: whatever the paste
// did not take stays where it was, unmarked.
TEST_F(Transfer, CutNodesThatAPasteDoesNotTakeStayInTheirTree)
{
    // Each case puts one obstacle in the way of the paste, either in the source or in the target.
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
    } cases[] = {
        {"the cut offers no node data", [this] { source.SetClipboardFormats({}); }},
        {"the source refuses the move",
         [this] { source.OnNodeMoving = [](TBaseTree *, PNode, PNode, bool &allowed) { allowed = false; }; }},
        {"the paste goes nowhere", [this] { target.SetDefaultPasteMode(amNoWhere); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The trees are shared by all cases, so the previous obstacles are undone first. This must
        // come before arrange, which would otherwise lose its own setting.
        source.SetClipboardFormats({u"Node Tree Data"_s});
        source.OnNodeMoving = nullptr;
        target.SetDefaultPasteMode(amAddChildLast);
        c.arrange();
        source.ClearSelection();
        source.AddToSelection(source.GetFirst());
        ASSERT_TRUE(source.CutToClipboard());
        // The result is left unchecked; what counts is that the source keeps its three roots and
        // the cut ends even though nothing was taken.
        target.PasteFromClipboard();
        EXPECT_EQ(childTags(source, nullptr), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(target.RootNodeCount(), 0u);
        EXPECT_EQ(source.CutCopyCount(), 0u);
        EXPECT_FALSE(source.TreeStates().contains(tsCutPending));
        checkInvariants(source);
    }
}

TEST_F(Transfer, CutThenPasteIntoTheSameTreeMovesAndDeletesNothingLater)
{
    PNode first = source.GetFirst();
    PNode third = source.GetLast(nullptr)->Parent;
    source.AddToSelection(first);
    ASSERT_TRUE(source.CutToClipboard());
    // The focused node receives the paste. By default the pasted node goes behind the children
    // already there, so root 3 ends up with 30 and then 1.
    source.SetFocusedNode(third);
    ASSERT_TRUE(source.PasteFromClipboard());
    EXPECT_EQ(childTags(source, nullptr), (std::vector<int>{2, 3}));
    EXPECT_EQ(childTags(source, third), (std::vector<int>{30, 1}));
    EXPECT_EQ(source.CutCopyCount(), 0u);
    EXPECT_FALSE(source.TreeStates().contains(tsCutPending));
    // Replacing the clipboard afterwards deletes nothing.
    QGuiApplication::clipboard()->setText(u"next"_s);
    // Still the original six nodes. Had the cut remained pending and been completed by deletion
    // now, node 1 and its child would be missing from their new place.
    EXPECT_EQ(source.TotalCount(), 6u);
    checkInvariants(source);
}

TEST_F(Transfer, CopyThenPasteIntoTheSameTreeDuplicatesInOrder)
{
    source.AddToSelection(source.GetFirst());
    source.AddToSelection(source.GetNextSibling(source.GetFirst()));
    ASSERT_TRUE(source.CopyToClipboard());
    std::vector<TChangeReason> reasons;
    source.OnStructureChange = [&](TBaseTree *, PNode, TChangeReason r) { reasons.push_back(r); };
    // Inserting each node separately as the first child would reverse them to 2, 1. The expected
    // 1, 2, 30 shows that the pasted group keeps its order.
    source.SetDefaultPasteMode(amAddChildFirst);
    source.SetFocusedNode(source.GetLast(nullptr)->Parent);
    ASSERT_TRUE(source.PasteFromClipboard());
    EXPECT_EQ(childTags(source, source.GetLast(nullptr)->Parent), (std::vector<int>{1, 2, 30}));
    // Two nodes pasted: one report of several changes.
    EXPECT_EQ(reasons, std::vector<TChangeReason>{crAccumulated});
    // The copy stays pending and marked.
    EXPECT_TRUE(source.TreeStates().contains(tsCopyPending));
    EXPECT_EQ(source.CutCopyCount(), 2u);
    // One node of a live tree pasted is a copied node.
    reasons.clear();
    // Without clearing, the earlier selection would be copied again, and two nodes would once more
    // be reported as accumulated changes.
    source.ClearSelection();
    source.AddToSelection(source.GetFirst());
    ASSERT_TRUE(source.CopyToClipboard());
    ASSERT_TRUE(source.PasteFromClipboard());
    EXPECT_EQ(reasons, std::vector<TChangeReason>{crNodeCopied});
    checkInvariants(source);
}

// Cut nodes stay in their tree until a paste moves them. When another tree takes the clipboard,
// the cut is merely forgotten and unmarked, and the source keeps all six nodes.
TEST_F(Transfer, ANewCopyElsewhereEndsThePendingOne)
{
    source.AddToSelection(source.GetFirst());
    ASSERT_TRUE(source.CutToClipboard());
    target.AddToSelection(addTagged(target, nullptr, 5));
    ASSERT_TRUE(target.CopyToClipboard());
    EXPECT_FALSE(source.TreeStates().contains(tsCutPending));
    EXPECT_EQ(source.CutCopyCount(), 0u);
    EXPECT_FALSE(source.OwnsClipboard());
    EXPECT_TRUE(target.OwnsClipboard());
    EXPECT_EQ(source.TotalCount(), 6u);
}

TEST_F(Transfer, WhatIsRefusedOrReadOnlyChangesNothing)
{
    source.AddToSelection(source.GetFirst());
    ASSERT_TRUE(source.CopyToClipboard());
    // Read-only makes the paste itself fail, whereas the veto further down lets it succeed without
    // adding anything.
    target.TreeOptions().SetMiscOptions(target.MiscOptions() + TNtMiscOptions{toReadOnly});
    EXPECT_FALSE(target.PasteFromClipboard());
    EXPECT_EQ(target.RootNodeCount(), 0u);
    target.TreeOptions().SetMiscOptions(target.MiscOptions() - TNtMiscOptions{toReadOnly});

    int copied = 0;
    // Refuses the node tagged 1, the only root on the clipboard. Nothing is inserted, so the
    // handler that reports finished copies must not run either.
    target.OnNodeCopying = [](TBaseTree *t, PNode n, PNode, bool &allowed) {
        allowed = t->GetNodeData<Tagged>(n)->tag != 1;
    };
    target.OnNodeCopied = [&](TBaseTree *, PNode) { ++copied; };
    EXPECT_TRUE(target.PasteFromClipboard());
    EXPECT_EQ(target.RootNodeCount(), 0u);
    EXPECT_EQ(copied, 0);

    // The effect starts out as a copy and must end as ignored, which tells the caller that the
    // drop took nothing.
    TDropEffect effect{Qt::CopyAction, Qt::CopyAction};
    EXPECT_FALSE(target.ProcessDrop(QGuiApplication::clipboard()->mimeData(), nullptr, effect, amNoWhere));
    EXPECT_EQ(effect.Result, Qt::IgnoreAction);
    checkInvariants(target);
}

TEST_F(Transfer, DamagedNodeDataAddsNoBrokenNodes)
{
    // Roots 1 and 3, each with its child, in that order. The damage below is at the end and so
    // hits only the second root's part.
    QByteArray bytes = source.NodeTreeData({source.GetFirst(), source.GetLast(nullptr)->Parent});
    QMimeData data;
    // Claims more bytes than it holds and ends in the middle of a chunk.
    qToLittleEndian<uint32_t>(uint32_t(bytes.size() + 100), bytes.data());
    // The count now exceeds the node bytes present by 107: 100 added, 4 for the count field
    // itself, 3 cut off.
    bytes.chop(3);
    data.setData(NodeTreeDataFormat(), bytes);
    EXPECT_TRUE(target.ProcessOLEData(nullptr, &data, nullptr, amAddChildLast, false));
    // The intact root 1 is kept, while the incomplete second one leaves no half-read node behind.
    EXPECT_EQ(childTags(target, nullptr), std::vector<int>{1});
    checkInvariants(target);
    // A payload shorter than its count field.
    data.setData(NodeTreeDataFormat(), QByteArray("\x01", 1));
    EXPECT_TRUE(target.ProcessOLEData(nullptr, &data, nullptr, amAddChildLast, false));
    // Root 1 from the first attempt is still the only one.
    EXPECT_EQ(target.RootNodeCount(), 1u);
}

// The count bounds the node stream: what follows it is not read, so a
// producer may pad the block (as global memory blocks are rounded up).
TEST_F(Transfer, NodeDataEndsAtItsByteCount)
{
    // Serves as a ruler: its size tells where root 1 ends in the longer stream, which begins with
    // the same node.
    const QByteArray first = source.NodeTreeData({source.GetFirst()});
    QByteArray bytes = source.NodeTreeData({source.GetFirst(), source.GetLast(nullptr)->Parent});
    ASSERT_GT(bytes.size(), first.size());
    // Writes the shorter count into the longer stream, so the bytes of root 3 lie behind the
    // declared end and must be ignored.
    qToLittleEndian<uint32_t>(uint32_t(first.size() - 4), bytes.data());
    QMimeData data;
    data.setData(NodeTreeDataFormat(), bytes);
    EXPECT_TRUE(target.ProcessOLEData(nullptr, &data, nullptr, amAddChildLast, false));
    EXPECT_EQ(childTags(target, nullptr), std::vector<int>{1});
    // An empty stream adds nothing.
    data.setData(NodeTreeDataFormat(), QByteArray(4, '\0'));
    EXPECT_TRUE(target.ProcessOLEData(nullptr, &data, nullptr, amAddChildLast, false));
    EXPECT_EQ(target.RootNodeCount(), 1u);
    checkInvariants(target);
}

// Data from another program that names a chunk running past its end is
// refused without a word in the program's log: anyone may drop such data.
TEST_F(Transfer, NodeDataClaimingMoreThanItHoldsIsRefusedQuietly)
{
    // A Qt message handler is a plain function pointer, so the lambda cannot capture and needs a
    // static list. As the list outlives the test, it is emptied first in case the test runs again
    // in the same process.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &m) { warnings << m; });
    // Four bytes of count followed by four 32-bit numbers, the 16 bytes announced.
    QByteArray bytes(20, '\0');
    qToLittleEndian<uint32_t>(16, bytes.data());            // 16 bytes of nodes
    qToLittleEndian<int32_t>(1, bytes.data() + 4);          // its anchor chunk
    qToLittleEndian<int32_t>(1000, bytes.data() + 8);       // claims 1000 bytes
    qToLittleEndian<int32_t>(99, bytes.data() + 12);        // a chunk of a kind unknown here
    qToLittleEndian<int32_t>(500, bytes.data() + 16);       // of 500 bytes, none there
    QMimeData data;
    data.setData(NodeTreeDataFormat(), bytes);
    EXPECT_TRUE(target.ProcessOLEData(nullptr, &data, nullptr, amAddChildLast, false));
    // The former handler is put back before the checks, so that the list holds only what reading
    // the data produced.
    qInstallMessageHandler(previous);
    EXPECT_EQ(target.RootNodeCount(), 0u);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    checkInvariants(target);
}

TEST(DragImage, FadesOutFromTheCentreAndDropsTheColourKey)
{
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // One pixel in the key colour at the middle of the top edge, to be told apart from pixels that
    // merely fade.
    image.setPixelColor(50, 0, Qt::white);
    // Both offsets from the centre are divided by the width: at the corner 50/100 and 25/100. That
    // makes the distance 0.559 and the alpha 255 * e^-4.47, about 2.9.
    const QImage faded = TNtDragImage::ApplyAlphaFalloff(image, QColor(Qt::white));
    EXPECT_EQ(qAlpha(faded.pixel(50, 25)), 255);
    // d = sqrt(0.5^2 + 0.25^2) at the corner: round(255 e^(-8 d)) = 3.
    EXPECT_EQ(qAlpha(faded.pixel(0, 0)), 3);
    // Distance alone would leave this pixel visible: 25/100 gives 255 * e^-2, about 35. Alpha 0 is
    // therefore the work of the colour key.
    EXPECT_EQ(qAlpha(faded.pixel(50, 0)), 0);
    // Only the alpha fades; the colour itself keeps its full strength.
    EXPECT_EQ(qBlue(faded.pixel(0, 0)), 255);
    // Without a key every pixel fades by its distance alone.
    EXPECT_GT(qAlpha(TNtDragImage::ApplyAlphaFalloff(image, QColor()).pixel(50, 0)), 0);

    TNtDragImage drag;
    drag.SetColorKey(QColor(Qt::white));
    // With two arguments the point is the hot spot itself. With a pointer position as the third,
    // as in the tests below, it is where the image lies.
    drag.PrepareDrag(image, QPoint(3, 4));
    EXPECT_EQ(drag.HotSpot(), QPoint(3, 4));
    // Shown at the image's transparency (128 of 255).
    EXPECT_EQ(qAlpha(drag.Pixmap().toImage().pixel(50, 25)), 128);
    drag.EndDrag();
    EXPECT_TRUE(drag.Pixmap().isNull());
}

TEST(DragImage, ShownItselfItMovesWithinItsRestriction)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    struct Case
    {
        TNtDragMoveRestriction restriction;
        QPoint swallowed; // a pointer move that leaves the picture where it is
        QPoint moved;     // where the picture goes for the move by (30, -7)
    };
    // The picture starts at (100, 200). The full move leads to (130, 193), and a restriction keeps
    // the other coordinate at its start: y = 200 when horizontal, x = 100 when vertical.
    const Case cases[] = {
        {dmrNone, {0, 0}, {130, 193}},
        {dmrHorizontalOnly, {0, 50}, {130, 200}},
        {dmrVerticalOnly, {50, 0}, {100, 193}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.restriction));
        TNtDragImage drag;
        drag.SetMoveRestriction(c.restriction);
        const QPoint pointer(110, 205);
        drag.PrepareDrag(image, QPoint(100, 200), pointer);
        // Derived from the pointer and the image position: (110, 205) - (100, 200).
        EXPECT_EQ(drag.HotSpot(), QPoint(10, 5));
        // Prepared, not yet shown: nothing moves.
        EXPECT_FALSE(drag.Visible());
        // The same move is accepted once the image is shown, so the refusal here is due to
        // visibility alone.
        EXPECT_FALSE(drag.WillMove(pointer + QPoint(30, -7)));
        drag.ShowDragImage();
        ASSERT_TRUE(drag.Visible());
        EXPECT_EQ(drag.GetDragImageRect(), QRect(100, 200, 40, 20));
        // WillMove only predicts and DragTo acts, and both must give the same answer for the same
        // pointer position.
        EXPECT_FALSE(drag.WillMove(pointer + c.swallowed));
        EXPECT_FALSE(drag.DragTo(pointer + c.swallowed));
        EXPECT_TRUE(drag.DragTo(pointer + c.swallowed, true)); // a forced repaint still counts
        EXPECT_TRUE(drag.WillMove(pointer + QPoint(30, -7)));
        EXPECT_TRUE(drag.DragTo(pointer + QPoint(30, -7)));
        EXPECT_EQ(drag.GetDragImageRect(), QRect(c.moved, QSize(40, 20)));
        // Ending the drag hides the image and empties its rectangle.
        drag.EndDrag();
        EXPECT_FALSE(drag.Visible());
        EXPECT_TRUE(drag.GetDragImageRect().isEmpty());
    }
}

TEST(DragImage, FadeDecidesBetweenFalloffAndEvenTransparency)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(200, 100, 10));
    TNtDragImage drag;
    drag.SetTransparency(140);
    drag.SetPreBlendBias(206); // a signed byte: darker by 50
    // 206 does not fit a signed byte and wraps to 206 - 256 = -50.
    EXPECT_EQ(drag.PreBlendBias(), -50);
    drag.PrepareDrag(image, QPoint(0, 0), QPoint(0, 0));
    const QImage even = drag.Pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // Without fading, the corner and the centre are equally transparent.
    EXPECT_EQ(qAlpha(even.pixel(0, 0)), 140);
    EXPECT_EQ(qAlpha(even.pixel(20, 10)), 140);
    // The bias is added to each channel: 200 - 50 = 150 and 100 - 50 = 50, with a tolerance for
    // rounding. Blue would be 10 - 50 and stops at 0 instead of wrapping round.
    EXPECT_NEAR(qRed(even.pixel(0, 0)), 149, 1);
    EXPECT_NEAR(qGreen(even.pixel(0, 0)), 49, 1);
    EXPECT_EQ(qBlue(even.pixel(0, 0)), 0);
    drag.SetFade(true);
    // The picture is made while preparing, so it is prepared again to take up the new fade
    // setting.
    drag.PrepareDrag(image, QPoint(0, 0), QPoint(0, 0));
    const QImage faded = drag.Pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // The falloff is complete at the centre, which leaves the plain transparency of 140 there. At
    // the corner the distance is again 0.559, so hardly anything remains visible.
    EXPECT_EQ(qAlpha(faded.pixel(20, 10)), 140);
    EXPECT_LT(qAlpha(faded.pixel(0, 0)), 20);
}

} // namespace
