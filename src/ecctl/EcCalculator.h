// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EcCalcEngine.h"
#include "EcPanel.h"

#include <array>

namespace vq::ec {

// Declares the calculator widget, the areas it is divided into and the set of colours it paints
// with. The widget owns both its colours and a TEcCalculatorEngine; the colours point back at the
// widget so that a change repaints it. Input arrives as an area, goes through Press to the engine,
// and comes back as display text or through the two signals.
class TEcCalculator;

// The values carry meaning: ccBtn0 to ccBtn9 equal their digits, the operators form one run, and
// each value indexes the key captions. ccValue must stay last, as it ends the loops over the keys
// and also means no key.
enum TEcCalculatorArea : std::uint8_t {
    ccBtn0, ccBtn1, ccBtn2, ccBtn3, ccBtn4, ccBtn5, ccBtn6, ccBtn7, ccBtn8, ccBtn9,
    ccDecimal, ccAdd, ccSubtract, ccMultiply, ccDivide, ccClear, ccEqual, ccSet, ccValue
};

// The eight colours of the calculator's keys and display, by index:
// NumberFont, NumberBtns, OperatorFont, OperatorBtns, CommandFont,
// CommandBtns, DisplayFont, Display.
class TEcCalculatorColors
{
public:
    explicit TEcCalculatorColors(TEcCalculator *calculator = nullptr);
    TColor color(int index) const;
    // Repaints the attached calculator even when the colour is unchanged.
    void setColor(int index, TColor c);
    void Assign(const TEcCalculatorColors &source);
    TEcCalculator *Calculator() const { return FCalculator; }

    TColor NumberFont() const { return color(0); }
    TColor NumberBtns() const { return color(1); }
    TColor OperatorFont() const { return color(2); }
    TColor OperatorBtns() const { return color(3); }
    TColor CommandFont() const { return color(4); }
    TColor CommandBtns() const { return color(5); }
    TColor DisplayFont() const { return color(6); }
    TColor Display() const { return color(7); }

private:
    std::array<TColor, 8> m_colors;
    // Not owned, and null for a set of colours that stands alone.
    TEcCalculator *FCalculator;
};

// A four-function calculator drawn as one panel. As a pop-up it has a set
// key that hands the result back (OnSetBtnClick).
class TEcCalculator : public TEcCustomPanel
{
    Q_OBJECT
public:
    explicit TEcCalculator(QWidget *parent = nullptr);

    Extended Result() const { return m_engine.Result(); }
    void setResult(Extended x);
    qint64 IntResult() const;
    void setIntResult(qint64 v) { setResult(Extended(v)); }
    void setIsPopup(bool on);
    bool IsPopup() const { return FIsPopup; }
    bool BoldButtons() const { return FBoldButtons; }
    void setBoldButtons(bool on);
    TEcCalculatorColors &CalculatorColors() { return FCalculatorColors; }
    // Copies the eight colours only; the widget keeps its own colour object.
    void setCalculatorColors(const TEcCalculatorColors &c) { FCalculatorColors.Assign(c); }
    bool ThemeAware() const { return FThemeAware; }
    void setThemeAware(bool on);
    void Clear();
    // Read-only, so that changes go through the widget's methods, which also repaint.
    const TEcCalculatorEngine &Engine() const { return m_engine; }
    QString DisplayText() const;

    // The area under a point, ccValue when none.
    TEcCalculatorArea HitTest(QPoint p) const;
    // Widget coordinates; empty for ccSet unless this is a pop-up.
    QRect AreaRect(TEcCalculatorArea area) const;
    // Width and height the font asks for.
    int AutoSizeExtent() const;
    QSize sizeHint() const override;
    // Acts as a click on the area.
    void Press(TEcCalculatorArea area);

Q_SIGNALS:
    // Raised by equals, also when the calculation ends in an error.
    void OnChange();
    // Raised in pop-up mode only, after the pending calculation is finished.
    void OnSetBtnClick();

protected:
    void Paint(QPainter &p) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;
    void PaintDisplay(QPainter &p, const QRect &r, TColor frameColor);
    void PaintKey(QPainter &p, const QRect &r, TEcCalculatorArea area);
    void SetOverArea(TEcCalculatorArea area);
    void SetPressedArea(TEcCalculatorArea area);
    void NotifyChange();
    void SetButtonPressed();

private:
    void adjustToFont();
    QChar decimalSeparator() const;

    // The key on which the left button went down, held until release.
    TEcCalculatorArea FPressedArea = ccValue;
    // The key under the pointer, tracked with or without a button held.
    TEcCalculatorArea FOverArea = ccValue;
    bool FIsPopup = false;
    bool FBoldButtons = false;
    bool FThemeAware = true;
    TEcCalculatorColors FCalculatorColors;
    TEcCalculatorEngine m_engine;
};

} // namespace vq::ec
