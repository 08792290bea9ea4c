// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinSkinMenu.h"

#include "SkinDraw.h"
#include "WinSkinDraw.h"

#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOptionMenuItem>

namespace vq::skin {

using namespace Qt::StringLiterals;

namespace {


// Caption and shortcut of a menu item's text ("Caption\tCtrl+S").
std::pair<QString, QString> SplitText(const QString &text)
{
    // Only the first tab splits, and the tab itself is dropped: "Open\tCtrl+O" gives "Open" and
    // "Ctrl+O". Text without a tab comes back whole with an empty shortcut, which callers test
    // before reserving or drawing shortcut space.
    const qsizetype tab = text.indexOf(u'\t');
    if (tab < 0)
        return {text, {}};
    return {text.left(tab), text.mid(tab + 1)};
}

// Side of the square that holds an item's icon or tick. Measuring and painting both use it, so the
// two stay in step when it changes.
constexpr int GlyphSize = 16;

} // namespace

// The pointer is stored without taking ownership, and the methods dereference it unchecked, so the
// data must be non-null and outlive the style.
TSkinMenuStyle::TSkinMenuStyle(TSkinData *data) : fsd(data) {}

int TSkinMenuStyle::BandHeight(const QWidget *widget)
{
    const QFontMetrics fm(widget ? widget->font() : QFont());
    // Six pixels around the text, but at least 20 in all: a font 13 high gives 20, one 17 high
    // gives 23. Without a widget the application's default font is measured.
    return qMax(20, fm.height() + 6);
}

int TSkinMenuStyle::FirstItemLeft() const
{
    const TDataSkinObject *bar = fsd->Menubar.get();
    if (!bar || bar->Map.isNull())
        return 6;
    return bar->r.Left + 4;
}

int TSkinMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    // The bar's horizontal margin is what places the first item, so it has to be the value
    // FirstItemLeft reports to other callers.
    case PM_MenuBarHMargin:
        return FirstItemLeft();
    case PM_MenuBarVMargin:
    case PM_MenuBarPanelWidth:
    case PM_MenuBarItemSpacing:
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        // Zero margins and spacing let the items fill the band and the panel from edge to edge;
        // the gaps come from the item sizes instead.
        return 0;
    case PM_MenuPanelWidth:
        return MenuPanelBorder;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int TSkinMenuStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                              QStyleHintReturn *returnData) const
{
    switch (hint) {
    case SH_MenuBar_AltKeyNavigation:
        return 1;
    case SH_DrawMenuBarSeparator:
        return 0;
    // Disabled items do not become the active one, which agrees with DrawMenuItem, where the
    // selected look also needs State_Enabled.
    case SH_Menu_AllowActiveAndDisabled:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QSize TSkinMenuStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                       const QWidget *widget) const
{
    if (type == CT_MenuBarItem)
        return QSize(size.width() + 10, BandHeight(widget)); // the caption's width plus 10
    if (type == CT_MenuItem) {
        const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (!mi)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        const QFontMetrics fm(mi->font);
        if (mi->menuItemType == QStyleOptionMenuItem::Separator)
            return QSize(20, 8);
        const auto [caption, shortcut] = SplitText(mi->text);
        const int left = fsd->MenuItem ? fsd->MenuItem->r.Left : 0;
        // This sum mirrors the layout in DrawMenuItem, so change both together. The first four
        // terms are the caption's x there, and TextShowMnemonic keeps the ampersand from being
        // counted. With a left margin of 4, a 50-pixel caption and a 40-pixel shortcut, w is 84,
        // then 148 with the shortcut and its gap, then 159 with the right margin.
        int w = 1 + left + GlyphSize + 3 + fm.size(Qt::TextShowMnemonic, caption).width() + 10;
        if (!shortcut.isEmpty())
            w += 24 + fm.horizontalAdvance(shortcut);
        w += 11 + (mi->menuItemType == QStyleOptionMenuItem::SubMenu ? 12 : 0);
        if (mi->maxIconWidth == 0)
            w += 25; // no images: room the glyph column would have had
        // Even with a small font the row is 20 high, leaving two pixels above and below the glyph
        // square.
        return QSize(w, qMax(fm.height() + 4, GlyphSize + 4));
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QImage TSkinMenuStyle::BarImage(const QWidget *bar) const
{
    const bool active = bar->isActiveWindow();
    // The cached image is reused while size, activation and element address all match. Colours and
    // bitmap contents are not part of that key, so a skin change needs Invalidate, which empties
    // the image and makes the size test fail for a bar that has an area.
    if (barCache.size() == bar->size() && barCacheActive == active && barCacheElement == fsd->Menubar.get())
        return barCache;
    barCacheActive = active;
    barCacheElement = fsd->Menubar.get();
    QImage &image = barCache;
    image = QImage(bar->size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the fill must come before the element is drawn; it
    // is also the whole band when the skin has no bar bitmap.
    image.fill(SkinColor(*fsd, scMenubar));
    const TDataSkinObject *el = fsd->Menubar.get();
    if (el && !el->Map.isNull()) {
        QPainter p(&image);
        const int frame = active ? 1 : 2;
        const QRect r(QPoint(0, 0), bar->size());
        if (el->Tile == 1)
            DrawSkinElement(p, r, el->Map, true, false, false, 2, frame, el->r);
        else
            DrawThreeSlice(p, r, el->Map, true, false, 2, frame, el->r);
    }
    return image;
}

QImage TSkinMenuStyle::PanelImage(QSize size) const
{
    // There is one entry for all menus, so two open menus of different sizes replace each other's
    // image as they repaint. Activation plays no part here, unlike in BarImage.
    if (panelCache.size() == size && panelCacheElement == fsd->MenuitemBG.get())
        return panelCache;
    panelCacheElement = fsd->MenuitemBG.get();
    QImage &image = panelCache;
    image = QImage(size, QImage::Format_RGB32);
    image.fill(SkinColor(*fsd, scMenu));
    const TDataSkinObject *el = fsd->MenuitemBG.get();
    if (el && !el->Map.isNull()) {
        QPainter p(&image);
        DrawSkinElement(p, QRect(QPoint(0, 0), size), el->Map, false, el->Tile != 0, false, 1, 1, el->r);
    }
    return image;
}

void TSkinMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    switch (element) {
    case PE_PanelMenu:
        // The panel is drawn at its full size first; DrawMenuItem later cuts its background out of
        // an image of the same size, so the pieces line up.
        painter->drawImage(option->rect.topLeft(), PanelImage(option->rect.size()));
        return;
    case PE_FrameMenu:
        if (fsd->MenuitemBG && !fsd->MenuitemBG->Map.isNull())
            return; // the panel bitmap carries its own border
        painter->setPen(SkinColor(*fsd, scButtonShadow));
        // A one-pixel pen covers one column and row beyond the rectangle's size, hence the -1 on
        // the right and bottom.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        return;
    case PE_PanelMenuBar:
        // Nothing is painted here because the band arrives with the empty area and the items, both
        // taken from BarImage.
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void TSkinMenuStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    switch (element) {
    case CE_MenuBarEmptyArea:
        if (widget)
            painter->drawImage(0, 0, BarImage(widget));
        return;
    case CE_MenuBarItem:
        DrawBarItem(option, painter, widget);
        return;
    case CE_MenuItem:
        DrawMenuItem(option, painter, widget);
        return;
    case CE_MenuEmptyArea:
        return;
    default:
        QProxyStyle::drawControl(element, option, painter, widget);
    }
}

void TSkinMenuStyle::DrawBarItem(const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (!mi || !widget)
        return;
    const QRect r = mi->rect;
    // The item's rectangle is in bar coordinates, so it serves as both target and source, and the
    // band continues under the item without a seam.
    painter->drawImage(r.topLeft(), BarImage(widget), r);
    const bool enabled = mi->state & State_Enabled;
    if ((mi->state & State_Selected) && enabled) {
        // hot or pressed: a one-pixel frame around the button
        painter->setPen(SkinColor(*fsd, scButtonHilight));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter->setPen(enabled ? SkinColor(*fsd, scMenuBarText) : SkinColor(*fsd, scButtonShadow));
    painter->setFont(mi->font);
    painter->drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine, mi->text);
}

void TSkinMenuStyle::DrawMenuItem(const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    if (!mi)
        return;
    const QRect R = mi->rect;
    if (R.isEmpty())
        return;
    // The item's background is the panel's own piece under it.
    QImage B(R.size(), QImage::Format_RGB32);
    // Without a widget the panel size is taken as the item plus the border on each side: a 100 by
    // 20 item gives 106 by 26.
    const QSize panel = widget ? widget->size() : R.size() + QSize(2 * MenuPanelBorder, 2 * MenuPanelBorder);
    {
        // The inner block ends this painter before the next one opens on B, since an image can
        // have only one active painter at a time.
        QPainter b(&B);
        b.drawImage(QPoint(0, 0), PanelImage(panel), R);
    }
    const TDataSkinObject *el = fsd->MenuItem.get();
    const bool selected = (mi->state & State_Selected) && (mi->state & State_Enabled);
    const bool separator = mi->menuItemType == QStyleOptionMenuItem::Separator;
    const QRect local(QPoint(0, 0), R.size());
    QPainter b(&B);
    b.setFont(mi->font);
    if (separator) {
        if (el && !el->Map.isNull()) {
            // frame 2, its bottom rows when it is taller than the item
            const QRect f = el->FrameRect(2);
            // A frame 12 high in an item 8 high gives top 4, so rows 4 to 11 of the frame are
            // copied. A shorter frame is copied whole.
            const int top = f.height() > R.height() ? f.height() - R.height() : 0;
            QImage piece = el->Map.copy(f.x(), f.y() + top, f.width(), qMin(f.height(), R.height()));
            DrawThreeSlice(b, local, piece, false, true, 1, 1, el->r);
        } else {
            const int y = R.height() / 2;
            b.setPen(SkinColor(*fsd, scButtonShadow));
            // A shadow line with a highlight line right below it looks engraved. Both stop four
            // pixels short of each side: in a width of 100 they run from 4 to 95.
            b.drawLine(4, y, R.width() - 5, y);
            b.setPen(SkinColor(*fsd, scButtonHilight));
            b.drawLine(4, y + 1, R.width() - 5, y + 1);
        }
        b.end();
        painter->drawImage(R.topLeft(), B);
        return;
    }
    // Of the element's five frames, the fourth marks the selected item and the first the others.
    // Without a bitmap only a selected item is filled, so the rest show the panel copied into B.
    if (el && !el->Map.isNull())
        DrawSkinElement(b, local, el->Map, false, el->Tile != 0, el->trans != 0, 5, selected ? 4 : 1, el->r);
    else if (selected)
        b.fillRect(local, SkinColor(*fsd, scHilight));

    const int left = el ? el->r.Left : 0;
    QRect G(1 + left, 1, GlyphSize, GlyphSize);
    // The square is centred vertically: a row 20 high puts its top at 2.
    G.moveTop((R.height() - GlyphSize) / 2);
    const bool enabled = mi->state & State_Enabled;
    if (!mi->icon.isNull()) {
        const QPixmap pm = mi->icon.pixmap(QSize(GlyphSize, GlyphSize), b.device()->devicePixelRatioF(),
                                           enabled ? QIcon::Normal : QIcon::Disabled);
        b.drawPixmap(G.topLeft(), pm);
    }
    QColor ink = enabled ? SkinColor(*fsd, selected ? scHilightText : scMenuText) : SkinColor(*fsd, scButtonShadow);
    // When these two table entries are equal, disabled ink comes from SysColor(16) instead of the
    // shadow colour chosen above.
    if (!enabled && fsd->Colors[7] == fsd->Colors[15])
        ink = QColor::fromRgb(ToQRgb(SysColor(16)));
    // The tick shares the square with the icon, so it is drawn only when there is none. With no
    // left margin and a row 20 high the centre is (9, 10), and the stroke runs through (5, 10),
    // (8, 13) and (13, 7).
    if (mi->checked && mi->icon.isNull()) {
        b.setPen(QPen(ink, 2));
        const QPointF c = QRectF(G).center();
        b.drawPolyline(QPolygonF{c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4, -3)});
    }
    const auto [caption, shortcut] = SplitText(mi->text);
    QFont font = mi->font;
    if (mi->menuItemType == QStyleOptionMenuItem::DefaultItem)
        font.setBold(true);
    b.setFont(font);
    b.setPen(ink);
    // The text starts three pixels after the glyph square and leaves the last column free: with no
    // left margin and a width of 200 it spans columns 20 to 198.
    const QRect T(G.right() + 1 + 3, 0, R.width() - 1 - (G.right() + 4), R.height());
    b.drawText(T, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine | Qt::TextShowMnemonic, caption);
    if (!shortcut.isEmpty()) {
        // right-aligned, 11 pixels from the item's right edge
        const QRect S(T.left(), 0, R.width() - 11 - T.left(), R.height());
        b.drawText(S, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, shortcut);
    }
    if (mi->menuItemType == QStyleOptionMenuItem::SubMenu) {
        // The arrow sits in the right margin that sizeFromContents widens by 12 for submenus. In a
        // row 100 by 20 its base is at x 90, from y 6 to 14, and its tip at x 94.
        const int cx = R.width() - 7, cy = R.height() / 2;
        b.setBrush(ink);
        b.setPen(Qt::NoPen);
        b.drawPolygon(QPolygon{{cx - 3, cy - 4}, {cx + 1, cy}, {cx - 3, cy + 4}});
    }
    b.end();
    painter->drawImage(R.topLeft(), B);
}

} // namespace vq::skin
