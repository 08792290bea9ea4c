// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the tree control's stream readers: the header and
// column stream, the node stream of a string tree, and the node data that a
// drop or a paste from another program brings ("Node Tree Data", with an
// optional "Node Tree Reference"). The first byte picks the reader (bit 0:
// header; else bit 1: dropped data); the rest is the stream.
#include "StringTree.h"
#include "TreeDataObject.h"
#include "TreeStreamIO.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

using namespace vq;

namespace {

// Seeds written by the control itself: a header with two columns and a
// string tree of three nodes, one a child.
void writeSeeds(const QString &folder)
{
    TStringTree tree;
    tree.Header().Columns().Add()->SetText(QStringLiteral("号码"));
    tree.Header().Columns().Add()->SetWidth(120);
    tree.Header().Columns()[1].SetPosition(0);
    PNode top = tree.AddChild(nullptr);
    tree.AddChild(top);
    tree.AddChild(nullptr);
    QFile header(folder + QStringLiteral("/seed-header"));
    if (header.open(QIODevice::WriteOnly)) {
        header.write("\x01", 1);
        tree.Header().SaveToStream(header);
    }
    QFile nodes(folder + QStringLiteral("/seed-nodes"));
    if (nodes.open(QIODevice::WriteOnly)) {
        nodes.write("\x00", 1);
        tree.SaveToStream(nodes);
    }
    // Dropped data: two top-level nodes (one with a child) with user data.
    tree.OnSaveNode = [](TBaseTree *, PNode, QIODevice &s) { streamio::putText(s, QStringLiteral("张三")); };
    QFile dropped(folder + QStringLiteral("/seed-dropped"));
    if (dropped.open(QIODevice::WriteOnly)) {
        dropped.write("\x02", 1);
        tree.ToggleNode(top);
        dropped.write(tree.NodeTreeData({top, top->NextSibling}));
    }
}

// Dropped data as a drop or paste from another process brings it, into a
// tree with nodes, at a place and in a mode the selector's other bits pick.
void dropData(uint8_t selector, const QByteArray &bytes)
{
    TStringTree tree;
    tree.OnGetText = [](TCustomStringTree *, PNode, TColumnIndex, TVSTTextType, QString &t) { t = QStringLiteral("x"); };
    tree.OnLoadNode = [](TBaseTree *, PNode, QIODevice &s) { (void)streamio::getText(s); };
    tree.TreeOptions().SetSelectionOptions(tree.SelectionOptions() + TNtSelectionOptions{toMultiSelect});
    PNode first = tree.AddChild(nullptr);
    tree.AddChild(first);
    tree.AddChild(nullptr);
    tree.ToggleNode(first);
    QMimeData data;
    QByteArray payload = bytes;
    // Bit 2: the first 8 bytes are a tree reference.
    if ((selector & 4) && payload.size() >= 8) {
        data.setData(NodeTreeReferenceFormat(), payload.left(8));
        payload.remove(0, 8);
    }
    data.setData(NodeTreeDataFormat(), payload);
    const TNtNodeAttachMode modes[] = {amNoWhere, amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast};
    const PNode targets[] = {nullptr, first, first->FirstChild, tree.GetLast()};
    TDropEffect effect{(selector & 8) ? Qt::MoveAction : Qt::CopyAction, Qt::IgnoreAction};
    tree.ProcessDrop(&data, targets[(selector >> 4) & 3], effect, modes[(selector >> 6) % 5]);
    tree.resize(200, 120);
    QImage image(200, 120, QImage::Format_RGB32);
    QPainter painter(&image);
    tree.PaintTree(painter, QRect(0, 0, 200, 120), QPoint(0, 0), WindowPaintOptions);
    tree.SelectAll(false);
    (void)tree.NodeTreeData(tree.GetSortedSelection(true));
    tree.FullExpand();
    tree.Clear();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    const QString seeds = qEnvironmentVariable("VQ_WRITE_SEEDS");
    if (!seeds.isEmpty()) {
        writeSeeds(seeds);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    if (!(data[0] & 1) && (data[0] & 2)) {
        dropData(data[0], QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
        return 0;
    }
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    buffer.open(QIODevice::ReadOnly);
    TStringTree tree;
    tree.OnGetText = [](TCustomStringTree *, PNode, TColumnIndex, TVSTTextType, QString &t) { t = QStringLiteral("x"); };
    try {
        if (data[0] & 1)
            tree.Header().LoadFromStream(buffer);
        else
            tree.LoadFromStream(buffer);
    } catch (const std::exception &) {
        // Refusing a broken stream is the expected outcome.
    }
    // Whatever was read must paint and hit-test without harm.
    tree.resize(200, 120);
    QImage image(200, 120, QImage::Format_RGB32);
    QPainter painter(&image);
    tree.PaintTree(painter, QRect(0, 0, 200, 120), QPoint(0, 0), WindowPaintOptions);
    THitInfo hit;
    tree.GetHitTestInfoAt(30, 5, false, hit);
    return 0;
}
