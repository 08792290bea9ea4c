// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinSkinDraw.h"

#include "SkinData.h"
#include "SkinFile.h"
#include "SkinObjects.h"

#include <QMetaEnum>
#include <QMetaProperty>
#include <QObject>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QStyleOptionFocusRect>
#include <QVariant>
#include <QWidget>

namespace vq::skin {

namespace {

// Names the widgets of this toolkit give the same things.
struct TPropAlias
{
    // The name a skinner asks for, matched without regard to case; the names in others are tried
    // in the order written, and null fills the unused places.
    const char *name;
    const char *others[3];
};
// The table works one way: asking for "Caption" can end at "text", but asking for "text" never
// leads to "caption". Order within a row decides when a widget has several of the names, so "text"
// wins over "title".
constexpr TPropAlias PropAliases[] = {
    {"caption", {"text", "title", "windowTitle"}},
    {"glyph", {"icon", "pixmap", nullptr}},
    {"flat", {"autoRaise", nullptr, nullptr}},
    {"simpletext", {"simpleText", nullptr, nullptr}},
};

// A property found by name: a declared one, or a dynamic one by its own name.
struct TFoundProp
{
    // An empty dynamic means the property is the declared one in meta. ReadProp and WriteProp rely
    // on this to choose the access path, so exactly one of the two is filled when found is true.
    QMetaProperty meta;
    QByteArray dynamic;
    bool found = false;
};

// Searches in three passes: declared with the exact spelling, declared in any case, then dynamic
// in any case. A declared property therefore hides a dynamic one whose name differs only in case.
TFoundProp FindExact(const QObject *o, const char *name)
{
    TFoundProp f;
    const QMetaObject *mo = o->metaObject();
    if (const int i = mo->indexOfProperty(name); i >= 0) {
        f.meta = mo->property(i);
        f.found = true;
        return f;
    }
    // indexOfProperty respects case, so "Checked" misses there and meets "checked" here. Indexes
    // start with the base classes, so their properties are met first.
    for (int i = 0; i < mo->propertyCount(); ++i)
        if (qstricmp(mo->property(i).name(), name) == 0) {
            f.meta = mo->property(i);
            f.found = true;
            return f;
        }
    for (const QByteArray &d : o->dynamicPropertyNames())
        if (qstricmp(d.constData(), name) == 0) {
            // Keeps the object's own spelling, because setProperty respects case: writing under
            // the caller's spelling would add a second dynamic property and leave this one
            // unchanged.
            f.dynamic = d;
            f.found = true;
            return f;
        }
    return f;
}

// The asked name goes through all passes of FindExact before an alias is tried, so a widget with a
// real "caption" property is never redirected to "text".
TFoundProp FindProp(const QObject *o, const char *name)
{
    if (!o || !name)
        return {};
    TFoundProp f = FindExact(o, name);
    if (f.found)
        return f;
    // For "Glyph" on a button without such a property, the "glyph" row matches and "icon" is the
    // first name tried. f is overwritten by each attempt, hence the fresh empty result at the end.
    for (const TPropAlias &a : PropAliases)
        if (qstricmp(a.name, name) == 0)
            for (const char *other : a.others)
                if (other && (f = FindExact(o, other)).found)
                    return f;
    return {};
}

// Expects f.found to be true; the callers test it first.
QVariant ReadProp(const QObject *o, const TFoundProp &f)
{
    return f.dynamic.isEmpty() ? f.meta.read(o) : o->property(f.dynamic.constData());
}

void WriteProp(QObject *o, const TFoundProp &f, const QVariant &value)
{
    // A read-only declared property is passed over without notice; dynamic properties have no such
    // restriction.
    if (f.dynamic.isEmpty()) {
        if (f.meta.isWritable())
            f.meta.write(o, value);
    } else {
        o->setProperty(f.dynamic.constData(), value);
    }
}

// Takes the type id of the value as read. Booleans, characters and floating-point numbers do not
// count, which keeps them out of the integer branches of the callers.
bool IsIntegerType(int id)
{
    switch (id) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

} // namespace

int GetOrdPropByName(const QObject *instance, const char *name)
{
    const TFoundProp f = FindProp(instance, name);
    // An enumeration is refused by its declaration, because its value can arrive as a plain int
    // and would then pass the integer test below. A dynamic property has no declaration to ask.
    if (!f.found || (f.dynamic.isEmpty() && f.meta.isEnumType()))
        return -1;
    const QVariant v = ReadProp(instance, f);
    if (!IsIntegerType(v.typeId()))
        return -1;
    return v.toInt();
}

QString GetEnumPropByName(const QObject *instance, const char *name)
{
    const TFoundProp f = FindProp(instance, name);
    if (!f.found)
        return {};
    const QVariant v = ReadProp(instance, f);
    // Booleans are answered before the enumeration test, so a dynamic Boolean works too, while any
    // other dynamic property ends at the empty result.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (!f.dynamic.isEmpty() || !f.meta.isEnumType())
        return {};
    const QMetaEnum e = f.meta.enumerator();
    const int value = v.toInt();
    // A flag type gives its identifiers joined by "|". For a plain enumeration, a value without an
    // identifier makes valueToKey return null, which ends as an empty string.
    return QString::fromLatin1(e.isFlag() ? e.valueToKeys(value) : QByteArray(e.valueToKey(value)));
}

QString GetStrPropByName(const QObject *instance, const char *name)
{
    const TFoundProp f = FindProp(instance, name);
    if (!f.found)
        return {};
    const QVariant v = ReadProp(instance, f);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (v.typeId() == QMetaType::QByteArray)
        return AnsiToWide(v.toByteArray());
    return {};
}

QObject *GetObjectPropByName(const QObject *instance, const char *name, const char *className)
{
    const TFoundProp f = FindProp(instance, name);
    if (!f.found)
        return nullptr;
    const QVariant v = ReadProp(instance, f);
    // Only variants holding a pointer to a QObject-derived class carry this flag, so the
    // extraction below gets a real QObject pointer or null.
    if (!v.metaType().flags().testFlag(QMetaType::PointerToQObject))
        return nullptr;
    QObject *o = v.value<QObject *>();
    // inherits compares class names up the whole hierarchy, so a QPushButton is accepted for
    // "QAbstractButton".
    return o && o->inherits(className) ? o : nullptr;
}

void SetPicturePropByName(QObject *instance, const char *name, const QImage &image)
{
    // Only a picture property the class declares takes one.
    const TFoundProp f = FindProp(instance, name);
    if (!f.found || !f.dynamic.isEmpty())
        return;
    // Chosen by the declared type, not by the present value. "Glyph" may resolve to an "icon" of
    // type QIcon, which falls to the default branch and stays as it is.
    switch (f.meta.metaType().id()) {
    case QMetaType::QPixmap:
        WriteProp(instance, f, QVariant::fromValue(image.isNull() ? QPixmap() : QPixmap::fromImage(image)));
        break;
    case QMetaType::QImage:
        WriteProp(instance, f, QVariant::fromValue(image));
        break;
    default:
        break;
    }
}

void SetPropByName(QObject *instance, const char *name, const QString &text)
{
    const TFoundProp f = FindProp(instance, name);
    if (!f.found)
        return;
    // The present value decides how text is understood, so a write keeps the property's kind. Text
    // that does not parse leaves the property untouched.
    const QVariant old = ReadProp(instance, f);
    QVariant value;
    if (old.typeId() == QMetaType::Bool) {
        if (text.compare(u"true", Qt::CaseInsensitive) == 0)
            value = true;
        else if (text.compare(u"false", Qt::CaseInsensitive) == 0)
            value = false;
        else
            return;
    } else if (f.dynamic.isEmpty() && f.meta.isEnumType()) {
        // Identifiers must match in case, unlike property names. A flag type also accepts several
        // joined by "|"; one unknown identifier rejects the whole text.
        bool ok = false;
        const QMetaEnum e = f.meta.enumerator();
        const QByteArray key = text.toLatin1();
        const int v = e.isFlag() ? e.keysToValue(key.constData(), &ok) : e.keyToValue(key.constData(), &ok);
        if (!ok)
            return;
        value = v;
    } else if (IsIntegerType(old.typeId())) {
        bool ok = false;
        // Surrounding blanks are allowed: " 12 " writes 12, while "12px", an empty text or a
        // number beyond the int range writes nothing.
        const int v = text.trimmed().toInt(&ok);
        if (!ok)
            return;
        value = v;
    } else if (old.typeId() == QMetaType::QString) {
        value = text;
    } else {
        // Byte-array texts end here as well: GetStrPropByName reads them, but they are not
        // written.
        return;
    }
    WriteProp(instance, f, value);
}

// n is used as an index without a range check; callers pass a TSkinColorIndex value or another
// index inside the table.
QColor SkinColor(const TSkinData &sd, int n) { return QColor::fromRgb(ToQRgb(sd.Colors[size_t(n)])); }

QColor BtnShadowColor() { return QColor::fromRgb(ToQRgb(SysColor(16))); }

void DrawSkinMap(QPainter &p, const QRect &rect, int n, int i, const TDataSkinObject &element)
{
    // A QRect of zero width has right() equal to left() - 1, so empty rectangles stop here along
    // with inverted ones.
    if (rect.right() < rect.left() || rect.bottom() < rect.top() || element.Map.isNull())
        return;
    // Count and frame are both brought into range: n = 3 with i = 5 draws frame 3, and n = 0 draws
    // the whole strip as frame 1 of 1.
    DrawSkinElement(p, rect, element.Map, false, element.Tile != 0, element.trans == 1, std::max(n, 1),
                    FrameWithin(i, n), element.r);
}

void DrawSkinMap2(QPainter &p, const QRect &rect, int n, int i, const QImage &bitmap)
{
    if (bitmap.isNull())
        return;
    DrawFrame(p, rect, bitmap, true, std::max(n, 1), FrameWithin(i, n));
}

namespace {

// Gives only the size text needs under these flags. The sides are raised to at least 1 so that an
// empty rect still gives a usable box; with word wrap the width decides where lines break, and so
// the height.
QSize Measure(const QPainter &p, const QRect &rect, int flags, const QString &text)
{
    if (text.isEmpty())
        return {0, 0};
    return p.fontMetrics().boundingRect(QRect(0, 0, std::max(rect.width(), 1), std::max(rect.height(), 1)), flags,
                                        text).size();
}

// Where DrawCaption puts text of the measured size.
QRect CaptionRect(const QRect &rect, Qt::Alignment align, QSize m)
{
    // The -1 lifts the text one pixel above the middle: a height of 20 and text 14 high give a top
    // offset of (20 - 14) / 2 - 1 = 2, leaving 4 pixels below.
    const int W = rect.width(), H = rect.height();
    if (align & Qt::AlignHCenter)
        return QRect(rect.left() + (W - m.width()) / 2, rect.top() + (H - m.height()) / 2 - 1, m.width(), m.height());
    // Left and right alignment share this box of full width; the alignment flag handed to drawText
    // then moves the text to its side.
    return QRect(rect.left(), rect.top() + (H - m.height()) / 2 - 1, W, m.height());
}

} // namespace

void DrawCaption(QPainter &p, const QRect &rect, Qt::Alignment align, bool enabled, const QString &text,
                 Qt::LayoutDirection dir, bool mnemonic)
{
    if (text.isEmpty())
        return;
    // The same flags serve measuring and drawing. If they differed, for instance in the mnemonic
    // flag, the "&" would be counted in the width but not drawn.
    const int flags
        = int(align & Qt::AlignHorizontal_Mask) | Qt::TextExpandTabs | (mnemonic ? Qt::TextShowMnemonic : 0);
    const QRect at = CaptionRect(rect, align, Measure(p, rect, flags, text));
    p.save();
    p.setBrush(Qt::NoBrush);
    if (!enabled)
        p.setPen(BtnShadowColor());
    p.setLayoutDirection(dir);
    p.drawText(at, flags | Qt::AlignVCenter, text);
    p.restore();
}

void DrawImgCaption(QPainter &p, const QRect &rect, Qt::Alignment align, const QString &text, const QPixmap &image,
                    bool enabled, Qt::LayoutDirection dir)
{
    // Logical size: a 32 x 32 pixmap with a device pixel ratio of 2 takes 16 x 16 here, matching
    // the painter's coordinates.
    const QSize isz = image.deviceIndependentSize().toSize();
    // A picture as wide as the rectangle or wider is left out, and the text then has the whole
    // width.
    const bool hasImage = !image.isNull() && isz.width() < rect.width();
    const int cx = hasImage ? isz.width() : 0, cy = hasImage ? isz.height() : 0;
    const int flags = Qt::TextWordWrap | Qt::TextExpandTabs;
    QRect textArea = rect;
    if (hasImage)
        textArea.setWidth(rect.width() - cx - 2);
    const QSize m = Measure(p, textArea, flags, text);
    const int W = rect.width(), H = rect.height();
    int x = 3;
    // With W = 100, a 16-pixel picture and text 40 wide, x is (100 - 16 - 40) / 2 = 22 when
    // centred and 100 - 16 - 40 - 2 = 42 when right-aligned.
    if (align & Qt::AlignHCenter)
        x = (W - cx - m.width()) / 2;
    else if (align & Qt::AlignRight)
        x = W - cx - m.width() - 2;
    // Contents too wide for the rectangle give a small or negative start; they begin one pixel in
    // and lose their right end instead.
    if (x < 2)
        x = 1;
    if (hasImage)
        p.drawPixmap(rect.left() + x, rect.top() + (H - cy) / 2, image);
    if (text.isEmpty())
        return;
    QRect at(rect.left() + x + cx, rect.top() + (H - m.height()) / 2, m.width(), m.height());
    // Cutting the box makes it narrower than the measured text, which is what selects the elided
    // string below. Centred text 90 wide beside a 16-pixel picture in a width of 100 starts at x =
    // 1, covers 17 to 106, and is cut at 99 to a width of 83.
    at.setRight(std::min(at.right(), rect.right()));
    p.save();
    p.setBrush(Qt::NoBrush);
    if (!enabled)
        p.setPen(BtnShadowColor());
    p.setLayoutDirection(dir);
    const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, std::max(at.width(), 0) + 1);
    p.drawText(at, flags | Qt::AlignLeft | Qt::AlignVCenter, m.width() > at.width() ? shown : text);
    p.restore();
}

void DrawCenteredText(QPainter &p, const QRect &rect, const QString &text, Qt::Alignment align, bool enabled)
{
    if (text.isEmpty())
        return;
    const int flags = int(align & Qt::AlignHorizontal_Mask) | Qt::TextSingleLine | Qt::TextExpandTabs;
    const QSize m = Measure(p, rect, flags, text);
    // The box itself is centred, and it is as wide as the text, so align makes no visible
    // difference to the position.
    const QRect at(rect.left() + (rect.width() - m.width()) / 2, rect.top() + (rect.height() - m.height()) / 2,
                   m.width(), m.height());
    p.save();
    p.setBrush(Qt::NoBrush);
    if (!enabled)
        p.setPen(BtnShadowColor());
    p.drawText(at, flags, text);
    p.restore();
}

void DrawFocusText(QPainter &p, const QString &text, int flags, const QRect &rect)
{
    const QSize m = Measure(p, rect, flags, text);
    const int W = rect.width(), H = rect.height();
    QRect r(rect.topLeft(), m);
    if (flags & Qt::AlignHCenter)
        r.translate((W - m.width()) / 2, (H - m.height()) / 2 - 1);
    else if (flags & Qt::AlignRight)
        r.translate(W - m.width(), 0);
    // Inflated first and clipped second, so in a rectangle that fits the text tightly the extra
    // margin disappears instead of spilling over the edge.
    r = r.adjusted(-2, -1, 2, 1) & rect;
    if (r.isEmpty())
        return;
    p.save();
    QPen pen(p.pen().color(), 1, Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom lines one pixel beyond the given size, so both
    // are pulled in to stay inside r.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

QString CaptionLines(QString text)
{
    // Only the first pair is replaced: "A||B||C" becomes "A", a line break, then "B||C".
    if (const qsizetype bar = text.indexOf(u"||"); bar >= 0)
        text.replace(bar, 2, u'\n');
    return text;
}

QImage CreateDisabledBitmap(const QImage &glyph)
{
    if (glyph.isNull())
        return {};
    const bool alpha = glyph.hasAlphaChannel();
    const QImage src = glyph.convertToFormat(QImage::Format_ARGB32);
    const int w = src.width(), h = src.height();
    // The glyph's shape: anything not see-through and not white.
    const QRgb key = alpha ? 0 : src.pixel(0, h - 1);
    // With an alpha channel, pixels below half opacity are background. Without one, the
    // bottom-left pixel's colour is the background. White is left out in both cases.
    const auto ink = [&](int x, int y) {
        const QRgb c = src.pixel(x, y);
        if (qAlpha(c) < 128)
            return false;
        if (!alpha && (c & 0xFFFFFF) == (key & 0xFFFFFF))
            return false;
        return (c & 0xFFFFFF) != 0xFFFFFF;
    };
    // The result is opaque on the face colour. DrawGlyph then treats its bottom-left pixel as the
    // key; for an opaque glyph that pixel is never ink, so the face colour drops out and the real
    // background shows.
    QImage out(w, h, QImage::Format_RGB32);
    out.fill(ToQRgb(SysColor(15)));
    const QRgb light = ToQRgb(SysColor(20)), shadow = ToQRgb(SysColor(16));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink(x, y) && x + 1 < w && y + 1 < h)
                out.setPixel(x + 1, y + 1, light);
    // The shadow pass must follow the highlight pass. The other way round, the highlight of an ink
    // pixel at (0, 0) would cover the shadow of one at (1, 1).
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink(x, y))
                out.setPixel(x, y, shadow);
    return out;
}

void DrawGlyph(QPainter &p, QPoint pos, int numGlyphs, int index, const QImage &glyph)
{
    if (glyph.isNull())
        return;
    const int n = std::max(numGlyphs, 1);
    QImage picture;
    if (index == 2 && n == 1) {
        // a strip without a disabled column: the picture pressed in
        picture = CreateDisabledBitmap(glyph);
    } else {
        // Both ends fall back to the first column: with two pictures, index 3 and index 0 each
        // draw column 1.
        if (index > n || index < 1)
            index = 1;
        picture = glyph.copy(FrameRect(glyph, false, n, index));
    }
    if (picture.hasAlphaChannel()) {
        p.drawImage(pos, picture);
        return;
    }
    // The bottom-left pixel's colour is the see-through one.
    QImage keyed = picture.convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked off so that only colour is compared. Matching pixels are cleared wherever
    // they lie, also inside the picture's shape.
    const QRgb key = keyed.pixel(0, keyed.height() - 1) & 0xFFFFFF;
    for (int y = 0; y < keyed.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = 0;
    }
    p.drawImage(pos, keyed);
}

void DrawArrowLines(QPainter &p, int x, int y, int kind)
{
    p.save();
    // The arrows are built from exact pixel rows; smoothing would blur heads this small.
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (kind) {
    case 0: // up: apex (x, y - 1), base on row y + 4
        // Row 0 is one pixel wide and row 4 runs from x - 4 to x + 4, 9 pixels.
        for (int row = 0; row <= 4; ++row)
            p.drawLine(x - row, y + row, x + row, y + row);
        p.drawPoint(x, y - 1);
        break;
    case 1: // down: base on row y - 1, apex on row y + 4
        // Widths shrink 9, 7, 5, 3, 1 on rows y - 1 to y + 3, and the point lengthens the tip.
        for (int row = 0; row <= 4; ++row)
            p.drawLine(x - (4 - row), y - 1 + row, x + (4 - row), y - 1 + row);
        p.drawPoint(x, y + 4);
        break;
    case 2:
        p.setBrush(Qt::NoBrush);
        // The tip is at x - 1 and the upright side at x + 1, from y - 2 to y + 2; kind 3 is its
        // mirror image.
        p.drawPolygon(QPolygon({QPoint(x - 1, y), QPoint(x + 1, y - 2), QPoint(x + 1, y + 2)}));
        break;
    case 3:
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygon({QPoint(x + 1, y), QPoint(x - 1, y - 2), QPoint(x - 1, y + 2)}));
        break;
    default:
        break;
    }
    p.restore();
}

bool IsPopupWindow(const QWidget *w)
{
    if (!w)
        return false;
    // The test is made on the top-level window, so a control inside a drop-down or menu answers
    // true as well.
    const QWidget *win = w->window();
    const Qt::WindowType type = win->windowType();
    return type == Qt::Popup || type == Qt::ToolTip || win->windowFlags().testFlag(Qt::Popup);
}

} // namespace vq::skin
