// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinSkinButtons.h"

#include "SkinData.h"
#include "SkinObjects.h"
#include "WinSkinDraw.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace vq::skin {

namespace {

// Paints push, picture, menu and speed buttons, check boxes and radio buttons from the skin data's
// Button element. CanPaint is the gate: the DrawControl methods and their helpers use that element
// unchecked, so it must hold before they run. A button turns its state into a frame number, paints
// the face for it, then measures and places glyph and caption on top. The picture-drawing kinds
// share the Glyph lookup, while bit and speed buttons also share DrawPictureButton and
// CalcButtonLayout. Check and radio boxes share one painter that differs in strip and frame rule.
constexpr int TransparentTag = 5555;
// Measuring and drawing must use the same flags: a mnemonic's ampersand takes no width and tabs
// are expanded, so a size measured without them would not fit the drawn text.
constexpr int TextFlags = Qt::TextShowMnemonic | Qt::TextExpandTabs;

QColor ColorOf(TColor c) { return QColor::fromRgb(ToQRgb(c)); }

// Empty text measures 0 by 0, which lets the layout code drop the gap beside it. The area is
// raised to at least 1 by 1 because callers subtract insets and glyph sizes and can end at zero or
// below on a tiny control.
QSize TextSize(const QPainter &p, const QRect &area, int flags, const QString &text)
{
    if (text.isEmpty())
        return {0, 0};
    return p.fontMetrics()
        .boundingRect(QRect(0, 0, std::max(area.width(), 1), std::max(area.height(), 1)), flags, text)
        .size();
}

} // namespace

// ---------------------------------------------------------------------------
// Push buttons

TSkinButton::TSkinButton(QWidget *control, const TSkinChoice &choice, TSkinControlList *list)
    : TSkinControl(control, choice, list)
{
}

// Null when the control is not a QAbstractButton, so callers test the result before asking for
// icon, down or checked state.
QAbstractButton *TSkinButton::Button() const { return qobject_cast<QAbstractButton *>(control()); }

bool TSkinButton::CanPaint() const
{
    const TSkinData *sd = SkinData();
    return sd && sd->Button && !sd->Button->Map.isNull();
}

// A widget without the "tag" property reads as 0, so only the skin's option can make it
// transparent.
bool TSkinButton::Transparent() const
{
    const TSkinData *sd = SkinData();
    return control()->property("tag").toInt() == TransparentTag || (sd && InSet(sd->Options, xoTransparent));
}

bool TSkinButton::FocusFrames() const
{
    const TSkinData *sd = SkinData();
    return control()->hasFocus() && !(sd && InSet(sd->Options, xoNoFocusRect));
}

// The caption is dropped only when an icon-only tool button really has an icon; without one the
// text stays, so that the button is not blank.
QString TSkinButton::Caption() const
{
    if (const auto *tool = qobject_cast<const QToolButton *>(control());
        tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
        return {};
    return CaptionLines(GetStrPropByName(control(), "Caption"));
}

// The background goes down first because the face may leave parts of it visible. Frame 0 stops
// after the background, which is how a flat speed button at rest is drawn.
void TSkinButton::DrawFace(QPainter &p, const QRect &rect, int frame) const
{
    const TDataSkinButton &e = *SkinData()->Button;
    if (!Transparent())
        p.fillRect(rect, SkinColor(*SkinData(), scButtonFace));
    if (frame > 0)
        DrawSkinMap(p, rect, std::max(e.frame, 1), frame, e);
}

// The tests run from weakest to strongest, each replacing the ink before it. In frame 4 with a
// normal colour but no hot colour, `normalAlways` yields Normalcolor2; without it the palette's
// ButtonText stays.
QColor TSkinButton::TextColor(int frame, bool normalAlways) const
{
    const TDataSkinButton &e = *SkinData()->Button;
    QColor ink = control()->palette().color(QPalette::ButtonText);
    if (e.newnormal && (normalAlways || frame == 1))
        ink = ColorOf(e.Normalcolor2);
    if (frame == 4 && e.newover)
        ink = ColorOf(e.Overcolor2);
    if (frame == 2 && e.newdown)
        ink = ColorOf(e.Downcolor2);
    // Asks the widget, not the frame: a disabled button may be drawn with frame 1 or 2 and must
    // still get the grey caption.
    if (!control()->isEnabled())
        ink = BtnShadowColor();
    return ink;
}

void TSkinButton::DrawButtonCaption(QPainter &p, const QRect &rect, const QString &caption, QColor ink)
{
    if (caption.isEmpty())
        return;
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap | TextFlags;
    // The caption wraps inside a 2-pixel inset, but the measured block is centred in the full
    // rectangle and raised by one pixel: height 25 with text 15 high starts at (25 - 15) / 2 - 1 =
    // 4.
    const QSize m = TextSize(p, rect.adjusted(2, 2, -2, -2), flags, caption);
    const QRect at(rect.left() + (rect.width() - m.width()) / 2, rect.top() + (rect.height() - m.height()) / 2 - 1,
                   m.width(), m.height());
    p.setPen(ink);
    p.drawText(at, flags | Qt::AlignVCenter, caption);
    if (FocusFrames())
        DrawFocusText(p, caption, flags, at.adjusted(-2, -2, 2, 2));
}

void TSkinButton::DrawControl(QPainter &p, const QRect &rect)
{
    const TDataSkinButton &e = *SkinData()->Button;
    int frame = Frame();
    // With a two-frame strip, disabled (3) and focused (5) fall back to 1, while hot (4) becomes
    // 2. The caption colour is chosen from the reduced frame too, so it matches the face shown.
    if (frame > e.frame) // skins with fewer frames
        frame = frame == 3 || frame == 5 ? 1 : std::min(frame, e.frame);
    DrawFace(p, rect, frame);
    DrawButtonCaption(p, rect, Caption(), TextColor(frame));
}

// ---------------------------------------------------------------------------
// Glyph layout

TGlyphLayout CalcButtonLayout(const QRect &client, QSize glyph, QSize text, int layout, int margin, int spacing,
                              bool centred)
{
    const bool across = layout == 0 || layout == 1; // glyph beside the text
    const int W = client.width(), H = client.height();
    QPoint g, t;
    // Across the layout direction both parts are centred independently, and the added 1 rounds an
    // odd remainder up: height 24 with a glyph 15 high gives y = 5.
    if (across) {
        g.setY((H - glyph.height() + 1) / 2);
        t.setY((H - text.height() + 1) / 2);
    } else {
        g.setX((W - glyph.width() + 1) / 2);
        t.setX((W - text.width() + 1) / 2);
    }
    // Must come before the margin is worked out: a lone glyph or caption has no gap, so with an
    // automatic margin it is centred by itself.
    if (text.isEmpty() || glyph.isEmpty())
        spacing = 0;
    const int along = across ? W : H;
    const int ga = across ? glyph.width() : glyph.height();
    const int ta = across ? text.width() : text.height();
    if (margin == -1 || centred) {
        // For 100 pixels, a 16-pixel glyph and 54-pixel text, automatic spacing splits the free 30
        // into three gaps of 10. A fixed spacing of 4 leaves 26, so the margin is 13.
        if (spacing == -1) {
            margin = (along - (ga + ta)) / 3;
            spacing = margin;
        } else {
            margin = (along - (ga + spacing + ta)) / 2;
        }
    } else if (spacing == -1) {
        // A fixed margin with automatic spacing centres the text in what remains after the glyph:
        // (100 - 10 - 16 - 54) / 2 = 10.
        spacing = (along - margin - ga - ta) / 2;
    }
    // The margin ties the glyph to its edge and the text is placed from the glyph. With glyph
    // right, margin 10 and spacing 10 in the example above, the glyph starts at 74 and the text at
    // 10.
    switch (layout) {
    case 1:
        g.setX(W - margin - glyph.width());
        t.setX(g.x() - spacing - text.width());
        break;
    case 2:
        g.setY(margin);
        t.setY(g.y() + glyph.height() + spacing);
        break;
    case 3:
        g.setY(H - margin - glyph.height());
        t.setY(g.y() - spacing - text.height());
        break;
    default:
        g.setX(margin);
        t.setX(g.x() + glyph.width() + spacing);
        break;
    }
    // Everything so far was counted from zero; adding the client's corner moves it into painter
    // coordinates.
    return {client.topLeft() + g, QRect(client.topLeft() + t, text)};
}

namespace {

int LayoutOf(const QWidget *w)
{
    // An explicit "Layout" wins, and an unrecognised value means glyph left. The tool button's own
    // style counts only when the property is empty.
    const QString layout = GetEnumPropByName(w, "Layout").toLower();
    if (layout == u"blglyphright")
        return 1;
    if (layout == u"blglyphtop")
        return 2;
    if (layout == u"blglyphbottom")
        return 3;
    if (layout.isEmpty())
        if (const auto *tool = qobject_cast<const QToolButton *>(w); tool && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
            return 2;
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Bit buttons

TSkinBitButton::TSkinBitButton(QWidget *control, const TSkinChoice &choice, TSkinControlList *list)
    : TSkinButton(control, choice, list)
{
}

// The "Glyph" property is preferred to the button's icon. Only the property's picture can have
// several columns and is marked keyed; an icon comes back as a single picture with its own
// transparency. Both outputs are set first, so they are valid even when a null image is returned.
QImage TSkinBitButton::Glyph(int *numGlyphs, bool *keyed) const
{
    *numGlyphs = 1;
    *keyed = false;
    QWidget *w = control();
    const QVariant own = w->property("Glyph");
    if (own.canConvert<QImage>() && !own.value<QImage>().isNull()) {
        *numGlyphs = std::max(GetOrdPropByName(w, "NumGlyphs"), 1);
        *keyed = true;
        return own.value<QImage>();
    }
    if (own.canConvert<QPixmap>() && !own.value<QPixmap>().isNull()) {
        *numGlyphs = std::max(GetOrdPropByName(w, "NumGlyphs"), 1);
        *keyed = true;
        return own.value<QPixmap>().toImage();
    }
    const QAbstractButton *b = Button();
    if (!b || b->icon().isNull())
        return {};
    if (const auto *tool = qobject_cast<const QToolButton *>(b); tool && tool->toolButtonStyle() == Qt::ToolButtonTextOnly)
        return {};
    // The icon is fetched in device pixels, then brought back to logical ones, the unit of the
    // layout: an image 32 pixels wide at ratio 2 becomes 16. It is fetched in Normal mode even for
    // a disabled button, since the state reaches DrawGlyph as a column.
    const qreal dpr = w->devicePixelRatioF();
    QImage image = b->icon().pixmap(b->iconSize(), dpr, QIcon::Normal, b->isChecked() ? QIcon::On : QIcon::Off).toImage();
    image.setDevicePixelRatio(1);
    return image.scaled(image.size() / dpr);
}

// Draws only glyph and caption; the caller must have painted the face first.
void TSkinBitButton::DrawPictureButton(QPainter &p, const QRect &rect, int frame, int column)
{
    int num = 1;
    bool keyed = false;
    QImage glyph = Glyph(&num, &keyed);
    if (!choice().picField.isEmpty()) {
        const QVariant pic = control()->property(choice().picField.toLatin1().constData());
        if (pic.canConvert<QImage>())
            glyph = pic.value<QImage>();
        else if (pic.canConvert<QPixmap>())
            glyph = pic.value<QPixmap>().toImage();
        // A picture field holds one picture, so there are no state columns to pick from.
        num = 1;
        column = 1;
    }
    const QString caption = Caption();
    const int layout = LayoutOf(control());
    const bool across = layout == 0 || layout == 1;
    // The size of one column, not of the strip: 64 pixels with 4 columns gives 16.
    const QSize gsize(glyph.width() / std::max(num, 1), glyph.height());
    // Room left for wrapping the caption: 100 pixels wide with a 16-pixel glyph beside it leaves
    // 96 - 16 - 2 = 78.
    QRect area = rect.adjusted(2, 2, -2, -2);
    if (!glyph.isNull()) {
        if (across)
            area.setWidth(area.width() - gsize.width() - 2);
        else
            area.setHeight(area.height() - gsize.height() - 2);
    }
    const int measure = Qt::TextWordWrap | TextFlags;
    const QSize tsize = TextSize(p, area, measure, caption);
    int spacing = GetOrdPropByName(control(), "Spacing");
    int margin = GetOrdPropByName(control(), "Margin");
    const bool centred = GetEnumPropByName(control(), "Alignment").toLower() == u"tacenter";
    // Speed buttons get a margin one pixel larger than CalcButtonLayout would give: 100 pixels,
    // glyph 16, spacing 4 and text 54 make 14, not 13. With centred alignment CalcButtonLayout
    // works the margin out again and this value is not used.
    if (kind() == TSkinKind::SpeedButton && !glyph.isNull() && margin == -1 && spacing != -1) {
        const int along = across ? rect.width() : rect.height();
        margin = (along - ((across ? gsize.width() : gsize.height()) + spacing +
                           (across ? tsize.width() : tsize.height()))) / 2 + 1;
    }
    const TGlyphLayout at = CalcButtonLayout(rect, glyph.isNull() ? QSize() : gsize, tsize, layout, margin, spacing,
                                             centred);
    DrawGlyph(p, at.glyph, num, column, keyed ? glyph : glyph.convertToFormat(QImage::Format_ARGB32));
    if (caption.isEmpty())
        return;
    // Glyph and picture speed buttons and picture buttons take the normal
    // colour only in the normal frame.
    const bool normalAlways = kind() != TSkinKind::SpeedButton && choice().picField.isEmpty();
    p.setPen(TextColor(frame, normalAlways));
    // Wrapped lines keep to the glyph's side: left-aligned after a left glyph, right-aligned
    // before a right one, centred when it is above or below.
    const int align = layout == 0 ? Qt::AlignLeft : layout == 1 ? Qt::AlignRight : Qt::AlignHCenter;
    p.drawText(at.text, align | Qt::AlignVCenter | measure, caption);
    if (FocusFrames())
        DrawFocusText(p, caption, align | measure, at.text.adjusted(-2, -2, 2, 2));
}

void TSkinBitButton::DrawControl(QPainter &p, const QRect &rect)
{
    const int frame = Frame(); // 2 pressed, 4 hot, 5 focused or default, 3 disabled
    const int column = frame == 2 ? 3 : frame == 3 ? 2 : 1;
    // Frame 5 stands for focused or default. A picture-field button that is merely default,
    // without focus, is shown in the normal frame.
    const int shown = choice().picField.isEmpty() || frame != 5 || control()->hasFocus() ? frame : 1;
    DrawFace(p, rect, shown);
    DrawPictureButton(p, rect, shown, column);
}

// ---------------------------------------------------------------------------
// Menu buttons

void TSkinMenuButton::DrawControl(QPainter &p, const QRect &rect)
{
    // Works out its own frame instead of using Frame(), as focus shares the hot frame here.
    // Pressed beats hot and disabled beats both. isDown() is asked too, since a button can be set
    // down without a tracked press.
    const QAbstractButton *b = Button();
    int frame = 1;
    if ((state() & Pressed) || (b && b->isDown()))
        frame = 2;
    else if (control()->hasFocus() || (state() & Hot))
        frame = 4;
    if (!control()->isEnabled())
        frame = 3;
    DrawFace(p, rect, frame);

    int num = 1;
    bool keyed = false;
    const QImage glyph = Glyph(&num, &keyed); // the whole picture, one column
    const QSize g = glyph.isNull() ? QSize(0, 0) : glyph.size();
    const QString caption = Caption();
    const int W = rect.width(), H = rect.height();
    const int flags = Qt::TextWordWrap | TextFlags;
    // The 8 pixels taken off here and in the sums below are kept for the drop arrow.
    const QSize t = TextSize(p, QRect(0, 0, W - g.width() - 8, H).adjusted(2, 2, -2, -2), flags, caption);
    int margin = GetOrdPropByName(control(), "Margin");
    int spacing = GetOrdPropByName(control(), "Spacing");
    // With both automatic, the free width makes four equal parts: 120 - (16 + 52 + 8) = 44 gives
    // 11 each. With spacing fixed at 4, the margin is (120 - 84) / 2 = 18.
    if (margin == -1 && spacing == -1)
        margin = spacing = (W - (g.width() + t.width() + 8)) / 4;
    else if (margin == -1)
        margin = (W - (g.width() + t.width() + 2 * spacing + 8)) / 2;
    else if (spacing == -1)
        spacing = (W + 8 - 2 * margin - g.width() - t.width()) / 2;
    if (!glyph.isNull())
        DrawGlyph(p, rect.topLeft() + QPoint(margin, (H - g.height()) / 2), 1, frame == 3 ? 2 : 1,
                  keyed ? glyph : glyph.convertToFormat(QImage::Format_ARGB32));
    const QRect text(rect.left() + margin + g.width() + spacing, rect.top() + (H - t.height()) / 2, t.width(),
                     t.height());
    QColor ink = control()->palette().color(QPalette::ButtonText);
    // The same precedence as TextColor with `normalAlways` off: the normal colour applies in frame
    // 1 alone and grey is decided last.
    const TDataSkinButton &e = *SkinData()->Button;
    if (frame == 1 && e.newnormal)
        ink = ColorOf(e.Normalcolor2);
    if (frame == 4 && e.newover)
        ink = ColorOf(e.Overcolor2);
    if (frame == 2 && e.newdown)
        ink = ColorOf(e.Downcolor2);
    if (frame == 3)
        ink = BtnShadowColor();
    if (!caption.isEmpty()) {
        p.setPen(ink);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | flags, caption);
        if (FocusFrames())
            DrawFocusText(p, caption, Qt::AlignLeft | flags, text.adjusted(-2, -2, 2, 2));
    }
    // The drop arrow after the text.
    const int x = rect.left() + text.right() + 1 + 2 * spacing;
    const int c = rect.top() + (H - 3) / 2;
    const QColor arrow = frame == 3 ? BtnShadowColor() : ColorOf(SysColor(8));
    p.save();
    // Smoothing would blur a triangle only a few pixels high. The surrounding save and restore
    // keep this hint, the pen and the brush from reaching later painting.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(arrow);
    p.setBrush(arrow);
    p.drawPolygon(QPolygon({QPoint(x - 3, c - 1), QPoint(x + 3, c - 1), QPoint(x, c + 2)}));
    p.restore();
}

// ---------------------------------------------------------------------------
// Speed buttons

int TSkinSpeedButton::SpeedFrame() const
{
    // The order is the rule: disabled replaces pressed and hot, but latched comes last, so a
    // checked button shows the pressed frame even while disabled. Focus plays no part.
    const QAbstractButton *b = Button();
    int frame = 1;
    if ((state() & Pressed) || (b && b->isDown()))
        frame = 2;
    else if (state() & Hot)
        frame = 4;
    if (!control()->isEnabled())
        frame = 3;
    if (b && b->isCheckable() && b->isChecked())
        frame = 2; // latched down
    return frame;
}

void TSkinSpeedButton::DrawControl(QPainter &p, const QRect &rect)
{
    if (rect.width() < 1 || rect.height() < 1)
        return;
    const QAbstractButton *b = Button();
    const int frame = SpeedFrame();
    int column = frame == 2 ? 3 : frame == 3 ? 2 : 1;
    // Latched replaces the column as well, so a disabled checked button also uses column 4.
    if (b && b->isCheckable() && b->isChecked())
        column = 4;
    const bool flat = GetEnumPropByName(control(), "Flat").toLower() == u"true";
    // A flat button passes 0 unless pressed, latched or hot, and so gets just its background. The
    // glyph and caption below still use the real frame.
    DrawFace(p, rect, frame == 2 || frame == 4 || !flat ? frame : 0);
    int num = 1;
    bool keyed = false;
    // Glyph is called here only to learn whether there is a picture; DrawPictureButton fetches it
    // again. A named picture field is enough to take this path.
    if (!Glyph(&num, &keyed).isNull() || !choice().picField.isEmpty()) {
        DrawPictureButton(p, rect, frame, column);
        return;
    }
    DrawButtonCaption(p, rect, Caption(), TextColor(frame));
}

// ---------------------------------------------------------------------------
// Check boxes and radio buttons

TSkinCheckBox::TSkinCheckBox(QWidget *control, const TSkinChoice &choice, TSkinControlList *list)
    : TSkinControl(control, choice, list)
{
}

const QImage &TSkinCheckBox::Strip() const { return SkinData()->Button->CheckMap; }
int TSkinCheckBox::StripFrames() const { return SkinData()->Button->checkframe; }

// The order of the tests matters, because Strip and StripFrames reach through the Button element.
// A positive frame count also protects the division in DrawControl.
bool TSkinCheckBox::CanPaint() const
{
    const TSkinData *sd = SkinData();
    return sd && sd->Button && !Strip().isNull() && StripFrames() > 0;
}

int TSkinCheckBox::MarkFrame() const
{
    // This method is public and can be called when there is no strip to paint from, so it checks
    // for itself.
    if (!CanPaint())
        return 0;
    const QWidget *w = control();
    const bool enabled = w->isEnabled();
    if (radio) {
        const bool on = GetEnumPropByName(w, "Checked").toLower() == u"true";
        return RadioFrame(on, enabled, StripFrames());
    }
    // The value is 1 unchecked, 2 checked, 3 partly checked. A real QCheckBox is asked directly;
    // other widgets go by "State", then by "Checked", which has no third value.
    int value = 1;
    if (const auto *box = qobject_cast<const QCheckBox *>(w)) {
        value = box->checkState() == Qt::Checked ? 2 : box->checkState() == Qt::PartiallyChecked ? 3 : 1;
    } else if (const QString st = GetEnumPropByName(w, "State").toLower(); !st.isEmpty()) {
        // "uncheck" is tested first because "unchecked" also contains "check" and would otherwise
        // count as checked.
        value = st.contains(u"uncheck") ? 1 : st.contains(u"check") ? 2 : st.contains(u"gray") ? 3 : 1;
    } else {
        value = GetEnumPropByName(w, "Checked").toLower() == u"true" ? 2 : 1;
    }
    return CheckFrame(value, enabled, StripFrames());
}

void TSkinCheckBox::DrawControl(QPainter &p, const QRect &rect)
{
    const QImage &strip = Strip();
    const int frames = StripFrames();
    // The frames lie side by side: a strip 78 pixels wide with 6 frames gives marks 13 wide.
    const int fw = strip.width() / frames, h = strip.height();
    const QWidget *w = control();
    const bool rtl = w->layoutDirection() == Qt::RightToLeft;
    QRect mark(rect.left(), rect.top() + (rect.height() - h) / 2, fw, h);
    QRect text = rect;
    if (rtl) {
        // QRect's right edge is inclusive, hence the extra 1 when the text is ended before the
        // mark. That leaves 2 free pixels, or 3 for a radio button, whose mark also sits one pixel
        // further in.
        mark.moveRight(rect.right() - (radio ? 1 : 0));
        text.setRight(mark.left() - (radio ? 3 : 2) - 1);
    } else {
        text.setLeft(mark.right() + 1 + 2);
    }
    // The widget's own painting is skipped whole, so there is nothing to
    // cover: the parent's background (the face, or a page's own) shows.
    DrawSkinMap2(p, mark, frames, MarkFrame(), strip);

    const QString caption = GetStrPropByName(w, "Caption");
    if (caption.isEmpty())
        return;
    const int align = rtl ? Qt::AlignRight : Qt::AlignLeft;
    const int flags = Qt::TextWordWrap | TextFlags;
    const QSize m = TextSize(p, text, flags, caption);
    // The box is shrunk to the measured text and set against the mark's side, so the focus frame
    // surrounds the words and not the whole free width.
    const QRect at(rtl ? text.right() + 1 - m.width() : text.left(), text.top() + (text.height() - m.height()) / 2,
                   m.width(), m.height());
    p.setPen(w->isEnabled() ? w->palette().color(QPalette::WindowText) : BtnShadowColor());
    if (w->hasFocus())
        DrawFocusText(p, caption, align | flags, at.adjusted(-2, -1, 2, 1));
    p.drawText(at, align | Qt::AlignVCenter | flags, caption);
}

TSkinRadioButton::TSkinRadioButton(QWidget *control, const TSkinChoice &choice, TSkinControlList *list)
    : TSkinCheckBox(control, choice, list)
{
    // Set in the body because a base class member cannot be initialised from here. It switches
    // MarkFrame to the radio rule and DrawControl to the radio offsets.
    radio = true;
}

// With StripFrames, this is what makes the inherited CanPaint, MarkFrame and DrawControl work on
// the radio strip; the two must describe the same image.
const QImage &TSkinRadioButton::Strip() const { return SkinData()->Button->RadioMap; }
int TSkinRadioButton::StripFrames() const { return SkinData()->Button->radioframe; }

} // namespace vq::skin
