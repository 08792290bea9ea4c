// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcCalculator.h"

#include <QFontMetrics>
#include <QLocale>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace vq::ec {

namespace {

// Draws the calculator as a grid of keys and a display inside one panel, and turns mouse and
// keyboard input into calls on m_engine, which does the arithmetic. AreaRect is the one source of
// the layout: painting and HitTest both use it, so a key is hit where it is drawn. Clicks and
// keystrokes meet in Press, which feeds the engine and asks for a repaint. FPressedArea and
// FOverArea together decide which key looks pressed, with ccValue standing for no key.
const char *const captions[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "+", "-", "*", "\u00F7",
                                "C", "=", "", ""};

// Both tests lean on the order of TEcCalculatorArea: the digits come first, and the four operators
// are adjacent.
bool isDigitArea(TEcCalculatorArea a) { return a <= ccBtn9; }
bool isOperatorArea(TEcCalculatorArea a) { return a >= ccAdd && a <= ccDivide; }

} // namespace

// --- TEcCalculatorColors --------------------------------------------------------

TEcCalculatorColors::TEcCalculatorColors(TEcCalculator *calculator)
    : m_colors{clWindowText, clBtnFace, clWindowText, clBtnFace, clWindowText, clBtnFace, clWindowText, clWindow},
      FCalculator(calculator)
{
}

TColor TEcCalculatorColors::color(int index) const
{
    // An index outside 0 to 7 reads as clNone, and setColor ignores it.
    return index >= 0 && index < 8 ? m_colors[size_t(index)] : clNone;
}

void TEcCalculatorColors::setColor(int index, TColor c)
{
    if (index < 0 || index >= 8)
        return;
    m_colors[size_t(index)] = c;
    // A colour set that belongs to no calculator has a null pointer here and just stores the
    // value.
    if (FCalculator)
        FCalculator->update();
}

void TEcCalculatorColors::Assign(const TEcCalculatorColors &source)
{
    // Going through setColor repaints the calculator of this object; FCalculator itself is not
    // copied, so each set stays tied to its own widget.
    for (int i = 0; i < 8; ++i)
        setColor(i, source.color(i));
}

// --- TEcCalculator --------------------------------------------------------------

TEcCalculator::TEcCalculator(QWidget *parent) : TEcCustomPanel(parent), FCalculatorColors(this)
{
    FColor = clWindow;
    FFlatColorAdjustment = 0;
    setBorderOuter(fsLowered);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events would arrive only while a button is held, and FOverArea would
    // not follow the pointer.
    setMouseTracking(true);
    resize(147, 159);
    adjustToFont();
    Clear();
}

void TEcCalculator::adjustToFont()
{
    // The widget is kept square, and a font change overrides any size set before, since this both
    // raises the minimum and resizes.
    const int e = AutoSizeExtent();
    setMinimumSize(e, e);
    resize(e, e);
    update();
}

int TEcCalculator::AutoSizeExtent() const
{
    const QFontMetrics fm(font());
    // Five rows of digit height plus a fixed 84 pixels: a digit box 10 high gives 134.
    return 5 * fm.boundingRect(QStringLiteral("0")).height() + 84;
}

QSize TEcCalculator::sizeHint() const { return QSize(AutoSizeExtent(), AutoSizeExtent()); }

void TEcCalculator::changeEvent(QEvent *e)
{
    TEcCustomPanel::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        adjustToFont();
}

QChar TEcCalculator::decimalSeparator() const { return locale().decimalPoint().at(0); }

void TEcCalculator::setResult(Extended x)
{
    m_engine.SetResult(x);
    update();
}

// llrint follows the current rounding mode, by default halves to the even neighbour: 2.5 gives 2
// and 3.5 gives 4.
qint64 TEcCalculator::IntResult() const { return qint64(std::llrint(double(Result()))); }

void TEcCalculator::setIsPopup(bool on)
{
    // The mode also changes the layout: AreaRect shortens the display from five columns to four to
    // make room for the set key.
    FIsPopup = on;
    update();
}

void TEcCalculator::setBoldButtons(bool on)
{
    if (FBoldButtons == on)
        return;
    FBoldButtons = on;
    update();
}

void TEcCalculator::setThemeAware(bool on)
{
    if (FThemeAware == on)
        return;
    FThemeAware = on;
    update();
}

void TEcCalculator::Clear()
{
    m_engine.Clear();
    update();
}

QString TEcCalculator::DisplayText() const { return m_engine.DisplayText(decimalSeparator()); }

QRect TEcCalculator::AreaRect(TEcCalculatorArea area) const
{
    TRect client{0, 0, width(), height()};
    InsetBorders(client, true);
    const int w = client.width();
    // Cells are square and sized from the width alone, with 4 pixels between them. With w at 124
    // and a at 0, s is 21 and the columns start at 4, 29, 54, 79 and 104.
    const int s = (w - 24) / 5 + 1;
    const TFrameStyleEx o = FBorderOuter;
    const int a = ((o >= fsGroove && o <= fsButtonUp) || o == fsFlatBold || o == fsFlatRounded) ? 2 : 0;
    auto pos = [&](int i) { return 4 + a + i * (s + 4); };
    // A spanning cell also covers the gaps it crosses: with s at 21, the two-column 0 key is 21 +
    // 4 + 21 = 46 wide.
    auto cell = [&](int col, int row, int cols = 1, int rows = 1) {
        return QRect(pos(col), pos(row), pos(col + cols - 1) + s - pos(col), pos(row + rows - 1) + s - pos(row));
    };
    switch (area) {
    case ccValue: return QRect(pos(0), pos(0), (FIsPopup ? pos(3) : pos(4)) + s - pos(0), s);
    // The empty rectangle contains no point, so HitTest cannot return the set key outside pop-up
    // mode.
    case ccSet: return FIsPopup ? cell(4, 0) : QRect();
    case ccBtn7: return cell(0, 1);
    case ccBtn8: return cell(1, 1);
    case ccBtn9: return cell(2, 1);
    case ccDivide: return cell(3, 1);
    case ccClear: return cell(4, 1, 1, 2);
    case ccBtn4: return cell(0, 2);
    case ccBtn5: return cell(1, 2);
    case ccBtn6: return cell(2, 2);
    case ccMultiply: return cell(3, 2);
    case ccBtn1: return cell(0, 3);
    case ccBtn2: return cell(1, 3);
    case ccBtn3: return cell(2, 3);
    case ccSubtract: return cell(3, 3);
    case ccEqual: return cell(4, 3, 1, 2);
    case ccBtn0: return cell(0, 4, 2, 1);
    case ccDecimal: return cell(2, 4);
    case ccAdd: return cell(3, 4);
    }
    return {};
}

TEcCalculatorArea TEcCalculator::HitTest(QPoint p) const
{
    // The display is left out of the search, so a point on it, in a gap or outside gives the same
    // ccValue.
    for (int i = ccBtn0; i < ccValue; ++i)
        if (AreaRect(TEcCalculatorArea(i)).contains(p))
            return TEcCalculatorArea(i);
    return ccValue;
}

void TEcCalculator::Paint(QPainter &p)
{
    TEcCustomPanel::Paint(p);
    const TColor frame = FFlatColor;
    QFont f = font();
    f.setBold(FBoldButtons);
    p.setFont(f);
    for (int i = ccBtn0; i <= ccValue; ++i) {
        const auto area = TEcCalculatorArea(i);
        if (area == ccSet && !FIsPopup)
            continue;
        if (area == ccValue)
            PaintDisplay(p, AreaRect(area), frame);
        else
            PaintKey(p, AreaRect(area), area);
    }
}

void TEcCalculator::PaintKey(QPainter &p, const QRect &qr, TEcCalculatorArea area)
{
    const bool flat = FBorderOuter == fsFlat || FBorderOuter == fsFlatBold || FBorderOuter == fsFlatRounded;
    TColor button, text;
    if (isDigitArea(area) || area == ccDecimal) {
        button = FCalculatorColors.NumberBtns();
        text = FCalculatorColors.NumberFont();
    } else if (isOperatorArea(area)) {
        button = FCalculatorColors.OperatorBtns();
        text = FCalculatorColors.OperatorFont();
    } else {
        button = FCalculatorColors.CommandBtns();
        text = FCalculatorColors.CommandFont();
    }
    // Dragging off a held key raises it again, and dragging back lowers it, because both areas
    // must agree.
    const bool pressed = FPressedArea == area && FOverArea == area;
    TRect r = TRect::of(qr);
    // The standard button colour uses the plain box painters, while another colour is handed to
    // the tinted ones. Either way r becomes the rectangle they return, which is filled next.
    if (button == clBtnFace) {
        if (pressed)
            r = PaintButtonBox(p, r, true);
        else if (flat)
            r = PaintStyledBox(p, r, fsFlat);
        else
            r = Paint3DBox(p, r, false);
    } else {
        if (pressed)
            r = PaintTintedButtonBox(p, r, button, true);
        else if (flat)
            r = PaintTintedStyledBox(p, r, button, fsFlat);
        else
            r = PaintTintedButtonBox(p, r, button, false);
    }
    p.fillRect(r.toQRect(), toQColor(button));
    QRect caption = r.toQRect();
    if (pressed)
        caption.translate(2, 2);
    p.setPen(toQColor(text));
    if (area == ccSet) {
        // The set key's glyph: an arrow pointing up, into the opener.
        const QPoint c = caption.center();
        // The half-width is at least 3 so the arrow stays visible on small keys. At height 20, k
        // is 4: the base lies 2 below the centre and the tip 3 above it.
        const int k = std::max(3, caption.height() / 5);
        QPolygon tri;
        tri << QPoint(c.x() - k, c.y() + k / 2) << QPoint(c.x() + k, c.y() + k / 2) << QPoint(c.x(), c.y() - k / 2 - 1);
        // The pen and brush are restored so that they do not carry over to whatever is painted
        // next.
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(toQColor(text));
        p.drawPolygon(tri);
        p.restore();
        return;
    }
    // The area's value is the index into captions, so the two lists must keep the same order. The
    // division sign is outside ASCII, hence fromUtf8.
    DrawTextCentered(p, QString::fromUtf8(captions[area]), caption);
}

void TEcCalculator::PaintDisplay(QPainter &p, const QRect &qr, TColor frameColor)
{
    TRect r = PaintLineBox(p, TRect::of(qr), frameColor);
    // Focus shows as a second, lighter line inside the first, which is why both focus handlers
    // repaint.
    if (hasFocus())
        r = PaintLineBox(p, r, LightenByLum(frameColor, 40));
    p.fillRect(r.toQRect(), toQColor(FCalculatorColors.Display()));
    p.setPen(toQColor(FCalculatorColors.DisplayFont()));
    QRect t = r.toQRect().adjusted(0, 0, -2, 0);
    p.drawText(t, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, DisplayText());
}

void TEcCalculator::SetOverArea(TEcCalculatorArea area)
{
    if (FOverArea == area)
        return;
    const TEcCalculatorArea old = FOverArea;
    FOverArea = area;
    // A move changes the picture only when it enters or leaves the pressed area; passing from key
    // to key with nothing held needs no repaint.
    if (old == FPressedArea || area == FPressedArea)
        update();
}

void TEcCalculator::SetPressedArea(TEcCalculatorArea area)
{
    if (FPressedArea == area)
        return;
    FPressedArea = area;
    update();
}

void TEcCalculator::NotifyChange() { Q_EMIT OnChange(); }

void TEcCalculator::SetButtonPressed()
{
    if (FIsPopup)
        Q_EMIT OnSetBtnClick();
}

void TEcCalculator::Press(TEcCalculatorArea area)
{
    // Digit areas have the values 0 to 9, so the area converts directly to the digit.
    if (isDigitArea(area))
        m_engine.Digit(int(area));
    else if (area == ccDecimal)
        m_engine.Point();
    else if (area == ccAdd)
        m_engine.Operation(calcAdd);
    else if (area == ccSubtract)
        m_engine.Operation(calcSubtract);
    else if (area == ccMultiply)
        m_engine.Operation(calcMultiply);
    else if (area == ccDivide)
        m_engine.Operation(calcDivide);
    else if (area == ccClear)
        m_engine.Clear();
    else if (area == ccEqual) {
        m_engine.Equals();
        // Of all the keys only equals raises OnChange; the others just repaint.
        NotifyChange();
    } else if (area == ccSet) {
        // The calculation is finished before the signal, so a connected slot reads the final
        // Result. Nothing here touches the widget after the signal.
        m_engine.Set();
        update();
        SetButtonPressed();
        return;
    }
    update();
}

void TEcCalculator::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // A pop-up does not take the focus when clicked.
    if (!FIsPopup && isVisible())
        setFocus(Qt::MouseFocusReason);
    const QPoint pos = e->position().toPoint();
    // FOverArea has to be set first, because the pressed area is copied from it.
    SetOverArea(rect().contains(pos) ? HitTest(pos) : ccValue);
    SetPressedArea(FOverArea);
}

void TEcCalculator::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    SetOverArea(HitTest(e->position().toPoint()));
    // The area is saved before it is cleared, and cleared before Press, so slots run with the key
    // already released. A release over a different key cancels the click.
    const TEcCalculatorArea area = FPressedArea;
    SetPressedArea(ccValue);
    if (area == FOverArea && area != ccValue)
        Press(area);
}

void TEcCalculator::mouseMoveEvent(QMouseEvent *e) { SetOverArea(HitTest(e->position().toPoint())); }

void TEcCalculator::leaveEvent(QEvent *) { SetOverArea(ccValue); }

void TEcCalculator::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter hands the value back in a pop-up and works as equals otherwise.
        Press(FIsPopup ? ccSet : ccEqual);
        return;
    }
    const QString text = e->text();
    // The keypad's point key enters the decimal separator even where the locale uses a comma.
    if (key == Qt::Key_Period && (e->modifiers() & Qt::KeypadModifier)) {
        Press(ccDecimal);
        return;
    }
    if (text.size() == 1) {
        const QChar c = text.at(0);
        // isDigit also accepts digits of other scripts; the limit to ASCII keeps the subtraction
        // within 0 to 9.
        if (c.isDigit() && c.unicode() < 128) {
            Press(TEcCalculatorArea(c.unicode() - '0'));
            return;
        }
        switch (c.unicode()) {
        case '-': Press(ccSubtract); return;
        case '/': Press(ccDivide); return;
        case '*': Press(ccMultiply); return;
        case '=': Press(ccEqual); return;
        case '+': Press(ccAdd); return;
        case 'c':
        case 'C': Press(ccClear); return;
        default: break;
        }
        if (c == decimalSeparator()) {
            Press(ccDecimal);
            return;
        }
    }
    // Keys the calculator has no use for are passed on to the parent widget.
    e->ignore();
}

void TEcCalculator::focusInEvent(QFocusEvent *e)
{
    TEcCustomPanel::focusInEvent(e);
    update();
}

void TEcCalculator::focusOutEvent(QFocusEvent *e)
{
    TEcCustomPanel::focusOutEvent(e);
    update();
}

} // namespace vq::ec
