// SPDX-License-Identifier: GPL-3.0-or-later
#include "TreeControl.h"
#include "TreeStreamIO.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QFile>
#include <QtEndian>

namespace vq {

namespace {

// Writes a tree's nodes to a byte stream of nested, sized chunks and rebuilds nodes from one. A
// node chunk holds a base chunk, whose body ends with the child nodes' own chunks, and then an
// optional user chunk filled by the application's handler. Writing recurses through WriteNode and
// WriteChunks, and sizes are patched in afterwards. Reading checks the header first, connects a
// new node to its parent, lets ReadNode and ReadChunk fill it recursively, and finally repairs
// totals, visible count and selection in InternalAddFromStream. The clipboard form reuses the same
// node chunks without the file header.
constexpr int StreamVersion = 2;
constexpr int NodeChunk = 1;
constexpr int BaseChunk = 2;
constexpr int UserChunk = 4;
// Bytes of a base chunk before its child nodes. Version 1: 4 + 4 + four single bytes = 12. Version
// 2: 4 + 4 + 2 + 1 + 1 + 1 + 4 = 17, matching the puts in WriteChunks one for one.
constexpr qint64 BaseBodyV1 = 12;
constexpr qint64 BaseBodyV2 = 17;
// Element 3 is only a placeholder: writeIdentifier puts the version there and readHeader leaves it
// out of the comparison.
constexpr uint16_t Identifier[6] = {0x2045, 0x0056, 0x0054, 0, 0x0020, 0x2046};
// Reading, counting and freeing nodes recurse once per level, so a stream may
// not nest deeper than the stack safely allows; no real tree comes near it.
constexpr int MaxReadDepth = 1000;

// States that describe a moment, not the node; never written and never
// taken from a stream.
constexpr TNodeStates TransientStates{vsChecking, vsCutOrCopy,      vsDeleting, vsInitialUserData,
                                      vsHeightMeasured, vsClearing, vsToggling};

// Callers name T explicitly because it fixes the field's width in the stream; the byte order is
// little-endian on every host.
template <typename T>
void put(QIODevice &stream, T value)
{
    const T le = qToLittleEndian(value);
    stream.write(reinterpret_cast<const char *>(&le), sizeof(le));
}

QByteArray readExact(QIODevice &stream, qint64 size)
{
    return streamio::getBytes(stream, size);
}

// There is no bounds check here, so the caller must already hold at least offset + sizeof(T)
// bytes.
template <typename T>
T get(const QByteArray &data, qsizetype offset)
{
    return qFromLittleEndian<T>(data.constData() + offset);
}

void writeIdentifier(QIODevice &stream)
{
    for (int i = 0; i < 6; ++i)
        put<uint16_t>(stream, i == 3 ? uint16_t(StreamVersion) : Identifier[i]);
}

// Reads and checks the header before anything of the tree is touched.
// Returns the version and, for version 2, the node count.
int readHeader(QIODevice &stream, bool shortIsFormatError, int64_t &count)
{
    QByteArray id = stream.read(12);
    if (id.size() < 12) {
        // The flag chooses the error for a short header: LoadFromStream asks for the tree's own
        // format error, AddFromStream for a plain read error.
        if (shortIsFormatError)
            throw ETreeError("Unable to load tree structure, not enough data available.", 2004);
        throw EStreamReadError();
    }
    for (int i : {0, 1, 2, 5}) {
        if (get<uint16_t>(id, i * 2) != Identifier[i])
            throw ETreeError("Unable to load tree structure, the format is wrong.", 2002);
    }
    // The version is the fourth 16-bit word, so it starts at byte 6.
    const int version = get<uint16_t>(id, 6);
    if (version > StreamVersion || version < 1)
        throw ETreeError("Unable to load tree structure, the version is unknown.", 2003);
    // Stays -1 for version 1, which stores no count. The 64-bit type keeps that mark apart from
    // the whole unsigned 32-bit range.
    count = -1;
    if (version >= 2) {
        QByteArray n = stream.read(4);
        if (n.size() < 4) {
            if (shortIsFormatError)
                throw ETreeError("Unable to load tree structure, not enough data available.", 2004);
            throw EStreamReadError();
        }
        count = get<uint32_t>(n, 0);
    }
    return version;
}

[[noreturn]] void unexpectedData()
{
    throw ETreeError("Stream data corrupt. Unexpected data after node's end position.", 2006);
}

[[noreturn]] void anchorMissing()
{
    throw ETreeError("Stream data corrupt. A node's anchor chunk is missing.", 2005);
}

// Reads a node chunk's header; returns the size of its body.
int32_t readAnchor(QIODevice &stream)
{
    const QByteArray header = readExact(stream, 8);
    if (get<int32_t>(header, 0) != NodeChunk)
        anchorMissing();
    const int32_t size = get<int32_t>(header, 4);
    // A negative size would put the node's end before its start, so it is refused before any
    // caller adds it to a position.
    if (size < 0)
        unexpectedData();
    return size;
}

} // namespace

// ---- writing -------------------------------------------------------------------------------

void TBaseTree::SaveToStream(QIODevice &stream, PNode node)
{
    writeIdentifier(stream);
    // With a node given, that one subtree is the only top-level entry; otherwise the root's
    // children are written, never the root itself.
    put<uint32_t>(stream, node ? 1u : FRoot->ChildCount);
    if (node) {
        WriteNode(stream, node);
    } else {
        for (PNode child = FRoot->FirstChild; child; child = child->NextSibling)
            WriteNode(stream, child);
    }
    // The handler's data follows the last node. The count written above is what lets a reader stop
    // before it.
    if (OnSaveTree)
        OnSaveTree(this, stream);
}

void TBaseTree::SaveToFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ETreeError("Cannot create file \"" + fileName.toStdString() + "\".", 0);
    SaveToStream(file);
}

void TBaseTree::WriteNode(QIODevice &stream, PNode node)
{
    // Done before anything is written, because WriteChunks leaves out the children of an
    // uninitialised node. The recursion repeats this at each level.
    if (MiscOptions().contains(toInitOnSave)) {
        InitIfNeeded(node);
        if (node->States.contains(vsHasChildren) && node->ChildCount == 0)
            InitChildren(node);
    }
    const qint64 start = stream.pos();
    put<int32_t>(stream, NodeChunk);
    // Placeholder for the size, unknown until the subtree is written. Patching it needs a device
    // that can seek back.
    put<int32_t>(stream, 0);
    WriteChunks(stream, node);
    FinishChunkHeader(stream, start, stream.pos());
}

void TBaseTree::WriteChunks(QIODevice &stream, PNode node)
{
    const qint64 start = stream.pos();
    put<int32_t>(stream, BaseChunk);
    put<int32_t>(stream, 0);
    // Children are written only for an initialised node, and the stored count
    // is what follows, so a reader never waits for children that are not there.
    const bool withChildren = node->States.contains(vsInitialized);
    put<uint32_t>(stream, withChildren ? node->ChildCount : 0u);
    put<uint32_t>(stream, node->NodeHeight);
    // Written as 16 bits, which ReadChunk expects for version 2; version 1 had a single byte here.
    put<uint16_t>(stream, (node->States - TransientStates).value());
    put<uint8_t>(stream, node->Align);
    put<uint8_t>(stream, node->CheckState);
    put<uint8_t>(stream, node->CheckType);
    // Fills the last four bytes of the 17-byte body; ReadChunk reads them with the rest but takes
    // nothing from them.
    put<uint32_t>(stream, 0);
    if (withChildren) {
        for (PNode child = node->FirstChild; child; child = child->NextSibling)
            WriteNode(stream, child);
    }
    // Called after the children, so the base chunk's size covers their chunks too. The user chunk
    // comes after it, so on loading a node's user data arrives once its children are in place.
    FinishChunkHeader(stream, start, stream.pos());

    // The application's data goes to a buffer first: an empty user chunk is
    // simply not written, whatever kind of device the stream is.
    QBuffer user;
    user.open(QIODevice::ReadWrite);
    DoSaveUserData(node, user);
    if (user.size() > 0) {
        put<int32_t>(stream, UserChunk);
        put<int32_t>(stream, int32_t(user.size()));
        stream.write(user.data());
    }
}

// Stores the body size, without the 8-byte header, 4 bytes into the chunk, behind the type. A
// childless node without user data starting at 16 has its base chunk at 24 and ends at 49: the
// base size is 49 - 24 - 8 = 17, the node size 49 - 16 - 8 = 25.
void TBaseTree::FinishChunkHeader(QIODevice &stream, qint64 startPos, qint64 endPos)
{
    stream.seek(startPos + 4);
    put<int32_t>(stream, int32_t(endPos - startPos - 8));
    // Back to the end, or the next chunk would overwrite this one.
    stream.seek(endPos);
}

void TBaseTree::DoSaveUserData(PNode node, QIODevice &stream)
{
    // The handler gets null in place of the internal root node.
    if (OnSaveNode)
        OnSaveNode(this, node == FRoot ? nullptr : node, stream);
}

void TBaseTree::DoLoadUserData(PNode node, QIODevice &stream)
{
    if (OnLoadNode)
        OnLoadNode(this, node == FRoot ? nullptr : node, stream);
}

// ---- reading -------------------------------------------------------------------------------

void TBaseTree::LoadFromStream(QIODevice &stream)
{
    if (MiscOptions().contains(toReadOnly))
        return;
    int64_t count;
    // Must come before Clear, so that a stream with a bad header leaves the present tree as it
    // was.
    const int version = readHeader(stream, true, count);
    Clear();
    ReadTopLevelNodes(stream, version, count, FRoot);
    DoNodeCopied(nullptr);
    // Reached only if all nodes were read without an error; in a version 2 stream the position is
    // then just behind the last counted node.
    if (OnLoadTree)
        OnLoadTree(this, stream);
}

void TBaseTree::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ETreeError("Cannot open file \"" + fileName.toStdString() + "\".", 0);
    LoadFromStream(file);
}

void TBaseTree::AddFromStream(QIODevice &stream, PNode targetNode)
{
    if (MiscOptions().contains(toReadOnly))
        return;
    if (!targetNode)
        targetNode = FRoot;
    int64_t count;
    const int version = readHeader(stream, false, count);
    ReadTopLevelNodes(stream, version, count, targetNode);
    DoNodeCopied(targetNode == FRoot ? nullptr : targetNode);
}

// count < 0: a version 1 stream, whose nodes run to its end.
void TBaseTree::ReadTopLevelNodes(QIODevice &stream, int version, int64_t count, PNode parent)
{
    BeginUpdate();
    // Ends the update on every way out, including an exception from a damaged node.
    struct End
    {
        TBaseTree *tree;
        ~End() { tree->EndUpdate(); }
    } end{this};
    // A version 1 count of -1 never reaches 0, so only the stream's end stops the loop. A version
    // 2 count stops it earlier and leaves trailing application data unread.
    while (stream.pos() < stream.size() && count != 0) {
        if (count > 0)
            --count;
        PNode node = MakeNewNode();
        // Connected before it is read: InternalAddFromStream needs the parent, and corrects the
        // totals as differences from this still empty node.
        InternalConnectNode(node, parent, this, amAddChildLast);
        InternalAddFromStream(stream, version, node);
    }
}

void TBaseTree::InternalAddFromStream(QIODevice &stream, int version, PNode node)
{
    if (node == FRoot)
        throw ETreeAssertion("The root node cannot be loaded from stream.");
    PNode parent = node->Parent;
    // What the node adds to its parent's height: nothing while the parent is collapsed or the node
    // is hidden. It is evaluated before and after reading, since reading replaces both states and
    // heights.
    auto heightInParent = [&] {
        return parent->States.contains(vsExpanded) && node->States.contains(vsVisible)
                   ? int64_t(node->TotalHeight)
                   : 0;
    };
    const int64_t heightBefore = heightInParent();
    const int64_t visibleBefore = FullyVisible(node) && GetEffectivelyVisible(node) ? 1 : 0;

    std::exception_ptr failure;
    try {
        ReadNode(stream, version, node);
    } catch (...) {
        // Held back until the totals and the selection are consistent again, then rethrown at the
        // end.
        failure = std::current_exception();
    }

    // Whatever was read stays, with its counts right, also after an error.
    FixupTotalCount(node);
    // The node itself was counted when it was connected, so only its descendants are added: a
    // TotalCount of 5 adds 4.
    AdjustTotalCount(parent, int64_t(node->TotalCount) - 1, true);
    FixupTotalHeight(node);
    // Only the change is passed up: a node that counted 18 before and 54 with its children shown
    // adds 36.
    AdjustTotalHeight(parent, heightInParent() - heightBefore, true);
    const bool shown = FullyVisible(node);
    const int64_t visibleAfter =
        shown ? int64_t(CountVisibleChildren(node)) + (GetEffectivelyVisible(node) ? 1 : 0) : 0;
    FVisibleCount = uint32_t(int64_t(FVisibleCount) + visibleAfter - visibleBefore);

    ClearTempCache();
    const bool multi = SelectionOptions().contains(toMultiSelect);
    // The loaded flags alone do not put nodes into the selection list. This walk covers just the
    // new subtree, drops the flag when multiple selection is off, and otherwise collects the nodes
    // not yet listed, to add them in one go.
    PNode stop = NextAfterSubtree(node);
    for (PNode run = node; run && run != stop; run = GetNextNoInit(run, false)) {
        if (!run->States.contains(vsSelected))
            continue;
        int index;
        if (!multi)
            run->States.exclude(vsSelected);
        else if (!FindNodeInSelection(run, index))
            InternalCacheNode(run);
    }
    if (FTempNodeCount > 0)
        InternalAddToSelection(FTempNodeCache, int(FTempNodeCount), true);
    ClearTempCache();
    InvalidateCache();
    if (failure)
        std::rethrow_exception(failure);
}

void TBaseTree::ReadNode(QIODevice &stream, int version, PNode node)
{
    if (FReadDepth >= MaxReadDepth)
        throw ETreeError("Stream data corrupt. The nodes are nested too deeply.", 2006);
    ++FReadDepth;
    // Lowers the depth again on errors too; otherwise one failed load would shorten the depth left
    // for later ones.
    struct Leave
    {
        int &depth;
        ~Leave() { --depth; }
    } leave{FReadDepth};
    const int32_t size = readAnchor(stream);
    const qint64 end = stream.pos() + size;
    while (stream.pos() < end) {
        const QByteArray sub = readExact(stream, 8);
        const int32_t type = get<int32_t>(sub, 0);
        const int32_t subSize = get<int32_t>(sub, 4);
        // A part must fit inside its node, so a wrong size is caught before the chunk is read.
        if (subSize < 0 || stream.pos() + subSize > end)
            unexpectedData();
        ReadChunk(stream, version, node, type, subSize);
        if (stream.pos() > end)
            unexpectedData();
    }
    if (stream.pos() != end)
        unexpectedData();
}

bool TBaseTree::ReadChunk(QIODevice &stream, int version, PNode node, int chunkType, int chunkSize)
{
    const qint64 chunkEnd = stream.pos() + chunkSize;
    switch (chunkType) {
    case BaseChunk: {
        const qint64 bodySize = version == 1 ? BaseBodyV1 : BaseBodyV2;
        // The fixed fields must fit before they are read; whatever is left of the chunk is child
        // nodes.
        if (chunkSize < bodySize)
            unexpectedData();
        const QByteArray body = readExact(stream, bodySize);
        const uint32_t childCount = get<uint32_t>(body, 0);
        node->NodeHeight = uint16_t(get<uint32_t>(body, 4));
        TNodeStates states;
        qsizetype offset = 8;
        // Version 1 has one byte of states: visible is always set, and bit 0x80 is turned into the
        // selected state.
        if (version == 1) {
            const uint8_t old = uint8_t(body[offset++]);
            states = TNodeStates::fromValue(old);
            states.include(vsVisible);
            if (old & 0x80)
                states.include(vsSelected);
        } else {
            states = TNodeStates::fromValue(get<uint16_t>(body, offset));
            offset += 2;
        }
        node->States = states - TransientStates;
        // Only the node's own height for now; InternalAddFromStream has the totals worked out once
        // the whole subtree is read.
        node->TotalHeight = GetEffectivelyFiltered(node) ? 0 : node->NodeHeight;
        node->Align = uint8_t(body[offset]);
        // Clamped so that a stray byte cannot become a value above the limit: 200 turns into
        // csMixedPressed.
        node->CheckState = TCheckState(std::min<uint8_t>(uint8_t(body[offset + 1]), csMixedPressed));
        node->CheckType = TCheckType(std::min<uint8_t>(uint8_t(body[offset + 2]), ctButton));
        // Children are linked one by one, so the count always matches the links.
        for (uint32_t i = 0; i < childCount; ++i) {
            // A child count larger than the data ends here, before another node is allocated.
            if (stream.pos() >= chunkEnd)
                unexpectedData();
            // Linked before its own data is read, so a child that fails halfway still belongs to
            // the tree.
            PNode child = MakeNewNode();
            child->Parent = node;
            child->PrevSibling = node->LastChild;
            if (node->LastChild) {
                child->Index = node->LastChild->Index + 1;
                node->LastChild->NextSibling = child;
            } else {
                node->FirstChild = child;
            }
            node->LastChild = child;
            ++node->ChildCount;
            ReadNode(stream, version, child);
        }
        if (stream.pos() != chunkEnd)
            unexpectedData();
        return true;
    }
    case UserChunk: {
        if (chunkSize < 1)
            return true;
        // The handler sees exactly its chunk and cannot read into the next one.
        QBuffer data;
        data.setData(readExact(stream, chunkSize));
        data.open(QIODevice::ReadOnly);
        DoLoadUserData(node, data);
        // True only if the handler actually read something; ReadNode ignores the result.
        return data.pos() > 0;
    }
    // An unknown chunk type is stepped over by its size rather than treated as an error.
    default:
        // Checked before seeking: a buffer warns about a seek past its end,
        // and a hostile stream must not fill the program's log.
        if ((!stream.isSequential() && chunkEnd > stream.size()) || !stream.seek(chunkEnd)
            || stream.pos() > stream.size())
            throw EStreamReadError();
        return false;
    }
}

// Passes over a whole subtree without building nodes, because the size in the header includes all
// descendants.
void TBaseTree::SkipNode(QIODevice &stream)
{
    const int32_t size = readAnchor(stream);
    if (stream.pos() + size > stream.size())
        throw EStreamReadError();
    stream.seek(stream.pos() + size);
}

// ---- clipboard -------------------------------------------------------------------------------

QString TBaseTree::NodeTreeDataMimeType()
{
    return NodeTreeDataFormat();
}

// A 32-bit little-endian byte count, then that many bytes of node chunks.
QByteArray TBaseTree::NodeTreeData(const TNodeArray &nodes)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // Reserves the count's four bytes, filled in below once the length is known.
    put<uint32_t>(buffer, 0);
    for (PNode node : nodes)
        WriteNode(buffer, node);
    // The count leaves out its own four bytes: one childless node without user data takes 33
    // bytes, so the array has 37 and the count says 33.
    qToLittleEndian<uint32_t>(uint32_t(data.size() - 4), data.data());
    return data;
}

} // namespace vq
