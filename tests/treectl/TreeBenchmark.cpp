// SPDX-License-Identifier: GPL-3.0-or-later
// Run by hand: treectl_benchmark [nodes], or treectl_benchmark layouts [pages [name]]
// for the page painting of each layout alone (beside plain QPainter drawing of
// the same texts; VQ_LAYOUT_PICTURES=<folder> keeps a page of each painted both
// ways). Times the receiver list's hot paths.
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
using namespace Qt::StringLiterals;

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

// The names a layout's rows hold.
enum TNames : uint8_t {
    nmChinese,  // Chinese names and digits: the advance table's texts
    nmLatin,    // long Latin names and addresses, cut by 300-pixel columns
    nmMixed,    // Chinese and Latin in one name, cut as well
    nmReceiver, // the receiver list's "number(name)", whole in the column
};

// One painting layout of the page benchmark.
struct TPaintLayout
{
    std::string Name;
    int Columns;     // 0: no header columns (the receiver list)
    int ColumnWidth; // narrow columns cut the names with "..."
    bool Checks;
    TNames Names = nmChinese;
    bool Groups = false;  // groups of 99 expanded members instead of a flat list
    bool Handler = false; // an OnPaintText handler: bold and grey rows
};

// A row of the layout benchmark: the texts of its two kinds of columns and
// how the paint handler marks it.
struct TLayoutRec
{
    QString Texts[2];
    bool Bold = false;
    bool Grey = false;
};

QString nth(const QStringList &list, int i)
{
    return list[i % list.size()];
}

// The texts of a member row (group < 0) or of a group row, by their number.
void layoutTexts(TNames names, int i, int group, TLayoutRec &rec)
{
    static const QStringList first{u"Alexander"_s, u"Benjamin"_s,  u"Charlotte"_s, u"Dominique"_s, u"Elizabeth"_s,
                                   u"Frederick"_s, u"Gabriella"_s, u"Harrison"_s,  u"Isabella"_s,  u"Jonathan"_s,
                                   u"Katherine"_s, u"Leonardo"_s,  u"Margaret"_s};
    static const QStringList middle{u"James"_s,  u"Marie"_s,  u"Louise"_s, u"Edward"_s,
                                    u"Anne"_s,   u"Thomas"_s, u"Grace"_s};
    static const QStringList last{u"Worthington"_s, u"Montgomery"_s, u"Fairweather"_s, u"Blackwood"_s,
                                  u"Kensington"_s,  u"Whitmore"_s,   u"Pemberton"_s,   u"Rutherford"_s,
                                  u"Abernathy"_s,   u"Hawthorne"_s,  u"Vanderbilt"_s};
    static const QStringList titles{u"Regional Sales Director"_s, u"Head of Procurement"_s,
                                    u"Senior Account Manager"_s, u"Customer Relations Officer"_s,
                                    u"Vice President, Operations"_s};
    static const QStringList companies{u"Northwind Trading Company Ltd."_s, u"Harbour View Logistics Inc."_s,
                                       u"Greenfield Agricultural Supplies"_s, u"Westbrook Financial Services"_s};
    static const QStringList streets{u"Harbour View Road"_s, u"Queen Victoria Street"_s, u"Wellington Avenue"_s,
                                     u"Kingsway Boulevard"_s};
    static const QStringList cities{u"Vancouver"_s, u"Manchester"_s, u"Melbourne"_s, u"Singapore"_s, u"Auckland"_s};
    static const QStringList han{u"张伟"_s, u"王芳"_s, u"李娜"_s, u"刘洋"_s, u"陈静"_s, u"杨帆"_s, u"赵磊"_s, u"黄敏"_s,
                                 u"周杰"_s, u"吴婷"_s, u"欧阳建国"_s, u"司马光明"_s};
    static const QStringList pinyin{u"Zhang Wei"_s, u"Wang Fang"_s, u"Li Na"_s,    u"Liu Yang"_s,
                                    u"Chen Jing"_s, u"Yang Fan"_s,  u"Zhao Lei"_s, u"Huang Min"_s,
                                    u"Zhou Jie"_s,  u"Wu Ting"_s,   u"Ouyang Jianguo"_s, u"Sima Guangming"_s};
    static const QStringList firms{u"Beijing Vorqline Trading Co., Ltd."_s, u"Shanghai Pudong Logistics"_s,
                                   u"Shenzhen Bay Electronics Ltd."_s, u"Hangzhou West Lake Tea Co."_s};
    static const QStringList departments{u"销售部 Sales"_s, u"采购部 Purchasing"_s, u"客服部 Service"_s,
                                         u"财务部 Finance"_s};
    static const QStringList districts{u"北京市朝阳区"_s, u"上海市浦东新区"_s, u"深圳市南山区"_s, u"杭州市西湖区"_s};
    static const QStringList branches{u"北京分公司"_s, u"上海分公司"_s, u"深圳分公司"_s, u"杭州分公司"_s};
    const QString number = QString::number(13800000000LL + i);
    const QString serial = QString::number(1000 + group).right(3);
    switch (names) {
    case nmChinese:
        rec.Texts[0] = group >= 0 ? u"北京市朝阳区分公司 "_s + serial : u"张三丰 "_s + number;
        rec.Texts[1] = u"北京市朝阳区分公司 "_s + number.right(4);
        break;
    case nmLatin:
        if (group >= 0) {
            rec.Texts[0] = u"Northern Region Sales Team "_s + serial + u" (99 receivers)"_s;
            rec.Texts[1] = u"Account manager: "_s + nth(first, group) + u' ' + nth(last, group / 3);
        } else {
            rec.Texts[0] = nth(first, i) + u' ' + nth(middle, i / 7) + u' ' + nth(last, i / 3) + u", "_s
                           + nth(titles, i / 11);
            rec.Texts[1] = nth(companies, i / 5) + u", "_s + QString::number(100 + i % 900) + u' '
                           + nth(streets, i / 13) + u", "_s + nth(cities, i / 17);
        }
        break;
    case nmMixed:
        if (group >= 0) {
            rec.Texts[0] = nth(branches, group) + u" Beijing Branch "_s + serial + u" (99)"_s;
            rec.Texts[1] = u"负责人 "_s + nth(han, group) + u' ' + nth(pinyin, group);
        } else {
            rec.Texts[0] = nth(han, i) + u' ' + nth(pinyin, i) + u" ("_s + nth(firms, i / 7) + u") "_s
                           + nth(departments, i / 3);
            rec.Texts[1] = nth(districts, i / 5) + u" Jianguo Road No. "_s + QString::number(1 + i % 300)
                           + u", 国贸大厦 Tower B "_s + QString::number(100 + i % 2900);
        }
        break;
    case nmReceiver:
        if (group >= 0) {
            rec.Texts[0] = u"分组"_s + serial + u"(99)"_s;
            rec.Texts[1] = nth(branches, group);
        } else {
            rec.Texts[0] = number + u'(' + nth(han, i) + u')';
            rec.Texts[1] = nth(han, i) + u' ' + nth(pinyin, i) + u'(' + nth(branches, i / 7) + u')';
        }
        break;
    }
    // The paint handler's marks: groups and every seventh row bold, every fifth grey.
    rec.Bold = group >= 0 || i % 7 == 3;
    rec.Grey = group < 0 && i % 5 == 1;
}

// Adds 100,000 rows: a flat list, or groups of 99 members, expanded.
void addLayoutRows(TStringTree &tree, const TPaintLayout &layout, int count)
{
    tree.BeginUpdate();
    auto add = [&](PNode parent, int i, int group) {
        PNode node = tree.AddChild(parent);
        layoutTexts(layout.Names, i, group, *new (tree.GetNodeData(node)) TLayoutRec{});
        return node;
    };
    if (layout.Groups) {
        int i = 0;
        for (int group = 0; i + group < count; ++group) {
            PNode parent = add(nullptr, i, group);
            for (int k = 0; k < 99 && i + group + 1 < count; ++k)
                add(parent, i++, -1);
        }
    } else {
        for (int i = 0; i < count; ++i)
            add(nullptr, i, -1);
    }
    tree.EndUpdate();
    if (layout.Groups)
        tree.FullExpand();
    if (layout.Checks)
        for (PNode n = tree.GetFirst(); n; n = tree.GetNext(n))
            tree.SetCheckType(n, ctCheckBox);
}

// What plain QPainter drawing of a page needs: each row's texts and
// marks, and where each column's text goes at each level.
struct TPlainPage
{
    std::vector<const TLayoutRec *> Rows;
    std::vector<int> Levels;
};

struct TPlainLayout
{
    QFont Font, Bold;
    QColor Grey{128, 128, 128};
    int RowHeight = 18;
    int Columns = 0;
    // Per column: the text's left edge at level 0, its right edge, and
    // whether it moves by the indent with the level.
    std::vector<int> Left, Right;
    std::vector<bool> Indented;
    int Indent = 0;
    bool Cut = false;
    bool Marks = false; // bold and grey rows, as the paint handler sets them
};

// The same texts drawn with nothing but QPainter: the page filled once, each
// text cut by Qt's own elidedText where the tree would cut it (columns) and
// drawn with drawText in the rectangle the tree draws it in.
void paintPlain(QPainter &painter, const QRect &page, const TPlainLayout &plain, const TPlainPage &rows)
{
    painter.fillRect(page, Qt::white);
    const QFontMetrics normalMetrics(plain.Font), boldMetrics(plain.Bold);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    for (std::size_t row = 0; row < rows.Rows.size(); ++row) {
        const TLayoutRec &rec = *rows.Rows[row];
        const bool bold = plain.Marks && rec.Bold;
        painter.setFont(bold ? plain.Bold : plain.Font);
        painter.setPen(plain.Marks && rec.Grey ? plain.Grey : QColor(Qt::black));
        const QFontMetrics &fm = bold ? boldMetrics : normalMetrics;
        for (int c = 0; c < std::max(1, plain.Columns); ++c) {
            const int left = plain.Left[c] + (plain.Indented[c] ? rows.Levels[row] * plain.Indent : 0);
            const QRect r(left, int(row) * plain.RowHeight, plain.Right[c] - left, plain.RowHeight);
            const QString &text = rec.Texts[c == 0 ? 0 : 1];
            painter.drawText(r, flags, plain.Cut ? fm.elidedText(text, Qt::ElideRight, r.width()) : text);
        }
    }
}

struct TTimes
{
    double Mean = 0, Median = 0, P90 = 0;
};

TTimes summary(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    double total = 0;
    for (double t : times)
        total += t;
    return {total / double(times.size()), times[times.size() / 2], times[times.size() * 9 / 10]};
}

void paintLayout(const TPaintLayout &layout, int count, int sample)
{
    TStringTree tree;
    tree.SetNodeDataSize(int(sizeof(TLayoutRec)));
    tree.OnFreeNode = [](TBaseTree *t, PNode n) { t->GetNodeData<TLayoutRec>(n)->~TLayoutRec(); };
    // As the receiver pages do: the texts are kept in the rows' records.
    tree.OnGetText = [](TCustomStringTree *t, PNode n, TColumnIndex c, TVSTTextType, QString &text) {
        text = t->GetNodeData<TLayoutRec>(n)->Texts[c <= 0 ? 0 : 1];
    };
    if (layout.Handler)
        tree.OnPaintText = [](TCustomStringTree *t, QPainter *p, PNode n, TColumnIndex, TVSTTextType) {
            const TLayoutRec *rec = t->GetNodeData<TLayoutRec>(n);
            if (rec->Bold) {
                QFont f = p->font();
                f.setBold(true);
                p->setFont(f);
            }
            if (rec->Grey)
                p->setPen(QColor(128, 128, 128));
        };
    for (int i = 0; i < layout.Columns; ++i)
        tree.Header().Columns().Add()->SetWidth(layout.ColumnWidth);
    if (layout.Checks)
        tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toCheckSupport);
    addLayoutRows(tree, layout, count);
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

    // Where the tree draws each column's text (row coordinates at level 0).
    TPlainLayout plain;
    plain.Font = tree.Font();
    plain.Bold = plain.Font;
    plain.Bold.setBold(true);
    plain.RowHeight = int(tree.DefaultNodeHeight());
    plain.Columns = layout.Columns;
    plain.Indent = tree.Indent();
    plain.Cut = layout.Columns > 0;
    plain.Marks = layout.Handler;
    const int checks = layout.Checks ? tree.CheckImagesWidth() + 2 : 0;
    for (int c = 0; c < std::max(1, layout.Columns); ++c) {
        const bool main = c == 0;
        const int cellLeft = c * layout.ColumnWidth;
        const int cellRight = layout.Columns > 0 ? cellLeft + layout.ColumnWidth : image.width();
        // The margin, the check box and the root's indent come before the text.
        plain.Left.push_back(cellLeft + tree.Margin() + (main ? checks + tree.Indent() : 0) + tree.TextMargin());
        plain.Right.push_back(cellRight - tree.TextMargin());
        plain.Indented.push_back(main);
    }
    // The rows in the order they are shown.
    std::vector<const TLayoutRec *> shown;
    std::vector<int> levels;
    for (PNode n = tree.GetFirstVisible(); n; n = tree.GetNextVisible(n)) {
        shown.push_back(tree.GetNodeData<TLayoutRec>(n));
        levels.push_back(int(tree.GetNodeLevel(n)));
    }

    QPainter painter(&image);
    const QRect client = image.rect();
    // Page p painted by the tree, and by plain QPainter calls; each returns its CPU time.
    auto paintTree = [&](int p) {
        tree.SetOffsetY(-p * page);
        const double t0 = threadCpuMs();
        tree.PaintTree(painter, client.translated(tree.OffsetXEffective(), -tree.OffsetY()), QPoint(0, 0),
                       WindowPaintOptions);
        return threadCpuMs() - t0;
    };
    auto paintPage = [&](int p) {
        TPlainPage rowsOfPage;
        for (int r = p * rows; r < std::min<int>((p + 1) * rows, int(shown.size())); ++r) {
            rowsOfPage.Rows.push_back(shown[std::size_t(r)]);
            rowsOfPage.Levels.push_back(levels[std::size_t(r)]);
        }
        const double t0 = threadCpuMs();
        paintPlain(painter, client, plain, rowsOfPage);
        return threadCpuMs() - t0;
    };
    // Not timed: the first paint builds the position cache, and the first
    // pages put the glyphs of the names into the glyph cache.
    for (int p = 0; p < std::min(pagesInTree, 20); ++p) {
        paintTree(p);
        paintPage(p);
    }
    std::vector<double> times, plainTimes;
    for (int p = 0; p < pagesInTree; p += step) {
        plainTimes.push_back(paintPage(p));
        times.push_back(paintTree(p));
        // VQ_LAYOUT_PICTURES=<folder> keeps the second page of each, painted
        // both ways: each drawing saved straight after it is made (the timed
        // ones above leave the tree's page in the image).
        if (p == step && qEnvironmentVariableIsSet("VQ_LAYOUT_PICTURES")) {
            const QString base = qEnvironmentVariable("VQ_LAYOUT_PICTURES") + u'/'
                                 + QString::fromStdString(layout.Name).replace(u' ', u'_').remove(u',');
            paintPage(p);
            image.save(base + u"-plain.png"_s);
            paintTree(p);
            image.save(base + u"-tree.png"_s);
        }
    }
    const TTimes tree_ = summary(times), base = summary(plainTimes);
    std::printf("  %-42s %4zu pages: mean %.3f, median %.3f, p90 %.3f ms CPU; plain QPainter mean %.3f, p90 %.3f;"
                " ratio %.2f\n",
                layout.Name.c_str(), times.size(), tree_.Mean, tree_.Median, tree_.P90, base.Mean, base.P90,
                tree_.Mean / base.Mean);
    std::fflush(stdout);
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
    // The names an address book holds, in two 300-pixel columns with check
    // boxes: long Latin names, mixed Chinese and Latin names, receivers as
    // "number(name)"; in a flat list and in groups; with and without a paint
    // handler that sets bold rows and grey ones.
    const std::pair<TNames, const char *> kinds[] = {
        {nmLatin, "latin"}, {nmMixed, "mixed"}, {nmReceiver, "number(name)"}};
    for (const auto &[names, kind] : kinds)
        for (bool groups : {false, true})
            for (bool handler : {false, true}) {
                std::string name = std::string(kind) + (groups ? ", groups" : ", flat");
                if (handler)
                    name += ", paint handler";
                layouts.push_back({name, 2, 300, true, names, groups, handler});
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
