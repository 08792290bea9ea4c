// SPDX-License-Identifier: GPL-3.0-or-later
// The small pieces of a row: expand buttons, check images, images with
// their overlays, the tiled background.
#include "TreeControl.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>

#include <array>
#include <memory>

namespace vq {

// Draws on a painter the caller supplies, at positions the caller has already worked out. Check
// images are rendered once per kind: LookFor picks the colours, DrawCheckImage turns them into 25
// pixmaps and CheckImageListFor keeps that strip, so PaintCheckImage just copies a pixmap. Node
// images take two steps: GetImageIndex fills a slot of ImageInfo and must have returned 0 or more
// before PaintImage draws from that slot. The two background methods share FBackground and its
// offsets; one pins the picture to the window, the other repeats it over the area.
void TBaseTree::PaintNodeButton(QPainter &p, PNode node, const QRect &r, int buttonX, int buttonY,
                                TTreeBiDiMode bidi)
{
    const int w = FButtonWidth;
    // Right to left, the offset counts from the right edge; right() is the last pixel inside,
    // hence the + 1. With r from 0 to 99, buttonX 4 and w 9 the button starts at 100 - 4 - 9 = 87
    // and leaves 4 pixels free.
    const int x = bidi == bdLeftToRight ? r.left() + buttonX : r.right() + 1 - buttonX - w;
    const int y = r.top() + buttonY;
    const bool expanded = node->States.contains(vsExpanded);
    // A hot button looks like the normal one: only a themed glyph would
    // differ, and the tree draws none.
    const QColor ink = palette().color(QPalette::Text);
    // The shapes below use the button's own coordinates; restore() takes back the shift, pen and
    // brush.
    p.save();
    p.translate(x, y);
    if (FButtonStyle == bsTriangle) {
        QPolygon tri;
        if (expanded)
            tri << QPoint(0, 2) << QPoint(8, 2) << QPoint(4, 6);
        else
            tri << QPoint(2, 0) << QPoint(6, 4) << QPoint(2, 8);
        p.setPen(ink);
        p.setBrush(ink);
        p.drawPolygon(tri);
    } else {
        p.setPen(FColors.Color(clTreeLine, palette()));
        switch (FButtonFillMode) {
        case fmTreeColor:
            p.setBrush(Color());
            break;
        case fmWindowColor:
            p.setBrush(palette().color(QPalette::Active, QPalette::Base));
            break;
        case fmShaded: {
            // Light at the top, going to the button face at the bottom.
            QLinearGradient shade(0, 0, 0, w);
            shade.setColorAt(0, palette().color(QPalette::Light));
            shade.setColorAt(1, palette().color(QPalette::Button));
            p.setBrush(shade);
            break;
        }
        case fmTransparent:
            p.setBrush(Qt::NoBrush);
            break;
        }
        // An outline covers one pixel more than the size given, so w - 1 makes the box w pixels
        // wide.
        p.drawRect(0, 0, w - 1, w - 1);
        // A minus, which the collapsed state completes to a plus. For w = 9 each bar is 5 pixels
        // long, on row or column 4, the exact middle because w is odd.
        p.fillRect(2, w / 2, w - 4, 1, ink);
        if (!expanded)
            p.fillRect(w / 2, 2, 1, w - 4, ink);
    }
    p.restore();
}

namespace {

// How one strip of check images looks.
struct CheckLook
{
    // disabledFrame is also the mark colour of disabled images; push buttons take their face from
    // the palette unless pressed.
    QColor frame, hotFrame, disabledFrame, fill, pressedFill, disabledFill, mark;
    bool tick;   // a tick rather than a cross for "checked"
    bool shaded; // the box fill runs from white to the fill colour
};

// The initialisers follow the field order of CheckLook, so a field added or moved there has to be
// matched in each return. The last return serves ckSystemDefault and differs from ckSystemFlat in
// the frame colour alone.
CheckLook LookFor(TCheckImageKind kind)
{
    const QPalette pal = QGuiApplication::palette();
    const QColor grey(128, 128, 128), silver(192, 192, 192), dark(64, 64, 64);
    switch (kind) {
    case ckLightCheck:
    case ckLightTick:
        return {grey, QColor(0, 0, 128), silver, Qt::white, silver, QColor(240, 240, 240), Qt::black,
                kind == ckLightTick, false};
    case ckDarkCheck:
    case ckDarkTick:
        return {dark, QColor(0, 0, 128), grey, silver, grey, QColor(224, 224, 224), Qt::black, kind == ckDarkTick,
                false};
    case ckFlat:
        return {QColor(96, 96, 96), QColor(0, 0, 255), grey, Qt::white, silver, QColor(240, 240, 240), Qt::black, true,
                false};
    case ckXP:
        return {QColor(28, 81, 128), QColor(248, 179, 48), QColor(202, 200, 187), QColor(220, 220, 215),
                QColor(176, 176, 167), QColor(240, 240, 234), QColor(33, 161, 33), true, true};
    case ckSystemFlat:
        return {pal.color(QPalette::Mid), pal.color(QPalette::Highlight), pal.color(QPalette::Disabled, QPalette::Text),
                pal.color(QPalette::Base), pal.color(QPalette::Button), pal.color(QPalette::Window),
                pal.color(QPalette::Text), true, false};
    case ckCustom:
    case ckSystemDefault:
        break;
    }
    return {pal.color(QPalette::Text), pal.color(QPalette::Highlight), pal.color(QPalette::Disabled, QPalette::Text),
            pal.color(QPalette::Base), pal.color(QPalette::Button), pal.color(QPalette::Window),
            pal.color(QPalette::Text), true, false};
}

// Image index: 0 none; 1-8 radio buttons (unchecked, checked), 9-20 check
// boxes (unchecked, checked, mixed), 21-24 push buttons; each four as
// normal, hot, pressed, disabled.
QPixmap DrawCheckImage(const CheckLook &look, int index)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    // The transparent image at 0 keeps list positions equal to image indexes.
    if (index == 0)
        return pixmap;
    // Groups of four start at 1, 5, 9 and so on: index 15 gives state 2, the pressed form of the
    // checked box.
    const int state = (index - 1) % 4;
    const QRect box(1, 1, 13, 13);
    const QColor frame = state == 3 ? look.disabledFrame : state == 1 ? look.hotFrame : look.frame;
    const QColor fill = state == 2 ? look.pressedFill : state == 3 ? look.disabledFill : look.fill;
    const QColor mark = state == 3 ? look.disabledFrame : look.mark;
    QPainter p(&pixmap);
    if (look.shaded && state != 3) {
        QLinearGradient shade(0, 1, 0, 14);
        shade.setColorAt(0, Qt::white);
        shade.setColorAt(1, fill);
        p.setBrush(shade);
    } else {
        p.setBrush(fill);
    }
    p.setPen(frame);
    p.setRenderHint(QPainter::Antialiasing, index <= 8);
    if (index <= 8) {
        // Inset by half the pen width, so the smoothed outline stays inside the 13-pixel box.
        p.drawEllipse(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
        if (index >= 5) {
            p.setBrush(mark);
            p.setPen(mark);
            p.drawEllipse(QRectF(box).adjusted(4, 4, -4, -4));
        }
    } else if (index <= 20) {
        p.drawRect(box.adjusted(0, 0, -1, -1));
        if (index >= 13 && index <= 16) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(mark, 2));
            if (look.tick)
                p.drawPolyline(QPolygonF({QPointF(box.left() + 3, box.top() + 6.5),
                                          QPointF(box.left() + 5.5, box.top() + 9),
                                          QPointF(box.left() + 10, box.top() + 3.5)}));
            else {
                p.drawLine(QPointF(box.left() + 3.5, box.top() + 3.5), QPointF(box.right() - 3, box.bottom() - 3));
                p.drawLine(QPointF(box.right() - 3, box.top() + 3.5), QPointF(box.left() + 3.5, box.bottom() - 3));
            }
        } else if (index >= 17) {
            p.fillRect(box.adjusted(3, 3, -4, -4), mark);
        }
    } else if (index <= 24) {
        p.setBrush(state == 2 ? look.pressedFill : QGuiApplication::palette().color(QPalette::Button));
        p.drawRect(box.adjusted(0, 0, -1, -1));
    }
    return pixmap;
}

// One slot per kind, indexed by the enum value and null until CheckImageListFor fills it.
std::array<std::unique_ptr<TImageList>, 9> &CheckStrips()
{
    static std::array<std::unique_ptr<TImageList>, 9> strips;
    return strips;
}

void DropCheckStrips()
{
    for (auto &strip : CheckStrips())
        strip.reset();
}

} // namespace

// Builds a kind's strip on first request and returns the same list afterwards. The array keeps
// ownership, so callers must not delete it. System colours are those of the palette at the time of
// building. ckCustom and values beyond the array give null.
const TImageList *CheckImageListFor(TCheckImageKind kind)
{
    if (kind == ckCustom || std::size_t(kind) >= CheckStrips().size())
        return nullptr;
    std::unique_ptr<TImageList> &strip = CheckStrips()[std::size_t(kind)];
    if (!strip) {
        // Pixmaps must go while the application still exists.
        static const bool dropAtExit = (qAddPostRoutine(DropCheckStrips), true);
        (void)dropAtExit;
        strip = std::make_unique<TImageList>();
        const CheckLook look = LookFor(kind);
        for (int i = 0; i < 25; ++i)
            strip->Images.push_back(DrawCheckImage(look, i));
    }
    return strip.get();
}

// A custom kind without a list, or an index the list does not accept, paints nothing.
void TBaseTree::PaintCheckImage(QPainter &p, const TNtImageInfo &info, bool)
{
    const TImageList *list = FCheckImageKind == ckCustom ? FCustomCheckImages : CheckImageListFor(FCheckImageKind);
    if (list && list->Valid(info.Index))
        p.drawPixmap(info.XPos, info.YPos, list->Images[std::size_t(info.Index)]);
}

// FQueriedImages is read after the query and, when set, replaces defaultImages, so the index is
// checked against the very list PaintImage will draw from.
int TBaseTree::GetImageIndex(TPaintInfo &info, TNtImageKind kind, TNtImageInfoIndex slot,
                             TImageList *defaultImages)
{
    TNtImageInfo &ii = info.ImageInfo[slot];
    ii.Index = -1;
    ii.Ghosted = false;
    ii.Images = defaultImages;
    ii.Index = DoGetImageIndex(info.Node, kind, info.Column, ii.Ghosted);
    if (FQueriedImages)
        ii.Images = FQueriedImages;
    // A missing list and an unusable index both end as -1, so callers can test the index alone.
    if (!ii.Images || !ii.Images->Valid(ii.Index))
        ii.Index = -1;
    return ii.Index;
}

void TBaseTree::PaintImage(TPaintInfo &info, TNtImageInfoIndex index, bool doOverlay)
{
    QPainter &p = *info.Canvas;
    const TNtImageInfo &ii = info.ImageInfo[index];
    PNode node = info.Node;
    const bool paintFocused = hasFocus() || FHasFocus || PaintOptions().contains(toGhostedIfUnfocused);
    const bool cutNode = node->States.contains(vsCutOrCopy) && FStates.contains(tsCutPending);
    const bool enabled = !node->States.contains(vsDisabled) && FEnabled;
    // Selection dims an image if neither full-row selection nor grid extensions are on; ghosted
    // and cut nodes are dimmed without that condition. A disabled node gets the same half opacity
    // below, whatever blend says.
    const bool blend = paintFocused && PaintOptions().contains(toUseBlendedImages)
                       && (ii.Ghosted || cutNode
                           || (node->States.contains(vsSelected) && !SelectionOptions().contains(toFullRowSelect)
                               && !MiscOptions().contains(toGridExtensions)));
    p.save();
    if (blend || !enabled)
        p.setOpacity(0.5);
    p.drawPixmap(ii.XPos, ii.YPos, ii.Images->Images[std::size_t(ii.Index)]);
    if (doOverlay) {
        // The query writes into the slot it is given, so it works on a copy of info. The overlay
        // goes to the main image's position and shares its opacity.
        TPaintInfo overlay = info;
        if (GetImageIndex(overlay, ikOverlay, iiOverlay, FImages) >= 0) {
            const TNtImageInfo &oi = overlay.ImageInfo[iiOverlay];
            p.drawPixmap(ii.XPos, ii.YPos, oi.Images->Images[std::size_t(oi.Index)]);
        }
    }
    p.restore();
}

void TBaseTree::StaticBackground(QPainter &painter, const QRect &r)
{
    painter.fillRect(r, Color());
    // The picture stays at its offset in the window, whatever scrolls: its
    // corner in the painter's coordinates is the window point mapped back.
    const QPoint corner = painter.transform().inverted().map(QPoint(FBackgroundOffsetX, FBackgroundOffsetY));
    // With the painter shifted by (10, 20) and no offsets, corner is (-10, -20); a part starting
    // at (0, 0) then reads the picture from (10, 20).
    const QRect part = r & QRect(corner, FBackground.size());
    if (!part.isEmpty())
        painter.drawPixmap(part.topLeft(), FBackground, part.translated(-corner));
}

void TBaseTree::TileBackground(QPainter &painter, const QRect &r, const QPoint &offset)
{
    // An empty picture has nothing to tile (and no size to divide by).
    if (FBackground.isNull() || FBackground.width() <= 0 || FBackground.height() <= 0) {
        painter.fillRect(r, Color());
        return;
    }
    const int bw = FBackground.width(), bh = FBackground.height();
    // The % operator keeps the sign of its left operand: -3 % 10 is -3, while a source position
    // must be 7.
    auto mod = [](int a, int m) { return ((a % m) + m) % m; };
    int srcY = mod(r.top() + offset.y() + FBackgroundOffsetY, bh);
    for (int y = r.top(); y <= r.bottom();) {
        const int h = std::min(bh - srcY, r.bottom() + 1 - y);
        int srcX = mod(r.left() + offset.x() + FBackgroundOffsetX, bw);
        // The first piece may start inside the picture, later ones start at 0. For bw = 10, srcX =
        // 7 and 25 pixels to fill, the pieces are 3, 10, 10 and 2 wide.
        for (int x = r.left(); x <= r.right();) {
            const int w = std::min(bw - srcX, r.right() + 1 - x);
            painter.drawPixmap(x, y, FBackground, srcX, srcY, w, h);
            x += w;
            srcX = 0;
        }
        y += h;
        srcY = 0;
    }
}

} // namespace vq
