// SPDX-License-Identifier: GPL-3.0-or-later
// Run by hand: treectl_benchmark [nodes]. Times the receiver list's hot paths.
#include "StringTree.h"

#include "ReceiverRecord.h"

#include <QApplication>
#include <QString>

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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int big = argc > 1 ? std::atoi(argv[1]) : 1000000;
    auto freeRec = [](TBaseTree *t, PNode n) { t->GetNodeData<TMyRec>(n)->~TMyRec(); };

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
