// SPDX-License-Identifier: GPL-3.0-or-later
#include "WinSkinPanels.h"

#include "SkinData.h"
#include "SkinObjects.h"
#include "WinSkinButtons.h"
#include "WinSkinDraw.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QGroupBox>
#include <QPainter>
#include <QProgressBar>
#include <QSizeGrip>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QStyleOptionSlider>
#include <QStyleOptionToolBar>
#include <QStyleOptionToolButton>
#include <QToolBar>
#include <QToolButton>

namespace vq::skin {

// Paints progress bars, sliders, status bars, group boxes and tool bars from the skin's bitmaps,
// with plain colours or the widget's own style for some of the pieces a skin lacks. The progress
// and slider classes have a CanPaint test whose result their DrawControl relies on, since it then
// dereferences the skin data and casts the control without checking again. Geometry for sliders,
// checkable group boxes and tool buttons is asked of the widget's QStyle, so the picture stays
// where the widget reacts to the mouse. Tool bars and the status bar's size grip work through
// event filters instead: returning true for a paint event replaces the widget's own painting, and
// returning false lets it go ahead.
int FilledWidth(int width, qint64 position, qint64 low, qint64 high)
{
    // An empty or negative width has nothing to fill, whatever the position.
    if (width <= 0)
        return 0;
    const qint64 range = high - low;
    if (range <= 0)
        return position >= high ? width : 0; // the limits meet: nothing to divide
    // Clamping keeps the result between 0 and width for positions outside the limits, and 64-bit
    // arithmetic keeps the product below from overflowing an int.
    const qint64 done = std::clamp<qint64>(position - low, 0, range);
    // Adding half the range rounds to the nearest pixel: width 200 at 1 of 3 gives (200 + 1) / 3 =
    // 67, where plain division would give 66.
    return int((width * done + range / 2) / range);
}

// ---------------------------------------------------------------------------
// Progress bars

bool TSkinProgress::CanPaint() const
{
    const TSkinData *sd = SkinData();
    if (!sd || !sd->progress || sd->progress->Map.isNull())
        return false;
    // Style 1 draws with a second bitmap, so it needs that one too; DrawControl dereferences both
    // without testing them.
    return sd->progress->style != 1 || (sd->progresschunk && !sd->progresschunk->Map.isNull());
}

void TSkinProgress::DrawControl(QPainter &p, const QRect &rect)
{
    const TSkinData &sd = *SkinData();
    const auto *bar = qobject_cast<const QProgressBar *>(control());
    const bool vertical = bar && bar->orientation() == Qt::Vertical;
    // W is the bar's length and H its thickness in either orientation. Everything below is laid
    // out horizontally, and a vertical bar is turned at the end.
    const int W = vertical ? rect.height() : rect.width(), H = vertical ? rect.width() : rect.height();
    if (W <= 0 || H <= 0)
        return;
    QImage buf(W, H, QImage::Format_RGB32);
    buf.fill(SkinColor(sd, scButtonFace));
    // A control that is not a QProgressBar gets zeros here, which fail the tests for a filled part
    // and leave only the empty trough.
    const qint64 position = bar ? bar->value() : 0, low = bar ? bar->minimum() : 0, high = bar ? bar->maximum() : 0;
    {
        QPainter b(&buf);
        const TDataSkinBorder &e = *sd.progress;
        if (e.style == 1) {
            // Chunk style: the chunks over frame 1, the low limit not counted.
            DrawSkinElement(b, QRect(0, 0, W, H), e.Map, false, false, true, 1, 1, e.r);
            // Measuring from 0 rather than from the low limit sets this style apart: with limits
            // 20 to 100, value 60 and W 200 it fills 120 pixels, while the other style fills 100.
            const int filled = high > 0 && position > 0 ? FilledWidth(W, position, 0, high) : 0;
            const TDataSkinObject &c = *sd.progresschunk;
            if (filled > 0) {
                if (c.Tile == 1) {
                    // The lower bound of 1 keeps the division in the loop below from dividing by
                    // zero.
                    const int cw = std::max(c.Map.width(), 1);
                    QImage strip(filled, c.Map.height(), QImage::Format_RGB32);
                    QPainter s(&strip);
                    // The loop runs one chunk past the whole ones to cover the remainder, and the
                    // strip's edge cuts it: 50 pixels with chunks of 8 draws seven chunks,
                    // reaching 56, of which 50 remain.
                    for (int i = 0; i <= filled / cw; ++i)
                        s.drawImage(i * cw, 0, c.Map);
                    // The strip's painter must be finished before the strip is used as a source.
                    s.end();
                    b.drawImage(c.r.Left + 2, (H - strip.height()) / 2, strip);
                } else {
                    DrawThreeSlice(b, QRect(2, 2, filled, H - 4), c.Map, false, c.trans != 0, 1, 1, c.r);
                }
            }
        } else {
            // Frame 1 is the empty bar over the full length; frame 2 is then laid over the filled
            // part only.
            DrawSkinElement(b, QRect(0, 0, W, H), e.Map, false, e.Tile != 0, true, 2, 1, e.r);
            if (high > 0 && position > 0)
                if (const int filled = FilledWidth(W, position, low, high); filled > 0)
                    DrawSkinElement(b, QRect(0, 0, filled, H), e.Map, false, e.Tile != 0, true, 2, 2, e.r);
        }
    }
    // The buffer is W by H, so it has to be turned to match a vertical rect. The text comes after
    // this and therefore stays upright.
    if (vertical)
        RotateLeft(buf);
    p.drawImage(rect.topLeft(), buf);
    if (bar && bar->isTextVisible() && !bar->text().isEmpty())
        DrawCenteredText(p, rect, bar->text(), Qt::AlignHCenter, bar->isEnabled());
}

// ---------------------------------------------------------------------------
// Sliders

namespace {

QStyleOptionSlider SliderOption(const QSlider *s)
{
    // QSlider::initStyleOption is protected, so the option is filled in by hand. A field left out
    // here would make the style compute a different groove or handle position than the widget
    // uses.
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.subControls = QStyle::SC_None;
    opt.activeSubControls = QStyle::SC_None;
    opt.orientation = s->orientation();
    opt.maximum = s->maximum();
    opt.minimum = s->minimum();
    opt.tickPosition = s->tickPosition();
    opt.tickInterval = s->tickInterval();
    // For a horizontal slider, inversion and right-to-left layout cancel each other: either one
    // alone turns it round, both together do not. A vertical slider is upside down in the normal
    // case, because its larger values are at the top.
    opt.upsideDown = s->orientation() == Qt::Horizontal ? s->invertedAppearance() != (s->layoutDirection() == Qt::RightToLeft)
                                                        : !s->invertedAppearance();
    // The layout direction is already part of upsideDown, so it is fixed here to keep the style
    // from mirroring the slider a second time.
    opt.direction = Qt::LeftToRight;
    // Position and value differ during a drag with tracking off; the handle follows the position.
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.singleStep = s->singleStep();
    opt.pageStep = s->pageStep();
    if (s->orientation() == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    return opt;
}

} // namespace

bool TSkinTrackBar::CanPaint() const
{
    // No bitmap is required, because a missing channel is skipped and a missing thumb becomes a
    // flat rectangle. The slider test is what permits the static_cast in DrawControl.
    return SkinData() && qobject_cast<const QSlider *>(control());
}

void TSkinTrackBar::DrawControl(QPainter &p, const QRect &)
{
    const TSkinData &sd = *SkinData();
    auto *slider = static_cast<QSlider *>(control());
    QStyleOptionSlider opt = SliderOption(slider);
    QStyle *style = slider->style();
    const bool vertical = slider->orientation() == Qt::Vertical;
    if (slider->tickPosition() != QSlider::NoTicks) {
        opt.subControls = QStyle::SC_SliderTickmarks; // the tick marks stay the widget's own
        style->drawComplexControl(QStyle::CC_Slider, &opt, &p, slider);
    }
    const QRect groove = style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, slider);
    const TDataSkinObject *channel = vertical ? sd.TrackBarVert.get() : sd.TrackBar.get();
    if (channel && !channel->Map.isNull()) {
        const QImage &m = channel->Map;
        QRect to = groove;
        // A groove thicker than the bitmap would stretch it across, so the target is narrowed to
        // the bitmap and centred: a groove 20 high with a bitmap 6 high is drawn 7 pixels down. A
        // thinner groove is used as it is.
        if (vertical && groove.width() > m.width())
            to = QRect(groove.left() + (groove.width() - m.width()) / 2, groove.top(), m.width(), groove.height());
        else if (!vertical && groove.height() > m.height())
            to = QRect(groove.left(), groove.top() + (groove.height() - m.height()) / 2, groove.width(), m.height());
        DrawThreeSlice(p, to, m, vertical, channel->trans != 0, 1, 1, channel->r);
    }
    const QRect thumb = style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
    // The horizontal picture stands in only when there is no vertical element at all. A vertical
    // element with an empty bitmap leads to the flat rectangle instead.
    const TDataSkinObject *picture = vertical && sd.TrackVert ? sd.TrackVert.get() : sd.TrackHorz.get();
    if (picture && !picture->Map.isNull()) {
        DrawSkinMap2(p, thumb, 5, 2, picture->Map);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(SkinColor(sd, scButtonShadow));
        p.drawRect(thumb);
    }
}

// ---------------------------------------------------------------------------
// Status bars

bool TSkinStatusBar::HasGrip() const
{
    const TSkinData *sd = SkinData();
    const auto *bar = qobject_cast<const QStatusBar *>(control());
    return sd && bar && bar->isSizeGripEnabled() && sd->ExtraImages && !sd->ExtraImages->Map.isNull();
}

bool TSkinStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    // The grip widget keeps its mouse handling; its picture is the skin's.
    if (watched == grip && event->type() == QEvent::Paint && Skinned() && HasGrip())
        return true;
    return TSkinControl::eventFilter(watched, event);
}

void TSkinStatusBar::DrawControl(QPainter &p, const QRect &rect)
{
    const TSkinData &sd = *SkinData();
    auto *bar = static_cast<QStatusBar *>(control());
    p.fillRect(rect, SkinColor(sd, scButtonFace));
    // Folding "no element" and "no bitmap" into one null pointer lets the code below test edge
    // alone.
    const TDataSkinObject *edge = sd.StatusBar && !sd.StatusBar->Map.isNull() ? sd.StatusBar.get() : nullptr;
    const auto panel = [&](QRect r, int frame) {
        if (edge) {
            DrawSkinMap(p, r, std::max(edge->frame, 1), frame, *edge);
            return;
        }
        if (frame == 3)
            return;
        // Without a bitmap, frame 1 looks sunken, dark at the top and left and light at the bottom
        // and right. Frame 3 has no edge, and other numbers look raised.
        const QColor dark = BtnShadowColor(), light = QColor::fromRgb(ToQRgb(SysColor(20)));
        p.setPen(frame == 1 ? dark : light);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(frame == 1 ? light : dark);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    };
    QFont plain = bar->font();
    plain.setBold(false);
    plain.setItalic(false);
    plain.setUnderline(false);
    p.setFont(plain);
    p.setPen(edge ? QColor::fromRgb(ToQRgb(edge->Normalcolor2)) : bar->palette().color(QPalette::WindowText));
    const QWidget *gripWidget = bar->findChild<QSizeGrip *>();
    // This is the first column past the free part. QRect::right() is the last column inside, hence
    // the +1 without a visible grip and the -1 where an item is stretched to the end.
    const int right = gripWidget && gripWidget->isVisible() ? gripWidget->x() : rect.right() + 1;
    // Each item is a panel (the last one reaching the end); a message, or a bar
    // without items, is one panel over the free part.
    QList<QRect> items;
    for (QObject *o : bar->children())
        if (o->isWidgetType() && o != gripWidget && static_cast<QWidget *>(o)->isVisible())
            items << static_cast<QWidget *>(o)->geometry();
    // Child order need not follow position, so the items are sorted by x; the loop below takes the
    // last entry as the rightmost panel.
    std::sort(items.begin(), items.end(), [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
    const QString message = bar->currentMessage();
    // A current message takes the place of the item panels, as a single panel across the free
    // part.
    if (items.isEmpty() || !message.isEmpty()) {
        const QRect whole(rect.left(), rect.top(), std::max(right - rect.left(), 1), rect.height());
        panel(whole, 1);
        DrawCaption(p, whole.adjusted(2, 0, -2, 0),
                    bar->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft, true,
                    message.isEmpty() ? QStringLiteral(" ") : message, bar->layoutDirection());
    } else {
        for (int i = 0; i < items.size(); ++i) {
            // Panels are two pixels wider than their widgets: an item 100 wide at x 0 gets a panel
            // 102 wide. The last one ignores its own width and ends just before the grip or the
            // bar's edge.
            QRect r(items[i].left(), rect.top(), items[i].width() + 2, rect.height());
            if (i == items.size() - 1)
                r.setRight(right - 1);
            panel(r, 1);
        }
    }
    if (HasGrip()) {
        // The grip is looked up at each paint because a status bar can create or replace it at any
        // time. Remembering it means the filter is installed once per grip widget, not on every
        // paint.
        if (auto *g = bar->findChild<QSizeGrip *>(); g && g != grip) {
            grip = g;
            g->installEventFilter(this);
        }
        const TDataSkinObject &x = *sd.ExtraImages;
        const int n = std::max(x.frame, 1);
        const int fw = x.Map.width() / n, fh = x.Map.height();
        // The fifth frame goes to the lower right corner with the last row and column left free:
        // in a bar ending at column 199, a frame 12 wide covers 187 to 198.
        DrawSkinMap2(p, QRect(rect.right() - fw, rect.bottom() - fh, fw, fh), n, 5, x.Map);
    }
}

// ---------------------------------------------------------------------------
// Group boxes

void TSkinGroupBox::DrawControl(QPainter &p, const QRect &rect)
{
    const TSkinData &sd = *SkinData();
    auto *box = qobject_cast<QGroupBox *>(control());
    const QString caption = GetStrPropByName(control(), "Caption");
    p.fillRect(rect, SkinColor(sd, scButtonFace));
    const int th = p.fontMetrics().height();
    const int W = rect.width(), H = rect.height();
    // The pen, brush and antialiasing changes are confined to the outline, so they do not reach
    // the caption or the check box.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(SkinColor(sd, scButtonShadow));
    p.setBrush(Qt::NoBrush);
    // A group box without a title keeps no room for one: its line runs along the top.
    const int top = caption.isEmpty() ? 0 : th / 2 - 1;
    // The sizes allow for the pen's extra pixel. With H 100 and a font 16 high, top is 7 and the
    // height 92, so the bottom line falls on row 99, the last one.
    p.drawRoundedRect(QRect(rect.left() + 1, rect.top() + top, W - 3, H - top - 1), 2.5, 2.5);
    p.restore();
    const QColor face = SkinColor(sd, scButtonFace);
    const QColor ink = control()->isEnabled() ? control()->palette().color(QPalette::WindowText) : BtnShadowColor();
    if (box && box->isCheckable()) {
        // The check box and caption go where the widget takes its clicks.
        QStyleOptionGroupBox opt;
        opt.initFrom(box);
        opt.text = box->title();
        opt.subControls = QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel;
        opt.features = QStyleOptionFrame::None;
        opt.state |= box->isChecked() ? QStyle::State_On : QStyle::State_Off;
        QStyle *style = box->style();
        const QRect check = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, box);
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
        // Clearing behind the check box and label interrupts the outline, which would otherwise
        // run through the text.
        p.fillRect(check.united(label), face);
        // The conditional yields a temporary image, which the const reference keeps alive to the
        // end of the block. A null strip also covers a missing Button, so the next test must check
        // it before reading checkframe.
        const QImage &strip = sd.Button ? sd.Button->CheckMap : QImage();
        if (!strip.isNull() && sd.Button->checkframe > 0) {
            const int fw = strip.width() / sd.Button->checkframe;
            // The mark is centred on the style's check box even when the sizes differ: a frame 13
            // wide in a box 17 wide starts two pixels in.
            const QRect mark(check.left() + (check.width() - fw) / 2, check.top() + (check.height() - strip.height()) / 2,
                             fw, strip.height());
            DrawSkinMap2(p, mark, sd.Button->checkframe,
                         CheckFrame(box->isChecked() ? 2 : 1, box->isEnabled(), sd.Button->checkframe), strip);
        } else {
            QStyleOptionButton b;
            b.initFrom(box);
            b.rect = check;
            b.state |= box->isChecked() ? QStyle::State_On : QStyle::State_Off;
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &b, &p, box);
        }
        p.setPen(ink);
        p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, caption);
        return;
    }
    if (caption.isEmpty())
        return;
    // Measuring and drawing share these flags, so the cleared rectangle fits the text exactly,
    // mnemonic marks included.
    const int flags = Qt::TextExpandTabs | Qt::TextShowMnemonic | Qt::TextSingleLine;
    const QSize m = p.fontMetrics().size(flags, caption);
    const bool rtl = control()->layoutDirection() == Qt::RightToLeft;
    // The caption starts eight pixels from the leading edge, which is the right one in a
    // right-to-left layout.
    const QRect at(rtl ? rect.right() - 8 - m.width() : rect.left() + 8, rect.top(), m.width(), m.height());
    p.fillRect(at, face);
    p.setPen(ink);
    p.drawText(at, flags | (rtl ? Qt::AlignRight : Qt::AlignLeft), caption);
}

// ---------------------------------------------------------------------------
// Containers

void TSkinBox::Fill(bool on)
{
    QWidget *w = control();
    if (!w || !choice().newColor)
        return;
    // The widget's own setting is saved only on the first switch-on. Without the ffilled test, a
    // second Fill(true) would save the value set here, and switching off could no longer restore
    // the original.
    if (on && !ffilled) {
        fhadFill = w->autoFillBackground();
        ffilled = true;
        w->setAutoFillBackground(true);
    } else if (!on && ffilled) {
        ffilled = false;
        w->setAutoFillBackground(fhadFill);
    }
}

// ---------------------------------------------------------------------------
// Tool bars

TSkinToolBar::TSkinToolBar(QWidget *control, const TSkinChoice &choice, TSkinControlList *list)
    : TSkinBox(control, choice, list)
{
    // Children that exist before this object get no ChildAdded event here, so they are handed to
    // Watch now.
    for (QObject *child : control->children())
        Watch(child);
}

void TSkinToolBar::Watch(QObject *child)
{
    if (qobject_cast<QToolButton *>(child)) {
        // Removing first keeps the filter installed once, however often the same button is passed
        // in.
        child->removeEventFilter(this);
        child->installEventFilter(this);
    }
}

int TSkinToolBar::ButtonFrame(const QWidget *button) const
{
    const TSkinData *sd = SkinData();
    const auto *b = qobject_cast<const QToolButton *>(button);
    // Zero means the button paints itself. That covers a missing skin bitmap, the xoToolbarButton
    // option and disabled buttons, so a disabled button shows no hover or checked frame.
    if (!b || !Skinned() || !sd || !sd->Button || sd->Button->Map.isNull() || InSet(sd->Options, xoToolbarButton) ||
        !b->isEnabled())
        return 0;
    // Pressed or checked is tested before hover, so a checked button keeps frame 2 under the
    // mouse.
    if (b->isDown() || b->isChecked())
        return 2;
    // The entries are QPointers, which turn null when a button is destroyed; button is non-null
    // here, so such an entry cannot match.
    for (const QPointer<QWidget> &hot : fhot)
        if (hot == button)
            return 4;
    return 0;
}

bool TSkinToolBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == control()) {
        if (event->type() == QEvent::ChildAdded)
            Watch(static_cast<QChildEvent *>(event)->child());
        const TSkinData *sd = SkinData();
        if (event->type() == QEvent::Paint && Skinned() && sd && sd->Toolbar && !sd->Toolbar->Map.isNull() &&
            !InSet(sd->Options, xoToolbarBK)) {
            // The Toolbar picture stretched over the whole bar, then the handle.
            auto *bar = static_cast<QToolBar *>(control());
            QPainter p(bar);
            DrawFrame(p, bar->rect(), sd->Toolbar->Map, false, 1, 1);
            if (bar->isMovable()) {
                QStyleOptionToolBar opt;
                opt.initFrom(bar);
                if (bar->orientation() == Qt::Horizontal)
                    opt.state |= QStyle::State_Horizontal;
                opt.rect = bar->style()->subElementRect(QStyle::SE_ToolBarHandle, &opt, bar);
                if (opt.rect.isValid())
                    bar->style()->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &opt, &p, bar);
            }
            // Returning true keeps the bar's own paint event from drawing over the picture.
            return true;
        }
        return TSkinBox::eventFilter(watched, event);
    }
    auto *b = qobject_cast<QToolButton *>(watched);
    // A button moved to another parent may still carry this filter; it is passed through
    // untouched.
    if (!b || b->parentWidget() != control())
        return false;
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
        // Enter and HoverEnter can both arrive for one entry of the mouse, so the test keeps a
        // button from being listed twice.
        if (!fhot.contains(b))
            fhot.append(b);
        // The repaint is requested here because the frame depends on fhot; returning false still
        // lets the button handle the event.
        b->update();
        return false;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        fhot.removeAll(b);
        b->update();
        return false;
    case QEvent::Paint:
        break;
    default:
        return false;
    }
    const int frame = ButtonFrame(b);
    if (frame == 0)
        return false;
    // A frame other than 0 proves that the skin data and its Button exist, so neither is tested
    // again.
    const TDataSkinButton &e = *SkinData()->Button;
    QPainter p(b);
    // The frame is limited to those the bitmap has: hover asks for 4, and a three-frame bitmap
    // gives 3. The button keeps a one-pixel margin on each side.
    DrawSkinMap(p, b->rect().adjusted(1, 1, -1, -1), std::max(e.frame, 1), std::min(frame, std::max(e.frame, 1)), e);
    QStyleOptionToolButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    opt.toolButtonStyle = b->toolButtonStyle();
    opt.arrowType = b->arrowType();
    opt.font = b->font();
    opt.subControls = QStyle::SC_ToolButton;
    opt.features = QStyleOptionToolButton::None;
    // A menu can belong to the button or to its default action, and either one calls for an arrow.
    if (b->menu() || (b->defaultAction() && b->defaultAction()->menu())) {
        opt.features |= QStyleOptionToolButton::HasMenu;
        if (b->popupMode() == QToolButton::MenuButtonPopup) {
            opt.features |= QStyleOptionToolButton::MenuButtonPopup;
            opt.subControls |= QStyle::SC_ToolButtonMenu;
        }
    }
    if (opt.arrowType != Qt::NoArrow)
        opt.features |= QStyleOptionToolButton::Arrow;
    if (frame == 2)
        opt.state |= QStyle::State_Sunken;
    // The skin's text colour replaces the palette's only when newdown is set, and only in this
    // option's copy of the palette, so the button itself is unchanged.
    if (frame == 2 && e.newdown)
        opt.palette.setColor(QPalette::ButtonText, QColor::fromRgb(ToQRgb(e.Downcolor2)));
    if (frame == 4 && e.newover)
        opt.palette.setColor(QPalette::ButtonText, QColor::fromRgb(ToQRgb(e.Overcolor2)));
    QStyle *style = b->style();
    QStyleOptionToolButton label = opt;
    // The style's rectangle for the main part excludes a separate menu area, which keeps the label
    // from running under the arrow.
    label.rect = style->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButton, b);
    style->drawControl(QStyle::CE_ToolButtonLabel, &label, &p, b);
    if (opt.features.testFlag(QStyleOptionToolButton::MenuButtonPopup)) {
        QStyleOption arrow = opt;
        arrow.rect = style->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButtonMenu, b);
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, b);
    } else if (opt.features.testFlag(QStyleOptionToolButton::HasMenu)) {
        QStyleOption arrow = opt;
        const QRect r = b->rect();
        // Without a separate menu area the arrow goes in the lower right corner of the button: at
        // a width of 24 it covers columns 16 to 21.
        arrow.rect = QRect(r.right() - 7, r.bottom() - 7, 6, 6);
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, b);
    }
    return true;
}

} // namespace vq::skin
