// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcNumericEdit.h"

#include "EcPopup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>

namespace vq::ec {

// --- display format ---------------------------------------------------------------

namespace {

QStringList formatSections(const QString &format)
{
    QStringList sections{QString()};
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << QString();
            continue;
        }
        sections.last() += c;
    }
    return sections;
}

struct SectionShape {
    QString prefix, suffix;
    int intZeros = 0, fracZeros = 0, fracHashes = 0;
    bool thousands = false;
};

SectionShape shapeOf(const QString &section)
{
    SectionShape s;
    qsizetype first = -1, last = -1;
    QChar quote;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    auto literal = [](const QString &part) {
        QString out;
        QChar quote;
        for (QChar c : part) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                else
                    out += c;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c != QLatin1Char(',')) {
                out += c;
            }
        }
        return out;
    };
    if (first < 0) {
        s.prefix = literal(section);
        return s;
    }
    s.prefix = literal(section.left(first));
    s.suffix = literal(section.mid(last + 1));
    bool afterPoint = false;
    for (QChar c : section) {
        if (c == QLatin1Char(','))
            s.thousands = true;
        else if (c == QLatin1Char('.'))
            afterPoint = true;
        else if (c == QLatin1Char('0'))
            (afterPoint ? s.fracZeros : s.intZeros) += 1;
        else if (c == QLatin1Char('#') && afterPoint)
            s.fracHashes += 1;
    }
    // A point after the last placeholder still counts as the decimal point.
    if (s.suffix.startsWith(QLatin1Char('.')))
        s.suffix.remove(0, 1);
    return s;
}

Extended roundTo(Extended v, int decimals)
{
    Extended scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    return std::round(v * scale) / scale;
}

QString formatShape(const SectionShape &s, Extended v, QChar dec, QChar thou)
{
    const int maxDec = s.fracZeros + s.fracHashes;
    Extended scale = 1;
    for (int i = 0; i < maxDec; ++i)
        scale *= 10;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.0Lf", std::round(std::fabs(v) * scale));
    QString digits = QString::fromLatin1(buf);
    while (digits.size() < maxDec + 1)
        digits.prepend(QLatin1Char('0'));
    QString intPart = digits.left(digits.size() - maxDec);
    QString fracPart = digits.right(maxDec);
    while (fracPart.size() > s.fracZeros && fracPart.endsWith(QLatin1Char('0')))
        fracPart.chop(1);
    if (intPart == QLatin1String("0") && s.intZeros == 0)
        intPart.clear();
    while (intPart.size() < s.intZeros)
        intPart.prepend(QLatin1Char('0'));
    if (s.thousands)
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, thou);
    return s.prefix + intPart + (fracPart.isEmpty() ? QString() : dec + fracPart) + s.suffix;
}

} // namespace

QString FormatFloat(const QString &format, Extended value, QChar decimalSeparator, QChar thousandSeparator)
{
    if (format.isEmpty()) {
        QString s = QString::number(double(value), 'g', 15);
        return s.replace(QLatin1Char('.'), decimalSeparator);
    }
    const QStringList sections = formatSections(format);
    auto usable = [&](int i) { return sections.size() > i && !sections.at(i).isEmpty(); };
    int index = 0;
    if (value < 0 && usable(1))
        index = 1;
    SectionShape shape = shapeOf(sections.at(index));
    const Extended rounded = roundTo(std::fabs(value), shape.fracZeros + shape.fracHashes);
    if (rounded == 0 && usable(2)) {
        shape = shapeOf(sections.at(2));
        return formatShape(shape, 0, decimalSeparator, thousandSeparator);
    }
    if (rounded == 0)
        return formatShape(shapeOf(sections.at(0)), 0, decimalSeparator, thousandSeparator);
    const QString body = formatShape(shape, value, decimalSeparator, thousandSeparator);
    return value < 0 && index == 0 ? QLatin1Char('-') + body : body;
}

// --- TEcNumericEdit -----------------------------------------------------------------

TEcNumericEdit::TEcNumericEdit(QWidget *parent) : TEcEdit(parent), FCalculatorColors(nullptr)
{
    resize(65, sizeHint().height());
    setAlignment(taRightJustify);
    FDisplayFormat = QStringLiteral(",0;(,0)");
    FFieldValue = 0;
    setValue(0);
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
    const QString g = locale().groupSeparator();
    return g.isEmpty() ? QLatin1Char(',') : g.at(0);
}

void TEcNumericEdit::Loaded()
{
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
    const bool member = allowed.contains(ch) || (ch.unicode() < 32 && ch != QLatin1Char('\r'));
    if (!member)
        return false;
    const QString t = text();
    const QString selected = selectedText();
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    const int selLen = int(selected.size());
    if (!FIntegersOnly && ch == dec)
        return selLen == 0 ? !t.contains(dec) : (!t.contains(dec) || selected.contains(dec));
    if (!FIntegersOnly)
        return true;
    const QChar plus = QLatin1Char('+'), minus = QLatin1Char('-');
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
    const QChar dec = decimalSeparator();
    const QString s = text().trimmed();
    if (s.isEmpty())
        return 0;
    const bool negative = s.startsWith(QLatin1Char('-')) ||
                          (s.startsWith(QLatin1Char('(')) && s.indexOf(QLatin1Char(')')) == s.size() - 1);
    QString r;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isDigit() && c.unicode() < 128) {
            r += c;
        } else if (c == dec) {
            r += QLatin1Char('.');
        } else if (c == QLatin1Char('-')) {
            if (!FAllowScientificNotation)
                r += c;
            else if (i > 0 && (s.at(i - 1) == QLatin1Char('E') || s.at(i - 1) == QLatin1Char('e')))
                r += c;
        } else if (FAllowScientificNotation && (c == QLatin1Char('E') || c == QLatin1Char('e'))) {
            r += QLatin1Char('e');
        }
    }
    if (r.isEmpty())
        return 0;
    if (negative && !r.startsWith(QLatin1Char('-')))
        r.prepend(QLatin1Char('-'));
    static const QRegularExpression number(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)(e-?\\d+)?$"));
    if (!number.match(r).hasMatch())
        return 0;
    const QByteArray bytes = r.toLatin1();
    Extended v = 0;
    const auto res = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), v);
    if (res.ec != std::errc() || !std::isfinite(v))
        return 0;
    return v;
}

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
    if (x != TextToValue())
        setText(ValueToText(x));
}

qint64 TEcNumericEdit::roundedValue()
{
    const Extended v = std::nearbyint(Value()); // halves to even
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
    if (!FLoading)
        setText(ValueToText(Value()));
}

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
    const bool consumed = TEcEdit::KeyDown(e);
    FDecimalPressed = (e->modifiers() & Qt::KeypadModifier) &&
                      (e->key() == Qt::Key_Period || e->key() == Qt::Key_Comma || e->key() == Qt::Key_Delete);
    return consumed;
}

void TEcNumericEdit::KeyPress(QChar &ch)
{
    if (FDecimalPressed) {
        FDecimalPressed = false;
        ch = decimalSeparator();
    }
    TEcEdit::KeyPress(ch);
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
    FModified = false;
    FFieldValue = TextToValue();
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
    const Extended v = ApplyRange(TextToValue(), notCorrected);
    if (notCorrected) {
        // The handler refused the correction: back into the field, as typed.
        QMetaObject::invokeMethod(this, [this] { setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
        return;
    }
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
    m_calculator = calculator;
    const bool chosen = panel->Popup(this);
    if (!self) {
        delete panel;
        return;
    }
    m_calculator = nullptr;
    if (chosen && calculator)
        setValue(calculator->Result());
    delete panel;
}

} // namespace vq::ec
