// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The style the complex-control skinners paint through. Scroll bars, spin
// boxes, combo boxes, date pickers, tab bars, tab panes and header sections
// are drawn from the skin's elements, and the geometry the style reports
// (subControlRect, hitTestComplexControl, pixelMetric) is exactly the
// geometry it paints, so the widgets' own mouse handling lands on the
// skinned arrows, thumbs and buttons: scrolling, stepping and dropping down
// stay Qt's. Where the skin lacks an element the part keeps the base
// style's look and geometry.

#include "SkinDraw.h"

#include <QProxyStyle>

class QTabBar;

namespace vq::skin {

class TSkinData;

class TSkinControlStyle : public QProxyStyle
{
public:
    // Arrow length of a scroll bar and button width of combo boxes and
    // spin boxes: the system's horizontal scroll-arrow width.
    static constexpr int ArrowLength = 16;
    // A thumb is never drawn or hit shorter than this.
    static constexpr int MinThumb = 8;
    // A tab of a tab set is its text width and this wide; while the set's
    // scroll buttons show, this much more stays free at the end of the bar.
    static constexpr int TabSetPadding = 9;
    static constexpr int TabSetReserve = 12;

    explicit TSkinControlStyle(const TSkinData *sd);

    // What the owning skinner asks for.
    bool spinButtons = true;      // skin the buttons of spin boxes (plain ones otherwise)
    bool scrollAreaBorder = true; // a framed scroll area gets the skin's two-line border
    bool checkList = false;       // item check boxes from the skin's check strip
    bool comboButton = false;     // a combo box of another library: edit frame and the arrow picture
    bool tabSet = false;          // a bar of tabs of its own: tabs text + 9 wide, room kept before its scroll buttons
    bool controlBar = false;      // a scroll bar of its own: its thumb measured from the page in the control's terms
    // The header section under the mouse, hot whether or not its sections
    // are clickable (Qt marks only clickable ones).
    const QWidget *hotHeader = nullptr;
    int hotSection = -1;

    // Across size of a skinned scroll bar: the arrow strip's height, or the
    // arrow length when the strip is far from it.
    int Thickness() const;
    bool ScrollSkinned() const;
    bool TabSkinned() const;
    // widget is the tab set this style measures.
    bool TabSet(const QWidget *widget) const;

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex *opt, QPainter *p,
                            const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex *opt, SubControl sc,
                         const QWidget *widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl cc, const QStyleOptionComplex *opt, const QPoint &pos,
                                     const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *p,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *p,
                     const QWidget *widget = nullptr) const override;

private:
    QColor Colour(int index) const;
    QRect ScrollRect(const QStyleOptionComplex *opt, SubControl sc) const;
    QRect SpinRect(const QStyleOptionComplex *opt, SubControl sc) const;
    QRect ComboRect(const QStyleOptionComplex *opt, SubControl sc, const QWidget *widget) const;
    bool ComboSkinned(const QWidget *widget) const;
    void DrawScrollBar(const QStyleOptionComplex *opt, QPainter *p) const;
    void DrawSpinBox(const QStyleOptionComplex *opt, QPainter *p, const QWidget *widget) const;
    void DrawSpinHalf(QPainter *p, const QRect &r, int part, int frame) const;
    void DrawComboBox(const QStyleOptionComplex *opt, QPainter *p, const QWidget *widget) const;
    void DrawEditFrame(QPainter *p, const QRect &r) const;
    void DrawTabShape(const QStyleOption *opt, QPainter *p, const QWidget *widget) const;
    // The pane border picture and its margins (null when the skin has none).
    QImage PaneBorder(TSkinRect &margins) const;
    void DrawTabPane(const QStyleOption *opt, QPainter *p, const QWidget *widget) const;

    const TSkinData *fsd;
};

// Tabs of a page control tagged 7777 with its tabs on top carry a close box.
constexpr int CloseTabTag = 7777;
bool TabShowsClose(const QTabBar *bar);
// The 6 x 6 close box of a tab: 2 to 8 pixels in from its right edge and 2 to
// 8 pixels below its top.
QRect TabCloseBox(const QRect &tab);

} // namespace vq::skin
