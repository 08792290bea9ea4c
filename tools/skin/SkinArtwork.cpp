// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the skins we ship. Everything is drawn on magenta (the key colour)
// where an element is see-through; edges that meet the key are drawn without
// anti-aliasing so no pink fringe appears.
#include "SkinArtwork.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace vq::skin::art {

using namespace Qt::StringLiterals;

namespace {

// Exact match matters: strip starts each frame from this colour and roundBox paints corner pixels
// with it, so a pixel blended even slightly with magenta is no longer the key.
const QColor Key(255, 0, 255);

// Encodes in memory: the buffer writes straight into bytes, which is declared first and so
// outlives it. Converting to RGB888 drops the fourth byte of each pixel, so see-through areas can
// only be expressed through Key, not through alpha.
QByteArray bmp(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return bytes;
}

using FramePainter = std::function<void(QPainter &, const QRect &, int frame)>;

// count frames of the given size side by side (or stacked), each painted on
// a key-coloured field of its own.
QImage strip(int count, QSize size, const FramePainter &paint, bool stacked = false)
{
    // Frames sit edge to edge with no gap. Three frames of 16x22 give a 48x22 image, or 16x66 when
    // stacked.
    QImage image(stacked ? size.width() : size.width() * count, stacked ? size.height() * count : size.height(),
                 QImage::Format_RGB32);
    image.fill(Key);
    // Painters receive frame numbers from 1, matching the frame lists in the comments below, hence
    // the f - 1 when the cell is placed.
    for (int f = 1; f <= count; ++f) {
        // Painting into a separate cell clips whatever the painter draws past its rectangle, so it
        // cannot spill into the next frame. The tabs depend on this. Each cell also gets a new
        // painter, so pen, brush and render hints never carry over between frames.
        QImage cell(size, QImage::Format_RGB32);
        cell.fill(Key);
        {
            // The inner scope ends this painter before the cell is read as an image below.
            QPainter p(&cell);
            paint(p, QRect(QPoint(0, 0), size), f);
        }
        QPainter p(&image);
        p.drawImage(stacked ? QPoint(0, size.height() * (f - 1)) : QPoint(size.width() * (f - 1), 0), cell);
    }
    return image;
}

// Linear blend per channel: t = 0 gives a, t = 1 gives b, and the result is opaque. Keep t between
// 0 and 1. For example, mix(c.face, Qt::black, 0.25) keeps three quarters of each channel.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t, a.greenF() * (1 - t) + b.greenF() * t,
                            a.blueF() * (1 - t) + b.blueF() * t);
}

void vgrad(QPainter &p, const QRect &r, const QColor &top, const QColor &bottom)
{
    // QRect::bottomLeft() lies on the last row, not below it. For a 20-pixel box the gradient runs
    // from y = 0 to 19, so the last row, sampled past the end, gets the full bottom colour.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

// A box with a one-pixel border and corners cut back to the key colour, so
// it reads as rounded without blending into magenta.
void roundBox(QPainter &p, const QRect &r, const QColor &top, const QColor &bottom, const QColor &border,
              int cut = 2)
{
    // Switched off because a blended edge would mix with Key. It stays off on return, together
    // with the border pen and an empty brush; some callers draw on with that state.
    p.setRenderHint(QPainter::Antialiasing, false);
    vgrad(p, r, top, bottom);
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    // An outline drawn with a one-pixel pen covers one more pixel each way than its rectangle
    // says, so the rectangle is shrunk to keep the right and bottom edges inside r.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    // Clears a small triangle in each corner. With cut = 2 the offsets are (0,0), (0,1) and (1,0);
    // with cut = 1 just (0,0) goes. This has to follow the outline, which would otherwise cover
    // the key pixels again.
    for (int i = 0; i < cut; ++i)
        for (int j = 0; j < cut - i; ++j) {
            for (QPoint c : {QPoint(r.left() + i, r.top() + j), QPoint(r.right() - i, r.top() + j),
                             QPoint(r.left() + i, r.bottom() - j), QPoint(r.right() - i, r.bottom() - j)}) {
                p.setPen(Key);
                p.drawPoint(c);
            }
        }
    // Puts a border pixel on the diagonal at offset (1,1), joining the two edges that a cut of 2
    // has separated. With cut = 0 the box keeps its square corners.
    if (cut > 0) {
        p.setPen(border);
        for (QPoint c : {QPoint(r.left() + 1, r.top() + 1), QPoint(r.right() - 1, r.top() + 1),
                         QPoint(r.left() + 1, r.bottom() - 1), QPoint(r.right() - 1, r.bottom() - 1)})
            p.drawPoint(c);
    }
}

enum class Dir { Left, Right, Up, Down };

// Draws a filled triangle centred in r. From tip to base it measures size, and the base is twice
// that: size 4 pointing left puts the tip 2 pixels left of centre and a base 8 pixels tall 2
// pixels right of it. The edges are anti-aliased, so call it only where a face has already been
// painted, not over bare key colour.
void arrow(QPainter &p, const QRectF &r, Dir d, const QColor &c, double size = 4)
{
    // QRectF gives the true middle, 8.5 for a 17-pixel cell, where QRect::center() would round
    // down to 8.
    const QPointF m = r.center();
    QPolygonF tri;
    switch (d) {
    case Dir::Left: tri << m + QPointF(-size / 2, 0) << m + QPointF(size / 2, -size) << m + QPointF(size / 2, size); break;
    case Dir::Right: tri << m + QPointF(size / 2, 0) << m + QPointF(-size / 2, -size) << m + QPointF(-size / 2, size); break;
    case Dir::Up: tri << m + QPointF(0, -size / 2) << m + QPointF(-size, size / 2) << m + QPointF(size, size / 2); break;
    case Dir::Down: tri << m + QPointF(0, size / 2) << m + QPointF(-size, -size / 2) << m + QPointF(size, -size / 2); break;
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(tri);
    p.setRenderHint(QPainter::Antialiasing, false);
}

// Button-like states: 1 normal, 2 pressed, 3 disabled, 4 hot, 5 focused.
struct StateLook
{
    // The order matters, since buttonLook fills these by position. The first three go to roundBox;
    // glyph is the ink for an arrow drawn on top.
    QColor top, bottom, border, glyph;
};

// Numbers outside 2 to 5 fall back to the normal look. Bitmaps whose frames come in another order
// must translate their frame number to these states first, as the combo button does.
StateLook buttonLook(const SkinPalette &c, int state)
{
    switch (state) {
    case 2: return {c.faceDark, mix(c.faceDark, c.face, 0.5), c.frameOuter, c.text};
    case 3: return {c.face, c.face, mix(c.faceDark, c.face, 0.5), c.faceDark};
    case 4: return {c.faceLight, c.hot, c.accent, c.text};
    case 5: return {c.faceLight, mix(c.face, c.hot, 0.4), c.accent, c.text};
    default: return {c.faceLight, c.face, c.faceDark, c.text};
    }
}

QImage captionButton(const SkinPalette &c, int glyph) // 0 close, 1 max, 2 restore, 3 min
{
    // The frame order here is not that of buttonLook: 1 is normal, 2 darkened, 3 brightened (red
    // for the close button) and 4 uses the colours of an inactive window. The lambda may capture
    // by reference because strip runs it before returning.
    return strip(4, {24, 20}, [&](QPainter &p, const QRect &r, int f) {
        QColor top = mix(c.titleTop, Qt::white, 0.18), bottom = c.titleBottom, border = c.frameOuter;
        QColor ink = c.titleText;
        if (f == 2) {
            top = mix(c.titleBottom, Qt::black, 0.25);
            bottom = c.titleBottom;
        } else if (f == 3) {
            top = glyph == 0 ? QColor(235, 95, 80) : mix(c.titleTop, Qt::white, 0.4);
            bottom = glyph == 0 ? QColor(190, 45, 35) : mix(c.titleBottom, Qt::white, 0.25);
        } else if (f == 4) {
            top = c.inactiveTop;
            bottom = c.inactiveBottom;
            border = mix(c.frameOuter, c.inactiveBottom, 0.5);
            ink = c.titleTextInactive;
        }
        roundBox(p, r, top, bottom, border);
        // Smooth lines are fine from here on: the glyph stays well inside the box, away from the
        // key-coloured corners. The cross, for instance, spans x 8 to 16 and y 6 to 14 in the
        // 24x20 cell.
        p.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(ink, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QPointF m = QRectF(r).center();
        switch (glyph) {
        case 0:
            p.drawLine(m + QPointF(-4, -4), m + QPointF(4, 4));
            p.drawLine(m + QPointF(4, -4), m + QPointF(-4, 4));
            break;
        case 1:
            p.drawRect(QRectF(m.x() - 4.5, m.y() - 4, 9, 8));
            // A second line just under the top edge thickens it into a title bar.
            p.drawLine(m + QPointF(-4.5, -2.8), m + QPointF(4.5, -2.8));
            break;
        case 2:
            p.drawRect(QRectF(m.x() - 5, m.y() - 1.5, 7, 6));
            // The window behind is left open where the front one hides it. The line starts on the
            // front window's top edge at y = 8.5 and ends on its right edge at x = 14, so both
            // ends meet the 7x6 rectangle above.
            p.drawPolyline(QPolygonF{m + QPointF(-2.5, -1.5), m + QPointF(-2.5, -4.5), m + QPointF(4.5, -4.5),
                                     m + QPointF(4.5, 1.5), m + QPointF(2, 1.5)});
            break;
        default: p.drawLine(m + QPointF(-4.5, 4), m + QPointF(4.5, 4)); break;
        }
    });
}

QString colourText(const QColor &c) { return u"%1,%2,%3"_s.arg(c.red()).arg(c.green()).arg(c.blue()); }

} // namespace

// Values are matched to fields purely by position, and nearly all are colours, so two swapped
// entries still compile and simply draw wrong. A new field must be added at the same place in each
// palette.
QList<SkinPalette> ShippedPalettes()
{
    // Fields in declaration order: names; title active and inactive; frame;
    // face, light, dark, text; accent, its text, hot; menu; title texts.
    return {
        {u"青瓷"_s, u"青瓷"_s,
         {120, 178, 162}, {66, 128, 114}, {190, 204, 200}, {160, 176, 171},
         {84, 140, 126}, {38, 82, 72},
         {230, 239, 235}, {250, 253, 251}, {152, 178, 170}, {28, 44, 40},
         {52, 138, 116}, {255, 255, 255}, {204, 232, 222},
         {245, 250, 248}, {255, 255, 255}, {70, 88, 84}},
        {u"暮色"_s, u"暮色"_s,
         {86, 70, 126}, {42, 33, 68}, {128, 122, 142}, {100, 95, 114},
         {50, 41, 76}, {20, 15, 32},
         {236, 233, 241}, {252, 251, 254}, {150, 142, 168}, {34, 28, 46},
         {226, 126, 58}, {255, 255, 255}, {250, 224, 202},
         {249, 247, 251}, {255, 236, 212}, {222, 218, 230}},
    };
}

// Builds a complete skin from one palette: each bitmap is drawn and encoded in turn, then the ini
// text that refers to them by file name is put in front. Frame counts, margins and sizes are
// written both in the drawing calls and in the ini text, so a change to one needs the matching
// change in the other.
QList<TSkinEntry> DrawSkin(const SkinPalette &c)
{
    QList<TSkinEntry> files;
    auto add = [&](const QString &name, const QImage &image) { files.append({name, bmp(image)}); };
    // These two also appear as plain numbers in the ini text: LeftTopHeight and RightTopHeight are
    // 30, LeftBotHeight and RightBotHeight are 5.
    constexpr int TitleH = 30, Side = 5;

    // Window frame: left/right frames side by side (active, inactive),
    // top/bottom frames stacked. Top corners rounded through the key colour.
    auto side = [&](bool right) {
        // The 60 rows are the title part (TitleH, 30) plus 30 rows of plain frame, whose last Side
        // rows form the bottom corner.
        return strip(2, {Side, 60}, [&, right](QPainter &p, const QRect &r, int f) {
            const bool active = f == 1;
            vgrad(p, QRect(0, 0, Side, TitleH), active ? c.titleTop : c.inactiveTop,
                  active ? c.titleBottom : c.inactiveBottom);
            p.fillRect(QRect(0, TitleH, Side, 30), active ? c.frame : c.inactiveBottom);
            // Mirrors the drawing: the window's outer edge is column 0 on the left frame and
            // column 4 on the right one, with the inner edge opposite.
            const int outer = right ? Side - 1 : 0, inner = right ? 0 : Side - 1;
            p.setPen(c.frameOuter);
            p.drawLine(outer, 0, outer, r.bottom());
            p.setPen(mix(active ? c.frame : c.inactiveBottom, Qt::black, 0.3));
            // The shadow runs from y = 30 to 59 - 5 + 1 = 55, the first row of the bottom corner.
            // The bottom frame is 5 rows high and has its own shadow on its first row, so the two
            // lines meet.
            p.drawLine(inner, TitleH, inner, r.bottom() - Side + 1);
            p.setPen(mix(active ? c.titleTop : c.inactiveTop, Qt::white, 0.35));
            // The highlight leaves out the outermost column, which belongs to the dark outer line.
            // It lies on row 1, as in the top frame, so it continues across the title.
            p.drawLine(right ? 0 : 1, 1, right ? Side - 2 : Side - 1, 1);
            p.setPen(c.frameOuter);
            p.drawLine(0, 0, Side - 1, 0);
            // rounded outer corner
            const int x0 = right ? Side - 1 : 0, dx = right ? -1 : 1;
            p.setPen(Key);
            p.drawPoint(x0, 0);
            p.drawPoint(x0 + dx, 0);
            p.drawPoint(x0, 1);
            p.setPen(c.frameOuter);
            p.drawPoint(x0 + dx, 1);
            p.setPen(c.frameOuter);
            p.drawLine(0, r.bottom(), Side - 1, r.bottom());
        });
    };
    add(u"left.bmp"_s, side(false));
    add(u"right.bmp"_s, side(true));
    // Stacked, so the image is 90x60 with the inactive title in the lower half. The gradient
    // covers the whole frame and leaves no key colour, in line with TopTrans=0.
    add(u"top.bmp"_s, strip(2, {90, TitleH}, [&](QPainter &p, const QRect &r, int f) {
            const bool active = f == 1;
            vgrad(p, r, active ? c.titleTop : c.inactiveTop, active ? c.titleBottom : c.inactiveBottom);
            p.setPen(c.frameOuter);
            p.drawLine(0, 0, r.right(), 0);
            p.setPen(mix(active ? c.titleTop : c.inactiveTop, Qt::white, 0.35));
            p.drawLine(0, 1, r.right(), 1);
            p.setPen(mix(active ? c.titleBottom : c.inactiveBottom, Qt::black, 0.25));
            p.drawLine(0, r.bottom(), r.right(), r.bottom());
        }, true));
    add(u"bottom.bmp"_s, strip(2, {90, Side}, [&](QPainter &p, const QRect &r, int f) {
            p.fillRect(r, f == 1 ? c.frame : c.inactiveBottom);
            p.setPen(mix(f == 1 ? c.frame : c.inactiveBottom, Qt::black, 0.3));
            p.drawLine(0, 0, r.right(), 0);
            p.setPen(c.frameOuter);
            p.drawLine(0, r.bottom(), r.right(), r.bottom());
        }, true));
    add(u"close.bmp"_s, captionButton(c, 0));
    add(u"max.bmp"_s, captionButton(c, 1));
    add(u"restore.bmp"_s, captionButton(c, 2));
    add(u"min.bmp"_s, captionButton(c, 3));

    // Push button: 1 normal, 2 pressed, 3 disabled, 4 hot, 5 focused.
    add(u"button.bmp"_s, strip(5, {26, 24}, [&](QPainter &p, const QRect &r, int f) {
            const StateLook s = buttonLook(c, f);
            roundBox(p, r, s.top, s.bottom, s.border);
            if (f == 5) {
                p.setPen(mix(c.accent, Qt::white, 0.5));
                // A lighter ring just inside the border marks focus. It is only an outline because
                // roundBox left the brush empty.
                p.drawRect(r.adjusted(1, 1, -2, -2));
            }
        }));
    // Check marks and radio marks on the button face: 1 off, 2 on, 3 off
    // disabled, 4 on disabled.
    add(u"check.bmp"_s, strip(4, {13, 13}, [&](QPainter &p, const QRect &r, int f) {
            // The whole cell is filled with the face colour, so no key shows and the smooth tick
            // can blend with its background.
            p.fillRect(r, c.face);
            // Splits the frame number into two flags: frame 2 is on and enabled, frame 3 off and
            // disabled, frame 4 both on and disabled.
            const bool disabled = f >= 3, on = f % 2 == 0;
            p.fillRect(r.adjusted(0, 0, -1, -1), disabled ? c.face : c.faceLight);
            p.setPen(disabled ? c.faceDark : c.accent);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            if (on) {
                p.setRenderHint(QPainter::Antialiasing, true);
                QPen pen(disabled ? c.faceDark : c.accent, 2);
                pen.setCapStyle(Qt::RoundCap);
                pen.setJoinStyle(Qt::RoundJoin);
                p.setPen(pen);
                p.drawPolyline(QPolygonF{QPointF(3, 6.5), QPointF(5.5, 9), QPointF(10, 3.5)});
            }
        }));
    add(u"radio.bmp"_s, strip(4, {13, 13}, [&](QPainter &p, const QRect &r, int f) {
            // A circle needs smooth edges, so its corners are filled with face instead of key;
            // this bitmap therefore suits only a background of that colour.
            p.fillRect(r, c.face);
            const bool disabled = f >= 3, on = f % 2 == 0;
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(disabled ? c.faceDark : c.accent, 1));
            p.setBrush(disabled ? c.face : c.faceLight);
            // Insetting by half a pixel keeps the one-pixel stroke inside the cell: the path runs
            // from 0.5 to 12.5, the ink from 0 to 13.
            p.drawEllipse(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
            if (on) {
                p.setPen(Qt::NoPen);
                p.setBrush(disabled ? c.faceDark : c.accent);
                p.drawEllipse(QRectF(r).center(), 3, 3);
            }
        }));

    // Tabs: 1 normal, 2 selected, 3 hot, 4 disabled, 5 normal.
    add(u"tabs.bmp"_s, strip(5, {24, 22}, [&](QPainter &p, const QRect &r, int f) {
            const QColor top = f == 2 ? c.faceLight : f == 3 ? c.hot : c.face;
            const QColor bottom = f == 2 ? c.face : f == 3 ? c.face : mix(c.face, c.faceDark, 0.25);
            // The box reaches three rows below the cell, and strip's clipping cuts off its bottom
            // border and lower corners. The tab is thus rounded at the top and open where it joins
            // the pane.
            roundBox(p, r.adjusted(0, 0, 0, 3), top, bottom, c.faceDark);
            if (f == 2) {
                // The accent bar starts two pixels in from either side, so the key pixels of the
                // rounded corners survive.
                p.fillRect(QRect(r.left() + 2, 0, r.width() - 4, 2), c.accent);
            }
        }));
    add(u"pane.bmp"_s, strip(1, {20, 20}, [&](QPainter &p, const QRect &r, int) {
            p.fillRect(r, c.face);
            p.setPen(c.faceDark);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }));
    // Progress: frame 1 the trough, frame 2 the filled part.
    add(u"progress.bmp"_s, strip(2, {24, 16}, [&](QPainter &p, const QRect &r, int f) {
            // The trough runs from dark to light, which makes it look sunk, while the filled part
            // runs from light to dark and looks raised.
            if (f == 1)
                roundBox(p, r, mix(c.faceDark, c.face, 0.6), c.faceLight, c.faceDark);
            else
                roundBox(p, r, mix(c.accent, Qt::white, 0.35), c.accent, mix(c.accent, Qt::black, 0.3));
        }));

    // Scroll bar arrows and grips (23 frames): left, right, up, down, each
    // normal, pressed, (unused), hot; then the grips of a horizontal and a
    // vertical thumb (normal, pressed, hot), drawn over the thumb.
    add(u"scrollbar.bmp"_s, strip(23, {17, 17}, [&](QPainter &p, const QRect &r, int f) {
            if (f <= 16) {
                const Dir d = f <= 4 ? Dir::Left : f <= 8 ? Dir::Right : f <= 12 ? Dir::Up : Dir::Down;
                // Position within the group of four. Frame 7 gives 6 % 4 + 1 = 3, the unused slot
                // of the right arrow, which is drawn as normal by the line below.
                const int state = (f - 1) % 4 + 1;
                const StateLook s = buttonLook(c, state == 2 ? 2 : state == 4 ? 4 : 1);
                roundBox(p, r, s.top, s.bottom, s.border);
                arrow(p, r, d, state == 4 ? c.accent : c.text, 3.5);
            } else if (f <= 22) {
                const bool horizontal = f <= 19;
                // Frames 18 and 21 are the pressed grips. They use accentText because the pressed
                // thumb beneath is a darkened accent colour.
                p.setPen((f - 17) % 3 == 1 ? c.accentText : c.faceDark);
                // Three lines at 6, 8 and 10, centred in the 17-pixel cell. The rest stays key so
                // that the thumb shows through, and frame 23 gets no drawing at all.
                for (int k = -2; k <= 2; k += 2) {
                    if (horizontal)
                        p.drawLine(8 + k, 5, 8 + k, 11);
                    else
                        p.drawLine(5, 8 + k, 11, 8 + k);
                }
            }
        }));
    // Tracks: 1 enabled, 3 disabled.
    const FramePainter track = [&](QPainter &p, const QRect &r, int f) {
        // Frames 1 and 2 look alike, as do 3 and 4. The fill is flat, so one painter serves both
        // directions.
        p.fillRect(r, f >= 3 ? c.face : mix(c.face, c.faceDark, 0.22));
    };
    add(u"hscroll.bmp"_s, strip(4, {17, 17}, track));
    add(u"vscroll.bmp"_s, strip(4, {17, 17}, track));
    // Thumbs: 1 normal, 2 pressed, 3 hot.
    const FramePainter thumb = [&](QPainter &p, const QRect &r, int f) {
        const QColor base = f == 2 ? mix(c.accent, Qt::black, 0.15) : f == 3 ? mix(c.accent, Qt::white, 0.2)
                                                                              : mix(c.faceDark, c.accent, 0.35);
        // The inset leaves a one-pixel rim of key colour around the thumb, which relies on Trans=1
        // in both thumb sections.
        roundBox(p, r.adjusted(1, 1, -1, -1), mix(base, Qt::white, 0.2), base, mix(base, Qt::black, 0.3));
    };
    add(u"hthumb.bmp"_s, strip(3, {17, 17}, thumb));
    add(u"vthumb.bmp"_s, strip(3, {17, 17}, thumb));

    // Combo box: the sunk edit border (4 frames: normal, hot, focused,
    // disabled) and the drop button beside it.
    add(u"sunk.bmp"_s, strip(4, {12, 12}, [&](QPainter &p, const QRect &r, int f) {
            p.fillRect(r, f == 4 ? c.face : c.faceLight);
            p.setPen(f == 2 || f == 3 ? c.accent : c.faceDark);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }));
    add(u"combo.bmp"_s, strip(4, {18, 21}, [&](QPainter &p, const QRect &r, int f) {
            // Translates this bitmap's order (normal, hot, pressed, disabled) to buttonLook's:
            // frame 2 becomes state 4, frame 3 state 2, frame 4 state 3.
            const StateLook s = buttonLook(c, f == 2 ? 4 : f == 3 ? 2 : f == 4 ? 3 : 1);
            roundBox(p, r.adjusted(1, 1, -1, -1), s.top, s.bottom, s.border);
            arrow(p, r, Dir::Down, s.glyph, 3.5);
        }));
    // Size grip in frame 5; frames 1 to 4 add nothing over the combo button.
    add(u"extra.bmp"_s, strip(5, {16, 16}, [&](QPainter &p, const QRect &, int f) {
            // Returning early leaves the frame entirely key-coloured.
            if (f != 5)
                return;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j <= i; ++j) {
                    // Places six dots in a triangle against the bottom right corner, one diagonal
                    // per i: (12,12), then (12,8) and (8,12), then (12,4), (8,8) and (4,12). Each
                    // dot is a dark 2x2 square with a light lower right pixel.
                    const int x = 12 - 4 * j, y = 12 - 4 * (i - j);
                    p.fillRect(QRect(x, y, 2, 2), c.faceDark);
                    p.fillRect(QRect(x + 1, y + 1, 1, 1), c.faceLight);
                }
        }));
    // Header items: 1 normal, 2 hot.
    add(u"header.bmp"_s, strip(5, {20, 22}, [&](QPainter &p, const QRect &r, int f) {
            vgrad(p, r, f == 2 ? c.faceLight : c.faceLight, f == 2 ? c.hot : c.face);
            p.setPen(c.faceDark);
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            // The divider stops 4 pixels short at both ends, covering rows 4 to 17 of 22.
            p.drawLine(r.right(), 4, r.right(), r.bottom() - 4);
            // Comes last because the two accent rows, 20 and 21, replace the dark bottom line.
            // Both fall within the BottomHeight=3 margin of the ini.
            if (f == 2)
                p.fillRect(QRect(0, r.bottom() - 1, r.width(), 2), c.accent);
        }));
    // Menu items: 1 normal, 2 separator (read from the bottom rows), 4 selected.
    add(u"menuitem.bmp"_s, strip(5, {24, 20}, [&](QPainter &p, const QRect &r, int f) {
            p.fillRect(r, c.menu);
            // Frames 1, 3 and 5 remain plain menu colour.
            if (f == 2) {
                p.setPen(c.faceDark);
                // A dark row with a light one beneath it reads as an engraved groove.
                p.drawLine(2, 15, r.right() - 2, 15);
                p.setPen(c.faceLight);
                p.drawLine(2, 16, r.right() - 2, 16);
            } else if (f == 4) {
                roundBox(p, r.adjusted(1, 1, -1, -1), mix(c.accent, Qt::white, 0.25), c.accent,
                         mix(c.accent, Qt::black, 0.2));
                p.setPen(c.menu);
                for (QPoint q : {QPoint(1, 1), QPoint(r.right() - 1, 1), QPoint(1, r.bottom() - 1),
                                 QPoint(r.right() - 1, r.bottom() - 1)})
                    p.drawPoint(q);
            }
        }));
    add(u"menubg.bmp"_s, strip(1, {24, 20}, [&](QPainter &p, const QRect &r, int) {
            p.fillRect(r, c.menu);
            // The band at the left is 22 pixels wide to match LeftWidth=22 under [MenuBackground];
            // the other two columns hold the plain menu colour.
            p.fillRect(QRect(0, 0, 22, r.height()), mix(c.menu, c.face, 0.8));
        }));
    // Menu bar band: frame 1 active, 2 inactive, stacked.
    add(u"menubar.bmp"_s, strip(2, {20, 20}, [&](QPainter &p, const QRect &r, int f) {
            vgrad(p, r, f == 1 ? c.faceLight : c.face, f == 1 ? c.face : mix(c.face, c.faceDark, 0.2));
            p.setPen(c.faceDark);
            p.drawLine(0, r.bottom(), r.right(), r.bottom());
        }, true));
    add(u"groupbox.bmp"_s, strip(2, {16, 16}, [&](QPainter &p, const QRect &r, int) {
            p.setPen(c.faceDark);
            // Two nested outlines, dark outside and light inside, give an etched edge. The
            // painter's default brush is empty, so the middle stays key and whatever lies behind
            // the group box remains visible.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(c.faceLight);
            p.drawRect(r.adjusted(1, 1, -2, -2));
            p.setPen(Key);
            // The 15s are the last row and column of the 16x16 cell and have to change with its
            // size.
            for (QPoint q : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)})
                p.drawPoint(q);
        }));
    add(u"statusbar.bmp"_s, strip(3, {16, 22}, [&](QPainter &p, const QRect &r, int) {
            vgrad(p, r, c.face, mix(c.face, c.faceDark, 0.25));
            p.setPen(c.faceDark);
            p.drawLine(0, 0, r.right(), 0);
            // A divider at the right end of each part, on rows 3 to 18. All three frames are the
            // same.
            p.drawLine(r.right(), 3, r.right(), r.bottom() - 3);
        }));
    // Tool-bar buttons: flat until hot (4), pressed (2) or checked (5).
    add(u"toolbtn.bmp"_s, strip(5, {22, 22}, [&](QPainter &p, const QRect &r, int f) {
            // Flat states stay entirely key-coloured, so the bar itself shows through.
            if (f == 1 || f == 3)
                return;
            // A checked button borrows the pressed look; frames 2 and 4 already agree with
            // buttonLook's numbering.
            const StateLook s = buttonLook(c, f == 5 ? 2 : f);
            roundBox(p, r, s.top, s.bottom, f == 4 ? c.accent : s.border);
        }));
    // Track-bar thumbs (frame 2 is drawn), and the up-down arrows: up or left
    // in frames 1 to 4 (normal, pressed, disabled, hot), down or right in 5 to 8.
    const FramePainter trackThumb = [&](QPainter &p, const QRect &r, int) {
        // The frame number is ignored, so all five frames are identical.
        roundBox(p, r, mix(c.accent, Qt::white, 0.3), c.accent, mix(c.accent, Qt::black, 0.35));
    };
    add(u"thumbh.bmp"_s, strip(5, {11, 20}, trackThumb));
    add(u"thumbv.bmp"_s, strip(5, {20, 11}, trackThumb));
    auto spin = [&](bool vertical) {
        return strip(8, vertical ? QSize(16, 10) : QSize(10, 16), [&, vertical](QPainter &p, const QRect &r, int f) {
            // Frame 7 gives state 3, the disabled down or right arrow. The resulting 1 to 4 match
            // buttonLook's numbers directly.
            const int state = (f - 1) % 4 + 1;
            const StateLook s = buttonLook(c, state);
            // With just 10 pixels across the short side, only the single corner pixel is cut.
            roundBox(p, r, s.top, s.bottom, s.border, 1);
            const Dir d = vertical ? (f <= 4 ? Dir::Up : Dir::Down) : (f <= 4 ? Dir::Left : Dir::Right);
            arrow(p, r, d, s.glyph, 3);
        });
    };
    add(u"spinv.bmp"_s, spin(true));
    add(u"spinh.bmp"_s, spin(false));

    // Everything between the delimiters goes into the file as written, so do not indent it. Each
    // arg call fills the lowest number left, at every place it occurs: the first seven take %1 to
    // %7, the nine-value call %8 to %16, the last %17. A new placeholder must fit that order. The
    // skin name goes in first and must not contain a percent sign followed by a digit, or later
    // calls would replace it. Caption buttons are 24 wide and their Xcoord values are 26 apart,
    // leaving 2 pixels between them.
    const QString ini = uR"([TitlebarSkin]
SkinName=%1
Author=vorqline

[Personality]
Top=top.bmp
TopFrame=2
TopTopHeight=10
TopBotHeight=10
TopStretch=1
TopTrans=0
Left=left.bmp
LeftFrame=2
LeftTopHeight=30
LeftBotHeight=5
LeftStretch=1
LeftTrans=1
Right=right.bmp
RightFrame=2
RightTopHeight=30
RightBotHeight=5
RightStretch=1
RightTrans=1
Bottom=bottom.bmp
BottomFrame=2
BottomTopHeight=0
BottomBotHeight=0
BottomStretch=1
BottomTrans=0
TextShift=30
TextShiftVert=0
TextRightClip=90
TextAlignment=0
ActiveTextR=%2
ActiveTextG=%3
ActiveTextB=%4
InActiveTextR=%5
InActiveTextG=%6
InActiveTextB=%7
menuBar=menubar.bmp
TileLeftMenu=1
TileRightMenu=1
TileMenu=1

[Fonts]
FontHeight=14

[Colours]
WindowText=%8
TitleTextActive=%9
TitleTextNoActive=%10
ButtonFace=%11
ButtonText=%8
ButtonHilight=%12
Buttonlight=%11
ButtonShadow=%13
ButtonDkShadow=%14
HilightText=%15
Hilight=%16
Menubar=%11
MenuBarText=%8
MenuText=%8
Menu=%17
Scrollbar=%11

[ButtonIcon]
Action=3
Align=0
Xcoord=8
Ycoord=7
Visibility=0

[ButtonClose]
Action=0
Align=1
Xcoord=33
Ycoord=5
Visibility=0
frame=4
ButtonImage=close.bmp

[ButtonMax]
Action=1
Align=1
Xcoord=59
Ycoord=5
Visibility=2
Visibility1=8
frame=4
ButtonImage=max.bmp

[ButtonRestore]
Action=1
Align=1
Xcoord=59
Ycoord=5
Visibility=1
Visibility1=8
frame=4
ButtonImage=restore.bmp

[ButtonMin]
Action=2
Align=1
Xcoord=85
Ycoord=5
Visibility=6
Visibility1=6
frame=4
ButtonImage=min.bmp

[Buttons]
Bitmap=button.bmp
LeftWidth=4
TopHeight=4
RightWidth=4
BottomHeight=4
Trans=1
Tile=0
CheckButton=check.bmp
CheckButtonFrame=4
RadioButton=radio.bmp
RadioButtonFrame=4
NormalColour2=%8
MouseOverColour2=%8
PressedColour2=%8

[Tabs]
Image=tabs.bmp
LeftWidth=4
TopHeight=4
RightWidth=4
BottomHeight=2
Trans=1

[Tab.Pane]
Image=pane.bmp
LeftWidth=2
TopHeight=2
RightWidth=2
BottomHeight=2

[Progress]
Bitmap=progress.bmp
Style=0
LeftWidth=3
TopHeight=3
RightWidth=3
BottomHeight=3
Trans=1

[Scrollbar]
Image=scrollbar.bmp
Trans=1

[HorzScroll]
Image=hscroll.bmp

[VertScroll]
Image=vscroll.bmp

[HorzScrollThumb]
Image=hthumb.bmp
FrameCount=3
LeftWidth=4
TopHeight=4
RightWidth=4
BottomHeight=4
Trans=1

[VertScrollThumb]
Image=vthumb.bmp
FrameCount=3
LeftWidth=4
TopHeight=4
RightWidth=4
BottomHeight=4
Trans=1

[SunkEdge]
Image=sunk.bmp
LeftWidth=2
TopHeight=2
RightWidth=2
BottomHeight=2

[ComboButton]
Image=combo.bmp
LeftWidth=3
TopHeight=3
RightWidth=3
BottomHeight=3
Trans=1

[ExtraImages]
Image=extra.bmp
Trans=1

[Headerbar]
Image=header.bmp
LeftWidth=2
TopHeight=2
RightWidth=2
BottomHeight=3

[MenuItem]
Image=menuitem.bmp
LeftWidth=3
TopHeight=3
RightWidth=3
BottomHeight=3

[MenuBackground]
Image=menubg.bmp
LeftWidth=22

[GroupBoxEdge]
Image=groupbox.bmp
LeftWidth=4
TopHeight=4
RightWidth=4
BottomHeight=4
Trans=1

[StatusBarEdges]
Image=statusbar.bmp
LeftWidth=2
TopHeight=2
RightWidth=2
BottomHeight=2

[ToolBars]
Image=toolbtn.bmp
LeftWidth=4
TopHeight=4
RightWidth=4
BottomHeight=4
Trans=1

[Trackbar.ThumbHorz]
Image=thumbh.bmp
Trans=1

[Trackbar.ThumbVert]
Image=thumbv.bmp
Trans=1

[UpDown.Vert]
Image=spinv.bmp
LeftWidth=2
TopHeight=2
RightWidth=2
BottomHeight=2
Trans=1

[UpDown.Horz]
Image=spinh.bmp
LeftWidth=2
TopHeight=2
RightWidth=2
BottomHeight=2
Trans=1
)"_s.arg(c.skinName)
                            .arg(c.titleText.red())
                            .arg(c.titleText.green())
                            .arg(c.titleText.blue())
                            .arg(c.titleTextInactive.red())
                            .arg(c.titleTextInactive.green())
                            .arg(c.titleTextInactive.blue())
                            .arg(colourText(c.text), colourText(c.titleText), colourText(c.titleTextInactive),
                                 colourText(c.face), colourText(c.faceLight), colourText(c.faceDark),
                                 colourText(c.frameOuter), colourText(c.accentText), colourText(c.accent))
                            .arg(colourText(c.menu));
    QString crlf = ini;
    // Done once, on the finished text: a second pass would double the carriage returns.
    crlf.replace(u"\n"_s, u"\r\n"_s);
    // Prepended so that the ini is the first entry, ahead of the bitmaps it names.
    files.prepend({u"skin.ini"_s, WideToAnsi(crlf)});
    return files;
}

} // namespace vq::skin::art
