// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcNumericEdit.h"

#include "EcPopup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>

#include <cmath>
#include <limits>

namespace vq::ec {

// --- TEcNumericEdit -----------------------------------------------------------------

TEcNumericEdit::TEcNumericEdit(QWidget *parent) : TEcEdit(parent), FCalculatorColors(nullptr)
{
    resize(65, sizeHint().height());
    setAlignment(taRightJustify);
    FDisplayFormat = QStringLiteral(",0;(,0)");
    FFieldValue = 0;
    setValue(0);
    // The setValue above changes nothing, because an empty text already reads as 0, so the text is
    // set directly. This comes before the connection, and the initial text therefore raises no
    // OnChange.
    setText(ValueToText(FFieldValue));
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!FLoading)
            Q_EMIT OnChange();
    });
}

TEcNumericEdit::~TEcNumericEdit() = default;

QChar TEcNumericEdit::decimalSeparator() const { return locale().decimalPoint().at(0); }
QChar TEcNumericEdit::thousandSeparator() const
{
    // A locale without a group separator falls back to the comma.
    const QString g = locale().groupSeparator();
    return g.isEmpty() ? QLatin1Char(',') : g.at(0);
}

void TEcNumericEdit::Loaded()
{
    // The flag keeps OnChange quiet while the text is put into its display form.
    FLoading = true;
    FFieldValue = TextToValue();
    setText(ValueToText(FFieldValue));
    FLoading = false;
}

bool TEcNumericEdit::IsAcceptedChar(QChar ch) const
{
    const QChar dec = decimalSeparator();
    QString allowed = QStringLiteral("()+-0123456789");
    if (!FIntegersOnly) {
        allowed += dec;
        if (FAllowScientificNotation)
            allowed += QStringLiteral("Ee");
    }
    // Control characters such as Backspace pass the filter; carriage return does not.
    const bool member = allowed.contains(ch) || (ch.unicode() < 32 && ch != QLatin1Char('\r'));
    if (!member)
        return false;
    const QString t = text();
    const QString selected = selectedText();
    // Without a selection selectionStart gives -1, so the cursor position stands in.
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    const int selLen = int(selected.size());
    // A second decimal separator is taken only if the selection about to be replaced holds the
    // first.
    if (!FIntegersOnly && ch == dec)
        return selLen == 0 ? !t.contains(dec) : (!t.contains(dec) || selected.contains(dec));
    // Where fractions are allowed, signs, parentheses and exponent letters pass at any position;
    // TextToValue decides what they mean.
    if (!FIntegersOnly)
        return true;
    const QChar plus = QLatin1Char('+'), minus = QLatin1Char('-');
    // A sign needs the start of a text that has none, or must replace the whole text or a
    // selection from the start that includes the old sign.
    if (ch == plus || ch == minus)
        return (selStart == 0 && !t.contains(plus) && !t.contains(minus)) || selLen == t.size() ||
               (selStart == 0 && selLen >= 1 && (selected.contains(plus) || selected.contains(minus)));
    // Nothing is typed in front of a leading sign.
    return !(selStart == 0 && selLen == 0 && (t.startsWith(plus) || t.startsWith(minus)));
}

QString TEcNumericEdit::ValueToText(Extended value) const
{
    return FormatFloat(FDisplayFormat, value, decimalSeparator(), thousandSeparator());
}

Extended TEcNumericEdit::TextToValue() const
{
    return NumericTextToValue(text(), decimalSeparator(), FAllowScientificNotation);
}

// Reading can change the field: an empty text that may not stay blank is filled with Min. The
// result is then read back from the text, so it has only the decimals the format shows.
Extended TEcNumericEdit::Value()
{
    if (!text().isEmpty())
        return TextToValue();
    if (FAllowBlank)
        return FBlankValue;
    setText(ValueToText(FMin));
    return TextToValue();
}

void TEcNumericEdit::setValue(Extended x)
{
    // An equal number leaves the text untouched: "1234" is not regrouped to "1,234", and a blank
    // field stays blank when set to 0. Min and Max are not applied here.
    if (x != TextToValue())
        setText(ValueToText(x));
}

qint64 TEcNumericEdit::roundedValue()
{
    const Extended v = std::nearbyint(Value()); // halves to even
    // Clamping comes before the cast, since converting a floating-point value outside the range of
    // qint64 is undefined.
    constexpr auto lo = Extended(std::numeric_limits<qint64>::min()), hi = Extended(std::numeric_limits<qint64>::max());
    return v <= lo ? std::numeric_limits<qint64>::min() : v >= hi ? std::numeric_limits<qint64>::max() : qint64(v);
}

qint64 TEcNumericEdit::IntValue()
{
    const qint64 v = roundedValue();
    if (!rangeApplies())
        return v;
    // Read before the exit check ran (Enter on a default button), the typed
    // number may still be out of range; the reader never hands that on.
    const Extended lo = std::ceil(FMin), hi = std::floor(FMax);
    if (lo > hi)
        return roundedValue();
    if (Extended(v) < lo)
        return qint64(lo);
    if (Extended(v) > hi)
        return qint64(hi);
    return v;
}

void TEcNumericEdit::setIntValue(qint64 v) { setValue(Extended(v)); }

void TEcNumericEdit::setMin(Extended x)
{
    if (x == FMin)
        return;
    FMin = x;
    // Max is pushed along so that Min never exceeds it. From the initial 0 and 0, setting Min to 5
    // makes both 5, and equal bounds mean no range unless CheckRange is on.
    if (x > FMax)
        FMax = x;
    update();
}

void TEcNumericEdit::setMax(Extended x)
{
    if (x == FMax)
        return;
    FMax = x;
    if (x < FMin)
        FMin = x;
    update();
}

void TEcNumericEdit::setIntegersOnly(bool on)
{
    if (FIntegersOnly == on)
        return;
    FIntegersOnly = on;
    if (on)
        setValue(Extended(roundedValue()));
}

void TEcNumericEdit::setDisplayFormat(const QString &format)
{
    if (format == FDisplayFormat)
        return;
    FDisplayFormat = format;
    setValue(Value());
    // Needed because setValue skips an unchanged number, which would leave the text in the old
    // format.
    if (!FLoading)
        setText(ValueToText(Value()));
}

// Returns the value to keep. With Min 1 and Max 10, a typed 15 becomes 10 unless the handler
// clears autoCorrect. notCorrected is only ever set to true here, so the caller must start it at
// false.
Extended TEcNumericEdit::ApplyRange(Extended v, bool &notCorrected)
{
    Extended result = v;
    if (rangeApplies()) {
        const bool below = v < FMin;
        if (below || v > FMax) {
            const Extended bound = below ? FMin : FMax;
            bool autoCorrect = true;
            NotifyRangeError(v, bound, autoCorrect);
            if (autoCorrect)
                result = bound;
            else
                notCorrected = true;
        }
    }
    // Compared before FFieldValue is overwritten; the other way round Modified would always be
    // false.
    FModified = result != FFieldValue;
    FFieldValue = result;
    return result;
}

void TEcNumericEdit::NotifyRangeError(Extended enteredValue, Extended adjustedValue, bool &autoCorrect)
{
    if (FOnRangeError)
        FOnRangeError(this, enteredValue, adjustedValue, autoCorrect);
}

bool TEcNumericEdit::KeyDown(QKeyEvent *e)
{
    // Noted before the drop-down keys run: a form freed while the
    // calculator is shown takes this edit with it.
    FDecimalPressed = (e->modifiers() & Qt::KeypadModifier) &&
                      (e->key() == Qt::Key_Period || e->key() == Qt::Key_Comma || e->key() == Qt::Key_Delete);
    return TEcEdit::KeyDown(e);
}

void TEcNumericEdit::KeyPress(QChar &ch)
{
    // The number pad's decimal key, noted in KeyDown, types the locale's separator, whichever
    // character the key itself produced.
    if (FDecimalPressed) {
        FDecimalPressed = false;
        ch = decimalSeparator();
    }
    TEcEdit::KeyPress(ch);
    // A character already cleared by the base class is not tested again, so it causes no beep
    // here.
    if (!ch.isNull() && !IsAcceptedChar(ch)) {
        ch = QChar(0);
        if (BeepOnInvalidKey()) {
            ++m_beeps;
            QApplication::beep();
        }
    }
}

void TEcNumericEdit::DoEnter()
{
    // The value on entry becomes the reference against which ApplyRange decides Modified.
    FModified = false;
    FFieldValue = TextToValue();
    // Reformatting would turn an empty text into a formatted 0, so it is left out where blanks are
    // allowed.
    if (!FAllowBlank)
        setText(ValueToText(FFieldValue));
    TEcEdit::DoEnter();
}

void TEcNumericEdit::DoExit()
{
    if (FAllowBlank && text().isEmpty()) {
        TEcEdit::DoExit();
        return;
    }
    bool notCorrected = false;
    // Read with TextToValue and not Value, so an empty text counts as 0 and is checked against the
    // range, without Min being filled in first.
    const Extended v = ApplyRange(TextToValue(), notCorrected);
    if (notCorrected) {
        // The handler refused the correction: back into the field, as typed.
        QMetaObject::invokeMethod(this, [this] { setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
        // The base class's exit handling is skipped, since the field is not really being left.
        return;
    }
    // Set directly, so that a typed "1234" is regrouped even though the number is the same.
    setText(ValueToText(v));
    TEcEdit::DoExit();
}

void TEcNumericEdit::DropDown()
{
    if (isReadOnly())
        return;
    try {
        TEcEdit::DropDown();
        ShowCalculator();
    } catch (...) {
        // A failing drop-down leaves the value as it was.
    }
}

void TEcNumericEdit::ShowCalculator()
{
    if (!parentWidget())
        return;
    // On the heap and guarded: the showing runs the application's events,
    // and the form (with this edit and the panel) may be freed meanwhile.
    QPointer<TEcNumericEdit> self(this);
    QPointer<TEcPopupPanel> panel = new TEcPopupPanel(parentWidget());
    QPointer<TEcCalculator> calculator = new TEcCalculator(panel);
    panel->setFont(font());
    calculator->setFont(font());
    calculator->setIsPopup(true);
    calculator->setThemeAware(UseThemes());
    calculator->setColor(Color());
    calculator->setResult(Value());
    if ((FrameVisible() && !UseThemes() && FrameStyle() == fsFlat) || FrameStyle() == fsFlatBold) {
        calculator->setBorderOuter(fsFlat);
        calculator->setFlatColor(FrameColor());
    }
    calculator->setCalculatorColors(FCalculatorColors);
    calculator->setBoldButtons(FCalculatorBoldButtons);
    const QMargins m = panel->contentsMargins();
    calculator->move(m.left(), m.top());
    calculator->show();
    panel->resize(calculator->width() + m.left() + m.right(), calculator->height() + m.top() + m.bottom());
    connect(calculator, &TEcCalculator::OnSetBtnClick, panel, &TEcPopupPanel::Close);
    // Published only while the panel is up; DroppedCalculator gives null before and after.
    m_calculator = calculator;
    const bool chosen = panel->Popup(this);
    // If the edit is gone, no member may be touched any more, not even to reset m_calculator. The
    // guarded panel pointer is null if the panel went too, and deleting null does nothing.
    if (!self) {
        delete panel;
        return;
    }
    m_calculator = nullptr;
    // The calculator has its own guard, as it may vanish while the edit lives on.
    if (chosen && calculator)
        setValue(calculator->Result());
    delete panel;
}

} // namespace vq::ec
