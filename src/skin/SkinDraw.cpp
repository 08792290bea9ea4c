// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinDraw.h"

#include <QPainter>

#include <algorithm>
#include <utility>
#include <vector>

namespace vq::skin {

namespace {

// A destination whose right or bottom lies before its left or top.
bool inverted(const QRect &r) { return r.width() < 0 || r.height() < 0; }

// Negative sides count as 0, and a QImage with a zero side is null, which StretchCopy and TileCopy
// refuse, so callers need no check for an empty target. Pixels no piece covers stay black, not
// see-through.
QImage newBitmap(int w, int h)
{
    QImage image(qMax(0, w), qMax(0, h), QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

// The same picture with the key colour see-through, for QPainter to blend.
QImage keyed(const QImage &bitmap, int w, int h, TColor key)
{
    const QImage src = ToSkinFormat(bitmap);
    // The size is cut to what the source has, so the rows read below stay inside it; nothing is
    // scaled to fill the rest.
    w = qMin(w, src.width());
    h = qMin(h, src.height());
    QImage out(qMax(0, w), qMax(0, h), QImage::Format_ARGB32);
    const QRgb k = ToQRgb(key) & 0xFFFFFF;
    for (int y = 0; y < h; ++y) {
        const auto *s = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        auto *d = reinterpret_cast<QRgb *>(out.scanLine(y));
        // A key pixel becomes 0, fully transparent. The others get alpha 255, because the top byte
        // of the source is ignored both here and in the comparison.
        for (int x = 0; x < w; ++x)
            d[x] = (s[x] & 0xFFFFFF) == k ? 0u : (s[x] | 0xFF000000u);
    }
    return out;
}

// The image keeps its own scale and is cut to dest's size. With transparent set, fuchsia pixels
// are left out; black ones left over from newBitmap are still painted.
void blit(QPainter &painter, const QRect &dest, const QImage &image, bool transparent)
{
    if (transparent) {
        DrawTransparent(painter, dest, image, clFuchsia);
    } else {
        painter.drawImage(dest.topLeft(), image, QRect(0, 0, dest.width(), dest.height()));
    }
}

// The part [first, last) of a piece starting at `start` and `length` long
// that falls on 0 .. size - 1; empty when none does.
std::pair<int64_t, int64_t> visibleSpan(int64_t start, int64_t length, int64_t size)
{
    // The offsets count from the start of the piece, not of the image. A piece 20 long starting at
    // -5 on an image of 10 gives [5, 15), which lands on pixels 0 to 9; one starting at 12 gives
    // [0, -2), which callers must read as empty.
    return {std::max<int64_t>(0, -start), std::min<int64_t>(length, size - start)};
}

// Margins as drawing can use them: none below 0, and none wider or higher
// than the frame they cut. A frame that is not wider than its left and right
// margins together (or not higher than its top and bottom ones) has no middle
// to stretch over the rest of the target, which would stay unpainted: such a
// frame is drawn whole that way, without those margins, as when the target
// is too small for them.
TSkinRect usableMargins(TSkinRect m, const QRect &frame)
{
    const auto bound = [](int v, int most) { return std::clamp(v, 0, most); };
    // Clamping comes before the sums below, so huge margins cannot overflow them. std::clamp needs
    // an upper bound of at least 0, which holds for frames from FrameRect.
    TSkinRect r{bound(m.Left, frame.width()), bound(m.Top, frame.height()), bound(m.Right, frame.width()),
                bound(m.Bottom, frame.height())};
    // A frame 10 wide with margins 6 and 5 loses both, and so does one with 5 and 5, whose middle
    // would be 0 wide. A frame at least 1 wide therefore leaves this function with a middle at
    // least 1 wide.
    if (r.Left + r.Right >= frame.width())
        r.Left = r.Right = 0;
    if (r.Top + r.Bottom >= frame.height())
        r.Top = r.Bottom = 0;
    return r;
}

} // namespace

// The division drops the remainder: 100 pixels in 3 frames give frames 33 wide, frame 3 starts at
// 66 and column 99 belongs to none. The index is not checked; one out of range gives a rectangle
// off the bitmap, whose pixels StretchCopy skips.
QRect FrameRect(const QImage &bitmap, bool vertical, int count, int index)
{
    count = qMax(1, count);
    if (vertical) {
        const int fh = bitmap.height() / count;
        return {0, fh * (index - 1), bitmap.width(), fh};
    }
    const int fw = bitmap.width() / count;
    return {fw * (index - 1), 0, fw, bitmap.height()};
}

bool FramesDrawable(const QImage &bitmap, bool vertical, int count)
{
    if (bitmap.isNull())
        return false;
    // Frames of one strip share one size, so the first answers for the rest.
    const QRect f = FrameRect(bitmap, vertical, count, 1);
    return f.width() >= 1 && f.height() >= 1;
}

bool MarksShowChoice(const QImage &bitmap, int count, int offFrame, int onFrame)
{
    if (bitmap.isNull())
        return false;
    const QRect off = FrameRect(bitmap, false, count, offFrame), on = FrameRect(bitmap, false, count, onFrame);
    // QRect::right() is the last column inside the rectangle, so a chosen frame ending at the
    // bitmap's width or later lies partly outside it.
    if (off.width() < MinMarkSide || off.height() < MinMarkSide || on.right() >= bitmap.width())
        return false;
    const QImage image = ToSkinFormat(bitmap);
    int differing = 0;
    // Both frames have the same size, so one pair of loops walks them in step. The top byte is
    // masked off, so only a difference in colour counts; at the least size of 3 x 3, all 9 pixels
    // must differ.
    for (int y = 0; y < off.height(); ++y)
        for (int x = 0; x < off.width(); ++x)
            differing += (image.pixel(off.x() + x, y) & 0xFFFFFF) != (image.pixel(on.x() + x, y) & 0xFFFFFF);
    return differing >= MinMarkSide * MinMarkSide;
}

// The destination is written as 32-bit pixels, so dst must have such a format. Parts of the piece
// that fall outside dst, or whose source lies outside src, are skipped and leave dst as it was.
void StretchCopy(QImage &dst, const QRect &to, const QImage &src, const QRect &from)
{
    // These are 64-bit because the sampling below multiplies a position by a length, which could
    // overflow an int.
    const int64_t dw = to.width(), dh = to.height(), sw = from.width(), sh = from.height();
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || src.isNull() || dst.isNull())
        return;
    // Only the pixels that land on dst are worked out: a piece may be far
    // larger than the image it is drawn on.
    const auto [x0, x1] = visibleSpan(to.left(), dw, dst.width());
    const auto [y0, y1] = visibleSpan(to.top(), dh, dst.height());
    if (x0 >= x1 || y0 >= y1)
        return;
    const QImage s = ToSkinFormat(src);
    // The source column for each visible destination column is worked out once and reused for the
    // rows.
    std::vector<int64_t> xs(static_cast<size_t>(x1 - x0));
    // Enlarging 3 pixels to 6 takes source columns 0, 0, 1, 1, 2, 2; shrinking 6 to 2 takes
    // columns 1 and 4.
    for (int64_t d = x0; d < x1; ++d)
        xs[size_t(d - x0)] = from.left() + (2 * d + 1) * sw / (2 * dw);
    for (int64_t d = y0; d < y1; ++d) {
        const int64_t sy = from.top() + (2 * d + 1) * sh / (2 * dh);
        if (sy < 0 || sy >= s.height())
            continue;
        const auto *sl = reinterpret_cast<const QRgb *>(s.constScanLine(int(sy)));
        auto *dl = reinterpret_cast<QRgb *>(dst.scanLine(int(to.top() + d)));
        for (int64_t d2 = x0; d2 < x1; ++d2) {
            const int64_t sx = xs[size_t(d2 - x0)];
            if (sx >= 0 && sx < s.width())
                dl[to.left() + d2] = sl[sx] | 0xFF000000u;
        }
    }
}

void TileCopy(QImage &dst, const QRect &to, const QImage &src, const QRect &from)
{
    const int64_t sw = from.width(), sh = from.height();
    if (sw <= 0 || sh <= 0 || to.width() <= 0 || to.height() <= 0 || dst.isNull())
        return;
    // From the first copy that reaches dst to the last that starts on it.
    const auto [x0, x1] = visibleSpan(to.left(), to.width(), dst.width());
    const auto [y0, y1] = visibleSpan(to.top(), to.height(), dst.height());
    // Rounding down to a multiple of the tile size keeps the pattern anchored at to's corner. With
    // to at -25 and tiles 10 wide, x0 is 25 and the loop starts at 20, so the first tile is drawn
    // at -5.
    for (int64_t x = x0 / sw * sw; x < x1; x += sw)
        for (int64_t y = y0 / sh * sh; y < y1; y += sh)
            StretchCopy(dst, QRect(int(to.left() + x), int(to.top() + y), int(sw), int(sh)), src, from);
}

// Only dest's size counts here; the result has its own origin at (0, 0), and placing it is left to
// the caller.
QImage BuildNineSlice(const QRect &dest, const QImage &bitmap, TSkinRect m, bool vertical, bool tile,
                      int count, int index)
{
    const QRect f = FrameRect(bitmap, vertical, count, index);
    const int sx = f.x(), sy = f.y(), fw = f.width(), fh = f.height();
    const int W = dest.width(), H = dest.height();
    QImage b = newBitmap(W, H);
    m = usableMargins(m, f);
    int L = m.Left, T = m.Top, R = m.Right, Bm = m.Bottom;
    // Margins that fit the frame can still be too wide for the target. At exactly L + R they stay,
    // and the middle pieces, now 0 wide, are refused by StretchCopy.
    if (W < L + R)
        L = R = 0;
    if (H < T + Bm)
        T = Bm = 0;
    // Rectangles here are (left, top, right, bottom) as the pieces are listed.
    auto piece = [&](int dl, int dt, int dr, int db, int sl, int st, int sr, int sb) {
        // Right and bottom are exclusive here, so the plain differences are the sizes.
        StretchCopy(b, QRect(dl, dt, dr - dl, db - dt), bitmap, QRect(sl, st, sr - sl, sb - st));
    };
    if (L * T > 0)
        piece(0, 0, L, T, sx, sy, sx + L, sy + T);
    if (L * Bm > 0)
        piece(0, H - Bm, L, H, sx, sy + fh - Bm, sx + L, sy + fh);
    if (R * T > 0)
        piece(W - R, 0, W, T, sx + fw - R, sy, sx + fw, sy + T);
    if (L > 0)
        piece(0, T, L, H - Bm, sx, sy + T, sx + L, sy + fh - Bm);
    if (T > 0)
        piece(L, 0, W - R, T, sx + L, sy, sx + fw - R, sy + T);
    const QRect centre(L, T, W - R - L, H - Bm - T);
    const QRect centreSrc(sx + L, sy + T, fw - R - L, fh - Bm - T);
    // TileCopy may run past the centre to the right and downwards. The right column, bottom row
    // and bottom-right corner are drawn after it to cover that; moving them up would leave tile
    // remains on the border. The pieces drawn earlier lie left of or above the centre, out of its
    // reach.
    if (tile)
        TileCopy(b, centre, bitmap, centreSrc);
    else
        StretchCopy(b, centre, bitmap, centreSrc);
    if (R * Bm > 0)
        piece(W - R, H - Bm, W, H, sx + fw - R, sy + fh - Bm, sx + fw, sy + fh);
    if (R > 0)
        piece(W - R, T, W, H - Bm, sx + fw - R, sy + T, sx + fw, sy + fh - Bm);
    if (Bm > 0)
        piece(L, H - Bm, W - R, H, sx + L, sy + fh - Bm, sx + fw - R, sy + fh);
    return b;
}

void DrawSkinElement(QPainter &painter, const QRect &dest, const QImage &bitmap, bool vertical, bool tile,
                     bool transparent, int count, int index, TSkinRect margins)
{
    if (inverted(dest) || bitmap.isNull())
        return;
    const QImage b = BuildNineSlice(dest, bitmap, margins, vertical, tile, count, index);
    // The key colour is looked for after scaling. That works because nearest-neighbour copying
    // does not mix colours, so fuchsia pixels are still exactly fuchsia.
    blit(painter, dest, b, transparent);
}

// Only the left and right margins are used: three columns are stretched to the full height, and
// the middle one is repeated at its own width rather than stretched across.
void DrawThreeSlice(QPainter &painter, const QRect &dest, const QImage &bitmap, bool vertical,
                    bool transparent, int count, int index, TSkinRect margins)
{
    if (inverted(dest) || bitmap.isNull())
        return;
    const int w = dest.width(), h = dest.height();
    QImage t = newBitmap(w, h);
    const QRect f = FrameRect(bitmap, vertical, count, index);
    const int sx = f.x(), sy = f.y(), fw = f.width(), fh = f.height();
    margins = usableMargins(margins, f);
    const int L = margins.Left, R = margins.Right;
    StretchCopy(t, QRect(0, 0, L, h), bitmap, QRect(sx, sy, L, fh));
    const int step = fw - L - R;
    // A step of 0, from a frame without width, would loop for ever. With w 50, both margins 5 and
    // a frame 25 wide, tiles 15 wide start at 5, 20 and 35, and the last one ends at 50.
    if (step > 0)
        for (int x = L; x < w - R; x += step)
            StretchCopy(t, QRect(x, 0, step, h), bitmap, QRect(sx + L, sy, step, fh));
    // Drawn last, to cover the end of a middle tile that ran into the right column. In a target
    // narrower than both margins it also overlaps the left one.
    StretchCopy(t, QRect(w - R, 0, R, h), bitmap, QRect(sx + fw - R, sy, R, fh));
    blit(painter, dest, t, transparent);
}

void DrawThreeSliceDirect(QPainter &painter, const QRect &dest, const QImage &bitmap, bool vertical, int count,
                          int index, TSkinRect margins)
{
    if (inverted(dest) || bitmap.isNull())
        return;
    const QRect f = FrameRect(bitmap, vertical, count, index);
    const int D = dest.width(), H = dest.height();
    QImage t = newBitmap(D, H);
    // From the frame's own width upwards the ends keep their width and the middle is stretched,
    // not repeated. A narrower target gets the whole frame shrunk, ends included.
    if (D >= f.width()) {
        margins = usableMargins(margins, f);
        const int L = margins.Left, R = margins.Right;
        StretchCopy(t, QRect(0, 0, L, H), bitmap, QRect(f.x(), f.y(), L, f.height()));
        StretchCopy(t, QRect(L, 0, D - L - R, H), bitmap, QRect(f.x() + L, f.y(), f.width() - L - R, f.height()));
        StretchCopy(t, QRect(D - R, 0, R, H), bitmap, QRect(f.x() + f.width() - R, f.y(), R, f.height()));
    } else {
        StretchCopy(t, QRect(0, 0, D, H), bitmap, f);
    }
    // No key colour is applied on this path, so fuchsia pixels show as fuchsia.
    painter.drawImage(dest.topLeft(), t);
}

void DrawFrame(QPainter &painter, const QRect &dest, const QImage &bitmap, bool transparent, int count,
               int index)
{
    if (inverted(dest) || bitmap.isNull())
        return;
    QImage t = newBitmap(dest.width(), dest.height());
    StretchCopy(t, QRect(0, 0, dest.width(), dest.height()), bitmap, FrameRect(bitmap, false, count, index));
    blit(painter, dest, t, transparent);
}

void DrawFrameCentred(QPainter &painter, const QRect &dest, const QImage &bitmap, bool transparent, int count,
                      int index)
{
    if (inverted(dest) || bitmap.isNull())
        return;
    const QRect f = FrameRect(bitmap, false, count, index);
    QImage t = newBitmap(f.width(), f.height());
    StretchCopy(t, QRect(0, 0, f.width(), f.height()), bitmap, f);
    // A frame larger than dest hangs over its edges and is not clipped to it: 15 pixels centred in
    // 10 start at -2, so 2 stick out on the left and 3 on the right.
    const QRect at(dest.left() + (dest.width() - f.width()) / 2, dest.top() + (dest.height() - f.height()) / 2,
                   f.width(), f.height());
    blit(painter, at, t, transparent);
}

void TileBitmap(QPainter &painter, const QRect &dest, const QImage &bitmap, const QRect &source)
{
    const int sw = source.width(), sh = source.height();
    if (inverted(dest) || sw < 0 || sh < 0 || sw * sh == 0 || bitmap.isNull())
        return;
    QImage piece = newBitmap(sw, sh);
    // The piece is cut out once and then painted repeatedly; parts of source outside the bitmap
    // stay black.
    StretchCopy(piece, QRect(0, 0, sw, sh), bitmap, source);
    // Tiles are painted whole, so the last column and row may pass dest's edges unless the painter
    // has a clip.
    for (int x = dest.left(); x < dest.left() + dest.width(); x += sw)
        for (int y = dest.top(); y < dest.top() + dest.height(); y += sh)
            painter.drawImage(QPoint(x, y), piece);
}

void DrawTransparent(QPainter &painter, const QRect &dest, const QImage &bitmap, TColor key)
{
    if (inverted(dest) || bitmap.isNull())
        return;
    const QPainter::CompositionMode mode = painter.compositionMode();
    // SourceOver is what makes alpha 0 leave the target alone; a mode such as Source would write
    // the transparent pixels over it. The painter's own mode is put back afterwards.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(dest.topLeft(), keyed(bitmap, dest.width(), dest.height(), key));
    painter.setCompositionMode(mode);
}

QRegion BitmapToRegion(const QImage &bitmap, int x0, int y0, int tb, int tg, int tr, TColor key)
{
    if (bitmap.isNull())
        return {};
    const QImage img = bitmap.convertToFormat(QImage::Format_RGB32);
    key = ColorToRGB(key);
    const int kr = GetRValue(key), kg = GetGValue(key), kb = GetBValue(key);
    // The tolerances, given in the order blue, green, red, reach only upwards from the key and
    // stop at 255. For fuchsia with 10 for each, green may be 0 to 10 while red and blue must be
    // 255.
    const int hr = qMin(255, kr + tr), hg = qMin(255, kg + tg), hb = qMin(255, kb + tb);
    // True for a pixel that counts as key colour and so stays out of the region.
    auto see = [&](QRgb p) {
        const int r = qRed(p), g = qGreen(p), b = qBlue(p);
        return r >= kr && r <= hr && g >= kg && g <= hg && b >= kb && b <= hb;
    };
    std::vector<QRect> rects;
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        int x = 0;
        while (x < img.width()) {
            while (x < img.width() && see(line[x]))
                ++x;
            // The first loop skips key pixels and the second runs over the others. In a row of two
            // key pixels, three others and one key pixel, l is 2 and x stops at 5, giving a run 3
            // wide; the next round finds only the key pixel and adds nothing.
            const int l = x;
            while (x < img.width() && !see(line[x]))
                ++x;
            if (x > l)
                rects.emplace_back(l + x0, y + y0, x - l, 1);
        }
    }
    QRegion region;
    // Each row is its own band and its runs are sorted, as setRects wants.
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

} // namespace vq::skin
