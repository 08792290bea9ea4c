// SPDX-License-Identifier: GPL-3.0-or-later
// Run by hand: treectl_benchmark [nodes], or treectl_benchmark layouts [pages [name]]
// for the page painting of each layout alone. Times the receiver list's hot paths.
#include "StringTree.h"

#include "ReceiverRecord.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <fstream>
#include <vector>
#include <string>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

using namespace vq;

namespace {

// CPU time of this thread in milliseconds: on a machine shared with other
// work it measures the painting, not the waits for a processor.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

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
    std::vector<double> times;
    for (int offset = 0; offset > -tree.RangeY(); offset -= page) {
        tree.SetOffsetY(offset);
        QPainter painter(&image);
        const auto t0 = std::chrono::steady_clock::now();
        const QRect client(0, 0, image.width(), image.height());
        tree.PaintTree(painter, client.translated(0, -tree.OffsetY()), QPoint(0, 0), WindowPaintOptions);
        const double ms = msSince(t0);
        total += ms;
        worst = std::max(worst, ms);
        times.push_back(ms);
        ++pages;
    }
    std::sort(times.begin(), times.end());
    std::printf("%d nodes, two columns: %d pages of %d px painted, %.3f ms per page "
                "(median %.3f, 99th percentile %.3f, worst %.3f ms)\n",
                count, pages, page, total / pages, times[times.size() / 2], times[times.size() * 99 / 100],
                worst);
    std::printf("memory: %.0f bytes per node (resident growth while adding, record included)\n",
                (after - before) * 1024.0 / count);
    // A page that checks every receiver one by one, outside an update bracket.
    tree.SetOffsetY(0);
    auto t0 = std::chrono::steady_clock::now();
    for (PNode n = tree.GetFirst(); n; n = tree.GetNext(n))
        tree.SetCheckState(n, csCheckedNormal);
    QApplication::processEvents();
    std::printf("checking %d shown nodes one by one: %.1f ms\n", count, msSince(t0));
    t0 = std::chrono::steady_clock::now();
    tree.Clear();
    QApplication::processEvents();
    std::printf("clearing them while shown: %.1f ms\n", msSince(t0));
}

// One painting layout of the page benchmark.
struct TPaintLayout
{
    std::string Name;
    int Columns;     // 0: no header columns (the receiver list)
    int ColumnWidth; // narrow columns cut the names with "..."
    bool Checks;
};

void paintLayout(const TPaintLayout &layout, int count, int sample)
{
    TStringTree tree;
    tree.SetNodeDataSize(int(sizeof(TMyRec)));
    tree.OnFreeNode = [](TBaseTree *t, PNode n) { t->GetNodeData<TMyRec>(n)->~TMyRec(); };
    tree.OnGetText = [](TCustomStringTree *t, PNode n, TColumnIndex c, TVSTTextType, QString &text) {
        const TMyRec *rec = t->GetNodeData<TMyRec>(n);
        // Chinese names of the length the address book holds.
        text = c <= 0 ? QStringLiteral("张三丰 ") + rec->Id : QStringLiteral("北京市朝阳区分公司 ") + rec->Id.right(4);
    };
    for (int i = 0; i < layout.Columns; ++i)
        tree.Header().Columns().Add()->SetWidth(layout.ColumnWidth);
    if (layout.Checks)
        tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toCheckSupport);
    addReceivers(tree, count);
    if (layout.Checks)
        for (PNode n = tree.GetFirst(); n; n = tree.GetNext(n))
            tree.SetCheckType(n, ctCheckBox);
    const int rows = 33;
    const int width = layout.Columns > 0 ? layout.Columns * layout.ColumnWidth : 400;
    tree.resize(width + 40, rows * int(tree.DefaultNodeHeight()) + 40);
    tree.show();
    QApplication::processEvents();
    // Exactly 33 rows a page, whatever the frame and the scroll bars take.
    tree.resize(tree.width() + width - tree.viewport()->width(),
                tree.height() + rows * int(tree.DefaultNodeHeight()) - tree.viewport()->height());
    QApplication::processEvents();
    QImage image(tree.viewport()->size(), QImage::Format_RGB32);
    const int page = tree.viewport()->height();
    const int pagesInTree = std::max(1, tree.RangeY() / page);
    const int step = sample > 0 ? std::max(1, pagesInTree / sample) : 1;
    std::vector<double> times;
    QPainter painter(&image);
    for (int p = 0; p < pagesInTree; p += step) {
        tree.SetOffsetY(-p * page);
        const double t0 = threadCpuMs();
        const QRect client(0, 0, image.width(), image.height());
        tree.PaintTree(painter, client.translated(tree.OffsetXEffective(), -tree.OffsetY()), QPoint(0, 0),
                       WindowPaintOptions);
        times.push_back(threadCpuMs() - t0);
    }
    std::sort(times.begin(), times.end());
    double total = 0;
    for (double t : times)
        total += t;
    std::printf("  %-34s %4zu pages of %d rows: mean %.3f, median %.3f, 90th percentile %.3f ms CPU\n", layout.Name.c_str(),
                times.size(), page / int(tree.DefaultNodeHeight()), total / double(times.size()),
                times[times.size() / 2], times[times.size() * 9 / 10]);
}

void paintLayouts(int count, int sample, const char *only = nullptr)
{
    // Windows about 600 pixels wide: names that fit, and names that narrow
    // columns cut.
    std::vector<TPaintLayout> layouts;
    const char *counts[] = {"no columns", "one column", "two columns", "three columns"};
    for (int columns = 0; columns <= 3; ++columns)
        for (bool cut : {false, true})
            for (bool checks : {false, true}) {
                if (columns == 0 && cut)
                    continue;
                std::string name = counts[columns];
                if (columns > 0)
                    name += cut ? ", cut" : ", uncut";
                if (checks)
                    name += ", check boxes";
                const int width = columns == 0 ? 0 : cut ? 90 : columns == 1 ? 400 : 600 / columns;
                layouts.push_back({name, columns, width, checks});
            }
    std::printf("painting layouts, %d nodes:\n", count);
    for (const TPaintLayout &layout : layouts)
        if (!only || layout.Name.find(only) != std::string::npos)
            paintLayout(layout, count, sample);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // "layouts [pages [name]]" paints only the layout table (a sample of
    // pages of each; only the layouts whose name holds `name`).
    if (argc > 1 && std::strcmp(argv[1], "layouts") == 0) {
        paintLayouts(100000, argc > 2 ? std::atoi(argv[2]) : 0, argc > 3 ? argv[3] : nullptr);
        return 0;
    }
    const int big = argc > 1 ? std::atoi(argv[1]) : 1000000;
    auto freeRec = [](TBaseTree *t, PNode n) { t->GetNodeData<TMyRec>(n)->~TMyRec(); };
    paintBenchmark(100000);
    paintLayouts(100000, 0);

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
