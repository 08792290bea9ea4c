// SPDX-License-Identifier: GPL-3.0-or-later
// Run by hand: treectl_benchmark [nodes]. Times the receiver list's hot paths.
#include "StringTree.h"

#include "ReceiverRecord.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <fstream>
#include <string>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

using namespace vq;

namespace {

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void addReceivers(TStringTree &tree, int count)
{
    tree.BeginUpdate();
    for (int i = 0; i < count; ++i) {
        tree.SetNodeDataSize(int(sizeof(TMyRec)));
        PNode node = tree.AddChild(nullptr);
        auto *rec = new (tree.GetNodeData(node)) TMyRec{};
        rec->Id = QString::number(13800000000LL + i);
    }
    tree.EndUpdate();
}

// Resident memory of the process in kilobytes.
long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// 100,000 receivers in two columns, painted page by page from top to bottom.
void paintBenchmark(int count)
{
    const long before = residentKb();
    TStringTree tree;
    tree.SetNodeDataSize(int(sizeof(TMyRec)));
    tree.OnFreeNode = [](TBaseTree *t, PNode n) { t->GetNodeData<TMyRec>(n)->~TMyRec(); };
    tree.OnGetText = [](TCustomStringTree *t, PNode n, TColumnIndex c, TVSTTextType, QString &text) {
        const TMyRec *rec = t->GetNodeData<TMyRec>(n);
        text = c <= 0 ? rec->Id : QStringLiteral("接收人 ") + rec->Id.right(4);
    };
    tree.Header().Columns().Add()->SetWidth(160);
    tree.Header().Columns().Add()->SetWidth(160);
    tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toCheckSupport);
    addReceivers(tree, count);
    for (PNode n = tree.GetFirst(); n; n = tree.GetNext(n))
        tree.SetCheckType(n, ctCheckBox);
    const long after = residentKb();
    tree.resize(360, 600);
    tree.show();
    QApplication::processEvents();
    QImage image(tree.viewport()->size(), QImage::Format_RGB32);
    const int page = tree.viewport()->height();
    int pages = 0;
    double total = 0, worst = 0;
    for (int offset = 0; offset > -tree.RangeY(); offset -= page) {
        tree.SetOffsetY(offset);
        QPainter painter(&image);
        const auto t0 = std::chrono::steady_clock::now();
        const QRect client(0, 0, image.width(), image.height());
        tree.PaintTree(painter, client.translated(0, -tree.OffsetY()), QPoint(0, 0), WindowPaintOptions);
        const double ms = msSince(t0);
        total += ms;
        worst = std::max(worst, ms);
        ++pages;
    }
    std::printf("%d nodes, two columns: %d pages of %d px painted, %.3f ms per page (worst %.3f ms)\n",
                count, pages, page, total / pages, worst);
    std::printf("memory: %.0f bytes per node (resident growth while adding, record included)\n",
                (after - before) * 1024.0 / count);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int big = argc > 1 ? std::atoi(argv[1]) : 1000000;
    auto freeRec = [](TBaseTree *t, PNode n) { t->GetNodeData<TMyRec>(n)->~TMyRec(); };
    paintBenchmark(100000);

    {
        // The page's case: 100,000 receivers in one bracket (the bracket's end
        // sorts and so initialises every node).
        TStringTree tree;
        tree.OnFreeNode = freeRec;
        tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + toAutoSort);
        auto t0 = std::chrono::steady_clock::now();
        addReceivers(tree, 100000);
        std::printf("100,000 receivers added (update bracket, auto sort): %.1f ms\n", msSince(t0));
    }

    TBaseTree tree;
    tree.SetNodeDataSize(16);
    auto t0 = std::chrono::steady_clock::now();
    tree.BeginUpdate();
    for (int i = 0; i < big; ++i)
        tree.AddChild(nullptr);
    const double addMs = msSince(t0);
    t0 = std::chrono::steady_clock::now();
    tree.EndUpdate();
    std::printf("%d AddChild calls: %.1f ms (EndUpdate %.1f ms)\n", big, addMs, msSince(t0));

    t0 = std::chrono::steady_clock::now();
    long count = 0;
    for (PNode n = tree.GetFirst(); n; n = tree.GetNext(n))
        ++count;
    std::printf("full iteration (GetFirst/GetNext, initialising) of %ld nodes: %.1f ms\n", count, msSince(t0));

    t0 = std::chrono::steady_clock::now();
    tree.SortTree(NoColumn, sdAscending, true);
    std::printf("full sort without compare handler: %.1f ms\n", msSince(t0));

    tree.OnCompareNodes = [](TBaseTree *, PNode a, PNode b, TColumnIndex, int &r) {
        r = int(b->Index % 1000) - int(a->Index % 1000);
    };
    t0 = std::chrono::steady_clock::now();
    tree.SortTree(NoColumn, sdAscending, true);
    std::printf("full sort with a compare handler: %.1f ms\n", msSince(t0));

    t0 = std::chrono::steady_clock::now();
    tree.Clear();
    std::printf("clear: %.1f ms\n", msSince(t0));
    return 0;
}
