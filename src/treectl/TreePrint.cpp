// SPDX-License-Identifier: GPL-3.0-or-later
// Printing: the whole tree (and its header) in pages, each page painted on
// its own, so that memory does not grow with the tree.
#include "TreeControl.h"
#include "TreeHeaderWidget.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>

namespace vq {

namespace {

// Pages are painted at twice the tree's resolution, so text stays sharp
// when a page is stretched onto the printer.
constexpr qreal PagePixelRatio = 2;

int pagesFor(int length, int pageLength)
{
    // An exact multiple of the page fills its last page: no blank page after it.
    return std::max(1, (length + pageLength - 1) / pageLength);
}

} // namespace

QRect TBaseTree::GetTreeRect() const
{
    return QRect(0, 0, std::max(ClientW(), FRangeX), std::max(ClientH(), FRangeY));
}

QSize TBaseTree::PrintPageSize(QPagedPaintDevice *printer)
{
    // One tree pixel on paper is as large as the font is larger there.
    const qreal screenHeight = QFontMetricsF(font(), this).height();
    const qreal paperHeight = QFontMetricsF(font(), printer).height();
    const qreal scale = screenHeight > 0 && paperHeight > 0 ? paperHeight / screenHeight : 1;
    return QSize(std::max(1, int(std::lround(printer->width() / scale))),
                 std::max(1, int(std::lround(printer->height() / scale))));
}

void TBaseTree::Print(QPagedPaintDevice *printer, bool printHeader)
{
    if (!printer)
        return;
    BeginUpdate();
    const QFont oldFont = font();
    const QColor oldColor = FColor;
    // Restored also when painting raises.
    Finally restore{[&] {
        FColor = oldColor;
        setFont(oldFont);
        EndUpdate();
    }};
    QFont smooth = oldFont;
    smooth.setStyleStrategy(QFont::PreferAntialias);
    setFont(smooth);
    FColor = Qt::white;

    const bool withHeader = printHeader && FHeader->Options().contains(hoVisible) && FHeaderWidget;
    const int headerHeight = withHeader ? FHeaderWidget->height() : 0;
    const QRect treeRect = GetTreeRect();
    const QSize page = PrintPageSize(printer);
    const int columns = pagesFor(treeRect.width(), page.width());
    const int rows = pagesFor(treeRect.height() + headerHeight, page.height());

    QPainter paper(printer);
    if (!paper.isActive())
        throw ETreeError("Printing failed.", 0);
    const QRect paperRect(0, 0, printer->width(), printer->height());
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (row > 0 || column > 0)
                printer->newPage();
            // The page's part of the printed picture (header on top of the tree).
            const QRect window(column * page.width(), row * page.height(), page.width(), page.height());
            QImage image(page * PagePixelRatio, QImage::Format_RGB32);
            image.setDevicePixelRatio(PagePixelRatio);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                if (withHeader && window.top() < headerHeight) {
                    // The whole header, as wide as the printed tree and not scrolled.
                    painter.save();
                    painter.translate(-window.left(), -window.top());
                    QFont headerFont = FHeaderWidget->font();
                    headerFont.setStyleStrategy(QFont::PreferAntialias);
                    painter.setFont(headerFont);
                    FHeaderWidget->PaintUnscrolled(painter, treeRect.width());
                    painter.restore();
                }
                const QRect treeWindow = window.translated(0, -headerHeight).intersected(treeRect);
                if (!treeWindow.isEmpty())
                    PaintTree(painter, treeWindow,
                              QPoint(treeWindow.left() - window.left(), treeWindow.top() + headerHeight - window.top()),
                              TNtInternalPaintOptions{poGridLines});
            }
            paper.drawImage(paperRect, image);
        }
    }
}

} // namespace vq
