// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinSkinStyle.h"

#include "SkinData.h"
#include "SkinDraw.h"
#include "WinSkinDraw.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>

namespace vq::skin {

namespace {

// Measures, hit-tests and paints scroll bars, spin boxes, combo boxes, tabs, headers, check marks
// and edit frames from the pictures of a TSkinData, and leaves the rest to the proxied base style.
// Each override first tests a guard such as ScrollSkinned or ComboSkinned; the helpers behind it
// use the skin's objects without testing them again, so the guard has to come first. Layout, hit
// test and painting call the same rectangle functions, so what is clicked is what is drawn. Flags
// such as controlBar, comboButton, spinButtons and tabSet choose variants and are only read here.
constexpr int cWindowText = scWindowText, cButtonFace = scButtonFace, cButtonShadow = scButtonShadow,
              cButtonDkShadow = scButtonDkShadow;

// True means both that the object exists and that its picture can be drawn, so callers may use
// e->Map straight away.
template <class T> bool Has(const std::unique_ptr<T> &e) { return e && !e->Map.isNull(); }

// QProxyStyle takes ownership of the style it is given, so it needs a new instance; the
// application's own style would be deleted along with the proxy. With null the proxy falls back to
// the platform's native style.
QStyle *BaseStyle()
{
    // The application's own kind of style, so that what the skin leaves
    // alone looks as it does unskinned.
    return QApplication::style() ? QStyleFactory::create(QApplication::style()->name()) : nullptr;
}

// A rectangle laid along a bar: [from, to) along, the whole bar across.
QRect Along(const QRect &bar, bool horizontal, int from, int to)
{
    // An end before the start gives an empty rectangle instead of a negative width, and an empty
    // rectangle contains no point, so the hit test passes over it.
    if (to < from)
        to = from;
    return horizontal ? QRect(bar.left() + from, bar.top(), to - from, bar.height())
                      : QRect(bar.left(), bar.top() + from, bar.width(), to - from);
}

// Pixel lengths along the bar, counted from its left or top end before any right-to-left
// mirroring. thumbStart includes the first arrow. hasThumb is false when there is nothing to
// scroll or no track to put a thumb in.
struct BarGeometry
{
    bool horizontal = false;
    int len = 0, arrow = 0, thumbStart = 0, thumbLen = 0;
    bool hasThumb = false;
};

// Rounds to nearest for values that are not negative: 2 * 3 / 4 gives (6 + 2) / 4 = 2. The product
// is 64 bits wide so that pixels times a large page does not overflow; c must not be zero.
qint64 MulDiv(qint64 a, qint64 b, qint64 c) { return (a * b + c / 2) / c; }

// The thumb of a scroll area's bar covers the page's share of the document.
// A scroll-bar control measures in its own terms: its scroll range counts
// the last page (max - min = maximum - minimum + page - 1), the thumb covers
// page - 1 of it, and without a page size it is as long as an arrow.
BarGeometry MeasureBar(const QStyleOptionSlider *o, bool controlBar)
{
    BarGeometry g;
    g.horizontal = o->orientation == Qt::Horizontal;
    g.len = g.horizontal ? o->rect.width() : o->rect.height();
    // A bar shorter than two arrows gets two half-length arrows.
    g.arrow = g.len < 2 * TSkinControlStyle::ArrowLength ? g.len / 2 : TSkinControlStyle::ArrowLength;
    // With the halved arrows of a short bar this leaves 0 pixels, or 1 when the length is odd.
    const int track = std::max(0, g.len - 2 * g.arrow);
    // Widened before the subtraction, as limits at both ends of the int range would overflow an
    // int.
    const qint64 range = qint64(o->maximum) - o->minimum;
    if (range > 0) {
        const qint64 page = std::max(0, o->pageStep);
        // For a track of 200, limits 0 to 90 and a page of 10, a scroll area's thumb is 200 * 10 /
        // 100 = 20 pixels, while a control bar's is 200 * 9 / 99, rounded to 18.
        qint64 thumb = qint64(track) * page / (range + page);
        if (controlBar && page > 0)
            thumb = MulDiv(track, page - 1, range + page - 1);
        else if (controlBar)
            thumb = g.arrow;
        // The minimum is applied before the cap at the track length. In the other order a track
        // shorter than MinThumb would get a thumb reaching over the second arrow.
        thumb = std::max<qint64>(thumb, TSkinControlStyle::MinThumb);
        g.thumbLen = int(std::min<qint64>(thumb, track));
        g.hasThumb = g.thumbLen > 0;
    } else {
        // With no range the slider rectangle covers the whole track and both page areas are empty,
        // so a press there hits the slider. hasThumb stays false and keeps it from being painted.
        g.thumbLen = track;
    }
    // The thumb's start travels over the track less its own length. With a track of 200 and a
    // thumb of 20, position 45 of 0 to 90 lands 90 pixels after the first arrow; upsideDown counts
    // from the other end.
    g.thumbStart = g.arrow
        + QStyle::sliderPositionFromValue(o->minimum, o->maximum, o->sliderPosition, track - g.thumbLen,
                                          o->upsideDown);
    return g;
}


// A picture built for tabs on top, turned for the actual tab side.
QImage TurnForShape(const QImage &image, QTabBar::Shape shape)
{
    // The edge drawn on top ends up facing away from the pages: at the bottom for south, left for
    // west and right for east. South is flipped rather than rotated, so left and right keep their
    // places.
    switch (shape) {
    case QTabBar::RoundedSouth:
    case QTabBar::TriangularSouth:
        return image.mirrored(false, true);
    case QTabBar::RoundedWest:
    case QTabBar::TriangularWest:
        return image.transformed(QTransform().rotate(-90));
    case QTabBar::RoundedEast:
    case QTabBar::TriangularEast:
        return image.transformed(QTransform().rotate(90));
    default:
        return image;
    }
}

// These must be just the shapes that TurnForShape gives a quarter turn, because TabPicture swaps
// width and height by this answer.
bool Sideways(QTabBar::Shape shape)
{
    return shape == QTabBar::RoundedWest || shape == QTabBar::TriangularWest || shape == QTabBar::RoundedEast
        || shape == QTabBar::TriangularEast;
}

// Nine-slice of an element frame built as for tabs on top at the size the
// turned result must have, then turned.
QImage TabPicture(const QSize &size, QTabBar::Shape shape, const QImage &map, bool tile, bool trans, int count,
                  int frame, TSkinRect margins)
{
    // An east tab 24 wide and 80 high is built as 80 by 24 and comes out of the quarter turn as 24
    // by 80.
    const QSize built = Sideways(shape) ? size.transposed() : size;
    QImage image(built, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; cleared like this, whatever the element does not cover
    // stays see-through.
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is turned.
        QPainter ip(&image);
        DrawSkinElement(ip, QRect(QPoint(0, 0), built), map, false, tile, trans, count, frame, margins);
    }
    return TurnForShape(image, shape);
}

} // namespace

// Both the extra tab width and the drawing of the box ask here, so a tab gets either both or
// neither. A bar outside a QTabWidget has none, and a widget without the tag property reads as 0.
// Only tabs on top qualify, which suits the unturned place TabCloseBox returns.
bool TabShowsClose(const QTabBar *bar)
{
    const auto *tabs = bar ? qobject_cast<const QTabWidget *>(bar->parentWidget()) : nullptr;
    return tabs && tabs->property("tag").toInt() == CloseTabTag && tabs->tabPosition() == QTabWidget::North
        && !tabs->documentMode();
}

QRect TabCloseBox(const QRect &tab)
{
    // One past the tab's last pixel. A tab from x 100, 60 wide, gives 160, so the box covers 152
    // to 157 and two pixels stay free on its right.
    const int edge = tab.left() + tab.width();
    return {edge - 8, tab.top() + 2, 6, 6};
}

// The skin may be null: the guards then answer false and everything goes to the base style.
TSkinControlStyle::TSkinControlStyle(const TSkinData *sd) : QProxyStyle(BaseStyle()), fsd(sd) {}

// Uses fsd without a test, so it may only be called behind a guard that includes fsd.
QColor TSkinControlStyle::Colour(int index) const { return SkinColor(*fsd, index); }

// The bar takes the height of the arrow strip when that is at most 2 pixels off ArrowLength; a
// strip further off gives ArrowLength itself.
int TSkinControlStyle::Thickness() const
{
    if (!ScrollSkinned())
        return ArrowLength;
    const int t = fsd->SArrow->Map.height();
    return std::abs(t - ArrowLength) > 2 ? ArrowLength : t;
}

// The arrow strip alone decides. Track and thumb pictures are tested one by one while painting, so
// a skin without them still gets this style's layout and a plain face.
bool TSkinControlStyle::ScrollSkinned() const { return fsd && Has(fsd->SArrow); }

bool TSkinControlStyle::TabSkinned() const { return fsd && Has(fsd->tab); }

// A null widget, or one that is not a tab bar, gives false, so code behind this test can rely on
// the widget being there.
bool TSkinControlStyle::TabSet(const QWidget *widget) const
{
    return tabSet && TabSkinned() && qobject_cast<const QTabBar *>(widget);
}

bool TSkinControlStyle::ComboSkinned(const QWidget *widget) const
{
    // Date edits depend on the arrow picture, everything else on combox, even with comboButton
    // set: ComboRect and DrawComboBox go on to combox when there is no arrow picture.
    if (!fsd)
        return false;
    if (qobject_cast<const QDateTimeEdit *>(widget))
        return Has(fsd->comboxarrow);
    return Has(fsd->combox);
}

// ---- geometry ----

QRect TSkinControlStyle::ScrollRect(const QStyleOptionComplex *opt, SubControl sc) const
{
    const auto *o = qstyleoption_cast<const QStyleOptionSlider *>(opt);
    // Measured afresh from the option on each call. Nothing is stored, so the option is the only
    // thing layout, hit test and painting have to agree on.
    const BarGeometry g = MeasureBar(o, controlBar);
    const QRect &bar = o->rect;
    QRect r;
    // First arrow, page area, thumb, page area and second arrow follow each other without gap or
    // overlap. The groove spans the three in the middle.
    switch (sc) {
    case SC_ScrollBarSubLine:
        r = Along(bar, g.horizontal, 0, g.arrow);
        break;
    case SC_ScrollBarAddLine:
        r = Along(bar, g.horizontal, g.len - g.arrow, g.len);
        break;
    case SC_ScrollBarGroove:
        r = Along(bar, g.horizontal, g.arrow, g.len - g.arrow);
        break;
    case SC_ScrollBarSlider:
        r = Along(bar, g.horizontal, g.thumbStart, g.thumbStart + g.thumbLen);
        break;
    case SC_ScrollBarSubPage:
        r = Along(bar, g.horizontal, g.arrow, g.thumbStart);
        break;
    case SC_ScrollBarAddPage:
        r = Along(bar, g.horizontal, g.thumbStart + g.thumbLen, g.len - g.arrow);
        break;
    default:
        return {};
    }
    // Only horizontal bars are mirrored for right-to-left; the measures above always count from
    // the left.
    return g.horizontal ? visualRect(o->direction, bar, r) : r;
}

// Expects an option already known to be a QStyleOptionSpinBox, since the cast is not tested again.
QRect TSkinControlStyle::SpinRect(const QStyleOptionComplex *opt, SubControl sc) const
{
    const auto *o = qstyleoption_cast<const QStyleOptionSpinBox *>(opt);
    const QRect r = o->rect;
    // The buttons keep 3 pixels from the frame's top, bottom and right edge.
    const int inset = o->frame ? 3 : 0;
    const bool buttons = o->buttonSymbols != QAbstractSpinBox::NoButtons;
    // Without buttons the column has no width and lies at the right inset, so the edit field
    // stretches that far.
    const int bw = buttons ? ArrowLength : 0;
    // right() is the last pixel inside, hence the + 1. A framed box 100 wide starting at 0 has its
    // column end at 97 and begin at 97 - bw.
    const QRect column(r.right() + 1 - inset - bw, r.top() + inset, bw, r.height() - 2 * inset);
    QRect out;
    switch (sc) {
    case SC_SpinBoxFrame:
        return r;
    case SC_SpinBoxEditField:
        out = QRect(r.left() + inset, r.top() + inset, column.left() - r.left() - inset, r.height() - 2 * inset);
        break;
    case SC_SpinBoxUp:
        out = buttons ? QRect(column.left(), column.top(), bw, column.height() / 2) : QRect();
        break;
    case SC_SpinBoxDown: {
        // The lower button gets the odd pixel: a framed box 21 high leaves a column of 15, split
        // into 7 above and 8 below.
        const int half = column.height() / 2;
        out = buttons ? QRect(column.left(), column.top() + half, bw, column.height() - half) : QRect();
        break;
    }
    default:
        return {};
    }
    return visualRect(o->direction, r, out);
}

QRect TSkinControlStyle::ComboRect(const QStyleOptionComplex *opt, SubControl sc, const QWidget *widget) const
{
    const QRect r = opt->rect;
    // The rectangles are laid out as if the box began at 0, 0. They are moved to its real place at
    // the end, before the mirroring, which works within r.
    const int W = r.width(), H = r.height(), bw = ArrowLength;
    QRect arrow, edit;
    // The same condition picks the branch in DrawComboBox. If the two differ, the button is
    // painted in one place and clicked in another.
    if (qobject_cast<const QDateTimeEdit *>(widget) || (comboButton && Has(fsd->comboxarrow))) {
        // The arrow button covers the picker's own button inside the frame.
        arrow = QRect(W - bw - 2, 2, bw, H - 4);
        edit = QRect(3, 3, W - bw - 2 - 3, H - 6);
    } else if (fsd->combox->style == 1) {
        const QRect inner(2, 2, W - 4, H - 4);
        arrow = QRect(inner.right() + 1 - bw, inner.top(), bw, inner.height());
        edit = QRect(inner.left() + 1, inner.top(), arrow.left() - inner.left() - 1, inner.height());
    } else {
        // The button runs to the outer edge at full height, two pixels wider than an arrow. The
        // edit field ends two pixels before it, and in style 0 that gap is painted as part of the
        // edge.
        arrow = QRect(W - bw - 2, 0, bw + 2, H);
        edit = QRect(2, 2, W - bw - 6, H - 4);
    }
    QRect out;
    switch (sc) {
    case SC_ComboBoxFrame:
        return r;
    case SC_ComboBoxArrow:
        out = arrow;
        break;
    case SC_ComboBoxEditField:
        out = edit;
        break;
    default:
        return QProxyStyle::subControlRect(CC_ComboBox, opt, sc, widget);
    }
    return visualRect(opt->direction, r, out.translated(r.topLeft()));
}

QRect TSkinControlStyle::subControlRect(ComplexControl cc, const QStyleOptionComplex *opt, SubControl sc,
                                        const QWidget *widget) const
{
    if (cc == CC_ScrollBar && ScrollSkinned() && qstyleoption_cast<const QStyleOptionSlider *>(opt))
        return ScrollRect(opt, sc);
    if (cc == CC_SpinBox && fsd && qstyleoption_cast<const QStyleOptionSpinBox *>(opt))
        return SpinRect(opt, sc);
    // No option cast is needed here, because ComboRect reads only the rectangle and direction that
    // each option has.
    if (cc == CC_ComboBox && ComboSkinned(widget))
        return ComboRect(opt, sc, widget);
    return QProxyStyle::subControlRect(cc, opt, sc, widget);
}

QStyle::SubControl TSkinControlStyle::hitTestComplexControl(ComplexControl cc, const QStyleOptionComplex *opt,
                                                            const QPoint &pos, const QWidget *widget) const
{
    // Every part is tested: widgets ask with options that name no parts.
    const auto first = [&](std::initializer_list<SubControl> parts) {
        // The first part that contains the point wins, so the order of the list decides should
        // rectangles overlap.
        for (SubControl sc : parts)
            if (subControlRect(cc, opt, sc, widget).contains(pos))
                return sc;
        return SC_None;
    };
    // The groove is not in the list, since its rectangle also covers the thumb and both page
    // areas.
    if (cc == CC_ScrollBar && ScrollSkinned() && qstyleoption_cast<const QStyleOptionSlider *>(opt))
        return first({SC_ScrollBarSubLine, SC_ScrollBarAddLine, SC_ScrollBarSlider, SC_ScrollBarSubPage,
                      SC_ScrollBarAddPage});
    if (cc == CC_SpinBox && fsd && qstyleoption_cast<const QStyleOptionSpinBox *>(opt)) {
        const SubControl sc = first({SC_SpinBoxUp, SC_SpinBoxDown, SC_SpinBoxEditField});
        // A point inside the box but in none of its parts, such as on the border, counts as frame;
        // a point outside stays SC_None.
        return sc == SC_None && opt->rect.contains(pos) ? SC_SpinBoxFrame : sc;
    }
    if (cc == CC_ComboBox && ComboSkinned(widget)) {
        const SubControl sc = first({SC_ComboBoxArrow, SC_ComboBoxEditField});
        return sc == SC_None && opt->rect.contains(pos) ? SC_ComboBoxFrame : sc;
    }
    return QProxyStyle::hitTestComplexControl(cc, opt, pos, widget);
}

int TSkinControlStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        if (ScrollSkinned())
            return Thickness();
        break;
    case PM_ScrollBarSliderMin:
        if (ScrollSkinned())
            return MinThumb;
        break;
    // QTabBar adds this to the text width before it asks sizeFromContents, which then returns the
    // size of a tab set's tab unchanged.
    case PM_TabBarTabHSpace:
        if (TabSet(widget))
            return TabSetPadding;
        break;
    // Zero for both makes the bars lie right beside the viewport, with neither a gap nor an
    // overlap.
    case PM_ScrollView_ScrollBarSpacing:
    case PM_ScrollView_ScrollBarOverlap:
        if (ScrollSkinned())
            return 0;
        break;
    // Has to match the two one-pixel rectangles drawn for CE_ShapedFrame, or the contents would
    // cover the border or leave a gap beside it.
    case PM_DefaultFrameWidth:
        // The skin's border of a scroll area is two lines.
        if (scrollAreaBorder && ScrollSkinned() && qobject_cast<const QAbstractScrollArea *>(widget))
            return 2;
        break;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int TSkinControlStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                 QStyleHintReturn *returnData) const
{
    switch (hint) {
    case SH_ComboBox_Popup:
        // A drop-down list with a (skinned) scroll bar, not a menu.
        if (ComboSkinned(widget))
            return 0;
        break;
    // With 0 the frame runs around the scroll bars and the corner as well as the contents.
    case SH_ScrollView_FrameOnlyAroundContents:
        if (ScrollSkinned())
            return 0;
        break;
    // Transient bars fade out and lie over the contents; 0 keeps the skinned ones in sight with
    // room of their own.
    case SH_ScrollBar_Transient:
        if (ScrollSkinned())
            return 0;
        break;
    case SH_TabBar_ElideMode:
        if (TabSet(widget))
            return Qt::ElideNone; // a tab is as wide as its whole text
        break;
    case SH_TabBar_Alignment:
        if (TabSet(widget))
            return Qt::AlignLeft;
        break;
    default:
        break;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QSize TSkinControlStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                          const QWidget *widget) const
{
    if (type == CT_TabBarTab && TabSet(widget))
        return size; // the text and the tab set's padding, nothing more
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The box starts 8 pixels before the tab's end, which leaves 2 of the 10 over. Tabs of a tab
    // set have returned above and get no extra room.
    if (type == CT_TabBarTab && TabSkinned() && TabShowsClose(qobject_cast<const QTabBar *>(widget)))
        s.rwidth() += 10; // room for the close box
    return s;
}

// ---- painting ----

void TSkinControlStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex *opt, QPainter *p,
                                           const QWidget *widget) const
{
    if (cc == CC_ScrollBar && ScrollSkinned() && qstyleoption_cast<const QStyleOptionSlider *>(opt))
        return DrawScrollBar(opt, p);
    if (cc == CC_SpinBox && fsd && qstyleoption_cast<const QStyleOptionSpinBox *>(opt))
        return DrawSpinBox(opt, p, widget);
    if (cc == CC_ComboBox && ComboSkinned(widget) && qstyleoption_cast<const QStyleOptionComboBox *>(opt))
        return DrawComboBox(opt, p, widget);
    // Only tool buttons that are direct children of a tab bar are taken; others go on to the base
    // style.
    if (const auto *tb = qstyleoption_cast<const QStyleOptionToolButton *>(opt);
        cc == CC_ToolButton && tb && fsd && widget && qobject_cast<const QTabBar *>(widget->parentWidget())) {
        // The scroll buttons of a tab bar are the halves of an up-down.
        const int part = tb->arrowType == Qt::UpArrow ? 0
            : tb->arrowType == Qt::DownArrow          ? 1
            : tb->arrowType == Qt::LeftArrow          ? 2
            : tb->arrowType == Qt::RightArrow         ? 3
                                                      : -1;
        // A button without one of the four arrows has no matching half and keeps its base look.
        if (part >= 0) {
            // Disabled wins over pressed, and there is no hot frame.
            const int frame = !(tb->state & State_Enabled) ? 3 : tb->state & State_Sunken ? 2 : 1;
            p->fillRect(tb->rect, Colour(cButtonFace));
            DrawSpinHalf(p, tb->rect, part, frame);
            return;
        }
    }
    QProxyStyle::drawComplexControl(cc, opt, p, widget);
}

void TSkinControlStyle::DrawScrollBar(const QStyleOptionComplex *opt, QPainter *p) const
{
    const auto *o = qstyleoption_cast<const QStyleOptionSlider *>(opt);
    const BarGeometry g = MeasureBar(o, controlBar);
    const TSkinData &sd = *fsd;
    const bool enabled = o->state & State_Enabled;
    const bool sunken = o->state & State_Sunken;
    // A part that is not active shows its normal frame even while the bar is pressed, so a press
    // on one arrow leaves the other arrow and the thumb as they were.
    const auto frameOf = [&](SubControl sc, int normal, int pressed, int hot) {
        if (!(o->activeSubControls & sc))
            return normal;
        return sunken ? pressed : hot;
    };
    p->fillRect(o->rect, Colour(cButtonFace));

    // The track, enabled frame 1, disabled frame 3.
    const TDataSkinObject *bar = g.horizontal ? sd.HBar.get() : sd.VBar.get();
    if (bar && !bar->Map.isNull()) {
        // If the skin has an HBar, its Tile flag also rules vertical bars; the VBar's own flag
        // counts only without one.
        const bool tile = sd.HBar ? sd.HBar->Tile != 0 : bar->Tile != 0;
        DrawSkinElement(*p, ScrollRect(opt, SC_ScrollBarGroove), bar->Map, false, tile, bar->trans != 0, 4,
                        enabled ? 1 : 3, bar->r);
    }
    // Arrows: normal, +1 pressed, +3 hot.
    const QImage &arrows = sd.SArrow->Map;
    // First frames of the two arrows in the 23-frame strip. A pressed down arrow is 13 + 1 = 14, a
    // hot left one 1 + 3 = 4.
    const int first = g.horizontal ? 1 : 9, second = g.horizontal ? 5 : 13;
    DrawFrame(*p, ScrollRect(opt, SC_ScrollBarSubLine), arrows, true, 23,
              frameOf(SC_ScrollBarSubLine, first, first + 1, first + 3));
    DrawFrame(*p, ScrollRect(opt, SC_ScrollBarAddLine), arrows, true, 23,
              frameOf(SC_ScrollBarAddLine, second, second + 1, second + 3));
    // The thumb with its grip; a disabled bar shows none.
    if (!enabled || !g.hasThumb)
        return;
    const QRect thumb = ScrollRect(opt, SC_ScrollBarSlider);
    const TDataSkinObject *slider = g.horizontal ? sd.HSlider.get() : sd.VSlider.get();
    if (slider && !slider->Map.isNull())
        DrawSkinElement(*p, thumb, slider->Map, false, false, slider->trans != 0, slider->frame,
                        FrameWithin(frameOf(SC_ScrollBarSlider, 1, 2, 3), slider->frame), slider->r);
    const int grip = arrows.height();
    // The grip is as long as the strip is high and needs a pixel on either side. With a strip of
    // 16 a thumb of 17 shows none, while one of 20 has it 2 pixels in.
    if (grip + 2 > g.thumbLen)
        return; // no room for a grip
    // Normal, pressed and hot are 17 to 19 for a horizontal bar and 20 to 22 for a vertical one.
    const int gripFrame = frameOf(SC_ScrollBarSlider, 0, 1, 2) + (g.horizontal ? 17 : 20);
    const int at = (g.thumbLen - grip) / 2;
    const QRect gr = g.horizontal ? QRect(thumb.left() + at, thumb.top(), grip, thumb.height())
                                  : QRect(thumb.left(), thumb.top() + at, thumb.width(), grip);
    DrawFrame(*p, gr, arrows, true, 23, gripFrame);
}

// Covers 3 pixels on each side, the same inset SpinRect uses for a framed box and ComboRect for
// the date picker's edit field.
void TSkinControlStyle::DrawEditFrame(QPainter *p, const QRect &r) const
{
    // One line of the skin's shadow, two white lines inside it.
    p->save();
    p->setBrush(Qt::NoBrush);
    p->setPen(Colour(cButtonShadow));
    // A one-pixel outline reaches one pixel past the given width and height, so each rectangle is
    // made smaller by one to stay inside r.
    p->drawRect(r.adjusted(0, 0, -1, -1));
    p->setPen(Qt::white);
    p->drawRect(r.adjusted(1, 1, -2, -2));
    p->drawRect(r.adjusted(2, 2, -3, -3));
    p->restore();
}

void TSkinControlStyle::DrawSpinHalf(QPainter *p, const QRect &r, int part, int frame) const
{
    if (r.isEmpty())
        return;
    // Parts 0 up and 1 down from the vertical strip (frames 1-4, 5-8), 2 left
    // and 3 right from the horizontal one (the same places).
    const bool vertical = part < 2;
    const TDataSkinBorder *spin = vertical ? fsd->VSpin.get() : fsd->HSpin.get();
    // spinButtons concerns only the up and down halves; left and right ones use their picture
    // whatever it says.
    const bool skinned = !vertical || spinButtons;
    if (skinned && spin && !spin->Map.isNull()) {
        // part % 2 picks the first or second four frames of either strip: right (3) when pressed
        // (2) is 2 + 4 = 6.
        const int n = frame + 4 * (part % 2);
        DrawFrame(*p, r, spin->Map, true, spin->frame, n);
        if (!spin->MaskMap.isNull())
            DrawFrameCentred(*p, r, spin->MaskMap, true, spin->frame, n);
        return;
    }
    p->save();
    // Without a picture a plain box stands in, in the face colour for normal and disabled and in
    // the shadow colour otherwise.
    p->setBrush(frame == 1 || frame == 3 ? Colour(cButtonFace) : Colour(cButtonShadow));
    p->setPen(Colour(cButtonDkShadow));
    p->drawRect(r.adjusted(0, 0, -1, -1));
    // A small solid arrow head up or down, 2 pixels above the centre; a
    // small outlined one left or right.
    const int x = r.left() + r.width() / 2, y = r.top() + r.height() / 2 - (vertical ? 2 : 0);
    DrawArrowLines(*p, x, y, part);
    p->restore();
}

void TSkinControlStyle::DrawSpinBox(const QStyleOptionComplex *opt, QPainter *p, const QWidget *widget) const
{
    const auto *o = qstyleoption_cast<const QStyleOptionSpinBox *>(opt);
    // A frameless box leaves its field unpainted and draws at most its buttons.
    if (o->frame) {
        p->fillRect(o->rect, o->palette.brush(QPalette::Base));
        DrawEditFrame(p, o->rect);
    }
    if (o->buttonSymbols == QAbstractSpinBox::NoButtons)
        return;
    const bool enabled = o->state & State_Enabled;
    const bool sunken = o->state & State_Sunken;
    const auto frameOf = [&](SubControl sc) {
        if (!enabled)
            return 3;
        // Sunken describes the whole control, so the button must also be the active part;
        // otherwise both would look pressed.
        return (o->activeSubControls & sc) && sunken ? 2 : 1;
    };
    const QRect up = SpinRect(opt, SC_SpinBoxUp), down = SpinRect(opt, SC_SpinBoxDown);
    if (!spinButtons) {
        // An edit whose spin buttons are not skinned keeps the native ones,
        // drawn by the base style into the column the hit test uses.
        QStyleOptionSpinBox native = *o;
        // The copy is narrowed to the button column and loses its frame. SpinRect then works
        // without an inset and finds the same two halves in it, and the edit field painted above
        // is left alone.
        native.rect = up.united(down);
        native.frame = false;
        native.subControls = SC_SpinBoxUp | SC_SpinBoxDown;
        QProxyStyle::drawComplexControl(CC_SpinBox, &native, p, widget);
        return;
    }
    p->fillRect(up.united(down), Colour(cButtonFace));
    DrawSpinHalf(p, up, 0, frameOf(SC_SpinBoxUp));
    DrawSpinHalf(p, down, 1, frameOf(SC_SpinBoxDown));
}

void TSkinControlStyle::DrawComboBox(const QStyleOptionComplex *opt, QPainter *p, const QWidget *widget) const
{
    const auto *o = qstyleoption_cast<const QStyleOptionComboBox *>(opt);
    const TSkinData &sd = *fsd;
    const QRect r = o->rect;
    const bool enabled = o->state & State_Enabled;
    // State_On is set while the list is open, so the button stays down for that time.
    const bool pressed = (o->state & State_Sunken) || (o->state & State_On);
    const bool hot = (o->activeSubControls & SC_ComboBoxArrow) && !(o->state & State_Sunken);
    const bool focused = o->state & State_HasFocus;
    const bool rtl = o->direction == Qt::RightToLeft;
    const QRect arrow = ComboRect(opt, SC_ComboBoxArrow, widget);
    p->fillRect(r, o->palette.brush(QPalette::Base));

    // Comes before any use of combox, which may be null for a date edit: ComboSkinned has tested
    // only comboxarrow for it.
    if (qobject_cast<const QDateTimeEdit *>(widget) || (comboButton && Has(sd.comboxarrow))) {
        // The date picker (and a combo box drawing its own button): an edit
        // frame and the skin's arrow button.
        if (o->frame)
            DrawEditFrame(p, r);
        const TDataSkinObject &a = *sd.comboxarrow;
        p->fillRect(arrow, Colour(cButtonFace));
        // Disabled goes before pressed, and pressed before focused or hot. The date picker below
        // knows only hot and normal.
        if (comboButton)
            DrawFrame(*p, arrow, a.Map, true, a.frame, FrameWithin(enabled ? (pressed ? 2 : focused || hot ? 4 : 1) : 3, a.frame));
        else
            DrawFrame(*p, arrow, a.Map, false, a.frame, FrameWithin(hot ? 4 : 1, a.frame));
        return;
    }
    const TDataSkinBorder &c = *sd.combox;
    if (c.style == 1) {
        // Flat: the field's own colour up to a framed strip with the button.
        int frame = !enabled ? 3 : focused ? 4 : 1;
        if (pressed)
            frame = 2;
        else if (hot)
            frame = 4;
        // Width of one frame in the strip; the lower limit of 1 keeps a frame count of zero from
        // dividing.
        const int fw = c.Map.width() / std::max(1, c.frame);
        QRect button = arrow;
        // Moves only the left edge, so the button stays against the right end of its strip. With
        // frames 16 wide and an arrow area from 78 to 97 it covers 82 to 97.
        button.setLeft(arrow.right() + 1 - std::min(fw, arrow.width()));
        if (c.Map.height() < button.height())
            button.setHeight(c.Map.height());
        p->save();
        p->setPen(Colour(cButtonShadow));
        p->drawRect(r.adjusted(0, 0, -1, -1));
        p->restore();
        DrawFrame(*p, button, c.Map, true, c.frame, FrameWithin(frame, c.frame));
        return;
    }
    int frame = pressed ? 2 : focused || hot ? 4 : 1;
    // Set last so that a disabled box shows frame 3 even when it is focused or its list is open.
    if (!enabled)
        frame = 3;
    if (c.style == 2) {
        // One picture of frame and button; its middle is see-through.
        const TDataSkinObject *e = rtl ? static_cast<const TDataSkinObject *>(sd.Comboxborder.get()) : &c;
        if (e && !e->Map.isNull())
            DrawSkinElement(*p, r, e->Map, false, false, true, c.frame, FrameWithin(frame, c.frame), e->r);
        return;
    }
    // Style 0: the sunk edge around everything but the text, the button
    // picture over the button.
    const QRect button = arrow;
    p->save();
    // Keeps the middle of the edge picture off the text field. The clip has to be set before the
    // edge is drawn and holds until the restore.
    p->setClipRegion(QRegion(r).subtracted(ComboRect(opt, SC_ComboBoxEditField, widget)));
    if (Has(sd.Comboxborder)) {
        const TDataSkinObject &b = *sd.Comboxborder;
        DrawSkinElement(*p, r, b.Map, false, b.Tile != 0, b.trans != 0, b.frame, FrameWithin(frame, b.frame), b.r);
    }
    // MaskMap, where there is one, serves as the button picture for right-to-left.
    const QImage &picture = rtl && !c.MaskMap.isNull() ? c.MaskMap : c.Map;
    DrawFrame(*p, button, picture, true, c.frame, FrameWithin(frame, c.frame));
    // The arrow rectangle includes two border pixels on its outer side. They are cut off, on the
    // left for right-to-left, so that the symbol is centred on the button itself.
    if (Has(sd.ExtraImages))
        DrawFrameCentred(*p, rtl ? arrow.adjusted(2, 0, 0, 0) : arrow.adjusted(0, 0, -2, 0), sd.ExtraImages->Map, true, sd.ExtraImages->frame,
                         FrameWithin(frame, sd.ExtraImages->frame));
    p->restore();
}

void TSkinControlStyle::DrawTabShape(const QStyleOption *opt, QPainter *p, const QWidget *widget) const
{
    const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(opt);
    const bool selected = tab->state & State_Selected;
    const auto *bar = qobject_cast<const QTabBar *>(widget);
    // Either the option or the bar itself can ask for document mode, and one is enough.
    if (tab->documentMode || (bar && bar->documentMode())) {
        // Button tabs: the skin's button, pressed for the selected one.
        const TDataSkinButton *b = fsd->Button.get();
        if (!b || b->Map.isNull())
            return QProxyStyle::drawControl(CE_TabBarTabShape, opt, p, widget);
        DrawSkinElement(*p, tab->rect, b->Map, false, b->Tile != 0, b->trans != 0, b->frame,
                        FrameWithin(selected ? 2 : 1, b->frame), b->r);
        return;
    }
    const TDataSkinBorder &t = *fsd->tab;
    // Passes the tab's own size; TabPicture builds and turns the frame, so the image fits the
    // rectangle on each side of the pages.
    p->drawImage(tab->rect.topLeft(), TabPicture(tab->rect.size(), tab->shape, t.Map, t.Tile != 0, t.trans != 0,
                                                 t.frame, FrameWithin(selected ? 2 : 1, t.frame), t.r));
}

// A null image means the pane keeps its base look, as with style 1 and no TabSheet. The margins
// are filled in even then, so callers test the image before they use them.
QImage TSkinControlStyle::PaneBorder(TSkinRect &margins) const
{
    const TDataSkinBorder &t = *fsd->tab;
    margins = {4, 5, 4, 4};
    if (t.style == 1 && Has(fsd->TabSheet)) {
        margins = fsd->TabSheet->r;
        return fsd->TabSheet->Map;
    }
    return t.style == 0 ? t.MaskMap : QImage();
}

QRect TSkinControlStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    if (TabSet(widget)) {
        switch (element) {
        case SE_TabBarTearIndicatorLeft:
        case SE_TabBarTearIndicatorRight:
            return {}; // tabs that do not fit are left out, not torn
        case SE_TabBarScrollLeftButton:
        case SE_TabBarScrollRightButton: {
            // The scroll buttons keep their width from the end of the bar;
            // the bar scrolls its tabs within what is left before them.
            const QRect r = QProxyStyle::subElementRect(element, option, widget);
            // The option may be null, and then the widget gives the direction; TabSet has made
            // sure there is a widget.
            const bool rtl = (option ? option->direction : widget->layoutDirection()) == Qt::RightToLeft;
            return r.translated(rtl ? TabSetReserve : -TabSetReserve, 0);
        }
        default:
            break;
        }
    }
    if (element == SE_TabWidgetTabContents && TabSkinned()) {
        // The pages sit inside the skin's pane border, which stays in sight
        // around them.
        TSkinRect m;
        // The same border and margins that DrawTabPane uses. Without a picture the base style
        // places the pages to suit its own pane.
        if (!PaneBorder(m).isNull()) {
            const QRect pane = QProxyStyle::subElementRect(SE_TabWidgetTabPane, option, widget);
            return pane.adjusted(m.Left, m.Top, -m.Right, -m.Bottom);
        }
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

void TSkinControlStyle::DrawTabPane(const QStyleOption *opt, QPainter *p, const QWidget *widget) const
{
    const auto *pane = qstyleoption_cast<const QStyleOptionTabWidgetFrame *>(opt);
    TSkinRect margins;
    const QImage border = PaneBorder(margins);
    if (border.isNull() || !pane)
        return QProxyStyle::drawPrimitive(PE_FrameTabWidget, opt, p, widget);
    // The border is a single frame, built and turned like the tabs so that it faces the side they
    // are on.
    p->drawImage(pane->rect.topLeft(), TabPicture(pane->rect.size(), pane->shape, border, false, false, 1, 1, margins));
}

void TSkinControlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *p,
                                      const QWidget *widget) const
{
    switch (element) {
    case PE_PanelLineEdit:
        // A line width of 0 marks a frameless edit, such as the one inside a spin box, whose frame
        // is drawn by its owner.
        if (const auto *f = qstyleoption_cast<const QStyleOptionFrame *>(option); f && f->lineWidth > 0 && fsd) {
            p->fillRect(f->rect, f->palette.brush(QPalette::Base));
            DrawEditFrame(p, f->rect);
            return;
        }
        break;
    case PE_PanelScrollAreaCorner:
        // Fills the square where two scroll bars meet with the same face colour that lies under
        // their tracks.
        if (ScrollSkinned()) {
            p->fillRect(option->rect, Colour(cButtonFace));
            return;
        }
        break;
    case PE_FrameTabWidget:
        if (TabSkinned())
            return DrawTabPane(option, p, widget);
        break;
    case PE_FrameTabBarBase:
        if (TabSkinned())
            return; // the pane's border carries the line under the tabs
        break;
    case PE_IndicatorItemViewItemCheck:
        if (checkList && fsd && fsd->Button && !fsd->Button->CheckMap.isNull()) {
            // Unchecked 1, checked 2, grayed 4; a 12-frame strip has its own places.
            const TDataSkinButton &b = *fsd->Button;
            const bool twelve = b.checkframe == 12;
            // A full check is looked at before the partial one; an item with neither state keeps
            // frame 1.
            int frame = 1;
            if (option->state & State_On)
                frame = twelve ? 5 : 2;
            else if (option->state & State_NoChange)
                frame = twelve ? 9 : 4;
            DrawFrameCentred(*p, option->rect, b.CheckMap, true, b.checkframe, FrameWithin(frame, b.checkframe));
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, p, widget);
}

void TSkinControlStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *p,
                                    const QWidget *widget) const
{
    switch (element) {
    case CE_ShapedFrame:
        if (const auto *f = qstyleoption_cast<const QStyleOptionFrame *>(option);
            f && scrollAreaBorder && ScrollSkinned() && f->frameShape != QFrame::NoFrame
            && qobject_cast<const QAbstractScrollArea *>(widget)) {
            p->save();
            p->setBrush(Qt::NoBrush);
            p->setPen(Colour(cButtonShadow));
            p->drawRect(f->rect.adjusted(0, 0, -1, -1));
            p->setPen(Colour(cButtonFace));
            p->drawRect(f->rect.adjusted(1, 1, -2, -2));
            p->restore();
            return;
        }
        break;
    case CE_TabBarTabShape:
        if (TabSkinned() && qstyleoption_cast<const QStyleOptionTab *>(option))
            return DrawTabShape(option, p, widget);
        break;
    case CE_TabBarTabLabel:
        if (const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option); tab && TabSkinned()) {
            const bool selected = tab->state & State_Selected;
            // The option is const, so the ink goes into a copy, and the base style lays out and
            // draws the label from that.
            QStyleOptionTab o = *tab;
            TColor ink = clNone;
            if (tab->documentMode) {
                const TDataSkinButton *b = fsd->Button.get();
                // Button tabs start out black and take the button's colour for their state only if
                // its flag is set.
                ink = clBlack;
                if (b && !selected && b->newnormal)
                    ink = b->Normalcolor2;
                if (b && selected && b->newdown)
                    ink = b->Downcolor2;
            } else {
                ink = selected ? fsd->tab->Overcolor2 : fsd->tab->Normalcolor2;
            }
            // clNone leaves the palette as it is, and disabled tabs keep their own greyed text.
            if (ink != clNone && (tab->state & State_Enabled)) {
                // Both roles are set because base styles differ in which one they use for tab
                // text.
                o.palette.setColor(QPalette::WindowText, QColor::fromRgb(ToQRgb(ink)));
                o.palette.setColor(QPalette::ButtonText, QColor::fromRgb(ToQRgb(ink)));
            }
            QProxyStyle::drawControl(element, &o, p, widget);
            // Drawn after the label so that long text cannot cover it, in the same ink as that
            // text.
            if (TabShowsClose(qobject_cast<const QTabBar *>(widget))) {
                // The close box: its outline and both diagonals.
                const QRect box = TabCloseBox(tab->rect);
                p->save();
                p->setRenderHint(QPainter::Antialiasing, false);
                p->setPen(o.palette.color(QPalette::WindowText));
                p->setBrush(Qt::NoBrush);
                p->drawRect(box.adjusted(0, 0, -1, -1));
                p->drawLine(box.topLeft(), box.bottomRight());
                p->drawLine(box.bottomLeft(), box.topRight());
                p->restore();
            }
            return;
        }
        break;
    case CE_HeaderSection:
    case CE_HeaderEmptyArea:
        if (fsd && Has(fsd->Header)) {
            // The hot section in frame 2, the others and the rest of the bar in 1.
            const TDataSkinObject &h = *fsd->Header;
            const auto *section = qstyleoption_cast<const QStyleOptionHeader *>(option);
            // Hot comes either from the option's mouse state or from hotHeader and hotSection. The
            // header is only compared with the widget, and the empty area is never hot.
            const bool hot = element == CE_HeaderSection
                && ((option->state & State_MouseOver)
                    || (section && widget && widget == hotHeader && section->section == hotSection));
            DrawSkinElement(*p, option->rect, h.Map, false, h.Tile != 0, false, h.frame, FrameWithin(hot ? 2 : 1, h.frame),
                            h.r);
            return;
        }
        break;
    case CE_HeaderLabel:
        if (const auto *h = qstyleoption_cast<const QStyleOptionHeader *>(option); h && fsd && Has(fsd->Header)) {
            QStyleOptionHeader o = *h;
            // Only enabled headers get the skin's text colour, so disabled ones still look greyed.
            if (o.state & State_Enabled) {
                o.palette.setColor(QPalette::ButtonText, Colour(cWindowText));
                o.palette.setColor(QPalette::WindowText, Colour(cWindowText));
            }
            return QProxyStyle::drawControl(element, &o, p, widget);
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, p, widget);
}

} // namespace vq::skin
