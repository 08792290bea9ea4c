// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcPanel.h"

#include "EcFrameController.h"
#include "EcGrafx.h"
#include "EcPanelDock.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>

namespace vq::ec {

// Keeps a panel's appearance in plain fields and draws the panel from them on demand. A setter
// stores its value and then asks for what that value affects: a repaint, new contents margins or a
// fresh layout of the docked clients. Painting goes from borders to fill to grid to caption. The
// margins come from the same border fields, so child layouts and dock zones stay inside the frame.
// A frame controller feeds its values through the ordinary setters, and the panel owns its dock
// manager.
TEcCustomPanel::TEcCustomPanel(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The default fields already describe a raised border, so the margins have to be derived once
    // without a setter call. During construction the virtual InsetBorders resolves to this class's
    // version, even for a subclass that overrides it.
    updateClientArea();
}

TEcCustomPanel::~TEcCustomPanel()
{
    // before the clients go with the other children
    delete FDockManager;
    FDockManager = nullptr;
    // The pointer is a QPointer, so a controller destroyed before the panel reads as null here.
    if (FFrameController)
        FFrameController->RemoveControl(this);
}

void TEcCustomPanel::changed() { update(); }

void TEcCustomPanel::gradientChanged()
{
    update();
    RepaintTransparentChildren(this);
}

void TEcCustomPanel::updateClientArea()
{
    // The insets do not depend on the widget's size, so they are read off a nominal square. With a
    // border width of 2 and frame styles adding up to 1, the square becomes 3, 3, 997, 997 and
    // each margin is 3.
    TRect r{0, 0, 1000, 1000};
    InsetBorders(r, true);
    // Changed margins make Qt send ContentsRectChange, which the dock manager's event filter
    // answers by placing its clients anew.
    setContentsMargins(r.Left, r.Top, 1000 - r.Right, 1000 - r.Bottom);
    update();
}

// The value is stored before After runs, because the follow-ups read the field. Setting an equal
// value returns early and costs neither a repaint nor a new layout.
#define EC_WRITER(Name, Type, Field, After)                                                                           \
    void TEcCustomPanel::set##Name(Type v)                                                                            \
    {                                                                                                                 \
        if (Field == v)                                                                                               \
            return;                                                                                                   \
        Field = v;                                                                                                    \
        After();                                                                                                      \
    }

// The last argument has to match what the field influences: whatever InsetBorders reads needs
// updateClientArea, or the children would keep the old margins.
EC_WRITER(Alignment, TAlignment, FAlignment, changed)
EC_WRITER(AlignmentVertical, TAlignmentVertical, FAlignmentVertical, changed)
EC_WRITER(BorderInner, TFrameStyleEx, FBorderInner, updateClientArea)
EC_WRITER(BorderOuter, TFrameStyleEx, FBorderOuter, updateClientArea)
EC_WRITER(BorderSides, TSides, FBorderSides, updateClientArea)
EC_WRITER(BorderWidth, int, FBorderWidth, updateClientArea)
EC_WRITER(BevelWidth, int, FBevelWidth, updateClientArea)
EC_WRITER(BorderColor, TColor, FBorderColor, changed)
EC_WRITER(BorderHighlight, TColor, FBorderHighlight, changed)
EC_WRITER(BorderShadow, TColor, FBorderShadow, changed)
EC_WRITER(FlatColor, TColor, FFlatColor, changed)
EC_WRITER(FlatColorAdjustment, int, FFlatColorAdjustment, changed)
EC_WRITER(PaintClientArea, bool, FPaintClientArea, changed)
EC_WRITER(VisualStyle, TEcVisualStyle, FVisualStyle, changed)
EC_WRITER(GradientColorStyle, TEcGradientColorStyle, FGradientColorStyle, changed)
EC_WRITER(GradientColorStart, TColor, FGradientColorStart, gradientChanged)
EC_WRITER(GradientColorStop, TColor, FGradientColorStop, gradientChanged)
EC_WRITER(GradientDirection, TGradientDirection, FGradientDirection, gradientChanged)
EC_WRITER(GridColor, TColor, FGridColor, changed)
EC_WRITER(GridStyle, TEcGridStyle, FGridStyle, changed)
EC_WRITER(GridXSize, int, FGridXSize, changed)
EC_WRITER(GridYSize, int, FGridYSize, changed)
EC_WRITER(ShowGrid, bool, FShowGrid, changed)
EC_WRITER(TextMargin, int, FTextMargin, changed)
EC_WRITER(TextMarginVertical, int, FTextMarginVertical, changed)
EC_WRITER(WordWrap, bool, FWordWrap, changed)
EC_WRITER(Caption, const QString &, m_caption, changed)
EC_WRITER(ShowDockClientCaptions, bool, FShowDockClientCaptions, changed)
EC_WRITER(Align, TAlign, FAlign, dockZonesChanged)
#undef EC_WRITER


void TEcCustomPanel::setDockSite(bool on)
{
    // The manager pointer itself is the dock site flag, so it must be null whenever no manager
    // exists.
    if (on == DockSite())
        return;
    if (on) {
        // A new manager starts with no clients; children already in the panel are not docked until
        // InsertControl is called for them.
        FDockManager = new TEcPanelDockManager(this);
    } else {
        // the clients stay where they are, no longer framed
        delete FDockManager;
        FDockManager = nullptr;
    }
    update();
}

void TEcCustomPanel::dockZonesChanged()
{
    if (FDockManager)
        FDockManager->ResetBounds();
}

void TEcCustomPanel::SetBounds(int left, int top, int width, int height)
{
    // With the panel at y 100 and 50 high, asking for a height of 80 gives a top of 100 + 50 - 80
    // = 70, so the bottom stays at 150. If the height is unchanged the given top is used, which
    // keeps plain moves possible.
    if (FAlign == alBottom && height != this->height())
        top = y() + this->height() - height;
    else if (FAlign == alRight && width != this->width())
        left = x() + this->width() - width;
    setGeometry(left, top, width, height);
}

void TEcCustomPanel::SetGridSize(int x, int y)
{
    FGridXSize = x;
    FGridYSize = y;
    update();
}

void TEcCustomPanel::setColor(TColor c)
{
    FParentColor = false;
    if (FColor == c)
        return;
    FColor = c;
    update();
}

void TEcCustomPanel::setParentColor(bool on)
{
    if (FParentColor == on)
        return;
    FParentColor = on;
    update();
}

TColor TEcCustomPanel::EffectiveColor() const
{
    // Without a parent there is nothing to inherit from, so the own colour serves even when
    // ParentColor is set.
    if (!FParentColor || !parentWidget())
        return FColor;
    // Asking through the property system works for any parent class that has a Color property;
    // other parents supply their palette's window colour.
    const QVariant v = parentWidget()->property("Color");
    if (v.isValid())
        return TColor(v.toUInt());
    return fromQColor(parentWidget()->palette().color(QPalette::Window));
}

void TEcCustomPanel::setTransparent(bool on)
{
    if (FTransparent == on)
        return;
    FTransparent = on;
    // A transparent panel leaves its parent's painting showing underneath.
    setAttribute(Qt::WA_OpaquePaintEvent, !on);
    update();
    // The children's background may be the panel's own surface, so they are repainted along with
    // it.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->update();
}

void TEcCustomPanel::setFrameController(TEcFrameController *c) { TEcFrameController::Rebind(FFrameController, c, this); }

void TEcCustomPanel::ApplyFrameController()
{
    TEcFrameController *c = FFrameController;
    // Without a controller, or while its frame is not visible, the panel keeps the values it has.
    if (!c || !c->FrameVisible())
        return;
    // The mask selects which of the controller's values may overwrite the panel's own; values left
    // out of it stay as they were set.
    const int n = FFrameControllerNotifications;
    if (notifies(n, fcpFrameStyle))
        setBorderOuter(c->FrameStyle());
    if (notifies(n, fcpFrameSides))
        setBorderSides(c->FrameSides());
    if (notifies(n, fcpFrameColor)) {
        // The adjustment is zeroed along with the colour so that no luminance shift of the panel's
        // own is applied to the controller's frame colour.
        setFlatColor(c->FrameColor());
        setFlatColorAdjustment(0);
    }
    if (notifies(n, fcpColor))
        setColor(c->Color());
    // Has to follow setColor, which switches ParentColor off.
    if (notifies(n, fcpParentColor))
        setParentColor(c->ParentColor());
    // Highlight and shadow are derived from EffectiveColor, so this waits until both the colour
    // and ParentColor are settled.
    if (notifies(n, fcpColor)) {
        setBorderHighlight(LightenByLum(EffectiveColor(), 100));
        setBorderShadow(DarkenByLum(EffectiveColor(), 50));
    }
    update();
}

void TEcCustomPanel::InsetBorders(TRect &r, bool withBorderWidth) const
{
    // The border width is taken off all four sides, whereas the frame styles below count only on
    // sides present in FBorderSides. With a border width of 2, styles adding up to 2 and no top
    // side, a 100 pixel square shrinks to 4, 2, 96, 96.
    if (withBorderWidth)
        r = r.inflated(-FBorderWidth, -FBorderWidth);
    const int w = FrameStyleWidth(FBorderOuter, FBevelWidth) + FrameStyleWidth(FBorderInner, FBevelWidth);
    if (hasSide(FBorderSides, sdLeft))
        r.Left += w;
    if (hasSide(FBorderSides, sdTop))
        r.Top += w;
    if (hasSide(FBorderSides, sdRight))
        r.Right -= w;
    if (hasSide(FBorderSides, sdBottom))
        r.Bottom -= w;
}

void TEcCustomPanel::GradientColors(TColor &start, TColor &stop) const
{
    // The custom pair is read only under gcsCustom, so it survives a switch to a scheme and back.
    if (FGradientColorStyle == gcsCustom) {
        start = FGradientColorStart;
        stop = FGradientColorStop;
    } else {
        SchemeFillColors(FGradientColorStyle, start, stop);
    }
}

void TEcCustomPanel::FlatBorderColors(TColor &color, int &adjustment) const
{
    // Under a scheme gradient the flat border takes the scheme's frame colour, and FlatColor and
    // its adjustment have no effect until the style changes.
    if (FVisualStyle == vsGradient && FGradientColorStyle != gcsCustom) {
        color = SchemeFrameColor(FGradientColorStyle);
        adjustment = 0;
    } else {
        color = FFlatColor;
        adjustment = FFlatColorAdjustment;
    }
}

void TEcCustomPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Paint(p);
    // Drawn after Paint, because the panel's fill would otherwise cover the grabbers.
    if (FDockManager)
        FDockManager->PaintSite(p);
}

void TEcCustomPanel::PaintTo(QPainter &p) { Paint(p); }

void TEcCustomPanel::Paint(QPainter &p)
{
    TRect r{0, 0, width(), height()};
    TColor flat;
    int adjustment;
    FlatBorderColors(flat, adjustment);
    TPanelBorders b;
    b.outer = FBorderOuter;
    b.inner = FBorderInner;
    b.borderWidth = FBorderWidth;
    b.sides = FBorderSides;
    b.bevelWidth = FBevelWidth;
    b.borderColor = FBorderColor;
    b.highlight = FBorderHighlight;
    b.shadow = FBorderShadow;
    b.flatColor = flat;
    b.flatAdjustment = adjustment;
    b.controlColor = EffectiveColor();
    b.parentColor = parentWidget() ? fromQColor(parentWidget()->palette().color(QPalette::Window)) : clBtnFace;
    b.transparent = FTransparent;
    // From here r is the area inside the borders, with Right and Bottom one past the last pixel.
    r = PaintPanelBorders(p, r, b);
    if (!FTransparent && FPaintClientArea) {
        // True when the innermost line next to the fill is a rounded one: either the inner border,
        // or the outer one with neither an inner border nor a band between them.
        const bool rounded =
            (FBorderOuter == fsFlatRounded && FBorderInner == fsNone && FBorderWidth == 0) || FBorderInner == fsFlatRounded;
        auto grow = [&](int d) {
            if (hasSide(FBorderSides, sdLeft))
                r.Left -= d;
            if (hasSide(FBorderSides, sdTop))
                r.Top -= d;
            if (hasSide(FBorderSides, sdRight))
                r.Right += d;
            if (hasSide(FBorderSides, sdBottom))
                r.Bottom += d;
        };
        // Extends the fill to the strip holding the corner pixels, only on sides that have a
        // border. An area of 2, 2, 98, 48 becomes 1, 1, 99, 49, and the corners then lie at 1 and
        // 98 across, 1 and 48 down.
        if (rounded)
            grow(1);
        if (FVisualStyle == vsGradient) {
            TColor start, stop;
            GradientColors(start, stop);
            PaintGradientArea(p, r, FGradientDirection, start, stop, 1);
        } else {
            p.fillRect(r.toQRect(), toQColor(EffectiveColor()));
        }
        if (rounded) {
            // The rounded line leaves its corner pixels to the fill: they
            // take the line's colour so the corner reads as a curve.
            const QColor m = toQColor(ShiftLum(flat, adjustment));
            // A corner exists only where both adjoining sides are drawn.
            auto corner = [&](TSide a, TSide c, int x, int y) {
                if (hasSide(FBorderSides, a) && hasSide(FBorderSides, c))
                    p.fillRect(QRect(x, y, 1, 1), m);
            };
            corner(sdLeft, sdTop, r.Left, r.Top);
            corner(sdRight, sdTop, r.Right - 1, r.Top);
            corner(sdRight, sdBottom, r.Right - 1, r.Bottom - 1);
            corner(sdLeft, sdBottom, r.Left, r.Bottom - 1);
            // Undoes the extension so that grid and caption get the same area as with square
            // borders.
            grow(-1);
        }
    }
    // Grid and caption stand outside the fill's condition, so a transparent panel shows them too,
    // the caption on top of the grid.
    if (FShowGrid)
        PaintGrid(p, r);
    PaintPanelCaption(p, r);
    // Emitted for PaintTo as well as for painting on screen, and before any dock frames are drawn.
    Q_EMIT OnPaint();
}

void TEcCustomPanel::PaintPanelCaption(QPainter &p, TRect r)
{
    if (m_caption.isEmpty())
        return;
    p.setFont(font());
    r.Left += FTextMargin;
    r.Right -= FTextMargin;
    r.Top += FTextMarginVertical;
    r.Bottom -= FTextMarginVertical;
    int flags = Qt::TextExpandTabs;
    flags |= FAlignment == taLeftJustify ? Qt::AlignLeft : FAlignment == taRightJustify ? Qt::AlignRight : Qt::AlignHCenter;
    if (FWordWrap)
        flags |= Qt::TextWordWrap;
    // Measured with the same flags and width as the drawing below, so wrapped lines count towards
    // the height.
    const int h = p.boundingRect(r.toQRect(), flags, m_caption).height();
    // Qt's vertical alignment flags are not used for the choice; the rectangle is cut to the text
    // block instead, and the text is centred in it. For an area from 10 to 50 and a height of 16,
    // avCenter gives 22 to 38 and avBottom 33 to 50.
    switch (FAlignmentVertical) {
    case avTop:
        if (r.Top + h < r.Bottom)
            r.Bottom = r.Top + h;
        break;
    case avCenter:
        r.Top = (r.Top + r.Bottom - h) / 2;
        if (r.Top + h < r.Bottom)
            r.Bottom = r.Top + h;
        break;
    case avBottom:
        if (r.Bottom - h - 1 > r.Top)
            r.Top = r.Bottom - h - 1;
        break;
    }
    p.setPen(toQColor(isEnabled() ? ColorToRGB(fromQColor(palette().color(QPalette::WindowText))) : clGrayText));
    p.drawText(r.toQRect(), flags | Qt::AlignVCenter, m_caption);
}

void TEcCustomPanel::PaintGrid(QPainter &p, TRect r)
{
    // Counts whole cells only. A spacing of zero or less gives no lines on that axis and avoids a
    // division by zero.
    const int n = FGridXSize > 0 ? r.width() / FGridXSize : 0;
    const int m = FGridYSize > 0 ? r.height() / FGridYSize : 0;
    const QColor c = toQColor(FGridColor);
    if (FGridStyle == gsDots) {
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= m; ++j)
                p.fillRect(QRect(r.Left + FGridXSize * i - 1, r.Top + FGridYSize * j - 1, 1, 1), c);
        return;
    }
    const bool dotted = FGridStyle == gsDottedLines;
    for (int i = 1; i <= n; ++i) {
        // A line takes the last pixel of its cell: with a spacing of 8 and Left at 0 the lines
        // fall on 7, 15, 23 and so on, and none on the left edge.
        const int x = r.Left + FGridXSize * i - 1;
        if (!dotted)
            p.fillRect(QRect(x, r.Top, 1, r.height()), c);
        else
            for (int y = r.Top + 1; y < r.Bottom; y += 2)
                p.fillRect(QRect(x, y, 1, 1), c);
    }
    for (int j = 1; j <= m; ++j) {
        const int y = r.Top + FGridYSize * j - 1;
        if (!dotted)
            p.fillRect(QRect(r.Left, y, r.width(), 1), c);
        else
            for (int x = r.Left + 1; x < r.Right; x += 2)
                p.fillRect(QRect(x, y, 1, 1), c);
    }
}

// The enabled state selects the caption's colour, and the parent supplies the inherited colour and
// the one handed to the border painting, so both changes need a repaint.
void TEcCustomPanel::changeEvent(QEvent *e)
{
    // Children keep the enabled state they had of their own when the panel
    // is enabled again (the toolkit remembers explicitly disabled children).
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::ParentChange)
        update();
    QWidget::changeEvent(e);
}

} // namespace vq::ec
