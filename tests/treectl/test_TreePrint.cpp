// SPDX-License-Identifier: GPL-3.0-or-later
// Printing the tree to PDF: one page for a small tree, exact multiples of a
// page without a blank page after them, font and colour restored.
#include "TreeViewFixture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QPainter>
#include <QTemporaryFile>
#include <QPdfWriter>
#include <QRegularExpression>

using namespace vq;
using namespace vq::test;
using namespace Qt::StringLiterals;

namespace {

// Prints a tree into an in-memory PDF and judges the result by counting page objects in the bytes
// written. The page-break tests share one path: show the tree, ask it for the size of a page in
// tree pixels, size the content against that, print, then count. Other tests hook the drawing
// callbacks to see what the painter and the tree look like while printing runs. The benchmark at
// the end stands apart: it builds its own tree and prints to a file.
class Print : public ViewTest
{
protected:
    Print() : writer(&pdf)
    {
        pdf.open(QIODevice::WriteOnly);
        writer.setResolution(300);
        tree.resize(120, 60);
        tree.SetBottomSpace(0);
    }

    // Latin-1 turns each byte into one character, so binary streams in the PDF cannot upset the
    // search. The lookahead rejects /Type /Pages, the node that groups the pages, which would
    // otherwise add to the count.
    int pages()
    {
        const QString text = QString::fromLatin1(pdf.data());
        return int(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))));
    }

    // Rows of the default height, the last one stretched so that the tree is
    // exactly `height` pixels high.
    void fillTo(int height)
    {
        // Needs an empty tree and a positive height. For 100 the loop adds four rows (72 pixels)
        // and stops, as 72 + 36 exceeds 100; the last row takes the other 28. From 18 pixels up,
        // the last row is thus 18 to 35 high, never squeezed below the default.
        int total = 0;
        while (total + 2 * 18 <= height) {
            add(nullptr, QString::number(total));
            total += 18;
        }
        PNode last = add(nullptr, u"last"_s);
        tree.SetNodeHeight(last, uint32_t(height - total));
    }

    // Must stay declared before writer: members are destroyed in reverse order, so the buffer
    // outlives the writer that points to it.
    QBuffer pdf;
    QPdfWriter writer;
};

TEST_F(Print, ASmallTreePrintsOnePage)
{
    add(nullptr, u"张三"_s);
    add(nullptr, u"李四"_s);
    show();
    tree.Print(&writer, false);
    EXPECT_EQ(pages(), 1);
}

TEST_F(Print, TheHeaderIsPrintedAboveTheRowsOnTheFirstPage)
{
    tree.Header().Columns().Add()->SetText(u"号码"_s);
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoVisible});
    show();
    const QSize page = tree.PrintPageSize(&writer);
    // Rows of exactly one page: the header pushes the last of them onto a second page.
    fillTo(page.height());
    tree.Print(&writer, true);
    EXPECT_EQ(pages(), 2);
}

TEST_F(Print, TheWholeHeaderIsPrintedUnscrolled)
{
    // Three columns of 200 pixels in a window 300 pixels wide.
    for (const QString &caption : {u"号码"_s, u"姓名"_s, u"单位"_s}) {
        TTreeColumn *column = tree.Header().Columns().Add();
        column->SetText(caption);
        column->SetWidth(200);
    }
    tree.Header().SetOptions(tree.Header().Options() + TNtHeaderOptions{hoVisible, hoOwnerDraw});
    tree.resize(300, 120);
    add(nullptr, u"13800138000"_s);
    QMap<QString, QRect> printed;
    tree.OnHeaderDraw = [&](TVTHeader *, QPainter *p, const TTreeColumn &column, const QRect &cell, bool, bool,
                            bool &handled) {
        // The transform is applied so that a painter shifted by the scroll offset would show up in
        // the recorded place.
        printed[column.Text()] = p->transform().mapRect(cell);
        handled = true;
    };
    show();
    ASSERT_GE(tree.PrintPageSize(&writer).width(), 600);
    // 600 pixels of columns in a 300 pixel window leave 300 to scroll, so -300 is the far end.
    for (int offset : {0, -300}) {
        SCOPED_TRACE(offset);
        tree.SetOffsetX(offset);
        ASSERT_EQ(tree.OffsetX(), offset);
        // Without this, rectangles from the first pass could satisfy the second.
        printed.clear();
        tree.Print(&writer, true);
        const int h = tree.Header().Height();
        EXPECT_EQ(printed.value(u"号码"_s), QRect(0, 0, 200, h));
        EXPECT_EQ(printed.value(u"姓名"_s), QRect(200, 0, 200, h));
        EXPECT_EQ(printed.value(u"单位"_s), QRect(400, 0, 200, h));
    }
}

TEST_F(Print, AnExactMultipleOfThePageAddsNoBlankPage)
{
    show();
    const QSize page = tree.PrintPageSize(&writer);
    ASSERT_GT(page.height(), 100);
    ASSERT_GT(page.width(), tree.viewport()->width());
    fillTo(2 * page.height());
    ASSERT_EQ(tree.GetTreeRect().height(), 2 * page.height());
    tree.Print(&writer, false);
    EXPECT_EQ(pages(), 2);
}

TEST_F(Print, OnePixelMoreTakesAnotherPage)
{
    show();
    const QSize page = tree.PrintPageSize(&writer);
    // One pixel past two pages has to round up to a third.
    fillTo(2 * page.height() + 1);
    tree.Print(&writer, false);
    EXPECT_EQ(pages(), 3);
}

TEST_F(Print, AWideTreePrintsColumnsOfPages)
{
    show();
    const QSize page = tree.PrintPageSize(&writer);
    add(nullptr, u"a"_s);
    // One pixel too wide with a single row: two pages across, one down.
    tree.SetRangeX(page.width() + 1);
    ASSERT_EQ(tree.GetTreeRect().width(), page.width() + 1);
    tree.Print(&writer, false);
    EXPECT_EQ(pages(), 2);
}

TEST_F(Print, FontAndColourComeBackAlsoWhenPaintingFails)
{
    add(nullptr, u"a"_s);
    show();
    tree.SetColor(Qt::yellow);
    const QFont font = tree.font();
    int painted = 0;
    QColor paintedIn;
    tree.OnBeforePaint = [&](TBaseTree *t, QPainter *) {
        ++painted;
        paintedIn = t->Color();
        EXPECT_EQ(t->font().styleStrategy() & QFont::PreferAntialias, QFont::PreferAntialias);
        // The exception leaves through Print itself, so the checks below hold only if it restores
        // its state during unwinding.
        throw std::runtime_error("printer jammed");
    };
    EXPECT_THROW(tree.Print(&writer, false), std::runtime_error);
    EXPECT_EQ(painted, 1);
    EXPECT_EQ(paintedIn, QColor(Qt::white));
    EXPECT_EQ(tree.Color(), QColor(Qt::yellow));
    EXPECT_EQ(tree.font(), font);
    EXPECT_EQ(tree.UpdateCount(), 0u);

    // The handler throws and refers to locals of this test, while the tree lives on in the
    // fixture.
    tree.OnBeforePaint = nullptr;
    tree.Print(nullptr, false); // no printer: nothing happens
    EXPECT_EQ(tree.Color(), QColor(Qt::yellow));
}

// Hand-run: a long receiver list printed page by page; memory stays near
// one page image however long the list is.
TEST(PrintBenchmark, DISABLED_HundredThousandRows)
{
    TStringTree tree;
    tree.OnGetText = [](TCustomStringTree *, PNode n, TColumnIndex, TVSTTextType, QString &s) {
        s = u"1390000%1(张三)"_s.arg(n->Index, 4, 10, QChar(u'0'));
    };
    // An unset, non-numeric or negative variable falls back to 100000 rows.
    tree.SetRootNodeCount(qEnvironmentVariableIntValue("VQ_PRINT_ROWS") > 0 ? uint32_t(qEnvironmentVariableIntValue("VQ_PRINT_ROWS")) : 100000u);
    tree.resize(300, 200);
    tree.show();
    // A file, so that the document's own bytes do not count as memory
    // (VQ_PRINT_FILE keeps it for a look).
    QTemporaryFile temporary;
    QFile kept(qEnvironmentVariable("VQ_PRINT_FILE"));
    QFileDevice &pdf = kept.fileName().isEmpty() ? static_cast<QFileDevice &>(temporary) : kept;
    ASSERT_TRUE(kept.fileName().isEmpty() ? temporary.open() : kept.open(QIODevice::WriteOnly));
    QPdfWriter writer(&pdf);
    writer.setResolution(300);
    // VmHWM is the peak resident size of the process on Linux. It does not fall when memory is
    // freed, so the difference shows only growth beyond the earlier peak; without such a line the
    // result is 0.
    auto peakKb = [] {
        QFile status(u"/proc/self/status"_s);
        status.open(QIODevice::ReadOnly);
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        return 0LL;
    };
    const long long before = peakKb();
    QElapsedTimer timer;
    timer.start();
    tree.Print(&writer, false);
    const qint64 ms = timer.elapsed();
    const QSize page = tree.PrintPageSize(&writer);
    std::printf("%d rows, %d x %d tree pixels a page: %lld ms, PDF %lld KB, peak memory +%lld KB\n",
                int(tree.RootNodeCount()), page.width(), page.height(), ms, pdf.size() / 1024,
                peakKb() - before);
}

} // namespace
