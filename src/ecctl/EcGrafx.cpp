// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcGrafx.h"

#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace vq::ec {

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &) const = default;
};

Rgb rgbOf(TColor c)
{
    const TColor v = ColorToRGB(c);
    return {redOf(v), greenOf(v), blueOf(v)};
}

QRgb toQRgb(Rgb c) { return qRgb(c.r, c.g, c.b); }

// The colour of step k of n from `from` to `to` in 16.16 fixed point: the
// first step is `from`, the last `to`.
Rgb stepColor(Rgb from, Rgb to, int k, int n)
{
    if (n <= 1)
        return from;
    auto channel = [&](int a, int b) {
        const std::int64_t step = ((std::int64_t(b) << 16) - (std::int64_t(a) << 16)) / (n - 1);
        const std::int64_t v = (std::int64_t(a) << 16) + step * k + 0x8000;
        return int(std::clamp<std::int64_t>(v >> 16, 0, 255));
    };
    return {channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b)};
}

// The smallest band of a granularity: runs of equal colour are one band in
// any case, so a granularity only ever merges colours.
int bandSize(int granularity, bool box)
{
    if (granularity <= 0)
        return 1;
    if (granularity <= 8)
        return granularity;
    return (box ? 256 : 255) / granularity + 1;
}

// Colours along one axis of `length` pixels: from position `a` (colour ca)
// to position `b` (colour cb), both inclusive, in bands of at least `band`
// pixels that start at the `b` end.
void linearPass(std::vector<Rgb> &out, int a, int b, Rgb ca, Rgb cb, int band)
{
    const int n = std::abs(b - a) + 1;
    const int dir = a <= b ? 1 : -1;
    // Bands are laid from the far end (b) back towards a, each band in the
    // colour its first pixel computes.
    int k = n - 1;
    while (k >= 0) {
        const Rgb c = stepColor(ca, cb, k, n);
        int len = 0;
        while (k - len >= 0 && (len < band || stepColor(ca, cb, k - len, n) == c)) {
            out[size_t(a + dir * (k - len))] = c;
            ++len;
        }
        k -= len;
    }
}

void fillLinear(QImage &img, bool vertical, Rgb start, Rgb stop, bool centre, int band)
{
    const int length = vertical ? img.height() : img.width();
    std::vector<Rgb> colors(size_t(length), start);
    if (!centre) {
        linearPass(colors, 0, length - 1, start, stop, band);
    } else {
        const int mid = (length - 1) / 2;
        linearPass(colors, 0, mid, start, stop, band);
        if (mid + 1 <= length - 1)
            linearPass(colors, length - 1, mid + 1, start, stop, band);
    }
    QPainter p(&img);
    for (int i = 0; i < length;) {
        int j = i;
        while (j < length && colors[size_t(j)] == colors[size_t(i)])
            ++j;
        const QColor c(toQRgb(colors[size_t(i)]));
        if (vertical)
            p.fillRect(QRect(0, i, img.width(), j - i), c);
        else
            p.fillRect(QRect(i, 0, j - i, img.height()), c);
        i = j;
    }
}

void fillBox(QImage &img, Rgb start, Rgb stop, int xReduction, int yReduction, int band)
{
    const int w = img.width(), h = img.height();
    if (start == stop || w < 5 || h <= 4) {
        img.fill(toQRgb(start));
        return;
    }
    img.fill(toQRgb(start));
    const int cx = (w - 1) / 2, cy = (h - 1) / 2;
    const int a = std::max(0, cx - xReduction), b = std::max(0, cy - yReduction);
    const int n = std::max(a, b) + 1;
    QImage quadrant(cx + 1, cy + 1, QImage::Format_RGB32);
    quadrant.fill(toQRgb(start));
    {
        QPainter p(&quadrant);
        // Outermost band first; each inner band covers the quadrant from its
        // edges to the centre, leaving the L-shaped rest of the outer one.
        int k = n - 1;
        while (k >= 0) {
            const Rgb c = stepColor(stop, start, k, n);
            int len = 1;
            while (k - len >= 0 && (len < band || stepColor(stop, start, k - len, n) == c))
                ++len;
            const int left = n > 1 ? a - int((std::int64_t(a) * k) / (n - 1)) : 0;
            const int top = n > 1 ? b - int((std::int64_t(b) * k) / (n - 1)) : 0;
            // The band's corner runs from (a, b) at the centre to (0, 0) at the edge.
            p.fillRect(QRect(left, top, cx + 1 - left, cy + 1 - top), QColor(toQRgb(c)));
            k -= len;
        }
    }
    // The other three quadrants are mirror copies.
    QPainter p(&img);
    p.drawImage(0, 0, quadrant);
    p.drawImage(w - cx - 1, 0, quadrant.mirrored(true, false));
    p.drawImage(0, h - cy - 1, quadrant.mirrored(false, true));
    p.drawImage(w - cx - 1, h - cy - 1, quadrant.mirrored(true, true));
}

void fillDiagonal(QImage &img, Rgb start, Rgb stop, bool up, int band)
{
    const int w = img.width(), h = img.height();
    if (start == stop) {
        img.fill(toQRgb(start));
        return;
    }
    const int n = int(std::sqrt(double(w) * w + double(h) * h)) + 1;
    const double len2 = double(w - 1) * (w - 1) + double(h - 1) * (h - 1);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Position along the diagonal, 0 at the start corner (lower left
            // going up, upper left going down), 1 at the opposite corner.
            const double dy = up ? double(h - 1 - y) : double(y);
            const double t = len2 > 0 ? (double(x) * (w - 1) + dy * (h - 1)) / len2 : 0;
            int k = int(t * (n - 1) + 0.5);
            k -= k % std::max(1, band);
            line[x] = toQRgb(stepColor(start, stop, k, n));
        }
    }
}

} // namespace

QImage GradientImage(int width, int height, TGradientDirection direction, TColor start, TColor stop,
                     int granularity)
{
    width = std::abs(width);
    height = std::abs(height);
    if (width == 0 || height == 0)
        return {};
    QImage img(width, height, QImage::Format_RGB32);
    const Rgb a = rgbOf(start), b = rgbOf(stop);
    const bool box = direction == gdHorizontalBox || direction == gdVerticalBox || direction == gdSquareBox ||
                     direction == gdBigSquareBox;
    const int band = bandSize(granularity, box);
    switch (direction) {
    case gdHorizontalEnd: fillLinear(img, true, a, b, false, band); break;
    case gdHorizontalCenter: fillLinear(img, true, a, b, true, band); break;
    case gdVerticalEnd: fillLinear(img, false, a, b, false, band); break;
    case gdVerticalCenter: fillLinear(img, false, a, b, true, band); break;
    case gdHorizontalBox: fillBox(img, a, b, width / 4, 0, band); break;
    case gdVerticalBox: fillBox(img, a, b, 0, height / 4, band); break;
    case gdSquareBox: fillBox(img, a, b, 0, 0, band); break;
    case gdBigSquareBox: fillBox(img, a, b, width / 4, height / 4, band); break;
    case gdDiagonalUp: fillDiagonal(img, a, b, true, band); break;
    case gdDiagonalDown: fillDiagonal(img, a, b, false, band); break;
    }
    return img;
}

void PaintGradientBitmap(QPainter &p, TRect r, TGradientDirection direction, TColor start, TColor stop,
                         int granularity)
{
    const QImage img = GradientImage(r.width(), r.height(), direction, start, stop, granularity);
    if (!img.isNull())
        p.drawImage(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), img);
}

void PaintGradientArea(QPainter &p, TRect r, TGradientDirection direction, TColor start, TColor stop,
                       int granularity)
{
    PaintGradientBitmap(p, r, direction, start, stop, granularity);
}

} // namespace vq::ec
