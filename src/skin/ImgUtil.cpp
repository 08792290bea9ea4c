// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImgUtil.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <array>
#include <cmath>
#include <mutex>

namespace vq::skin {

namespace {

// Colour and bitmap helpers for drawing skins. Colours pass through ColorToRGB, which looks system
// references up in one shared, replaceable table, before they are blended or turned into Qt
// pixels. Bitmaps are brought to 32-bit RGB first, so the pixel loops can treat a scan line as an
// array of QRgb. Gradients take their colours from a shared cache of sixteen ramps, filled under a
// lock and reused in turn.
std::array<TColor, 31> &sysColors()
{
    static std::array<TColor, 31> colors = {
        RGBColor(212, 208, 200), RGBColor(58, 110, 165),  RGBColor(10, 36, 106),
        RGBColor(128, 128, 128), RGBColor(212, 208, 200), RGBColor(255, 255, 255),
        RGBColor(0, 0, 0),       RGBColor(0, 0, 0),       RGBColor(0, 0, 0),
        RGBColor(255, 255, 255), RGBColor(212, 208, 200), RGBColor(212, 208, 200),
        RGBColor(128, 128, 128), RGBColor(10, 36, 106),   RGBColor(255, 255, 255),
        RGBColor(212, 208, 200), RGBColor(128, 128, 128), RGBColor(128, 128, 128),
        RGBColor(0, 0, 0),       RGBColor(212, 208, 200), RGBColor(255, 255, 255),
        RGBColor(64, 64, 64),    RGBColor(212, 208, 200), RGBColor(0, 0, 0),
        RGBColor(255, 255, 225), RGBColor(181, 181, 181), RGBColor(0, 0, 128),
        RGBColor(166, 202, 240), RGBColor(192, 192, 192), RGBColor(49, 106, 197),
        RGBColor(236, 233, 216)};
    return colors;
}

int clampChannel(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

} // namespace

TColor GetSysColorValue(int index)
{
    return index >= 0 && index < int(sysColors().size()) ? sysColors()[size_t(index)] : clBlack;
}

void SetSysColorValue(int index, TColor value)
{
    // The mask clears the top byte, so a stored value can't itself be a system reference and one
    // lookup is enough to resolve a colour.
    if (index >= 0 && index < int(sysColors().size()))
        sysColors()[size_t(index)] = value & 0xFFFFFF;
}

TColor ColorToRGB(TColor c)
{
    // 0xFF000005 reads table entry 5. clNone has the top byte 0x1F, so it counts as a plain colour
    // and comes out as white; callers must test for it beforehand.
    return IsSysColor(c) ? GetSysColorValue(int(c & 0xFF)) : (c & 0xFFFFFF);
}

QRgb ToQRgb(TColor c)
{
    c = ColorToRGB(c);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor FromQRgb(QRgb rgb) { return RGBColor(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

QImage ToSkinFormat(const QImage &image)
{
    if (image.isNull() || image.format() == QImage::Format_RGB32)
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage LoadBmp(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    // Skin bitmaps are small; a header claiming more is a damaged or hostile
    // file, refused before anything is allocated for it.
    const QSize size = reader.size();
    // Both limits apply: 8192 by 512 is exactly 4194304 pixels and passes, while 8192 by 513 is
    // refused although each side is allowed.
    if (!size.isValid() || size.width() > MaxBitmapSide || size.height() > MaxBitmapSide ||
        qint64(size.width()) * size.height() > MaxBitmapPixels)
        return {};
    return ToSkinFormat(reader.read());
}

void ReplaceKeyColor(QImage &bitmap, TColor color)
{
    if (bitmap.isNull())
        return;
    // The QRgb cast below needs four bytes per pixel. scanLine then detaches the image, so other
    // copies sharing its pixels keep the key colour.
    bitmap = ToSkinFormat(bitmap);
    const QRgb key = ToQRgb(clFuchsia);
    const QRgb with = ToQRgb(color);
    for (int y = 0; y < bitmap.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(bitmap.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                line[x] = with;
    }
}

void MirrorHorz(QImage &bitmap)
{
    if (!bitmap.isNull())
        bitmap = bitmap.mirrored(true, false);
}

void FlipVert(QImage &bitmap)
{
    if (!bitmap.isNull())
        bitmap = bitmap.mirrored(false, true);
}

namespace {

// Turns the image by asking place for the target of each source pixel. The result is h wide and w
// high, so place must return x below h and y below w. A null image is left as it is.
template <typename Place>
void rotate(QImage &bitmap, Place place)
{
    if (bitmap.isNull())
        return;
    const QImage src = ToSkinFormat(bitmap);
    const int w = src.width(), h = src.height();
    QImage dst(h, w, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QPoint p = place(x, y, w, h);
            reinterpret_cast<QRgb *>(dst.scanLine(p.y()))[p.x()] = line[x];
        }
    }
    bitmap = dst;
}

} // namespace

void RotateLeft(QImage &bitmap)
{
    // With w = 3 and h = 2, the top left pixel (0, 0) goes to (0, 2) and (2, 1) goes to (1, 0).
    rotate(bitmap, [](int x, int y, int w, int) { return QPoint(y, w - 1 - x); });
}

void RotateRight(QImage &bitmap)
{
    // With w = 3 and h = 2, (0, 0) goes to (1, 0) and (2, 1) goes to (0, 2).
    rotate(bitmap, [](int x, int y, int, int h) { return QPoint(h - 1 - y, x); });
}

TColor BlendColor(TColor a, TColor b, int weight)
{
    a = ColorToRGB(a);
    b = ColorToRGB(b);
    // The scale changes at 100: a weight of 99 means 99 percent of a, but 100 means only a tenth,
    // and 1000 is all of a. Adding d / 2 rounds to nearest: 10 against 0 at weight 25 gives (250 +
    // 50) / 100 = 3.
    const int d = weight < 100 ? 100 : 1000;
    auto mix = [&](int ca, int cb) { return clampChannel((ca * weight + cb * (d - weight) + d / 2) / d); };
    return RGBColor(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
                    mix(GetBValue(a), GetBValue(b)));
}

int ColorSaturation(TColor c)
{
    c = ColorToRGB(c);
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    // Colours with every channel below 160 get a fixed 200 instead of a computed value. Above
    // that, (200, 100, 50) gives 150 / 200 * 255 = 191.25, so 191.
    if (r < 160 && g < 160 && b < 160)
        return 200;
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    if (mx == 0)
        return 0;
    // nearbyint rounds halves to even in the default rounding mode.
    return int(std::nearbyint(double(mx - mn) / mx * 255.0));
}

namespace {

struct Ramp
{
    int count = 0;
    TColor from = 0, to = 0;
    std::vector<TColor> colors;
};

struct RampCache
{
    std::mutex lock;
    std::array<Ramp, 16> ramps;
    int next = 0;
};

RampCache &rampCache()
{
    static RampCache cache;
    return cache;
}

// Rounds half away from zero both ways, so a falling ramp ends exactly at its
// end colour as a rising one does.
int rampChannel(int start, int end, int i, int c)
{
    // A ramp of one colour has no steps to divide by, so it takes the midpoint: 0 to 255 gives
    // 127.
    if (c == 0)
        return start + (end - start) / 2;
    const int delta = i * (end - start);
    const int h = c / 2;
    // From 10 down to 0 with c = 4, step 1 has delta -10 and gives 10 + (-12 / 4) = 7; the rising
    // ramp gives 0 + 12 / 4 = 3.
    return start + (delta >= 0 ? delta + h : delta - h) / c;
}

} // namespace

int GetRamp(int count, TColor from, TColor to)
{
    if (count < 1)
        return -1;
    RampCache &cache = rampCache();
    std::lock_guard guard(cache.lock);
    // Unused slots have count 0 and can't match, since count is at least 1 here.
    for (int slot = 15; slot >= 0; --slot) {
        const Ramp &r = cache.ramps[size_t(slot)];
        if (r.count == count && r.from == from && r.to == to)
            return slot;
    }
    // Slots are replaced in turn, however recently they were looked up. A slot number therefore
    // stands for its ramp only until the sixteenth new ramp after it.
    const int slot = cache.next;
    cache.next = (cache.next + 1) % 16;
    Ramp &r = cache.ramps[size_t(slot)];
    r.count = count;
    r.from = from;
    r.to = to;
    r.colors.assign(size_t(count), 0);
    const int c = count - 1;
    for (int i = 0; i <= c; ++i)
        r.colors[size_t(i)] = RGBColor(rampChannel(GetRValue(from), GetRValue(to), i, c),
                                       rampChannel(GetGValue(from), GetGValue(to), i, c),
                                       rampChannel(GetBValue(from), GetBValue(to), i, c));
    return slot;
}

const std::vector<TColor> &RampColors(int slot)
{
    static const std::vector<TColor> none;
    if (slot < 0 || slot > 15)
        return none;
    return rampCache().ramps[size_t(slot)].colors;
}

void FillGradient(QPainter &painter, const QRect &rect, TColor from, bool vertical, TColor to)
{
    // Only the visible part is painted, but the ramp spans the whole rect and is indexed from its
    // edge. With top 10 and painting from row 30, the first colour is ramp[20], so a partial
    // repaint matches a full one.
    QRect visible = rect;
    if (painter.hasClipping())
        visible = rect & painter.clipBoundingRect().toAlignedRect();
    else if (painter.device())
        visible = rect & QRect(0, 0, painter.device()->width(), painter.device()->height());
    if (visible.isEmpty())
        return;
    const int n = vertical ? rect.height() : rect.width();
    if (n <= 0)
        return;
    const int slot = GetRamp(n, ColorToRGB(from), ColorToRGB(to));
    const std::vector<TColor> ramp = RampColors(slot); // a copy: the cache may be reused meanwhile
    if (int(ramp.size()) != n)
        return;
    if (vertical) {
        for (int y = visible.top(); y <= visible.bottom(); ++y)
            painter.fillRect(QRect(rect.left(), y, rect.width(), 1), QColor(ToQRgb(ramp[size_t(y - rect.top())])));
    } else {
        for (int x = visible.left(); x <= visible.right(); ++x)
            painter.fillRect(QRect(x, rect.top(), 1, rect.height()), QColor(ToQRgb(ramp[size_t(x - rect.left())])));
    }
}

} // namespace vq::skin
