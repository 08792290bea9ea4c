// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the tree control's stream readers: the header and
// column stream, and the node stream of a string tree. The first byte picks
// the reader; the rest is the stream.
#include "StringTree.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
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
