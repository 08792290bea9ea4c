// SPDX-License-Identifier: GPL-3.0-or-later
#include "EcNumberText.h"

#include <QRegularExpression>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace vq::ec {

// --- display format ---------------------------------------------------------------

namespace {

// Converts between numbers and their text for a numeric edit. Going out, FormatFloat splits the
// format into sections, has one analysed into a SectionShape and lets formatShape lay out the
// digits; the section is picked after rounding, so a number that rounds to zero is treated as
// zero. Coming in, NumericTextToValue filters the text down to a plain number, checks its form and
// converts it, giving 0 for what does not convert. The functions share no changing state, and the
// separators are handed in by the caller.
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
        // Quotes are kept in the section, because shapeOf needs them to tell literal text from
        // placeholders.
        sections.last() += c;
    }
    return sections;
}

struct SectionShape {
    QString prefix, suffix;
    int intZeros = 0, fracZeros = 0, fracHashes = 0;
    bool thousands = false;
};

// Splits a section at its first and last unquoted placeholder. "$,0.00" has them at 2 and 5, which
// gives the prefix "$", an empty suffix, one integer zero, two fraction zeros and thousands
// separators.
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
    // Drops the quotes and any unquoted comma, which is a switch for grouping and not text to
    // print.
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
    // Without placeholders the whole section is literal text. As a zero section, "none" in quotes
    // prints just that word, since formatShape removes a lone 0 when intZeros is 0.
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

// The decimal digits of a whole, finite, non-negative number: up to 4933 of
// them for the largest long double.
QString integerDigits(Extended whole)
{
    // The first call only measures; the second fills a buffer with one more byte for the
    // terminating null.
    const int n = std::snprintf(nullptr, 0, "%.0Lf", whole);
    if (n <= 0)
        return QStringLiteral("0");
    std::string buf(size_t(n) + 1, '\0');
    std::snprintf(buf.data(), buf.size(), "%.0Lf", whole);
    return QString::fromLatin1(buf.data(), n);
}

// Works on the absolute value as one scaled whole number and then cuts the digits apart; the sign
// is left to FormatFloat. With ",0.00", 1234.5 becomes 123450, is cut into "1234" and "50", and
// ends as "1,234.50".
QString formatShape(const SectionShape &s, Extended v, QChar dec, QChar thou)
{
    const int maxDec = s.fracZeros + s.fracHashes;
    Extended scale = 1;
    for (int i = 0; i < maxDec; ++i)
        scale *= 10;
    // A value past the scaled range has no decimals worth showing; its
    // integer digits are printed whole, however many there are.
    const Extended scaled = std::round(std::fabs(v) * scale);
    QString digits = std::isfinite(scaled) ? integerDigits(scaled)
                                           : integerDigits(std::round(std::fabs(v))) + QString(maxDec, QLatin1Char('0'));
    // At least one digit must remain ahead of the decimals: 0.05 with two places scales to "5" and
    // is padded to "005", giving "0" and "05".
    while (digits.size() < maxDec + 1)
        digits.prepend(QLatin1Char('0'));
    QString intPart = digits.left(digits.size() - maxDec);
    QString fracPart = digits.right(maxDec);
    // Places from "#" lose their trailing zeros, those from "0" keep them: with "0.0#", 1.5 goes
    // from "50" to "5".
    while (fracPart.size() > s.fracZeros && fracPart.endsWith(QLatin1Char('0')))
        fracPart.chop(1);
    if (intPart == QLatin1String("0") && s.intZeros == 0)
        intPart.clear();
    while (intPart.size() < s.intZeros)
        intPart.prepend(QLatin1Char('0'));
    // Inserting from the right keeps the positions still to come valid: "1234567" takes a
    // separator at 4 and then at 1.
    if (s.thousands)
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, thou);
    return s.prefix + intPart + (fracPart.isEmpty() ? QString() : dec + fracPart) + s.suffix;
}

} // namespace

QString FormatFloat(const QString &format, Extended value, QChar decimalSeparator, QChar thousandSeparator)
{
    if (format.isEmpty()) {
        char buf[64]; // 15 significant digits and an exponent of up to 5
        std::snprintf(buf, sizeof buf, "%.15Lg", value);
        return QString::fromLatin1(buf).replace(QLatin1Char('.'), decimalSeparator);
    }
    const QStringList sections = formatSections(format);
    auto usable = [&](int i) { return sections.size() > i && !sections.at(i).isEmpty(); };
    int index = 0;
    if (value < 0 && usable(1))
        index = 1;
    SectionShape shape = shapeOf(sections.at(index));
    // Rounded to the decimals of the chosen section, so that -0.4 under ",0;(,0)" counts as zero
    // and prints "0", not "(0)".
    const Extended rounded = roundTo(std::fabs(value), shape.fracZeros + shape.fracHashes);
    if (rounded == 0 && usable(2)) {
        shape = shapeOf(sections.at(2));
        return formatShape(shape, 0, decimalSeparator, thousandSeparator);
    }
    if (rounded == 0)
        return formatShape(shapeOf(sections.at(0)), 0, decimalSeparator, thousandSeparator);
    const QString body = formatShape(shape, value, decimalSeparator, thousandSeparator);
    // A negative section carries its own marking, such as parentheses; the minus is added only
    // when the first section had to serve.
    return value < 0 && index == 0 ? QLatin1Char('-') + body : body;
}

Extended NumericTextToValue(const QString &text, QChar dec, bool scientific)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return 0;
    // The closing parenthesis must be the last character and the only one: "(1,234)" is read as
    // -1234.
    const bool negative = s.startsWith(QLatin1Char('-')) ||
                          (s.startsWith(QLatin1Char('(')) && s.indexOf(QLatin1Char(')')) == s.size() - 1);
    QString r;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // Digits of other scripts are left out, since the conversion below takes ASCII only.
        if (c.isDigit() && c.unicode() < 128) {
            r += c;
        } else if (c == dec) {
            r += QLatin1Char('.');
        } else if (c == QLatin1Char('-')) {
            if (!scientific)
                r += c;
            else if (i > 0 && (s.at(i - 1) == QLatin1Char('E') || s.at(i - 1) == QLatin1Char('e')))
                r += c;
        } else if (scientific && (c == QLatin1Char('E') || c == QLatin1Char('e'))) {
            r += QLatin1Char('e');
        }
    }
    if (r.isEmpty())
        return 0;
    if (negative && !r.startsWith(QLatin1Char('-')))
        r.prepend(QLatin1Char('-'));
    // The pattern covers the whole text, so from_chars cannot stop halfway and its end pointer
    // needs no check.
    static const QRegularExpression number(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)(e-?\\d+)?$"));
    if (!number.match(r).hasMatch())
        return 0;
    const QByteArray bytes = r.toLatin1();
    Extended v = 0;
    const auto res = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), v);
    // A number too large for the type gives 0, not infinity.
    if (res.ec != std::errc() || !std::isfinite(v))
        return 0;
    return v;
}

} // namespace vq::ec
