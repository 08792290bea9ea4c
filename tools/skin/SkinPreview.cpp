// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinPreview.h"

#include "SkinData.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace vq::skin {

using namespace Qt::StringLiterals;

namespace {

// Paints a mock window into an image. RenderSkinPreview creates the image and the painter, works
// out the border sizes, then lays the parts out with mostly fixed offsets, from the frame down to
// the status bar. Most parts go through Preview, which holds references to the skin and the
// painter and adds the null checks and colour lookups. The order matters, since later parts cover
// earlier ones, and the painter's font, pen, brush and translation are state that all the steps
// share. Bitmaps are strips of frames, and the frame numbers passed on count from 1.
class Preview
{
public:
    Preview(const TSkinData &skin, QPainter &p) : s(skin), p(p) {}

    // An element that is absent, or whose bitmap is null, is skipped without a word, so callers
    // can pass the get() of an unset pointer. The frame argument picks the state to show from the
    // strip.
    void element(const TDataSkinObject *o, const QRect &r, int frame, bool vertical = false)
    {
        if (o && !o->Map.isNull())
            DrawSkinElement(p, r, o->Map, vertical, o->Tile != 0, o->trans != 0, o->frame, frame, o->r);
    }
    // Window borders stretch their middle when Tile is 1.
    void borderPart(const TDataSkinBorder *o, const QRect &r, bool vertical)
    {
        // The Tile test differs from the one in element: a border with Tile 0 passes true here,
        // where element would pass false.
        if (o && !o->Map.isNull())
            DrawSkinElement(p, r, o->Map, vertical, o->Tile != 1, o->trans != 0, o->frame, 1, o->r);
    }
    // The index is not checked, so it must lie within Colors.
    QColor colour(int index) const { return QColor(ToQRgb(s.Colors[size_t(index)])); }
    void text(const QRect &r, const QString &t, int index, int flags = Qt::AlignCenter)
    {
        // The pen stays set after the call, so code that draws lines later has to choose its own
        // pen first.
        p.setPen(colour(index));
        p.drawText(r, flags, t);
    }
    void button(const QRect &r, const QString &t, int frame)
    {
        element(s.Button.get(), r, frame);
        // Frame 3 is the disabled look, so its caption takes colour 7 instead of 4.
        text(r, t, frame == 3 ? 7 : 4);
    }
    // The point is the top left corner of the mark itself; the caption is placed to the right of
    // it. The disabled flag sets the caption colour separately from the frame, so callers must
    // keep the two in step.
    void mark(const QImage &map, int frames, const QPoint &at, int frame, const QString &t, bool disabled,
              bool radio)
    {
        if (map.isNull()) {
            // The loader dropped the strip: the control draws its own mark
            // and caption, as the program shows it.
            if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
                return; // no widgets, no style to draw them
            const QStyle *style = QApplication::style();
            QStyleOptionButton o;
            o.text = t;
            // Only frame 2 counts as checked; frames 1 and 4 both give an unchecked mark.
            o.state = (disabled ? QStyle::State_None : QStyle::State_Enabled)
                      | (frame == 2 ? QStyle::State_On : QStyle::State_Off);
            o.palette = QApplication::palette();
            o.fontMetrics = p.fontMetrics();
            // The height follows the font but never drops below 20: a font height of 15 gives 21,
            // one of 12 gives 20.
            o.rect = QRect(at.x(), at.y() - 3, 150, std::max(20, p.fontMetrics().height() + 6));
            style->drawControl(radio ? QStyle::CE_RadioButton : QStyle::CE_CheckBox, &o, &p);
        } else {
            // The mark is drawn at its own size, unscaled. The caption box reaches 3 pixels above
            // and below it, so a mark 13 high gets a box 19 high and the text is centred on the
            // mark.
            const QRect f = FrameRect(map, false, frames, frame);
            p.drawImage(at, map, f);
            text(QRect(at.x() + f.width() + 6, at.y() - 3, 140, f.height() + 6), t, disabled ? 7 : 0,
                 Qt::AlignLeft | Qt::AlignVCenter);
        }
    }

    const TSkinData &s;
    QPainter &p;
};

// Gives the thickness of one border: height for the top and bottom, width for the sides, divided
// by the number of frames. A top bitmap 60 high with 2 frames gives 30. A missing border counts as
// 4 pixels, so the layout still has an edge.
int frameSize(const TDataSkinBorder *b, bool height)
{
    if (!b || b->Map.isNull())
        return 4;
    // A frame count of 0 would otherwise divide by zero.
    const int frames = qMax(1, b->frame);
    return height ? b->Map.height() / frames : b->Map.width() / frames;
}

} // namespace

QImage RenderSkinPreview(const TSkinData &skin, const QString &title, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(196, 200, 204));
    QPainter p(&image);
    QFont font(u"WenQuanYi Micro Hei"_s);
    // A size in pixels keeps the text in step with the fixed pixel layout, whatever the screen's
    // DPI.
    font.setPixelSize(12);
    p.setFont(font);
    Preview v(skin, p);
    // The default 640 by 440 image gives a window of 620 by 420. After the translate below, all
    // coordinates are relative to the window's top left corner.
    const int W = size.width() - 20, H = size.height() - 20; // the window, on a desktop margin
    p.translate(10, 10);
    // Border 1 is the left side, 2 the right, 3 the top with the caption, 4 the bottom.
    const int bl = frameSize(skin.border[1].get(), false), br = frameSize(skin.border[2].get(), false);
    const int bt = frameSize(skin.border[3].get(), true), bb = frameSize(skin.border[4].get(), true);

    // Client area first, then the frame over it.
    p.fillRect(QRect(bl, bt, W - bl - br, H - bt - bb), v.colour(3));
    // The side borders run the full height and so own the corners; the bottom and top fill only
    // the width between them.
    v.borderPart(skin.border[1].get(), QRect(0, 0, bl, H), false);
    v.borderPart(skin.border[2].get(), QRect(W - br, 0, br, H), false);
    v.borderPart(skin.border[4].get(), QRect(bl, H - bb, W - bl - br, bb), true);
    v.borderPart(skin.border[3].get(), QRect(bl, 0, W - bl - br, bt), true);

    // Caption: icon, text, buttons of a normal (not maximised) window.
    QLinearGradient icon(0, 7, 0, 23);
    icon.setColorAt(0, QColor(255, 190, 90));
    icon.setColorAt(1, QColor(230, 120, 40));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(icon);
    p.setPen(Qt::NoPen);
    // Centred in the caption: a top border of 30 puts the icon at y 7, the start of the gradient's
    // span.
    p.drawRoundedRect(QRectF(8, (bt - 16) / 2.0, 16, 16), 3, 3);
    p.setPen(Qt::white);
    p.drawText(QRect(8, (bt - 16) / 2, 16, 16), Qt::AlignCenter, u"V"_s);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Without this the outlines drawn later with drawRect would be filled with the icon's
    // gradient.
    p.setBrush(Qt::NoBrush);
    QFont captionFont = font;
    captionFont.setPixelSize(skin.Title ? skin.Title->FontHeight : 14);
    captionFont.setBold(true);
    p.setFont(captionFont);
    // clNone means that the title sets no colour of its own, so the general colour 1 is used.
    const TColor titleColour = skin.Title && skin.Title->activetext != clNone ? skin.Title->activetext : skin.Colors[1];
    p.setPen(QColor(ToQRgb(titleColour)));
    // Without a Title the text starts at 30, just right of the icon, which ends at 24. The width
    // of W - 200 keeps a long title away from buttons at the right.
    p.drawText(QRect(skin.Title ? skin.Title->r.Left : 30, 0, W - 200, bt), Qt::AlignLeft | Qt::AlignVCenter, title);
    // The bold caption font must go before the menu is laid out, because item widths are measured
    // with the painter's current font.
    p.setFont(font);
    for (const auto &b : skin.SysBtn) {
        if (b->Map.isNull() || b->Action < 0 || b->Visibility == 1 || b->Visibility == 100 || b->Visibility == -1)
            continue;
        // The frames lie side by side, so only the width is divided.
        const int w = b->Map.width() / qMax(1, b->frame), h = b->Map.height();
        // With Align 1, XCoord counts back from the right edge to the button's left edge: 45 in a
        // window 620 wide gives x 575.
        const int x = b->Align == 1 ? W - b->XCoord : b->XCoord;
        DrawFrame(p, QRect(x, b->YCoord, w, h), b->Map, true, b->frame, b->Action == 0 ? 3 : 1);
    }

    // Menu band.
    const int menuTop = bt, menuH = 22;
    const QRect band(bl, menuTop, W - bl - br, menuH);
    if (skin.Menubar)
        v.element(skin.Menubar.get(), band, 1, true);
    int x = bl + 6;
    for (const QString &item : {u"文件(F)"_s, u"编辑(E)"_s, u"联系人(C)"_s, u"工具(T)"_s, u"帮助(H)"_s}) {
        const int w = p.fontMetrics().horizontalAdvance(item) + 16;
        // True only for the second item, whose x is the start plus the first item's width. It gets
        // an outline in colour 5 as the highlighted one.
        if (x == bl + 6 + p.fontMetrics().horizontalAdvance(u"文件(F)"_s) + 16) {
            p.setPen(v.colour(5));
            p.drawRect(QRect(x, menuTop + 2, w - 1, menuH - 5));
        }
        v.text(QRect(x, menuTop, w, menuH), item, 14);
        x += w;
    }

    // Tool bar on its gradient.
    const QRect bar(bl, menuTop + menuH, W - bl - br, 34);
    v.element(skin.Toolbar.get(), bar, 1);
    const QColor glyphs[] = {QColor(70, 140, 220), QColor(90, 180, 90), QColor(230, 160, 50), QColor(200, 80, 80)};
    for (int i = 0; i < 4; ++i) {
        const QRect b(bl + 6 + i * 28, bar.top() + 5, 24, 24);
        // The second and third buttons show frames 4 and 5, so that states other than the normal
        // one can be seen as well.
        v.element(skin.Toolbarbtn.get(), b, i == 1 ? 4 : i == 2 ? 5 : 1);
        p.fillRect(b.adjusted(6, 6, -6, -6), glyphs[i]);
    }

    // Left column: buttons, marks, combo, progress, track bar.
    const int left = bl + 14;
    int y = bar.bottom() + 14;
    const QString names[] = {u"发送"_s, u"预览"_s, u"按下"_s, u"禁用"_s, u"默认"_s};
    // Pairs with names by index: the third caption, "pressed", shows frame 2 and the fourth,
    // "disabled", shows frame 3.
    const int frames[] = {1, 4, 2, 3, 5};
    // Three buttons to a row: the fifth, i = 4, lands in column 1 of row 1, at left + 82 and y +
    // 32.
    for (int i = 0; i < 5; ++i)
        v.button(QRect(left + (i % 3) * 82, y + (i / 3) * 32, 76, 26), names[i], frames[i]);
    y += 72;
    const TDataSkinButton *btn = skin.Button.get();
    v.mark(btn->CheckMap, btn->checkframe, QPoint(left, y), 2, u"保存发送记录"_s, false, false);
    v.mark(btn->CheckMap, btn->checkframe, QPoint(left + 130, y), 1, u"定时发送"_s, false, false);
    v.mark(btn->RadioMap, btn->radioframe, QPoint(left, y + 24), 2, u"短信"_s, false, true);
    v.mark(btn->RadioMap, btn->radioframe, QPoint(left + 130, y + 24), 1, u"彩信"_s, false, true);
    // Frame 4 goes with disabled set to true, which also gives the caption colour 7.
    v.mark(btn->CheckMap, btn->checkframe, QPoint(left, y + 48), 4, u"已停用"_s, true, false);
    y += 78;
    if (skin.combox) {
        const QRect combo(left, y, 180, 21);
        v.element(skin.combox.get(), combo, 1);
        v.text(combo.adjusted(6, 0, -20, 0), u"全部联系人"_s, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    y += 34;
    if (skin.progress) {
        const QRect track(left, y, 240, 16);
        // Called directly rather than through element because transparency is always on here. The
        // full track is frame 1; frame 2 then covers its first 150 of 240 pixels as the filled
        // part.
        DrawSkinElement(p, track, skin.progress->Map, false, skin.progress->Tile != 0, true, skin.progress->frame,
                        1, skin.progress->r);
        DrawSkinElement(p, QRect(left, y, 150, 16), skin.progress->Map, false, skin.progress->Tile != 0, true,
                        skin.progress->frame, 2, skin.progress->r);
    }
    y += 30;
    if (skin.TrackBar) {
        v.element(skin.TrackBar.get(), QRect(left, y + 8, 240, 4), 1);
        // The thumb strip is divided into five frames side by side, and the second is shown.
        if (skin.TrackHorz && !skin.TrackHorz->Map.isNull())
            DrawFrame(p, QRect(left + 90, y, skin.TrackHorz->Map.width() / 5, skin.TrackHorz->Map.height()),
                      skin.TrackHorz->Map, true, 5, 2);
    }
    if (skin.VSpin) {
        // One strip of eight frames serves both halves of the spin control: frame 1 above, frame 5
        // directly below it.
        const int sw = skin.VSpin->Map.width() / 8, sh = skin.VSpin->Map.height();
        v.element(skin.VSpin.get(), QRect(left + 250, y - 2, sw, sh), 1);
        v.element(skin.VSpin.get(), QRect(left + 250, y - 2 + sh, sw, sh), 5);
    }

    // Right: tabs, a pane with a list and scroll bars.
    const int tx = left + 262, tw = W - br - 14 - tx;
    const int ty = bar.bottom() + 14;
    int tabX = tx;
    for (int i = 0; i < 3; ++i) {
        const QString t = i == 0 ? u"发送列表"_s : i == 1 ? u"彩信"_s : u"记录"_s;
        const int w = p.fontMetrics().horizontalAdvance(t) + 24;
        const int frame = i == 0 ? 2 : i == 2 ? 3 : 1;
        // The first tab is the selected one: it starts 2 pixels higher and is 2 taller, so all
        // tabs end on the same row. The pane drawn next covers that last row.
        const QRect r(tabX, i == 0 ? ty : ty + 2, w, i == 0 ? 24 : 22);
        v.element(skin.tab.get(), r, frame);
        v.text(r, t, 0);
        tabX += w;
    }
    const QRect pane(tx, ty + 23, tw, 220);
    v.element(skin.TabSheet.get(), pane, 1);
    const QRect list = pane.adjusted(8, 8, -8, -8);
    p.fillRect(list, Qt::white);
    // The arrow bitmap's height sets the thickness of both scroll bars, with each arrow drawn in a
    // square of that size. Without the bitmap, 17 pixels are still kept free beside the columns.
    const int sb = skin.SArrow && !skin.SArrow->Map.isNull() ? skin.SArrow->Map.height() : 17;
    const int headH = 22;
    // Four edges for three columns, so column i is cols[i + 1] - cols[i] wide. A list 306 wide
    // with a bar of 17 gives 110, 70 and 109.
    const int cols[] = {0, 110, 180, list.width() - sb};
    const QString heads[] = {u"号码"_s, u"姓名"_s, u"状态"_s};
    for (int i = 0; i < 3; ++i) {
        const QRect h(list.left() + cols[i], list.top(), cols[i + 1] - cols[i], headH);
        v.element(skin.Header.get(), h, i == 1 ? 2 : 1);
        v.text(h.adjusted(6, 0, 0, 0), heads[i], 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    const QString rows[][3] = {{u"13800138000"_s, u"张伟"_s, u"已发送"_s},
                               {u"13912345678"_s, u"李娜"_s, u"已发送"_s},
                               {u"15011112222"_s, u"王芳"_s, u"等待"_s},
                               {u"18633334444"_s, u"刘洋"_s, u"失败"_s},
                               {u"13566667777"_s, u"陈静"_s, u"等待"_s}};
    for (int r = 0; r < 5; ++r) {
        const QRect row(list.left(), list.top() + headH + r * 22, list.width() - sb, 22);
        // The second row is the selected one: colour 12 behind it and colour 11 for its text.
        if (r == 1)
            p.fillRect(row, v.colour(12));
        for (int c = 0; c < 3; ++c)
            v.text(QRect(row.left() + cols[c] + 6, row.top(), cols[c + 1] - cols[c] - 6, 22), rows[r][c],
                   r == 1 ? 11 : 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (skin.SArrow && !skin.SArrow->Map.isNull()) {
        const QImage &arrows = skin.SArrow->Map;
        // QRect::right() is the last pixel inside, hence the + 1. The bar stops sb short of the
        // bottom to leave room for the horizontal one.
        const QRect vbar(list.right() - sb + 1, list.top(), sb, list.height() - sb);
        v.element(skin.VBar.get(), vbar.adjusted(0, sb, 0, -sb), 1);
        // The arrow strip has 23 frames: 9 and 16 cap the vertical bar, 1 and 5 the horizontal
        // one, and 20 and 19 go on the thumbs.
        DrawFrame(p, QRect(vbar.left(), vbar.top(), sb, sb), arrows, true, 23, 9);
        DrawFrame(p, QRect(vbar.left(), vbar.bottom() - sb + 1, sb, sb), arrows, true, 23, 16);
        const QRect thumb(vbar.left(), vbar.top() + sb + 20, sb, 50);
        v.element(skin.VSlider.get(), thumb, 1);
        DrawFrameCentred(p, thumb, arrows, true, 23, 20);
        const QRect hbar(list.left(), list.bottom() - sb + 1, list.width() - sb, sb);
        v.element(skin.HBar.get(), hbar.adjusted(sb, 0, -sb, 0), 1);
        DrawFrame(p, QRect(hbar.left(), hbar.top(), sb, sb), arrows, true, 23, 1);
        DrawFrame(p, QRect(hbar.right() - sb + 1, hbar.top(), sb, sb), arrows, true, 23, 5);
        const QRect hthumb(hbar.left() + sb + 30, hbar.top(), 80, sb);
        v.element(skin.HSlider.get(), hthumb, 3);
        DrawFrameCentred(p, hthumb, arrows, true, 23, 19);
    }

    // A pop-up menu under the tabs.
    if (skin.MenuItem) {
        // The height must match the items below: 2 pixels at top and bottom, three items of 22 and
        // a separator of 8 make 78.
        const QRect menu(tx + 150, list.top() + headH + 2 * 22 + 12, 130, 4 + 3 * 22 + 8);
        if (skin.MenuitemBG)
            v.element(skin.MenuitemBG.get(), menu, 1);
        p.setPen(v.colour(7));
        p.drawRect(menu.adjusted(0, 0, -1, -1));
        int my = menu.top() + 2;
        const QString items[] = {u"复制号码"_s, u"重新发送"_s, QString(), u"删除"_s};
        for (int i = 0; i < 4; ++i) {
            // The QString() entry stands for the separator.
            if (items[i].isEmpty()) {
                const QImage &m = skin.MenuItem->Map;
                const int fw = m.width() / 5;
                // The separator is cut from the bottom 8 rows of the second of five frames: a
                // strip 100 by 30 gives the piece at 20, 22, sized 20 by 8. It is then drawn as a
                // strip of one frame.
                QImage sep = m.copy(fw, m.height() - 8, fw, 8);
                DrawThreeSlice(p, QRect(menu.left() + 2, my, menu.width() - 4, 8), sep, false, true, 1, 1,
                               skin.MenuItem->r);
                my += 8;
                continue;
            }
            const QRect item(menu.left() + 2, my, menu.width() - 4, 22);
            // Only the highlighted item has its own background; the others lie directly on the
            // menu's.
            if (i == 1)
                v.element(skin.MenuItem.get(), item, 4);
            v.text(item.adjusted(28, 0, 0, 0), items[i], i == 1 ? 11 : 15, Qt::AlignLeft | Qt::AlignVCenter);
            my += 22;
        }
    }

    // Status bar with a size grip.
    const QRect status(bl, H - bb - 24, W - bl - br, 24);
    if (skin.StatusBar) {
        // Two panels, 200 wide and the rest; each text starts 8 pixels into its panel.
        v.element(skin.StatusBar.get(), QRect(status.left(), status.top(), 200, 24), 1);
        v.element(skin.StatusBar.get(), QRect(status.left() + 200, status.top(), status.width() - 200, 24), 1);
    }
    v.text(status.adjusted(8, 0, 0, 0), u"用户: 演示  联机"_s, 0, Qt::AlignLeft | Qt::AlignVCenter);
    v.text(QRect(status.left() + 208, status.top(), 300, 24), u"余额: 1280 条"_s, 0, Qt::AlignLeft | Qt::AlignVCenter);
    if (skin.ExtraImages && !skin.ExtraImages->Map.isNull()) {
        const int fw = skin.ExtraImages->Map.width() / qMax(1, skin.ExtraImages->frame);
        // The size grip is frame 5 at its own size, one pixel in from the right and bottom edges
        // of the status bar.
        DrawFrame(p, QRect(status.right() - fw, status.bottom() - skin.ExtraImages->Map.height(), fw,
                           skin.ExtraImages->Map.height()),
                  skin.ExtraImages->Map, true, skin.ExtraImages->frame, 5);
    }
    return image;
}

} // namespace vq::skin
